// Scaling. One separable engine: per destination row the contributing
// source rows are summed with their vertical weights into a float row, which
// is then resampled horizontally. Each mode only supplies the weights:
//  - nearest: the source pixel under the destination pixel's centre;
//  - linear: the two neighbours of the centre;
//  - cubic: Catmull-Rom (a = -0.5) over four neighbours, edges repeated;
//  - super-sampling: the area average of the source pixels the destination
//    pixel covers (partial pixels weighed by their covered fraction).
// 1-bit sources are read as 0/255 bytes (0-bits 0, 1-bits 255): into an
// 8-bit destination that is the result; into a 1-bit one, bits are set where
// the result reaches 128.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "bits.h"
#include "ipl.h"
#include "simd.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace lumenar {

namespace {

struct Taps {
    std::vector<int> first, count;
    std::vector<int> index;  // count[i] entries from first[i] in index/weight
    std::vector<float> weight;
};

float Cubic(float t) {
    t = std::fabs(t);
    constexpr float a = -0.5f;
    if (t < 1) return ((a + 2) * t - (a + 3)) * t * t + 1;
    if (t < 2) return ((a * t - 5 * a) * t + 8 * a) * t - 4 * a;
    return 0;
}

// Weights mapping dstLen outputs onto srcLen inputs at scale num/den.
Taps BuildTaps(int srcLen, int dstLen, double scale, int mode) {
    Taps t;
    t.first.resize(dstLen);
    t.count.resize(dstLen);
    const size_t taps = static_cast<size_t>(dstLen) * static_cast<size_t>(std::ceil(1 / scale) + 5);
    t.index.reserve(taps);
    t.weight.reserve(taps);
    auto clampIdx = [srcLen](int i) { return i < 0 ? 0 : (i >= srcLen ? srcLen - 1 : i); };
    for (int i = 0; i < dstLen; ++i) {
        t.first[i] = static_cast<int>(t.index.size());
        const double centre = (i + 0.5) / scale - 0.5;
        if (mode == IPL_INTER_NN) {
            t.index.push_back(clampIdx(static_cast<int>(std::floor((i + 0.5) / scale))));
            t.weight.push_back(1.0f);
        } else if (mode == IPL_INTER_LINEAR) {
            const int x0 = static_cast<int>(std::floor(centre));
            const float f = static_cast<float>(centre - x0);
            t.index.push_back(clampIdx(x0));
            t.weight.push_back(1.0f - f);
            t.index.push_back(clampIdx(x0 + 1));
            t.weight.push_back(f);
        } else if (mode == IPL_INTER_CUBIC) {
            const int x0 = static_cast<int>(std::floor(centre));
            const float f = static_cast<float>(centre - x0);
            for (int k = -1; k <= 2; ++k) {
                t.index.push_back(clampIdx(x0 + k));
                t.weight.push_back(Cubic(static_cast<float>(k) - f));
            }
        } else {
            const double lo = i / scale, hi = (i + 1) / scale;
            const int a = static_cast<int>(std::floor(lo));
            const int b = static_cast<int>(std::ceil(hi));
            double total = 0;
            for (int x = a; x < b; ++x) {
                const double cover = std::min(hi, x + 1.0) - std::max(lo, static_cast<double>(x));
                if (cover <= 1e-12) continue;
                t.index.push_back(clampIdx(x));
                t.weight.push_back(static_cast<float>(cover));
                total += cover;
            }
            for (size_t k = static_cast<size_t>(t.first[i]); k < t.index.size(); ++k)
                t.weight[k] = static_cast<float>(t.weight[k] / total);
        }
        t.count[i] = static_cast<int>(t.index.size()) - t.first[i];
    }
    return t;
}

template <int NS>
void HorizontalPass(const float* acc, const Taps& tx, int outW, uint8_t* out) {
    for (int i = 0; i < outW; ++i) {
        float v[NS] = {};
        const int f = tx.first[i], n = tx.count[i];
        for (int k = 0; k < n; ++k) {
            const float w = tx.weight[f + k];
            const float* p = acc + static_cast<int64_t>(tx.index[f + k]) * NS;
            for (int c = 0; c < NS; ++c) v[c] += w * p[c];
        }
        for (int c = 0; c < NS; ++c) {
            const float r = v[c] + 0.5f;
            out[i * NS + c] = static_cast<uint8_t>(r <= 0 ? 0 : (r >= 255 ? 255 : static_cast<int>(r)));
        }
    }
}

// Bit k (from the top) of a byte as lane k of eight floats' masks.
typedef int32_t Lanes8 __attribute__((vector_size(32)));
typedef float Floats8 __attribute__((vector_size(32)));
struct LaneMasks {
    Lanes8 m[256];
    LaneMasks() {
        for (int b = 0; b < 256; ++b)
            for (int k = 0; k < 8; ++k) m[b][k] = ((b >> (7 - k)) & 1) ? -1 : 0;
    }
};

// a[i] = the sum over the taps t, in order, of (bit i of row t set ?
// c[t] : +0.0f), from +0.0: the same sums as adding w * 255 or w * 0 row
// after row (adding +0.0 changes nothing), eight pixels an operation and
// every tap of a group in a register.
LUMENAR_INLINE void SumSetBitsKernel(float* a, const uint8_t* const* rows, const float* c, int taps, int64_t n,
                                     const LaneMasks& lm) {
    int64_t i = 0;
    auto eight = [&](int64_t at) {
        Floats8 v = {};
        for (int t = 0; t < taps; ++t) {
            const Floats8 cv = {c[t], c[t], c[t], c[t], c[t], c[t], c[t], c[t]};
            v += reinterpret_cast<Floats8>(reinterpret_cast<Lanes8>(cv) & lm.m[rows[t][at / 8]]);
        }
        std::memcpy(a + at, &v, sizeof v);
    };
    // Blank paper: eight pixels whose bytes are 0 in every tap sum to +0.
    for (; i + 64 <= n; i += 64) {
        uint64_t any = 0;
        for (int t = 0; t < taps; ++t) {
            uint64_t w;
            std::memcpy(&w, rows[t] + i / 8, sizeof w);
            any |= w;
        }
        for (int b = 0; b < 8; ++b, any >>= 8) {
            if ((any & 0xFF) != 0)
                eight(i + 8 * b);
            else
                std::memset(a + i + 8 * b, 0, 8 * sizeof(float));
        }
    }
    for (; i + 8 <= n; i += 8) eight(i);
    for (; i < n; ++i) {
        float v = 0.0f;
        for (int t = 0; t < taps; ++t)
            if ((rows[t][i / 8] >> (7 - i % 8)) & 1) v += c[t];
        a[i] = v;
    }
}
LUMENAR_AVX2 void SumSetBitsAvx2(float* a, const uint8_t* const* rows, const float* c, int taps, int64_t n,
                                 const LaneMasks& lm) {
    SumSetBitsKernel(a, rows, c, taps, n, lm);
}
void SumSetBitsPlain(float* a, const uint8_t* const* rows, const float* c, int taps, int64_t n, const LaneMasks& lm) {
    SumSetBitsKernel(a, rows, c, taps, n, lm);
}

// The taps of one-sample rows in groups of eight outputs, tap k of each
// lane side by side; lanes with fewer taps get weight 0 on their first
// index, which adds +0 and leaves their sums as they were.
struct LaneTaps {
    std::vector<int> count;  // taps of the group's longest lane
    std::vector<int> first;  // the group's first entry in index/weight (8 per tap)
    std::vector<int> index;
    std::vector<float> weight;
    explicit LaneTaps(const Taps& t) {
        const int n = static_cast<int>(t.first.size());
        for (int g = 0; g < n; g += 8) {
            int most = 0;
            for (int l = 0; l < 8 && g + l < n; ++l) most = std::max(most, t.count[g + l]);
            count.push_back(most);
            first.push_back(static_cast<int>(index.size()));
            for (int k = 0; k < most; ++k)
                for (int l = 0; l < 8; ++l) {
                    const int i = std::min(g + l, n - 1);
                    const bool real = g + l < n && k < t.count[i];
                    index.push_back(t.index[t.first[i] + (real ? k : 0)]);
                    weight.push_back(real ? t.weight[t.first[i] + k] : 0.0f);
                }
        }
    }
};

// HorizontalPass<1> eight outputs at a time: each output's sum is made in
// the same order, the eight sums side by side instead of one after another.
LUMENAR_INLINE void HorizontalLanesKernel(const float* acc, const LaneTaps& lt, int outW, uint8_t* out) {
    for (size_t g = 0; g < lt.count.size(); ++g) {
        float v[8] = {};
        const int* idx = lt.index.data() + lt.first[g];
        const float* w = lt.weight.data() + lt.first[g];
        for (int k = 0; k < lt.count[g]; ++k, idx += 8, w += 8)
            for (int l = 0; l < 8; ++l) v[l] += w[l] * acc[idx[l]];
        const int base = static_cast<int>(g) * 8;
        for (int l = 0; l < 8 && base + l < outW; ++l) {
            const float r = v[l] + 0.5f;
            out[base + l] = static_cast<uint8_t>(r <= 0 ? 0 : (r >= 255 ? 255 : static_cast<int>(r)));
        }
    }
}
#if defined(__x86_64__)
// The same with the eight sums held in a register (separate multiply and
// add, as the plain kernel).
LUMENAR_AVX2 void HorizontalLanesAvx2(const float* acc, const LaneTaps& lt, int outW, uint8_t* out) {
    for (size_t g = 0; g < lt.count.size(); ++g) {
        __m256 v = _mm256_setzero_ps();
        const int* idx = lt.index.data() + lt.first[g];
        const float* w = lt.weight.data() + lt.first[g];
        for (int k = 0; k < lt.count[g]; ++k, idx += 8, w += 8) {
            const __m256 p = _mm256_i32gather_ps(acc, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(idx)), 4);
            v = _mm256_add_ps(v, _mm256_mul_ps(_mm256_loadu_ps(w), p));
        }
        alignas(32) float sums[8];
        _mm256_store_ps(sums, v);
        const int base = static_cast<int>(g) * 8;
        for (int l = 0; l < 8 && base + l < outW; ++l) {
            const float r = sums[l] + 0.5f;
            out[base + l] = static_cast<uint8_t>(r <= 0 ? 0 : (r >= 255 ? 255 : static_cast<int>(r)));
        }
    }
}
#endif
void HorizontalLanesPlain(const float* acc, const LaneTaps& lt, int outW, uint8_t* out) {
    HorizontalLanesKernel(acc, lt, outW, out);
}

// sumRows(acc, rows, weights, count) sets acc (ns samples per pixel) to the
// weighted sum of the given source region rows, each sample as
// acc[i] += w * sample from 0, row after row.
template <class SumRows>
void ResizeRows(SumRows sumRows, int ns, const IplRect& sr, IplImage* dst, const IplRect& dr, double sx, double sy,
                int mode) {
    const Taps tx = BuildTaps(sr.width, dr.width, sx, mode);
    const Taps ty = BuildTaps(sr.height, dr.height, sy, mode);
    const int64_t n = static_cast<int64_t>(sr.width) * ns;
    std::vector<float> acc(static_cast<size_t>(n));
    const LaneTaps lanes(ns == 1 ? tx : Taps{});
    const bool avx2 = simd::HasAvx2();
    for (int j = 0; j < dr.height; ++j) {
        sumRows(acc.data(), &ty.index[ty.first[j]], &ty.weight[ty.first[j]], ty.count[j]);
        uint8_t* out = dst->Row(dr.y + j) + static_cast<int64_t>(dr.x) * ns;
        switch (ns) {
            case 1:
#if defined(__x86_64__)
                if (avx2) {
                    HorizontalLanesAvx2(acc.data(), lanes, dr.width, out);
                    break;
                }
#endif
                HorizontalLanesPlain(acc.data(), lanes, dr.width, out);
                break;
            case 3:
                HorizontalPass<3>(acc.data(), tx, dr.width, out);
                break;
            case 4:
                HorizontalPass<4>(acc.data(), tx, dr.width, out);
                break;
            default:
                break;
        }
    }
}

// The source rows of one destination row's taps.
struct TapRows {
    static constexpr int kMaxMiddle = 62;  // 4 x middle count + 3 fits a byte
    const uint8_t* first = nullptr;
    const uint8_t* last = nullptr;  // null for a single tap
    const uint8_t* middle[kMaxMiddle] = {};
    int nm = 0;
};

// Codes of the source columns in bytes [from, to) of the rows, one byte per
// column from out: first bit + 2 x last bit + 4 x the count of set bits in
// the middle rows.
void ColumnCodesPlain(const TapRows& t, int64_t from, int64_t to, uint8_t* out) {
    const auto& spread = simd::kBitBytes;
    for (int64_t b = from; b < to; ++b) {
        uint64_t count = 0;
        for (int k = 0; k < t.nm; ++k) count += spread.v[t.middle[k][b]];  // eight byte counters of up to 62
        const uint64_t code = spread.v[t.first[b]] + (t.last != nullptr ? spread.v[t.last[b]] << 1 : 0) + (count << 2);
        std::memcpy(out + 8 * (b - from), &code, 8);
    }
}

#if defined(__x86_64__)
// 32 columns from four bytes of bits (repeated in every dword of x): byte
// i is -1 when bit 7 - i % 8 of byte i / 8 is set, else 0.
LUMENAR_INLINE LUMENAR_AVX2 __m256i SpreadBits(__m256i x) {
    const __m256i pick = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3,
                                          3, 3, 3, 3, 3, 3);
    const __m256i bit = _mm256_set1_epi64x(static_cast<int64_t>(0x0102040810204080ull));
    return _mm256_cmpeq_epi8(_mm256_and_si256(_mm256_shuffle_epi8(x, pick), bit), bit);
}

LUMENAR_INLINE LUMENAR_AVX2 __m256i Load32(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// ColumnCodesPlain over bytes [0, bytes) of the rows, 256 columns at a time:
// the middle rows' bits are counted bit-sliced (six bit planes, one adder
// step per row), and the planes then spread to one byte per column.
LUMENAR_AVX2 void ColumnCodesAvx2(const TapRows& t, int64_t bytes, uint8_t* out) {
    int64_t b = 0;
    for (; b + 32 <= bytes; b += 32) {
        __m256i plane[6] = {}, any = Load32(t.first + b);
        for (int k = 0; k < t.nm; ++k) {
            __m256i carry = Load32(t.middle[k] + b);
            any = _mm256_or_si256(any, carry);
#pragma GCC unroll 6
            for (__m256i& p : plane) {
                const __m256i next = _mm256_and_si256(p, carry);
                p = _mm256_xor_si256(p, carry);
                carry = next;
            }
        }
        const __m256i last = t.last != nullptr ? Load32(t.last + b) : _mm256_setzero_si256();
        any = _mm256_or_si256(any, last);
        uint8_t* o = out + 8 * b;
        if (_mm256_testz_si256(any, any)) {  // blank paper in every row
            for (int q = 0; q < 8; ++q)
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 32 * q), _mm256_setzero_si256());
            continue;
        }
        // Code weights: first 1, last 2, count bit i 4 << i.
        const __m256i planes[8] = {
            Load32(t.first + b), last, plane[0], plane[1], plane[2], plane[3], plane[4], plane[5]};
        for (int q = 0; q < 8; ++q) {  // 32 columns from bytes 4q .. 4q + 3
            const __m256i lane = _mm256_set1_epi32(q);
            __m256i code = _mm256_setzero_si256();
#pragma GCC unroll 8
            for (int i = 0; i < 8; ++i) {
                const __m256i set = SpreadBits(_mm256_permutevar8x32_epi32(planes[i], lane));
                code = _mm256_or_si256(code, _mm256_and_si256(set, _mm256_set1_epi8(static_cast<char>(1 << i))));
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 32 * q), code);
        }
    }
    // The rest four bytes (32 columns) at a time, each row's bits spread and counted.
    auto four = [](const uint8_t* p) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    };
    for (; b + 4 <= bytes; b += 4) {
        __m256i count = _mm256_setzero_si256();
        for (int k = 0; k < t.nm; ++k)
            count = _mm256_sub_epi8(count, SpreadBits(_mm256_set1_epi32(static_cast<int>(four(t.middle[k] + b)))));
        // Counts below 64: the 16-bit shift carries nothing across bytes.
        __m256i code = _mm256_sub_epi8(_mm256_slli_epi16(count, 2),
                                       SpreadBits(_mm256_set1_epi32(static_cast<int>(four(t.first + b)))));
        if (t.last != nullptr) {
            const __m256i l = SpreadBits(_mm256_set1_epi32(static_cast<int>(four(t.last + b))));
            code = _mm256_sub_epi8(code, _mm256_add_epi8(l, l));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * b), code);
    }
    ColumnCodesPlain(t, b, bytes, out + 8 * b);
}
#endif

// For outputs [i0, i1): the sums of eight rows side by side, each the
// weighted column values (acc[8 (c - c0) + r]: row r at column c) added in
// tap order, a multiply and an add each.
LUMENAR_INLINE void LaneSumsKernel(const Taps& tx, int i0, int i1, const float* acc, int64_t c0, float (*sums)[8]) {
    for (int i = i0; i < i1; ++i) {
        float v[8] = {};
        const int f = tx.first[i];
        for (int k = 0; k < tx.count[i]; ++k) {
            const float w = tx.weight[f + k];
            const float* a = acc + (tx.index[f + k] - c0) * 8;
            for (int r = 0; r < 8; ++r) v[r] += w * a[r];
        }
        for (int r = 0; r < 8; ++r) sums[i - i0][r] = v[r];
    }
}
LUMENAR_AVX2 void LaneSumsAvx2(const Taps& tx, int i0, int i1, const float* acc, int64_t c0, float (*sums)[8]) {
    LaneSumsKernel(tx, i0, i1, acc, c0, sums);
}
void LaneSumsPlain(const Taps& tx, int i0, int i1, const float* acc, int64_t c0, float (*sums)[8]) {
    LaneSumsKernel(tx, i0, i1, acc, c0, sums);
}

// 1-bit rows into 8-bit grey, eight destination rows at a time, giving the
// bytes of the summing path above (ResizeRows over SumSetBits and the lane
// kernels) without its float work per source pixel:
//  - Vertically, a column's sum is the float sum, in tap order, of the
//    weights (times 255) of the taps whose bit is set. When every tap but
//    the first and the last has the same weight (super-sampling: all middle
//    rows are wholly covered), that sum depends only on the first bit, the
//    count of set middle bits and the last bit; the sums are made once per
//    destination row in that order for every such code, and the columns
//    only count bits.
//  - Horizontally, every destination row has the same taps, so the sums of
//    eight rows run side by side in eight lanes, the same weight for all,
//    over the rows' column values stored interleaved: no gathers.
// Blocks of destination columns keep the buffers small.
class BitsToGrey {
public:
    BitsToGrey(const IplImage* src, const IplRect& sr, const Taps& tx, const Taps& ty)
        : src_(src), sr_(sr), tx_(tx), ty_(ty) {}

    /// False (nothing written) when the taps do not have that form.
    bool Run(IplImage* dst, const IplRect& dr) {
        if (sr_.x % 8 != 0) return false;
        for (int j = 0; j < dr.height; ++j)
            if (!Fits(j)) return false;
        std::vector<std::pair<int64_t, int64_t>> spans;
        int64_t most = 0;
        for (int i0 = 0; i0 < dr.width; i0 += kBlock) {
            spans.push_back(SourceBytes(i0, std::min(dr.width, i0 + kBlock)));
            most = std::max(most, spans.back().second - spans.back().first);
        }
        bytes_ = (int64_t{sr_.width} + 7) / 8;
        codes_.resize(static_cast<size_t>(64 * bytes_));
        acc_.resize(static_cast<size_t>(64 * most));
        for (int j0 = 0; j0 < dr.height; j0 += 8) {
            const int group = std::min(8, dr.height - j0);
            for (int r = 0; r < 8; ++r) {
                if (r < group) {
                    Prepare(j0 + r, r);
                } else {  // lanes past the last row: blank, value 0
                    rows_[r] = TapRows{};
                    std::fill(values_[r], values_[r] + kCodes, 0.0f);
                }
            }
            for (int r = 0; r < 8; ++r) Codes(r);
            for (int i0 = 0, b = 0; i0 < dr.width; i0 += kBlock, ++b)
                Block(dst, dr, j0, group, i0, std::min(dr.width, i0 + kBlock), spans[b].first, spans[b].second);
        }
        return true;
    }

private:
    static constexpr int kCodes = 256;
    static constexpr int kBlock = 32;  // destination columns

    bool Fits(int j) const {
        const int n = ty_.count[j];
        const float* ws = &ty_.weight[ty_.first[j]];
        if (n < 1 || n - 2 > TapRows::kMaxMiddle) return false;
        for (int k = 2; k < n - 1; ++k)
            if (ws[k] != ws[1]) return false;
        return true;
    }

    // Destination row j as lane r: its source rows, and the column value
    // of each code summed in tap order (the first tap, the middle ones one
    // by one, the last).
    void Prepare(int j, int r) {
        const int n = ty_.count[j];
        const float* ws = &ty_.weight[ty_.first[j]];
        const int* ys = &ty_.index[ty_.first[j]];
        auto row = [&](int k) { return src_->Row(sr_.y + ys[k]) + sr_.x / 8; };
        TapRows& t = rows_[r];
        t.first = row(0);
        t.last = n > 1 ? row(n - 1) : nullptr;
        t.nm = std::max(n - 2, 0);
        for (int k = 0; k < t.nm; ++k) t.middle[k] = row(k + 1);
        const float first = ws[0] * 255.0f, last = n > 1 ? ws[n - 1] * 255.0f : 0.0f;
        const float middle = n > 2 ? ws[1] * 255.0f : 0.0f;
        float* v = values_[r];
        for (int firstSet = 0; firstSet < 2; ++firstSet) {
            float sum = firstSet ? 0.0f + first : 0.0f;
            for (int count = 0; count <= t.nm; ++count) {
                if (count > 0) sum += middle;
                v[4 * count + firstSet] = sum;
                v[4 * count + firstSet + 2] = sum + last;
            }
        }
    }

    // The source bytes that destination columns [i0, i1) read.
    std::pair<int64_t, int64_t> SourceBytes(int i0, int i1) const {
        int64_t lo = INT64_MAX, hi = 0;
        for (int i = i0; i < i1; ++i)
            for (int k = 0; k < tx_.count[i]; ++k) {
                lo = std::min<int64_t>(lo, tx_.index[tx_.first[i] + k]);
                hi = std::max<int64_t>(hi, tx_.index[tx_.first[i] + k]);
            }
        return {lo / 8, hi / 8 + 1};
    }

    // The codes of lane r's row, one byte per source column.
    void Codes(int r) {
        uint8_t* out = &codes_[static_cast<size_t>(r * 8 * bytes_)];
        if (rows_[r].first == nullptr) {
            std::fill_n(out, 8 * bytes_, uint8_t{0});
            return;
        }
#if defined(__x86_64__)
        if (simd::HasAvx2()) {
            ColumnCodesAvx2(rows_[r], bytes_, out);
            return;
        }
#endif
        ColumnCodesPlain(rows_[r], 0, bytes_, out);
    }

    // Destination columns [i0, i1) of the group's rows, from source bytes [b0, b1).
    void Block(IplImage* dst, const IplRect& dr, int j0, int group, int i0, int i1, int64_t b0, int64_t b1) {
        const int64_t c0 = 8 * b0, n = 8 * (b1 - b0), stride = 8 * bytes_;
        // Column values side by side; blank paper (code 0 in every row) is
        // the common case.
        for (int64_t c = 0; c < n; c += 8) {
            float* a = &acc_[static_cast<size_t>(8 * c)];
            uint64_t any = 0;
            for (int r = 0; r < 8; ++r) {
                uint64_t w;
                std::memcpy(&w, &codes_[static_cast<size_t>(r * stride + c0 + c)], 8);
                any |= w;
            }
            if (any == 0) {
                std::fill(a, a + 64, 0.0f);
                continue;
            }
            for (int r = 0; r < 8; ++r) {
                uint64_t codes;
                std::memcpy(&codes, &codes_[static_cast<size_t>(r * stride + c0 + c)], 8);
                const float* v = values_[r];
#pragma GCC unroll 8
                for (int k = 0; k < 8; ++k) a[8 * k + r] = v[(codes >> (8 * k)) & 0xFF];  // byte k: column c + k
            }
        }
        float sums[kBlock][8];
#if defined(__x86_64__)
        if (simd::HasAvx2())
            LaneSumsAvx2(tx_, i0, i1, acc_.data(), c0, sums);
        else
#endif
            LaneSumsPlain(tx_, i0, i1, acc_.data(), c0, sums);
        for (int r = 0; r < group; ++r) {
            uint8_t* o = dst->Row(dr.y + j0 + r) + dr.x;
            for (int i = i0; i < i1; ++i) {
                const float x = sums[i - i0][r] + 0.5f;
                o[i] = static_cast<uint8_t>(x <= 0 ? 0 : (x >= 255 ? 255 : static_cast<int>(x)));
            }
        }
    }

    const IplImage* src_;
    IplRect sr_;
    const Taps& tx_;
    const Taps& ty_;
    TapRows rows_[8];
    int64_t bytes_ = 0;  // source bytes of a row
    float values_[8][kCodes] = {};
    std::vector<float> acc_;
    std::vector<uint8_t> codes_;
};

}  // namespace

void iplResize(const IplImage* src, IplImage* dst, int xDst, int xSrc, int yDst, int ySrc, int interpolate) {
    if (src->SamplesPerPixel() != dst->SamplesPerPixel()) return;
    if (src->depth == 8 && dst->depth != 8) return;
    if (xDst <= 0 || xSrc <= 0 || yDst <= 0 || ySrc <= 0) return;
    const IplRect sr = ClippedRegion(src), dr = ClippedRegion(dst);
    if (sr.width <= 0 || sr.height <= 0 || dr.width <= 0 || dr.height <= 0) return;
    const double sx = static_cast<double>(xDst) / xSrc, sy = static_cast<double>(yDst) / ySrc;
    const int ns = src->SamplesPerPixel();
    if (src->depth == 8) {
        const int64_t n = static_cast<int64_t>(sr.width) * ns;
        auto sumRows = [&](float* a, const int* ys, const float* ws, int count) {
            std::fill(a, a + n, 0.0f);
            for (int k = 0; k < count; ++k) {
                const uint8_t* s = src->Row(sr.y + ys[k]) + static_cast<int64_t>(sr.x) * ns;
                const float w = ws[k];
                for (int64_t i = 0; i < n; ++i) a[i] += w * static_cast<float>(s[i]);
            }
        };
        ResizeRows(sumRows, ns, sr, dst, dr, sx, sy, interpolate);
        return;
    }
    // 1-bit rows read as 0/255: only the 1-bits add anything, w * 255.
    static const LaneMasks lanes;
    const size_t rowBytes = static_cast<size_t>(sr.width + 7) / 8 + 1;
    std::vector<uint8_t> aligned;  // rows brought to bit 0 when the region starts inside a byte
    std::vector<const uint8_t*> rows;
    std::vector<float> c;
    const bool avx2 = simd::HasAvx2();
    auto bitsAt = [&](float* a, const int* ys, const float* ws, int count) {
        rows.resize(static_cast<size_t>(count));
        c.resize(static_cast<size_t>(count));
        if (sr.x % 8 != 0) aligned.resize(rowBytes * static_cast<size_t>(count));
        for (int k = 0; k < count; ++k) {
            const uint8_t* r = src->Row(sr.y + ys[k]);
            if (sr.x % 8 == 0) {
                rows[k] = r + sr.x / 8;
            } else {
                uint8_t* to = aligned.data() + rowBytes * static_cast<size_t>(k);
                bits::CopyBits(r, sr.x, to, 0, sr.width);
                rows[k] = to;
            }
            c[k] = ws[k] * 255.0f;
        }
        if (avx2)
            SumSetBitsAvx2(a, rows.data(), c.data(), count, sr.width, lanes);
        else
            SumSetBitsPlain(a, rows.data(), c.data(), count, sr.width, lanes);
    };
    if (dst->depth == 8) {
        const Taps tx = BuildTaps(sr.width, dr.width, sx, interpolate);
        const Taps ty = BuildTaps(sr.height, dr.height, sy, interpolate);
        if (BitsToGrey(src, sr, tx, ty).Run(dst, dr)) return;
        ResizeRows(bitsAt, 1, sr, dst, dr, sx, sy, interpolate);
        return;
    }
    // 1-bit to 1-bit: through a grey image of the destination's size.
    std::unique_ptr<IplImage, void (*)(IplImage*)> o(
        iplCreateImageHeader(1, 0, 8, "GRAY", "GRAY", 0, 1, 4, dr.width, dr.height), iplDeallocateImage);
    if (!o || !iplAllocateImage(o.get(), 0, 0)) return;
    ResizeRows(bitsAt, 1, sr, o.get(), {0, 0, dr.width, dr.height}, sx, sy, interpolate);
    IplROI r{0, dr.x, dr.y, dr.width, dr.height};
    IplROI* saved = dst->roi;
    dst->roi = &r;
    iplThreshold(o.get(), dst, 128);
    dst->roi = saved;
}

}  // namespace lumenar
