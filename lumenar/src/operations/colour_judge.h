// Colour-mode judgement and the red-letterhead pixel rules, read straight from
// the DIB rows (no working copies: these run on every scanned colour page).
#pragma once

#include <cstdint>

#include "platform/dib/dib.h"

namespace lumenar {

/// Bytes per pixel of a 24- or 32-bit page; the alpha byte of a 32-bit pixel
/// is skipped, never read as the next pixel's blue.
inline int ColourPixelStep(int bitCount) { return bitCount == 32 ? 4 : 3; }

/// A scanned colour pixel that is not paper tone or grey ink.
bool IsColouredPixel(int blue, int green, int red);
/// All three channels above 220.
bool IsNearlyWhitePixel(int blue, int green, int red);

/// Depth a 24/32-bit page needs: sensitivity < 0 tests for grey levels
/// (1, 8 or 24), otherwise for coloured marks covering more than
/// sensitivity / 10000 of the page (1 or 24). Other depths answer -1.
int JudgeColourDepth(const platform::DibView& page, int sensitivity);

/// Outcome of the red-letterhead rules for one pixel.
enum class LetterheadTone { Red, Blue, Grey };

struct LetterheadRule {
    int difference = 0;  // how far red (blue) must stand above the other channels
    int redFloor = 90;   // least red (blue) value of a mark
    bool keepBlue = false;
};

LetterheadTone ClassifyLetterheadPixel(int blue, int green, int red, const LetterheadRule& rule);

/// Rewrites a 24/32-bit page in place: red marks pure red, blue marks pure
/// blue (when kept), every other pixel the grey level of the same pixel of
/// `grey` (8-bit, same size). The caller checks depths and sizes.
void ApplyLetterhead(const platform::DibView& page, uint8_t* pageBits, const platform::DibView& grey,
                     const LetterheadRule& rule);

}  // namespace lumenar
