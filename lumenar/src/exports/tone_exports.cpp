// Tone and colour exports: brightness and contrast, watermarks, depth
// conversion, colour judgement, red letterheads and pixel-wise combinations
// (contracts in lumenar.h).
#include "exports/export_call.h"
#include "lumenar/lumenar.h"
#include "operations/colour_judge.h"
#include "operations/tone.h"

using namespace lumenar;

extern "C" {

DibHandle WINAPI AdjustBrightness(DibHandle h, int32_t delta) {
    return RunExport(h, DibHandle{}, [&](const DibInput& in) { return BrightenPage(in, delta); });
}

DibHandle WINAPI AdjustContrast(DibHandle h, int32_t contrast) {
    return RunExport(h, DibHandle{}, [&](const DibInput& in) { return ContrastPage(in, contrast); });
}

DibHandle WINAPI AdjustBrightnessAndContrast(DibHandle h, int32_t brightness, int32_t contrast) {
    return RunExport(h, DibHandle{},
                     [&](const DibInput& in) { return BrightnessContrastPage(in, brightness, contrast); });
}

// RunExport opens the handles in argument order, so the page comes first and the mark second in
// the body; swapping them would mark the wrong one. AddWaterMarkEx differs only in the final flag.
DibHandle WINAPI AddWaterMark(DibHandle h, DibHandle mark) {
    return RunExport(h, mark, DibHandle{},
                     [](const DibInput& page, const DibInput& m) { return WaterMarkPage(page, m, false); });
}

DibHandle WINAPI AddWaterMarkEx(DibHandle h, DibHandle mark) {
    return RunExport(h, mark, DibHandle{},
                     [](const DibInput& page, const DibInput& m) { return WaterMarkPage(page, m, true); });
}

DibHandle WINAPI ConvertMode(DibHandle h, int32_t bitsPerPixel, int32_t threshold) {
    return RunExport(h, DibHandle{}, [&](const DibInput& in) { return ConvertDepth(in, bitsPerPixel, threshold); });
}

// Works on the checked view, not on the image built over it. Failure is -1 here, because the
// result is a number and not a handle.
int32_t WINAPI JudgeColorMode(DibHandle h, int32_t sensitivity) {
    return RunExport(h, int32_t{-1}, [&](const DibInput& in) { return JudgeColourDepth(in.dib(), sensitivity); });
}

// Only the colour page is opened by RunExport. The grey handle goes on as it came, so opening and
// checking it is left to LetterheadCopy, and a dead one is not caught here. The three unnamed
// arguments are ignored.
DibHandle WINAPI ConvertHongTou(DibHandle colour, DibHandle grey, int32_t, int32_t, int32_t, int32_t difference) {
    return RunExport(colour, DibHandle{}, [&](const DibInput& in) {
        // The red floor is fixed at 90 for this export; the caller controls only the difference.
        return LetterheadCopy(in, grey, LetterheadRule{difference, 90, false});
    });
}

DibHandle WINAPI ConvertHongTouEx(DibHandle colour, DibHandle grey, int32_t, int32_t, int32_t, int32_t difference,
                                  int32_t redFloor) {
    return RunExport(colour, DibHandle{}, [&](const DibInput& in) {
        // Passing 90 as redFloor does not make this equal to ConvertHongTou, since the last member
        // of the rule is true here and false there.
        return LetterheadCopy(in, grey, LetterheadRule{difference, redFloor, true});
    });
}

// LessMask receives the pages in handle order, h1 first; a comparison depends on that order.
DibHandle WINAPI GetLess(DibHandle h1, DibHandle h2) { return RunExport(h1, h2, DibHandle{}, LessMask); }

// One width and height serve both pages, while each has its own corner: x1, y1 for the first and
// x2, y2 for the second. The values are not checked here but passed to CombineRegion.
DibHandle WINAPI ImageAnd(DibHandle h1, DibHandle h2, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width,
                          int32_t height) {
    return RunExport(h1, h2, DibHandle{}, [&](const DibInput& a, const DibInput& b) {
        return CombineRegion(a, b, x1, y1, x2, y2, width, height, BitOp::And);
    });
}

// Apart from the operation this matches ImageAnd, so a change to the region arguments belongs in
// both.
DibHandle WINAPI ImageOr(DibHandle h1, DibHandle h2, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width,
                         int32_t height) {
    return RunExport(h1, h2, DibHandle{}, [&](const DibInput& a, const DibInput& b) {
        return CombineRegion(a, b, x1, y1, x2, y2, width, height, BitOp::Or);
    });
}

}  // extern "C"
