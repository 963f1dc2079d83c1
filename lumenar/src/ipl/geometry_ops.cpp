// Rotation and mirroring.
//
// iplRotate maps every destination pixel back into the source (inverse
// mapping, so there are no holes) with 32.32 fixed-point coordinates that
// advance by a constant step along a row; the part of each row that lands
// inside the source region is found first, so the inner loops carry no
// bounds checks. Angles that are whole multiples of 90 degrees use exact
// 0/1 sines and cosines, which makes quarter and half turns exact copies.
//
// 1-bit images are always sampled nearest: a bilinear weighting of two-level
// pixels thresholded at one half picks the nearest pixel in all but tie
// cases, at several times the cost, and smooths nothing.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "bits.h"
#include "ipl.h"
#include "simd.h"

namespace lumenar {

namespace {

constexpr int kFrac = 32;
constexpr int64_t kOne = int64_t{1} << kFrac;
constexpr int64_t kHalf = kOne / 2;
constexpr int kChunk = 256;    // destination columns per pass of a band of rows
constexpr int kLeastRun = 48;  // shorter bilinear runs of a small turn go by blocks of pixels

inline int64_t ToFixed(double v) { return static_cast<int64_t>(std::llround(v * static_cast<double>(kOne))); }

// t range [t0, t1) within [0, n) for which lo <= round(A + t D) <= hi, with
// round(v) = (v + half) >> 32.
void ValidSpan(int64_t a, int64_t d, int lo, int hi, int n, int* t0, int* t1) {
    auto ok = [&](int64_t t) {
        const int64_t r = (a + t * d + kHalf) >> kFrac;
        return r >= lo && r <= hi;
    };
    if (d == 0) {
        *t0 = 0;
        *t1 = ok(0) ? n : 0;
        return;
    }
    const double fa = static_cast<double>(a) / kOne, fd = static_cast<double>(d) / kOne;
    double ta = (lo - 0.5 - fa) / fd, tb = (hi + 0.5 - fa) / fd;
    if (ta > tb) std::swap(ta, tb);
    int64_t s = static_cast<int64_t>(std::ceil(ta)) - 1, e = static_cast<int64_t>(std::floor(tb)) + 1;
    if (s < 0) s = 0;
    if (e > n - 1) e = n - 1;
    while (s <= e && !ok(s)) ++s;
    while (e >= s && !ok(e)) --e;
    *t0 = static_cast<int>(s);
    *t1 = static_cast<int>(e + 1);
}

inline int Bit(const uint8_t* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

struct RotateJob {
    const IplImage* src;
    IplImage* dst;
    IplRect sr, dr;
    int64_t dxdt, dydt;  // source step per destination column
    double c, s, xShift, yShift;
    bool runs;               // nearest with the source advancing about one column per column
    bool smallTurn = false;  // linear, by a few degrees: long runs of one source row pair
    int fill = -1;           // >= 0: value for the pixels outside each row's covered span
};

// Destination row pixels [a, b) set to the job's fill value.
inline void FillSpan(const RotateJob& j, uint8_t* drow, int ns, int a, int b) {
    if (a >= b) return;
    if (ns == 0)
        bits::SetBits(drow, int64_t{j.dr.x} + a, b - a, j.fill != 0);
    else
        std::memset(drow + (int64_t{j.dr.x} + a) * ns, Sat8(j.fill), static_cast<size_t>(b - a) * ns);
}

// Steps of a fixed-point coordinate (32.32, step d per pixel) until its
// floor changes: an estimate through the step's reciprocal, made exact by
// integer comparisons, sparing a 64-bit division per run.
class CellSteps {
public:
    explicit CellSteps(int64_t d) : d_(d), inverse_(d == 0 ? 0.0 : 1.0 / static_cast<double>(d)) {}

    LUMENAR_INLINE int64_t FloorChange(int64_t v) const {
        if (d_ == 0) return INT64_MAX;
        const int64_t f = v >> kFrac;
        // The first value outside the current cell, above it or below it.
        const int64_t bound = d_ > 0 ? (f + 1) << kFrac : (f << kFrac) - 1;
        const double est = static_cast<double>(bound - v) * inverse_;
        if (!(est < 1e15)) return d_ > 0 ? (bound - v + d_ - 1) / d_ : (v - bound - d_ - 1) / -d_;
        auto past = [&](int64_t k) { return d_ > 0 ? v + k * d_ >= bound : v + k * d_ <= bound; };
        int64_t n = std::max<int64_t>(1, static_cast<int64_t>(est));
        while (!past(n)) ++n;
        while (n > 1 && past(n - 1)) --n;
        return n;
    }
    /// Steps until round(v) changes.
    LUMENAR_INLINE int64_t RoundChange(int64_t v) const { return FloorChange(v + kHalf); }

private:
    int64_t d_;
    double inverse_;
};

// The positions along a row where round(v) changes, v a 32.32 coordinate
// stepping by d per position, one after another, exact and without a
// division each: right after a change the distance to the next cell edge is
// more than 2^32 - |d| and at most 2^32, so the next change comes q or q + 1
// positions later, told apart by how far past its edge the last one landed.
class RoundChanges {
public:
    /// v at position t.
    RoundChanges(int64_t v, int64_t d, int64_t t) {
        if (d == 0) return;
        step_ = d > 0 ? d : -d;
        const int64_t w = v + kHalf, f = w >> kFrac;
        const int64_t dist = d > 0 ? ((f + 1) << kFrac) - w : w - (f << kFrac) + 1;  // in (0, 2^32]
        const int64_t left = (dist + step_ - 1) / step_;
        next_ = t + left;
        over_ = left * step_ - dist;  // in [0, |d|)
        q_ = kOne / step_;            // = ceil((2^32 - |d| + 1) / |d|)
        longAbove_ = kOne - q_ * step_;
        afterLong_ = step_ - longAbove_;
    }
    /// The first position with the next value.
    LUMENAR_INLINE int64_t next() const { return next_; }
    /// On to the change after it.
    LUMENAR_INLINE void Pass() {
        // The next edge is 2^32 - over away: q steps reach it unless over < 2^32 - q |d|.
        const bool longer = over_ < longAbove_;
        next_ += q_ + longer;
        over_ += longer ? afterLong_ : -longAbove_;
    }

private:
    int64_t step_ = 0, over_ = 0, q_ = 0, longAbove_ = 0, afterLong_ = 0;
    int64_t next_ = int64_t{1} << 62;  // never
};

// 64 bits of a row from byte 8m, in row byte order; the row's last word may
// be half outside it (rows are padded to 4 bytes only).
LUMENAR_INLINE uint64_t RowWord(const uint8_t* row, int64_t rowBytes, int64_t m) {
    uint64_t w = 0;
    if (8 * m + 8 <= rowBytes) {
        std::memcpy(&w, row + 8 * m, 8);
    } else {
        uint32_t h;
        std::memcpy(&h, row + 8 * m, 4);
        w = h;  // the first four bytes, in memory order on a little-endian machine
    }
    return w;
}

// Masks of the bits of a 64-bit row word (in row byte order) from bit k on.
struct BitsFrom {
    uint64_t mask[64];
    constexpr BitsFrom() : mask() {
        for (int k = 0; k < 64; ++k) {
            const uint64_t m = ~uint64_t{0} >> k;
            uint64_t swapped = 0;
            for (int b = 0; b < 8; ++b) swapped |= ((m >> (8 * b)) & 0xFF) << (8 * (7 - b));
            mask[k] = swapped;
        }
    }
};
inline constexpr BitsFrom kBitsFrom{};

// 1-bit nearest sampling by runs: along a run the source row stays the same
// and the column advances by one per pixel. The source column less the
// destination column changes seldom (every 1 / (1 - cos) pixels), so between
// its changes (a piece) the destination row is the source bits at their own
// positions, taken from a row that changes at each run end: the piece is
// put together at source positions 64 bits at a time (one word per source
// row it meets) and then goes into place with one shifted copy. Run ends
// come from RoundChanges, exactly where per-pixel rounding puts them.
void BitRuns(const RotateJob& j, int64_t x, int64_t y, int t0, int t1, uint8_t* drow, uint64_t* comp) {
    x += t0 * j.dxdt;
    y += t0 * j.dydt;
    RoundChanges rowChanges(y, j.dydt, t0), offChanges(x, j.dxdt - kOne, t0);  // round(x) - t changes with x - t
    const int64_t rowBytes = j.src->widthStep, rowStep = j.dydt > 0 ? rowBytes : -rowBytes;
    const uint8_t* row = j.src->Row(static_cast<int>((y + kHalf) >> kFrac));
    int64_t off = ((x + kHalf) >> kFrac) - t0;  // source column less destination column
    const int64_t offStep = j.dxdt - kOne > 0 ? 1 : -1;
    // The source rows come into use a few at a time at one end of the
    // destination row and stay in use for the next rows: the row a few
    // ahead is fetched now, which the diagonal walk would not get from the
    // hardware prefetcher.
    const int64_t lastY = y + (t1 - 1 - t0) * j.dydt;
    const int ahead = static_cast<int>(((j.dydt > 0 ? lastY : y) + kHalf) >> kFrac) + 3;
    if (ahead < j.sr.y + j.sr.height) {
        const uint8_t* r = j.src->Row(ahead);
        for (int64_t b = j.sr.x / 8; b < (int64_t{j.sr.x} + j.sr.width + 7) / 8; b += 64) __builtin_prefetch(r + b);
    }
    for (int t = t0; t < t1;) {
        const int pe = offChanges.next() < t1 ? static_cast<int>(offChanges.next()) : t1;
        const int64_t s0 = t + off, s1 = pe + off;  // the piece at source positions
        int64_t change = rowChanges.next() + off;   // the next run's start
        // Word m of the piece ending at `end`: bits from each run start on
        // come from the next row. Only the piece's last word can be the
        // row's last, which may be half outside it.
        auto word = [&](int64_t m, int64_t end, auto load) {
            uint64_t w = load(row, m);
            while (change < end) {
                row += rowStep;
                w ^= (w ^ load(row, m)) & kBitsFrom.mask[change & 63];
                rowChanges.Pass();
                change = rowChanges.next() + off;
            }
            comp[m] = w;
        };
        const int64_t mLast = (s1 - 1) >> 6;
        auto whole = [](const uint8_t* r, int64_t m) {
            uint64_t w;
            std::memcpy(&w, r + 8 * m, 8);
            return w;
        };
        for (int64_t m = s0 >> 6; m < mLast; ++m) word(m, m * 64 + 64, whole);
        word(mLast, s1, [rowBytes](const uint8_t* r, int64_t m) { return RowWord(r, rowBytes, m); });
        bits::CopyBits(reinterpret_cast<const uint8_t*>(comp), s0, drow, j.dr.x + t, pe - t);
        // The next piece starts with the next column offset (unless the row ended).
        if (pe == offChanges.next()) {
            off += offStep;
            offChanges.Pass();
        }
        t = pe;
    }
}

// Nearest sampling of byte images by runs: along a run the source row stays
// the same and the column advances by exactly one, so the run is one copy.
// Near-level turns (deskewing) have runs of 1 / sin(angle) pixels.
template <int NS>
void NearestRuns(const RotateJob& j, int64_t x, int64_t y, int t0, int t1, uint8_t* out) {
    x += t0 * j.dxdt;
    y += t0 * j.dydt;
    const CellSteps ySteps(j.dydt), xSteps(j.dxdt - kOne);  // round(x) - t changes with x - t
    int64_t xLeft = xSteps.RoundChange(x);                  // thousands of pixels by small angles
    for (int t = t0; t < t1;) {
        const int len = static_cast<int>(std::min({ySteps.RoundChange(y), xLeft, int64_t{t1 - t}}));
        const int ix = static_cast<int>((x + kHalf) >> kFrac), iy = static_cast<int>((y + kHalf) >> kFrac);
        const uint8_t* row = j.src->Row(iy);
        std::memcpy(out + static_cast<int64_t>(t) * NS, row + static_cast<int64_t>(ix) * NS,
                    static_cast<size_t>(len) * NS);
        t += len;
        x += len * j.dxdt;
        y += len * j.dydt;
        if ((xLeft -= len) == 0) xLeft = xSteps.RoundChange(x);
    }
}

template <int NS>
inline void Bilinear(const uint8_t* r0, const uint8_t* r1, int x0, int x1, uint32_t fx, uint32_t fy, uint8_t* o) {
    const uint32_t w00 = (256 - fx) * (256 - fy), w10 = fx * (256 - fy), w01 = (256 - fx) * fy, w11 = fx * fy;
    const uint8_t *p00 = r0 + x0 * NS, *p10 = r0 + x1 * NS, *p01 = r1 + x0 * NS, *p11 = r1 + x1 * NS;
    for (int k = 0; k < NS; ++k)
        o[k] = static_cast<uint8_t>((w00 * p00[k] + w10 * p10[k] + w01 * p01[k] + w11 * p11[k] + 32768u) >> 16);
}

#if defined(__SSE2__) && defined(__x86_64__)
// Bilinear above for two pixels of 3 or 4 samples at once: the same sum
// regrouped as (256 - fy) * h0 + fy * h1 with h = (256 - fx) * left + fx *
// right per source row (h fits 16 bits, the products are formed in 32), so
// the results are exactly Bilinear's. Each pixel reads 8 bytes from its left
// source pixels in both rows. `wide` allows writing up to 8 bytes at o.
template <int NS>
struct BilinearSse {
    // Lanes 0 .. NS - 1: h of one source row for one pixel.
    static __m128i Horizontal(const uint8_t* p, __m128i wx) {
        const __m128i m = _mm_mullo_epi16(
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128()), wx);
        return _mm_add_epi16(m, _mm_srli_si128(m, 2 * NS));
    }
    // Lanes of the left samples 256 - fx, of the right ones fx (others 0).
    static __m128i WeightX(uint32_t fx) {
        const __m128i base =
            NS == 4 ? _mm_set_epi16(0, 0, 0, 0, 256, 256, 256, 256) : _mm_set_epi16(0, 0, 0, 0, 0, 256, 256, 256);
        const __m128i sign =
            NS == 4 ? _mm_set_epi16(1, 1, 1, 1, -1, -1, -1, -1) : _mm_set_epi16(0, 0, 1, 1, 1, -1, -1, -1);
        return _mm_add_epi16(base, _mm_mullo_epi16(_mm_set1_epi16(static_cast<int16_t>(fx)), sign));
    }
    // Pixel A from rows a0/a1, pixel B from b0/b1.
    static void Two(const uint8_t* a0, const uint8_t* a1, uint32_t fxa, uint32_t fya, const uint8_t* b0,
                    const uint8_t* b1, uint32_t fxb, uint32_t fyb, uint8_t* o, bool wide) {
        const __m128i wxa = WeightX(fxa), wxb = WeightX(fxb);
        // Lanes 0..3 pixel A, 4..7 pixel B.
        const __m128i top = _mm_unpacklo_epi64(Horizontal(a0, wxa), Horizontal(b0, wxb));
        const __m128i bottom = _mm_unpacklo_epi64(Horizontal(a1, wxa), Horizontal(b1, wxb));
        const __m128i wb =
            _mm_unpacklo_epi64(_mm_set1_epi16(static_cast<int16_t>(fya)), _mm_set1_epi16(static_cast<int16_t>(fyb)));
        const __m128i wt = _mm_sub_epi16(_mm_set1_epi16(256), wb);
        const __m128i tl = _mm_mullo_epi16(top, wt), th = _mm_mulhi_epu16(top, wt);
        const __m128i bl = _mm_mullo_epi16(bottom, wb), bh = _mm_mulhi_epu16(bottom, wb);
        const __m128i half = _mm_set1_epi32(32768);
        const __m128i sa = _mm_srli_epi32(
            _mm_add_epi32(_mm_add_epi32(_mm_unpacklo_epi16(tl, th), _mm_unpacklo_epi16(bl, bh)), half), 16);
        const __m128i sb = _mm_srli_epi32(
            _mm_add_epi32(_mm_add_epi32(_mm_unpackhi_epi16(tl, th), _mm_unpackhi_epi16(bl, bh)), half), 16);
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(sa, sb), _mm_setzero_si128());
        uint64_t v = static_cast<uint64_t>(_mm_cvtsi128_si64(bytes));  // A in bytes 0..3, B in 4..7
        if constexpr (NS == 3) v = (v & 0xFFFFFFu) | ((v >> 32) << 24);
        std::memcpy(o, &v, wide ? 8 : 2 * NS);
    }
};
#endif

// Bilinear turns by small angles (deskewing), run by run: along a run the two
// source rows stay the same and the left source column advances by exactly
// one per pixel, so the four neighbours of eight pixels are four contiguous
// loads. Only the 8-bit fractions change from pixel to pixel, and they
// depend on the low 32 bits of the fixed-point coordinates alone, which wrap
// exactly in 32-bit lanes. The sum is Bilinear's regrouped as
// (256 h0 + fy (h1 - h0) + 2^15) >> 16 with h = 256 left + fx (right - left),
// all in 32-bit integers, so the bytes are Bilinear's.
// Fraction steps of the samples of sixteen pixels: group g's sample i
// belongs to pixel (16 g + i) / NS. Each group is two 8-lane halves holding
// samples {0-3, 8-11} and {4-7, 12-15}, the order in which a pack of 32-bit
// lanes to 16 bits (per 128-bit lane) puts them back in sequence.
// The wide steps do the same for 32 pixels in 512-bit registers: group g's
// sample i belongs to pixel (32 g + i) / NS, its halves hold samples
// {0-3, 8-11, 16-19, 24-27} and {4-7, 12-15, 20-23, 28-31}.
template <int NS>
struct RunSteps {
    alignas(32) uint32_t x[NS][2][8];
    alignas(32) uint32_t y[NS][2][8];
    alignas(64) uint32_t wideX[NS][2][16];
    alignas(64) uint32_t wideY[NS][2][16];
    RunSteps(uint32_t dx, uint32_t dy) {
        for (int g = 0; g < NS; ++g)
            for (int half = 0; half < 2; ++half) {
                for (int l = 0; l < 8; ++l) {
                    const int sample = (l < 4 ? l : l + 4) + 4 * half;
                    const auto pixel = static_cast<uint32_t>((16 * g + sample) / NS);
                    x[g][half][l] = pixel * dx;
                    y[g][half][l] = pixel * dy;
                }
                for (int l = 0; l < 16; ++l) {
                    const int sample = l % 4 + 8 * (l / 4) + 4 * half;
                    const auto pixel = static_cast<uint32_t>((32 * g + sample) / NS);
                    wideX[g][half][l] = pixel * dx;
                    wideY[g][half][l] = pixel * dy;
                }
            }
    }
};

// n pixels of one run: r0 points at the left neighbour of the first pixel in
// the upper source row, `stride` leads to the lower one; fx0/fy0 are the low
// 32 bits of the first pixel's coordinates, dx/dy of their steps. Reads only
// the run's own neighbours.
template <int NS>
void BilinearRunPlain(const uint8_t* r0, int64_t stride, uint32_t fx0, uint32_t fy0, uint32_t dx, uint32_t dy,
                      const RunSteps<NS>&, int n, uint8_t* out) {
    for (int k = 0; k < n; ++k) {
        const uint8_t* a = r0 + static_cast<int64_t>(k) * NS;
        Bilinear<NS>(a, a + stride, 0, 1, (fx0 + static_cast<uint32_t>(k) * dx) >> 24,
                     (fy0 + static_cast<uint32_t>(k) * dy) >> 24, out + static_cast<int64_t>(k) * NS);
    }
}

#if defined(__x86_64__)
// Sixteen samples in 16-bit lanes: h = 256 left + fx (right - left) is
// formed modulo 2^16, exact as h itself lies in 0..65280; the vertical sum
// (256 - fy) h0 + fy h1 is one multiply-add of 16-bit pairs once h is moved
// down by 2^15 into the signed range, and moved back with the rounding.
LUMENAR_AVX2 inline __m128i BilinearSixteen(__m128i q00, __m128i q10, __m128i q01, __m128i q11, __m256i fx,
                                            __m256i fy) {
    const __m256i p00 = _mm256_cvtepu8_epi16(q00), p10 = _mm256_cvtepu8_epi16(q10);
    const __m256i p01 = _mm256_cvtepu8_epi16(q01), p11 = _mm256_cvtepu8_epi16(q11);
    const __m256i h0 = _mm256_add_epi16(_mm256_slli_epi16(p00, 8), _mm256_mullo_epi16(fx, _mm256_sub_epi16(p10, p00)));
    const __m256i h1 = _mm256_add_epi16(_mm256_slli_epi16(p01, 8), _mm256_mullo_epi16(fx, _mm256_sub_epi16(p11, p01)));
    const __m256i bias = _mm256_set1_epi16(static_cast<int16_t>(0x8000));
    const __m256i s0 = _mm256_xor_si256(h0, bias), s1 = _mm256_xor_si256(h1, bias);
    const __m256i wy = _mm256_sub_epi16(_mm256_set1_epi16(256), fy);
    // Lanes of samples {0-3, 8-11} and {4-7, 12-15}.
    const __m256i lo = _mm256_madd_epi16(_mm256_unpacklo_epi16(s0, s1), _mm256_unpacklo_epi16(wy, fy));
    const __m256i hi = _mm256_madd_epi16(_mm256_unpackhi_epi16(s0, s1), _mm256_unpackhi_epi16(wy, fy));
    const __m256i back = _mm256_set1_epi32(256 * 32768 + 32768);
    const __m256i v = _mm256_packus_epi32(_mm256_srli_epi32(_mm256_add_epi32(lo, back), 16),
                                          _mm256_srli_epi32(_mm256_add_epi32(hi, back), 16));
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(v, v), 0x08);
    return _mm256_castsi256_si128(bytes);
}

LUMENAR_AVX2 inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// The neighbours of sixteen samples at a (upper row) and b (lower row).
LUMENAR_AVX2 inline __m128i BilinearSixteen(const uint8_t* a, const uint8_t* b, int ns, __m256i fx, __m256i fy) {
    return BilinearSixteen(Load16(a), Load16(a + ns), Load16(b), Load16(b + ns), fx, fy);
}

// Fractions of one group's sixteen samples in 16-bit lanes, in order.
LUMENAR_AVX2 inline __m256i Fractions(const uint32_t (&steps)[2][8], __m256i base) {
    const __m256i a =
        _mm256_srli_epi32(_mm256_add_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(steps[0])), base), 24);
    const __m256i b =
        _mm256_srli_epi32(_mm256_add_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(steps[1])), base), 24);
    return _mm256_packus_epi32(a, b);
}

template <int NS>
LUMENAR_AVX2 void BilinearRunAvx2(const uint8_t* r0, int64_t stride, uint32_t fx0, uint32_t fy0, uint32_t dx,
                                  uint32_t dy, const RunSteps<NS>& st, int n, uint8_t* out) {
    if (n < 16) {
        // A short run through one block over a copy of its neighbours, so
        // that nothing past the run is read or written.
        alignas(16) uint8_t rows[2][17 * NS + 16] = {}, tail[16 * NS];
        std::memcpy(rows[0], r0, static_cast<size_t>(n + 1) * NS);
        std::memcpy(rows[1], r0 + stride, static_cast<size_t>(n + 1) * NS);
        BilinearRunAvx2<NS>(rows[0], sizeof rows[0], fx0, fy0, dx, dy, st, 16, tail);
        std::memcpy(out, tail, static_cast<size_t>(n) * NS);
        return;
    }
    for (int k = 0;; k += 16) {
        // The last block ends with the run, going over pixels already done
        // (with the same values) rather than past the run.
        if (k + 16 > n) k = n - 16;
        const __m256i bx = _mm256_set1_epi32(static_cast<int>(fx0 + static_cast<uint32_t>(k) * dx));
        const __m256i by = _mm256_set1_epi32(static_cast<int>(fy0 + static_cast<uint32_t>(k) * dy));
        for (int g = 0; g < NS; ++g) {
            const uint8_t* a = r0 + static_cast<int64_t>(k) * NS + 16 * g;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + static_cast<int64_t>(k) * NS + 16 * g),
                             BilinearSixteen(a, a + stride, NS, Fractions(st.x[g], bx), Fractions(st.y[g], by)));
        }
        if (k + 16 == n) return;
    }
}

// Turns by a few degrees have short runs (eight pixels at about 7 degrees),
// so the work goes by blocks of sixteen pixels instead (32 with AVX-512):
// within a block the left source column still advances by exactly one per
// pixel, but the source row may step by one (|sin| < 1/8 keeps the steps at
// least eight pixels apart, so two in sixteen pixels, four in 32). Each
// sample's neighbours are loaded from every row the block meets and the
// right ones picked per lane, then summed as in a run, so the bytes are
// Bilinear's.
template <int NS, int W>
struct BlockLanes {
    alignas(32) uint8_t pixel[NS][W];  // the pixel of each sample of group g, 0..W - 1
    BlockLanes() {
        for (int g = 0; g < NS; ++g)
            for (int i = 0; i < W; ++i) pixel[g][i] = static_cast<uint8_t>((W * g + i) / NS);
    }
};

// Sixteen pixels: the source row steps by `dir` at the block's pixels
// steps[0 .. n - 1] (1..15). r0 points at the left neighbour of the first
// pixel in its upper row, `stride` leads to the next row.
template <int NS>
LUMENAR_AVX2 void BilinearBlockAvx2(const uint8_t* r0, int64_t stride, int dir, const int* steps, int n, uint32_t fx0,
                                    uint32_t fy0, const RunSteps<NS>& st, const BlockLanes<NS, 16>& lanes,
                                    uint8_t* out) {
    const __m256i bx = _mm256_set1_epi32(static_cast<int>(fx0));
    const __m256i by = _mm256_set1_epi32(static_cast<int>(fy0));
    for (int g = 0; g < NS; ++g) {
        const uint8_t* a = r0 + 16 * g;
        // The rows of the current segment as loaded; after a step one of
        // them is the next segment's other row.
        __m128i u = Load16(a), ur = Load16(a + NS), d = Load16(a + stride), dr = Load16(a + stride + NS);
        __m128i q00 = u, q10 = ur, q01 = d, q11 = dr;
        const __m128i pixel = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes.pixel[g]));
        for (int i = 0; i < n; ++i) {
            const uint8_t* b = a + (i + 1) * dir * stride;  // the upper row after the step
            if (dir > 0) {
                u = d, ur = dr;
                d = Load16(b + stride), dr = Load16(b + stride + NS);
            } else {
                d = u, dr = ur;
                u = Load16(b), ur = Load16(b + NS);
            }
            // Samples of pixels from the step on take the next rows.
            const __m128i later = _mm_cmpgt_epi8(pixel, _mm_set1_epi8(static_cast<char>(steps[i] - 1)));
            q00 = _mm_blendv_epi8(q00, u, later);
            q10 = _mm_blendv_epi8(q10, ur, later);
            q01 = _mm_blendv_epi8(q01, d, later);
            q11 = _mm_blendv_epi8(q11, dr, later);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * g),
                         BilinearSixteen(q00, q10, q01, q11, Fractions(st.x[g], bx), Fractions(st.y[g], by)));
    }
}

#define LUMENAR_AVX512 __attribute__((target("avx512f,avx512bw,avx2,popcnt")))
// GCC 12's AVX-512 headers start some results from a deliberately
// undefined register, which its own flow analysis then reports.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

// BilinearSixteen for 32 samples in 512-bit registers (the same sums).
LUMENAR_AVX512 inline __m256i BilinearThirtyTwo(__m256i q00, __m256i q10, __m256i q01, __m256i q11, __m512i fx,
                                                __m512i fy) {
    const __m512i p00 = _mm512_cvtepu8_epi16(q00), p10 = _mm512_cvtepu8_epi16(q10);
    const __m512i p01 = _mm512_cvtepu8_epi16(q01), p11 = _mm512_cvtepu8_epi16(q11);
    const __m512i h0 = _mm512_add_epi16(_mm512_slli_epi16(p00, 8), _mm512_mullo_epi16(fx, _mm512_sub_epi16(p10, p00)));
    const __m512i h1 = _mm512_add_epi16(_mm512_slli_epi16(p01, 8), _mm512_mullo_epi16(fx, _mm512_sub_epi16(p11, p01)));
    const __m512i bias = _mm512_set1_epi16(static_cast<int16_t>(0x8000));
    const __m512i s0 = _mm512_xor_si512(h0, bias), s1 = _mm512_xor_si512(h1, bias);
    const __m512i wy = _mm512_sub_epi16(_mm512_set1_epi16(256), fy);
    const __m512i lo = _mm512_madd_epi16(_mm512_unpacklo_epi16(s0, s1), _mm512_unpacklo_epi16(wy, fy));
    const __m512i hi = _mm512_madd_epi16(_mm512_unpackhi_epi16(s0, s1), _mm512_unpackhi_epi16(wy, fy));
    const __m512i back = _mm512_set1_epi32(256 * 32768 + 32768);
    const __m512i v = _mm512_packus_epi32(_mm512_srli_epi32(_mm512_add_epi32(lo, back), 16),
                                          _mm512_srli_epi32(_mm512_add_epi32(hi, back), 16));
    return _mm512_cvtepi16_epi8(v);
}

LUMENAR_AVX512 inline __m256i Load32(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

LUMENAR_AVX512 inline __m256i BilinearThirtyTwo(const uint8_t* a, const uint8_t* b, int ns, __m512i fx, __m512i fy) {
    return BilinearThirtyTwo(Load32(a), Load32(a + ns), Load32(b), Load32(b + ns), fx, fy);
}

LUMENAR_AVX512 inline __m512i WideFractions(const uint32_t (&steps)[2][16], __m512i base) {
    const __m512i a = _mm512_srli_epi32(_mm512_add_epi32(_mm512_load_si512(steps[0]), base), 24);
    const __m512i b = _mm512_srli_epi32(_mm512_add_epi32(_mm512_load_si512(steps[1]), base), 24);
    return _mm512_packus_epi32(a, b);
}

// 32 pixels a step, the last block going back over pixels done as above; a
// shorter run through the narrower blocks.
template <int NS>
LUMENAR_AVX512 void BilinearRunAvx512(const uint8_t* r0, int64_t stride, uint32_t fx0, uint32_t fy0, uint32_t dx,
                                      uint32_t dy, const RunSteps<NS>& st, int n, uint8_t* out) {
    if (n < 32) {
        BilinearRunAvx2<NS>(r0, stride, fx0, fy0, dx, dy, st, n, out);
        return;
    }
    for (int k = 0;; k += 32) {
        if (k + 32 > n) k = n - 32;
        const __m512i bx = _mm512_set1_epi32(static_cast<int>(fx0 + static_cast<uint32_t>(k) * dx));
        const __m512i by = _mm512_set1_epi32(static_cast<int>(fy0 + static_cast<uint32_t>(k) * dy));
        for (int g = 0; g < NS; ++g) {
            const uint8_t* a = r0 + static_cast<int64_t>(k) * NS + 32 * g;
            _mm256_storeu_si256(
                reinterpret_cast<__m256i*>(out + static_cast<int64_t>(k) * NS + 32 * g),
                BilinearThirtyTwo(a, a + stride, NS, WideFractions(st.wideX[g], bx), WideFractions(st.wideY[g], by)));
        }
        if (k + 32 == n) return;
    }
}
// BilinearBlockAvx2 for 32 pixels (up to four row steps).
template <int NS>
LUMENAR_AVX512 void BilinearBlockAvx512(const uint8_t* r0, int64_t stride, int dir, const int* steps, int n,
                                        uint32_t fx0, uint32_t fy0, const RunSteps<NS>& st,
                                        const BlockLanes<NS, 32>& lanes, uint8_t* out) {
    const __m512i bx = _mm512_set1_epi32(static_cast<int>(fx0));
    const __m512i by = _mm512_set1_epi32(static_cast<int>(fy0));
    for (int g = 0; g < NS; ++g) {
        const uint8_t* a = r0 + 32 * g;
        __m256i u = Load32(a), ur = Load32(a + NS), d = Load32(a + stride), dr = Load32(a + stride + NS);
        __m256i q00 = u, q10 = ur, q01 = d, q11 = dr;
        const __m256i pixel = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes.pixel[g]));
        for (int i = 0; i < n; ++i) {
            const uint8_t* b = a + (i + 1) * dir * stride;
            if (dir > 0) {
                u = d, ur = dr;
                d = Load32(b + stride), dr = Load32(b + stride + NS);
            } else {
                d = u, dr = ur;
                u = Load32(b), ur = Load32(b + NS);
            }
            const __m256i later = _mm256_cmpgt_epi8(pixel, _mm256_set1_epi8(static_cast<char>(steps[i] - 1)));
            q00 = _mm256_blendv_epi8(q00, u, later);
            q10 = _mm256_blendv_epi8(q10, ur, later);
            q01 = _mm256_blendv_epi8(q01, d, later);
            q11 = _mm256_blendv_epi8(q11, dr, later);
        }
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(out + 32 * g),
            BilinearThirtyTwo(q00, q10, q01, q11, WideFractions(st.wideX[g], bx), WideFractions(st.wideY[g], by)));
    }
}
#pragma GCC diagnostic pop
#endif

// Whether a small turn's runs are short enough to go by blocks.
inline bool ShortRuns(const RotateJob& j) { return j.dydt > kOne / kLeastRun || j.dydt < -kOne / kLeastRun; }

// Interior pixels [t0, t1) of a row (both neighbours inside) run by run.
template <int NS>
void BilinearRuns(const RotateJob& j, const RunSteps<NS>& st, int64_t px, int64_t py, int t0, int t1, uint8_t* out) {
    static const bool avx2 = simd::HasAvx2();
#if defined(__x86_64__)
    static const bool avx512 = avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    static const BlockLanes<NS, 16> lanes;
    static const BlockLanes<NS, 32> wideLanes;
#endif
    const auto dx = static_cast<uint32_t>(j.dxdt), dy = static_cast<uint32_t>(j.dydt);
    const CellSteps ySteps(j.dydt), xSteps(j.dxdt - kOne);  // floor(x) - t changes with x - t
    px += t0 * j.dxdt;
    py += t0 * j.dydt;
#if defined(__x86_64__)
    auto run = avx512 ? BilinearRunAvx512<NS> : avx2 ? BilinearRunAvx2<NS> : BilinearRunPlain<NS>;
    const bool blocks = avx2 && ShortRuns(j);
    RoundChanges rowSteps(py - kHalf, j.dydt, t0);  // where floor(y) changes
    const int dir = j.dydt > 0 ? 1 : -1;
#else
    auto run = BilinearRunPlain<NS>;
    constexpr bool blocks = false;
#endif
    const int64_t stride = j.src->widthStep;
    for (int t = t0; t < t1;) {
        // Pixels [t, end) keep floor(x) - t.
        const int end = static_cast<int>(std::min(xSteps.FloorChange(px), int64_t{t1 - t})) + t;
#if defined(__x86_64__)
        if (blocks && end - t >= 16) {
            // A block of `width` pixels from k on, the row steps taken from
            // `changes`.
            const int width = avx512 && end - t >= 32 ? 32 : 16;
            auto block = [&](int k, int64_t bx, int64_t by, RoundChanges& changes) {
                while (changes.next() <= k) changes.Pass();
                int steps[4] = {width, width, width, width}, n = 0;
                for (; changes.next() < k + width && n < 4; changes.Pass())
                    steps[n++] = static_cast<int>(changes.next() - k);
                const uint8_t* r0 = j.src->Row(static_cast<int>(by >> kFrac)) + (bx >> kFrac) * NS;
                uint8_t* o = out + static_cast<int64_t>(k) * NS;
                if (width == 32)
                    BilinearBlockAvx512<NS>(r0, stride, dir, steps, n, static_cast<uint32_t>(bx),
                                            static_cast<uint32_t>(by), st, wideLanes, o);
                else
                    BilinearBlockAvx2<NS>(r0, stride, dir, steps, n, static_cast<uint32_t>(bx),
                                          static_cast<uint32_t>(by), st, lanes, o);
            };
            for (; t + width <= end; t += width, px += width * j.dxdt, py += width * j.dydt) block(t, px, py, rowSteps);
            if (t < end) {
                // The last block ends with the stretch, going back over
                // pixels done (with the same values).
                const int back = width - (end - t);
                const int64_t bx = px - back * j.dxdt, by = py - back * j.dydt;
                RoundChanges changes(by - kHalf, j.dydt, end - width);
                block(end - width, bx, by, changes);
                px += (end - t) * j.dxdt;
                py += (end - t) * j.dydt;
                t = end;
            }
        }
#endif
        while (t < end) {
            // Steps until floor(y) changes.
            const int len = static_cast<int>(std::min(ySteps.FloorChange(py), int64_t{end - t}));
            const uint8_t* r0 = j.src->Row(static_cast<int>(py >> kFrac)) + (px >> kFrac) * NS;
            run(r0, stride, static_cast<uint32_t>(px), static_cast<uint32_t>(py), dx, dy, st, len,
                out + static_cast<int64_t>(t) * NS);
            t += len;
            px += len * j.dxdt;
            py += len * j.dydt;
        }
    }
}

// One destination row [t0, t1) (8-bit samples, or 0/1 flags for bits); `st`
// holds the job's run steps for a small linear turn.
template <int NS, bool kLinear>
void RotateRow(const RotateJob& j, const RunSteps<NS == 0 ? 1 : NS>* st, int64_t x, int64_t y, int t0, int t1,
               uint8_t* out) {
    const IplImage* src = j.src;
    if constexpr (!kLinear) {
        x += t0 * j.dxdt;
        y += t0 * j.dydt;
        for (int t = t0; t < t1; ++t, x += j.dxdt, y += j.dydt) {
            const int ix = static_cast<int>((x + kHalf) >> kFrac), iy = static_cast<int>((y + kHalf) >> kFrac);
            const uint8_t* row = src->Row(iy);
            if constexpr (NS == 0) {
                out[t] = static_cast<uint8_t>(Bit(row, ix));
            } else {
                const uint8_t* p = row + ix * NS;
                for (int k = 0; k < NS; ++k) out[t * NS + k] = p[k];
            }
        }
    } else {
        static_assert(NS > 0, "1-bit images rotate with nearest sampling");
        const int xmax = j.sr.x + j.sr.width - 1, ymax = j.sr.y + j.sr.height - 1;
        // Interior: both neighbours inside, no clamping.
        int i0, i1, k0, k1;
        ValidSpan(x - kHalf, j.dxdt, j.sr.x, xmax - 1, t1, &i0, &i1);
        ValidSpan(y - kHalf, j.dydt, j.sr.y, ymax - 1, t1, &k0, &k1);
        int in0 = std::max({i0, k0, t0}), in1 = std::min(i1, k1);
        if (in1 < in0) in1 = in0 = t0;
        auto edge = [&](int from, int to) {
            for (int t = from; t < to; ++t) {
                // Up to half a pixel outside: clamp onto the edge samples.
                const int64_t px = std::clamp(x + t * j.dxdt, int64_t{j.sr.x} << kFrac, int64_t{xmax} << kFrac);
                const int64_t py = std::clamp(y + t * j.dydt, int64_t{j.sr.y} << kFrac, int64_t{ymax} << kFrac);
                const int x0 = static_cast<int>(px >> kFrac), y0 = static_cast<int>(py >> kFrac);
                Bilinear<NS>(src->Row(y0), src->Row(y0 < ymax ? y0 + 1 : y0), x0, x0 < xmax ? x0 + 1 : x0,
                             static_cast<uint32_t>((px >> (kFrac - 8)) & 0xFF),
                             static_cast<uint32_t>((py >> (kFrac - 8)) & 0xFF), out + t * NS);
            }
        };
        edge(t0, in0);
        if (j.smallTurn) {
            BilinearRuns<NS>(j, *st, x, y, in0, in1, out);
            edge(in1, t1);
            return;
        }
        int64_t px = x + in0 * j.dxdt, py = y + in0 * j.dydt;
        int t = in0;
#if defined(__SSE2__) && defined(__x86_64__)
        if constexpr (NS == 3 || NS == 4) {
            // Pixels in pairs. A pixel's 8-byte loads reach two bytes past its
            // right neighbours, so 3-byte pixels at the last two columns go
            // to the plain path; a pair writes 8 bytes while the 2 extra are
            // still to be written by the next pixels.
            for (; t + 1 < in1; t += 2) {
                const int64_t qx = px + j.dxdt, qy = py + j.dydt;
                const int xa = static_cast<int>(px >> kFrac), ya = static_cast<int>(py >> kFrac);
                const int xb = static_cast<int>(qx >> kFrac), yb = static_cast<int>(qy >> kFrac);
                if (NS == 3 && (xa + 2 > xmax || xb + 2 > xmax)) break;
                const uint8_t* ra = src->Row(ya) + static_cast<int64_t>(xa) * NS;
                const uint8_t* rb = src->Row(yb) + static_cast<int64_t>(xb) * NS;
                BilinearSse<NS>::Two(ra, ra + src->widthStep, static_cast<uint32_t>((px >> (kFrac - 8)) & 0xFF),
                                     static_cast<uint32_t>((py >> (kFrac - 8)) & 0xFF), rb, rb + src->widthStep,
                                     static_cast<uint32_t>((qx >> (kFrac - 8)) & 0xFF),
                                     static_cast<uint32_t>((qy >> (kFrac - 8)) & 0xFF), out + t * NS,
                                     NS == 4 || t + 2 < in1);
                px = qx + j.dxdt;
                py = qy + j.dydt;
            }
        }
#endif
        for (; t < in1; ++t, px += j.dxdt, py += j.dydt) {
            const int x0 = static_cast<int>(px >> kFrac), y0 = static_cast<int>(py >> kFrac);
            const uint8_t* r0 = src->Row(y0);
            Bilinear<NS>(r0, r0 + src->widthStep, x0, x0 + 1, static_cast<uint32_t>((px >> (kFrac - 8)) & 0xFF),
                         static_cast<uint32_t>((py >> (kFrac - 8)) & 0xFF), out + t * NS);
        }
        edge(in1, t1);
    }
}

// Rows are done in bands, and each band column chunk by column chunk, so a
// quarter turn (which reads the source down its columns) stays in cache.
template <int NS, bool kLinear>
void RotateAll(const RotateJob& j) {
    constexpr int kBand = 16;
    const int n = j.dr.width;
    struct RowStart {
        int64_t x, y;
        int t0, t1;
    } rows[kBand];
    std::vector<uint8_t> flags, packed;
    // Worked out once for the whole job.
    std::unique_ptr<RunSteps<NS == 0 ? 1 : NS>> runSteps;
    if (kLinear && j.smallTurn)
        runSteps =
            std::make_unique<RunSteps<NS == 0 ? 1 : NS>>(static_cast<uint32_t>(j.dxdt), static_cast<uint32_t>(j.dydt));
    std::vector<uint64_t> runBits(NS == 0 && j.runs ? static_cast<size_t>(j.src->widthStep) / 8 + 2 : 0);
    if (NS == 0 && !j.runs) {
        flags.resize(static_cast<size_t>(n) * kBand);
        packed.resize(static_cast<size_t>(n + 7) / 8 + 1);
    }
    for (int band = 0; band < j.dr.height; band += kBand) {
        const int nb = MinInt(kBand, j.dr.height - band);
        for (int i = 0; i < nb; ++i) {
            const double u = j.dr.x - j.xShift, v = j.dr.y + band + i - j.yShift;
            RowStart& r = rows[i];
            r.x = ToFixed(u * j.c - v * j.s);
            r.y = ToFixed(u * j.s + v * j.c);
            int a0, a1, b0, b1;
            ValidSpan(r.x, j.dxdt, j.sr.x, j.sr.x + j.sr.width - 1, n, &a0, &a1);
            ValidSpan(r.y, j.dydt, j.sr.y, j.sr.y + j.sr.height - 1, n, &b0, &b1);
            r.t0 = a0 > b0 ? a0 : b0;
            r.t1 = a1 < b1 ? a1 : b1;
            if (j.fill >= 0) {
                // Only the uncovered ends are filled: the span gets written anyway.
                uint8_t* drow = j.dst->Row(j.dr.y + band + i);
                if (r.t0 >= r.t1) {
                    FillSpan(j, drow, NS, 0, n);
                } else {
                    FillSpan(j, drow, NS, 0, r.t0);
                    FillSpan(j, drow, NS, r.t1, n);
                }
            }
        }
        // Runs read along the source rows: whole rows at once (a row's span
        // and run steps are then worked out once, not once per chunk).
        const int chunk = j.runs || j.smallTurn ? n : kChunk;
        for (int cs = 0; cs < n; cs += chunk) {
            const int ce = MinInt(n, cs + chunk);
            for (int i = 0; i < nb; ++i) {
                const int a = rows[i].t0 > cs ? rows[i].t0 : cs, b = MinInt(rows[i].t1, ce);
                if (a >= b) continue;
                uint8_t* drow = j.dst->Row(j.dr.y + band + i);
                if (!kLinear && j.runs) {
                    if constexpr (NS == 0)
                        BitRuns(j, rows[i].x, rows[i].y, a, b, drow, runBits.data());
                    else
                        NearestRuns<NS>(j, rows[i].x, rows[i].y, a, b, drow + static_cast<int64_t>(j.dr.x) * NS);
                    continue;
                }
                uint8_t* out =
                    NS == 0 ? flags.data() + static_cast<size_t>(i) * n : drow + static_cast<int64_t>(j.dr.x) * NS;
                RotateRow<NS, kLinear>(j, runSteps.get(), rows[i].x, rows[i].y, a, b, out);
            }
        }
        if (NS == 0 && !j.runs) {
            for (int i = 0; i < nb; ++i) {
                const int t0 = rows[i].t0, t1 = rows[i].t1;
                if (t0 >= t1) continue;
                bits::PackBytes(flags.data() + static_cast<size_t>(i) * n + t0, t1 - t0, packed.data());
                bits::CopyBits(packed.data(), 0, j.dst->Row(j.dr.y + band + i), j.dr.x + t0, t1 - t0);
            }
        }
    }
}

template <bool kLinear>
void RotateDispatch(const RotateJob& j, int ns) {
    switch (ns) {
        case 0:
            if constexpr (!kLinear) RotateAll<0, false>(j);
            break;
        case 1:
            RotateAll<1, kLinear>(j);
            break;
        case 3:
            RotateAll<3, kLinear>(j);
            break;
        case 4:
            RotateAll<4, kLinear>(j);
            break;
        default:
            break;
    }
}

// Quarter turns of 1-bit images, eight destination rows at a time: the
// bytes of eight source rows under eight source columns are transposed as
// one 8x8 bit block, giving eight destination bytes. Bands whose columns run
// off the source take the per-pixel path. False when the shifts are not whole.
bool QuarterTurnBits(const RotateJob& j) {
    if (j.xShift != std::floor(j.xShift) || j.yShift != std::floor(j.yShift)) return false;
    if (std::fabs(j.xShift) > 1e9 || std::fabs(j.yShift) > 1e9) return false;
    const bool cw = j.s > 0;
    const int64_t xs = static_cast<int64_t>(j.xShift), ys = static_cast<int64_t>(j.yShift);
    const int n = j.dr.width;
    const int64_t ymin = j.sr.y, ymax = j.sr.y + j.sr.height - 1;
    const int64_t xmin = j.sr.x, xmax = j.sr.x + j.sr.width - 1;
    // Source row of destination column t: cw y = t + dr.x - xs, else xs - dr.x - t.
    const int64_t base = cw ? j.dr.x - xs : xs - j.dr.x;
    auto rowOf = [&](int64_t t) { return cw ? t + base : base - t; };
    const int64_t ta = cw ? ymin - base : base - ymax, tb = cw ? ymax - base : base - ymin;
    const int t0 = static_cast<int>(std::max<int64_t>(0, ta)), t1 = static_cast<int>(std::min<int64_t>(n, tb + 1));
    if (t0 >= t1) return true;
    const size_t stride = static_cast<size_t>(n + 7) / 8 + 1;
    std::vector<uint8_t> tmp(8 * stride);
    for (int band = 0; band < j.dr.height; band += 8) {
        const int nb = MinInt(8, j.dr.height - band);
        const int64_t y0 = j.dr.y + band;
        // Source columns: cw x = ys - y', else x = y' - ys.
        const int64_t xa = cw ? ys - y0 - 7 : y0 - ys;
        if (nb < 8 || xa < xmin || xa + 7 > xmax) {
            RotateJob sub = j;
            sub.dr.y = static_cast<int>(y0);
            sub.dr.height = nb;
            RotateAll<0, false>(sub);
            continue;
        }
        const int64_t byteAt = xa >> 3;
        const int sh = static_cast<int>(xa & 7);
        for (int g = t0 / 8; g * 8 < t1; ++g) {
            uint64_t m = 0;
            for (int k = 0; k < 8; ++k) {
                const int64_t y = rowOf(g * 8 + k);
                unsigned b = 0;
                if (y >= ymin && y <= ymax) {
                    const uint8_t* r = j.src->Row(static_cast<int>(y)) + byteAt;
                    b = sh == 0 ? r[0] : ((r[0] << sh) | (r[1] >> (8 - sh))) & 0xFFu;
                }
                m = (m << 8) | b;
            }
            // Transpose: byte i (from the top) was row i; afterwards byte c is column c.
            uint64_t t = (m ^ (m >> 7)) & 0x00AA00AA00AA00AAull;
            m ^= t ^ (t << 7);
            t = (m ^ (m >> 14)) & 0x0000CCCC0000CCCCull;
            m ^= t ^ (t << 14);
            t = (m ^ (m >> 28)) & 0x00000000F0F0F0F0ull;
            m ^= t ^ (t << 28);
            for (int c = 0; c < 8; ++c) {
                const int r = cw ? 7 - c : c;  // column xa + c lands on row y0 + r
                tmp[r * stride + g] = static_cast<uint8_t>(m >> (56 - 8 * c));
            }
        }
        for (int r = 0; r < 8; ++r)
            bits::CopyBits(tmp.data() + r * stride, t0, j.dst->Row(static_cast<int>(y0) + r), j.dr.x + t0, t1 - t0);
    }
    return true;
}

// Quarter turns of 8-bit images: a destination row walks one source column,
// so the source pointer just steps by a row; bands of rows and chunks of
// columns keep the column walk in cache.
template <int NS>
bool QuarterTurnBytes(const RotateJob& j) {
    if (j.xShift != std::floor(j.xShift) || j.yShift != std::floor(j.yShift)) return false;
    if (std::fabs(j.xShift) > 1e9 || std::fabs(j.yShift) > 1e9) return false;
    constexpr int kBand = 16;
    const bool cw = j.s > 0;
    const int64_t xs = static_cast<int64_t>(j.xShift), ys = static_cast<int64_t>(j.yShift);
    const int n = j.dr.width;
    const int64_t ymin = j.sr.y, ymax = j.sr.y + j.sr.height - 1;
    const int64_t xmin = j.sr.x, xmax = j.sr.x + j.sr.width - 1;
    const int64_t base = cw ? j.dr.x - xs : xs - j.dr.x;  // source row of column t: base + t or base - t
    const int64_t ta = cw ? ymin - base : base - ymax, tb = cw ? ymax - base : base - ymin;
    const int t0 = static_cast<int>(std::max<int64_t>(0, ta)), t1 = static_cast<int>(std::min<int64_t>(n, tb + 1));
    if (t0 >= t1) return true;
    const int64_t step = cw ? j.src->widthStep : -j.src->widthStep;
    for (int band = 0; band < j.dr.height; band += kBand) {
        const int nb = MinInt(kBand, j.dr.height - band);
        for (int cs = t0; cs < t1; cs += kChunk) {
            const int ce = MinInt(t1, cs + kChunk);
            for (int i = 0; i < nb; ++i) {
                const int64_t yd = j.dr.y + band + i;
                const int64_t x = cw ? ys - yd : yd - ys;  // source column of this row
                if (x < xmin || x > xmax) continue;
                const uint8_t* sp = j.src->Row(static_cast<int>(cw ? base + cs : base - cs)) + x * NS;
                uint8_t* o = j.dst->Row(static_cast<int>(yd)) + static_cast<int64_t>(j.dr.x + cs) * NS;
                for (int t = cs; t < ce; ++t, sp += step, o += NS) std::memcpy(o, sp, NS);
            }
        }
    }
    return true;
}

// Exact sine and cosine for whole multiples of 90 degrees.
void SinCos(double angleDeg, double* s, double* c) {
    const double turns = angleDeg / 90.0;
    if (turns == std::floor(turns) && std::fabs(turns) < 1e9) {
        static const double kS[4] = {0, 1, 0, -1}, kC[4] = {1, 0, -1, 0};
        const int q = static_cast<int>(((static_cast<int64_t>(turns) % 4) + 4) % 4);
        *s = kS[q];
        *c = kC[q];
        return;
    }
    const double a = angleDeg * 0.0174532925199432957692;
    *s = std::sin(a);
    *c = std::cos(a);
}

}  // namespace

void iplRotate(const IplImage* src, IplImage* dst, double angle, double xShift, double yShift, int interpolate) {
    iplRotateFilled(src, dst, angle, xShift, yShift, interpolate, -1);
}

void iplRotateFilled(const IplImage* src, IplImage* dst, double angle, double xShift, double yShift, int interpolate,
                     int fill) {
    if (src->depth != dst->depth || src->SamplesPerPixel() != dst->SamplesPerPixel()) return;
    if (src->imageData == dst->imageData) return;  // the mapping reads what it would overwrite
    RotateJob j{src, dst, ClippedRegion(src), ClippedRegion(dst), 0, 0, 0, 0, xShift, yShift, false};
    if (j.dr.width <= 0 || j.dr.height <= 0) return;
    if (j.sr.width <= 0 || j.sr.height <= 0) {
        if (fill >= 0) iplSet(dst, fill);
        return;
    }
    SinCos(angle, &j.s, &j.c);
    // Inverse map: x = u cos - v sin, y = u sin + v cos with u, v the
    // destination position less the shift.
    j.dxdt = ToFixed(j.c);
    j.dydt = ToFixed(j.s);
    const int ns = src->depth == 1 ? 0 : src->SamplesPerPixel();
    const bool nearest = interpolate == IPL_INTER_NN || ns == 0;
    j.runs = nearest && j.dxdt >= kHalf;
    // Runs of at least eight pixels (about 7 degrees).
    j.smallTurn = !nearest && j.dxdt > 0 && j.dydt < kOne / 8 && j.dydt > -kOne / 8;
    j.fill = fill;
    if (j.c == 0) {  // exact quarter turn
        if (fill >= 0) {
            iplSet(dst, fill);  // the quarter-turn paths write only covered pixels
            j.fill = -1;
        }
        bool done = false;
        switch (ns) {
            case 0:
                done = QuarterTurnBits(j);
                break;
            case 1:
                done = QuarterTurnBytes<1>(j);
                break;
            case 3:
                done = QuarterTurnBytes<3>(j);
                break;
            case 4:
                done = QuarterTurnBytes<4>(j);
                break;
            default:
                break;
        }
        if (done) return;
    }
    if (nearest)
        RotateDispatch<false>(j, ns);
    else
        RotateDispatch<true>(j, ns);
}

void iplGetRotateShift(double xCenter, double yCenter, double angle, double* xShift, double* yShift) {
    double s, c;
    SinCos(angle, &s, &c);
    *xShift = xCenter - (xCenter * c + yCenter * s);
    *yShift = yCenter - (-xCenter * s + yCenter * c);
}

namespace {
uint8_t ReverseByte(uint8_t b) {
    b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
    return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

template <int NS>
void ReversePixels(const uint8_t* s, uint8_t* d, int w) {
    if constexpr (NS == 1) {
        std::reverse_copy(s, s + w, d);
    } else {
        const uint8_t* p = s + static_cast<int64_t>(w - 1) * NS;
        for (int x = 0; x < w; ++x, p -= NS, d += NS) std::memcpy(d, p, NS);
    }
}
}  // namespace

void iplMirror(const IplImage* src, IplImage* dst, int axis) {
    if (src->depth != dst->depth || src->SamplesPerPixel() != dst->SamplesPerPixel()) return;
    const IplRect sr = ClippedRegion(src), dr = ClippedRegion(dst);
    const int w = MinInt(sr.width, dr.width), h = MinInt(sr.height, dr.height);
    if (w <= 0 || h <= 0) return;
    const int ns = src->SamplesPerPixel();
    const bool bit = src->depth == 1;
    const int64_t rowBytes = bit ? (w + 7) / 8 + 1 : static_cast<int64_t>(w) * ns;
    // Aliasing images are first copied, so each output row reads pristine input.
    std::vector<uint8_t> copy;
    const bool alias = src->imageData == dst->imageData;
    if (alias) copy.resize(static_cast<size_t>(rowBytes * h));
    auto srcRow = [&](int y) -> const uint8_t* { return src->Row(sr.y + y); };
    if (alias) {
        for (int y = 0; y < h; ++y) {
            uint8_t* c = copy.data() + y * rowBytes;
            if (bit)
                bits::CopyBits(srcRow(y), sr.x, c, 0, w);
            else
                std::memcpy(c, srcRow(y) + static_cast<int64_t>(sr.x) * ns, static_cast<size_t>(rowBytes));
        }
    }
    // Source row y as bits from bit 0 (1-bit) or samples from its region start.
    auto rowAt = [&](int y, int64_t* bitOff) -> const uint8_t* {
        if (alias) {
            *bitOff = 0;
            return copy.data() + y * rowBytes;
        }
        *bitOff = sr.x;
        return bit ? srcRow(y) : srcRow(y) + static_cast<int64_t>(sr.x) * ns;
    };
    std::vector<uint8_t> t1(static_cast<size_t>(rowBytes) + 1), t2(static_cast<size_t>(rowBytes) + 1);
    uint8_t rev[256];
    for (int b = 0; b < 256; ++b) rev[b] = ReverseByte(static_cast<uint8_t>(b));
    const int nb = (w + 7) / 8, pad = nb * 8 - w;
    for (int y = 0; y < h; ++y) {
        const int from = axis == 0 ? h - 1 - y : y;
        int64_t off;
        const uint8_t* s = rowAt(from, &off);
        uint8_t* d = dst->Row(dr.y + y);
        if (axis == 0) {
            if (bit)
                bits::CopyBits(s, off, d, dr.x, w);
            else
                std::memcpy(d + static_cast<int64_t>(dr.x) * ns, s, static_cast<size_t>(rowBytes));
            continue;
        }
        if (bit) {
            // Right-align the span in whole bytes, reverse the bytes and their
            // bits, and the pixels then start at bit 0.
            bits::CopyBits(s, off, t1.data(), pad, w);
            for (int k = 0; k < nb; ++k) t2[k] = rev[t1[nb - 1 - k]];
            bits::CopyBits(t2.data(), 0, d, dr.x, w);
            continue;
        }
        uint8_t* o = d + static_cast<int64_t>(dr.x) * ns;
        const uint8_t* in = s;
        if (o == in) {  // same row in place
            std::memcpy(t1.data(), s, static_cast<size_t>(rowBytes));
            in = t1.data();
        }
        switch (ns) {
            case 1:
                ReversePixels<1>(in, o, w);
                break;
            case 3:
                ReversePixels<3>(in, o, w);
                break;
            case 4:
                ReversePixels<4>(in, o, w);
                break;
            default:
                break;
        }
    }
}

}  // namespace lumenar
