// Small tools of the clean-up exports: a result page edited in place, scoped
// regions on image headers, and reading a page's grey rows or 1-bit ink
// without a whole-page working copy.
#pragma once

#include <cstdint>
#include <memory>

#include "adapters/bridge.h"

namespace lumenar {

using IplImagePtr = std::unique_ptr<IplImage, IplImageDeleter>;

/// A result page that starts as an exact copy of the input, for exports that
/// change only some pixels: one copy of the page, edited in place. Regions
/// set on its view must be gone before release().
ResultDib CopyOfPage(const DibInput& in);

/// Sets a region on an image header for the scope; the header's previous
/// region comes back afterwards.
class ScopedRoi {
public:
    ScopedRoi(IplImage* image, const IplRect& r)
        : image_(image), saved_(image->roi), roi_{0, r.x, r.y, r.width, r.height} {
        image_->roi = &roi_;
    }
    ~ScopedRoi() { image_->roi = saved_; }
    ScopedRoi(const ScopedRoi&) = delete;
    ScopedRoi& operator=(const ScopedRoi&) = delete;

private:
    IplImage* image_;
    IplROI* saved_;
    IplROI roi_;
};

inline IplRect WholeImage(const platform::DibView& dib) { return {0, 0, dib.width, dib.height}; }

/// A PageRect as a region in stored rows, clipped to the page; false when the
/// pointer is null or nothing of the rectangle lies on the page.
bool PageRectToRect(const PageRect* rect, const platform::DibView& dib, IplRect* out);

// ---- 1-bit pages -------------------------------------------------------------

/// XOR that turns a stored 1-bit byte into ink bits (1 = dark pixel), by the
/// library's one polarity rule.
uint8_t InkXor(const platform::DibView& dib);
/// Ink pixels among the n pixels of a 1-bit row from column x0.
int64_t CountInk(const uint8_t* row, int x0, int n, uint8_t inkXor);

/// Calls fn(x) for every ink pixel of a 1-bit row in [x0, x0 + n), x counted
/// from x0, left to right.
template <class Fn>
void ForEachInk(const uint8_t* row, int x0, int n, uint8_t inkXor, Fn&& fn) {
    if (n <= 0) return;
    const int end = x0 + n;
    for (int b = x0 >> 3, last = (end - 1) >> 3; b <= last; ++b) {
        unsigned ink = static_cast<uint8_t>(row[b] ^ inkXor);
        if (ink == 0) continue;
        if (b == (x0 >> 3)) ink &= 0xFFu >> (x0 & 7);
        if (b == last && (end & 7) != 0) ink &= (0xFF00u >> (end & 7)) & 0xFFu;
        while (ink != 0) {
            const int bit = 31 - __builtin_clz(ink);  // highest set bit = leftmost pixel
            fn(b * 8 + (7 - bit) - x0);
            ink &= ~(1u << bit);
        }
    }
}

// ---- grey rows -------------------------------------------------------------

/// Calls fn(row, y) for each row of region r of the page as 8-bit grey, black
/// ink on white exactly as ToGrayImage makes it; y counts the region's rows
/// from its bottom one. 8-bit rows are read in place, other depths converted
/// a strip at a time. False when memory is short.
template <class Fn>
bool ForEachGrayRow(const DibInput& in, const IplRect& r, Fn&& fn) {
    if (in.dib().bitCount == 8) {
        for (int y = 0; y < r.height; ++y) fn(in.ipl()->Row(r.y + y) + r.x, y);
        return true;
    }
    // One strip image, small enough to stay in cache, converted into again and again.
    constexpr int kStripBytes = 64 * 1024;
    const int stripRows = r.width >= kStripBytes ? 1 : kStripBytes / (r.width > 0 ? r.width : 1);
    IplImagePtr grey(CreateImage(1, 0, 8, r.width, r.height < stripRows ? r.height : stripRows, 0));
    if (!grey) return false;
    for (int y0 = 0; y0 < r.height; y0 += stripRows) {
        const int n = r.height - y0 < stripRows ? r.height - y0 : stripRows;
        IplROI strip{0, r.x, r.y + y0, r.width, n};
        if (!GrayInto(in.ipl(), &strip, in.dib(), grey.get())) return false;
        for (int i = 0; i < n; ++i) fn(static_cast<const uint8_t*>(grey->Row(i)), y0 + i);
    }
    return true;
}

}  // namespace lumenar
