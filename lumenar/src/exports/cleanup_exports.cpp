// Page clean-up exports: punch holes, stroke weight, cropping, dark borders,
// the blank-page measure and despeckling (contracts in lumenar.h).
#include "exports/export_call.h"
#include "lumenar/lumenar.h"
#include "operations/blank_page.h"
#include "operations/crop.h"
#include "operations/despeckle.h"
#include "operations/holes.h"
#include "operations/stroke_effect.h"

using namespace lumenar;

extern "C" {

// The flags are compared with FALSE, so any nonzero BOOL selects its edge. The remaining numbers
// go to RemoveHoles unchecked, which has to cope with odd ranges itself.
DibHandle WINAPI RemoveHole(DibHandle h, BOOL left, BOOL top, BOOL right, BOOL bottom, int32_t band, int32_t minCount,
                            int32_t maxCount, int32_t minSize, int32_t maxSize, double minFill) {
    HoleOptions o;
    o.left = left != FALSE;
    o.top = top != FALSE;
    o.right = right != FALSE;
    o.bottom = bottom != FALSE;
    o.band = band;
    o.minCount = minCount;
    o.maxCount = maxCount;
    o.minSize = minSize;
    o.maxSize = maxSize;
    o.minFill = minFill;
    return RunExport(h, DibHandle{}, [&](const DibInput& in) { return RemoveHoles(in, o); });
}

DibHandle WINAPI TextEffect(DibHandle h, int32_t strength) {
    return RunExport(h, DibHandle{}, [&](const DibInput& in) { return StrokeEffect(in, nullptr, strength); });
}

DibHandle WINAPI TextEffectRect(DibHandle h, PageRect* rect, int32_t strength) {
    // TextEffect uses a null rectangle to mean none was given, so a null passed on from here would
    // lose that distinction. It is refused before the page is locked.
    if (rect == nullptr) return nullptr;
    return RunExport(h, DibHandle{}, [&](const DibInput& in) { return StrokeEffect(in, rect, strength); });
}

// Unlike TextEffectRect, a null rect is passed on, leaving CropPage to decide by mode whether it
// needs one.
DibHandle WINAPI Crop(DibHandle h, PageRect* rect, int32_t mode, int32_t margin) {
    return RunExport(h, DibHandle{}, [&](const DibInput& in) { return CropPage(in, rect, mode, margin); });
}

// The last argument is accepted but ignored.
DibHandle WINAPI RemoveBorder(DibHandle h, int32_t threshold, int32_t percent, int32_t) {
    return RunExport(h, DibHandle{}, [&](const DibInput& in) { return CropInsideBorders(in, threshold, percent); });
}

// The answer is a share, not a yes or no: 100 stands for one percent ink. A page that cannot be
// opened gives -1, so callers must test for that before comparing with a limit.
int32_t WINAPI IsBlankPage(DibHandle h, int32_t threshold) {
    return RunExport(h, int32_t{-1}, [&](const DibInput& in) { return InkPerTenThousand(in, threshold); });
}

DibHandle WINAPI Denoise(DibHandle h, int32_t level) {
    return RunExport(h, DibHandle{}, [&](const DibInput& in) { return DenoisePage(in, nullptr, level); });
}

DibHandle WINAPI DenoiseRect(DibHandle h, PageRect* rect, int32_t level) {
    // Refused for the same reason as in TextEffectRect: Denoise passes null for a call without a
    // rectangle.
    if (rect == nullptr) return nullptr;
    return RunExport(h, DibHandle{}, [&](const DibInput& in) { return DenoisePage(in, rect, level); });
}

}  // extern "C"
