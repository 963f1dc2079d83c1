// Scroll bars: the track (the bar window itself), two arrows beside it and a
// thumb inside it, all pictures. Every move goes through one step routine
// that asks the NotifyProc for the position to apply.
#pragma once

#include <windows.h>

#include "bracken/bracken.h"
#include "controls/picture_controls.h"

namespace bracken {

/// Track and arrow repeats: first after 400 ms, then every 50 ms.
constexpr UINT_PTR kScrollTimerId = 10311957;
/// wparam of the registered message: a repeat tick.
constexpr WPARAM kScrollTick = 4;
/// wparam of the registered message: apply the position (or value) in lparam.
constexpr WPARAM kScrollApply = 0x10004;

/// What the parts of a bar (or a spin) act on.
struct ScrollState {
    int trackWidth = 0;
    int trackHeight = 0;
    NotifyProc notify = nullptr;
    HWND window = nullptr;  ///< the bar (or spin) window: notifications name it
    int max = 0;
    int position = 0;
    int min = 0;
    int paging = 0;  ///< 1: track clicks do not move the bar; 2: a spin
    bool vertical = false;
};

/// Moves `state` by `delta` (limited to min and max) with notification
/// `code`: the NotifyProc's answer, or the new position without one, is sent
/// to the state's window as kScrollApply. A nested call is ignored.
void ScrollStep(ScrollState* state, int delta, int code);

class CMyScrollBarThumb;

/// An arrow of a scroll bar or spin: steps while held.
class CMyScrollBarLine : public CPictObj {
public:
    ~CMyScrollBarLine() override;
    int Create(ControlWindowRecord* record, const ControlDesc& desc) override;
    int OnLButtonDown(ControlWindowRecord* record, POINT point) override;
    int OnLButtonUp(ControlWindowRecord* record, POINT point) override;
    int OnMouseMove(ControlWindowRecord* record, WPARAM keys, POINT point) override;
    LRESULT OnPrivateMessage(ControlWindowRecord* record, WPARAM wparam, LPARAM lparam) override;
    void OnTimer(UINT_PTR id) override;
    int CancelMode() override;
    int OnSetCursor() override { return cursorWord_ != 0; }

    /// What the arrow acts on, its step and direction, before Create.
    void Configure(ScrollState* state, const PictureDesc* picture, int step, bool forward, bool focusOnPress,
                   int cursorIndex);
    /// Shown usable or greyed; the window itself stays enabled.
    void SetUsable(bool usable);
    bool usable() const { return (flags_ & kFlagEnabled) != 0; }

protected:
    void StopTimer();
    void StepOnce();

    ScrollState* state_ = nullptr;
    const PictureDesc* picture_ = nullptr;
    int cursorIndex_ = 5;
    int step_ = 1;
    bool forward_ = true;
    bool focusOnPress_ = true;
    bool pending_ = false;
    bool timer_ = false;
    POINT pointer_ = {};
};

/// Scroll bar of kinds 6 and 7 (and the bar inside a list).
class CMyScrollBar : public CPictObj {
public:
    ~CMyScrollBar() override;
    int Create(ControlWindowRecord* record, const ControlDesc& desc) override;
    void Enable(int enable) override;
    void Show(int show) override;
    void Destroy() override;
    int GetRect(RECT* rect, int screen) override;
    int OnLButtonDown(ControlWindowRecord* record, POINT point) override;
    int OnLButtonUp(ControlWindowRecord* record, POINT point) override;
    int OnMouseMove(ControlWindowRecord* record, WPARAM keys, POINT point) override;
    LRESULT OnPrivateMessage(ControlWindowRecord* record, WPARAM wparam, LPARAM lparam) override;
    void OnTimer(UINT_PTR id) override;
    int CancelMode() override;
    int OnSetCursor() override { return cursorWord_ != 0; }

    /// 0 outside min to max; otherwise stored, thumb and arrows updated; 1.
    int SetPos(int position);
    /// Min above max changes nothing.
    void SetRange(int min, int max, int position);
    const ScrollState& state() const { return state_; }
    int pageSize() const { return pageSize_; }
    HWND thumbWindow() const;
    HWND forwardWindow() const;
    HWND backWindow() const;

private:
    friend class CMyScrollBarThumb;
    bool Build(ControlWindowRecord* record, const ControlDesc& desc);
    void DestroyParts();
    void PlaceThumb();
    void UpdateArrows();
    void PageStep();
    void StopTimer();
    int Along(POINT p) const { return state_.vertical ? p.y : p.x; }

    ScrollState state_;
    bool dropDown_ = false;
    int direction_ = 1;
    CMyScrollBarLine* forward_ = nullptr;
    CMyScrollBarLine* back_ = nullptr;
    CMyScrollBarThumb* thumb_ = nullptr;
    HWND forwardWindow_ = nullptr, backWindow_ = nullptr, thumbWindow_ = nullptr;
    bool pending_ = false;
    bool timer_ = false;
    int pageSize_ = 0;
    HWND tooltipWindow_ = nullptr;  ///< the thumb's
    POINT pointer_ = {};
};

/// The thumb: dragged along the bar, it proposes positions with code 9.
class CMyScrollBarThumb : public CPictObj {
public:
    int Create(ControlWindowRecord* record, const ControlDesc& desc) override;
    int OnLButtonDown(ControlWindowRecord* record, POINT point) override;
    int OnLButtonUp(ControlWindowRecord* record, POINT point) override;
    int OnMouseMove(ControlWindowRecord* record, WPARAM keys, POINT point) override;
    int CancelMode() override;
    int OnSetCursor() override { return cursorWord_ != 0; }

    void Configure(CMyScrollBar* bar, const PictureDesc* picture, bool focusOnPress) {
        bar_ = bar;
        picture_ = picture;
        focusOnPress_ = focusOnPress;
    }
    /// Travel and place from the bar's state.
    void Place();
    int travel() const { return travel_; }

private:
    friend class CMyScrollBar;
    int Along(POINT p) const;
    CMyScrollBar* bar_ = nullptr;
    const PictureDesc* picture_ = nullptr;
    bool focusOnPress_ = true;
    bool dragging_ = false;
    POINT press_ = {};
    int x_ = 0, y_ = 0, width_ = 0, height_ = 0;
    bool placed_ = false;
    int travel_ = 0;
    int positionAtPress_ = 0;
};

CBaseControl* MakeScrollBar(ControlWindowRecord* record, const ControlDesc& desc);

}  // namespace bracken
