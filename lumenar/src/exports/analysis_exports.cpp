// Analysis exports: each measures the page through the grey work image (ink
// bright) and keeps nothing between calls (contracts in lumenar.h).
#include "exports/export_call.h"
#include "lumenar/lumenar.h"
#include "operations/gray_image.h"

using namespace lumenar;

namespace {

constexpr int kEmptyOtsuLevel = 255 - 0;      // the Otsu threshold of no pixels is 0
constexpr int kEmptyRidCalLevel = 255 - 128;  // the iterative threshold of no pixels is 128

}  // namespace

extern "C" {

double WINAPI GetObliquity(DibHandle h) {
    return RunExport<CPackedDib>(h, 0.0, [](const CPackedDib& page) { return SkewAngleOfPage(page); });
}

int32_t WINAPI GetBinaryThresholdByOtsu(DibHandle h) {
    return RunExport<CPackedDib>(h, int32_t{kEmptyOtsuLevel}, [](const CPackedDib& page) {
        uint64_t bins[256] = {}, count = 0;
        if (!WorkImageHistogram(page, bins, &count)) count = 0;  // measured as an empty image
        return 255 - OtsuThresholdOf(bins, count);
    });
}

int32_t WINAPI GetBinaryThresholdByRidCal(DibHandle h) {
    return RunExport<CPackedDib>(h, int32_t{kEmptyRidCalLevel}, [](const CPackedDib& page) {
        uint64_t bins[256] = {}, count = 0;
        if (!WorkImageHistogram(page, bins, &count)) count = 0;
        return 255 - IterativeThresholdOf(bins, count);
    });
}

int32_t WINAPI TestPrecision(DibHandle h, int32_t sizeMm, double* horizontalError, double* verticalError) {
    return RunExport<CPackedDib>(h, int32_t{-1}, [&](const CPackedDib& page) {
        CGrayImage image;
        if (!image.LoadFromDib(page)) return -1;
        return image.MeasureTestTarget(sizeMm, horizontalError, verticalError);
    });
}

}  // extern "C"
