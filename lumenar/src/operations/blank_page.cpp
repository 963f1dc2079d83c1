/*
 * Measures the share of dark pixels on a page, counting packed bits directly on 1-bit pages and
 * going through grey rows at other depths.
 */
#include "operations/blank_page.h"

#include <algorithm>

#include "adapters/page_edit.h"
#include "ipl/simd.h"

namespace lumenar {

int32_t InkPerTenThousand(const DibInput& in, int32_t threshold) {
    const platform::DibView& dib = in.dib();
    IplRect region = WholeImage(dib);
    if (dib.width > kBlankSmallSide && dib.height > kBlankSmallSide) {
        // The start moves by 40 and the size shrinks by 40, so a 1000-pixel row is examined from
        // column 40 to 999.
        region = {kBlankMarginPixels, kBlankMarginPixels, dib.width - kBlankMarginPixels,
                  dib.height - kBlankMarginPixels};
    }
    const int64_t examined = int64_t{region.width} * region.height;
    if (examined <= 0) return -1;

    // Ink: grey values below the threshold.
    int64_t ink = 0;
    if (dib.bitCount == 1) {
        // Grey values are only 0 (ink bits) and 255, so the bits are counted packed.
        int64_t inkBits = 0;
        const uint8_t inkXor = InkXor(dib);
        for (int y = 0; y < region.height; ++y)
            inkBits += CountInk(in.ipl()->Row(region.y + y), region.x, region.width, inkXor);
        if (threshold > 0) ink += inkBits;
        // Above 255 even white counts, so the remaining bits join in and the result is 10000.
        if (threshold > 255) ink += examined - inkBits;
    } else {
        const int level = std::clamp(threshold, 0, 256);
        const bool ok = ForEachGrayRow(
            in, region, [&](const uint8_t* row, int) { ink += simd::CountBelow(row, region.width, level); });
        if (!ok) return -1;
    }
    // The division truncates: 3 ink pixels in 40000 give 0.
    return static_cast<int32_t>(ink * 10000 / examined);
}

}  // namespace lumenar
