// Per-sample operations: copies, conversions, thresholds, logic, arithmetic
// and the histogram. Every function works row by row on the common size of
// the regions; 1-bit rows go through aligned scratch rows so that any x
// offset costs two bit copies per row.
#include <cmath>
#include <cstring>
#include <vector>

#include "bits.h"
#include "ipl.h"

namespace lumenar {

namespace {

struct Span {
    IplRect s1, s2, d;
    int w = 0, h = 0;
};

Span CommonSpan(const IplImage* a, const IplImage* b, const IplImage* d) {
    Span sp;
    sp.s1 = ClippedRegion(a);
    sp.s2 = b ? ClippedRegion(b) : sp.s1;
    sp.d = ClippedRegion(d);
    sp.w = MinInt(MinInt(sp.s1.width, sp.s2.width), sp.d.width);
    sp.h = MinInt(MinInt(sp.s1.height, sp.s2.height), sp.d.height);
    return sp;
}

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
    const int phase = sp.d.x & 7;
    const size_t nbytes = static_cast<size_t>((phase + sp.w + 7) / 8);
    std::vector<uint8_t> t1(nbytes + 1, 0), t2(nbytes + 1, 0);
    for (int y = 0; y < sp.h; ++y) {
        bits::CopyBits(a->Row(sp.s1.y + y), sp.s1.x, t1.data(), phase, sp.w);
        if (b != nullptr) bits::CopyBits(b->Row(sp.s2.y + y), sp.s2.x, t2.data(), phase, sp.w);
        for (size_t i = 0; i < nbytes; ++i) t1[i] = op(t1[i], t2[i]);
        bits::CopyBits(t1.data(), phase, d->Row(sp.d.y + y), sp.d.x, sp.w);
    }
}

// 8-bit sample operation over rows of w * samples bytes.
template <class Op>
void ByteRows(const IplImage* a, const IplImage* b, IplImage* d, Op op) {
    const Span sp = CommonSpan(a, b, d);
    if (sp.w <= 0 || sp.h <= 0) return;
    const int64_t n = static_cast<int64_t>(sp.w) * d->SamplesPerPixel();
    for (int y = 0; y < sp.h; ++y) {
        const uint8_t* s1 = At(a, sp.s1, y);
        const uint8_t* s2 = b ? At(b, sp.s2, y) : s1;
        uint8_t* o = At(d, sp.d, y);
        for (int64_t i = 0; i < n; ++i) o[i] = op(s1[i], s2[i]);
    }
}

}  // namespace

void iplCopy(const IplImage* src, IplImage* dst) {
    if (src->depth != dst->depth || src->SamplesPerPixel() != dst->SamplesPerPixel()) return;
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
    const int ns = src->SamplesPerPixel();
    for (int y = 0; y < sp.h; ++y) {
        const uint8_t* s = At(src, sp.s1, y);
        uint8_t* o = At(dst, sp.d, y);
        for (int x = 0; x < sp.w; ++x, s += ns)
            o[x] = static_cast<uint8_t>((29u * s[0] + 150u * s[1] + 77u * s[2] + 128u) >> 8);
    }
}

void iplGrayToColor(const IplImage* src, IplImage* dst, float fr, float fg, float fb) {
    if (src->depth != 8 || src->SamplesPerPixel() != 1 || dst->depth != 8 || dst->nChannels != 3) return;
    const Span sp = CommonSpan(src, nullptr, dst);
    const int nd = dst->SamplesPerPixel();
    const bool unit = fr == 1.0f && fg == 1.0f && fb == 1.0f;
    uint8_t lr[256], lg[256], lb[256];
    for (int v = 0; v < 256; ++v) {
        lr[v] = Sat8(static_cast<int>(std::lround(v * fr)));
        lg[v] = Sat8(static_cast<int>(std::lround(v * fg)));
        lb[v] = Sat8(static_cast<int>(std::lround(v * fb)));
    }
    for (int y = 0; y < sp.h; ++y) {
        const uint8_t* s = At(src, sp.s1, y);
        uint8_t* o = At(dst, sp.d, y);
        if (unit) {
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

void iplBitonalToGray(const IplImage* src, IplImage* dst, int zeroValue, int oneValue) {
    if (src->depth != 1 || dst->depth != 8 || dst->SamplesPerPixel() != 1) return;
    const Span sp = CommonSpan(src, nullptr, dst);
    for (int y = 0; y < sp.h; ++y)
        bits::UnpackBits(src->Row(sp.s1.y + y), sp.s1.x, sp.w, At(dst, sp.d, y), Sat8(zeroValue),
                         Sat8(oneValue));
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
    std::vector<uint8_t> flags(static_cast<size_t>(sp.w)), packed(static_cast<size_t>(sp.w + 7) / 8);
    for (int y = 0; y < sp.h; ++y) {
        const uint8_t* s = At(src, sp.s1, y);
        for (int x = 0; x < sp.w; ++x) flags[x] = s[x] >= level;
        bits::PackBytes(flags.data(), sp.w, packed.data());
        bits::CopyBits(packed.data(), 0, dst->Row(sp.d.y + y), sp.d.x, sp.w);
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
    if (dst->depth == 1) BitRows(src1, src2, dst, op); else ByteRows(src1, src2, dst, op);
}

void iplOr(const IplImage* src1, const IplImage* src2, IplImage* dst) {
    if (src1->depth != dst->depth || src2->depth != dst->depth) return;
    auto op = [](uint8_t x, uint8_t y) { return static_cast<uint8_t>(x | y); };
    if (dst->depth == 1) BitRows(src1, src2, dst, op); else ByteRows(src1, src2, dst, op);
}

void iplSubtract(const IplImage* src1, const IplImage* src2, IplImage* dst) {
    if (src1->depth != 8 || src2->depth != 8 || dst->depth != 8) return;
    ByteRows(src1, src2, dst, [](uint8_t x, uint8_t y) { return static_cast<uint8_t>(x > y ? x - y : 0); });
}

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
        for (int x = 0; x < sp.w; ++x) flags[x] = a[x] > b[x];
        bits::PackBytes(flags.data(), sp.w, packed.data());
        bits::CopyBits(packed.data(), 0, dst->Row(sp.d.y + y), sp.d.x, sp.w);
    }
}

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
    for (int v = 0; v < 256; ++v) lut[v] = Sat8(v + value);
    ByteRows(src, nullptr, dst, [&lut](uint8_t x, uint8_t) { return lut[x]; });
}

void iplComputeHisto(const IplImage* src, IplLUT* lut) {
    if (src->depth != 8 || lut == nullptr) return;
    int64_t hist[256] = {};
    const IplRect r = ClippedRegion(src);
    const int ns = src->SamplesPerPixel();
    const int coi = src->roi ? src->roi->coi : 0;
    const int first = coi > 0 ? coi - 1 : 0;
    const int step = coi > 0 ? ns : 1;
    const int64_t n = static_cast<int64_t>(r.width) * ns;
    for (int y = 0; y < r.height; ++y) {
        const uint8_t* s = At(src, r, y);
        for (int64_t i = first; i < n; i += step) ++hist[s[i]];
    }
    const int bins = lut->num < 0 ? 0 : (lut->num > 256 ? 256 : lut->num);
    for (int i = 0; i < bins; ++i) {
        int lo = lut->keys[i] < 0 ? 0 : lut->keys[i];
        int hi = lut->keys[i + 1] > 256 ? 256 : lut->keys[i + 1];
        int64_t c = 0;
        for (int v = lo; v < hi; ++v) c += hist[v];
        lut->counts[i] = c;
    }
}

}  // namespace lumenar
