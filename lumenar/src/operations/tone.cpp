#include "operations/tone.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "adapters/page_edit.h"
#include "operations/tone_table.h"

namespace lumenar {
namespace {

bool IsToneDepth(const DibInput& in) {
    const int bits = in.dib().bitCount;
    return bits == 8 || bits == 24 || bits == 32;
}

// Grey pages map their one sample; colour pages blue, green and red (alpha
// is left as the destination has it).
void ApplyToneTable(const ToneTable& t, const IplImage* src, IplImage* dst) {
    if (src->SamplesPerPixel() == 1) {
        iplUserProcessPixel(src, dst, [&t](const uint8_t* s, uint8_t* d) { d[0] = t[s[0]]; });
    } else {
        iplUserProcessPixel(src, dst, [&t](const uint8_t* s, uint8_t* d) {
            d[0] = t[s[0]];
            d[1] = t[s[1]];
            d[2] = t[s[2]];
        });
    }
}

// Conversions leave biClrUsed 0: the table is the depth's full one.
DibHandle WithFullPalette(DibHandle h) {
    if (h == nullptr) return nullptr;
    platform::ScopedGlobalLock lock(h);
    static_cast<BITMAPINFOHEADER*>(lock.get())->biClrUsed = 0;
    return h;
}

const RGBQUAD kBlackWhite[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};

struct GreyPalette {
    RGBQUAD entries[256];
    GreyPalette() {
        for (int i = 0; i < 256; ++i) {
            const auto v = static_cast<BYTE>(i);
            entries[i] = {v, v, v, 0};
        }
    }
};

// A width x height block at (x1, y1) of page 1 and (x2, y2) of page 2 (top-
// down), clipped so that it lies on both pages; rows returned bottom-up.
struct PairRegion {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0, width = 0, height = 0;
};

bool ClipAxis(int64_t& a, int64_t& b, int64_t& len, int64_t limitA, int64_t limitB) {
    const int64_t shift = std::max<int64_t>({0, -a, -b});
    a += shift;
    b += shift;
    len = std::min({len - shift, limitA - a, limitB - b});
    return len > 0;
}

bool ClipPairRegion(const platform::DibView& p1, const platform::DibView& p2, int x1, int y1, int x2, int y2, int width,
                    int height, PairRegion* out) {
    int64_t ax = x1, bx = x2, w = width, ay = y1, by = y2, h = height;
    if (!ClipAxis(ax, bx, w, p1.width, p2.width) || !ClipAxis(ay, by, h, p1.height, p2.height)) return false;
    out->x1 = static_cast<int>(ax);
    out->x2 = static_cast<int>(bx);
    out->width = static_cast<int>(w);
    out->height = static_cast<int>(h);
    out->y1 = static_cast<int>(p1.height - (ay + h));
    out->y2 = static_cast<int>(p2.height - (by + h));
    return true;
}

}  // namespace

DibHandle BrightenPage(const DibInput& in, int delta) {
    if (!IsToneDepth(in)) return nullptr;
    ResultDib out = ResultDib::SameSize(in, 0);
    if (!out.ok()) return nullptr;
    iplAddS(in.ipl(), out.ipl(), ClampBrightness(delta));
    return out.release();
}

DibHandle ContrastPage(const DibInput& in, int contrast) {
    if (!IsToneDepth(in)) return nullptr;
    ResultDib out = ResultDib::SameSize(in, 0);
    if (!out.ok()) return nullptr;
    ApplyToneTable(ContrastTable(contrast), in.ipl(), out.ipl());
    return out.release();
}

DibHandle BrightnessContrastPage(const DibInput& in, int brightness, int contrast) {
    if (!IsToneDepth(in)) return nullptr;
    ResultDib out = ResultDib::SameSize(in, 0);
    if (!out.ok()) return nullptr;
    const int b = ClampBrightness(brightness);
    const int c = ClampContrast(contrast);
    iplAddS(in.ipl(), out.ipl(), b);
    if (c != 0) ApplyToneTable(BrightnessContrastTable(b, c), out.ipl(), out.ipl());
    return out.release();
}

DibHandle WaterMarkPage(const DibInput& page, const DibInput& mark, bool repeat) {
    if (mark.dib().bitCount != 8) return nullptr;
    const int w = page.dib().width, ht = page.dib().height;
    const int mw = mark.dib().width, mh = mark.dib().height;
    IplImagePtr canvas(CreateImageLike(page.ipl(), w, ht, 0));
    IplImagePtr stamp(CreateImageLike(page.ipl(), mw, mh, 255));
    ResultDib out = ResultDib::SameSize(page, 0);
    if (!canvas || !stamp || !out.ok()) return nullptr;
    switch (page.dib().bitCount) {
        case 1:
            iplThreshold(mark.ipl(), stamp.get(), 128);
            break;
        case 8:
            iplCopy(mark.ipl(), stamp.get());
            break;
        default:
            iplGrayToColor(mark.ipl(), stamp.get(), 1.0f, 1.0f, 1.0f);
            break;
    }
    const int x = std::max(0, (w - mw) / 2);
    auto place = [&](int y) {
        ScopedRoi at(canvas.get(), {x, y, std::min(mw, w - x), std::min(mh, ht - y)});
        iplCopy(stamp.get(), canvas.get());
    };
    if (repeat) {
        for (int y = (ht % mh) / 2; y < ht; y += mh) place(y);
    } else {
        place(std::max(0, (ht - mh) / 2));
    }
    // Bright parts of the mark darken the page. On a 1-bit page that means
    // clearing bits, or setting them when entry 0 is the bright one.
    if (page.dib().bitCount != 1) {
        iplSubtract(page.ipl(), canvas.get(), out.ipl());
    } else if (PaletteZeroIsDark(page.dib())) {
        iplNot(canvas.get(), canvas.get());
        iplAnd(page.ipl(), canvas.get(), out.ipl());
    } else {
        iplOr(page.ipl(), canvas.get(), out.ipl());
    }
    return out.release();
}

DibHandle ConvertDepth(const DibInput& in, int bitsPerPixel, int threshold) {
    const platform::DibView& dib = in.dib();
    switch (bitsPerPixel) {
        case 1: {
            // Every pixel is written; the row padding is set apart (all ones,
            // as a page made all ones first has it), a pass less.
            ResultDib out = ResultDib::WithDepth(dib, dib.width, dib.height, 1, kBlackWhite, 2, 0);
            if (!out.ok() || !BinaryInto(in.ipl(), nullptr, dib, threshold, out.ipl())) return nullptr;
            FillAroundRegion(out.ipl(), {0, 0, dib.width, dib.height}, 1);
            // The result's entry 0 is black: a 1-bit page whose entry 0 is the
            // bright one keeps its look by having its bits turned over.
            if (dib.bitCount == 1 && !PaletteZeroIsDark(dib)) iplNot(out.ipl(), out.ipl());
            return WithFullPalette(out.release());
        }
        case 8: {
            static const GreyPalette grey;
            ResultDib out = ResultDib::WithDepth(dib, dib.width, dib.height, 8, grey.entries, 256, 0);
            if (!out.ok() || !GrayInto(in.ipl(), nullptr, dib, out.ipl())) return nullptr;
            return WithFullPalette(out.release());
        }
        case 24:
        case 32: {
            ResultDib out = ResultDib::WithDepth(dib, dib.width, dib.height, bitsPerPixel, nullptr, 0, 0);
            if (!out.ok() || !ColorInto(in.ipl(), nullptr, dib, out.ipl())) return nullptr;
            return WithFullPalette(out.release());
        }
        default:
            return nullptr;
    }
}

DibHandle LetterheadCopy(const DibInput& colour, DibHandle greyHandle, const LetterheadRule& rule) {
    // Anything the rules cannot apply to comes back as an unchanged copy.
    ResultDib out = CopyOfPage(colour);
    if (!out.ok()) return nullptr;
    const DibInput grey(greyHandle);
    const platform::DibView& c = colour.dib();
    if (grey.ok() && grey.dib().bitCount == 8 && c.bitCount >= 24 && grey.dib().width == c.width &&
        grey.dib().height == c.height)
        ApplyLetterhead(c, out.ipl()->imageData, grey.dib(), rule);
    return out.release();
}

DibHandle LessMask(const DibInput& a, const DibInput& b) {
    if (a.dib().bitCount != b.dib().bitCount) return nullptr;
    ResultDib out = ResultDib::SameSize(a, 255);
    if (!out.ok()) return nullptr;
    // 1-bit pages: "greater" is a set bit over a clear one, page 1 AND NOT page 2.
    IplImagePtr notSecond;
    if (a.dib().bitCount == 1) {
        notSecond = IplImagePtr(CreateImageLike(b.ipl(), b.dib().width, b.dib().height, 0));
        if (!notSecond) return nullptr;
        iplNot(b.ipl(), notSecond.get());
    }
    // Pages of different sizes are compared over their common top-left part;
    // the rest of the result stays 255.
    const int w = std::min(a.dib().width, b.dib().width);
    const int ht = std::min(a.dib().height, b.dib().height);
    IplImage* second = notSecond ? notSecond.get() : b.ipl();
    {
        ScopedRoi inFirst(a.ipl(), {0, a.dib().height - ht, w, ht});
        ScopedRoi inSecond(second, {0, b.dib().height - ht, w, ht});
        ScopedRoi inOut(out.ipl(), {0, a.dib().height - ht, w, ht});
        if (notSecond)
            iplAnd(a.ipl(), second, out.ipl());
        else
            iplGreater(a.ipl(), second, out.ipl());
    }
    return out.release();
}

DibHandle CombineRegion(const DibInput& a, const DibInput& b, int x1, int y1, int x2, int y2, int width, int height,
                        BitOp op) {
    if (a.dib().bitCount != b.dib().bitCount) return nullptr;
    // Page 2's header and colour table, page 1's size.
    ResultDib out = ResultDib::Resized(b.dib(), a.dib().width, a.dib().height, 0);
    if (!out.ok()) return nullptr;
    PairRegion r;
    const bool overlap = ClipPairRegion(a.dib(), b.dib(), x1, y1, x2, y2, width, height, &r);
    if (op == BitOp::And) {
        // Written into page 1 itself, then page 1 whole rows into the result.
        if (overlap) {
            ScopedRoi inFirst(a.ipl(), {r.x1, r.y1, r.width, r.height});
            ScopedRoi inSecond(b.ipl(), {r.x2, r.y2, r.width, r.height});
            iplAnd(a.ipl(), b.ipl(), a.ipl());
        }
        std::memcpy(out.ipl()->imageData, a.ipl()->imageData, static_cast<size_t>(a.ipl()->imageSize));
        return out.release();
    }
    iplCopy(a.ipl(), out.ipl());
    if (overlap) {
        ScopedRoi inOut(out.ipl(), {r.x1, r.y1, r.width, r.height});
        ScopedRoi inSecond(b.ipl(), {r.x2, r.y2, r.width, r.height});
        iplOr(out.ipl(), b.ipl(), out.ipl());
    }
    return out.release();
}

}  // namespace lumenar
