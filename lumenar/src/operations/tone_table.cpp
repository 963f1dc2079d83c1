/*
 * Builds 256-entry lookup tables that stretch or flatten levels about a pivot. One builder pivots
 * at 127, the other at a point moved by a quarter of the brightness. Both clamp their arguments
 * first, then fill the halves above and below the pivot separately, in integer arithmetic.
 */
#include "operations/tone_table.h"

#include <algorithm>

namespace lumenar {

int ClampContrast(int contrast) { return std::clamp(contrast, kMinContrast, kMaxContrast); }
int ClampBrightness(int brightness) { return std::clamp(brightness, kMinBrightness, kMaxBrightness); }

namespace {

uint8_t Level(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

}  // namespace

ToneTable ContrastTable(int contrast) {
    const int n = ClampContrast(contrast);
    const int a = 128 * n / 100;
    const int b = 127 * n / 100;
    ToneTable t;
    t.fill(127);
    if (n > 0) {
        // Contrast 50 gives a = 64, so the slope is 128 / 64 = 2 and level 191 already reaches
        // 255. At 100 the divisor would be 0, hence the direct 255.
        for (int k = 0; k <= 128; ++k) t[127 + k] = a == 128 ? 255 : Level(128 * k / (128 - a) + 127);
        for (int i = 0; i <= 126; ++i) t[i] = b == 127 ? 0 : Level(127 - 127 * (127 - i) / (127 - b));
    } else {
        for (int k = 0; k <= 128; ++k) t[127 + k] = Level(k * (128 + a) / 128 + 127);
        for (int i = 0; i <= 126; ++i) t[i] = Level(127 - (127 - i) * (127 + b) / 127);
    }
    return t;
}

ToneTable BrightnessContrastTable(int brightness, int contrast) {
    const int c = ClampContrast(contrast);
    // With the brightness clamped the pivot stays within 64..190, so both
    // halves of the table always exist and every index stays below 256.
    const int d = ClampBrightness(brightness) / 4 + 127;
    const int e = 255 - d;
    ToneTable t;
    // Contrast 0 takes neither branch below and leaves every level at the pivot, so the table
    // suits nonzero contrast only.
    t.fill(Level(d));
    if (c > 0) {
        const int upper = e - e * c / 100;
        const int lower = d - d * c / 100;
        for (int i = d; i <= 255; ++i) t[i] = upper == 0 ? 255 : Level((i - d) * e / upper + d);
        for (int i = 0; i < d; ++i) t[i] = lower == 0 ? 0 : Level(d - d * (d - i) / lower);
    } else if (c < 0) {
        const int top = 255 + e * c / 100;
        const int lowerSpan = d - d * c / -100;
        for (int i = d; i <= 255; ++i) t[i] = e == 0 ? 255 : Level((i - d) * (top - d) / e + d);
        for (int i = 0; i < d; ++i) t[i] = Level(d - (d - i) * lowerSpan / d);
    }
    return t;
}

}  // namespace lumenar
