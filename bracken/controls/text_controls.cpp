/*
 * Shows text, plain or as a clickable label that reports to its owner control. TakeText and
 * SetText store the text and call Layout, which fits the font and works out the drawing rectangle
 * once; OnPaint just draws with the results, so a change of text or size needs a new Layout. The
 * label tracks hover and press through mouse capture and flags, and sends its click with the
 * library's private message. CreateLabel makes such a label for another control.
 */
#include "controls/text_controls.h"

#include <cstring>

#include "controls/control_entries.h"
#include "core/control_window.h"
#include "core/kinds.h"
#include "core/library.h"
#include "core/records.h"
#include "core/seams.h"
#include "core/text_helper.h"
#include "windows/main_window_record.h"

namespace bracken {

namespace {

constexpr int kSubtypeText = 3;
// An RGB colour leaves the top byte zero, so this all-ones value cannot clash with a real one.
constexpr COLORREF kTransparent = static_cast<COLORREF>(-1);

}  // namespace

CMyText::~CMyText() {
    if (font_) DeleteObject(font_);
}

int CMyText::Create(ControlWindowRecord* record, const ControlDesc& desc) {
    if (!CBaseControl::Create(record, desc)) return 0;
    const auto* sub = static_cast<const StaticDesc*>(desc.sub);
    return sub && sub->record && TakeText(*static_cast<const TextDesc*>(sub->record)) ? 1 : 0;
}

bool CMyText::TakeText(const TextDesc& text) {
    desc_ = text;
    if (desc_.source == kTextSourceStringId) {
        MainWindowRecord* main = mainRecord();
        text_ = CTextHelper::LoadResString(static_cast<UINT>(desc_.text), main ? main->stringModule : nullptr);
        if (!text_) return false;
    } else {
        text_ = CTextHelper::CopyString(reinterpret_cast<const char*>(desc_.text));
    }
    // The copy keeps no pointer into the host's record.
    desc_.text = 0;
    // Counts the terminator: "abc" gives 4. A null text_ gives 0, so the first SetText allocates.
    capacity_ = text_ ? std::strlen(text_.get()) + 1 : 0;
    RECT rect = desc_.rect;
    // The window is placed before Layout runs, since Layout measures its client rectangle.
    MoveControl(&rect, false);
    lineCount_ = CTextHelper::CountLines(text_.get());
    LONG units = GetDialogBaseUnits();
    baseHeight_ = HIWORD(units);
    baseWidth_ = LOWORD(units);
    Layout();
    return true;
}

// Measuring and painting both take their format from here, so lines break at the same places in
// both.
UINT CMyText::Format() const { return desc_.format | ((flags_ & kFlagTextWordBreak) ? DT_WORDBREAK : 0); }

void CMyText::Layout() {
    RECT client;
    GetClientRect(window_, &client);
    drawRect_ = client;
    // Fitted once per change of text or place; paints draw with it.
    HFONT fitted = CTextHelper::CreateFitFont(window_, lineCount_, &flags_, text_.get(), client);
    if (font_) DeleteObject(font_);
    font_ = fitted;
    HDC dc = GetDC(window_);
    // Without a DC the text cannot be measured, and drawRect_ stays the whole client rectangle.
    if (!dc) return;
    HGDIOBJ old = SelectObject(dc, font_ ? static_cast<HGDIOBJ>(font_) : GetStockObject(SYSTEM_FONT));
    RECT measured = client;
    // Format() is read after CreateFitFont, which was given the address of flags_ and may have
    // changed them.
    DrawTextA(dc, text_ ? text_.get() : "", -1, &measured, Format() | DT_CALCRECT);
    SelectObject(dc, old);
    ReleaseDC(window_, dc);
    if (!(flags_ & kFlagTextKeepTop)) {
        int textHeight = measured.bottom - measured.top;
        // With a client height of 60, text height 20 and base height 16, the top becomes (16 + 60
        // - 20) / 2 = 28 and the bottom 48, half a base height below the exact middle. With less
        // than a base height to spare, the text stays at the top.
        if (client.bottom - textHeight >= baseHeight_) {
            measured.top = (baseHeight_ + client.bottom - textHeight) / 2;
            measured.bottom = measured.top + textHeight;
        }
        // DT_CALCRECT narrows the rectangle to the text; the full width is put back so that
        // centred or right-aligned formats have room to align in.
        measured.right = client.right;
    }
    drawRect_ = measured;
}

int CMyText::OnPaint(ControlWindowRecord*, HDC dc) {
    if (flags_ & kFlagHidden) return 0;
    HGDIOBJ old = SelectObject(dc, font_ ? static_cast<HGDIOBJ>(font_) : GetStockObject(SYSTEM_FONT));
    if (desc_.background == kTransparent) {
        SetBkMode(dc, TRANSPARENT);
    } else {
        SetBkMode(dc, OPAQUE);
        SetBkColor(dc, desc_.background);
    }
    SetTextColor(dc, (flags_ & kFlagEnabled) ? desc_.colour : desc_.colourDisabled);
    RECT rect = drawRect_;
    // DrawTextA clips at the rectangle unless the format says otherwise, so two pixels are added
    // below the measured height.
    rect.bottom += 2;
    if (text_) DrawTextA(dc, text_.get(), -1, &rect, Format());
    SelectObject(dc, old);
    return 1;
}

void CMyText::Enable(int enable) {
    CBaseControl::Enable(enable);
    InvalidateRect(window_, nullptr, TRUE);
}

int CMyText::OnLButtonDown(ControlWindowRecord*, POINT point) {
    if (!(flags_ & kFlagTextDragsWindow)) return 0;
    ClientToScreen(window_, &point);
    // The casts keep the sign, so a point at -5 on a monitor left of the primary one stays -5.
    CurrentSeams().dragStarter->StartDrag(owner_, {static_cast<SHORT>(point.x), static_cast<SHORT>(point.y)});
    return 1;
}

bool CMyText::SetText(const char* text) {
    if (!text) return false;
    if (text_ && text_[0] && std::strcmp(text_.get(), text) == 0) return true;
    bool visible = IsWindowVisible(window_) != FALSE;
    if (visible && text_) {
        // The old text goes first, so a shorter one leaves nothing behind.
        text_[0] = '\0';
        HWND parent = GetParent(window_);
        RECT area;
        GetWindowRect(window_, &area);
        // The window rectangle is in screen coordinates; its two corners are mapped into the
        // parent's before the parent is told to erase there.
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&area), 2);
        InvalidateRect(parent, &area, TRUE);
        // Has to paint now, while the text is empty; left to a later WM_PAINT, it would already
        // find the new text.
        UpdateWindow(parent);
    }
    size_t need = std::strlen(text) + 1;
    // The buffer grows but does not shrink: with a capacity of 10, "hello" needs 6 and reuses it.
    // The old content is not carried over, as it is overwritten next.
    if (need > capacity_) {
        text_ = std::make_unique<char[]>(need);
        capacity_ = need;
    }
    std::memcpy(text_.get(), text, need);
    lineCount_ = CTextHelper::CountLines(text_.get());
    Layout();
    if (visible) InvalidateRect(window_, nullptr, TRUE);
    return true;
}

// ---- label ----

int CMyTextButton::OnLButtonDown(ControlWindowRecord* record, POINT) {
    // Either way the label holds the capture once the press begins.
    if (flags_ & kFlagHover) {
        flags_ &= ~DWORD{kFlagHover};  // the hover's capture serves the press
    } else {
        SetCapture(window_);
    }
    flags_ |= kFlagPressed | kFlagInside;
    // The owner handles the click inside SendMessageA and may destroy this label, so no member is
    // touched before the guard is asked. A nonzero answer leaves the press running until the
    // button comes up.
    LifeGuard guard(this);
    LRESULT answer = SendMessageA(record->ownerControl, Library().privateMessage, kLabelClicked, 0);
    if (!guard.alive()) return 1;
    if (answer == 0) {
        // The owner has notified: the press is over. The capture goes with it,
        // or the label would keep the mouse.
        flags_ &= ~DWORD{kFlagPressed | kFlagInside};
        if (GetCapture() == window_) ReleaseCapture();
        ShowWindow(window_, SW_HIDE);
        ShowWindow(window_, SW_SHOW);
        UpdateWindow(window_);
    }
    return 1;
}

// Ends the press without sending anything: the owner was told when the button went down.
int CMyTextButton::OnLButtonUp(ControlWindowRecord*, POINT point) {
    if (!(flags_ & kFlagPressed)) return 1;
    flags_ &= ~DWORD{kFlagPressed | kFlagInside};
    if (GetCapture() == window_) ReleaseCapture();
    if (!HitTest(point)) InvalidateRect(window_, nullptr, TRUE);
    return 1;
}

int CMyTextButton::OnMouseMove(ControlWindowRecord*, WPARAM, POINT point) {
    bool over = HitTest(point);
    // During a press the capture stays and just the inside flag follows the mouse. Outside a
    // press, hovering takes the capture so that the first move off the label still arrives here
    // and ends the hover.
    if (flags_ & kFlagPressed) {
        if (over) {
            flags_ |= kFlagInside;
        } else {
            flags_ &= ~DWORD{kFlagInside};
        }
    } else if (!(flags_ & kFlagHover) && over) {
        flags_ |= kFlagHover;
        SetCapture(window_);
    } else if ((flags_ & kFlagHover) && !over) {
        flags_ &= ~DWORD{kFlagHover};
        if (GetCapture() == window_) ReleaseCapture();
    }
    return 1;
}

int CMyTextButton::CancelMode() {
    // Hover and press are dropped together with the capture, so a button-up that follows finds no
    // press and does nothing.
    flags_ &= ~DWORD{kFlagPressed | kFlagInside | kFlagHover};
    if (GetCapture() == window_) ReleaseCapture();
    return 1;
}

HWND CreateLabel(const CBaseControl& owner, const ControlDesc& ownerDesc, const TextDesc& text, int cursorWord) {
    StaticDesc sub = {kSubtypeText, &text};
    ControlDesc desc = ownerDesc;
    // The label starts from the owner's description but drops its id, tooltips and notify
    // callback; its clicks go to ownerControl instead.
    desc.id = 0;
    desc.tooltips = nullptr;
    desc.kind = kKindStatic;
    desc.notify = nullptr;
    desc.sub = &sub;
    desc.host = owner.host();
    desc.ownerControl = owner.window();
    // Made before its window: a failure then leaves no window behind.
    auto label = std::make_unique<CMyTextButton>();
    label->cursorWord = cursorWord;
    HWND window = CreateControlWindow(desc, owner.host(), WS_CHILD);
    ControlWindowRecord* record = ControlRecordOf(window);
    if (!record) {
        if (window) DestroyWindow(window);
        return nullptr;
    }
    // Set before InstallObject, so the label already has its owner's notify id when it is created.
    if (ControlWindowRecord* ownerRecord = owner.record()) record->notifyId = ownerRecord->notifyId;
    if (!InstallObject(record, desc, std::move(label), kClassTextButton)) {
        DestroyWindow(window);
        return nullptr;
    }
    // The window was created without WS_VISIBLE, so under a hidden owner it simply stays hidden.
    if (!(owner.flags() & kFlagHidden)) {
        ShowWindow(window, SW_SHOW);
        UpdateWindow(window);
    }
    return window;
}

CBaseControl* MakeText(ControlWindowRecord* record, const ControlDesc& desc) {
    return MakeObject<CMyText, kClassText>(record, desc);
}

// ---- entries ----

int WINAPI Text_SetText(HWND control, LPCSTR text) {
    // Labels are accepted as well as plain texts. A null text is refused by SetText and answers 0.
    auto* label = ControlAs<CMyText>(control, {kClassText, kClassTextButton});
    return label && label->SetText(text) ? 1 : 0;
}

}  // namespace bracken
