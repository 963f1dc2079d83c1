// The page-image calls of the capture pipeline behind one interface, so that
// tests can script a measurement (a skew angle, a blank verdict) while the
// other calls stay real. Every call keeps the page library's contract: the
// input is only read; a returned handle is new and the caller frees it; null
// (or -1 for a measurement) when the call does not apply.
#pragma once

#include <cstdint>

#include "docketeer/store/capture/scan_options.h"
#include "lumenar/lumenar.h"

namespace docketeer::capture {

class PageImaging {
public:
    virtual ~PageImaging() = default;
    virtual DibHandle Combine(DibHandle first, DibHandle second, bool vertical);
    virtual int32_t IsBlankPage(DibHandle page, int32_t threshold);
    virtual int32_t JudgeColorMode(DibHandle page, int32_t sensitivity);
    virtual int32_t GetBinaryThresholdByRidCal(DibHandle page);
    virtual DibHandle ConvertMode(DibHandle page, int32_t bits, int32_t threshold);
    virtual DibHandle Crop(DibHandle page, PageRect* rect, int32_t mode, int32_t margin);
    virtual DibHandle RemoveBorder(DibHandle page, int32_t threshold);
    virtual double GetObliquity(DibHandle page);
    virtual DibHandle Rotate(DibHandle page, double degrees, int32_t cx, int32_t cy);
    virtual DibHandle RotateExpand(DibHandle page, double degrees);
    /// Background smoothing through the page command's own dispatch; null for a 1-bit page.
    virtual DibHandle SmoothBackground(DibHandle page, const imageops::ImageProcessSettings& settings);
};

}  // namespace docketeer::capture
