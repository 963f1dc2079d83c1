/*
 * Loads a set of bitmaps into a control window cut to one shape and steps through them on a window
 * timer. Create does all the loading and starts the timer last, so ticks find the frames in place.
 * OnTimer and SetFrame both move the shared frame_ index and invalidate the window; OnPaint then
 * draws that frame.
 */
#include "controls/animation.h"

#include "controls/control_entries.h"
#include "controls/picture_controls.h"
#include "core/kinds.h"
#include "core/records.h"
#include "core/seams.h"
#include "windows/main_window_record.h"

namespace bracken {

CMyAnimationObj::~CMyAnimationObj() {
    // timer_ is true only after a successful start, so a control that failed earlier in Create
    // stops nothing.
    if (timer_) CurrentSeams().timers->Stop(window_, kAnimationTimerId);
    for (HBITMAP bitmap : frames_) {
        if (bitmap) DeleteObject(bitmap);
    }
}

int CMyAnimationObj::Create(ControlWindowRecord* record, const ControlDesc& desc) {
    if (!CBaseControl::Create(record, desc)) return 0;
    const auto* sub = static_cast<const AnimationDesc*>(desc.sub);
    MainWindowRecord* main = mainRecord();
    if (!main || !main->helper || !ValidCount(sub->count, sub->initial)) return 0;
    if (!ValidSource(sub->source) || sub->shape.kind < kShapeRect || sub->shape.kind > kShapePolygon) return 0;
    frame_ = sub->initial;
    bool scale = !(flags_ & kFlagUnscaledImages);
    // Filled with nulls first: if a later load fails, the destructor still frees the bitmaps
    // already loaded and skips the rest.
    frames_.assign(static_cast<size_t>(sub->count), nullptr);
    for (int i = 0; i < sub->count; ++i) {
        frames_[i] = main->helper->LoadBitmap(sub->source, sub->frames[i].image, main->resourceModule, scale);
        if (!frames_[i]) return 0;
    }
    PlacedShape placed = main->helper->PlaceShape(sub->shape, scale);
    if (!placed.region) return 0;
    SetWindowPos(window_, nullptr, placed.bounds.left, placed.bounds.top, placed.bounds.right - placed.bounds.left,
                 placed.bounds.bottom - placed.bounds.top, SWP_NOZORDER | SWP_NOACTIVATE);
    // After a successful call the system owns the region, so it is not deleted here.
    SetWindowRgn(window_, placed.region, FALSE);
    intervalMs_ = sub->intervalMs < 0 ? 0 : static_cast<UINT>(sub->intervalMs);
    // An interval of 40 becomes 100, while 0 or a negative one means no timer and a still picture.
    if (intervalMs_ > 0 && intervalMs_ < kMinAnimationIntervalMs) intervalMs_ = kMinAnimationIntervalMs;
    if (intervalMs_) timer_ = CurrentSeams().timers->Start(window_, kAnimationTimerId, intervalMs_) != 0;
    return 1;
}

int CMyAnimationObj::OnPaint(ControlWindowRecord*, HDC dc) {
    if (flags_ & kFlagHidden) return 0;
    CScaleHelper::Blit(dc, frames_[frame_]);
    return 1;
}

void CMyAnimationObj::OnTimer(UINT_PTR id) {
    if (id != kAnimationTimerId) return;
    // Wraps to the start: with 3 frames the index runs 0, 1, 2, 0.
    frame_ = (frame_ + 1) % count();
    InvalidateRect(window_, nullptr, TRUE);
}

bool CMyAnimationObj::SetFrame(int frame) {
    if (frame < 0 || frame >= count()) return false;
    frame_ = frame;
    InvalidateRect(window_, nullptr, TRUE);
    UpdateWindow(window_);
    return true;
}

CBaseControl* MakeAnimation(ControlWindowRecord* record, const ControlDesc& desc) {
    // Create reads desc.sub without a check of its own.
    if (!desc.sub) return nullptr;
    return MakeObject<CMyAnimationObj, kClassAnimation>(record, desc);
}

// ---- entries ----

int WINAPI Animation_GetFrame(HWND control) {
    auto* animation = ControlAs<CMyAnimationObj>(control, {kClassAnimation});
    return animation ? animation->frame() : 0;
}

int WINAPI Animation_SetFrame(HWND control, int frame) {
    auto* animation = ControlAs<CMyAnimationObj>(control, {kClassAnimation});
    return animation && animation->SetFrame(frame) ? 1 : 0;
}

}  // namespace bracken
