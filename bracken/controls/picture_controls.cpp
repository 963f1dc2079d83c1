/*
 * Runs picture-drawn controls as small state machines: mouse and timer messages change bits in
 * flags_, whose low byte is the check state, and image_ picks the bitmap that OnPaint draws.
 * Images 0 and 1 stand for unchecked and checked, 2 and 3 for the same when disabled, 4 and 5 for
 * the same under a hovering pointer. Press, Release, EndHover and CancelMode share the mouse
 * capture and the main record's activeControl, so a path that takes them needs one that gives them
 * back. A notification may destroy the control, so code that uses members afterwards holds a
 * LifeGuard.
 */
#include "controls/picture_controls.h"

#include <algorithm>

#include "controls/text_controls.h"
#include "core/kinds.h"
#include "core/library.h"
#include "core/records.h"
#include "core/seams.h"
#include "core/text_helper.h"
#include "windows/main_window_record.h"
#include "windows/tooltips.h"

namespace bracken {

namespace {

// While one of these is held, OnMouseMove neither starts nor ends a hover; a press in progress is
// handled before this test.
constexpr DWORD kMouseKeys = MK_LBUTTON | MK_RBUTTON | MK_MBUTTON | MK_SHIFT | MK_CONTROL;

}  // namespace

// Image source kinds a picture may name.
bool ValidSource(int source) {
    return source == kImageResource || source == kImageFile || source == kImageCallerDib ||
           source == kImageCallerBitmap;
}

CPictObj::~CPictObj() {
    for (HBITMAP bitmap : images_) {
        if (bitmap) DeleteObject(bitmap);
    }
}

// Loads the bitmaps first and shapes the window second, stopping at the first failure. An empty
// image entry is no failure: its slot stays null and OnPaint draws image 0 in its place.
bool CPictObj::LoadPicture(const PictureDesc* picture) {
    MainWindowRecord* main = mainRecord();
    if (!picture || !main || !main->helper) return false;
    if (!ValidSource(picture->source) || picture->shape.kind < kShapeRect || picture->shape.kind > kShapePolygon) {
        return false;
    }
    bool scale = !(flags_ & kFlagUnscaledImages);
    for (int i = 0; i < 6; ++i) {
        if (!picture->images[i]) continue;
        images_[i] = main->helper->LoadBitmap(picture->source, picture->images[i], main->resourceModule, scale);
        if (!images_[i]) return false;  // the destructor frees those made
    }
    imageCount_ = 6;
    PlacedShape placed = main->helper->PlaceShape(picture->shape, scale);
    if (!placed.region) return false;
    SetWindowPos(window_, nullptr, placed.bounds.left, placed.bounds.top, placed.bounds.right - placed.bounds.left,
                 placed.bounds.bottom - placed.bounds.top, SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowRgn(window_, placed.region, FALSE);  // the window owns it now
    RefreshImage();
    return true;
}

// Checked and disabled gives 3, unchecked and enabled gives 0. A check byte above 1 leaves image_
// as it was.
void CPictObj::RefreshImage() {
    bool enabled = (flags_ & kFlagEnabled) != 0;
    if (Check() == 0)
        image_ = enabled ? 0 : 2;
    else if (Check() == 1)
        image_ = enabled ? 1 : 3;
}

void CPictObj::SetImage(int image) {
    if (image < 0 || image > 5) return;
    image_ = image;
    Repaint();
}

int CPictObj::OnPaint(ControlWindowRecord*, HDC dc) {
    if (flags_ & kFlagHidden) return 0;
    CScaleHelper::Blit(dc, images_[image_] ? images_[image_] : images_[0]);
    return 1;
}

// Picks the image without RefreshImage because the rule differs: a disabled control lacking the
// toggle bit shows 2 even with its check byte set, where RefreshImage would give 3. UpdateWindow
// paints at once instead of waiting for the message queue.
void CPictObj::Enable(int enable) {
    CBaseControl::Enable(enable);
    if (enable) {
        image_ = Check() ? 1 : 0;
    } else {
        image_ = Check() && (flags_ & kFlagToggle) ? 3 : 2;
    }
    InvalidateRect(window_, nullptr, FALSE);
    UpdateWindow(window_);
}

// A press that begins during a hover keeps the capture the hover took and only trades the bits, so
// EndHover does not run and no pointer-left notification is sent. Without the toggle bit the check
// byte is 1 just for the length of the press, and Release puts it back to 0.
void CPictObj::Press(ControlWindowRecord*, int, bool focus) {
    if (MainWindowRecord* main = mainRecord()) main->activeControl = this;
    if (focus) SetFocus(window_);
    if (flags_ & kFlagHover) {
        flags_ &= ~DWORD{kFlagHover};  // the hover's capture serves the press
    } else {
        SetCapture(window_);
    }
    flags_ |= kFlagPressed | kFlagInside;
    if ((flags_ & kFlagToggle) && Check() == 1) {
        SetCheck(0);
        image_ = 0;
    } else {
        SetCheck(1);
        image_ = 1;
    }
    Repaint();
}

int CPictObj::Release(POINT point, bool byCancel) {
    if (MainWindowRecord* main = mainRecord(); main && main->activeControl == this) main->activeControl = nullptr;
    if (!(flags_ & kFlagPressed)) return 1;
    // The bits go down before ReleaseCapture, which sends WM_CAPTURECHANGED before it returns; a
    // call that came back here from that message would find no press to end.
    flags_ &= ~DWORD{kFlagPressed | kFlagInside};
    if (GetCapture() == window_) ReleaseCapture();
    // A toggle keeps the check and image that Press gave it, so there is nothing to restore and
    // the release point is not tested.
    if (flags_ & kFlagToggle) return 1;
    image_ = (flags_ & kFlagEnabled) ? 0 : 2;
    SetCheck(0);
    Repaint();
    return !byCancel && HitTest(point) ? 1 : 0;
}

// Undoes the image choice of OnMouseMove: 4 goes back to 0 and 5 to 1. The notification comes last
// because its handler may destroy the control; no member is used after it.
void CPictObj::EndHover(bool notify) {
    flags_ &= ~DWORD{kFlagHover};
    if (GetCapture() == window_) ReleaseCapture();
    image_ = image_ == 4 ? 0 : 1;
    InvalidateRect(window_, nullptr, FALSE);
    UpdateWindow(window_);
    if (MainWindowRecord* main = mainRecord(); main && main->activeControl == this) main->activeControl = nullptr;
    if (notify && record() && record()->classId == kClassButton) Notify(kNotifyPointerLeft, 0);
}

// A press and a hover exclude each other, since Press clears the hover bit, so one branch is
// enough. The cancel argument already rules out a click, whatever the point.
int CPictObj::CancelMode() {
    if (flags_ & kFlagPressed) {
        Release({-1, -1}, true);
    } else if (flags_ & kFlagHover) {
        EndHover(false);
    }
    return 1;
}

int CPictObj::OnLButtonUp(ControlWindowRecord*, POINT point) {
    Release(point);
    return 1;
}

// Handles a held press first, then the start or end of a hover. During a press, leaving the
// control shows image 0 and coming back shows 1, with kFlagInside remembering the side so that
// only a crossing repaints. Toggles skip this because their image shows the check state.
int CPictObj::OnMouseMove(ControlWindowRecord*, WPARAM keys, POINT point) {
    bool over = HitTest(point);
    if (flags_ & kFlagPressed) {
        if (flags_ & kFlagToggle) return 1;
        bool inside = (flags_ & kFlagInside) != 0;
        if (inside && !over) {
            flags_ &= ~DWORD{kFlagInside};
            image_ = 0;
            Repaint();
        } else if (!inside && over) {
            flags_ |= kFlagInside;
            image_ = 1;
            Repaint();
        }
        return 1;
    }
    if (keys & kMouseKeys) return 1;
    if (!(flags_ & kFlagHover)) {
        if (!over) return 1;
        flags_ |= kFlagHover;
        // Moves outside the window reach it only while it holds the capture; without that the end
        // of the hover would go unseen.
        SetCapture(window_);
        image_ = image_ != 0 ? 5 : 4;
        InvalidateRect(window_, nullptr, FALSE);
        UpdateWindow(window_);
        if (record() && record()->classId == kClassButton) {
            // The handler may destroy this control, so activeControl must not be set to it before
            // the guard has been asked.
            LifeGuard guard(this);
            Notify(kNotifyPointerEntered, 0);
            if (!guard.alive()) return 1;
        }
        if (MainWindowRecord* main = mainRecord()) main->activeControl = this;
    } else if (!over) {
        EndHover(true);
    }
    return 1;
}

// ---- push button ----

CMyButton::~CMyButton() {
    if (repeating_) CurrentSeams().timers->Stop(window_, kRepeatTimerId);
}

int CMyButton::Create(ControlWindowRecord* record, const ControlDesc& desc) {
    if (!CBaseControl::Create(record, desc)) return 0;
    const auto* sub = static_cast<const ButtonDesc*>(desc.sub);
    if (MainWindowRecord* main = mainRecord()) cursorWord_ = main->cursorWords[0];
    return sub && LoadPicture(sub->picture) ? 1 : 0;
}

// Does nothing when no repeat runs, so callers need not test first.
void CMyButton::StopRepeat() {
    if (!repeating_) return;
    repeating_ = false;
    CurrentSeams().timers->Stop(window_, kRepeatTimerId);
}

void CMyButton::Enable(int enable) {
    if (!enable) StopRepeat();
    CPictObj::Enable(enable);
}

// The first tick comes after the longer start delay; OnTimer then goes over to the repeat
// interval. repeating_ stays false if the timer could not be started.
int CMyButton::OnLButtonDown(ControlWindowRecord* record, POINT) {
    Press(record, 0, true);
    if (flags_ & kFlagAutoRepeat) {
        repeating_ = CurrentSeams().timers->Start(window_, kRepeatTimerId, kRepeatDelayMs) != 0;
    }
    return 1;
}

// Release has cleared kFlagInside before the handler runs, so a repeat tick that arrives while the
// handler is busy sends no second click.
int CMyButton::OnLButtonUp(ControlWindowRecord*, POINT point) {
    LifeGuard guard(this);
    if (Release(point)) {
        Notify(kNotifyClicked, 0);
        if (!guard.alive()) return 1;
    }
    if (flags_ & kFlagAutoRepeat) StopRepeat();
    return 1;
}

// Ticks go on while the held pointer is off the button, but they notify only with kFlagInside set,
// so repeating resumes when the pointer returns.
LRESULT CMyButton::OnPrivateMessage(ControlWindowRecord*, WPARAM wparam, LPARAM) {
    if (wparam == kRepeatTick && (flags_ & kFlagInside)) Notify(kNotifyClicked, 0);
    return 1;
}

// Turns a timer tick into the registered private message sent to the button's own window, which
// ends in OnPrivateMessage. The click handler may destroy the button or stop the repeat, so both
// are checked before the timer is started again.
void CMyButton::OnTimer(UINT_PTR id) {
    if (id != kRepeatTimerId) return;
    if (!IsWindowEnabled(window_)) {
        StopRepeat();
        return;
    }
    HWND window = window_;
    LifeGuard guard(this);
    LRESULT again = SendMessageA(window, Library().privateMessage, kRepeatTick, 0);
    if (!guard.alive() || !repeating_) return;
    if (again) CurrentSeams().timers->Start(window_, kRepeatTimerId, kRepeatIntervalMs);
}

// ---- icon ----

int CMyIcon::Create(ControlWindowRecord* record, const ControlDesc& desc) {
    if (!CBaseControl::Create(record, desc)) return 0;
    // The picture lies one level deeper than a button's: desc.sub is a StaticDesc, and its record
    // member points to the PictureDesc.
    const auto* picture = static_cast<const PictureDesc*>(static_cast<const StaticDesc*>(desc.sub)->record);
    return LoadPicture(picture) ? 1 : 0;
}

CBaseControl* MakeButton(ControlWindowRecord* record, const ControlDesc& desc) {
    if (!desc.sub) return nullptr;
    return MakeObject<CMyButton, kClassButton>(record, desc);
}

}  // namespace bracken

namespace bracken {

// ---- slider ----

CMyMovingObj::~CMyMovingObj() {
    // The cursor clip belongs to the whole desktop, not to this window, so it would outlive the
    // slider and keep the pointer confined.
    if (clipping_) ClipCursor(nullptr);
}

// The order matters: LoadPicture gives the window the thumb's size, which shortens the track, and
// Recompute fills the spans that PlaceThumb needs through Position.
int CMyMovingObj::Create(ControlWindowRecord* record, const ControlDesc& desc) {
    if (!CBaseControl::Create(record, desc)) return 0;
    const auto* sub = static_cast<const SliderDesc*>(desc.sub);
    if (!sub || !LoadPicture(sub->thumb)) return 0;
    cursorWord_ = sub->cursorWord;
    vertical_ = sub->vertical != 0;
    MainWindowRecord* main = mainRecord();
    auto scale = [main](int v) { return main && main->helper ? main->helper->Scale(v) : v; };
    start_ = {scale(sub->start.x), scale(sub->start.y)};
    end_ = {scale(sub->end.x), scale(sub->end.y)};
    RECT client;
    GetClientRect(window_, &client);
    // The end becomes the last place for the thumb's leading edge, so the thumb stops inside the
    // track. A track from 0 to 200 with a thumb of 20 ends at 180.
    if (vertical_) {
        end_.y -= client.bottom;
    } else {
        end_.x -= client.right;
    }
    valueAtEnd_ = sub->valueAtEnd;
    valueAtStart_ = sub->valueAtStart;
    max_ = sub->range.max;
    value_ = sub->range.value;
    min_ = sub->range.min;
    Recompute();
    PlaceThumb();
    return 1;
}

// Must run again whenever the host may have moved or the limits change, since the clip is held in
// screen coordinates.
void CMyMovingObj::Recompute() {
    startScreen_ = start_;
    endScreen_ = end_;
    ClientToScreen(host_, &startScreen_);
    ClientToScreen(host_, &endScreen_);
    spanX_ = endScreen_.x - startScreen_.x;
    spanY_ = endScreen_.y - startScreen_.y;
    clip_ = {startScreen_.x, startScreen_.y, endScreen_.x + 1, endScreen_.y + 1};
    // The limits may cover only part of the track. With values 0 to 100 over a span of 180, a min
    // of 20 and a max of 80 lie 36 and 144 pixels from the start. When values fall along the track
    // the two come out reversed, hence the swap.
    int low = Position(min_, true), high = Position(max_, true);
    if (low > high) std::swap(low, high);
    if (vertical_) {
        clip_.top = low;
        clip_.bottom = high;
    } else {
        clip_.left = low;
        clip_.right = high;
    }
    // A clip rectangle never ends before it starts, even for a thumb longer than its track.
    if (clip_.right <= clip_.left) clip_.right = clip_.left + 1;
    if (clip_.bottom <= clip_.top) clip_.bottom = clip_.top + 1;
}

// Maps a value linearly onto the track: with values 0 to 100, a span of 180 and a start of 0,
// value 50 gives 50 * 180 / 100 = 90. The product is formed in 64 bits because it can exceed an
// int.
int CMyMovingObj::Position(int value, bool screen) const {
    int start = vertical_ ? (screen ? startScreen_.y : start_.y) : (screen ? startScreen_.x : start_.x);
    int span = vertical_ ? spanY_ : spanX_;
    long long range = static_cast<long long>(valueAtEnd_) - valueAtStart_;
    if (range == 0 || span <= 0) return start;  // nothing to travel: stay at the start
    return start + static_cast<int>((static_cast<long long>(value) - valueAtStart_) * span / range);
}

void CMyMovingObj::PlaceThumb() {
    int at = Position(value_, false);
    int x = vertical_ ? start_.x : at, y = vertical_ ? at : start_.y;
    SetWindowPos(window_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Repaint();
}

// Moving the thumb before Recompute works because the spans depend on the track and not on min or
// max. The new value is stored as given, without being held to the limits. During a drag the
// cursor is confined to the new clip at once.
void CMyMovingObj::SetRange(const IntRange& range, bool move) {
    max_ = range.max;
    min_ = range.min;
    if (move && range.value != value_) {
        value_ = range.value;
        PlaceThumb();
    }
    Recompute();
    if (clipping_) ClipCursor(&clip_);
}

int CMyMovingObj::OnLButtonDown(ControlWindowRecord* record, POINT) {
    Recompute();  // the host window may have moved
    Press(record, 0, true);
    clipping_ = ClipCursor(&clip_) != FALSE;
    return 1;
}

// Without a press this is the ordinary hover. In a drag the pointer gives the place of the thumb's
// leading edge directly; where the thumb was grabbed is not taken into account.
int CMyMovingObj::OnMouseMove(ControlWindowRecord* record, WPARAM keys, POINT point) {
    if (!(flags_ & kFlagPressed)) return CPictObj::OnMouseMove(record, keys, point);
    // The point is relative to the thumb, which itself moves during the drag, so only screen
    // coordinates can be compared with the track.
    ClientToScreen(window_, &point);
    int pointer = vertical_ ? point.y : point.x;
    int clipStart = vertical_ ? clip_.top : clip_.left;
    int clipEnd = vertical_ ? clip_.bottom : clip_.right;
    int start = vertical_ ? startScreen_.y : startScreen_.x;
    int span = vertical_ ? spanY_ : spanX_;
    long long v;
    // A rectangle's far edge is exclusive, so the confined pointer gets no further than clipEnd -
    // 1; that pixel has to stand for max_. With a clip from 36 to 144 it is 143.
    if (pointer >= clipEnd - 1) {
        v = max_;
    } else if (pointer > clipStart && span > 0) {
        // Inverse of Position: 126 pixels from the start, with a span of 180 and values 0 to 100,
        // give 126 * 100 / 180 = 70.
        v = valueAtStart_ +
            (static_cast<long long>(pointer) - start) * (static_cast<long long>(valueAtEnd_) - valueAtStart_) / span;
    } else {
        v = min_;
    }
    int low = std::min(min_, max_), high = std::max(min_, max_);
    if (v < low) v = low;
    if (v > high) v = high;
    if (v == value_) return 1;
    LifeGuard guard(this);
    // The handler still sees the old value through value() and gets the new one as the argument.
    // Its answer cannot refuse the move: nonzero only takes the capture again, and the dragged
    // value is stored in either case.
    Notified answer = Notify(kNotifySliderDragging, static_cast<LONG_PTR>(v));
    if (!guard.alive()) return 1;
    if (answer.answer) SetCapture(window_);
    value_ = static_cast<int>(v);
    PlaceThumb();
    return 1;
}

int CMyMovingObj::OnLButtonUp(ControlWindowRecord*, POINT point) {
    Release(point);
    if (clipping_) {
        ClipCursor(nullptr);
        clipping_ = false;
    }
    Notify(kNotifySliderReleased, value_);
    return 1;
}

// The clip is lifted first, then the base ends the press or hover. No kNotifySliderReleased is
// sent on this path.
int CMyMovingObj::CancelMode() {
    if (clipping_) {
        ClipCursor(nullptr);
        clipping_ = false;
    }
    return CPictObj::CancelMode();
}

CBaseControl* MakeSlider(ControlWindowRecord* record, const ControlDesc& desc) {
    if (!desc.sub) return nullptr;
    return MakeObject<CMyMovingObj, kClassSlider>(record, desc);
}

}  // namespace bracken

namespace bracken {

// ---- cycle button ----

CMyCycleButton::~CMyCycleButton() {
    // The tool was registered by this control, with texts it owns.
    if (ControlWindowRecord* rec = record(); rec && hasTips_) {
        // Must come before the members go: the record's tooltip value may point into texts_, which
        // is freed after this body.
        RemoveControlTool(rec);
        rec->tooltipKind = 0;
        rec->tooltipValue = 0;
    }
    for (HBITMAP bitmap : bitmaps_) {
        if (bitmap) DeleteObject(bitmap);
    }
}

// A failure at any state answers 0 and leaves the bitmaps made so far in bitmaps_, where the
// destructor finds them. Sizing the vector with nulls beforehand is what makes that work.
int CMyCycleButton::Create(ControlWindowRecord* record, const ControlDesc& desc) {
    if (!CBaseControl::Create(record, desc)) return 0;
    const auto* sub = static_cast<const CycleDesc*>(desc.sub);
    MainWindowRecord* main = mainRecord();
    if (!sub || !main || !main->helper || !ValidCount(sub->count, sub->initial)) return 0;
    if (sub->shape.kind < kShapeRect || sub->shape.kind > kShapePolygon) return 0;
    bool scale = !(flags_ & kFlagUnscaledImages);
    bitmaps_.assign(static_cast<size_t>(sub->count) * 6, nullptr);
    values_.assign(static_cast<size_t>(sub->count), 0);
    const CycleState* states = sub->states;
    for (int s = 0; s < sub->count; ++s) {
        if (!ValidSource(states[s].source)) return 0;
        for (int i = 0; i < 6; ++i) {
            if (!states[s].images[i]) continue;
            HBITMAP bitmap =
                main->helper->LoadBitmap(states[s].source, states[s].images[i], main->resourceModule, scale);
            if (!bitmap) return 0;
            bitmaps_[s * 6 + i] = bitmap;
        }
    }
    PlacedShape placed = main->helper->PlaceShape(sub->shape, scale);
    if (!placed.region) return 0;
    SetWindowPos(window_, nullptr, placed.bounds.left, placed.bounds.top, placed.bounds.right - placed.bounds.left,
                 placed.bounds.bottom - placed.bounds.top, SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowRgn(window_, placed.region, FALSE);
    state_ = sub->initial;
    imageCount_ = 6;
    RefreshImage();

    // Per-state tooltips replace the one the record took from element 0.
    tips_.assign(static_cast<size_t>(sub->count), TooltipDesc{0, 0});
    for (int s = 0; s < sub->count; ++s) {
        const TooltipDesc* tip = TooltipAt(desc, s);
        if (!tip) continue;
        if (tip->kind == kTooltipProc || tip->kind == kTooltipStringId) {
            tips_[s] = *tip;
        } else if (tip->kind == kTooltipText && tip->value) {
            // The record will hold this raw pointer. Growing texts_ moves the unique_ptrs but not
            // the buffers they own, so pointers taken earlier stay valid.
            texts_.push_back(CTextHelper::CopyString(reinterpret_cast<const char*>(tip->value)));
            tips_[s] = {kTooltipText, reinterpret_cast<ULONG_PTR>(texts_.back().get())};
        }
        hasTips_ = hasTips_ || tips_[s].kind != 0;
    }
    // The text taken from element 0 is freed before its pointer is overwritten. From here on the
    // value may point into texts_, and itemTooltip marks it as not the record's to delete.
    if (record->tooltipKind == kTooltipText && !record->itemTooltip) {
        delete[] reinterpret_cast<char*>(record->tooltipValue);
    }
    record->tooltipKind = 0;
    record->tooltipValue = 0;
    record->itemTooltip = true;
    FollowTooltip();
    // Control_Create registers the tool only when the first state shown has a tip.
    if (hasTips_ && !record->tooltipKind) AddControlTool(record);
    return 1;
}

// Has to follow each change of state_, or the record would go on showing the tip of the state just
// left.
void CMyCycleButton::FollowTooltip() {
    ControlWindowRecord* rec = record();
    if (!rec || tips_.empty()) return;
    rec->tooltipKind = tips_[state_].kind;
    rec->tooltipValue = tips_[state_].value;
}

int CMyCycleButton::OnPaint(ControlWindowRecord*, HDC dc) {
    if (flags_ & kFlagHidden) return 0;
    // Six slots belong to each state, so state 2 with image 1 is slot 13.
    CScaleHelper::Blit(dc, bitmaps_[static_cast<size_t>(state_) * 6 + image_]);
    return 1;
}

int CMyCycleButton::OnLButtonDown(ControlWindowRecord* record, POINT) {
    Press(record, 0, true);
    return 1;
}

int CMyCycleButton::OnLButtonUp(ControlWindowRecord*, POINT point) {
    // Every release moves the state; only a click (released over the
    // button) is notified.
    state_ = (state_ + 1) % count();
    FollowTooltip();
    Repaint();
    // The state has already moved, so the handler gets the new one; with three states, a release
    // in state 2 reports 0.
    if (Release(point)) Notify(kNotifySelChanged, state_);
    return 1;
}

bool CMyCycleButton::SetState(int state) {
    if (state < 0 || state >= count()) return false;
    state_ = state;
    FollowTooltip();
    Repaint();
    return true;
}

bool CMyCycleButton::SetValue(int state, LONG_PTR value) {
    if (state < 0 || state >= count()) return false;
    values_[state] = value;
    return true;
}

LONG_PTR CMyCycleButton::Value(int state) const { return state < 0 || state >= count() ? 0 : values_[state]; }

CBaseControl* MakeCycleButton(ControlWindowRecord* record, const ControlDesc& desc) {
    if (!desc.sub) return nullptr;
    return MakeObject<CMyCycleButton, kClassCycleButton>(record, desc);
}

}  // namespace bracken

namespace bracken {

// ---- check box ----

int CMyCheckBox::Create(ControlWindowRecord* record, const ControlDesc& desc) {
    if (!CBaseControl::Create(record, desc)) return 0;
    return CreateBox(desc, *static_cast<const CheckBoxDesc*>(desc.sub)) ? 1 : 0;
}

// The toggle bit is set only after the picture is loaded, and the label gets the same cursor word
// as the box. Without a picture the box is still made, with no bitmaps.
bool CMyCheckBox::CreateBox(const ControlDesc& desc, const CheckBoxDesc& box) {
    MainWindowRecord* main = mainRecord();
    int cursorIndex = record() && record()->classId == kClassRadioButton ? 2 : 1;
    if (main) cursorWord_ = main->cursorWords[cursorIndex];
    if (box.picture && !LoadPicture(box.picture)) return false;
    flags_ |= kFlagToggle;
    RefreshImage();
    // A label that cannot be made is left out.
    if (box.label && box.label->source) label_ = CreateLabel(*this, desc, *box.label, cursorWord_);
    CBaseControl::GetRect(&bounds_, 0);
    if (label_) {
        RECT label;
        GetWindowRect(label_, &label);
        // GetWindowRect answers in screen coordinates, while bounds_ is kept in those of the
        // parent.
        MapWindowPoints(nullptr, GetParent(window_), reinterpret_cast<POINT*>(&label), 2);
        UnionRect(&bounds_, &bounds_, &label);
    }
    return true;
}

// Press has already flipped the check byte. With notify_ set, the press is then taken apart by
// hand instead of through Release, and the notification goes last since it may destroy the box.
// Without notify_ the capture stays until the button goes up.
int CMyCheckBox::OnLButtonDown(ControlWindowRecord* record, POINT) {
    Press(record, 0, true);
    if (!notify_) return 1;
    // The change counts at the press: the release has nothing left to do.
    if (GetCapture() == window_) ReleaseCapture();
    flags_ &= ~DWORD{kFlagPressed | kFlagInside};
    if (MainWindowRecord* main = mainRecord(); main && main->activeControl == this) main->activeControl = nullptr;
    Notify(Check() ? kNotifyClicked : kNotifyUnchecked, 0);
    return 1;
}

void CMyCheckBox::Flip() {
    SetCheck(Check() ? 0 : 1);
    RefreshImage();
    Repaint();
}

// A label click has no press phase, so the box flips in one step. The answer is 0 once the
// notification was sent and 1 if it was not; other messages get 0.
LRESULT CMyCheckBox::OnPrivateMessage(ControlWindowRecord*, WPARAM wparam, LPARAM) {
    if (LOWORD(wparam) != kLabelClicked) return 0;
    Flip();
    Notified sent = Notify(Check() ? kNotifyClicked : kNotifyUnchecked, 0);
    return sent.sent ? 0 : 1;
}

void CMyCheckBox::Enable(int enable) {
    CPictObj::Enable(enable);
    if (CBaseControl* label = ControlOf(label_)) label->Enable(enable);
}

void CMyCheckBox::Show(int show) {
    CPictObj::Show(show);
    if (CBaseControl* label = ControlOf(label_)) label->Show(show);
}

// The label is a window of its own, so it is destroyed here, and its handle is cleared so that
// nothing later acts on it.
void CMyCheckBox::Destroy() {
    if (label_ && IsWindow(label_)) DestroyWindow(label_);
    label_ = nullptr;
    CPictObj::Destroy();
}

// Widens the box sideways to take in the label but keeps the box's own top and bottom. A box from
// 10 to 26 with a label from 30 to 90 gives 10 to 90; without `screen` that becomes 0 to 80, a
// size with no position.
int CMyCheckBox::GetRect(RECT* rect, int screen) {
    if (!rect || !GetWindowRect(window_, rect)) return 0;
    RECT label;
    if (label_ && GetWindowRect(label_, &label)) {
        if (rect->left <= label.left) {
            rect->right = std::max(rect->right, label.right);
        } else {
            rect->left = std::min(rect->left, label.left);
        }
    }
    if (!screen) *rect = {0, 0, rect->right - rect->left, rect->bottom - rect->top};
    return 1;
}

// Asking for the state already held answers false, just like an invalid one.
bool CMyCheckBox::SetCheckState(int check) {
    if ((check != 0 && check != 1) || check == Check()) return false;
    SetCheck(check);
    RefreshImage();
    Repaint();
    return true;
}

CBaseControl* MakeCheckBox(ControlWindowRecord* record, const ControlDesc& desc) {
    if (!desc.sub) return nullptr;
    return MakeObject<CMyCheckBox, kClassCheckBox>(record, desc);
}

}  // namespace bracken
