// Tone and colour work on opened pages: brightness and contrast, watermarks,
// depth conversion, red letterheads and pixel-wise combinations of two pages
// (see lumenar.h for each contract). Every function returns a new handle, or
// null when memory is short or the pages do not fit the operation.
#pragma once

#include "adapters/bridge.h"
#include "operations/colour_judge.h"

namespace lumenar {

/// 8-, 24- and 32-bit pages; others give null.
DibHandle BrightenPage(const DibInput& in, int delta);
DibHandle ContrastPage(const DibInput& in, int contrast);
DibHandle BrightnessContrastPage(const DibInput& in, int brightness, int contrast);
/// The page darkened by an 8-bit mark, centred or repeated top to bottom.
DibHandle WaterMarkPage(const DibInput& page, const DibInput& mark, bool repeat);
/// The page at 1, 8, 24 or 32 bits; other depths give null.
DibHandle ConvertDepth(const DibInput& in, int bitsPerPixel, int threshold);
/// A copy of the colour page with the letterhead rule applied against the
/// grey page; pages the rule cannot apply to give an unchanged copy.
DibHandle LetterheadCopy(const DibInput& colour, DibHandle greyHandle, const LetterheadRule& rule);
/// Page 1 greater than page 2 (1-bit: page 1 AND NOT page 2).
DibHandle LessMask(const DibInput& a, const DibInput& b);

enum class BitOp { And, Or };
/// Page 1 with a block combined bitwise with a block of page 2 (top-down
/// pixels); And also writes the block into page 1 itself.
DibHandle CombineRegion(const DibInput& a, const DibInput& b, int x1, int y1, int x2, int y2, int width, int height,
                        BitOp op);

}  // namespace lumenar
