// Per-sample operations: copies, conversions, thresholds, logic, arithmetic
// and the histogram. Every function works row by row on the common size of
// the regions; 1-bit rows go through aligned scratch rows so that any x
// offset costs two bit copies per row.
#include <cmath>
#include <cstring>
#include <vector>

#include <immintrin.h>

#include "bits.h"
#include "ipl.h"
#include "simd.h"

namespace lumenar {

namespace simd {

namespace {

// 32 pixels a step: each group of 8 bytes reversed first, so that movemask
// hands pixel 0 of a group to bit 7 of its byte.
LUMENAR_AVX2 int64_t PackAtLeastAvx2(const uint8_t* s, int64_t n, int level, uint8_t* out) {
    // level must be 1 to 255 to fit a byte lane; PackAtLeast settles other levels before calling.
    const __m256i l = _mm256_set1_epi8(static_cast<char>(level));
    // The shuffle works inside each 128-bit lane, so the same 16 indices appear twice.
    const __m256i rev = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,
                                         15, 14, 13, 12, 11, 10, 9, 8);
    int64_t x = 0;
    for (; x + 32 <= n; x += 32) {
        const __m256i v = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x)), rev);
        // The byte maximum followed by an equality test stands in for an unsigned "at least"
        // comparison, which AVX2 does not have for bytes.
        const uint32_t m = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_max_epu8(v, l), v)));
        // The mask's low byte belongs to the first eight pixels, and x86 stores it first, so the
        // four bytes land in pixel order.
        std::memcpy(out + x / 8, &m, 4);
    }
    return x;
}

}  // namespace

// n has to be a multiple of 8: the constant case fills n / 8 bytes and the last loop reads eight
// samples a step. iplThreshold rounds its width down to meet this and packs the remaining pixels
// itself.
void PackAtLeast(const uint8_t* s, int64_t n, int level, uint8_t* out) {
    // Levels outside a byte would wrap in the vector lanes, 256 turning into 0, so the outcomes
    // they allow are written directly: all bits set at 0 or below, none above 255.
    if (level <= 0 || level > 255) {
        std::memset(out, level <= 0 ? 0xFF : 0x00, static_cast<size_t>(n / 8));
        return;
    }
    // v >= level exactly where max(v, level) == v; movemask gives pixel i in
    // bit i, the page wants it in bit 7 - i of its byte.
    const __m128i l = _mm_set1_epi8(static_cast<char>(level));
    // The wide loop returns a multiple of 32, so x / 8 is still a whole output byte where the
    // narrower loops go on.
    int64_t x = HasAvx2() ? PackAtLeastAvx2(s, n, level, out) : 0;
    for (; x + 16 <= n; x += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
        const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, l), v)));
        out[x / 8] = kReverseBits.v[m & 0xFF];
        out[x / 8 + 1] = kReverseBits.v[m >> 8];
    }
    for (; x < n; x += 8) {
        unsigned b = 0;
        for (int i = 0; i < 8; ++i) b |= static_cast<unsigned>(s[x + i] >= level) << (7 - i);
        out[x / 8] = static_cast<uint8_t>(b);
    }
}

namespace {

// Byte triples (the samples of 3-byte pixels) as two pairs of bytes: the
// first with the second and the second with the third, so that byte
// multiply-adds can weigh all three. Masks [pair][half][chunk]: byte 2j (and
// 2j + 1) of a lane takes triple 8 half + j's first and second (pair 0) or
// second and third (pair 1) byte from chunk `chunk` of the lane's 48 bytes
// (0x80: none).
struct TriplePairMasks {
    alignas(32) int8_t m[2][2][2][32];
    constexpr TriplePairMasks() : m() {
        for (int pair = 0; pair < 2; ++pair)
            for (int half = 0; half < 2; ++half)
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 32; ++i) {
                        // The position of the wanted byte among the lane's 48, made relative to
                        // chunk half + c. Triple 5 straddles a boundary: its first byte is 15, the
                        // last of chunk 0, and its second is 16, index 0 of chunk 1. The i % 16
                        // gives both 128-bit lanes the same pattern.
                        const int j = (i % 16) / 2, at = 3 * (8 * half + j) + pair + (i % 2) - 16 * (half + c);
                        // A shuffle index with the top bit set produces zero, so the results from
                        // the two chunks can be joined with OR.
                        m[pair][half][c][i] = static_cast<int8_t>(at >= 0 && at < 16 ? at : -128);
                    }
    }
};
// Computed at compile time; the 32-byte alignment of m is what the aligned load in TriplePairMask
// relies on.
inline constexpr TriplePairMasks kTriplePairs{};

/// The pairs of 32 triples at p (96 bytes), triples 0-15 in the low 128-bit
/// lanes and 16-31 in the high ones; [h] holds triples 8 h .. 8 h + 7 of each.
struct TriplePairs {
    __m256i first[2], second[2];
};
LUMENAR_AVX2 inline __m256i TriplePairMask(int pair, int h, int chunk) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(kTriplePairs.m[pair][h][chunk]));
}
LUMENAR_AVX2 inline TriplePairs PairsOfTriples(const uint8_t* p) {
    __m256i c[3];
    // Byte shuffles cannot cross 128-bit lanes, so the 96 bytes are dealt out as two independent
    // runs of 48: c[k] pairs chunk k of the first run with chunk k of the second.
    for (int k = 0; k < 3; ++k)
        c[k] = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48 + 16 * k)), 1);
    TriplePairs out;
    // Eight triples span 24 bytes and so two neighbouring chunks: triples 0-7 lie in chunks 0 and
    // 1, triples 8-15 in chunks 1 and 2.
    for (int h = 0; h < 2; ++h) {
        out.first[h] = _mm256_or_si256(_mm256_shuffle_epi8(c[h], TriplePairMask(0, h, 0)),
                                       _mm256_shuffle_epi8(c[h + 1], TriplePairMask(0, h, 1)));
        out.second[h] = _mm256_or_si256(_mm256_shuffle_epi8(c[h], TriplePairMask(1, h, 0)),
                                        _mm256_shuffle_epi8(c[h + 1], TriplePairMask(1, h, 1)));
    }
    return out;
}

// Grey 29 B + 150 G + 77 R as (29 B + 99 G) + (51 G + 77 R), each pair's
// weights summing to 128 so that an unsigned-by-signed byte multiply-add
// never saturates; the sum itself wraps exactly in 16 bits. 32 pixels a
// step; returns the pixels done.
LUMENAR_AVX2 int64_t GreyRow3Avx2(const uint8_t* s, uint8_t* out, int64_t n) {
    // The multiply-add takes the samples as unsigned and the weights as signed bytes, so no weight
    // may exceed 127. That is why the 150 of green is split into 99 and 51.
    const __m256i w0 = _mm256_set1_epi16(static_cast<int16_t>(29 | (99 << 8)));  // blue, green
    const __m256i w1 = _mm256_set1_epi16(static_cast<int16_t>(51 | (77 << 8)));  // green, red
    const __m256i half = _mm256_set1_epi16(128);
    int64_t x = 0;
    for (; x + 32 <= n; x += 32) {
        const TriplePairs p = PairsOfTriples(s + 3 * x);
        __m256i grey[2];
        for (int h = 0; h < 2; ++h) {
            // A pair reaches at most 255 * 128 = 32640, and both pairs with the rounding 128 at
            // most 65408, which is why the shift below must be the unsigned one. For B 10, G 20, R
            // 30: 2270 + 3330 + 128 = 5728, and 5728 >> 8 = 22.
            const __m256i sum =
                _mm256_add_epi16(_mm256_maddubs_epi16(p.first[h], w0), _mm256_maddubs_epi16(p.second[h], w1));
            grey[h] = _mm256_srli_epi16(_mm256_add_epi16(sum, half), 8);
        }
        // packus joins its inputs lane by lane: triples 0-7 with 8-15, then 16-23 with 24-31. The
        // lane layout of TriplePairs thus comes out in pixel order with no further permute.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_packus_epi16(grey[0], grey[1]));
    }
    return x;
}

// acc[i] += s[3 i] + s[3 i + 1] + s[3 i + 2], 32 at a time: the first two
// bytes from the first pair, the third from the second, by byte
// multiply-adds with weights 1 and 0.
LUMENAR_AVX2 int64_t AddTriplesAvx2(const uint8_t* s, uint16_t* acc, int64_t n) {
    // The low byte of each weight goes with the first sample of a pair. w0 takes both samples; w1
    // skips the middle one, already counted by w0, and takes the third.
    const __m256i w0 = _mm256_set1_epi16(1 | (1 << 8)), w1 = _mm256_set1_epi16(1 << 8);
    int64_t x = 0;
    for (; x + 32 <= n; x += 32) {
        const TriplePairs p = PairsOfTriples(s + 3 * x);
        __m256i sum[2];  // triples 0-7 and 16-23, then 8-15 and 24-31
        for (int h = 0; h < 2; ++h)
            sum[h] = _mm256_add_epi16(_mm256_maddubs_epi16(p.first[h], w0), _mm256_maddubs_epi16(p.second[h], w1));
        auto* a = reinterpret_cast<__m256i*>(acc + x);
        // The sums stay 16 bits wide, so no pack restores the order here. The permutes do it: 0x20
        // joins the low lanes (triples 0-15), 0x31 the high ones (16-31).
        _mm256_storeu_si256(a,
                            _mm256_add_epi16(_mm256_loadu_si256(a), _mm256_permute2x128_si256(sum[0], sum[1], 0x20)));
        _mm256_storeu_si256(
            a + 1, _mm256_add_epi16(_mm256_loadu_si256(a + 1), _mm256_permute2x128_si256(sum[0], sum[1], 0x31)));
    }
    return x;
}

}  // namespace

// Adds onto what acc already holds, so the caller clears it before the first row. One triple adds
// up to 765, so a 16-bit cell takes 85 rows of full white (65025) and would wrap on the 86th.
void AddTriples(const uint8_t* s, uint16_t* acc, int64_t n) {
    int64_t x = HasAvx2() ? AddTriplesAvx2(s, acc, n) : 0;
    for (; x < n; ++x) acc[x] = static_cast<uint16_t>(acc[x] + s[3 * x] + s[3 * x + 1] + s[3 * x + 2]);
}

namespace {

// Samples lie in the order blue, green, red. A step other than 3 is treated as 4, with the fourth
// byte ignored. The restrict qualifiers promise that out does not overlap s.
LUMENAR_INLINE void GreyRowKernel(const uint8_t* __restrict s, int step, uint8_t* __restrict out, int64_t n) {
    // The sum stays below 2^16, so 16-bit lanes hold it exactly.
    if (step == 3) {
        for (int64_t x = 0; x < n; ++x)
            out[x] = static_cast<uint8_t>(
                static_cast<uint16_t>(29 * s[3 * x] + 150 * s[3 * x + 1] + 77 * s[3 * x + 2] + 128) >> 8);
    } else {
        for (int64_t x = 0; x < n; ++x)
            out[x] = static_cast<uint8_t>(
                static_cast<uint16_t>(29 * s[4 * x] + 150 * s[4 * x + 1] + 77 * s[4 * x + 2] + 128) >> 8);
    }
}

// One kernel body is built under two wrappers, so both give identical results and a change to the
// formula in the kernel reaches both; GreyRow3Avx2 carries its own copy of the weights.
LUMENAR_AVX2 void GreyRowAvx2(const uint8_t* s, int step, uint8_t* out, int64_t n) { GreyRowKernel(s, step, out, n); }
void GreyRowPlain(const uint8_t* s, int step, uint8_t* out, int64_t n) { GreyRowKernel(s, step, out, n); }

}  // namespace

void GreyRow(const uint8_t* s, int step, uint8_t* out, int64_t n) {
    if (!HasAvx2()) {
        GreyRowPlain(s, step, out, n);
        return;
    }
    // The hand-written loop covers 3-byte pixels in blocks of 32 and the kernel finishes the row;
    // with 4-byte pixels done is 0 and the kernel does it all.
    const int64_t done = step == 3 ? GreyRow3Avx2(s, out, n) : 0;
    GreyRowAvx2(s + step * done, step, out + done, n - done);
}

namespace {

// n counts bytes, not bits. flip is XORed into each byte first: 0 counts the set bits, 0xFF the
// clear ones, so a row whose ink is stored as zeros needs no inverted copy.
LUMENAR_INLINE int64_t CountBitsKernel(const uint8_t* p, int64_t n, uint8_t flip) {
    const uint64_t f = 0x0101010101010101ull * flip;
    int64_t count = 0, i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        count += __builtin_popcountll(w ^ f);
    }
    for (; i < n; ++i) count += __builtin_popcount(static_cast<uint8_t>(p[i] ^ flip));
    return count;
}
LUMENAR_AVX2 int64_t CountBitsAvx2(const uint8_t* p, int64_t n, uint8_t flip) { return CountBitsKernel(p, n, flip); }
int64_t CountBitsPlain(const uint8_t* p, int64_t n, uint8_t flip) { return CountBitsKernel(p, n, flip); }

LUMENAR_INLINE int64_t InkPlanesKernel(const uint64_t* line, size_t words, uint64_t flip, uint64_t lastMask,
                                       uint64_t* __restrict once, uint64_t* __restrict twice) {
    int64_t n = 0;
    for (size_t i = 0; i < words; ++i) {
        uint64_t ink = line[i] ^ flip;
        // The final word may reach past the end of the line; the mask drops those bits so that
        // they enter neither the count nor the planes.
        if (i + 1 == words) ink &= lastMask;
        n += __builtin_popcountll(ink);
        // This has to come before once takes in the new line. In the other order each ink bit
        // would find itself in once and land in twice on its first appearance.
        twice[i] |= once[i] & ink;
        once[i] |= ink;
    }
    return n;
}
LUMENAR_AVX2 int64_t InkPlanesAvx2(const uint64_t* line, size_t words, uint64_t flip, uint64_t lastMask, uint64_t* once,
                                   uint64_t* twice) {
    return InkPlanesKernel(line, words, flip, lastMask, once, twice);
}
int64_t InkPlanesPlain(const uint64_t* line, size_t words, uint64_t flip, uint64_t lastMask, uint64_t* once,
                       uint64_t* twice) {
    return InkPlanesKernel(line, words, flip, lastMask, once, twice);
}

}  // namespace

namespace {

// Approximates brightness with shifts, a quarter red, half green and a quarter blue, and inverts
// it so that dark gives high values. Shifting each sample before adding keeps the sum at 63 + 127
// + 63 = 253 at most, so it fits a byte: white comes out as 2, black as 255.
LUMENAR_INLINE void InkRowKernel(const uint8_t* __restrict s, int step, uint8_t* __restrict out, int64_t n) {
    if (step == 3) {
        for (int64_t x = 0; x < n; ++x)
            out[x] = static_cast<uint8_t>(((s[3 * x + 2] >> 2) + (s[3 * x + 1] >> 1) + (s[3 * x] >> 2)) ^ 255);
    } else {
        for (int64_t x = 0; x < n; ++x)
            out[x] = static_cast<uint8_t>(((s[4 * x + 2] >> 2) + (s[4 * x + 1] >> 1) + (s[4 * x] >> 2)) ^ 255);
    }
}
LUMENAR_AVX2 void InkRowAvx2(const uint8_t* s, int step, uint8_t* out, int64_t n) { InkRowKernel(s, step, out, n); }
void InkRowPlain(const uint8_t* s, int step, uint8_t* out, int64_t n) { InkRowKernel(s, step, out, n); }

}  // namespace

void InkRow(const uint8_t* s, int step, uint8_t* out, int64_t n) {
    if (HasAvx2())
        InkRowAvx2(s, step, out, n);
    else
        InkRowPlain(s, step, out, n);
}

// The early returns keep level - 1 within 0 to 254, so it fits a byte lane. Levels outside 1 to
// 255 have a fixed answer: nothing below 0, everything below 256.
int64_t CountBelow(const uint8_t* p, int64_t n, int level) {
    if (level <= 0) return 0;
    if (level > 255) return n;
    // v < level exactly where max(v, level - 1) == level - 1; the 0xFF of a
    // match counts one when subtracted, in byte lanes emptied every 255 steps.
    const __m128i top = _mm_set1_epi8(static_cast<char>(level - 1));
    int64_t count = 0, i = 0;
    while (i + 16 <= n) {
        __m128i acc = _mm_setzero_si128();
        // A byte lane can hold 255 matches, one per step, so after 255 steps (4080 samples) the
        // lanes must be emptied or they would wrap to 0.
        for (int k = 0; k < 255 && i + 16 <= n; ++k, i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            acc = _mm_sub_epi8(acc, _mm_cmpeq_epi8(_mm_max_epu8(v, top), top));
        }
        // The sum of absolute differences against zero adds up eight lanes at a time, leaving one
        // total in each 64-bit half; unpackhi brings the upper one down to be read.
        const __m128i sums = _mm_sad_epu8(acc, _mm_setzero_si128());
        count += _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
    }
    for (; i < n; ++i) count += p[i] < level;
    return count;
}

// Expects level in 1 to 256, since level - 1 must fit a byte. cols is added to, not reset, so it
// gathers over successive rows until the caller clears it.
int64_t CountBelowByColumn(const uint8_t* p, int64_t n, int level, uint8_t* cols) {
    // As CountBelow; each match's 0xFF, masked to 1, also goes into its column.
    const __m128i top = _mm_set1_epi8(static_cast<char>(level - 1)), one = _mm_set1_epi8(1);
    int64_t count = 0, i = 0;
    while (i + 16 <= n) {
        __m128i acc = _mm_setzero_si128();
        for (int k = 0; k < 255 && i + 16 <= n; ++k, i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const __m128i below = _mm_cmpeq_epi8(_mm_max_epu8(v, top), top);
            acc = _mm_sub_epi8(acc, below);
            auto* c = reinterpret_cast<__m128i*>(cols + i);
            // Column counters stop at 255 instead of wrapping, and the scalar tail does the same
            // by its test. The returned count is not limited this way, so it can exceed what the
            // columns add up to.
            _mm_storeu_si128(c, _mm_adds_epu8(_mm_loadu_si128(c), _mm_and_si128(below, one)));
        }
        const __m128i sums = _mm_sad_epu8(acc, _mm_setzero_si128());
        count += _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
    }
    for (; i < n; ++i) {
        const bool below = p[i] < level;
        count += below;
        if (below && cols[i] != 255) ++cols[i];
    }
    return count;
}

int64_t CountBits(const uint8_t* p, int64_t n, uint8_t flip) {
    return HasAvx2() ? CountBitsAvx2(p, n, flip) : CountBitsPlain(p, n, flip);
}

// Call once per line with the same planes, cleared before the first: once then holds the columns
// inked in at least one line, twice those inked in two or more. The result is the ink count of
// this line alone.
int64_t InkPlanes(const uint64_t* line, size_t words, uint64_t flip, uint64_t lastMask, uint64_t* once,
                  uint64_t* twice) {
    return HasAvx2() ? InkPlanesAvx2(line, words, flip, lastMask, once, twice)
                     : InkPlanesPlain(line, words, flip, lastMask, once, twice);
}

}  // namespace simd

namespace {

struct Span {
    IplRect s1, s2, d;
    int w = 0, h = 0;
};

// Each region is clipped to its own image first, then the smallest width and height win, while
// each rectangle keeps its own offset. A source region at x = -5 with width 20 becomes x 0, width
// 15; against a destination 12 wide, w is 12. Without b, s2 repeats s1 and does not narrow the
// result.
Span CommonSpan(const IplImage* a, const IplImage* b, const IplImage* d) {
    Span sp;
    sp.s1 = ClippedRegion(a);
    sp.s2 = b ? ClippedRegion(b) : sp.s1;
    sp.d = ClippedRegion(d);
    sp.w = MinInt(MinInt(sp.s1.width, sp.s2.width), sp.d.width);
    sp.h = MinInt(MinInt(sp.s1.height, sp.s2.height), sp.d.height);
    return sp;
}

// Steps by whole samples, so it suits 8-bit images; 1-bit callers pass Row and a bit offset to the
// bits helpers instead.
inline const uint8_t* At(const IplImage* img, const IplRect& r, int y) {
    return img->Row(r.y + y) + static_cast<int64_t>(r.x) * img->SamplesPerPixel();
}
inline uint8_t* At(IplImage* img, const IplRect& r, int y) {
    return img->Row(r.y + y) + static_cast<int64_t>(r.x) * img->SamplesPerPixel();
}

// 1-bit binary (or unary when b is null) operation on packed bytes: both
// sources are brought to the destination's bit phase, combined byte-wise and
// copied into place, so bits outside the destination span stay untouched.
template <class Op>
void BitRows(const IplImage* a, const IplImage* b, IplImage* d, Op op) {
    const Span sp = CommonSpan(a, b, d);
    if (sp.w <= 0 || sp.h <= 0) return;
    // Working in the destination's phase lets the copy back move whole bytes without shifting. For
    // d.x = 13 and w = 10 the phase is 5 and the scratch rows use (5 + 10 + 7) / 8 = 2 bytes.
    const int phase = sp.d.x & 7;
    const size_t nbytes = static_cast<size_t>((phase + sp.w + 7) / 8);
    std::vector<uint8_t> t1(nbytes + 1, 0), t2(nbytes + 1, 0);
    for (int y = 0; y < sp.h; ++y) {
        bits::CopyBits(a->Row(sp.s1.y + y), sp.s1.x, t1.data(), phase, sp.w);
        if (b != nullptr) bits::CopyBits(b->Row(sp.s2.y + y), sp.s2.x, t2.data(), phase, sp.w);
        // op also runs on the scratch bits around the span, which iplNot turns to ones; the copy
        // below takes just the w pixels, so they never reach d. Without b, t2 stays zero and op
        // must ignore it.
        for (size_t i = 0; i < nbytes; ++i) t1[i] = op(t1[i], t2[i]);
        bits::CopyBits(t1.data(), phase, d->Row(sp.d.y + y), sp.d.x, sp.w);
    }
}

// 8-bit sample operation over rows of w * samples bytes.
template <class Op>
void ByteRows(const IplImage* a, const IplImage* b, IplImage* d, Op op) {
    const Span sp = CommonSpan(a, b, d);
    if (sp.w <= 0 || sp.h <= 0) return;
    // The row length in bytes comes from d alone, so a and b need the same samples per pixel as d.
    // Alpha samples go through op like the others.
    const int64_t n = static_cast<int64_t>(sp.w) * d->SamplesPerPixel();
    for (int y = 0; y < sp.h; ++y) {
        const uint8_t* s1 = At(a, sp.s1, y);
        const uint8_t* s2 = b ? At(b, sp.s2, y) : s1;
        uint8_t* o = At(d, sp.d, y);
        // Each sample is read before its own position is written, so d may be the same image and
        // region as a source.
        for (int64_t i = 0; i < n; ++i) o[i] = op(s1[i], s2[i]);
    }
}

}  // namespace

// Different depths or sample counts return without touching dst. 8-bit rows use memmove because
// source and destination spans may overlap within a row.
void iplCopy(const IplImage* src, IplImage* dst) {
    if (src->depth != dst->depth || src->SamplesPerPixel() != dst->SamplesPerPixel()) return;
    if (src->depth == 1 && src->imageData != dst->imageData) {  // one bit copy per row, straight into place
        const Span sp = CommonSpan(src, nullptr, dst);
        if (sp.w <= 0) return;
        for (int y = 0; y < sp.h; ++y)
            bits::CopyBits(src->Row(sp.s1.y + y), sp.s1.x, dst->Row(sp.d.y + y), sp.d.x, sp.w);
        return;
    }
    // Both headers point at the same pixels here, so the row is first read in full into BitRows'
    // scratch; a direct bit copy could overwrite source bits it still has to read.
    if (src->depth == 1) {
        BitRows(src, nullptr, dst, [](uint8_t x, uint8_t) { return x; });
        return;
    }
    const Span sp = CommonSpan(src, nullptr, dst);
    if (sp.w <= 0 || sp.h <= 0) return;
    const size_t n = static_cast<size_t>(sp.w) * dst->SamplesPerPixel();
    for (int y = 0; y < sp.h; ++y) std::memmove(At(dst, sp.d, y), At(src, sp.s1, y), n);
}

// Grey = (77 R + 150 G + 29 B + 128) >> 8: the BT.601 luma weights in 8-bit
// fixed point (sum 256, so white stays 255 and black 0).
void iplColorToGray(const IplImage* src, IplImage* dst) {
    if (src->depth != 8 || src->nChannels != 3 || dst->depth != 8 || dst->SamplesPerPixel() != 1) return;
    const Span sp = CommonSpan(src, nullptr, dst);
    if (sp.w <= 0) return;
    const int ns = src->SamplesPerPixel();
    for (int y = 0; y < sp.h; ++y) simd::GreyRow(At(src, sp.s1, y), ns, At(dst, sp.d, y), sp.w);
}

void iplGrayToColor(const IplImage* src, IplImage* dst, float fr, float fg, float fb) {
    if (src->depth != 8 || src->SamplesPerPixel() != 1 || dst->depth != 8 || dst->nChannels != 3) return;
    const Span sp = CommonSpan(src, nullptr, dst);
    const int nd = dst->SamplesPerPixel();
    const bool unit = fr == 1.0f && fg == 1.0f && fb == 1.0f;
    uint8_t lr[256], lg[256], lb[256];
    // Each grey level is multiplied once per channel, not once per pixel. Rounding is to the
    // nearest with halves away from zero: factor 0.5 turns 101 into 51, and factor 2 turns 200
    // into 255 after clamping.
    for (int v = 0; v < 256; ++v) {
        lr[v] = Sat8(static_cast<int>(std::lround(v * fr)));
        lg[v] = Sat8(static_cast<int>(std::lround(v * fg)));
        lb[v] = Sat8(static_cast<int>(std::lround(v * fb)));
    }
    for (int y = 0; y < sp.h; ++y) {
        const uint8_t* s = At(src, sp.s1, y);
        uint8_t* o = At(dst, sp.d, y);
        if (unit) {
            // nd moves on by the whole pixel while three bytes are written, so an alpha sample in
            // dst keeps its value. Below, the order is blue, green, red.
            for (int x = 0; x < sp.w; ++x, o += nd) o[0] = o[1] = o[2] = s[x];
        } else {
            for (int x = 0; x < sp.w; ++x, o += nd) {
                o[0] = lb[s[x]];
                o[1] = lg[s[x]];
                o[2] = lr[s[x]];
            }
        }
    }
}

// The source keeps its bit offset, so a region may start at any pixel; both output values are
// clamped to a byte before they reach UnpackBits.
void iplBitonalToGray(const IplImage* src, IplImage* dst, int zeroValue, int oneValue) {
    if (src->depth != 1 || dst->depth != 8 || dst->SamplesPerPixel() != 1) return;
    const Span sp = CommonSpan(src, nullptr, dst);
    for (int y = 0; y < sp.h; ++y)
        bits::UnpackBits(src->Row(sp.s1.y + y), sp.s1.x, sp.w, At(dst, sp.d, y), Sat8(zeroValue), Sat8(oneValue));
}

void iplThreshold(const IplImage* src, IplImage* dst, int level) {
    if (src->depth != 8) return;
    if (dst->depth == 8) {
        if (dst->SamplesPerPixel() != src->SamplesPerPixel()) return;
        ByteRows(src, nullptr, dst, [level](uint8_t v, uint8_t) -> uint8_t { return v >= level ? 255 : 0; });
        return;
    }
    if (src->SamplesPerPixel() != 1) return;
    const Span sp = CommonSpan(src, nullptr, dst);
    if (sp.w <= 0) return;
    // Rounded up with room for at least one byte beyond the whole ones, so the tail fits in either
    // branch.
    std::vector<uint8_t> packed(static_cast<size_t>(sp.w + 15) / 8);
    // Whole groups of eight go to PackAtLeast, the other 0 to 7 pixels to the tail. For w = 20,
    // whole is 16 and the four left over fill bits 7 to 4 of tail.
    const int64_t whole = sp.w & ~7;
    const bool aligned = (sp.d.x & 7) == 0;
    for (int y = 0; y < sp.h; ++y) {
        const uint8_t* s = At(src, sp.s1, y);
        uint8_t* row = dst->Row(sp.d.y + y);
        // Whole bytes straight into a byte-aligned span; the rest (and bits
        // past the span's end, which stay as they were) through a copy.
        uint8_t* whole8 = aligned ? row + sp.d.x / 8 : packed.data();
        simd::PackAtLeast(s, whole, level, whole8);
        unsigned tail = 0;
        for (int64_t x = whole; x < sp.w; ++x) tail |= static_cast<unsigned>(s[x] >= level) << (7 - (x - whole));
        if (aligned) {
            if (whole < sp.w) {
                packed[0] = static_cast<uint8_t>(tail);
                // With w = 20 and sp.d.x = 8, PackAtLeast has written row bytes 1 and 2, and these
                // four bits go to bit 24, leaving the low half of byte 3 alone.
                bits::CopyBits(packed.data(), 0, row, sp.d.x + whole, sp.w - whole);
            }
        } else {
            // Here the tail follows the whole bytes in packed, so that one bit copy can shift the
            // complete row to its offset.
            if (whole < sp.w) packed[static_cast<size_t>(whole / 8)] = static_cast<uint8_t>(tail);
            bits::CopyBits(packed.data(), 0, row, sp.d.x, sp.w);
        }
    }
}

void iplNot(const IplImage* src, IplImage* dst) {
    if (src->depth != dst->depth) return;
    if (src->depth == 1)
        BitRows(src, nullptr, dst, [](uint8_t x, uint8_t) { return static_cast<uint8_t>(~x); });
    else
        ByteRows(src, nullptr, dst, [](uint8_t x, uint8_t) { return static_cast<uint8_t>(~x); });
}

void iplAnd(const IplImage* src1, const IplImage* src2, IplImage* dst) {
    if (src1->depth != dst->depth || src2->depth != dst->depth) return;
    auto op = [](uint8_t x, uint8_t y) { return static_cast<uint8_t>(x & y); };
    if (dst->depth == 1)
        BitRows(src1, src2, dst, op);
    else
        ByteRows(src1, src2, dst, op);
}

void iplOr(const IplImage* src1, const IplImage* src2, IplImage* dst) {
    if (src1->depth != dst->depth || src2->depth != dst->depth) return;
    auto op = [](uint8_t x, uint8_t y) { return static_cast<uint8_t>(x | y); };
    if (dst->depth == 1)
        BitRows(src1, src2, dst, op);
    else
        ByteRows(src1, src2, dst, op);
}

// The comparison comes first because x - y is an int and a negative result would wrap in the cast:
// 10 - 20 gives 0, not 246.
void iplSubtract(const IplImage* src1, const IplImage* src2, IplImage* dst) {
    if (src1->depth != 8 || src2->depth != 8 || dst->depth != 8) return;
    ByteRows(src1, src2, dst, [](uint8_t x, uint8_t y) { return static_cast<uint8_t>(x > y ? x - y : 0); });
}

// The test is strict, so equal samples give 0. A 1-bit destination takes single-sample sources; an
// 8-bit one is compared sample by sample.
void iplGreater(const IplImage* src1, const IplImage* src2, IplImage* dst) {
    if (src1->depth != 8 || src2->depth != 8) return;
    if (dst->depth == 8) {
        ByteRows(src1, src2, dst, [](uint8_t x, uint8_t y) -> uint8_t { return x > y ? 255 : 0; });
        return;
    }
    if (src1->SamplesPerPixel() != 1 || src2->SamplesPerPixel() != 1) return;
    const Span sp = CommonSpan(src1, src2, dst);
    if (sp.w <= 0) return;
    std::vector<uint8_t> flags(static_cast<size_t>(sp.w)), packed(static_cast<size_t>(sp.w + 7) / 8);
    for (int y = 0; y < sp.h; ++y) {
        const uint8_t* a = At(src1, sp.s1, y);
        const uint8_t* b = At(src2, sp.s2, y);
        // The 0 or 1 flags are packed from bit 7 on, then moved to the destination's offset;
        // PackBytes writes whole bytes, so going directly into the row could clear pixels beyond
        // the span.
        for (int x = 0; x < sp.w; ++x) flags[x] = a[x] > b[x];
        bits::PackBytes(flags.data(), sp.w, packed.data());
        bits::CopyBits(packed.data(), 0, dst->Row(sp.d.y + y), sp.d.x, sp.w);
    }
}

// For 1-bit images the value is just a switch, any non-zero setting the bits; for 8-bit ones it is
// clamped and written to every sample, alpha included.
void iplSet(IplImage* image, int value) {
    const IplRect r = ClippedRegion(image);
    if (r.width <= 0) return;
    if (image->depth == 1) {
        for (int y = 0; y < r.height; ++y) bits::SetBits(image->Row(r.y + y), r.x, r.width, value != 0);
        return;
    }
    const size_t n = static_cast<size_t>(r.width) * image->SamplesPerPixel();
    for (int y = 0; y < r.height; ++y) std::memset(At(image, r, y), Sat8(value), n);
}

void iplAddS(const IplImage* src, IplImage* dst, int value) {
    if (src->depth != 8 || dst->depth != 8) return;
    uint8_t lut[256];
    // The clamping is done once per possible sample value: adding 100 maps 200 to 255, adding -50
    // maps 30 to 0.
    for (int v = 0; v < 256; ++v) lut[v] = Sat8(v + value);
    ByteRows(src, nullptr, dst, [&lut](uint8_t x, uint8_t) { return lut[x]; });
}

void iplComputeHisto(const IplImage* src, IplLUT* lut) {
    if (src->depth != 8 || lut == nullptr) return;
    int64_t hist[256] = {};
    const IplRect r = ClippedRegion(src);
    const int ns = src->SamplesPerPixel();
    const int coi = src->roi ? src->roi->coi : 0;
    // coi counts from 1, so channel 2 of a 3-sample image starts at byte 1 and steps by 3. With
    // coi 0 the samples of all channels go into the same histogram.
    const int first = coi > 0 ? coi - 1 : 0;
    const int step = coi > 0 ? ns : 1;
    const int64_t n = static_cast<int64_t>(r.width) * ns;
    for (int y = 0; y < r.height; ++y) {
        const uint8_t* s = At(src, r, y);
        for (int64_t i = first; i < n; i += step) ++hist[s[i]];
    }
    // Bin i reads keys[i + 1], so 256 bins use all 257 keys; a larger num would run past both
    // arrays.
    const int bins = lut->num < 0 ? 0 : (lut->num > 256 ? 256 : lut->num);
    for (int i = 0; i < bins; ++i) {
        // Limits are clamped to the histogram's 0 to 256, and a bin whose upper key is not above
        // its lower one counts 0. Keys 0, 128, 256 with num 2 split the samples into dark and
        // light halves.
        int lo = lut->keys[i] < 0 ? 0 : lut->keys[i];
        int hi = lut->keys[i + 1] > 256 ? 256 : lut->keys[i + 1];
        int64_t c = 0;
        for (int v = lo; v < hi; ++v) c += hist[v];
        // Counts are replaced, not added to, so a record can be used again without clearing;
        // entries from bins on keep their old contents.
        lut->counts[i] = c;
    }
}

}  // namespace lumenar
