// Neighbourhood filters (8-bit images, every sample on its own), both
// separable, src == dst allowed. The rank filters keep a whole-region buffer
// of the horizontal pass; the Gaussians need only a few summed rows.
//
// Gaussian kernels: binomial, [1 2 1] (3x3, sum 16) and [1 4 6 4 1] (5x5, sum
// 256), rounded half up; the region's edge pixels are repeated outwards.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bits.h"
#include "ipl.h"

namespace lumenar {

namespace {

// The common part of two 8-bit images' regions; false when there is none or
// the images do not match.
struct FilterArea {
    IplRect sr, dr;
    int w = 0, h = 0, ns = 0;
    int64_t n = 0;  // samples per row
};
bool AreaOf(const IplImage* src, const IplImage* dst, FilterArea* a) {
    if (src->depth != 8 || dst->depth != 8 || src->SamplesPerPixel() != dst->SamplesPerPixel()) return false;
    a->sr = ClippedRegion(src);
    a->dr = ClippedRegion(dst);
    a->w = MinInt(a->sr.width, a->dr.width);
    a->h = MinInt(a->sr.height, a->dr.height);
    a->ns = src->SamplesPerPixel();
    a->n = static_cast<int64_t>(a->w) * a->ns;
    return a->w > 0 && a->h > 0;
}

// Windows up to this wide are taken sample by sample; wider ones by van
// Herk / Gil-Werman (three picks per sample whatever the width).
constexpr int kDirectWindow = 4;

// Neutral sample of a pick: 0 for the maximum, 255 for the minimum, so a
// window padded with it picks as the window clipped to the region.
template <class Pick>
uint8_t Neutral(Pick pick) {
    return pick(uint8_t{0}, uint8_t{255}) == 255 ? 0 : 255;
}

// One line of `len` samples `step` apart: out[i] = pick over the window
// [i - anchor, i - anchor + win - 1] clipped to the line, or in[i] when the
// window misses the line. pad, g and h are scratch of at least len + win - 1.
template <class Pick>
void RankLine(const uint8_t* in, int64_t step, int len, int win, int anchor, uint8_t* out, int64_t outStep,
              std::vector<uint8_t>& pad, std::vector<uint8_t>& g, std::vector<uint8_t>& h, Pick pick) {
    if (win <= kDirectWindow) {
        for (int i = 0; i < len; ++i) {
            const int a = std::max(0, i - anchor), b = std::min(len - 1, i - anchor + win - 1);
            uint8_t v = in[(a > b ? i : a) * step];
            for (int k = a + 1; k <= b; ++k) v = pick(v, in[k * step]);
            out[i * outStep] = v;
        }
        return;
    }
    // Padded line p: index k holds sample k - anchor (neutral off the line),
    // so window i is k = i .. i + win - 1; g runs forwards and h backwards
    // within blocks of win.
    const int e = len + win - 1;
    uint8_t* p = pad.data();
    std::fill_n(p, e, Neutral(pick));
    const int first = std::max(0, anchor), last = std::min(e, len + anchor);  // padded indices of the line
    for (int k = first; k < last; ++k) p[k] = in[(k - anchor) * step];
    for (int b = 0; b < e; b += win) {
        const int end = std::min(e, b + win);
        g[b] = p[b];
        for (int k = b + 1; k < end; ++k) g[k] = pick(g[k - 1], p[k]);
        h[end - 1] = p[end - 1];
        for (int k = end - 2; k >= b; --k) h[k] = pick(h[k + 1], p[k]);
    }
    for (int i = 0; i < len; ++i) {
        const bool misses = i - anchor > len - 1 || i - anchor + win - 1 < 0;
        out[i * outStep] = misses ? in[i * step] : pick(h[i], g[i + win - 1]);
    }
}

// Rows of n samples: as RankLine down the columns, every column at once.
template <class Pick>
void RankRows(const uint8_t* in, int64_t n, int len, int win, int anchor, IplImage* dst, const IplRect& dr, int ns,
              Pick pick) {
    auto inRow = [&](int k) { return in + k * n; };
    auto outRow = [&](int y) { return dst->Row(dr.y + y) + static_cast<int64_t>(dr.x) * ns; };
    if (win <= kDirectWindow) {
        for (int y = 0; y < len; ++y) {
            const int a = std::max(0, y - anchor), b = std::min(len - 1, y - anchor + win - 1);
            uint8_t* o = outRow(y);
            std::copy_n(inRow(a > b ? y : a), n, o);
            for (int k = a + 1; k <= b; ++k) {
                const uint8_t* t = inRow(k);
                for (int64_t i = 0; i < n; ++i) o[i] = pick(o[i], t[i]);
            }
        }
        return;
    }
    // Block by block of win padded rows: output y needs h of its own block
    // at y and g of the next block at y + win - 1 (rows as in RankLine).
    const int e = len + win - 1;
    const uint8_t neutral = Neutral(pick);
    std::vector<uint8_t> neutralRow(static_cast<size_t>(n), neutral);
    auto sample = [&](int k) { return k >= 0 && k < len ? inRow(k) : neutralRow.data(); };
    std::vector<uint8_t> h(static_cast<size_t>(n) * win), g(static_cast<size_t>(n) * win);
    auto fillH = [&](int block) {  // h of padded rows [block * win, ...), backwards
        const int first = block * win, last = std::min(e, first + win) - 1;
        for (int k = last; k >= first; --k) {
            uint8_t* hk = h.data() + static_cast<size_t>(k - first) * n;
            const uint8_t* s = sample(k - anchor);
            if (k == last) {
                std::copy_n(s, n, hk);
            } else {
                const uint8_t* next = hk + n;
                for (int64_t i = 0; i < n; ++i) hk[i] = pick(next[i], s[i]);
            }
        }
    };
    auto fillG = [&](int block) {
        const int first = block * win, last = std::min(e, first + win) - 1;
        for (int k = first; k <= last; ++k) {
            uint8_t* gk = g.data() + static_cast<size_t>(k - first) * n;
            const uint8_t* s = sample(k - anchor);
            if (k == first) {
                std::copy_n(s, n, gk);
            } else {
                const uint8_t* prev = gk - n;
                for (int64_t i = 0; i < n; ++i) gk[i] = pick(prev[i], s[i]);
            }
        }
    };
    for (int block = 0; block * win < len; ++block) {
        fillH(block);
        if ((block + 1) * win < e) fillG(block + 1);
        const int y0 = block * win, y1 = std::min(len, y0 + win);
        for (int y = y0; y < y1; ++y) {
            uint8_t* o = outRow(y);
            if (y - anchor > len - 1 || y - anchor + win - 1 < 0) {
                std::copy_n(inRow(y), n, o);
                continue;
            }
            const uint8_t* hy = h.data() + static_cast<size_t>(y - y0) * n;
            if (y == y0) {  // the window is this block
                std::copy_n(hy, n, o);
                continue;
            }
            const uint8_t* gy = g.data() + static_cast<size_t>(y + win - 1 - (y0 + win)) * n;
            for (int64_t i = 0; i < n; ++i) o[i] = pick(hy[i], gy[i]);
        }
    }
}

template <class Pick>
void RankFilter(const IplImage* src, IplImage* dst, int cols, int rows, int ax, int ay, Pick pick) {
    FilterArea area;
    if (cols <= 0 || rows <= 0 || !AreaOf(src, dst, &area)) return;
    const IplRect sr = area.sr, dr = area.dr;
    const int w = area.w, h = area.h, ns = area.ns;
    const int64_t n = area.n;
    // The horizontal pass goes to a whole-region buffer, so the vertical pass
    // may write over the source (src == dst).
    std::vector<uint8_t> tmp(static_cast<size_t>(n * h));
    const size_t scratch = static_cast<size_t>(w) + static_cast<size_t>(cols);
    std::vector<uint8_t> pad(scratch), g(scratch), hs(scratch);
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = src->Row(sr.y + y) + static_cast<int64_t>(sr.x) * ns;
        uint8_t* t = tmp.data() + y * n;
        for (int c = 0; c < ns; ++c) RankLine(s + c, ns, w, cols, ax, t + c, ns, pad, g, hs, pick);
    }
    RankRows(tmp.data(), n, h, rows, ay, dst, dr, ns, pick);
}

}  // namespace

void iplMaxFilter(const IplImage* src, IplImage* dst, int cols, int rows, int anchorX, int anchorY) {
    RankFilter(src, dst, cols, rows, anchorX, anchorY, [](uint8_t a, uint8_t b) { return a > b ? a : b; });
}

void iplMinFilter(const IplImage* src, IplImage* dst, int cols, int rows, int anchorX, int anchorY) {
    RankFilter(src, dst, cols, rows, anchorX, anchorY, [](uint8_t a, uint8_t b) { return a < b ? a : b; });
}

namespace {

// Binomial taps of one Gaussian; its rows are summed horizontally into
// 16-bit rows kept in a ring of 2 * radius + 1, and each output row is the
// weighted sum of the ring's rows.
struct Gaussian {
    const int* kern;
    int radius, shift;
};

// Horizontal sums of one region row (edges repeated) into t.
void SumRow(const uint8_t* s, int w, int ns, const Gaussian& k, std::vector<uint8_t>& padded, uint16_t* t) {
    const int r = k.radius;
    uint8_t* p = padded.data();
    const int64_t n = static_cast<int64_t>(w) * ns;
    for (int i = 0; i < r; ++i) {
        std::memcpy(p + static_cast<int64_t>(i) * ns, s, static_cast<size_t>(ns));
        std::memcpy(p + (static_cast<int64_t>(r) + w + i) * ns, s + n - ns, static_cast<size_t>(ns));
    }
    std::memcpy(p + static_cast<int64_t>(r) * ns, s, static_cast<size_t>(n));
    if (r == 1) {
        for (int64_t i = 0; i < n; ++i) t[i] = static_cast<uint16_t>(p[i] + 2 * p[i + ns] + p[i + 2 * ns]);
    } else {
        for (int64_t i = 0; i < n; ++i)
            t[i] = static_cast<uint16_t>(p[i] + 4 * p[i + ns] + 6 * p[i + 2 * ns] + 4 * p[i + 3 * ns] + p[i + 4 * ns]);
    }
}

}  // namespace

void iplFixedFilter(const IplImage* src, IplImage* dst, int filter) {
    static const int k3[] = {1, 2, 1}, k5[] = {1, 4, 6, 4, 1};
    Gaussian k;
    if (filter == IPL_GAUSSIAN_3x3)
        k = {k3, 1, 4};
    else if (filter == IPL_GAUSSIAN_5x5)
        k = {k5, 2, 8};
    else
        return;
    FilterArea area;
    if (!AreaOf(src, dst, &area)) return;
    const IplRect sr = area.sr, dr = area.dr;
    const int w = area.w, h = area.h, ns = area.ns;
    const int64_t n = area.n;
    auto srcRow = [&](int y) { return src->Row(sr.y + y) + static_cast<int64_t>(sr.x) * ns; };
    // Output row y is written after the source rows up to y + radius have
    // been summed, so writing over the same region in place is safe; any
    // other overlap of the two regions reads from a copy.
    std::vector<uint8_t> copy;
    if (src->imageData == dst->imageData && (sr.x != dr.x || sr.y != dr.y)) {
        copy.resize(static_cast<size_t>(n * h));
        for (int y = 0; y < h; ++y) std::memcpy(copy.data() + y * n, srcRow(y), static_cast<size_t>(n));
    }
    auto rowAt = [&](int y) { return copy.empty() ? srcRow(y) : copy.data() + y * n; };
    const int taps = 2 * k.radius + 1;
    std::vector<uint16_t> ring(static_cast<size_t>(n) * taps);
    std::vector<uint8_t> padded(static_cast<size_t>(w + 2 * k.radius) * ns);
    auto slot = [&](int y) { return ring.data() + static_cast<size_t>(y % taps) * n; };
    int summed = 0;  // rows [0, summed) have been summed
    const uint32_t half = 1u << (k.shift - 1);
    for (int y = 0; y < h; ++y) {
        for (; summed < h && summed <= y + k.radius; ++summed) SumRow(rowAt(summed), w, ns, k, padded, slot(summed));
        const uint16_t* rowsAt[5];
        for (int j = -k.radius; j <= k.radius; ++j) rowsAt[j + k.radius] = slot(std::clamp(y + j, 0, h - 1));
        uint8_t* o = dst->Row(dr.y + y) + static_cast<int64_t>(dr.x) * ns;
        if (k.radius == 1) {
            const uint16_t *a = rowsAt[0], *b = rowsAt[1], *c = rowsAt[2];
            for (int64_t i = 0; i < n; ++i) o[i] = static_cast<uint8_t>((a[i] + 2u * b[i] + c[i] + half) >> k.shift);
        } else {
            const uint16_t *a = rowsAt[0], *b = rowsAt[1], *c = rowsAt[2], *d = rowsAt[3], *e = rowsAt[4];
            for (int64_t i = 0; i < n; ++i)
                o[i] = static_cast<uint8_t>((a[i] + 4u * b[i] + 6u * c[i] + 4u * d[i] + e[i] + half) >> k.shift);
        }
    }
}

}  // namespace lumenar
