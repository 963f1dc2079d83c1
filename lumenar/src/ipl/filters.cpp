// Neighbourhood filters (8-bit images, every sample on its own). Both run
// separably through a whole-region working buffer, so src == dst is safe.
//
// Gaussian kernels: binomial, [1 2 1] (3x3, sum 16) and [1 4 6 4 1] (5x5, sum
// 256), rounded half up; the region's edge pixels are repeated outwards.
#include <algorithm>
#include <cstdint>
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

template <class Pick>
void RankFilter(const IplImage* src, IplImage* dst, int cols, int rows, int ax, int ay, Pick pick) {
    FilterArea area;
    if (cols <= 0 || rows <= 0 || !AreaOf(src, dst, &area)) return;
    const IplRect sr = area.sr, dr = area.dr;
    const int w = area.w, h = area.h, ns = area.ns;
    const int64_t n = area.n;
    std::vector<uint8_t> tmp(static_cast<size_t>(n * h));
    // Horizontal: window columns [x - ax, x - ax + cols - 1] clipped.
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = src->Row(sr.y + y) + static_cast<int64_t>(sr.x) * ns;
        uint8_t* t = tmp.data() + y * n;
        for (int x = 0; x < w; ++x) {
            const int a = std::max(0, x - ax), b = std::min(w - 1, x - ax + cols - 1);
            if (a > b) {  // window wholly outside: keep the pixel
                for (int c = 0; c < ns; ++c) t[static_cast<int64_t>(x) * ns + c] = s[static_cast<int64_t>(x) * ns + c];
                continue;
            }
            for (int c = 0; c < ns; ++c) {
                uint8_t v = s[static_cast<int64_t>(a) * ns + c];
                for (int k = a + 1; k <= b; ++k) v = pick(v, s[static_cast<int64_t>(k) * ns + c]);
                t[static_cast<int64_t>(x) * ns + c] = v;
            }
        }
    }
    // Vertical: rows [y - ay, y - ay + rows - 1] clipped, whole rows at once.
    for (int y = 0; y < h; ++y) {
        const int a = std::max(0, y - ay), b = std::min(h - 1, y - ay + rows - 1);
        uint8_t* o = dst->Row(dr.y + y) + static_cast<int64_t>(dr.x) * ns;
        if (a > b) {
            std::copy_n(tmp.data() + y * n, n, o);
            continue;
        }
        std::copy_n(tmp.data() + a * n, n, o);
        for (int k = a + 1; k <= b; ++k) {
            const uint8_t* t = tmp.data() + k * n;
            for (int64_t i = 0; i < n; ++i) o[i] = pick(o[i], t[i]);
        }
    }
}

}  // namespace

void iplMaxFilter(const IplImage* src, IplImage* dst, int cols, int rows, int anchorX, int anchorY) {
    RankFilter(src, dst, cols, rows, anchorX, anchorY, [](uint8_t a, uint8_t b) { return a > b ? a : b; });
}

void iplMinFilter(const IplImage* src, IplImage* dst, int cols, int rows, int anchorX, int anchorY) {
    RankFilter(src, dst, cols, rows, anchorX, anchorY, [](uint8_t a, uint8_t b) { return a < b ? a : b; });
}

void iplFixedFilter(const IplImage* src, IplImage* dst, int filter) {
    static const int k3[] = {1, 2, 1}, k5[] = {1, 4, 6, 4, 1};
    const int* kern;
    int radius, shift;
    if (filter == IPL_GAUSSIAN_3x3) { kern = k3; radius = 1; shift = 4; }
    else if (filter == IPL_GAUSSIAN_5x5) { kern = k5; radius = 2; shift = 8; }
    else return;
    FilterArea area;
    if (!AreaOf(src, dst, &area)) return;
    const IplRect sr = area.sr, dr = area.dr;
    const int w = area.w, h = area.h, ns = area.ns;
    const int64_t n = area.n;
    std::vector<uint16_t> tmp(static_cast<size_t>(n * h));
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = src->Row(sr.y + y) + static_cast<int64_t>(sr.x) * ns;
        uint16_t* t = tmp.data() + y * n;
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < ns; ++c) {
                int sum = 0;
                for (int k = -radius; k <= radius; ++k) {
                    const int xx = std::clamp(x + k, 0, w - 1);
                    sum += kern[k + radius] * s[static_cast<int64_t>(xx) * ns + c];
                }
                t[static_cast<int64_t>(x) * ns + c] = static_cast<uint16_t>(sum);
            }
    }
    const uint32_t half = 1u << (shift - 1);
    for (int y = 0; y < h; ++y) {
        const uint16_t* rowsAt[5];
        for (int k = -radius; k <= radius; ++k) rowsAt[k + radius] = tmp.data() + std::clamp(y + k, 0, h - 1) * n;
        uint8_t* o = dst->Row(dr.y + y) + static_cast<int64_t>(dr.x) * ns;
        for (int64_t i = 0; i < n; ++i) {
            uint32_t sum = 0;
            for (int k = 0; k <= 2 * radius; ++k) sum += static_cast<uint32_t>(kern[k]) * rowsAt[k][i];
            o[i] = static_cast<uint8_t>((sum + half) >> shift);
        }
    }
}

}  // namespace lumenar
