#include "operations/crop.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "adapters/packed_dib.h"
#include "adapters/page_edit.h"
#include "ipl/bits.h"
#include "ipl/simd.h"
#include "operations/gray_image.h"

namespace lumenar {
namespace {

constexpr int kDarkBelow = 127;     // grey value under which a pixel is dark
constexpr int kQualifyingDark = 2;  // dark pixels that make a row or column count
constexpr int kRunLength = 5;       // consecutive qualifying rows that mark content
constexpr int kMarginKept = 6;      // rows kept beyond the end of the run
constexpr int kSmallestBox = 15;    // a smaller box is taken as noise
constexpr int kBorderPercentDefault = 50;

/// Scans positions from `from` towards `to` (exclusive) by `step`; the
/// position where the kRunLength-th consecutive qualifying one was met, or
/// `to` when none.
int FindRun(const std::vector<int>& dark, int from, int to, int step) {
    int run = 0;
    for (int i = from; i != to; i += step) {
        run = dark[i] >= kQualifyingDark ? run + 1 : 0;
        if (run == kRunLength) return i;
    }
    return to;
}

struct Bounds {
    int low = 0;   // first row (column) of the box
    int high = 0;  // row (column) after the box
    bool found = false;
};

/// Lower margin and upper bound along one axis of n rows (or columns). The
/// scans skip the outer 1 % at each end, where scanner edges lie.
Bounds AxisBounds(const std::vector<int>& dark, int n) {
    Bounds b;
    const int r = static_cast<int>(RoundToInt64(0.01 * n));  // below n for every n >= 1
    const int R = static_cast<int>(RoundToInt64(0.99 * n));  // at least 1 for every n >= 1

    const int low = FindRun(dark, r, n, 1);
    const int lowBound = low == n ? 0 : low;
    b.low = lowBound < kMarginKept + 1 ? 0 : lowBound - kMarginKept;

    const int high = FindRun(dark, R - 1, -1, -1);
    b.high = (high < 1 || n - high < kMarginKept + 1) ? n - 1 : high + kMarginKept;
    b.found = low != n || high != -1;
    return b;
}

/// Keeps a box side within a canvas side: narrowed about its centre, or
/// widened evenly as far as the nearer page edge allows.
void FitToCanvas(int* pos, int* len, int64_t canvas, int page) {
    if (*len > canvas) {
        *pos += static_cast<int>((*len - canvas) / 2);
        *len = static_cast<int>(canvas);
    } else if (*len < canvas) {
        int64_t grow = (canvas - *len) / 2;
        grow = std::min<int64_t>(grow, std::min<int64_t>(*pos, int64_t{page} - 1 - (*pos + *len)));
        if (grow > 0) {
            *pos -= static_cast<int>(grow);
            *len += static_cast<int>(2 * grow);
        }
    }
}

}  // namespace

namespace {

/// Dark-pixel counts of a 1-bit region: per row the ink bits (popcount),
/// per column only whether it holds none, one, or two and more, which is
/// all the scans ask (kept as two bit planes over the whole region, so a
/// row costs a few word operations, not one per ink pixel).
void CountInkBits(const DibInput& in, const IplRect& region, std::vector<int>& rows, std::vector<int>& cols) {
    const int w = region.width;
    const size_t words = static_cast<size_t>(w + 63) / 64;
    std::vector<uint64_t> line(words + 1), once(words), twice(words);
    const uint8_t inkXor = InkXor(in.dib());
    const uint64_t flip = inkXor != 0 ? ~uint64_t{0} : 0;
    // Bits of the last word past the region's width are not pixels.
    uint64_t lastMask = ~uint64_t{0};
    if (w % 64 != 0) {
        lastMask = 0;
        for (int b = 0; b < w % 64; ++b) lastMask |= uint64_t{0x80} << ((b / 8) * 8) >> (b % 8);
    }
    for (int y = 0; y < region.height; ++y) {
        const uint8_t* row = in.ipl()->Row(region.y + y);
        if (region.x % 8 == 0)
            std::memcpy(line.data(), row + region.x / 8, static_cast<size_t>(w + 7) / 8);
        else
            bits::CopyBits(row, region.x, reinterpret_cast<uint8_t*>(line.data()), 0, w);
        rows[static_cast<size_t>(y)] =
            static_cast<int>(simd::InkPlanes(line.data(), words, flip, lastMask, once.data(), twice.data()));
    }
    // Word bytes hold pixels in page order, each byte's first pixel in its top bit.
    for (int x = 0; x < w; ++x) {
        const size_t i = static_cast<size_t>(x) / 64;
        const uint64_t bit = uint64_t{0x80} << ((x % 64 / 8) * 8) >> (x % 8);
        cols[static_cast<size_t>(x)] = (twice[i] & bit) ? 2 : ((once[i] & bit) ? 1 : 0);
    }
}

}  // namespace

bool DetectContent(const DibInput& in, const IplRect& region, ContentBox* out) {
    const int w = region.width, h = region.height;
    std::vector<int> rows(static_cast<size_t>(h), 0), cols(static_cast<size_t>(w), 0);
    if (in.dib().bitCount == 1) {
        CountInkBits(in, region, rows, cols);
    } else {
        // Column counts saturate: the scans only ask whether a column holds two.
        std::vector<uint8_t> marks(static_cast<size_t>(w), 0);
        const bool ok = ForEachGrayRow(in, region, [&](const uint8_t* row, int y) {
            rows[y] = static_cast<int>(simd::CountBelowByColumn(row, w, kDarkBelow, marks.data()));
        });
        if (!ok) return false;
        std::copy(marks.begin(), marks.end(), cols.begin());
    }
    const Bounds v = AxisBounds(rows, h);
    const Bounds u = AxisBounds(cols, w);
    ContentBox box;
    box.box = {region.x + u.low, region.y + v.low, u.high - u.low, v.high - v.low};
    box.found = v.found && u.found;
    if (box.box.width < kSmallestBox || box.box.height < kSmallestBox) {
        box.box = region;
        box.found = false;
    }
    *out = box;
    return true;
}

DibHandle CropPage(const DibInput& in, PageRect* rect, int mode, int margin) {
    if (mode < kCropToRect || mode > kCropPageCentred) mode = kCropContentInRect;
    const platform::DibView& dib = in.dib();

    IplRect region = WholeImage(dib);
    const bool regionFromRect = mode == kCropToRect || mode == kCropContentInRect;
    if (regionFromRect && !PageRectToRect(rect, dib, &region)) return nullptr;
    if (!regionFromRect && mode != kCropContent && rect == nullptr) return nullptr;

    ContentBox content{region, true};
    if (mode != kCropToRect && mode != kCropPageCentred && !DetectContent(in, region, &content)) return nullptr;
    IplRect box = content.box;

    // Canvas size and where the box goes on it (stored rows). Margins are
    // added only around content that was found, so that a blank page does
    // not grow on every auto-crop.
    int64_t canvasW = 0, canvasH = 0, placeX = 0, placeY = 0;
    switch (mode) {
        case kCropContentWithRectMargins: {
            auto side = [&](int32_t v) { return content.found ? std::max<int64_t>(v, 0) : 0; };
            canvasW = box.width + side(rect->left) + side(rect->right);
            canvasH = box.height + side(rect->top) + side(rect->bottom);
            placeX = side(rect->left);
            placeY = side(rect->top);
            break;
        }
        case kCropContentCentred:
        case kCropPageCentred: {
            canvasW = std::llabs(int64_t{rect->right} - rect->left);
            canvasH = std::llabs(int64_t{rect->bottom} - rect->top);
            if (canvasW == 0 || canvasH == 0 || canvasW > platform::kMaxDibSide || canvasH > platform::kMaxDibSide)
                return nullptr;
            FitToCanvas(&box.x, &box.width, canvasW, dib.width);
            FitToCanvas(&box.y, &box.height, canvasH, dib.height);
            placeX = canvasW / 2 - box.width / 2;
            placeY = canvasH / 2 - box.height / 2;
            break;
        }
        default: {
            const int64_t m = content.found ? std::max(margin, 0) : 0;
            canvasW = box.width + 2 * m;
            canvasH = box.height + 2 * m;
            placeX = placeY = m;
            if (mode != kCropToRect) {
                // Found content grown by the margin stops at the page edges,
                // so that auto-crop never makes a page larger than the scan
                // (a dark band leaves content nearly as large as the page).
                const int64_t left = std::max<int64_t>(box.x - m, 0), low = std::max<int64_t>(box.y - m, 0);
                canvasW = std::min<int64_t>(int64_t{box.x} + box.width + m, dib.width) - left;
                canvasH = std::min<int64_t>(int64_t{box.y} + box.height + m, dib.height) - low;
                placeX = box.x - left;
                placeY = box.y - low;
            }
            break;
        }
    }
    if (canvasW > platform::kMaxDibSide || canvasH > platform::kMaxDibSide) return nullptr;

    ResultDib canvas =
        ResultDib::Resized(dib, static_cast<int>(canvasW), static_cast<int>(canvasH), ResultDib::kUnfilled);
    if (!canvas.ok()) return nullptr;
    FillAroundRegion(canvas.ipl(), {static_cast<int>(placeX), static_cast<int>(placeY), box.width, box.height},
                     PageBackground(dib));
    {
        ScopedRoi from(in.ipl(), box);
        ScopedRoi to(canvas.ipl(), {static_cast<int>(placeX), static_cast<int>(placeY), box.width, box.height});
        iplCopy(in.ipl(), canvas.ipl());
    }
    if (rect != nullptr) *rect = {box.x, box.y, box.x + box.width, box.y + box.height};
    return canvas.release();
}

DibHandle CropInsideBorders(const DibInput& in, int level, int percent) {
    const CPackedDib page(in.dib());
    PageRect inside{};
    if (!FindPageBorders(page, level, percent > 0 ? percent : kBorderPercentDefault, &inside)) return nullptr;
    return CropPage(in, &inside, kCropToRect, 0);
}

}  // namespace lumenar
