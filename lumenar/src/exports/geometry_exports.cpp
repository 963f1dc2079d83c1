// Geometry exports: turns, mirrors, scaling, rectangle fills and joining two
// pages (contracts in lumenar.h).
#include <algorithm>
#include <cmath>

#include "exports/export_call.h"
#include "lumenar/lumenar.h"
#include "operations/geometry.h"

using namespace lumenar;

extern "C" {

DibHandle WINAPI Rotate(DibHandle h, double degrees, int32_t cx, int32_t cy, int32_t interpolation) {
    return RunExport(h, DibHandle{}, [&](const DibInput& in) { return TurnPage(in, degrees, cx, cy, interpolation); });
}

// Differs from RotateEx1 only in the last flag given to TurnPageExpanded, false here and true
// there. Keep the two argument lists in step.
DibHandle WINAPI RotateEx(DibHandle h, double degrees, int32_t cx, int32_t cy, int32_t interpolation) {
    return RunExport(h, DibHandle{},
                     [&](const DibInput& in) { return TurnPageExpanded(in, degrees, cx, cy, interpolation, false); });
}

DibHandle WINAPI RotateEx1(DibHandle h, double degrees, int32_t cx, int32_t cy, int32_t interpolation) {
    return RunExport(h, DibHandle{},
                     [&](const DibInput& in) { return TurnPageExpanded(in, degrees, cx, cy, interpolation, true); });
}

// The centre and interpolation arguments are ignored; only the angle reaches QuarterTurn.
DibHandle WINAPI RotateExpand(DibHandle h, double degrees, int32_t, int32_t, int32_t) {
    // Must come before the conversion: a NaN passes through clamp unchanged, and casting it to int
    // is undefined.
    if (!std::isfinite(degrees)) return nullptr;
    // Clamping first keeps the value within int range, so 1e9 becomes 1000000. Fractions are cut
    // towards zero, not rounded: 89.9 becomes 89 and -90.7 becomes -90.
    const int turn = static_cast<int>(std::trunc(std::clamp(degrees, -1e6, 1e6)));
    return RunExport(h, DibHandle{}, [&](const DibInput& in) { return QuarterTurn(in, turn); });
}

DibHandle WINAPI Mirror(DibHandle h) {
    return RunExport(h, DibHandle{}, [](const DibInput& in) { return MirrorPage(in, true); });
}

// Shares MirrorPage with Mirror; the flag alone picks the direction, true there and false here.
DibHandle WINAPI Flip(DibHandle h) {
    return RunExport(h, DibHandle{}, [](const DibInput& in) { return MirrorPage(in, false); });
}

// InvertPage needs no further arguments, so it serves as the body itself.
DibHandle WINAPI Invert(DibHandle h) { return RunExport(h, DibHandle{}, InvertPage); }

DibHandle WINAPI Thumbnail(DibHandle h, int32_t maxWidth, int32_t maxHeight) {
    return RunExport(h, DibHandle{}, [&](const DibInput& in) { return ThumbnailOf(in, maxWidth, maxHeight); });
}

DibHandle WINAPI Resize(DibHandle h, int32_t width, int32_t height) {
    return RunExport(h, DibHandle{}, [&](const DibInput& in) { return FitOnCanvas(in, width, height); });
}

DibHandle WINAPI Fill(DibHandle h, PageRect* rect, int32_t value) {
    return RunExport(h, DibHandle{}, [&](const DibInput& in) { return FillPageRect(in, rect, value, false); });
}

// The same call as Fill with the last flag set. Neither export checks rect for null; it goes to
// FillPageRect as given.
DibHandle WINAPI FillOutside(DibHandle h, PageRect* rect, int32_t value) {
    return RunExport(h, DibHandle{}, [&](const DibInput& in) { return FillPageRect(in, rect, value, true); });
}

// Both pages must open or the result is null. The order of the handles is kept, h1 as the first
// page, and any nonzero vertical counts as true.
DibHandle WINAPI Combine(DibHandle h1, DibHandle h2, BOOL vertical) {
    return RunExport(h1, h2, DibHandle{},
                     [&](const DibInput& a, const DibInput& b) { return JoinPages(a, b, vertical != FALSE); });
}

}  // extern "C"
