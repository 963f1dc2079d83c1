/*
 * Prepares a result page for editing in place, maps page rectangles to stored rows and counts the
 * dark pixels of 1-bit rows.
 */
#include "adapters/page_edit.h"

#include "ipl/simd.h"

#include <cstring>

namespace lumenar {

ResultDib CopyOfPage(const DibInput& in) {
    ResultDib out = ResultDib::SameSize(in, 0);
    if (out.ok()) std::memcpy(out.ipl()->imageData, in.ipl()->imageData, static_cast<size_t>(in.ipl()->imageSize));
    return out;
}

bool PageRectToRect(const PageRect* rect, const platform::DibView& dib, IplRect* out) {
    IplROI roi;
    if (rect == nullptr || !PageRectToRegion(*rect, dib.width, dib.height, &roi)) return false;
    if (roi.width <= 0 || roi.height <= 0) return false;
    *out = {roi.xOffset, roi.yOffset, roi.width, roi.height};
    return true;
}

uint8_t InkXor(const platform::DibView& dib) { return PaletteZeroIsDark(dib) ? 0xFF : 0x00; }

// Edge bytes are masked, whole bytes between them counted in bulk. With x0 3 and n 10, byte 0
// keeps 0x1F and byte 1 keeps 0xF8, five pixels each.
int64_t CountInk(const uint8_t* row, int x0, int n, uint8_t inkXor) {
    if (n <= 0) return 0;
    const int end = x0 + n;
    const int first = x0 >> 3, last = (end - 1) >> 3;
    auto masked = [&](int b) {
        unsigned ink = static_cast<uint8_t>(row[b] ^ inkXor);
        if (b == first) ink &= 0xFFu >> (x0 & 7);
        if (b == last && (end & 7) != 0) ink &= (0xFF00u >> (end & 7)) & 0xFFu;
        return ink;
    };
    // Within a single byte both masks apply at once; the sum below would count it twice.
    if (first == last) return __builtin_popcount(masked(first));
    return simd::CountBits(row + first + 1, last - first - 1, inkXor) + simd::kBitsSet.v[masked(first)] +
           simd::kBitsSet.v[masked(last)];
}

}  // namespace lumenar
