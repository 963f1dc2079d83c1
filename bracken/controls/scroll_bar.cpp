/*
 * Runs a scroll bar made of a track, a thumb and an optional pair of arrows, all working on the
 * one ScrollState held by the bar. Arrow steps, track paging and thumb drags end in ScrollStep,
 * which clamps the target, lets the owner's callback adjust it and sends the result to the bar's
 * window. There SetPos stores the position, moves the thumb and greys an arrow that has reached
 * its end. Held arrows and a held track repeat through a timer whose tick is sent as a private
 * message. Callbacks may destroy the control, so handlers that go on after a step check a
 * LifeGuard first.
 */
#include "controls/scroll_bar.h"

#include <algorithm>

#include "core/control_window.h"
#include "core/kinds.h"
#include "core/library.h"
#include "core/seams.h"
#include "windows/main_window_record.h"
#include "windows/tooltips.h"

namespace bracken {

namespace {

// Shared by every bar: while one step is being notified or applied, a nested ScrollStep from the
// callback does nothing. SetPos is not behind this guard.
bool stepping = false;  // the step routine's guard: one call at a time

// A part window of a compound control: a child of `parent` with the
// control's owner, tooltip `tip` (or none) and `flags`, made into `object`.
// NULL (and nothing left) on failure.
HWND MakePart(CBaseControl* whole, HWND parent, const TooltipDesc* tip, DWORD flags,
              std::unique_ptr<CBaseControl> object, int classId) {
    const TooltipDesc* tips[1] = {tip};
    ControlDesc desc = {};
    desc.owner = whole->owner();
    desc.tooltips = tip ? tips : nullptr;
    desc.flags = flags;
    desc.host = parent;
    desc.ownerControl = whole->window();
    HWND window = CreateControlWindow(desc, parent, WS_CHILD);
    ControlWindowRecord* record = ControlRecordOf(window);
    if (!record) {
        if (window) DestroyWindow(window);
        return nullptr;
    }
    // Parts report under the whole control's id, so the owner sees one control.
    if (ControlWindowRecord* wholeRecord = whole->record()) record->notifyId = wholeRecord->notifyId;
    if (!InstallObject(record, desc, std::move(object), classId)) {
        DestroyWindow(window);
        return nullptr;
    }
    return window;
}

}  // namespace

// Moves the position by delta, clamped to the range. At 95 with a maximum of 100, a delta of 10
// gives 100; a second such step changes nothing and so sends no notification. The position itself
// is written by SetPos on the receiving end, not here.
void ScrollStep(ScrollState* state, int delta, int code) {
    if (stepping || !state) return;
    stepping = true;
    long long target = static_cast<long long>(state->position) + delta;
    // min and max are sorted first because std::clamp requires its low bound not to exceed the
    // high one.
    target = std::clamp<long long>(target, std::min(state->min, state->max), std::max(state->min, state->max));
    if (target != state->position) {
        LPARAM applied = static_cast<LPARAM>(target);
        // Copied because the state lives inside the bar, which the callback may destroy; after it
        // only the local handle is used, and IsWindow is asked first.
        HWND window = state->window;
        if (state->notify) {
            ControlWindowRecord* record = ControlRecordOf(window);
            NotifyRecord note = {window, record ? record->notifyId : 0, code, static_cast<LONG_PTR>(target)};
            // The callback has the last word: its answer, not the target, is applied. Returning
            // the old position keeps the bar where it is, and SetPos refuses an answer outside the
            // range.
            applied = state->notify(&note);
        }
        if (IsWindow(window)) SendMessageA(window, Library().privateMessage, kScrollApply, applied);
    }
    stepping = false;
}

// ---- arrows ----

CMyScrollBarLine::~CMyScrollBarLine() {
    if (timer_) CurrentSeams().timers->Stop(window_, kScrollTimerId);
}

// Must run before Create, which reads the picture and the cursor index. The state pointer refers
// to the bar's own member, so the bar has to outlive its arrows.
void CMyScrollBarLine::Configure(ScrollState* state, const PictureDesc* picture, int step, bool forward,
                                 bool focusOnPress, int cursorIndex) {
    state_ = state;
    picture_ = picture;
    step_ = step;
    forward_ = forward;
    focusOnPress_ = focusOnPress;
    cursorIndex_ = cursorIndex;
}

int CMyScrollBarLine::Create(ControlWindowRecord* record, const ControlDesc& desc) {
    if (!CBaseControl::Create(record, desc)) return 0;
    if (MainWindowRecord* main = mainRecord()) cursorWord_ = main->cursorWords[cursorIndex_];
    return LoadPicture(picture_) ? 1 : 0;
}

// Called by UpdateArrows after each change of position. Greying an arrow also stops its timer, so
// holding it down ends the repeat at the limit.
void CMyScrollBarLine::SetUsable(bool usable) {
    if (usable == this->usable()) return;
    if (usable) {
        flags_ |= kFlagEnabled;
    } else {
        flags_ &= ~DWORD{kFlagEnabled};
        StopTimer();
    }
    // Picture 0 is the normal face, 1 the pressed one and 2 the greyed one; an arrow that is
    // enabled again while held returns to the pressed face.
    image_ = usable ? ((flags_ & kFlagPressed) ? 1 : 0) : 2;
    InvalidateRect(window_, nullptr, FALSE);
    UpdateWindow(window_);
}

void CMyScrollBarLine::StopTimer() {
    if (!timer_) return;
    // Cleared before the stop, as OnTimer reads timer_ after each tick to learn whether the repeat
    // was ended meanwhile.
    timer_ = false;
    CurrentSeams().timers->Stop(window_, kScrollTimerId);
}

void CMyScrollBarLine::StepOnce() {
    if (state_) ScrollStep(state_, forward_ ? step_ : -step_, forward_ ? kNotifyLineForward : kNotifyLineBack);
}

// Steps once at once, then waits kRepeatDelayMs before repeating.
int CMyScrollBarLine::OnLButtonDown(ControlWindowRecord* record, POINT point) {
    pointer_ = point;
    if (!usable()) {
        if (GetCapture() == window_) ReleaseCapture();
        return 1;
    }
    Press(record, 0, focusOnPress_);
    LifeGuard guard(this);
    StepOnce();
    if (!guard.alive()) return 1;
    // The step may have reached the end and greyed the arrow, or a handler may have cancelled the
    // press; in either case no repeat must start.
    if (usable() && (flags_ & kFlagPressed)) {
        timer_ = CurrentSeams().timers->Start(window_, kScrollTimerId, kRepeatDelayMs) != 0;
    }
    return 1;
}

int CMyScrollBarLine::OnMouseMove(ControlWindowRecord* record, WPARAM keys, POINT point) {
    pointer_ = point;
    // A tick that came while the pointer was off the arrow left pending_ set; coming back makes up
    // that step at once instead of waiting for the next tick.
    if ((flags_ & kFlagPressed) && pending_ && HitTest(point)) {
        pending_ = false;
        if (usable()) {
            LifeGuard guard(this);
            StepOnce();
            if (!guard.alive()) return 1;
        }
    }
    if (!usable() && !(flags_ & kFlagPressed)) return 1;  // a greyed arrow shows no hover
    return CPictObj::OnMouseMove(record, keys, point);
}

int CMyScrollBarLine::OnLButtonUp(ControlWindowRecord*, POINT point) {
    StopTimer();
    pending_ = false;
    Release(point);
    // Done after Release, so that an arrow greyed during the press ends on the greyed face.
    if (!usable()) image_ = 2;
    return 1;
}

int CMyScrollBarLine::CancelMode() {
    StopTimer();
    pending_ = false;
    int answer = CPictObj::CancelMode();
    if (!usable()) image_ = 2;
    return answer;
}

// One repeat tick. The answer tells OnTimer whether to go on: 1 while the arrow is usable, even
// with the pointer outside, and 0 once it is greyed.
LRESULT CMyScrollBarLine::OnPrivateMessage(ControlWindowRecord*, WPARAM wparam, LPARAM) {
    if (wparam != kScrollTick) return 0;
    if (!usable()) {
        StopTimer();
        return 0;
    }
    // Uses the pointer as last seen by the mouse handlers, since a timer tick carries no position.
    if (HitTest(pointer_)) {
        pending_ = false;
        LifeGuard guard(this);
        StepOnce();
        if (!guard.alive()) return 0;
    } else {
        pending_ = true;
    }
    return usable() ? 1 : 0;
}

void CMyScrollBarLine::OnTimer(UINT_PTR id) {
    if (id != kScrollTimerId || !timer_) return;
    HWND window = window_;
    LifeGuard guard(this);
    LRESULT again = SendMessageA(window, Library().privateMessage, kScrollTick, 0);
    // The step inside the message may have destroyed the arrow or stopped the timer; going on
    // would touch a dead object or revive a repeat that has ended.
    if (!guard.alive() || !timer_) return;
    InvalidateRect(window_, nullptr, FALSE);
    if (again) {
        // From the first tick on the shorter-named wait kRepeatIntervalMs replaces the initial
        // kRepeatDelayMs.
        CurrentSeams().timers->Start(window_, kScrollTimerId, kRepeatIntervalMs);
    } else {
        StopTimer();
    }
}

// ---- thumb ----

int CMyScrollBarThumb::Create(ControlWindowRecord* record, const ControlDesc& desc) {
    if (!CBaseControl::Create(record, desc)) return 0;
    if (MainWindowRecord* main = mainRecord()) cursorWord_ = main->cursorWords[4];
    return LoadPicture(picture_) ? 1 : 0;
}

int CMyScrollBarThumb::Along(POINT p) const {
    // The pointer in the bar's client coordinates.
    MapWindowPoints(window_, bar_->window(), &p, 1);
    return bar_->Along(p);
}

// Turns the position into an offset along the track and centres the thumb across it. In a vertical
// bar with a track of 220, a thumb of 20 and a range of 0 to 100, the travel is 200 and position
// 25 lands at 50.
void CMyScrollBarThumb::Place() {
    // The size is read from the window once and then kept.
    if (width_ == 0 && height_ == 0) {
        RECT client;
        GetClientRect(window_, &client);
        width_ = client.right;
        height_ = client.bottom;
    }
    const ScrollState& s = bar_->state_;
    travel_ = s.vertical ? s.trackHeight - height_ : s.trackWidth - width_;
    long long range = static_cast<long long>(s.max) - s.min;
    int offset = 0;
    // An empty range would divide by zero, and a thumb as long as its track cannot move; both
    // leave the offset at 0.
    if (range != 0 && travel_ > 0) {
        offset = static_cast<int>((static_cast<long long>(s.position) - s.min) * travel_ / range);
        // Keeps the thumb on the track even when the position lies outside the range.
        offset = std::clamp(offset, 0, travel_);
    }
    int x = s.vertical ? (s.trackWidth - width_) / 2 : offset;
    int y = s.vertical ? offset : (s.trackHeight - height_) / 2;
    // placed_ makes the first call move the window whatever x_ and y_ hold.
    if (placed_ && x == x_ && y == y_) return;
    placed_ = true;
    x_ = x;
    y_ = y;
    SetWindowPos(window_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int CMyScrollBarThumb::OnLButtonDown(ControlWindowRecord* record, POINT point) {
    Press(record, 0, focusOnPress_);
    dragging_ = true;
    // Kept in the bar's coordinates because the thumb moves under the pointer during a drag, which
    // would shift a point measured in its own.
    MapWindowPoints(window_, bar_->window(), &point, 1);
    press_ = point;
    positionAtPress_ = bar_->state_.position;
    return 1;
}

int CMyScrollBarThumb::OnMouseMove(ControlWindowRecord* record, WPARAM keys, POINT point) {
    if (!(flags_ & kFlagPressed) || !dragging_) return CPictObj::OnMouseMove(record, keys, point);
    LifeGuard guard(this);
    CPictObj::OnMouseMove(record, keys, point);
    if (!guard.alive()) return 1;
    // A thumb filling its track has nowhere to go.
    if (travel_ <= 0) return 1;
    const ScrollState& s = bar_->state_;
    long long moved = static_cast<long long>(Along(point)) - bar_->Along(press_);
    // Measured from the press rather than from the last move, so rounding does not add up. Pressed
    // at position 25 and dragged 30 pixels with travel 200 and range 0 to 100, it gives 25 + 30 *
    // 100 / 200 = 40.
    long long target = positionAtPress_ + moved * (static_cast<long long>(s.max) - s.min) / travel_;
    target = std::clamp<long long>(target, INT_MIN, INT_MAX);
    // ScrollStep takes a difference, so the current position is subtracted; it also clamps the
    // target to the range.
    ScrollStep(&bar_->state_, static_cast<int>(target - s.position), kNotifyThumbDragging);
    return 1;
}

int CMyScrollBarThumb::OnLButtonUp(ControlWindowRecord*, POINT point) {
    Release(point);
    ScrollStep(&bar_->state_, 0, kNotifySliderReleased);  // changes nothing, notifies nothing
    dragging_ = false;
    Repaint();
    return 1;
}

int CMyScrollBarThumb::CancelMode() {
    dragging_ = false;
    return CPictObj::CancelMode();
}

// ---- bar ----

CMyScrollBar::~CMyScrollBar() {
    if (timer_) CurrentSeams().timers->Stop(window_, kScrollTimerId);
}

HWND CMyScrollBar::thumbWindow() const { return thumbWindow_; }
HWND CMyScrollBar::forwardWindow() const { return forwardWindow_; }
HWND CMyScrollBar::backWindow() const { return backWindow_; }

int CMyScrollBar::Create(ControlWindowRecord* record, const ControlDesc& desc) {
    if (Build(record, desc)) return 1;
    DestroyParts();
    return 0;
}

// Fills state_ first, then makes the arrows and the thumb, which work on it, and last places and
// shows them. Any failure returns false and leaves the parts made so far to DestroyParts, called
// by Create.
bool CMyScrollBar::Build(ControlWindowRecord* record, const ControlDesc& desc) {
    const auto* sub = static_cast<const ScrollBarDesc*>(desc.sub);
    if (!sub) return false;
    // A bar inside a drop-down list keeps that family's id; its parts take 19 and 20.
    ControlWindowRecord* parent = ControlRecordOf(GetParent(record->window));
    dropDown_ = parent && parent->classId == kClassDropDownList;
    record->classId = dropDown_ ? kClassDropDownList : kClassScrollBar;
    if (!CBaseControl::Create(record, desc) || !LoadPicture(sub->track)) return false;
    if (MainWindowRecord* main = mainRecord()) cursorWord_ = main->cursorWords[7];
    record->partCode = 2;
    record->ownerControl = GetParent(window_);

    RECT client;
    GetClientRect(window_, &client);
    state_.trackWidth = client.right;
    state_.trackHeight = client.bottom;
    state_.notify = desc.notify;
    state_.window = window_;
    state_.max = sub->max;
    state_.position = sub->position;
    state_.min = sub->min;
    state_.paging = sub->paging;
    state_.vertical = desc.kind == kKindVScrollBar;
    pageSize_ = sub->pageSize;

    DWORD partFlags = kFlagEnabled | (flags_ & (kFlagHidden | kFlagUnscaledImages));
    HWND parentWindow = GetParent(window_);
    // Arrows come as a pair or not at all; without them the bar has only its track and thumb.
    if (sub->forward && sub->back) {
        auto forward = std::make_unique<CMyScrollBarLine>();
        auto back = std::make_unique<CMyScrollBarLine>();
        forward->Configure(&state_, sub->forward, 1, true, !dropDown_, 5);
        back->Configure(&state_, sub->back, 1, false, !dropDown_, 6);
        CMyScrollBarLine* f = forward.get();
        CMyScrollBarLine* b = back.get();
        int arrowClass = dropDown_ ? kClassDropDownArrow : kClassScrollArrow;
        forwardWindow_ = MakePart(this, parentWindow, TooltipAt(desc, 2), partFlags, std::move(forward), arrowClass);
        if (!forwardWindow_) return false;
        // The raw pointer is kept only after the part was made, because a failed MakePart has
        // already given up the object.
        forward_ = f;
        backWindow_ = MakePart(this, parentWindow, TooltipAt(desc, 3), partFlags, std::move(back), arrowClass);
        if (!backWindow_) return false;
        back_ = b;
    }
    auto thumb = std::make_unique<CMyScrollBarThumb>();
    thumb->Configure(this, sub->thumb, !dropDown_);
    CMyScrollBarThumb* t = thumb.get();
    // The thumb is a child of the bar's window, while the arrows are children of the bar's parent
    // and so sit beside it.
    thumbWindow_ = MakePart(this, window_, TooltipAt(desc, 1), partFlags, std::move(thumb),
                            dropDown_ ? kClassDropDownThumb : kClassScrollThumb);
    if (!thumbWindow_) return false;
    thumb_ = t;
    if (ControlWindowRecord* thumbRecord = ControlRecordOf(thumbWindow_); thumbRecord && thumbRecord->tooltipKind) {
        AddItemTool(thumbRecord, window_, &tooltipWindow_);
    }
    for (HWND part : {forwardWindow_, backWindow_}) {
        ControlWindowRecord* partRecord = ControlRecordOf(part);
        if (partRecord && partRecord->tooltipKind) AddControlTool(partRecord);
    }
    thumb_->Place();
    UpdateArrows();
    if (!(flags_ & kFlagHidden)) {
        for (HWND part : {forwardWindow_, backWindow_, thumbWindow_}) {
            if (part) ShowWindow(part, SW_SHOWNA);
        }
    }
    return true;
}

// The parts go first: they point into this object, and the arrows, being siblings, would not go
// with the bar's window.
void CMyScrollBar::Destroy() {
    DestroyParts();
    CBaseControl::Destroy();
}

void CMyScrollBar::DestroyParts() {
    for (HWND part : {forwardWindow_, backWindow_, thumbWindow_}) {
        if (part && IsWindow(part)) DestroyWindow(part);
    }
    forward_ = back_ = nullptr;
    thumb_ = nullptr;
    forwardWindow_ = backWindow_ = thumbWindow_ = nullptr;
    if (tooltipWindow_ && IsWindow(tooltipWindow_)) DestroyWindow(tooltipWindow_);
    tooltipWindow_ = nullptr;
}

// An arrow is usable when the bar is enabled and the position is not at that arrow's end; with min
// equal to max and the position there, both are greyed.
void CMyScrollBar::UpdateArrows() {
    bool enabled = (flags_ & kFlagEnabled) != 0;
    if (forward_) forward_->SetUsable(enabled && state_.position != state_.max);
    if (back_) back_->SetUsable(enabled && state_.position != state_.min);
}

void CMyScrollBar::PlaceThumb() {
    if (thumb_) thumb_->Place();
}

// Stores a position without notifying anyone, so applying a step does not start another. Answers 0
// for a position outside the range, which changes nothing, and 1 when it is already current.
int CMyScrollBar::SetPos(int position) {
    if (position < state_.min || position > state_.max) return 0;
    if (position == state_.position) return 1;
    state_.position = position;
    PlaceThumb();
    // Repaints the track the thumb has left before the arrows are redrawn.
    UpdateWindow(window_);
    UpdateArrows();
    return 1;
}

void CMyScrollBar::SetRange(int min, int max, int position) {
    if (min > max) return;
    state_.min = min;
    state_.max = max;
    state_.position = position;
    PlaceThumb();
    UpdateArrows();
}

void CMyScrollBar::Enable(int enable) {
    CPictObj::Enable(enable);
    if (thumbWindow_) ControlOf(thumbWindow_)->Enable(enable);
    // The arrows go through UpdateArrows rather than Enable, so one already at its end stays
    // greyed; this needs flags_ updated by the call above.
    UpdateArrows();
}

void CMyScrollBar::Show(int show) {
    for (HWND part : {forwardWindow_, backWindow_, thumbWindow_}) {
        if (CBaseControl* object = ControlOf(part)) object->Show(show);
    }
    CBaseControl::Show(show);
}

int CMyScrollBar::GetRect(RECT* rect, int screen) {
    if (!rect) return 0;
    if (!forwardWindow_ || !backWindow_) {
        if (screen) return GetWindowRect(window_, rect) ? 1 : 0;
        return GetClientRect(window_, rect) ? 1 : 0;
    }
    RECT back, forward;
    GetWindowRect(backWindow_, &back);
    GetWindowRect(forwardWindow_, &forward);
    *rect = {back.left, back.top, forward.right, forward.bottom};
    if (!screen) MapWindowPoints(nullptr, GetParent(window_), reinterpret_cast<POINT*>(rect), 2);
    return 1;
}

void CMyScrollBar::StopTimer() {
    if (!timer_) return;
    timer_ = false;
    CurrentSeams().timers->Stop(window_, kScrollTimerId);
}

// One page towards the pointer, and nothing once the thumb has reached or passed it. Paging
// forward with the pointer at 120, a thumb at 50 moves on, while one at 130 stays.
void CMyScrollBar::PageStep() {
    if (!thumb_) return;
    int thumbAt = state_.vertical ? thumb_->y_ : thumb_->x_;
    int pointer = Along(pointer_);
    if (direction_ > 0 ? thumbAt >= pointer : thumbAt <= pointer) return;
    // A paging value of 1 switches off page steps on the track.
    if (state_.paging == 1) return;
    ScrollStep(&state_, direction_ > 0 ? pageSize_ : -pageSize_, direction_ > 0 ? kNotifyPageForward : kNotifyPageBack);
}

int CMyScrollBar::OnLButtonDown(ControlWindowRecord* record, POINT point) {
    if (!(flags_ & kFlagEnabled)) return 1;
    Press(record, 0, !dropDown_);
    pointer_ = point;
    int thumbAt = thumb_ ? (state_.vertical ? thumb_->y_ : thumb_->x_) : 0;
    // The direction is fixed at the press, so a held button never pages back and forth around the
    // pointer.
    direction_ = Along(point) >= thumbAt ? 1 : -1;
    LifeGuard guard(this);
    PageStep();
    if (!guard.alive()) return 1;
    timer_ = CurrentSeams().timers->Start(window_, kScrollTimerId, kRepeatDelayMs) != 0;
    return 1;
}

int CMyScrollBar::OnMouseMove(ControlWindowRecord* record, WPARAM keys, POINT point) {
    pointer_ = point;
    if ((flags_ & kFlagPressed) && pending_ && HitTest(point)) {
        // Makes up the page step missed while the pointer was off the track.
        pending_ = false;
        PageStep();
    }
    // The track shows no hover or pressed faces of its own.
    return 1;
}

int CMyScrollBar::OnLButtonUp(ControlWindowRecord*, POINT point) {
    // Done even for a disabled bar, which may have been disabled while the button was held.
    StopTimer();
    pending_ = false;
    if (flags_ & kFlagEnabled) {
        Release(point);
        SetCheck(0);
        image_ = 0;
        Repaint();
        UpdateWindow(window_);
    }
    return 1;
}

int CMyScrollBar::CancelMode() {
    StopTimer();
    pending_ = false;
    int answer = CPictObj::CancelMode();
    image_ = (flags_ & kFlagEnabled) ? 0 : 2;
    return answer;
}

LRESULT CMyScrollBar::OnPrivateMessage(ControlWindowRecord*, WPARAM wparam, LPARAM lparam) {
    // Sent by ScrollStep with the position to store.
    if (wparam == kScrollApply) return SetPos(static_cast<int>(lparam));
    if (wparam != kScrollTick) return 0;
    if (HitTest(pointer_)) {
        pending_ = false;
        PageStep();
    } else {
        pending_ = true;
    }
    // Goes on even when the thumb has reached the pointer: if the pointer is dragged farther,
    // paging resumes, and the timer ends on release or cancel.
    return 1;
}

void CMyScrollBar::OnTimer(UINT_PTR id) {
    if (id != kScrollTimerId || !timer_) return;
    HWND window = window_;
    LifeGuard guard(this);
    LRESULT again = SendMessageA(window, Library().privateMessage, kScrollTick, 0);
    // The page step may have destroyed the bar or ended the press, and then the timer must not be
    // started again.
    if (!guard.alive() || !timer_) return;
    if (again) CurrentSeams().timers->Start(window_, kScrollTimerId, kRepeatIntervalMs);
}

CBaseControl* MakeScrollBar(ControlWindowRecord* record, const ControlDesc& desc) {
    if (!desc.sub) return nullptr;
    return MakeObject<CMyScrollBar, kClassScrollBar>(record, desc);
}

}  // namespace bracken
