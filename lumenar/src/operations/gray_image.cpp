#include "operations/gray_image.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "adapters/bridge.h"
#include "ipl/bits.h"
#include "ipl/simd.h"

namespace lumenar {

namespace {

bool RectIsEmpty(const PageRect& r) { return r.right <= r.left || r.bottom <= r.top; }

/// Inverted luminance of one colour: (R div 4 + G div 2 + B div 4) XOR 255.
uint8_t InkOf(uint8_t r, uint8_t g, uint8_t b) { return static_cast<uint8_t>((r / 4 + g / 2 + b / 4) ^ 255); }
uint8_t InkOf(const RGBQUAD& q) { return InkOf(q.rgbRed, q.rgbGreen, q.rgbBlue); }

/// InkOf(v, v, v) of n grey levels: v div 4 + v div 2 + v div 4 is v with
/// its lowest two bits replaced by its second bit, which wide lanes compute
/// without a table.
LUMENAR_INLINE void InkOfGreysKernel(const uint8_t* __restrict s, uint8_t* __restrict out, int64_t n) {
    for (int64_t x = 0; x < n; ++x) out[x] = static_cast<uint8_t>(((s[x] & 0xFC) | ((s[x] >> 1) & 1)) ^ 255);
}
LUMENAR_AVX2 void InkOfGreysAvx2(const uint8_t* s, uint8_t* out, int64_t n) { InkOfGreysKernel(s, out, n); }
void InkOfGreysPlain(const uint8_t* s, uint8_t* out, int64_t n) { InkOfGreysKernel(s, out, n); }

/// Turns stored DIB rows into work-image rows (ink bright).
class RowReader {
public:
    bool Init(const CPackedDib& dib) {
        const DibSize size = dib.GetSize();
        if (dib.IsEmpty() || size.width <= 0 || size.height <= 0) return false;
        dib_ = &dib;
        width_ = size.width;
        height_ = size.height;
        bitCount_ = dib.GetBitCount();
        switch (bitCount_) {
            case 1:
                InitOneBit();
                return true;
            case 4:
            case 8:
                InitPalette();
                return true;
            case 16:
            case 24:
            case 32:
                return true;
            default:
                return false;
        }
    }

    /// Work-image row y (0 = page top) into out[0 .. width).
    void Read(int y, uint8_t* out) const { Read(y, out, 0, width_); }

    /// Columns [x0, x1) of work-image row y into out[x0 .. x1).
    void Read(int y, uint8_t* out, int x0, int x1) const {
        const uint8_t* src = dib_->View().Row(height_ - 1 - y);
        switch (bitCount_) {
            case 1: {
                int x = x0;
                for (; x < x1 && (x & 7) != 0; ++x) out[x] = lut_[(src[x >> 3] >> (7 - (x & 7))) & 1];
                for (; x + 8 <= x1; x += 8) std::memcpy(out + x, byteTable_[src[x >> 3]], 8);
                for (; x < x1; ++x) out[x] = lut_[(src[x >> 3] >> (7 - (x & 7))) & 1];
                break;
            }
            case 4:
                for (int x = x0; x < x1; ++x) out[x] = lut_[(x & 1) ? (src[x >> 1] & 0x0F) : (src[x >> 1] >> 4)];
                break;
            case 8:
                if (!greyRamp_) {
                    for (int x = x0; x < x1; ++x) out[x] = lut_[src[x]];
                } else if (x1 > x0) {
                    if (simd::HasAvx2())
                        InkOfGreysAvx2(src + x0, out + x0, x1 - x0);
                    else
                        InkOfGreysPlain(src + x0, out + x0, x1 - x0);
                }
                break;
            case 16:
                for (int x = x0; x < x1; ++x) {
                    const unsigned v = src[2 * x] | (src[2 * x + 1] << 8);
                    const unsigned b5 = v & 31, g5 = (v >> 5) & 31, r5 = (v >> 10) & 31;
                    out[x] = static_cast<uint8_t>(((2 * g5 + r5 + b5) * 2) ^ 255);
                }
                break;
            default: {
                const int bpp = bitCount_ / 8;
                if (x1 > x0) simd::InkRow(src + static_cast<int64_t>(x0) * bpp, bpp, out + x0, x1 - x0);
                break;
            }
        }
    }

    /// Adds every row's values to the histogram: 1-bit rows counted packed,
    /// 8-bit rows by palette index and then looked up, the rest converted.
    void CountRows(uint64_t (&hist)[256]) const {
        if (bitCount_ == 1) {
            for (int y = 0; y < height_; ++y) CountBitRow(y, hist);
            return;
        }
        simd::ByteCounter counter;
        if (bitCount_ == 8) {
            for (int y = 0; y < height_; ++y) counter.Add(dib_->View().Row(y), width_);
            uint64_t byIndex[256] = {};
            counter.FoldInto(byIndex);
            for (int i = 0; i < 256; ++i) hist[lut_[i]] += byIndex[i];
            return;
        }
        std::vector<uint8_t> line(static_cast<size_t>(width_));
        for (int y = 0; y < height_; ++y) {
            Read(y, line.data());
            counter.Add(line.data(), width_);
        }
        counter.FoldInto(hist);
    }

    /// Adds 1-bit row y's values to the histogram, counted packed.
    void CountBitRow(int y, uint64_t (&hist)[256]) const {
        const uint64_t ones = RowOnes(y);
        hist[lut_[1]] += ones;
        hist[lut_[0]] += static_cast<uint64_t>(width_) - ones;
    }

    /// The 1-bits among the pixels of 1-bit row y.
    uint64_t RowOnes(int y) const {
        const uint8_t* src = StoredRow(y);
        uint64_t ones = 0;
        const int whole = width_ / 8;
        for (int i = 0; i < whole; ++i) ones += bitsSet_[src[i]];
        if (const int rest = width_ % 8) {
            const unsigned mask = (0xFFu << (8 - rest)) & 0xFFu;  // padding bits are not pixels
            ones += bitsSet_[src[whole] & mask];
        }
        return ones;
    }

    /// The stored row of work-image row y (rows are stored bottom-up).
    const uint8_t* StoredRow(int y) const { return dib_->View().Row(height_ - 1 - y); }

    int width() const { return width_; }
    int height() const { return height_; }
    int bitCount() const { return bitCount_; }

    /// columns[x] += work-image value of pixel x of 1-bit row y, x < n.
    LUMENAR_INLINE void AddBitRowKernel(int y, uint32_t* __restrict columns, size_t n) const {
        const uint8_t* src = dib_->View().Row(height_ - 1 - y);
        size_t x = 0;
        for (; x + 8 <= n; x += 8) {
            const uint32_t* v = wideTable_[src[x >> 3]];
            for (int i = 0; i < 8; ++i) columns[x + i] += v[i];
        }
        for (; x < n; ++x) columns[x] += lut_[(src[x >> 3] >> (7 - (x & 7))) & 1];
    }
    LUMENAR_AVX2 void AddBitRowAvx2(int y, uint32_t* columns, size_t n) const { AddBitRowKernel(y, columns, n); }
    void AddBitRowPlain(int y, uint32_t* columns, size_t n) const { AddBitRowKernel(y, columns, n); }

    /// counts[bx] += the 1-bits of row y's block first + bx (its pixels from
    /// (first + bx) * step, step of them), bx < n; step at most 7, so eight
    /// blocks lie in one 64-bit window.
    LUMENAR_INLINE void CountBitBlocksKernel(int y, int step, uint8_t* __restrict counts, int n, int first = 0) const {
        const platform::DibView& v = dib_->View();
        const uint8_t* src = v.Row(height_ - 1 - y);
        auto window = [&](int64_t bit) { return bits::Window(src, v.stride, bit); };
        const int drop = 64 - step;
        int bx = 0;
        for (; bx + 8 <= n; bx += 8) {
            const uint64_t w = window(static_cast<int64_t>(first + bx) * step);
            for (int k = 0; k < 8; ++k)
                counts[bx + k] = static_cast<uint8_t>(counts[bx + k] + __builtin_popcountll((w << (k * step)) >> drop));
        }
        for (; bx < n; ++bx)
            counts[bx] = static_cast<uint8_t>(
                counts[bx] + __builtin_popcountll(window(static_cast<int64_t>(first + bx) * step) >> drop));
    }
    /// The same, eight blocks a word: the bits of each block summed in
    /// place, then spread one block a byte (BMI2) and added to eight counts
    /// at once (no count exceeds 49).
#if defined(__x86_64__)
    __attribute__((target("avx2,popcnt,bmi2"))) void CountBitBlocksBmi2(int y, int step, uint8_t* counts, int n) const {
        const platform::DibView& v = dib_->View();
        const uint8_t* src = v.Row(height_ - 1 - y);
        uint64_t ones = 0, bytes = 0;
        for (int k = 0; k < 8; ++k) {
            ones |= uint64_t{1} << (step * k);
            bytes |= ((uint64_t{1} << step) - 1) << (8 * k);
        }
        int bx = 0;
        for (; bx + 8 <= n; bx += 8) {
            const int64_t bit = static_cast<int64_t>(bx) * step, b = bit >> 3;
            if (b + 8 > v.stride) break;
            uint64_t w;
            std::memcpy(&w, src + b, 8);
            const uint64_t t = (__builtin_bswap64(w) << (bit & 7)) >> (64 - 8 * step);
            uint64_t c = 0;
            for (int i = 0; i < step; ++i) c += (t >> i) & ones;
            uint64_t sum;
            std::memcpy(&sum, counts + bx, 8);
            sum += __builtin_bswap64(_pdep_u64(c, bytes));
            std::memcpy(counts + bx, &sum, 8);
        }
        if (bx < n) CountBitBlocksKernel(y, step, counts + bx, n - bx, bx);
    }
#endif
    LUMENAR_AVX2 void CountBitBlocksAvx2(int y, int step, uint8_t* counts, int n) const {
        CountBitBlocksKernel(y, step, counts, n);
    }
    void CountBitBlocksPlain(int y, int step, uint8_t* counts, int n) const {
        CountBitBlocksKernel(y, step, counts, n);
    }
    /// The work-image values of 1-bit and 0-bit pixels.
    uint32_t OneValue() const { return lut_[1]; }
    uint32_t ZeroValue() const { return lut_[0]; }

private:
    /// Entries the table lacks read as the index taken for a grey level.
    void InitPalette() {
        const uint32_t n = dib_->GetPaletteEntries();
        const RGBQUAD* pal = dib_->GetPalette();
        const int levels = 1 << bitCount_;
        for (int i = 0; i < levels; ++i) {
            const uint8_t grey = static_cast<uint8_t>(i * 255 / (levels - 1));
            lut_[i] = static_cast<uint32_t>(i) < n ? InkOf(pal[i]) : InkOf(grey, grey, grey);
        }
        // Most 8-bit pages carry the plain grey ramp; their rows need no
        // lookup. Any table that reads the same takes the same path.
        greyRamp_ = bitCount_ == 8;
        for (int i = 0; i < 256 && greyRamp_; ++i) {
            const uint8_t v = static_cast<uint8_t>(i);
            greyRamp_ = lut_[i] == InkOf(v, v, v);
        }
    }

    /// The colour table decides the two values, but the ink entry is always
    /// the one the library's polarity rule calls dark (entry 0 when its blue
    /// byte is at most 128): a table whose colours disagree with that rule
    /// is read as plain black ink on white.
    void InitOneBit() {
        const uint32_t n = dib_->GetPaletteEntries();
        const RGBQUAD* pal = dib_->GetPalette();
        const bool zeroDark = n == 0 || pal[0].rgbBlue <= 128;
        uint8_t v0 = n > 0 ? InkOf(pal[0]) : 255;
        uint8_t v1 = n > 1 ? InkOf(pal[1]) : (zeroDark ? InkOf(255, 255, 255) : 255);
        if (zeroDark ? v0 <= v1 : v1 <= v0) {
            v0 = zeroDark ? 255 : 0;
            v1 = zeroDark ? 0 : 255;
        }
        lut_[0] = v0;
        lut_[1] = v1;
        for (int b = 0; b < 256; ++b) {
            bitsSet_[b] = 0;
            for (int i = 0; i < 8; ++i) {
                byteTable_[b][i] = lut_[(b >> (7 - i)) & 1];
                wideTable_[b][i] = lut_[(b >> (7 - i)) & 1];
                bitsSet_[b] = static_cast<uint8_t>(bitsSet_[b] + ((b >> i) & 1));
            }
        }
    }

    const CPackedDib* dib_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int bitCount_ = 0;
    bool greyRamp_ = false;
    uint8_t lut_[256] = {};
    uint8_t byteTable_[256][8] = {};
    uint32_t wideTable_[256][8] = {};
    uint8_t bitsSet_[256] = {};
};

}  // namespace

void CGrayImage::Clear() {
    pixels_.reset();
    size_ = 0;
    width_ = height_ = 0;
}

bool CGrayImage::Allocate(int width, int height) {
    if (width <= 0 || height <= 0) {
        Clear();
        return false;
    }
    const size_t need = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (need != size_ || !pixels_) {
        Clear();
        pixels_.reset(new (std::nothrow) uint8_t[need]);
        if (!pixels_) return false;
        size_ = need;
    }
    width_ = width;
    height_ = height;
    return true;
}

bool CGrayImage::Create(int width, int height) {
    if (!Allocate(width, height)) return false;
    std::memset(pixels_.get(), 0, size_);
    return true;
}

bool CGrayImage::LoadFromDib(const CPackedDib& dib) {
    return LoadFromDib(dib, PageRect{0, 0, dib.GetSize().width, dib.GetSize().height});
}

bool CGrayImage::LoadFromDib(const CPackedDib& dib, const PageRect& rect) {
    RowReader reader;
    const PageRect r{std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, dib.GetSize().width),
                     std::min(rect.bottom, dib.GetSize().height)};
    if (!reader.Init(dib) || RectIsEmpty(r) || !Allocate(r.right - r.left, r.bottom - r.top)) {
        Clear();
        return false;
    }
    std::vector<uint8_t> line;
    for (int y = 0; y < height_; ++y) {
        if (r.left == 0) {
            reader.Read(r.top + y, Row(y), 0, width_);
        } else {
            line.resize(static_cast<size_t>(r.right));
            reader.Read(r.top + y, line.data(), r.left, r.right);
            std::memcpy(Row(y), line.data() + r.left, static_cast<size_t>(width_));
        }
    }
    return true;
}

namespace {

constexpr double kQuotientLift = 1.0 / (1 << 30);

// out[bx] = (columns[bx * S] + .. + columns[bx * S + S - 1]) div area, for
// area up to 2^20: the quotient is at most 255 and, unless whole, at least
// 1 / area below the next integer, far more than the two roundings of
// sum * (1 / area); the small lift keeps whole quotients from landing just
// under themselves. S fixed, so the loop runs in wide lanes.
template <int S>
LUMENAR_INLINE void BlockRowKernel(const uint32_t* __restrict columns, int width, double inverse,
                                   uint8_t* __restrict out) {
    for (int bx = 0; bx < width; ++bx) {
        uint32_t sum = 0;
        for (int i = 0; i < S; ++i) sum += columns[bx * S + i];
        out[bx] = static_cast<uint8_t>(static_cast<int32_t>(static_cast<double>(sum) * inverse + kQuotientLift));
    }
}

/// out[bx] = (base + slope * counts[bx]) div area, inverse = 1 / area: the
/// mean of a block of two-valued pixels from its count of 1-bits, the
/// quotient taken as BlockRowKernel takes it.
LUMENAR_INLINE void CountMeansKernel(const uint8_t* __restrict counts, int width, int32_t base, int32_t slope,
                                     double inverse, uint8_t* __restrict out) {
    for (int bx = 0; bx < width; ++bx)
        out[bx] = static_cast<uint8_t>(
            static_cast<int32_t>(static_cast<double>(base + slope * counts[bx]) * inverse + kQuotientLift));
}
LUMENAR_AVX2 void CountMeansAvx2(const uint8_t* counts, int width, int32_t base, int32_t slope, double inverse,
                                 uint8_t* out) {
    CountMeansKernel(counts, width, base, slope, inverse, out);
}
void CountMeansPlain(const uint8_t* counts, int width, int32_t base, int32_t slope, double inverse, uint8_t* out) {
    CountMeansKernel(counts, width, base, slope, inverse, out);
}

/// out[bx] = sums[bx] div 9.
LUMENAR_INLINE void NinthsKernel(const uint16_t* __restrict sums, int width, uint8_t* __restrict out) {
    for (int bx = 0; bx < width; ++bx) out[bx] = static_cast<uint8_t>(sums[bx] / 9);
}
LUMENAR_AVX2 void NinthsAvx2(const uint16_t* sums, int width, uint8_t* out) { NinthsKernel(sums, width, out); }
void NinthsPlain(const uint16_t* sums, int width, uint8_t* out) { NinthsKernel(sums, width, out); }

LUMENAR_INLINE bool BlockRow(const uint32_t* columns, int width, int stepX, double inverse, uint8_t* out) {
    switch (stepX) {
        case 2:
            BlockRowKernel<2>(columns, width, inverse, out);
            return true;
        case 3:
            BlockRowKernel<3>(columns, width, inverse, out);
            return true;
        case 4:
            BlockRowKernel<4>(columns, width, inverse, out);
            return true;
        case 5:
            BlockRowKernel<5>(columns, width, inverse, out);
            return true;
        case 6:
            BlockRowKernel<6>(columns, width, inverse, out);
            return true;
        case 7:
            BlockRowKernel<7>(columns, width, inverse, out);
            return true;
        default:
            return false;
    }
}
LUMENAR_AVX2 bool BlockRowAvx2(const uint32_t* columns, int width, int stepX, double inverse, uint8_t* out) {
    return BlockRow(columns, width, stepX, inverse, out);
}
bool BlockRowPlain(const uint32_t* columns, int width, int stepX, double inverse, uint8_t* out) {
    return BlockRow(columns, width, stepX, inverse, out);
}

/// columns[x] += line[x] for n columns.
LUMENAR_INLINE void AddLineKernel(uint32_t* __restrict columns, const uint8_t* __restrict line, size_t n) {
    for (size_t x = 0; x < n; ++x) columns[x] += line[x];
}
LUMENAR_AVX2 void AddLineAvx2(uint32_t* columns, const uint8_t* line, size_t n) { AddLineKernel(columns, line, n); }
void AddLinePlain(uint32_t* columns, const uint8_t* line, size_t n) { AddLineKernel(columns, line, n); }

/// out[x] = the mean of the 2 x 2 block of rows a and b at column 2x, x < n.
LUMENAR_INLINE void HalveKernel(const uint8_t* __restrict a, const uint8_t* __restrict b, uint8_t* __restrict out,
                                int n) {
    for (int x = 0; x < n; ++x) out[x] = static_cast<uint8_t>((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1]) >> 2);
}
LUMENAR_AVX2 void HalveAvx2(const uint8_t* a, const uint8_t* b, uint8_t* out, int n) { HalveKernel(a, b, out, n); }
void HalvePlain(const uint8_t* a, const uint8_t* b, uint8_t* out, int n) { HalveKernel(a, b, out, n); }

/// Fills `dst` (already sized) with integer means of stepX x stepY blocks;
/// addRow(columns, y, n) adds source row y from the blocks' left edge to
/// the n column sums.
template <typename AddRow>
void BlockMeansOf(CGrayImage& dst, int stepX, int stepY, AddRow addRow) {
    const uint64_t area = static_cast<uint64_t>(stepX) * static_cast<uint64_t>(stepY);
    const double inverse = 1.0 / static_cast<double>(area);
    const bool smallArea = area <= (uint64_t{1} << 20);
    const bool avx2 = simd::HasAvx2();
    // A column of one block holds at most 2^18 * 255 < 2^32.
    std::vector<uint32_t> columns(static_cast<size_t>(dst.Width()) * stepX);
    for (int by = 0; by < dst.Height(); ++by) {
        std::fill(columns.begin(), columns.end(), 0u);
        for (int j = 0; j < stepY; ++j) addRow(columns.data(), by * stepY + j, columns.size());
        uint8_t* out = dst.Row(by);
        if (smallArea && (avx2 ? BlockRowAvx2(columns.data(), dst.Width(), stepX, inverse, out)
                               : BlockRowPlain(columns.data(), dst.Width(), stepX, inverse, out)))
            continue;
        for (int bx = 0; bx < dst.Width(); ++bx) {
            uint64_t sum = 0;
            for (int i = 0; i < stepX; ++i) sum += columns[static_cast<size_t>(bx) * stepX + i];
            out[bx] = static_cast<uint8_t>(sum / area);
        }
    }
}

}  // namespace

/// BlockMeansOf with readRow(y) giving source row y from the blocks' left edge.
template <typename ReadRow>
void BlockMeans(CGrayImage& dst, int stepX, int stepY, ReadRow readRow) {
    const bool avx2 = simd::HasAvx2();
    BlockMeansOf(dst, stepX, stepY, [&](uint32_t* columns, int y, size_t n) {
        if (avx2)
            AddLineAvx2(columns, readRow(y), n);
        else
            AddLinePlain(columns, readRow(y), n);
    });
}

// 1-bit pages reduced by up to this step count the bits of each block.
constexpr int kMostCountedStep = 7;

bool CGrayImage::LoadFromDibReduced(const CPackedDib& dib, int step) {
    if (step <= 1) return LoadFromDib(dib);
    RowReader reader;
    if (!reader.Init(dib) || !Allocate(reader.width() / step, reader.height() / step)) {
        Clear();
        return false;
    }
    if (reader.bitCount() == 1 && step <= kMostCountedStep) {
        // A block of two-valued pixels: its mean follows from its count of
        // 1-bits, and eight blocks of a row are counted from one word.
        const int area = step * step;
        const int32_t base = area * static_cast<int32_t>(reader.ZeroValue());
        const int32_t slope = static_cast<int32_t>(reader.OneValue()) - static_cast<int32_t>(reader.ZeroValue());
        const double inverse = 1.0 / area;
#if defined(__x86_64__)
        static const bool bmi2 = __builtin_cpu_supports("bmi2") && simd::HasAvx2();
#endif
        const bool avx2 = simd::HasAvx2();
        std::vector<uint8_t> counts(static_cast<size_t>(width_));
        for (int by = 0; by < height_; ++by) {
            std::fill(counts.begin(), counts.end(), uint8_t{0});
            for (int j = 0; j < step; ++j) {
#if defined(__x86_64__)
                if (bmi2) {
                    reader.CountBitBlocksBmi2(by * step + j, step, counts.data(), width_);
                    continue;
                }
#endif
                if (avx2)
                    reader.CountBitBlocksAvx2(by * step + j, step, counts.data(), width_);
                else
                    reader.CountBitBlocksPlain(by * step + j, step, counts.data(), width_);
            }
            if (avx2)
                CountMeansAvx2(counts.data(), width_, base, slope, inverse, Row(by));
            else
                CountMeansPlain(counts.data(), width_, base, slope, inverse, Row(by));
        }
        return true;
    }
    if (reader.bitCount() == 1) {
        // 1-bit rows go into the column sums eight pixels at a time, each
        // byte through a table of its eight work-image values.
        const bool avx2 = simd::HasAvx2();
        BlockMeansOf(*this, step, step, [&](uint32_t* columns, int y, size_t n) {
            if (avx2)
                reader.AddBitRowAvx2(y, columns, n);
            else
                reader.AddBitRowPlain(y, columns, n);
        });
        return true;
    }
    std::vector<uint8_t> line(static_cast<size_t>(reader.width()));
    if (step == 3) {
        const bool avx2 = simd::HasAvx2();
        // The common step (a 300-dpi page): each row's blocks of three
        // summed straight away, nine values at most 255 held in 16 bits.
        std::vector<uint16_t> sums(static_cast<size_t>(width_));
        for (int by = 0; by < height_; ++by) {
            std::fill(sums.begin(), sums.end(), uint16_t{0});
            for (int j = 0; j < 3; ++j) {
                reader.Read(3 * by + j, line.data(), 0, 3 * width_);
                simd::AddTriples(line.data(), sums.data(), width_);
            }
            if (avx2)
                NinthsAvx2(sums.data(), width_, Row(by));
            else
                NinthsPlain(sums.data(), width_, Row(by));
        }
        return true;
    }
    BlockMeans(*this, step, step, [&](int y) {
        reader.Read(y, line.data());
        return line.data();
    });
    return true;
}

bool CGrayImage::Downsample(const CGrayImage& src, const PageRect& rect, int stepX, int stepY) {
    if (&src == this || stepX <= 0 || stepY <= 0 || src.IsEmpty()) {
        if (&src != this) Clear();
        return false;
    }
    const PageRect r = src.Clip(rect);
    if (!Allocate((r.right - r.left) / stepX, (r.bottom - r.top) / stepY)) return false;
    if (stepX == 2 && stepY == 2) {
        // The deskew search's chain of halved copies: no column sums.
        const bool avx2 = simd::HasAvx2();
        for (int y = 0; y < height_; ++y) {
            const uint8_t* a = src.Row(r.top + 2 * y) + r.left;
            const uint8_t* b = src.Row(r.top + 2 * y + 1) + r.left;
            avx2 ? HalveAvx2(a, b, Row(y), width_) : HalvePlain(a, b, Row(y), width_);
        }
        return true;
    }
    BlockMeans(*this, stepX, stepY, [&](int y) { return src.Row(r.top + y) + r.left; });
    return true;
}

PageRect CGrayImage::Clip(const PageRect& rect) const {
    if (RectIsEmpty(rect)) return PageRect{0, 0, width_, height_};
    PageRect r{std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, width_),
               std::min(rect.bottom, height_)};
    if (RectIsEmpty(r)) return PageRect{0, 0, 0, 0};
    return r;
}

void CGrayImage::Binarize(int level) { Binarize(level, PageRect{}); }

void CGrayImage::Binarize(int level, const PageRect& rect) {
    if (IsEmpty()) return;
    const PageRect r = Clip(rect);
    for (int y = r.top; y < r.bottom; ++y) {
        uint8_t* p = Row(y);
        for (int x = r.left; x < r.right; ++x) p[x] = p[x] < level ? 0 : 255;
    }
}

void CGrayImage::Histogram(const PageRect& rect, uint64_t (&hist)[256], uint64_t* count) const {
    std::fill(std::begin(hist), std::end(hist), 0u);
    *count = 0;
    if (IsEmpty()) return;
    const PageRect r = Clip(rect);
    for (int y = r.top; y < r.bottom; ++y) {
        const uint8_t* p = Row(y);
        for (int x = r.left; x < r.right; ++x) ++hist[p[x]];
    }
    *count = static_cast<uint64_t>(r.right - r.left) * static_cast<uint64_t>(r.bottom - r.top);
}

int OtsuThresholdOf(const uint64_t (&hist)[256], uint64_t n) {
    if (n == 0) return 0;
    double p[256];
    for (int i = 0; i < 256; ++i) p[i] = static_cast<double>(hist[i]) / static_cast<double>(n);
    double omega[256], mu[256];
    omega[0] = p[0];
    mu[0] = 0;
    for (int i = 1; i < 256; ++i) {
        omega[i] = omega[i - 1] + p[i];
        mu[i] = mu[i - 1] + i * p[i];
    }
    const double muT = mu[255];
    int best = 0;
    double bestSigma = -1;
    for (int i = 0; i < 255; ++i) {
        double sigma = 0;
        if (omega[i] != 0 && omega[i] != 1) {
            const double t = muT * omega[i] - mu[i];
            sigma = t * t / (omega[i] * (1 - omega[i]));
        }
        if (sigma > bestSigma) {
            bestSigma = sigma;
            best = i;
        }
    }
    return best;
}

int IterativeThresholdOf(const uint64_t (&hist)[256], uint64_t n) {
    if (n < 1) return 128;
    double total = 0;
    for (int i = 0; i < 256; ++i) total += static_cast<double>(hist[i]) * i;
    int t = static_cast<int>(total / static_cast<double>(n) + 0.5);
    // The iteration settles within a few rounds; the bound only keeps a
    // histogram that would make it cycle from hanging the caller.
    for (int round = 0; round < 256; ++round) {
        double c1 = 0, s1 = 0, c2 = 0, s2 = 0;
        for (int i = 0; i <= t; ++i) {
            c1 += static_cast<double>(hist[i]);
            s1 += static_cast<double>(hist[i]) * i;
        }
        for (int i = t + 1; i < 256; ++i) {
            c2 += static_cast<double>(hist[i]);
            s2 += static_cast<double>(hist[i]) * i;
        }
        const double m1 = c1 > 0.9 ? s1 / c1 : t;
        const double m2 = (t < 255 && c2 > 0.9) ? s2 / c2 : t;
        const int next = static_cast<int>((m1 + m2 + 1) * 0.5);
        if (next == t) break;
        t = next;
    }
    return t;
}

int CGrayImage::OtsuThreshold(const PageRect& rect) const {
    uint64_t hist[256];
    uint64_t n = 0;
    Histogram(rect, hist, &n);
    return OtsuThresholdOf(hist, n);
}

int CGrayImage::IterativeThreshold(const PageRect& rect) const {
    uint64_t hist[256];
    uint64_t n = 0;
    Histogram(rect, hist, &n);
    return IterativeThresholdOf(hist, n);
}

bool WorkImageHistogram(const CPackedDib& dib, uint64_t (&hist)[256], uint64_t* count) {
    std::fill(std::begin(hist), std::end(hist), 0u);
    *count = 0;
    RowReader reader;
    if (!reader.Init(dib)) return false;
    reader.CountRows(hist);
    *count = static_cast<uint64_t>(reader.width()) * static_cast<uint64_t>(reader.height());
    return true;
}

void CGrayImage::Profile(const PageRect& rect, char kind, std::vector<float>& out) const {
    const PageRect q = RectIsEmpty(rect) ? PageRect{0, 0, width_, height_} : rect;
    const PageRect r = Clip(q);
    const bool rows = kind == 'h';
    out.assign(static_cast<size_t>(rows ? q.bottom - q.top : q.right - q.left), 0.0f);
    if (IsEmpty() || RectIsEmpty(r)) return;
    for (int y = r.top; y < r.bottom; ++y) {
        const uint8_t* p = Row(y);
        if (rows) {
            float sum = 0;
            for (int x = r.left; x < r.right; ++x) sum += p[x];
            out[static_cast<size_t>(y - q.top)] = sum;
        } else {
            float* o = out.data() + (r.left - q.left);
            for (int x = r.left; x < r.right; ++x) o[x - r.left] += p[x];
        }
    }
}

void CGrayImage::ShearedRowProfile(const PageRect& rect, char kind, std::vector<float>& out, double slope) const {
    const PageRect q = RectIsEmpty(rect) ? PageRect{0, 0, width_, height_} : rect;
    out.assign(static_cast<size_t>(q.bottom - q.top), 0.0f);
    const PageRect r = Clip(q);
    if (kind != 'h' || IsEmpty() || RectIsEmpty(r)) return;
    const int64_t rows = r.bottom - r.top;
    const double xc = (static_cast<double>(q.left) + q.right) * 0.5;
    float* o = out.data() + (r.top - q.top);
    for (int x = r.left; x < r.right; ++x) {
        int64_t start = RoundToInt64((x - xc) * slope) % rows;
        if (start < 0) start += rows;
        for (int64_t i = 0; i < rows; ++i) {
            int64_t y = start + i;
            if (y >= rows) y -= rows;
            o[i] += Row(static_cast<int>(r.top + y))[x];
        }
    }
}

void CGrayImage::Rotate(double degrees, int cx, int cy) {
    if (std::fabs(degrees) < 0.05 || IsEmpty()) return;
    CGrayImage src;
    if (!src.Allocate(width_, height_)) return;
    std::memcpy(src.Data(), Data(), size_);
    const double a = degrees * 0.0174532925;
    const double c = std::cos(a), s = std::sin(a);
    auto at = [&](int64_t x, int64_t y) -> int {
        return (x < 0 || y < 0 || x >= width_ || y >= height_) ? 0 : src.At(static_cast<int>(x), static_cast<int>(y));
    };
    for (int y = 0; y < height_; ++y) {
        uint8_t* out = Row(y);
        const double dy = y - cy;
        for (int x = 0; x < width_; ++x) {
            const double dx = x - cx;
            // Source of an output pixel: the inverse (counter-clockwise) turn.
            const double sx = cx + dx * c + dy * s;
            const double sy = cy - dx * s + dy * c;
            const double fx = std::floor(sx), fy = std::floor(sy);
            const int64_t x0 = static_cast<int64_t>(fx), y0 = static_cast<int64_t>(fy);
            const int p00 = at(x0, y0), p10 = at(x0 + 1, y0);
            const int p01 = at(x0, y0 + 1), p11 = at(x0 + 1, y0 + 1);
            if (p00 == p10 && p00 == p01 && p00 == p11) {
                out[x] = static_cast<uint8_t>(p00);
                continue;
            }
            const double wx = sx - fx, wy = sy - fy;
            const double top = p00 + (p10 - p00) * wx;
            const double bottom = p01 + (p11 - p01) * wx;
            out[x] = static_cast<uint8_t>(top + (bottom - top) * wy);
        }
    }
}

namespace {

/// How many profile entries from the edge belong to a dark border: the
/// solid part (entries at least `solid`) and, after one more entry, the
/// ragged part that still holds at least `ragged` and changes by at most
/// `ragged` from entry to entry.
int BorderDepth(const std::vector<float>& profile, bool fromEnd, int64_t solid, int64_t ragged) {
    const int n = static_cast<int>(profile.size());
    auto entry = [&](int i) { return static_cast<double>(profile[static_cast<size_t>(fromEnd ? n - 1 - i : i)]); };
    int count = 0;
    while (count < n && entry(count) >= static_cast<double>(solid)) ++count;
    if (count == 0 || count >= n) return count;
    ++count;
    while (count < n) {
        const int64_t change = std::llabs(static_cast<int64_t>(entry(count) - entry(count - 1)));
        if (change > ragged || entry(count) < static_cast<double>(ragged)) break;
        ++count;
    }
    return count;
}

}  // namespace

namespace {

/// The four edge bands the border search reads: height / 40 rows at the top
/// and bottom, width / 40 columns at each side.
struct BorderBands {
    PageRect top, bottom, left, right;
};
BorderBands BandsOf(int W, int H) {
    const int rowsBand = H / 40, colsBand = W / 40;
    return {PageRect{0, 0, W, rowsBand}, PageRect{0, H - rowsBand, W, H}, PageRect{0, 0, colsBand, H},
            PageRect{W - colsBand, 0, W, H}};
}

/// Depth of the dark border along a band's profile of binarized pixels, on a
/// page `side` pixels across the band.
int ProfileDepth(const std::vector<float>& profile, bool fromEnd, int64_t percent, int64_t side) {
    return BorderDepth(profile, fromEnd, percent * side * 255 / 100, percent * side * 255 / 200);
}

/// Depth of the dark border in a binarized band of `image` (rows: kind 'h';
/// columns: 'v') of a page `side` pixels across the band's profile.
int BandDepth(const CGrayImage& image, const PageRect& band, char kind, bool fromEnd, int64_t percent, int64_t side,
              std::vector<float>& profile) {
    if (RectIsEmpty(band)) return 0;
    image.Profile(band, kind, profile);
    return ProfileDepth(profile, fromEnd, percent, side);
}

/// The part of a W x H page inside borders of the given depths.
PageRect InsideBorders(int W, int H, int top, int bottom, int left, int right) {
    PageRect out{0, 0, W, H};
    if (top > 0) out.top = top + 3;
    if (bottom > 0) out.bottom = H - bottom - 3;
    if (left > 0) out.left = left + 3;
    if (right > 0) out.right = W - right - 3;
    return out;
}

/// Sides up to which the profile of a band of binarized pixels (0 or 255)
/// sums exactly in single precision: 255 x side below 2^24.
constexpr int kExactProfileSide = 65535;

/// counts[i] = the 1-bits of column x0 + i over every row of a 1-bit page,
/// i < n: eight columns a byte of bits, in byte counters emptied every 255
/// rows.
void ColumnOnes(const RowReader& reader, int x0, int n, std::vector<uint32_t>& counts) {
    const int lead = x0 % 8, bytes = (lead + n + 7) / 8;
    counts.assign(static_cast<size_t>(n), 0);
    std::vector<uint64_t> packed(static_cast<size_t>(bytes), 0);
    auto empty = [&] {
        for (int k = 0; k < bytes; ++k) {
            for (int i = 0; i < 8; ++i) {
                const int c = 8 * k + i - lead;
                if (c >= 0 && c < n)
                    counts[static_cast<size_t>(c)] += (packed[static_cast<size_t>(k)] >> (8 * i)) & 0xFF;
            }
            packed[static_cast<size_t>(k)] = 0;
        }
    };
    for (int y = 0; y < reader.height(); ++y) {
        const uint8_t* row = reader.StoredRow(y) + x0 / 8;
        for (int k = 0; k < bytes; ++k) packed[static_cast<size_t>(k)] += simd::kBitBytes.v[row[k]];
        if (y % 255 == 254) empty();
    }
    empty();
}

/// FindPageBorders of a 1-bit page: a binarized pixel is 255 exactly where
/// its bit's work-image value reaches the level, so every profile entry is
/// 255 times a count of bits, counted packed.
PageRect BitPageBorders(const RowReader& reader, int level, int percent) {
    const int W = reader.width(), H = reader.height();
    const bool zeroDark = static_cast<int>(reader.ZeroValue()) >= level;
    const bool oneDark = static_cast<int>(reader.OneValue()) >= level;
    auto dark = [&](int64_t ones, int64_t n) { return (oneDark ? ones : 0) + (zeroDark ? n - ones : 0); };
    const BorderBands b = BandsOf(W, H);
    std::vector<float> profile;
    auto rows = [&](const PageRect& band, bool fromEnd) {
        if (RectIsEmpty(band)) return 0;
        profile.resize(static_cast<size_t>(band.bottom - band.top));
        for (int y = band.top; y < band.bottom; ++y)
            profile[static_cast<size_t>(y - band.top)] =
                static_cast<float>(255 * dark(static_cast<int64_t>(reader.RowOnes(y)), W));
        return ProfileDepth(profile, fromEnd, percent, W);
    };
    std::vector<uint32_t> ones;
    auto columns = [&](const PageRect& band, bool fromEnd) {
        if (RectIsEmpty(band)) return 0;
        ColumnOnes(reader, band.left, band.right - band.left, ones);
        profile.resize(ones.size());
        for (size_t i = 0; i < ones.size(); ++i) profile[i] = static_cast<float>(255 * dark(ones[i], H));
        return ProfileDepth(profile, fromEnd, percent, H);
    };
    return InsideBorders(W, H, rows(b.top, false), rows(b.bottom, true), columns(b.left, false),
                         columns(b.right, true));
}

}  // namespace

void CGrayImage::FindBorders(int level, int percent, PageRect* out) {
    if (out == nullptr) return;
    *out = PageRect{0, 0, width_, height_};
    if (IsEmpty()) return;
    const int W = width_, H = height_;
    const BorderBands b = BandsOf(W, H);
    // Only the edge bands are ever read; the middle of the page stays as it was.
    Binarize(level, b.top);
    Binarize(level, b.bottom);
    Binarize(level, b.left);
    Binarize(level, b.right);
    std::vector<float> profile;
    *out = InsideBorders(W, H, BandDepth(*this, b.top, 'h', false, percent, W, profile),
                         BandDepth(*this, b.bottom, 'h', true, percent, W, profile),
                         BandDepth(*this, b.left, 'v', false, percent, H, profile),
                         BandDepth(*this, b.right, 'v', true, percent, H, profile));
}

bool FindPageBorders(const CPackedDib& dib, int level, int percent, PageRect* out) {
    const int W = dib.GetSize().width, H = dib.GetSize().height;
    if (dib.IsEmpty() || W <= 0 || H <= 0) return false;
    if (dib.GetBitCount() == 1 && W <= kExactProfileSide && H <= kExactProfileSide) {
        RowReader reader;
        if (!reader.Init(dib)) return false;
        const PageRect inside = BitPageBorders(reader, level, percent);
        if (out != nullptr) *out = inside;
        return true;
    }
    const BorderBands b = BandsOf(W, H);
    std::vector<float> profile;
    // Each band is a work image of its own, so the page's middle is never
    // converted; a band is binarized whole and profiled as FindBorders does.
    auto depth = [&](const PageRect& band, char kind, bool fromEnd, int64_t side, bool* ok) {
        if (RectIsEmpty(band)) return 0;
        CGrayImage image;
        if (!image.LoadFromDib(dib, band)) {
            *ok = false;
            return 0;
        }
        image.Binarize(level);
        return BandDepth(image, PageRect{0, 0, image.Width(), image.Height()}, kind, fromEnd, percent, side, profile);
    };
    bool ok = true;
    const int top = depth(b.top, 'h', false, W, &ok);
    const int bottom = depth(b.bottom, 'h', true, W, &ok);
    const int left = depth(b.left, 'v', false, H, &ok);
    const int right = depth(b.right, 'v', true, H, &ok);
    if (!ok) return false;
    if (out != nullptr) *out = InsideBorders(W, H, top, bottom, left, right);
    return true;
}

}  // namespace lumenar
