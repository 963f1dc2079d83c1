// Analysis exports: each measures the locked page through the grey work
// image (ink bright) and keeps nothing between calls.
#include "export_guard.h"
#include "gray_image.h"
#include "lumenar/lumenar.h"
#include "packed_dib.h"

namespace lumenar {
namespace {

/// The page's work image; empty when the handle is dead, malformed or of a
/// depth the work image cannot read.
CGrayImage LoadWorkImage(DibHandle h) {
    CGrayImage image;
    CPackedDib dib;
    if (dib.Attach(h)) image.LoadFromDib(dib);
    return image;
}

/// Histogram of the whole work image (all zero for an unreadable page, which
/// the thresholds take as an empty image).
struct PageHistogram {
    explicit PageHistogram(DibHandle h) {
        CPackedDib dib;
        if (!dib.Attach(h) || !WorkImageHistogram(dib, bins, &count)) count = 0;
    }
    uint64_t bins[256] = {};
    uint64_t count = 0;
};

}  // namespace
}  // namespace lumenar

using lumenar::CGrayImage;
using lumenar::CPackedDib;
using lumenar::LoadWorkImage;
using lumenar::Guarded;

extern "C" {

/// Skew of the page's text lines, in degrees.
/// \param h  packed DIB, any depth the work image reads (1/4/8/16/24/32); never modified
/// \return positive when the lines fall from left to right (content turned
///         clockwise); 0 for a blank page or an unreadable handle.
/// Notes: the caller straightens with Rotate(h, -angle, w / 2, h / 2, 1).
double WINAPI GetObliquity(DibHandle h) {
    return Guarded(0.0, [&] {
        CPackedDib dib;
        if (!dib.Attach(h)) return 0.0;
        // The search runs on the page reduced by this step; reducing while
        // loading spares the full-size work image.
        const int step = lumenar::SkewReductionStep(dib.GetSize().height);
        CGrayImage reduced;
        if (!reduced.LoadFromDibReduced(dib, step)) return 0.0;
        return reduced.FindSkewAngle(false);
    });
}

/// Black-and-white level by Otsu's method, on the page's normal grey scale
/// (0 black .. 255 white). An unreadable handle is measured as an empty image (255).
int32_t WINAPI GetBinaryThresholdByOtsu(DibHandle h) {
    return Guarded(255, [&] {
        const lumenar::PageHistogram page(h);
        return 255 - lumenar::OtsuThresholdOf(page.bins, page.count);
    });
}

/// Black-and-white level by the iterative (Ridler-Calvard) method, on the
/// page's normal grey scale; ConvertMode takes it as its level. An unreadable
/// handle is measured as an empty image (127).
int32_t WINAPI GetBinaryThresholdByRidCal(DibHandle h) {
    return Guarded(127, [&] {
        const lumenar::PageHistogram page(h);
        return 255 - lumenar::IterativeThresholdOf(page.bins, page.count);
    });
}

/// Relative errors of the sides of a square target of sizeMm millimetres
/// around the page centre (the page scanned at 100 dpi).
/// \return 0 when measured; -1 when no target was found, sizeMm is not
///         positive or the handle is unreadable (the outputs are then untouched).
int32_t WINAPI TestPrecision(DibHandle h, int32_t sizeMm, double* horizontalError,
                             double* verticalError) {
    return Guarded(-1, [&] {
        return LoadWorkImage(h).MeasureTestTarget(sizeMm, horizontalError, verticalError);
    });
}
}
