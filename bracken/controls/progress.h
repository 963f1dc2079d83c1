// The progress control: a bar picture that slides in or is uncovered from
// the left as a count approaches its total, with an optional caption and a
// percentage text beside it.
#pragma once

#include <windows.h>

#include "bracken/bracken.h"
#include "controls/picture_controls.h"

namespace bracken {

class CMyProgressBar : public CPictObj {
public:
    int Create(ControlWindowRecord* record, const ControlDesc& desc) override;
    int OnPaint(ControlWindowRecord* record, HDC dc) override;
    int CancelMode() override { return 0; }
    int OnLButtonDown(ControlWindowRecord*, POINT) override { return 1; }
    int OnLButtonUp(ControlWindowRecord*, POINT) override { return 1; }
    int OnMouseMove(ControlWindowRecord*, WPARAM, POINT) override { return 1; }

    void Configure(const PictureDesc* picture, int mode, int offset) {
        picture_ = picture;
        mode_ = mode;
        offset_ = offset;
    }
    /// Shows `percent` (0 to 100) of the travel.
    void SetPercent(unsigned percent);
    int travel() const { return travel_; }
    int uncovered() const { return uncovered_; }

private:
    const PictureDesc* picture_ = nullptr;
    int mode_ = 0;
    int offset_ = 0;
    int uncovered_ = 0;
    int travel_ = 0;
    int x_ = 0;
};

class CMyProgress : public CBaseControl {
public:
    ~CMyProgress() override;
    int Create(ControlWindowRecord* record, const ControlDesc& desc) override;
    int OnPaint(ControlWindowRecord* record, HDC dc) override;
    void Destroy() override;

    /// Adds `count`; answers the percentage shown.
    unsigned StepBy(unsigned count);
    HWND percentWindow() const { return percentWindow_; }
    HWND captionWindow() const { return captionWindow_; }
    CMyProgressBar* bar() const { return bar_; }

private:
    bool Build(const ControlDesc& desc);
    void DestroyParts();

    HWND captionWindow_ = nullptr;
    CMyProgressBar* bar_ = nullptr;
    HWND barWindow_ = nullptr;
    HWND percentWindow_ = nullptr;
    unsigned long long value_ = 0;
    unsigned total_ = 1;
    unsigned shown_ = 0;
    HBITMAP background_ = nullptr;
    int mode_ = 0;
    bool backgroundPending_ = false;
    char text_[8] = "0%";
};

CBaseControl* MakeProgress(ControlWindowRecord* record, const ControlDesc& desc);

}  // namespace bracken
