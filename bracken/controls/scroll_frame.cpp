/*
 * Shows child controls through a frame by moving one view window that holds them all, so a scroll
 * position is the view's negative offset in the frame. Build prepares the background, then the
 * view, then the bars that were asked for. AddChild widens the view by the new child's rectangle
 * and derives the bars' ranges from the view and frame lengths. A bar's move comes back through
 * FrameBarNotify, which finds the frame by the bar's ownerControl and calls Scrolled. The exported
 * entries check the handle and pass on to the frame or to one of its bars.
 */
#include "controls/scroll_frame.h"

#include <algorithm>
#include <memory>

#include "controls/control_entries.h"
#include "controls/list_box.h"
#include "controls/picture_controls.h"
#include "controls/scroll_bar.h"
#include "controls/static_controls.h"
#include "core/control_window.h"
#include "core/kinds.h"
#include "windows/main_window_record.h"
#include "windows/tooltips.h"

namespace bracken {

namespace {

// Relies on the ownerControl that MakeBar writes into the bar's record. The answer is null when
// the bar has no record or its owner is not a frame.
CMyScrollFrame* FrameOfBar(HWND bar) {
    ControlWindowRecord* record = ControlRecordOf(bar);
    return record ? dynamic_cast<CMyScrollFrame*>(ControlOf(record->ownerControl)) : nullptr;
}

// The answer is the position the step routine applies to the bar, so handing the value back
// unchanged accepts the proposal. The view has moved before the bar itself does.
int WINAPI FrameBarNotify(NotifyRecord* note) {
    auto* bar = dynamic_cast<CMyScrollBar*>(ControlOf(note->control));
    if (CMyScrollFrame* frame = FrameOfBar(note->control); frame && bar) {
        frame->Scrolled(bar->state().vertical, static_cast<int>(note->value));
    }
    return static_cast<int>(note->value);
}

// The child's rectangle in the view: check boxes and radio groups by their
// bounding box with the labels (their GetRect answers a size only, without
// the screen flag), others by their rectangle in the parent.
RECT PlaceInView(HWND child) {
    RECT rect = {};
    if (auto* box = dynamic_cast<CMyCheckBox*>(ControlOf(child))) return box->bounds();
    if (!Control_GetRect(child, &rect, 0)) GetWindowRect(child, &rect);
    return rect;
}

}  // namespace

// ---- view ----

void CMyScrollView::AddExtent(const RECT& child) {
    // Stored ahead of the early return, so the first child too gives AddChild a place to scroll
    // to.
    last = {child.left, child.top};
    // The first child replaces the start value whole. Merged with it, a child at 10, 10 would
    // leave the corner at -1, -1 and the margin would be lost.
    if (extent.left == -1 && extent.top == -1) {
        extent = child;
        return;
    }
    extent.left = std::min(extent.left, child.left);
    extent.top = std::min(extent.top, child.top);
    extent.right = std::max(extent.right, child.right);
    extent.bottom = std::max(extent.bottom, child.bottom);
}

// Children at 10,10 to 110,30 and at 10,40 to 110,60 give the extent 10,10,110,60 and thus a view
// of 120 by 70.
SIZE CMyScrollView::ExtentSize() const {
    // The margin before the first child is kept after the last one.
    return {extent.left + extent.right, extent.top + extent.bottom};
}

// ---- frame ----

CMyScrollFrame::~CMyScrollFrame() {
    if (background_) DeleteObject(background_);
    // Pens and brushes passed in as handles stay the host's; those created from colours are
    // deleted here. Build sets the two flags before it fills the arrays, so a Build that stops
    // halfway still has its finished objects freed, and the null entries are skipped.
    if (ownBrushes_) {
        for (HBRUSH brush : brushes_) {
            if (brush) DeleteObject(brush);
        }
    }
    if (ownPens_) {
        for (HPEN pen : pens_) {
            if (pen) DeleteObject(pen);
        }
    }
}

int CMyScrollFrame::Create(ControlWindowRecord* record, const ControlDesc& desc) {
    if (!CBaseControl::Create(record, desc)) return 0;
    if (Build(desc)) return 1;
    // Only the windows are taken down here. The bitmap, pens and brushes of a failed Build are
    // left to the destructor.
    DestroyParts();
    return 0;
}

bool CMyScrollFrame::Build(const ControlDesc& desc) {
    const auto* sub = static_cast<const ScrollFrameDesc*>(desc.sub);
    MainWindowRecord* main = mainRecord();
    if (!sub || !sub->background || !main || !main->helper) return false;
    type_ = sub->type;
    SIZE initial = {};
    switch (type_) {
        case kFrameBackgroundWindow: {
            RECT rect = *static_cast<const RECT*>(sub->background);
            // The size is taken before MoveControl, which gets the rectangle by address. The
            // bitmap below uses right and bottom as they stand after that call.
            initial = {rect.right - rect.left, rect.bottom - rect.top};
            MoveControl(&rect, false);
            // The window's background under the frame, drawn as the frame's own.
            RECT at;
            GetWindowRect(window_, &at);
            // Brings both corners from screen coordinates into the parent's client area; the upper
            // left one is then the offset at which the window's background is copied.
            MapWindowPoints(nullptr, GetParent(window_), reinterpret_cast<POINT*>(&at), 2);
            HDC screen = GetDC(window_);
            // Made from the window's DC, because a new memory DC holds a monochrome bitmap and
            // anything compatible with it would lose the colours. The lower limit of 1 keeps an
            // empty frame from asking for a bitmap of no size.
            background_ = CreateCompatibleBitmap(screen, std::max(1L, rect.right), std::max(1L, rect.bottom));
            if (background_ && main->background) {
                HDC source = CreateCompatibleDC(screen), target = CreateCompatibleDC(screen);
                HGDIOBJ oldSource = SelectObject(source, main->background);
                HGDIOBJ oldTarget = SelectObject(target, background_);
                BitBlt(target, 0, 0, rect.right, rect.bottom, source, at.left, at.top, SRCCOPY);
                // The old bitmaps go back before the DCs are deleted, since a bitmap can be
                // selected into only one DC at a time and background_ is drawn from later.
                SelectObject(source, oldSource);
                SelectObject(target, oldTarget);
                DeleteDC(source);
                DeleteDC(target);
            }
            ReleaseDC(window_, screen);
            if (!background_) return false;
            break;
        }
        case kFrameBackgroundDrawn: {
            const auto& drawn = *static_cast<const RectangleDesc*>(sub->background);
            const FrameDesc& frame = drawn.frame;
            // The same four words are either pen handles or colours, depending on penSource. The
            // fill words below work the same way with fillSource.
            ownPens_ = frame.penSource != kPenSourceHandles;
            const ULONG_PTR penWords[4] = {frame.light, frame.dark, frame.lightDisabled, frame.darkDisabled};
            for (int i = 0; i < 4; ++i) {
                pens_[i] = ownPens_ ? CreatePen(PS_SOLID, 1, static_cast<COLORREF>(penWords[i]))
                                    : reinterpret_cast<HPEN>(penWords[i]);
                if (!pens_[i]) return false;
            }
            style_ = frame.style;
            RECT rect = frame.rect;
            initial = {rect.right - rect.left, rect.bottom - rect.top};
            MoveControl(&rect, false);
            ownBrushes_ = drawn.fillSource != kFillSourceHandles;
            const ULONG_PTR fills[2] = {drawn.fill, drawn.fillDisabled};
            for (int i = 0; i < 2; ++i) {
                brushes_[i] = ownBrushes_ ? CreateSolidBrush(static_cast<COLORREF>(fills[i]))
                                          : reinterpret_cast<HBRUSH>(fills[i]);
                if (!brushes_[i]) return false;
            }
            break;
        }
        case kFrameBackgroundPicture: {
            const auto& picture = *static_cast<const PictureDesc*>(sub->background);
            // At a factor of 1.5, a shape measured as 300 wide is kept as 200; Scrolled multiplies
            // it up again before it compares.
            if (!main->helper->MeasureShape(picture.shape, &initial) || !LoadPicture(&picture)) return false;
            // The measure is scaled; the view's size is kept in design units.
            initial = {static_cast<LONG>(initial.cx / main->helper->factor()),
                       static_cast<LONG>(initial.cy / main->helper->factor())};
            break;
        }
        default:
            return false;
    }

    ControlDesc viewDesc = {};
    viewDesc.owner = owner_;
    viewDesc.flags = kFlagEnabled;
    viewDesc.host = window_;
    viewDesc.ownerControl = window_;
    viewWindow_ = CreateControlWindow(viewDesc, window_, WS_CHILD | WS_VISIBLE | WS_TABSTOP, WS_EX_TRANSPARENT);
    ControlWindowRecord* viewRecord = ControlRecordOf(viewWindow_);
    auto view = std::make_unique<CMyScrollView>();
    CMyScrollView* made = view.get();
    // The object passes to InstallObject, so only the plain pointer taken beforehand is kept.
    // view_ is set on success alone; after a failure it stays null and DestroyParts leaves the
    // children list alone.
    if (!viewRecord || !InstallObject(viewRecord, viewDesc, std::move(view), kClassScrollView)) return false;
    view_ = made;
    view_->initial = initial;
    RECT viewRect = {0, 0, initial.cx, initial.cy};
    view_->MoveControl(&viewRect, false);

    // A bar that was asked for but cannot be made fails the whole frame, and Create then removes
    // what already exists.
    if (sub->vertical && !(vbarWindow_ = MakeBar(desc, *sub->vertical, true))) return false;
    if (sub->horizontal && !(hbarWindow_ = MakeBar(desc, *sub->horizontal, false))) return false;
    return true;
}

HWND CMyScrollFrame::MakeBar(const ControlDesc& desc, const ScrollBarDesc& given, bool vertical) {
    RECT client;
    GetClientRect(window_, &client);
    int length = vertical ? client.bottom : client.right;
    if (length <= 0) length = 100;
    // The host's record stays as given: the frame's settings go into a copy.
    ScrollBarDesc bar = given;
    // A page is the visible length of the frame. The range from 0 to that length only holds until
    // the first AddChild sets one from the view's real size.
    bar.pageSize = length;
    bar.max = length;
    bar.position = 0;
    bar.min = 0;
    // Both bars share the frame's tooltip 1, which becomes entry 0 of the bar's own list; the
    // other entries are null.
    const TooltipDesc* tip = TooltipAt(desc, 1);
    const TooltipDesc* tips[kScrollBarTooltips] = {tip};
    ControlDesc barDesc = {};
    barDesc.owner = owner_;
    barDesc.tooltips = tip ? tips : nullptr;
    barDesc.flags = kFlagEnabled;
    barDesc.kind = vertical ? kKindVScrollBar : kKindHScrollBar;
    barDesc.notify = FrameBarNotify;
    barDesc.sub = &bar;
    // The bars are siblings of the frame window, not its children. Hiding, disabling or destroying
    // the frame's window does not reach them, which is why Show, Enable and DestroyParts handle
    // them one by one.
    barDesc.host = GetParent(window_);
    HWND window = Control_Create(&barDesc);
    if (ControlWindowRecord* record = ControlRecordOf(window)) {
        record->ownerControl = window_;
        if (ControlWindowRecord* own = this->record()) record->notifyId = own->notifyId;
    }
    return window;
}

// Also runs on a half-built frame, and a second call finds nothing to do because the handles are
// cleared. IsWindow skips windows that have already gone. The children are destroyed through
// Control_Destroy before the view, as DestroyWindow on the view would otherwise take their windows
// down with it.
void CMyScrollFrame::DestroyParts() {
    for (HWND* bar : {&vbarWindow_, &hbarWindow_}) {
        if (*bar && IsWindow(*bar)) Control_Destroy(*bar);
        *bar = nullptr;
    }
    if (viewWindow_ && IsWindow(viewWindow_)) {
        if (view_) {
            for (HWND child : view_->children) {
                if (IsWindow(child)) Control_Destroy(child);
            }
        }
        DestroyWindow(viewWindow_);
    }
    viewWindow_ = nullptr;
    view_ = nullptr;
}

void CMyScrollFrame::Destroy() {
    // The parts go first, while window_ and the view's list still exist; no member is touched
    // after the base call.
    DestroyParts();
    CBaseControl::Destroy();
}

int CMyScrollFrame::OnPaint(ControlWindowRecord* record, HDC dc) {
    if (flags_ & kFlagHidden) return 0;
    switch (type_) {
        case kFrameBackgroundWindow:
            CScaleHelper::Blit(dc, background_);
            return 1;
        case kFrameBackgroundDrawn: {
            bool enabled = (flags_ & kFlagEnabled) != 0;
            RECT client;
            GetClientRect(window_, &client);
            DrawFrameOutline(dc, client, style_, pens_[enabled ? 0 : 2], pens_[enabled ? 1 : 3]);
            // The fill begins inside the outline: with the etched style a client area 100 wide is
            // filled from 2 to 98, with the others from 1 to 99.
            int inset = style_ == kFrameEtched ? 2 : 1;
            RECT fill = {inset, inset, client.right - inset, client.bottom - inset};
            FillRect(dc, &fill, brushes_[enabled ? 0 : 1]);
            return 1;
        }
        default:
            return CPictObj::OnPaint(record, dc);
    }
}

void CMyScrollFrame::Enable(int enable) {
    if (type_ == kFrameBackgroundPicture) {
        CPictObj::Enable(enable);
    } else {
        CBaseControl::Enable(enable);
        // OnPaint picks pens and brush by the enabled flag, so the change shows only after a
        // repaint.
        InvalidateRect(window_, nullptr, TRUE);
    }
    for (HWND bar : {vbarWindow_, hbarWindow_}) {
        if (bar) Control_Enable(bar, enable);
    }
    // Disabling the view is enough to keep input from all controls inside it, because Windows
    // gives no input to the children of a disabled window. Their own enabled state is left as it
    // was.
    if (viewWindow_) EnableWindow(viewWindow_, enable ? TRUE : FALSE);
}

void CMyScrollFrame::Show(int show) {
    CBaseControl::Show(show);
    for (HWND bar : {vbarWindow_, hbarWindow_}) {
        if (bar) Control_Show(bar, show);
    }
    if (viewWindow_) ShowWindow(viewWindow_, show ? SW_SHOWNA : SW_HIDE);
    if (show && type_ == kFrameBackgroundDrawn) InvalidateRect(GetParent(window_), nullptr, TRUE);
}

void CMyScrollFrame::Scrolled(bool vertical, int position) {
    if (!view_) return;
    RECT view;
    GetWindowRect(viewWindow_, &view);
    // In the frame's client coordinates the view's corner is its current scroll offset, so the
    // axis that is not being scrolled can keep its value.
    MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&view), 2);
    MainWindowRecord* main = mainRecord();
    auto scaled = [main](int v) { return main && main->helper ? main->helper->Scale(v) : v; };
    int size = vertical ? view.bottom - view.top : view.right - view.left;
    // The initial size is in design units and the window in pixels, so it is scaled before the two
    // are compared. A view no longer than its initial size does not move.
    int initial = scaled(vertical ? view_->initial.cy : view_->initial.cx);
    if (size <= initial) return;
    // Position 40 on the vertical bar puts the view's top at -40 and leaves its left edge where it
    // was.
    int x = vertical ? view.left : -position, y = vertical ? -position : view.top;
    SetWindowPos(viewWindow_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(window_, nullptr, TRUE);
}

HWND CMyScrollFrame::AddChild(const ControlDesc& desc, bool scrollTo) {
    if (!view_) return nullptr;
    ControlDesc copy = desc;
    // The child is created inside the view, so it moves along with it and its rectangle is already
    // in view coordinates.
    copy.host = viewWindow_;
    HWND child = Control_Create(&copy);
    if (!child) return nullptr;
    try {
        view_->children.push_back(child);
    } catch (const std::bad_alloc&) {
        // A child missing from the list would be skipped by RemoveChild and DestroyParts, so it is
        // not kept.
        Control_Destroy(child);
        return nullptr;
    }
    view_->AddExtent(PlaceInView(child));
    SIZE extent = view_->ExtentSize();
    SetWindowPos(viewWindow_, nullptr, 0, 0, extent.cx, extent.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    RECT frame;
    GetClientRect(window_, &frame);
    POINT target = {0, 0};
    bool moved[2] = {false, false};
    for (bool vertical : {true, false}) {
        HWND barWindow = Bar(vertical);
        if (!barWindow) continue;
        int viewLength = vertical ? extent.cy : extent.cx;
        int frameLength = vertical ? frame.bottom : frame.right;
        bool larger = viewLength > frameLength;
        // A view of 500 in a frame of 300 gives a maximum of 200, the offset at which both ends
        // meet. A view that fits gets its full length as the range, and its bar is disabled.
        int max = larger ? viewLength - frameLength : viewLength;
        int position = std::clamp(ScrollBar_GetPos(barWindow), 0, max);
        ScrollBar_SetRange(barWindow, 0, max, position);
        Control_Enable(barWindow, larger ? 1 : 0);
        if (!larger || !scrollTo) continue;
        // The new child comes into view as far as the bar reaches.
        int to = std::clamp(static_cast<int>(vertical ? view_->last.y : view_->last.x), 0, max);
        (vertical ? target.y : target.x) = to;
        moved[vertical ? 1 : 0] = true;
    }
    if (moved[0] || moved[1]) {
        RECT view;
        GetWindowRect(viewWindow_, &view);
        MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&view), 2);
        // An axis without a bar, or one whose view fits, keeps its present offset.
        int x = moved[0] ? -target.x : view.left, y = moved[1] ? -target.y : view.top;
        SetWindowPos(viewWindow_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        // The range was set in the loop above, and has to be, as SetPos refuses a position outside
        // it.
        if (moved[1]) ScrollBar_SetPos(vbarWindow_, target.y);
        if (moved[0]) ScrollBar_SetPos(hbarWindow_, target.x);
    }
    return child;
}

// Handles that AddChild did not put in the list are ignored. The extent, the view's size and the
// bars' ranges stay as they are after a removal.
void CMyScrollFrame::RemoveChild(HWND child) {
    if (!view_) return;
    auto& list = view_->children;
    auto it = std::find(list.begin(), list.end(), child);
    if (it == list.end()) return;
    list.erase(it);
    Control_Destroy(child);
}

CBaseControl* MakeScrollFrame(ControlWindowRecord* record, const ControlDesc& desc) {
    if (!desc.sub) return nullptr;
    return MakeObject<CMyScrollFrame, kClassScrollFrame>(record, desc);
}

// ---- entries (slots 84 to 89) ----

namespace {

CMyScrollFrame* Frame(HWND control) {
    // A frame's bars carry the frame's class id too.
    return dynamic_cast<CMyScrollFrame*>(ControlOfClass(control, {kClassScrollFrame}));
}

}  // namespace

HWND WINAPI ScrollFrame_AddChild(HWND control, const ControlDesc* desc, int scrollTo) {
    CMyScrollFrame* frame = Frame(control);
    return frame && desc ? frame->AddChild(*desc, scrollTo != 0) : nullptr;
}

void WINAPI ScrollFrame_RemoveChild(HWND control, HWND child) {
    if (CMyScrollFrame* frame = Frame(control)) frame->RemoveChild(child);
}

// 0 covers three cases: no frame, no bar along that axis, and a position outside the bar's range.
int WINAPI ScrollFrame_SetScrollPos(HWND control, int position, int vertical) {
    CMyScrollFrame* frame = Frame(control);
    HWND bar = frame ? frame->Bar(vertical != 0) : nullptr;
    return bar ? ScrollBar_SetPos(bar, position) : 0;
}

int WINAPI ScrollFrame_GetScrollPos(HWND control, int vertical) {
    CMyScrollFrame* frame = Frame(control);
    HWND bar = frame ? frame->Bar(vertical != 0) : nullptr;
    return bar ? ScrollBar_GetPos(bar) : 0;
}

int WINAPI ScrollFrame_GetScrollRange(HWND control, int* min, int* max, int vertical) {
    CMyScrollFrame* frame = Frame(control);
    if (!frame) return 0;
    // A frame without a bar along this axis still answers 1 and leaves min and max unwritten, so
    // callers should set them beforehand.
    if (HWND bar = frame->Bar(vertical != 0)) ScrollBar_GetRange(bar, min, max);
    return 1;
}

int WINAPI ScrollFrame_Reserved(HWND, LONG_PTR, LONG_PTR) { return 0; }

}  // namespace bracken
