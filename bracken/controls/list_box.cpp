/*
 * Builds framed backgrounds and, on top of them, a list box that stands alone or serves as the
 * drop-down of another control. Create cuts the window to whole rows; a plain list box then makes
 * its own item list, while a drop-down waits for AttachItems to lend it one. Mouse and key input
 * goes through SelectRow, which moves the mark, the bar and the picture together, and NotifyChange
 * tells the host. A difference between top_ and shownPosition_ means that the bar has yet to
 * follow.
 */
#include "controls/list_box.h"

#include <algorithm>
#include <cstdint>

#include "controls/control_entries.h"
#include "controls/scroll_bar.h"
#include "controls/static_controls.h"
#include "core/control_window.h"
#include "core/kinds.h"
#include "core/library.h"
#include "core/seams.h"
#include "windows/main_window.h"
#include "windows/main_window_record.h"
#include "windows/tooltips.h"

namespace bracken {

namespace {

COLORREF PenColour(ULONG_PTR word, bool handle) {
    if (!handle) return static_cast<COLORREF>(word);
    LOGPEN pen = {};
    return GetObjectA(reinterpret_cast<HGDIOBJ>(word), sizeof pen, &pen) ? pen.lopnColor : 0;
}

// A picture the list may fit in place: the host's record stays as given.
struct PictureCopy {
    explicit PictureCopy(const PictureDesc& p) : shape(p.shape), picture(p) { picture.shape = shape.shape(); }
    // Until the strip layout has succeeded the images are still the host's handles, and fitted
    // keeps them from being freed here.
    ~PictureCopy() {
        // Fitted images are the library's until the bar has taken its own.
        if (picture.source == kImageCallerDib && fitted) {
            for (ImageRef ref : picture.images) {
                if (ref) GlobalFree(reinterpret_cast<HGLOBAL>(ref));
            }
        }
    }
    OwnedShape shape;
    PictureDesc picture;
    bool fitted = false;
};

// The bar is created with the list as its host window, so the list is found as the bar's parent.
// The value is handed back unchanged.
int WINAPI ListBarNotify(NotifyRecord* note) {
    auto* list = dynamic_cast<CMyListBox*>(ControlOf(GetParent(note->control)));
    if (list) list->ScrollTo(static_cast<int>(note->value));
    return static_cast<int>(note->value);
}

}  // namespace

// Each channel wraps within 0 to 255 and is not clamped: 200 + 40 gives 240, but 240 + 40 gives
// 24.
COLORREF ShadeColour(COLORREF colour, int delta) {
    auto channel = [delta](int v) { return static_cast<BYTE>((v + delta) & 0xFF); };
    return RGB(channel(GetRValue(colour)), channel(GetGValue(colour)), channel(GetBValue(colour)));
}

// Turns pen and brush handles into plain colours, the form SetUpBackground expects, and resets the
// source fields to match. A handle that cannot be read gives 0, black.
BkgndDesc BackgroundColours(const BkgndDesc& desc) {
    BkgndDesc colours = desc;
    bool pens = desc.penSource == kPenSourceHandles;
    colours.light = PenColour(desc.light, pens);
    colours.dark = PenColour(desc.dark, pens);
    colours.penSource = 0;
    if (desc.fillSource == kFillSourceHandles) {
        LOGBRUSH brush = {};
        colours.fill = GetObjectA(reinterpret_cast<HGDIOBJ>(desc.fill), sizeof brush, &brush) ? brush.lbColor : 0;
        colours.fillSource = 0;
    }
    return colours;
}

// ---- background ----

CMyBkgnd::~CMyBkgnd() {
    for (HPEN pen : pens_) {
        if (pen) DeleteObject(pen);
    }
    if (brush_) DeleteObject(brush_);
}

// The window must have its size first, because rect_ is taken from the client area here. A
// repeated call replaces the old pens and brush. On false, the objects already made stay in the
// members for the destructor to free.
bool CMyBkgnd::SetUpBackground(const BkgndDesc& colours) {
    RECT client;
    GetClientRect(window_, &client);
    rect_ = {0, 0, client.right, client.bottom};
    style_ = colours.style;
    auto light = static_cast<COLORREF>(colours.light), dark = static_cast<COLORREF>(colours.dark);
    const COLORREF pens[4] = {light, dark, ShadeColour(light, -40), ShadeColour(dark, 40)};
    for (int i = 0; i < 4; ++i) {
        if (pens_[i]) DeleteObject(pens_[i]);
        pens_[i] = CreatePen(PS_SOLID, 1, pens[i]);
        if (!pens_[i]) return false;
    }
    if (brush_) DeleteObject(brush_);
    brush_ = CreateSolidBrush(static_cast<COLORREF>(colours.fill));
    return brush_ != nullptr;
}

void CMyBkgnd::PaintBackground(HDC dc) const {
    RECT client = {0, 0, rect_.right, rect_.bottom};
    RECT inner = {1, 1, client.right - 1, client.bottom - 1};
    switch (style_) {
        case kFrameRaised:
            Outline(dc, client, pens_[0], pens_[1]);
            Outline(dc, inner, pens_[2], pens_[3]);
            break;
        case kFrameSunken:
            Outline(dc, client, pens_[3], pens_[0]);
            Outline(dc, inner, pens_[1], pens_[2]);
            break;
        case kFrameEtched:
            DrawFrameOutline(dc, client, kFrameEtched, pens_[0], pens_[1]);
            break;
        default:
            break;
    }
    // The two outer pixels on each side belong to the frame, drawn or not. A client area 4 pixels
    // wide runs from 2 to 2 inside, which is empty and not filled.
    RECT fill = {2, 2, client.right - 2, client.bottom - 2};
    if (fill.right > fill.left && fill.bottom > fill.top) FillRect(dc, &fill, brush_);
}

int CMyBkgnd::OnPaint(ControlWindowRecord*, HDC dc) {
    PaintBackground(dc);
    return 1;
}

// Returns a popup that is still invisible; RollOut shows it. Ownership passes to InstallObject,
// hence the plain pointer kept for later. Sizing comes before SetUpBackground, which reads the
// client area, and a failure at any step destroys the window.
HWND CMyBkgnd::CreatePopup(std::unique_ptr<CMyBkgnd> background, const BkgndDesc& colours, HWND owner,
                           const RECT& screenRect) {
    ControlDesc desc = {};
    desc.owner = owner;
    desc.flags = kFlagEnabled | kFlagHidden;
    HWND window = CreateControlWindow(desc, owner, WS_POPUP, WS_EX_TOOLWINDOW);
    ControlWindowRecord* record = ControlRecordOf(window);
    if (!record) {
        if (window) DestroyWindow(window);
        return nullptr;
    }
    CMyBkgnd* made = background.get();
    if (!InstallObject(record, desc, std::move(background), kClassOwnerDrawn)) {
        DestroyWindow(window);
        return nullptr;
    }
    SetWindowPos(window, nullptr, screenRect.left, screenRect.top, screenRect.right - screenRect.left,
                 screenRect.bottom - screenRect.top, SWP_NOZORDER | SWP_NOACTIVATE);
    if (!made->SetUpBackground(colours)) {
        DestroyWindow(window);
        return nullptr;
    }
    // The window is not shown yet, but the flag must go now: a list box does not paint while it is
    // set.
    made->flags_ &= ~DWORD{kFlagHidden};
    return window;
}

// Grows the window in ten steps, each painted at once before the pause. A height of 95 runs 9, 19,
// 28 and so on to 95; backwards keeps the bottom or right edge fixed instead of the top or left.
void CMyBkgnd::RollOut(bool horizontal, bool backwards) {
    RECT full;
    GetWindowRect(window_, &full);
    int width = full.right - full.left, height = full.bottom - full.top;
    for (int i = 1; i <= 10; ++i) {
        int w = horizontal ? width * i / 10 : width;
        int h = horizontal ? height : height * i / 10;
        int x = horizontal && backwards ? full.right - w : full.left;
        int y = !horizontal && backwards ? full.bottom - h : full.top;
        UINT show = i == 1 ? SWP_SHOWWINDOW : 0;
        SetWindowPos(window_, HWND_TOPMOST, x, y, w, h, SWP_NOACTIVATE | show);
        InvalidateRect(window_, nullptr, FALSE);
        UpdateWindow(window_);
        CurrentSeams().timers->Pause(20);
    }
    SetWindowPos(window_, nullptr, full.left, full.top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- list box ----

CMyListBox::~CMyListBox() {
    // A lent item list may outlive this control, so it must forget the bar; the own list goes with
    // the control. After Destroy barWindow_ is null and this is skipped.
    if (items_ && items_ != ownItems_.get() && barWindow_ && items_->bar() == barWindow_) items_->LinkBar(nullptr, 0);
    if (highlight_) DeleteObject(highlight_);
    if (focusHighlight_) DeleteObject(focusHighlight_);
}

// The order counts: the row height gives the number of whole rows, the window is cut to them, and
// only then are background and bar laid out in the final client area. The own item list is linked
// once the bar exists.
int CMyListBox::Create(ControlWindowRecord* record, const ControlDesc& desc) {
    const auto* sub = static_cast<const ListDesc*>(desc.sub);
    if (!sub || !CBaseControl::Create(record, desc)) return 0;
    ListDesc list = *sub;
    list.background = BackgroundColours(sub->background);
    dropDown_ = desc.id == 0;
    single_ = list.multiple == 0;
    RECT rect = list.background.rect;
    MoveControl(&rect, dropDown_);

    font_ = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    if (!font_) font_ = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    TEXTMETRICA metrics = {};
    HDC dc = GetDC(window_);
    HGDIOBJ old = SelectObject(dc, font_);
    GetTextMetricsA(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(window_, dc);
    int charHeight = metrics.tmHeight;
    if (dropDown_) {
        // The host may destroy the control while answering, so the guard is checked before a
        // member is used again.
        LifeGuard guard(this);
        Notified measure = Notify(kNotifyMeasure, 0);
        if (!guard.alive()) return 0;
        // 4 pixels come off the answer: 20 gives 16, and a descent of 3 then makes rows of 19.
        // Answers up to 4 leave the font's own height.
        if (measure.sent && measure.answer > 4) charHeight = measure.answer - 4;
    }
    rowHeight_ = std::max(1, static_cast<int>(charHeight + metrics.tmDescent));
    RECT client;
    GetClientRect(window_, &client);
    visibleRows_ = std::max(0, static_cast<int>((client.bottom - 8) / rowHeight_));
    // The 8 pixels are the 4-pixel borders above and below the text: a client height of 100 with
    // rows of 16 holds 5 rows and shrinks to 88.
    SetWindowPos(window_, nullptr, 0, 0, client.right, visibleRows_ * rowHeight_ + 8,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    GetClientRect(window_, &client);
    textRect_ = {4, 4, client.right - 4, client.bottom - 4};
    textAreaWidth_ = client.right;
    if (!SetUpBackground(list.background)) return 0;

    if (list.scrollBar && !MakeBar(desc, *list.scrollBar)) return 0;
    if (!dropDown_) {
        ownItems_ = std::make_unique<CItemList>(true, false, single_);
        items_ = ownItems_.get();
        items_->LinkBar(barWindow_, visibleRows_);
    }
    textColour_ = list.textColour;
    disabledColour_ = list.disabledTextColour;
    highlight_ = CreateSolidBrush(list.highlight);
    focusHighlight_ = CreateSolidBrush(list.focusHighlight);
    if (!highlight_ || !focusHighlight_) return 0;
    if (MainWindowRecord* main = mainRecord()) cursorWord_ = main->cursorWords[8];
    return 1;
}

// Creates the bar hidden along the right edge, as wide as the up arrow but no wider than the
// client area; SyncBar shows it when the items outgrow the rows. It fails unless all four pictures
// are given.
bool CMyListBox::MakeBar(const ControlDesc& desc, const ListScrollLayout& layout) {
    MainWindowRecord* main = mainRecord();
    if (!main || !main->helper || !layout.track || !layout.thumb || !layout.up || !layout.down) return false;
    SIZE arrow = {};
    if (!main->helper->MeasureShape(layout.up->shape, &arrow) || arrow.cx <= 0) return false;
    RECT client;
    GetClientRect(window_, &client);
    int width = std::min(static_cast<int>(arrow.cx), static_cast<int>(client.right));
    textAreaWidth_ = client.right - width;

    PictureCopy track(*layout.track), thumb(*layout.thumb), down(*layout.down), up(*layout.up);
    StripPieces pieces = {};
    pieces.middle = &track.picture;
    pieces.overlay = &thumb.picture;
    pieces.endCap = &down.picture;
    pieces.startCap = &up.picture;
    RECT target = {client.right - width, 0, client.right, client.bottom};
    StripLayout strip = {main->resourceModule, &target, kStripVertical, &pieces};
    if (!Picture_LayoutStrip(&strip)) return false;
    track.fitted = thumb.fitted = down.fitted = up.fitted = true;

    ScrollBarDesc bar = {visibleRows_,  0,          0, 0, layout.pageSize, &track.picture, &thumb.picture,
                         &down.picture, &up.picture};
    const TooltipDesc* tip = TooltipAt(desc, 1);
    const TooltipDesc* tips[kScrollBarTooltips] = {tip};
    ControlDesc barDesc = {};
    barDesc.owner = owner_;
    barDesc.tooltips = tip ? tips : nullptr;
    barDesc.flags = kFlagEnabled | kFlagHidden | kFlagUnscaledImages;
    barDesc.kind = kKindVScrollBar;
    barDesc.notify = ListBarNotify;
    barDesc.sub = &bar;
    barDesc.host = window_;
    barWindow_ = Control_Create(&barDesc);
    bar_ = dynamic_cast<CMyScrollBar*>(ControlOf(barWindow_));
    return bar_ != nullptr;
}

void CMyListBox::Repaint() {
    // Painted at the next idle moment: a host filling the list pays for one paint.
    InvalidateRect(window_, nullptr, FALSE);
}

int CMyListBox::OnPaint(ControlWindowRecord*, HDC dc) {
    if (flags_ & kFlagHidden) return 0;
    RECT client;
    GetClientRect(window_, &client);
    if (client.right <= 0 || client.bottom <= 0) return 1;
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right, client.bottom);
    if (!memory || !bitmap) {
        if (memory) DeleteDC(memory);
        if (bitmap) DeleteObject(bitmap);
        return 1;
    }
    HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
    PaintBackground(memory);
    int count = items_ ? items_->count() : 0;
    if (count > 0) {
        bool enabled = (flags_ & kFlagEnabled) != 0;
        HGDIOBJ oldFont = SelectObject(memory, font_);
        HGDIOBJ oldBrush = SelectObject(memory, focused_ ? focusHighlight_ : highlight_);
        SetBkMode(memory, TRANSPARENT);
        SetTextColor(memory, enabled ? textColour_ : disabledColour_);
        for (int row = 0; row < visibleRows_ && top_ + row < count; ++row) {
            int i = top_ + row;
            RECT r = {textRect_.left, textRect_.top + row * rowHeight_, textRect_.right,
                      textRect_.top + (row + 1) * rowHeight_};
            DrawTextA(memory, items_->Text(i), -1, &r, DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
            bool lit = i == current_ || (!dropDown_ && items_->Mark(i));
            // PATINVERT combines the brush with what is already drawn, so the text must come
            // first. A brush of RGB(255, 255, 0) turns a white ground to RGB(0, 0, 255) and black
            // text to RGB(255, 255, 0).
            if (enabled && lit) PatBlt(memory, r.left, r.top, r.right - r.left, r.bottom - r.top, PATINVERT);
        }
        SelectObject(memory, oldBrush);
        SelectObject(memory, oldFont);
    }
    // A shown bar occupies the right strip; copying only up to textAreaWidth_ avoids painting over
    // it.
    int width = items_ && items_->bar() && items_->barShown() ? textAreaWidth_ : client.right;
    BitBlt(dc, 0, 0, width, client.bottom, memory, 0, 0, SRCCOPY);
    SelectObject(memory, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(memory);
    return 1;
}

// With textRect_.top 4, rows of 16 and top_ 5, y 40 gives 36 / 16 = 2 and so row 7. At y 1 the
// offset -3 becomes 4294967293 and the row 268435455 + 5, which SelectRow takes as past the end.
long long CMyListBox::HotRow(POINT point) const {
    // Above the text the unsigned division gives a row far past the items.
    auto offset = static_cast<uint32_t>(point.y - textRect_.top);
    return static_cast<long long>(offset / static_cast<uint32_t>(rowHeight_)) + top_;
}

// -1 clears the current item; a row past the end clears it in a drop-down and selects nothing in a
// list box. In single selection the old mark comes off before the new one is set; in multiple
// selection a valid row leaves the marks alone. With force, a row already current and marked still
// counts as changed.
void CMyListBox::SelectRow(long long hot, bool force, bool notify) {
    bool changed = false;
    int count = items_ ? items_->count() : 0;
    if (hot == -1) {
        if (current_ != -1) {
            items_->SetMark(current_, 0);
            current_ = -1;
            changed = true;
        }
    } else if (hot >= 0 && hot < count) {
        int row = static_cast<int>(hot);
        if (single_) {
            if (row == current_) {
                if (force || !items_->Mark(row)) {
                    items_->SetMark(row, 1);
                    changed = true;
                }
            } else {
                if (current_ != -1) items_->SetMark(current_, 0);
                current_ = row;
                items_->SetMark(row, 1);
                changed = true;
            }
        }
    } else if (dropDown_ && current_ != -1) {
        items_->SetMark(current_, 0);
        current_ = -1;
        changed = true;
    }
    // Callers move top_ beforehand; here the bar catches up, and a mere scroll also counts as a
    // change to paint.
    if (top_ != shownPosition_) {
        shownPosition_ = top_;
        if (bar_) bar_->SetPos(top_);
        changed = true;
    }
    if (changed) {
        Repaint();
        UpdateWindow(window_);
    }
    if (notify) NotifyChange(false);
}

// Ends a press and reports the current item if it differs from the one noted before. With item 0
// current, a press dragged over 2 and 3 to 5 gives one notification, for 5; a drag back to 0 gives
// none.
void CMyListBox::NotifyChange(bool close) {
    if (GetCapture() == window_) ReleaseCapture();
    flags_ &= ~DWORD{kFlagPressed | kFlagHover};
    if (current_ != -1 && current_ != currentAtPress_) {
        // Each change is noted once: the next one is judged against this item.
        currentAtPress_ = current_;
        LifeGuard guard(this);
        Notify(kNotifySelChanged, current_);
        if (!guard.alive()) return;
    }
    if (dropDown_ && close) CloseDropDown();
}

void CMyListBox::CloseDropDown() {
    ControlWindowRecord* rec = record();
    // Posted, not sent, so the handler running now returns before the owner acts on it.
    if (rec && rec->ownerControl) PostMessageA(rec->ownerControl, Library().privateMessage, kCloseDropDown, 0);
}

int CMyListBox::OnLButtonDown(ControlWindowRecord*, POINT point) {
    currentAtPress_ = current_;
    if (GetFocus() != window_) SetFocus(window_);
    SetCapture(window_);
    flags_ = (flags_ & ~DWORD{kFlagHover}) | kFlagPressed;
    SelectRow(HotRow(point), true, false);
    return 1;
}

int CMyListBox::OnMouseMove(ControlWindowRecord*, WPARAM keys, POINT point) {
    bool pressed = (flags_ & kFlagPressed) != 0;
    // The button was pressed elsewhere and is still held over the drop-down: the press is taken
    // over as if it had started here.
    if (dropDown_ && !pressed && (keys & MK_LBUTTON)) {
        SetCapture(window_);
        flags_ = (flags_ & ~DWORD{kFlagHover}) | kFlagPressed;
        currentAtPress_ = current_;
        pressed = true;
    }
    bool over = HitTest(point);
    if (pressed) {
        // Leaving a drop-down clears its selection, while a list box goes on by height alone and
        // ignores the horizontal position.
        SelectRow(dropDown_ && !over ? -1 : HotRow(point), false, false);
        return 1;
    }
    // Capture is held while hovering so that the move that leaves the window still arrives here
    // and can end the hover.
    if (!(flags_ & kFlagHover)) {
        if (over) {
            flags_ |= kFlagHover;
            SetCapture(window_);
        }
    } else if (!over) {
        flags_ &= ~DWORD{kFlagHover};
        if (GetCapture() == window_) ReleaseCapture();
    }
    return 1;
}

int CMyListBox::OnLButtonUp(ControlWindowRecord*, POINT) {
    NotifyChange(true);
    return 1;
}

// Drops the press without telling the host; an item selected by the drag stays current.
int CMyListBox::CancelMode() {
    if (GetCapture() == window_) ReleaseCapture();
    flags_ &= ~DWORD{kFlagPressed | kFlagHover};
    return 1;
}

// Moves only top_, so a SelectRow call must follow to bring the bar and the screen along. With 5
// rows from 0, index 7 moves top_ to 3 and rows 3 to 7 show.
void CMyListBox::EnsureVisible(int index) {
    if (index < 0) return;
    if (index < top_) {
        top_ = index;
    } else if (index >= top_ + visibleRows_) {
        top_ = std::max(0, index - visibleRows_ + 1);
    }
}

// Keys that scroll set top_ first, so that SelectRow paints scroll and selection together. The
// down key does nothing while no item is current.
void CMyListBox::OnKey(UINT key) {
    int count = items_ ? items_->count() : 0;
    if (count == 0) return;
    int page = visibleRows_;
    int last = count - 1;
    switch (key) {
        case VK_UP:
            if (current_ <= 0) return;
            EnsureVisible(current_ - 1);
            SelectRow(current_ - 1, false, true);
            return;
        case VK_DOWN:
            if (current_ == -1 || current_ >= last) return;
            EnsureVisible(current_ + 1);
            SelectRow(current_ + 1, false, true);
            return;
        case VK_HOME:
            top_ = 0;
            SelectRow(0, false, true);
            return;
        case VK_END:
            EnsureVisible(last);
            SelectRow(last, false, true);
            return;
        case VK_PRIOR: {
            if (top_ == 0) {
                SelectRow(0, false, true);
            } else if (top_ >= page) {
                top_ -= page;
                SelectRow(std::max(current_ - page, 0), false, true);
            } else {
                top_ = 0;
                // Less than a page is left above. With 5 rows, item 6 goes to 1, but item 4 stays
                // where it is.
                int target = current_ >= page ? current_ - page : std::max(current_, 0);
                SelectRow(target, true, true);
            }
            return;
        }
        case VK_NEXT: {
            if (count <= page) {
                SelectRow(last, false, true);
            } else if (top_ < count - page) {
                top_ = std::min(top_ + page, count - page);
                // Uses the top_ just moved. With 20 items, 5 rows, top_ 12 and item 14, top_
                // becomes 15 and the target 19; from item 16 the target is 21, past the last item.
                int target = (current_ == -1 ? top_ : current_ + page);
                if (target <= last) {
                    SelectRow(target, false, true);
                } else if (dropDown_) {
                    SelectRow(target, false, true);
                } else {
                    SelectRow(current_, false, true);  // moves the bar, selects nothing new
                }
            } else {
                SelectRow(last, false, true);
            }
            return;
        }
        default:
            return;
    }
}

int CMyListBox::OnMessage(UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
        case WM_KEYDOWN:
            OnKey(static_cast<UINT>(wparam));
            return 1;
        case WM_GETDLGCODE:
            return 0;
        case WM_SETFOCUS:
            focused_ = true;
            Repaint();
            return 1;
        case WM_KILLFOCUS: {
            auto next = reinterpret_cast<HWND>(wparam);
            // Focus going to the list's own bar is taken back, so using the bar neither closes a
            // drop-down nor reports a change.
            if (next && (next == barWindow_ || IsChild(window_, next))) {
                SetFocus(window_);
                return 1;
            }
            focused_ = false;
            Repaint();
            if (dropDown_) {
                CloseDropDown();
            } else {
                NotifyChange(false);
            }
            return 1;
        }
        case WM_COMMAND:
            if (LOWORD(wparam) == IDOK) {
                if (dropDown_) {
                    CloseDropDown();
                } else {
                    NotifyChange(false);
                }
                return 1;
            }
            if (LOWORD(wparam) == IDCANCEL) {
                if (!dropDown_) NotifyChange(false);
                return 1;
            }
            return 0;
        default:
            return 0;
    }
}

void CMyListBox::Enable(int enable) {
    CBaseControl::Enable(enable);
    if (barWindow_) Control_Enable(barWindow_, enable);
    Repaint();
}

void CMyListBox::Show(int show) {
    CBaseControl::Show(show);
    if (show && barWindow_ && items_ && items_->count() > visibleRows_) Control_Show(barWindow_, 1);
}

// The item list lets go of the bar before the bar's window is destroyed, so a later SyncBar does
// not reach for it.
void CMyListBox::Destroy() {
    if (barWindow_) {
        if (items_ && items_->bar() == barWindow_) items_->LinkBar(nullptr, 0);
        Control_Destroy(barWindow_);
        barWindow_ = nullptr;
        bar_ = nullptr;
    }
    CBaseControl::Destroy();
}

// Follows the bar, so shownPosition_ is set too and the next SelectRow does not send the position
// back.
void CMyListBox::ScrollTo(int top) {
    top_ = std::max(0, top);
    shownPosition_ = top_;
    Repaint();
    UpdateWindow(window_);
}

// Borrows the items and does not delete them. Too few items shrink the window: 3 rows of 16 give 3
// * 16 + 8 = 56 pixels, and a longer list attached later does not raise visibleRows_ again.
void CMyListBox::AttachItems(CItemList* items, int current) {
    items_ = items;
    current_ = items && items->Has(current) ? current : -1;
    currentAtPress_ = current_;
    int count = items ? items->count() : 0;
    if (count < visibleRows_) {
        visibleRows_ = count;
        RECT client;
        GetClientRect(window_, &client);
        SetWindowPos(window_, nullptr, 0, 0, client.right, visibleRows_ * rowHeight_ + 8,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        GetClientRect(window_, &client);
        rect_ = {0, 0, client.right, client.bottom};
        textRect_ = {4, 4, client.right - 4, client.bottom - 4};
    }
    // The current item becomes the top row as far as the end allows: item 17 of 20 in 5 rows gives
    // 15.
    top_ = std::clamp(current_ == -1 ? 0 : current_, 0, std::max(0, count - visibleRows_));
    if (items) items->LinkBar(barWindow_, visibleRows_);
    // Must come after LinkBar, which starts a needed bar at 0.
    if (bar_) bar_->SetPos(top_);
    shownPosition_ = top_;
}

// Call it after the item list has changed, as it reads the new count and the bar position left by
// SyncBar. An insertion at or before the current item moves it down one: at 2, item 4 becomes 5.
void CMyListBox::ItemsChanged(int inserted, bool cleared) {
    if (cleared) {
        current_ = -1;
        // In single selection only the current item carries a mark.
        if (single_ && items_) items_->SetMark(-1, 0);
    } else if (inserted >= 0 && current_ != -1 && inserted <= current_) {
        ++current_;
    }
    int extra = items_ ? items_->count() - visibleRows_ : 0;
    // With items to scroll, the bar's position decides; without a bar the old top_ is only kept
    // within range.
    int top = extra > 0 && barWindow_ ? std::clamp(ScrollBar_GetPos(barWindow_), 0, extra)
                                      : std::clamp(top_, 0, std::max(0, extra));
    bool barShown = items_ && items_->barShown();
    // An item added below the last row shown changes nothing on the screen.
    bool unseen = !cleared && inserted >= top + visibleRows_ && top == top_ && barShown == barShown_;
    top_ = top;
    shownPosition_ = top_;
    barShown_ = barShown;
    if (!unseen) Repaint();
}

// Sets the current item without telling the host or scrolling to it. It works in single selection
// only, and -1 is refused unless nothing is current already.
bool CMyListBox::SetCurrent(int index) {
    if (!single_ || !items_) return false;
    if (index == current_) return true;
    if (!items_->Has(index)) return false;
    if (current_ != -1) items_->SetMark(current_, 0);
    items_->SetMark(index, 1);
    current_ = index;
    Repaint();
    return true;
}

CBaseControl* MakeListBox(ControlWindowRecord* record, const ControlDesc& desc) {
    if (!desc.sub) return nullptr;
    return MakeObject<CMyListBox, kClassListBox>(record, desc);
}

}  // namespace bracken
