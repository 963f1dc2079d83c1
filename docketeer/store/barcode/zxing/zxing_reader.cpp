#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <vector>

#include "docketeer/store/barcode/barcode_reader.h"
#include "platform/dib/dib.h"

namespace docketeer::barcode {
namespace {

constexpr int kMaxSymbols = 32;

// The page as top-down grey bytes, one per pixel, or with `halve` one per
// 2 x 2 block (their mean); twoLevels for a 1-bit page. width and height are
// those of the page.
bool GreyRows(DibHandle page, bool halve, std::vector<uint8_t>& grey, int& width, int& height, bool& twoLevels) {
    platform::ScopedGlobalLock lock(page);
    platform::DibView v;
    if (!v.Open(lock.get(), lock.size())) return false;
    if (v.bitCount != 1 && v.bitCount != 8 && v.bitCount != 24 && v.bitCount != 32) return false;
    width = v.width;
    height = v.height;
    twoLevels = v.bitCount == 1;
    uint8_t level[256];
    for (uint32_t i = 0; i < 256; ++i) {
        if (i < v.paletteEntries) {
            const RGBQUAD& q = v.palette[i];
            level[i] = static_cast<uint8_t>((q.rgbRed * 77 + q.rgbGreen * 150 + q.rgbBlue * 29) >> 8);
        } else {
            level[i] = static_cast<uint8_t>(i);
        }
    }
    auto readRow = [&](int y, uint8_t* dst) {
        const uint8_t* src = v.Row(height - 1 - y);
        switch (v.bitCount) {
            case 1:
                for (int x = 0; x < width; ++x) dst[x] = level[(src[x >> 3] >> (7 - (x & 7))) & 1];
                break;
            case 8:
                for (int x = 0; x < width; ++x) dst[x] = level[src[x]];
                break;
            default: {
                const int step = v.bitCount / 8;
                for (int x = 0; x < width; ++x, src += step)
                    dst[x] = static_cast<uint8_t>((src[2] * 77 + src[1] * 150 + src[0] * 29) >> 8);
            }
        }
    };
    if (!halve) {
        grey.resize(static_cast<size_t>(width) * height);
        for (int y = 0; y < height; ++y) readRow(y, grey.data() + static_cast<size_t>(y) * width);
        return true;
    }
    const int hw = width / 2, hh = height / 2;
    grey.resize(static_cast<size_t>(hw) * hh);
    std::vector<uint8_t> a(static_cast<size_t>(width)), b(static_cast<size_t>(width));
    for (int y = 0; y < hh; ++y) {
        readRow(2 * y, a.data());
        readRow(2 * y + 1, b.data());
        uint8_t* o = grey.data() + static_cast<size_t>(y) * hw;
        for (int x = 0; x < hw; ++x)
            o[x] = static_cast<uint8_t>((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1] + 2) / 4);
    }
    return true;
}

// The reader reports the rows it read the symbol on; the bars usually reach
// further. Rows above and below that repeat the bar pattern of their
// neighbour (shifted by up to two pixels, as the bars of a turned symbol
// drift from row to row) belong to the symbol too, ink being below `level`,
void ExtendBars(const std::vector<uint8_t>& grey, int width, int height, uint8_t level, int l, int r, int& t, int& b) {
    constexpr int kDrift = 2;
    auto row = [&](int y) { return grey.data() + static_cast<size_t>(y) * width; };
    auto alike = [&](int y, int ref) {
        const uint8_t* a = row(y);
        const uint8_t* c = row(ref);
        int best = r - l + 1;
        for (int d = -kDrift; d <= kDrift; ++d) {
            int differ = 0;
            for (int x = std::max(l, kDrift); x <= std::min(r, width - 1 - kDrift); ++x)
                differ += (a[x + d] < level) != (c[x] < level);
            best = std::min(best, differ);
        }
        return best * 10 <= (r - l + 1);
    };
    // ... and carry about as much ink as the rows read (the slanted ends of a
    // turned symbol thin out into paper, which is alike from row to row).
    auto ink = [&](int y) {
        int n = 0;
        for (int x = l; x <= r; ++x) n += row(y)[x] < level;
        return n;
    };
    const int least = ink((t + b) / 2) * 2 / 3;
    while (t > 0 && ink(t - 1) >= least && alike(t - 1, t)) --t;
    while (b + 1 < height && ink(b + 1) >= least && alike(b + 1, b)) ++b;
}

int64_t PixelsOf(DibHandle page) {
    platform::ScopedGlobalLock lock(page);
    platform::DibView v;
    return v.Open(lock.get(), lock.size()) ? static_cast<int64_t>(v.width) * v.height : 0;
}

// Otsu's level of a grey image: the paper/ink split of a scan.
uint8_t OtsuLevel(const std::vector<uint8_t>& grey) {
    uint64_t hist[256] = {};
    for (uint8_t g : grey) ++hist[g];
    const double total = static_cast<double>(grey.size());
    double sum = 0;
    for (int i = 0; i < 256; ++i) sum += i * static_cast<double>(hist[i]);
    double below = 0, sumBelow = 0, best = -1;
    int level = 128;
    for (int t = 0; t < 256; ++t) {
        below += static_cast<double>(hist[t]);
        sumBelow += t * static_cast<double>(hist[t]);
        const double above = total - below;
        if (below == 0 || above == 0) continue;
        const double m0 = sumBelow / below, m1 = (sum - sumBelow) / above;
        const double between = below * above * (m0 - m1) * (m0 - m1);
        if (between > best) best = between, level = t + 1;
    }
    return static_cast<uint8_t>(level);
}

class ZxingReader final : public BarcodeReader {
public:
    explicit ZxingReader(ZXing::DecodeHints hints) : hints_(std::move(hints)) {}

    BarcodeResults Read(DibHandle page) const override {
        std::vector<uint8_t> grey;
        int width = 0, height = 0;
        bool twoLevels = false;
        BarcodeResults out;
        // High resolutions: the bars are wide enough at half the size, which
        // is read first, at a quarter of the work.
        if (PixelsOf(page) > kHalvedAbove && GreyRows(page, true, grey, width, height, twoLevels)) {
            out = ReadGrey(grey, width / 2, height / 2, false, nullptr);  // means of 1-bit pixels are grey
            for (BarcodeResult& r : out)
                r.rectangle = {2 * r.rectangle.left, 2 * r.rectangle.top, 2 * r.rectangle.right,
                               2 * r.rectangle.bottom};
        }
        if (out.empty() && GreyRows(page, false, grey, width, height, twoLevels))
            out = ReadGrey(grey, width, height, twoLevels, page);
        std::stable_sort(out.begin(), out.end(), [](const BarcodeResult& a, const BarcodeResult& b) {
            return a.rectangle.top != b.rectangle.top ? a.rectangle.top < b.rectangle.top
                                                      : a.rectangle.left < b.rectangle.left;
        });
        return out;
    }

private:
    /// The symbols of a grey image: thresholded at its Otsu level first
    /// (grain and uneven paper mislead the reader's own local levels), then
    /// as it is, read again from `page` into the same buffer rather than kept
    /// in a second one (none: not again). A 1-bit page is the same both ways.
    BarcodeResults ReadGrey(std::vector<uint8_t>& grey, int width, int height, bool twoLevels, DibHandle page) const {
        const uint8_t level = twoLevels ? 128 : OtsuLevel(grey);
        if (!twoLevels)
            for (uint8_t& g : grey) g = g < level ? 0 : 255;
        BarcodeResults out = ReadAll(grey, width, height, 128, hints_);
        int w = 0, h = 0;
        bool two = false;
        if (out.empty() && !twoLevels && page != nullptr && GreyRows(page, false, grey, w, h, two))
            out = ReadAll(grey, width, height, level, hints_);
        return out;
    }

    // Pages of more pixels than A4 at about 350 dpi.
    static constexpr int64_t kHalvedAbove = 12'000'000;

    /// Every symbol of the image (ink below `level`). One symbol per pass,
    /// then it is painted out and the image read again: the reader's own
    /// multi-symbol search trips over its line merging. A symbol read again
    /// beside where it was read (bars the paint did not reach) widens its
    /// first result.
    static BarcodeResults ReadAll(std::vector<uint8_t>& grey, int width, int height, uint8_t level,
                                  const ZXing::DecodeHints& hints) {
        BarcodeResults out;
        for (int pass = 0; pass < kMaxSymbols; ++pass) {
            ZXing::Result r =
                ZXing::ReadBarcode(ZXing::ImageView(grey.data(), width, height, ZXing::ImageFormat::Lum), hints);
            if (!r.isValid()) break;
            BarcodeResult b;
            b.text = r.text();
            b.type = r.format() == ZXing::BarcodeFormat::Code128  ? kTypeCode128
                     : r.format() == ZXing::BarcodeFormat::Code39 ? kTypeCode39
                                                                  : 0;
            const auto& pos = r.position();
            int l = pos[0].x, t = pos[0].y, rr = pos[0].x, bb = pos[0].y;
            for (int i = 1; i < 4; ++i) {
                l = std::min(l, pos[i].x);
                t = std::min(t, pos[i].y);
                rr = std::max(rr, pos[i].x);
                bb = std::max(bb, pos[i].y);
            }
            l = std::clamp(l, 0, width - 1);
            rr = std::clamp(rr, 0, width - 1);
            t = std::clamp(t, 0, height - 1);
            bb = std::clamp(bb, 0, height - 1);
            ExtendBars(grey, width, height, level, l, rr, t, bb);
            b.rectangle = {l, t, rr + 1, bb + 1};
            const int margin = 4;
            auto same = std::find_if(out.begin(), out.end(), [&](const BarcodeResult& o) {
                const BarcodeRect& q = o.rectangle;
                return o.text == b.text && o.type == b.type && q.left <= rr + margin && l <= q.right + margin &&
                       q.top <= bb + 1 + margin && t <= q.bottom + margin;
            });
            if (same == out.end()) {
                out.push_back(std::move(b));
            } else {
                BarcodeRect& q = same->rectangle;
                q = {std::min(q.left, l), std::min(q.top, t), std::max(q.right, rr + 1), std::max(q.bottom, bb + 1)};
            }
            for (int y = std::max(t - margin, 0); y <= std::min(bb + margin, height - 1); ++y)
                std::fill(grey.begin() + static_cast<ptrdiff_t>(y) * width + std::max(l - margin, 0),
                          grey.begin() + static_cast<ptrdiff_t>(y) * width + std::min(rr + margin, width - 1) + 1,
                          uint8_t{255});
        }
        return out;
    }

    ZXing::DecodeHints hints_;
};

}  // namespace

std::unique_ptr<BarcodeReader> MakeBarcodeReader(const ReaderSettings& settings) {
    ZXing::BarcodeFormats formats;
    if (settings.ReadCode128) formats |= ZXing::BarcodeFormat::Code128;
    if (settings.ReadCode39 || settings.ReadCode39Extended) formats |= ZXing::BarcodeFormat::Code39;
    if (settings.ReadCode25Interleaved) formats |= ZXing::BarcodeFormat::ITF;
    if (formats.empty()) return nullptr;
    ZXing::DecodeHints hints;
    hints.setFormats(formats);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    hints.setTryCode39ExtendedMode(settings.ReadCode39Extended);
    hints.setMaxNumberOfSymbols(1);
    hints.setTryDownscale(false);
    return std::make_unique<ZxingReader>(hints);
}

}  // namespace docketeer::barcode
