// Tone tables for brightness and contrast. Each call builds its own table, so
// the exports that use one may run on several threads at once.
#pragma once

#include <array>
#include <cstdint>

namespace lumenar {

constexpr int kMinContrast = -100;
constexpr int kMaxContrast = 100;
constexpr int kMinBrightness = -255;
constexpr int kMaxBrightness = 255;

int ClampContrast(int contrast);
int ClampBrightness(int brightness);

/// 256 output levels, one per input level.
using ToneTable = std::array<uint8_t, 256>;

/// Contrast about 127: 0 is the identity, 100 thresholds at 127, -100 maps
/// everything to 127. The argument is clamped to -100..100.
ToneTable ContrastTable(int contrast);

/// Contrast about the pivot brightness div 4 + 127, for a page that has
/// already been brightened by `brightness`. Arguments are clamped to
/// -255..255 and -100..100.
ToneTable BrightnessContrastTable(int brightness, int contrast);

}  // namespace lumenar
