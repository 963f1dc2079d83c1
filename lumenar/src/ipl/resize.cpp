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
#include <cmath>
#include <memory>
#include <vector>

#include "bits.h"
#include "ipl.h"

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
                const double cover = std::fmin(hi, x + 1.0) - std::fmax(lo, static_cast<double>(x));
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

// rowAt(y) gives the samples of source region row y (ns per pixel).
template <class RowAt>
void ResizeBytes(RowAt rowAt, int ns, const IplRect& sr, IplImage* dst, const IplRect& dr, double sx, double sy,
                 int mode) {
    const Taps tx = BuildTaps(sr.width, dr.width, sx, mode);
    const Taps ty = BuildTaps(sr.height, dr.height, sy, mode);
    const int64_t n = static_cast<int64_t>(sr.width) * ns;
    std::vector<float> acc(static_cast<size_t>(n));
    for (int j = 0; j < dr.height; ++j) {
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (int k = 0; k < ty.count[j]; ++k) {
            const float w = ty.weight[ty.first[j] + k];
            const uint8_t* s = rowAt(ty.index[ty.first[j] + k]);
            float* a = acc.data();
            for (int64_t i = 0; i < n; ++i) a[i] += w * static_cast<float>(s[i]);
        }
        uint8_t* out = dst->Row(dr.y + j) + static_cast<int64_t>(dr.x) * ns;
        switch (ns) {
            case 1: HorizontalPass<1>(acc.data(), tx, dr.width, out); break;
            case 3: HorizontalPass<3>(acc.data(), tx, dr.width, out); break;
            case 4: HorizontalPass<4>(acc.data(), tx, dr.width, out); break;
            default: break;
        }
    }
}

}  // namespace

void iplResize(const IplImage* src, IplImage* dst, int xDst, int xSrc, int yDst, int ySrc,
               int interpolate) {
    if (src->SamplesPerPixel() != dst->SamplesPerPixel()) return;
    if (src->depth == 8 && dst->depth != 8) return;
    if (xDst <= 0 || xSrc <= 0 || yDst <= 0 || ySrc <= 0) return;
    const IplRect sr = ClippedRegion(src), dr = ClippedRegion(dst);
    if (sr.width <= 0 || sr.height <= 0 || dr.width <= 0 || dr.height <= 0) return;
    const double sx = static_cast<double>(xDst) / xSrc, sy = static_cast<double>(yDst) / ySrc;
    const int ns = src->SamplesPerPixel();
    if (src->depth == 8) {
        ResizeBytes([&](int y) { return src->Row(sr.y + y) + static_cast<int64_t>(sr.x) * ns; }, ns, sr, dst, dr,
                    sx, sy, interpolate);
        return;
    }
    // 1-bit rows are expanded to 0/255 one at a time as the scaler asks.
    std::vector<uint8_t> row(static_cast<size_t>(sr.width));
    auto bitsAt = [&](int y) {
        bits::UnpackBits(src->Row(sr.y + y), sr.x, sr.width, row.data(), 0, 255);
        return static_cast<const uint8_t*>(row.data());
    };
    if (dst->depth == 8) {
        ResizeBytes(bitsAt, 1, sr, dst, dr, sx, sy, interpolate);
        return;
    }
    // 1-bit to 1-bit: through a grey image of the destination's size.
    std::unique_ptr<IplImage, void (*)(IplImage*)> o(
        iplCreateImageHeader(1, 0, 8, "GRAY", "GRAY", 0, 1, 4, dr.width, dr.height), iplDeallocateImage);
    if (!o || !iplAllocateImage(o.get(), 0, 0)) return;
    ResizeBytes(bitsAt, 1, sr, o.get(), {0, 0, dr.width, dr.height}, sx, sy, interpolate);
    IplROI r{0, dr.x, dr.y, dr.width, dr.height};
    IplROI* saved = dst->roi;
    dst->roi = &r;
    iplThreshold(o.get(), dst, 128);
    dst->roi = saved;
}

}  // namespace lumenar
