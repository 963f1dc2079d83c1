// Rotation and mirroring.
//
// iplRotate maps every destination pixel back into the source (inverse
// mapping, so there are no holes) with 32.32 fixed-point coordinates that
// advance by a constant step along a row; the part of each row that lands
// inside the source region is found first, so the inner loops carry no
// bounds checks. Angles that are whole multiples of 90 degrees use exact
// 0/1 sines and cosines, which makes quarter and half turns exact copies.
//
// Interpolation of 1-bit images: nearest takes the bit; linear weighs the
// four neighbouring bits bilinearly and sets the result bit when the
// weighted value reaches one half.
#include <cmath>
#include <cstring>
#include <vector>

#include "bits.h"
#include "ipl.h"

namespace lumenar {

namespace {

constexpr int kFrac = 32;
constexpr int64_t kOne = int64_t{1} << kFrac;
constexpr int64_t kHalf = kOne / 2;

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
};

// One destination row: fills out[t0..t1) (samples, or 0/1 flags for bits).
template <int NS, bool kLinear>
void RotateRow(const RotateJob& j, int64_t x, int64_t y, int t0, int t1, uint8_t* out) {
    const IplImage* src = j.src;
    const int xmax = j.sr.x + j.sr.width - 1, ymax = j.sr.y + j.sr.height - 1;
    x += t0 * j.dxdt;
    y += t0 * j.dydt;
    for (int t = t0; t < t1; ++t, x += j.dxdt, y += j.dydt) {
        if constexpr (!kLinear) {
            const int ix = static_cast<int>((x + kHalf) >> kFrac), iy = static_cast<int>((y + kHalf) >> kFrac);
            const uint8_t* row = src->Row(iy);
            if constexpr (NS == 0) {
                out[t] = static_cast<uint8_t>(Bit(row, ix));
            } else {
                const uint8_t* p = row + ix * NS;
                for (int k = 0; k < NS; ++k) out[t * NS + k] = p[k];
            }
        } else {
            // Clamp the continuous position into the region so edge pixels
            // (up to half a pixel outside) use their nearest samples.
            int64_t cx = x < int64_t{j.sr.x} << kFrac ? int64_t{j.sr.x} << kFrac : x;
            int64_t cy = y < int64_t{j.sr.y} << kFrac ? int64_t{j.sr.y} << kFrac : y;
            if (cx > int64_t{xmax} << kFrac) cx = int64_t{xmax} << kFrac;
            if (cy > int64_t{ymax} << kFrac) cy = int64_t{ymax} << kFrac;
            const int x0 = static_cast<int>(cx >> kFrac), y0 = static_cast<int>(cy >> kFrac);
            const int x1 = x0 < xmax ? x0 + 1 : x0, y1 = y0 < ymax ? y0 + 1 : y0;
            const uint32_t fx = static_cast<uint32_t>((cx >> (kFrac - 8)) & 0xFF);
            const uint32_t fy = static_cast<uint32_t>((cy >> (kFrac - 8)) & 0xFF);
            const uint32_t w00 = (256 - fx) * (256 - fy), w10 = fx * (256 - fy), w01 = (256 - fx) * fy,
                           w11 = fx * fy;
            const uint8_t* r0 = src->Row(y0);
            const uint8_t* r1 = src->Row(y1);
            if constexpr (NS == 0) {
                const uint32_t v = w00 * Bit(r0, x0) + w10 * Bit(r0, x1) + w01 * Bit(r1, x0) + w11 * Bit(r1, x1);
                out[t] = v >= 32768u;
            } else {
                const uint8_t *p00 = r0 + x0 * NS, *p10 = r0 + x1 * NS, *p01 = r1 + x0 * NS, *p11 = r1 + x1 * NS;
                for (int k = 0; k < NS; ++k)
                    out[t * NS + k] = static_cast<uint8_t>(
                        (w00 * p00[k] + w10 * p10[k] + w01 * p01[k] + w11 * p11[k] + 32768u) >> 16);
            }
        }
    }
}

template <int NS, bool kLinear>
void RotateAll(const RotateJob& j) {
    const int n = j.dr.width;
    std::vector<uint8_t> flags;
    std::vector<uint8_t> packed;
    if (NS == 0) {
        flags.resize(static_cast<size_t>(n));
        packed.resize(static_cast<size_t>(n + 7) / 8 + 1);
    }
    for (int row = 0; row < j.dr.height; ++row) {
        const int yd = j.dr.y + row;
        const double u = j.dr.x - j.xShift, v = yd - j.yShift;
        const int64_t x = ToFixed(u * j.c - v * j.s), y = ToFixed(u * j.s + v * j.c);
        int a0, a1, b0, b1;
        ValidSpan(x, j.dxdt, j.sr.x, j.sr.x + j.sr.width - 1, n, &a0, &a1);
        ValidSpan(y, j.dydt, j.sr.y, j.sr.y + j.sr.height - 1, n, &b0, &b1);
        const int t0 = a0 > b0 ? a0 : b0, t1 = a1 < b1 ? a1 : b1;
        if (t0 >= t1) continue;
        uint8_t* drow = j.dst->Row(yd);
        if constexpr (NS == 0) {
            RotateRow<0, kLinear>(j, x, y, t0, t1, flags.data());
            bits::PackBytes(flags.data() + t0, t1 - t0, packed.data());
            bits::CopyBits(packed.data(), 0, drow, j.dr.x + t0, t1 - t0);
        } else {
            RotateRow<NS, kLinear>(j, x, y, t0, t1, drow + static_cast<int64_t>(j.dr.x) * NS);
        }
    }
}

template <bool kLinear>
void RotateDispatch(const RotateJob& j, int ns) {
    switch (ns) {
        case 0: RotateAll<0, kLinear>(j); break;
        case 1: RotateAll<1, kLinear>(j); break;
        case 3: RotateAll<3, kLinear>(j); break;
        case 4: RotateAll<4, kLinear>(j); break;
        default: break;
    }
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

void iplRotate(const IplImage* src, IplImage* dst, double angle, double xShift, double yShift,
               int interpolate) {
    if (src->depth != dst->depth || src->SamplesPerPixel() != dst->SamplesPerPixel()) return;
    if (src->imageData == dst->imageData) return;  // the mapping reads what it would overwrite
    RotateJob j{src, dst, ClippedRegion(src), ClippedRegion(dst), 0, 0, 0, 0, xShift, yShift};
    if (j.sr.width <= 0 || j.sr.height <= 0 || j.dr.width <= 0 || j.dr.height <= 0) return;
    SinCos(angle, &j.s, &j.c);
    // Inverse map: x = u cos - v sin, y = u sin + v cos with u, v the
    // destination position less the shift.
    j.dxdt = ToFixed(j.c);
    j.dydt = ToFixed(j.s);
    const int ns = src->depth == 1 ? 0 : src->SamplesPerPixel();
    if (interpolate == IPL_INTER_NN) RotateDispatch<false>(j, ns); else RotateDispatch<true>(j, ns);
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
    for (int x = 0; x < w; ++x) {
        const uint8_t* p = s + (w - 1 - x) * NS;
        for (int k = 0; k < NS; ++k) d[x * NS + k] = p[k];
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
            if (bit) bits::CopyBits(srcRow(y), sr.x, c, 0, w);
            else std::memcpy(c, srcRow(y) + static_cast<int64_t>(sr.x) * ns, static_cast<size_t>(rowBytes));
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
            if (bit) bits::CopyBits(s, off, d, dr.x, w);
            else std::memcpy(d + static_cast<int64_t>(dr.x) * ns, s, static_cast<size_t>(rowBytes));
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
            case 1: ReversePixels<1>(in, o, w); break;
            case 3: ReversePixels<3>(in, o, w); break;
            case 4: ReversePixels<4>(in, o, w); break;
            default: break;
        }
    }
}

}  // namespace lumenar
