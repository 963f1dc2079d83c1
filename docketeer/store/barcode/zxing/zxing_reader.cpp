#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "docketeer/store/barcode/barcode_reader.h"
#include "docketeer/store/barcode/zxing/row_code39.h"
#include "platform/dib/dib.h"

namespace docketeer::barcode {
namespace {

constexpr int kMaxSymbols = 32;

// A part of the page, in page pixels (row 0 on top), right and bottom exclusive.
struct Area {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

// The area of the page as top-down grey bytes, one per pixel, or with
// `halve` one per 2 x 2 block (their mean).
void GreyRows(const platform::DibView& v, const Area& a, bool halve, std::vector<uint8_t>& grey) {
    uint8_t level[256];
    for (uint32_t i = 0; i < 256; ++i) {
        if (i < v.paletteEntries) {
            const RGBQUAD& q = v.palette[i];
            level[i] = static_cast<uint8_t>((q.rgbRed * 77 + q.rgbGreen * 150 + q.rgbBlue * 29) >> 8);
        } else {
            level[i] = static_cast<uint8_t>(i);
        }
    }
    bool identity = v.bitCount == 8;
    for (int i = 0; i < 256 && identity; ++i) identity = level[i] == i;
    const int width = a.Width();
    // 1 bit: eight grey bytes per page byte, from a table.
    uint8_t eight[256][8];
    std::vector<uint8_t> unpacked;
    if (v.bitCount == 1) {
        for (int b = 0; b < 256; ++b)
            for (int i = 0; i < 8; ++i) eight[b][i] = level[(b >> (7 - i)) & 1];
        unpacked.resize(static_cast<size_t>(width) + 16);
    }
    auto readRow = [&](int y, uint8_t* dst) {
        const uint8_t* src = v.Row(v.height - 1 - (a.top + y));
        if (identity) {
            std::memcpy(dst, src + a.left, static_cast<size_t>(width));
            return;
        }
        switch (v.bitCount) {
            case 1: {
                const int first = a.left >> 3, last = (a.right + 7) >> 3;
                for (int b = first; b < last; ++b)
                    std::memcpy(&unpacked[static_cast<size_t>(b - first) * 8], eight[src[b]], 8);
                std::memcpy(dst, unpacked.data() + (a.left & 7), static_cast<size_t>(width));
                break;
            }
            case 8:
                for (int x = 0; x < width; ++x) dst[x] = level[src[a.left + x]];
                break;
            default: {
                const int step = v.bitCount / 8;
                src += static_cast<ptrdiff_t>(a.left) * step;
                for (int x = 0; x < width; ++x, src += step)
                    dst[x] = static_cast<uint8_t>((src[2] * 77 + src[1] * 150 + src[0] * 29) >> 8);
            }
        }
    };
    if (!halve) {
        grey.resize(static_cast<size_t>(width) * a.Height());
        for (int y = 0; y < a.Height(); ++y) readRow(y, grey.data() + static_cast<size_t>(y) * width);
        return;
    }
    const int hw = width / 2, hh = a.Height() / 2;
    grey.resize(static_cast<size_t>(hw) * hh);
    std::vector<uint8_t> r0(static_cast<size_t>(width)), r1(static_cast<size_t>(width));
    for (int y = 0; y < hh; ++y) {
        readRow(2 * y, r0.data());
        readRow(2 * y + 1, r1.data());
        uint8_t* o = grey.data() + static_cast<size_t>(y) * hw;
        for (int x = 0; x < hw; ++x)
            o[x] = static_cast<uint8_t>((r0[2 * x] + r0[2 * x + 1] + r1[2 * x] + r1[2 * x + 1] + 2) / 4);
    }
}

// Working images, kept by each thread from page to page: a fresh one for
// every page costs as much again in first touches of its memory.
std::vector<uint8_t>& Scratch(int which) {
    static thread_local std::vector<uint8_t> images[2];
    return images[which];
}

// Each pixel the mean of the four pixels above and below it and itself,
// by running column sums. On a 1-bit page a slightly turned bar edge steps
// from row to row, so the mean places it between pixels again.
void MeanOfColumnNeighbours(std::vector<uint8_t>& grey, int width, int height) {
    constexpr int radius = 4, n = 2 * radius + 1;
    if (height <= 0) return;
    std::vector<uint8_t>& src = Scratch(1);
    src.assign(grey.begin(), grey.end());
    std::vector<int> sum(static_cast<size_t>(width), 0);
    auto row = [&](int y) { return src.data() + static_cast<size_t>(std::clamp(y, 0, height - 1)) * width; };
    for (int y = -radius - 1; y < radius; ++y) {
        const uint8_t* r = row(y);
        for (int x = 0; x < width; ++x) sum[x] += r[x];
    }
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = row(y + radius);
        const uint8_t* out = row(y - radius - 1);
        uint8_t* dst = grey.data() + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            sum[x] += in[x] - out[x];
            dst[x] = static_cast<uint8_t>((sum[x] + n / 2) / n);
        }
    }
}

// Twice as wide, each new pixel interpolated between its two neighbours.
void StretchTwiceAcross(const std::vector<uint8_t>& grey, int width, int height, std::vector<uint8_t>& out) {
    out.resize(static_cast<size_t>(width) * 2 * height);
    for (int y = 0; y < height; ++y) {
        const uint8_t* s = grey.data() + static_cast<size_t>(y) * width;
        uint8_t* d = out.data() + static_cast<size_t>(y) * width * 2;
        if (width == 0) continue;
        d[0] = s[0];
        for (int x = 1; x < width; ++x) {  // new pixels 2x - 1 and 2x lie between old x - 1 and x
            d[2 * x - 1] = static_cast<uint8_t>((3 * s[x - 1] + s[x] + 2) / 4);
            d[2 * x] = static_cast<uint8_t>((s[x - 1] + 3 * s[x] + 2) / 4);
        }
        d[2 * width - 1] = s[width - 1];
    }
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

// Otsu's level of a grey image: the paper/ink split of a scan, from every
// other pixel of every other row (plenty for a histogram).
uint8_t OtsuLevel(const std::vector<uint8_t>& grey, int width, int height) {
    uint64_t hist[256] = {};
    uint64_t counted = 0;
    for (int y = 0; y < height; y += 2) {
        const uint8_t* row = grey.data() + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; x += 2) ++hist[row[x]];
        counted += static_cast<uint64_t>((width + 1) / 2);
    }
    const double total = static_cast<double>(counted);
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

// Resolutions at which bars are wide enough at half the size (when the page
// does not give its resolution: more pixels than A4 at about 350 dpi).
bool HighResolution(const Area& a, int dpi) {
    return dpi > 0 ? dpi >= 350 : static_cast<int64_t>(a.Width()) * a.Height() > 12'000'000;
}

// Resolutions at which the half-size copy is enough: modules down to 0.17 mm
// are still two of its pixels, and a page without symbols is not read
// again at four times the work.
bool VeryHighResolution(int dpi) { return dpi >= 500; }

// Resolutions at which the narrow elements of a Code 39 symbol with small
// modules come out one to three pixels wide, which the reader cannot tell
// from its wide ones (when the page does not give its resolution: an A4
// page below about 200 dpi).
bool LowResolution(const platform::DibView& v, int dpi) {
    return dpi > 0 ? dpi < 250 : std::max(v.width, v.height) < 2400;
}

// The parts of the page read for `zones`: each widened by a quiet zone so
// that a symbol reaching the zone's edge still reads, cut to the page,
// overlapping ones joined.
std::vector<Area> ZoneAreas(const std::vector<BarcodeRect>& zones, int width, int height, int dpi) {
    const int quiet = (dpi > 0 ? dpi : 300) * 10 / 25;  // 10 mm: ten modules of the widest symbols
    std::vector<Area> areas;
    for (const BarcodeRect& z : zones) {
        Area a{std::max(std::min(z.left, z.right) - quiet, 0), std::max(std::min(z.top, z.bottom) - quiet, 0),
               std::min(std::max(z.left, z.right) + quiet, width), std::min(std::max(z.top, z.bottom) + quiet, height)};
        if (a.Width() > 0 && a.Height() > 0) areas.push_back(a);
    }
    for (bool joined = true; joined;) {
        joined = false;
        for (size_t i = 0; i < areas.size() && !joined; ++i)
            for (size_t j = i + 1; j < areas.size() && !joined; ++j) {
                Area& p = areas[i];
                const Area& q = areas[j];
                if (p.left < q.right && q.left < p.right && p.top < q.bottom && q.top < p.bottom) {
                    p = {std::min(p.left, q.left), std::min(p.top, q.top), std::max(p.right, q.right),
                         std::max(p.bottom, q.bottom)};
                    areas.erase(areas.begin() + static_cast<ptrdiff_t>(j));
                    joined = true;
                }
            }
    }
    return areas;
}

void Paint(std::vector<uint8_t>& grey, int width, int height, const BarcodeRect& r, int margin) {
    for (int y = std::max(r.top - margin, 0); y < std::min(r.bottom + margin, height); ++y)
        std::fill(grey.begin() + static_cast<ptrdiff_t>(y) * width + std::max(r.left - margin, 0),
                  grey.begin() + static_cast<ptrdiff_t>(y) * width + std::min(r.right + margin, width), uint8_t{255});
}

class ZxingReader final : public BarcodeReader {
public:
    ZxingReader(ZXing::DecodeHints hints, bool code39) : hints_(std::move(hints)), code39_(code39) {
        narrowCode39_ = hints_;
        narrowCode39_.setFormats(ZXing::BarcodeFormat::Code39);
        narrowCode39_.setTryRotate(false);
        // Agreement of more rows than usual: the rows of the evened-out copy
        // share their neighbours.
        narrowCode39_.setMinLineCount(3);
        unevenPaper_ = hints_;
        unevenPaper_.setTryRotate(false);
    }

    BarcodeResults Read(DibHandle page) const override { return ReadAreas(page, nullptr); }

    BarcodeResults ReadZones(DibHandle page, const std::vector<BarcodeRect>& zones) const override {
        return ReadAreas(page, &zones);
    }

private:
    BarcodeResults ReadAreas(DibHandle page, const std::vector<BarcodeRect>* zones) const {
        if (page == nullptr) return {};
        platform::ScopedGlobalLock lock(page);
        platform::DibView v;
        if (!v.Open(lock.get(), lock.size())) return {};
        if (v.bitCount != 1 && v.bitCount != 8 && v.bitCount != 24 && v.bitCount != 32) return {};
        const int dpi = platform::PpmToDpi(v.header->biXPelsPerMeter);
        const std::vector<Area> areas =
            zones ? ZoneAreas(*zones, v.width, v.height, dpi) : std::vector<Area>{{0, 0, v.width, v.height}};
        BarcodeResults out;
        for (const Area& a : areas) {
            BarcodeResults found = ReadArea(v, a, dpi);
            for (BarcodeResult& r : found) {
                r.rectangle = {r.rectangle.left + a.left, r.rectangle.top + a.top, r.rectangle.right + a.left,
                               r.rectangle.bottom + a.top};
                out.push_back(std::move(r));
            }
        }
        std::stable_sort(out.begin(), out.end(), [](const BarcodeResult& a, const BarcodeResult& b) {
            return a.rectangle.top != b.rectangle.top ? a.rectangle.top < b.rectangle.top
                                                      : a.rectangle.left < b.rectangle.left;
        });
        return out;
    }

    /// The symbols of one part of the page, in the part's pixels.
    BarcodeResults ReadArea(const platform::DibView& v, const Area& a, int dpi) const {
        std::vector<uint8_t>& grey = Scratch(0);
        const int width = a.Width(), height = a.Height();
        BarcodeResults out;
        // High resolutions: the half-size copy first, at a quarter of the work
        // (very high ones: only).
        if (HighResolution(a, dpi)) {
            GreyRows(v, a, true, grey);
            out = ReadGrey(grey, width / 2, height / 2, false, v, a, true, true);  // means of 1-bit pixels are grey
            for (BarcodeResult& r : out)
                r.rectangle = {2 * r.rectangle.left, 2 * r.rectangle.top, 2 * r.rectangle.right,
                               2 * r.rectangle.bottom};
        }
        if (out.empty() && !VeryHighResolution(dpi)) {
            GreyRows(v, a, false, grey);
            // After the half-size copy (read as it is too), at the threshold only.
            out = ReadGrey(grey, width, height, v.bitCount == 1, v, a, false, !HighResolution(a, dpi));
        }
        // Low resolutions: Code 39 symbols of small modules once more, from a
        // copy evened out down the bars and stretched across them, where the
        // edges fall between pixels again; only where some row may hold one.
        // What was read is painted out.
        if (code39_ && LowResolution(v, dpi)) {
            GreyRows(v, a, false, grey);
            for (const BarcodeResult& r : out) Paint(grey, width, height, r.rectangle, kBeside);
            if (!MayHoldCode39(grey, width, height, v.bitCount == 1 ? 128 : OtsuLevel(grey, width, height))) return out;
            MeanOfColumnNeighbours(grey, width, height);
            std::vector<uint8_t>& wide = Scratch(1);  // after the means are taken
            StretchTwiceAcross(grey, width, height, wide);
            const uint8_t level = OtsuLevel(wide, 2 * width, height);
            for (uint8_t& g : wide) g = g < level ? 0 : 255;
            for (BarcodeResult& r : ReadAll(wide, 2 * width, height, 128, narrowCode39_)) {
                r.rectangle.left /= 2;
                r.rectangle.right = (r.rectangle.right + 1) / 2;
                Add(out, std::move(r));
            }
            // A 1-bit symbol lying straight has no steps to even out: its
            // rows are read as they are.
            if (v.bitCount == 1) {
                GreyRows(v, a, false, grey);
                for (const BarcodeResult& r : out) Paint(grey, width, height, r.rectangle, kBeside);
                for (BarcodeResult& r :
                     ReadCode39Rows(grey, width, height, 128, narrowCode39_.tryCode39ExtendedMode())) {
                    BarcodeRect& q = r.rectangle;
                    int bottom = q.bottom - 1;
                    ExtendBars(grey, width, height, 128, q.left, q.right - 1, q.top, bottom);
                    q.bottom = bottom + 1;
                    Add(out, std::move(r));
                }
            }
        }
        return out;
    }

    /// The symbols of a grey image: thresholded at its Otsu level first
    /// (grain and uneven paper mislead the reader's own local levels), then
    /// as it is (for paper too uneven for one level; symbols along the rows
    /// only, as most pages hold none and this is their second reading), read
    /// again from the page `v` (`halved` as it was made) into the same
    /// buffer rather than kept in a second one (not without `asIsToo`). A
    /// 1-bit page is the same both ways.
    BarcodeResults ReadGrey(std::vector<uint8_t>& grey, int width, int height, bool twoLevels,
                            const platform::DibView& v, const Area& a, bool halved, bool asIsToo) const {
        const uint8_t level = twoLevels ? 128 : OtsuLevel(grey, width, height);
        if (!twoLevels)
            for (uint8_t& g : grey) g = g < level ? 0 : 255;
        BarcodeResults out = ReadAll(grey, width, height, 128, hints_);
        if (out.empty() && !twoLevels && asIsToo) {
            GreyRows(v, a, halved, grey);
            out = ReadAll(grey, width, height, level, unevenPaper_);
        }
        return out;
    }

    // Pixels around a symbol that still count as its own.
    static constexpr int kBeside = 4;

    /// Adds a symbol to `out`. Read again beside where it was read (bars the
    /// paint did not reach) it widens its first result instead; another text
    /// across a symbol already read is dropped, as one of the two readings is
    /// wrong.
    static void Add(BarcodeResults& out, BarcodeResult b) {
        const BarcodeRect& r = b.rectangle;
        auto within = [&](const BarcodeRect& q, int d) {
            return q.left < r.right + d && r.left < q.right + d && q.top < r.bottom + d && r.top < q.bottom + d;
        };
        for (BarcodeResult& o : out) {
            if (o.text == b.text && o.type == b.type && within(o.rectangle, 3 * kBeside)) {  // past the paint
                BarcodeRect& q = o.rectangle;
                q = {std::min(q.left, r.left), std::min(q.top, r.top), std::max(q.right, r.right),
                     std::max(q.bottom, r.bottom)};
                return;
            }
            if (within(o.rectangle, 0)) return;
        }
        out.push_back(std::move(b));
    }

    /// Every symbol of the image (ink below `level`). One symbol per pass,
    /// then it is painted out and the image read again: the reader's own
    /// multi-symbol search trips over its line merging.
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
            Paint(grey, width, height, b.rectangle, kBeside);
            Add(out, std::move(b));
        }
        return out;
    }

    ZXing::DecodeHints hints_;
    ZXing::DecodeHints narrowCode39_;
    ZXing::DecodeHints unevenPaper_;
    bool code39_;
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
    return std::make_unique<ZxingReader>(hints, formats.testFlag(ZXing::BarcodeFormat::Code39));
}

}  // namespace docketeer::barcode
