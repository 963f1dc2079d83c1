// Animations: N frames in one shape, shown in turn by a window timer.
#pragma once

#include <windows.h>

#include <vector>

#include "bracken/bracken.h"
#include "core/base_control.h"

namespace bracken {

/// The animation's frame timer.
constexpr UINT_PTR kAnimationTimerId = 1;
/// Shorter intervals than this (but not 0) are raised to it.
constexpr UINT kMinAnimationIntervalMs = 100;

class CMyAnimationObj : public CBaseControl {
public:
    ~CMyAnimationObj() override;
    int Create(ControlWindowRecord* record, const ControlDesc& desc) override;
    int OnPaint(ControlWindowRecord* record, HDC dc) override;
    void OnTimer(UINT_PTR id) override;

    int frame() const { return frame_; }
    int count() const { return static_cast<int>(frames_.size()); }
    /// False for a frame not below the count; otherwise shows it at once.
    bool SetFrame(int frame);

private:
    int frame_ = 0;
    std::vector<HBITMAP> frames_;
    UINT intervalMs_ = 0;
    bool timer_ = false;
};

CBaseControl* MakeAnimation(ControlWindowRecord* record, const ControlDesc& desc);

}  // namespace bracken
