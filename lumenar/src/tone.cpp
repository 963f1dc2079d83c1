// Tone and colour exports: brightness and contrast, watermarks, depth
// conversion, colour judgement, red letterheads and pixel-wise combinations.
#include <algorithm>
#include <cstdint>
#include <memory>

#include "bridge.h"
#include "colour_judge.h"
#include "ipl/ipl.h"
#include "lumenar/lumenar.h"
#include "page_edit.h"
#include "tone_table.h"

namespace lumenar {
namespace {

// The tone exports work on samples of one whole byte, which 1-, 4- and 16-bit pixels do not have.
bool IsToneDepth(const DibInput& in) {
    const int bits = in.dib().bitCount;
    return bits == 8 || bits == 24 || bits == 32;
}

// The fill is what remains wherever the caller writes nothing: 0 keeps a watermark canvas neutral,
// 255 marks the uncompared part in GetLess. Callers must test the pointer for null.
IplImagePtr NewLike(const DibInput& in, int fill) {
    return IplImagePtr(CreateImageLike(in.ipl(), in.dib().width, in.dib().height, fill));
}

// Grey pages map their one sample; colour pages blue, green and red (alpha
// is left as the destination has it).
void ApplyToneTable(const ToneTable& t, const IplImage* src, IplImage* dst) {
    // Each output sample depends only on the same input sample, so src and dst may be one image,
    // as AdjustBrightnessAndContrast uses it.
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

// The mark is first converted to the page's depth (stamp), then laid on a black canvas of the
// page's size, and the whole canvas is combined with the page in one step. Canvas areas without a
// stamp are 0 and leave the page as it was. The mark itself must be 8-bit.
DibHandle WaterMark(DibHandle h, DibHandle markHandle, bool repeat) {
    DibInput page(h);
    DibInput mark(markHandle);
    if (!page.ok() || !mark.ok() || mark.dib().bitCount != 8) return nullptr;
    const int w = page.dib().width, ht = page.dib().height;
    const int mw = mark.dib().width, mh = mark.dib().height;
    IplImagePtr canvas = NewLike(page, 0);
    IplImagePtr stamp(CreateImageLike(page.ipl(), mw, mh, 255));
    IplImagePtr out = NewLike(page, 0);
    if (!canvas || !stamp || !out) return nullptr;
    switch (page.dib().bitCount) {
        case 1:
            iplThreshold(mark.ipl(), stamp.get(), 128);
            break;
        case 8:
            iplCopy(mark.ipl(), stamp.get());
            break;
        default:
            // Equal weights put the same value in blue, green and red, so the mark darkens without
            // tinting.
            iplGrayToColor(mark.ipl(), stamp.get(), 1.0f, 1.0f, 1.0f);
            break;
    }
    const int x = std::max(0, (w - mw) / 2);
    auto place = [&](int y) {
        // The block is cut at the canvas edge: with ht = 1000 and mh = 300, a copy placed at y =
        // 950 gets only 50 rows.
        ScopedRoi at(canvas.get(), {x, y, std::min(mw, w - x), std::min(mh, ht - y)});
        iplCopy(stamp.get(), canvas.get());
    };
    if (repeat) {
        // Half the remainder goes before the first full copy: ht = 1000 and mh = 300 leave 100, so
        // copies start at 50, 350, 650 and 950, the last one cut short.
        for (int y = (ht % mh) / 2; y < ht; y += mh) place(y);
    } else {
        place(std::max(0, (ht - mh) / 2));
    }
    // Bright parts of the mark darken the page. On a 1-bit page that means
    // clearing bits, or setting them when entry 0 is the bright one.
    if (page.dib().bitCount != 1) {
        // A page level of 200 under a mark level of 50 becomes 150; black parts of the mark change
        // nothing.
        iplSubtract(page.ipl(), canvas.get(), out.get());
    } else if (PaletteZeroIsDark(page.dib())) {
        iplNot(canvas.get(), canvas.get());
        iplAnd(page.ipl(), canvas.get(), out.get());
    } else {
        iplOr(page.ipl(), canvas.get(), out.get());
    }
    return MakeSameSizeResult(page, out.get());
}

// Conversions leave biClrUsed 0: the table is the depth's full one.
DibHandle WithFullPalette(DibHandle h) {
    // Null passes straight through, so ConvertMode can wrap the result call without a test of its
    // own.
    if (h == nullptr) return nullptr;
    platform::ScopedGlobalLock lock(h);
    static_cast<BITMAPINFOHEADER*>(lock.get())->biClrUsed = 0;
    return h;
}

// ConvertMode decides whether to turn bits over on the basis that entry 0 is black; the order here
// and that test must change together.
const RGBQUAD kBlackWhite[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};

// Entry i is grey level i, so 8-bit grey samples serve directly as palette indices.
struct GreyPalette {
    RGBQUAD entries[256];
    GreyPalette() {
        for (int i = 0; i < 256; ++i) {
            const auto v = static_cast<BYTE>(i);
            entries[i] = {v, v, v, 0};
        }
    }
};

// The copy is made before the grey page is checked, so every later refusal can simply return it.
// Null is left for an unreadable colour page or a failed copy. The rule then edits the copy in
// place, and the caller's colour page is not the target.
DibHandle LetterheadCopy(DibHandle colourHandle, DibHandle greyHandle, const LetterheadRule& rule) {
    DibInput colour(colourHandle);
    if (!colour.ok()) return nullptr;
    // Anything the rules cannot apply to comes back as an unchanged copy.
    DibHandle result = MakeSameSizeResult(colour, colour.ipl());
    if (result == nullptr) return nullptr;
    DibInput grey(greyHandle);
    const platform::DibView& c = colour.dib();
    // The grey page has to match the colour page in width and height, and the colour page needs at
    // least 24 bits because the rule works on colour samples, not palette indices.
    if (!grey.ok() || grey.dib().bitCount != 8 || c.bitCount < 24 || grey.dib().width != c.width ||
        grey.dib().height != c.height)
        return result;
    platform::ScopedGlobalLock lock(result);
    platform::DibView out;
    if (!out.Open(lock.get(), lock.size())) return result;
    // The view offers its pixels as read-only; the cast is allowed because they lie in the result
    // block made above, which stays locked until return.
    ApplyLetterhead(out, const_cast<uint8_t*>(out.bits), grey.dib(), rule);
    return result;
}

// A width x height block at (x1, y1) of page 1 and (x2, y2) of page 2 (top-
// down), clipped so that it lies on both pages; rows returned bottom-up.
struct PairRegion {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0, width = 0, height = 0;
};

// Moves both starts forward together, so that paired pixels stay paired, then cuts the length at
// the nearer limit. With a = -10, b = 5, len = 100 and limits 200 and 50, the shift is 10, the
// starts become 0 and 15, and len is min(90, 200, 35) = 35. 64-bit values keep extreme 32-bit
// arguments from overflowing.
bool ClipAxis(int64_t& a, int64_t& b, int64_t& len, int64_t limitA, int64_t limitB) {
    const int64_t shift = std::max<int64_t>({0, -a, -b});
    a += shift;
    b += shift;
    len = std::min({len - shift, limitA - a, limitB - b});
    return len > 0;
}

// Returns false, with out untouched, when no pixel lies on both pages.
bool ClipPairRegion(const platform::DibView& p1, const platform::DibView& p2, int x1, int y1,
                    int x2, int y2, int width, int height, PairRegion* out) {
    int64_t ax = x1, bx = x2, w = width, ay = y1, by = y2, h = height;
    if (!ClipAxis(ax, bx, w, p1.width, p2.width) || !ClipAxis(ay, by, h, p1.height, p2.height))
        return false;
    out->x1 = static_cast<int>(ax);
    out->x2 = static_cast<int>(bx);
    out->width = static_cast<int>(w);
    out->height = static_cast<int>(h);
    // Turns the top-down start into a stored row: on a page 100 high, a block at y = 10 with 20
    // rows starts at stored row 100 - 30 = 70.
    out->y1 = static_cast<int>(p1.height - (ay + h));
    out->y2 = static_cast<int>(p2.height - (by + h));
    return true;
}

enum class BitOp { And, Or };

DibHandle CombineRegion(DibHandle h1, DibHandle h2, int x1, int y1, int x2, int y2, int width,
                        int height, BitOp op) {
    DibInput a(h1);
    DibInput b(h2);
    if (!a.ok() || !b.ok() || a.dib().bitCount != b.dib().bitCount) return nullptr;
    // ImageAnd works in page 1 itself; ImageOr on a copy of it.
    IplImagePtr copy;
    IplImage* target = a.ipl();
    if (op == BitOp::Or) {
        copy = NewLike(a, 0);
        if (!copy) return nullptr;
        iplCopy(a.ipl(), copy.get());
        target = copy.get();
    }
    PairRegion r;
    // A block that misses either page is no error: the combination is skipped and the result
    // carries page 1's pixels.
    if (ClipPairRegion(a.dib(), b.dib(), x1, y1, x2, y2, width, height, &r)) {
        // Both regions have the same size, so pixels pair one to one. They end with this block,
        // before the result is built from the whole target.
        ScopedRoi inTarget(target, {r.x1, r.y1, r.width, r.height});
        ScopedRoi inSecond(b.ipl(), {r.x2, r.y2, r.width, r.height});
        if (op == BitOp::And)
            iplAnd(target, b.ipl(), target);
        else
            iplOr(target, b.ipl(), target);
    }
    return MakeResizedResult(b.dib(), target);
}

}  // namespace
}  // namespace lumenar

using namespace lumenar;

extern "C" {

DibHandle WINAPI AdjustBrightness(DibHandle h, int32_t delta) {
    DibInput in(h);
    if (!in.ok() || !IsToneDepth(in)) return nullptr;
    IplImagePtr out = NewLike(in, 0);
    if (!out) return nullptr;
    // A shift of 255 already takes every level to one end of the scale, so the clamp loses
    // nothing.
    iplAddS(in.ipl(), out.get(), ClampBrightness(delta));
    return MakeSameSizeResult(in, out.get());
}

DibHandle WINAPI AdjustContrast(DibHandle h, int32_t contrast) {
    DibInput in(h);
    if (!in.ok() || !IsToneDepth(in)) return nullptr;
    IplImagePtr out = NewLike(in, 0);
    if (!out) return nullptr;
    // At contrast 50, for example, level 159 lies 32 above 127 and moves to 127 + 64 = 191.
    ApplyToneTable(ContrastTable(contrast), in.ipl(), out.get());
    return MakeSameSizeResult(in, out.get());
}

DibHandle WINAPI AdjustBrightnessAndContrast(DibHandle h, int32_t brightness, int32_t contrast) {
    DibInput in(h);
    if (!in.ok() || !IsToneDepth(in)) return nullptr;
    IplImagePtr out = NewLike(in, 0);
    if (!out) return nullptr;
    const int b = ClampBrightness(brightness);
    const int c = ClampContrast(contrast);
    // Brightness has to come first, since the table's pivot assumes levels already shifted by the
    // same b. With brightness 40 and contrast 50 the pivot is 137: level 117 becomes 157, then 137
    // + 20 * 118 / 59 = 177.
    iplAddS(in.ipl(), out.get(), b);
    // Contrast 0 must skip the table, which would otherwise flatten the page to the pivot level.
    if (c != 0) ApplyToneTable(BrightnessContrastTable(b, c), out.get(), out.get());
    return MakeSameSizeResult(in, out.get());
}

DibHandle WINAPI AddWaterMark(DibHandle h, DibHandle mark) { return WaterMark(h, mark, false); }

DibHandle WINAPI AddWaterMarkEx(DibHandle h, DibHandle mark) { return WaterMark(h, mark, true); }

// The threshold matters for 1-bit output only. Each case makes an image at the new depth and hands
// it on with the matching palette.
DibHandle WINAPI ConvertMode(DibHandle h, int32_t bitsPerPixel, int32_t threshold) {
    DibInput in(h);
    if (!in.ok()) return nullptr;
    switch (bitsPerPixel) {
        case 1: {
            IplImagePtr img(ToBinaryImage(in.ipl(), nullptr, in.dib(), threshold));
            if (!img) return nullptr;
            // The result's entry 0 is black: a 1-bit page whose entry 0 is the
            // bright one keeps its look by having its bits turned over.
            if (in.dib().bitCount == 1 && !PaletteZeroIsDark(in.dib()))
                iplNot(img.get(), img.get());
            return WithFullPalette(MakeResultWithDepth(in.dib(), img.get(), 1, kBlackWhite, 2));
        }
        case 8: {
            IplImagePtr img(ToGrayImage(in.ipl(), nullptr, in.dib()));
            if (!img) return nullptr;
            // Built on the first 8-bit conversion and only read afterwards; C++ guarantees that
            // concurrent first calls construct it once.
            static const GreyPalette grey;
            return WithFullPalette(MakeResultWithDepth(in.dib(), img.get(), 8, grey.entries, 256));
        }
        case 24:
        case 32: {
            // These depths store colours in the pixels themselves, so no palette is passed.
            IplImagePtr img(ToColorImage(in.ipl(), nullptr, in.dib(), bitsPerPixel));
            if (!img) return nullptr;
            return WithFullPalette(
                MakeResultWithDepth(in.dib(), img.get(), bitsPerPixel, nullptr, 0));
        }
        default:
            return nullptr;
    }
}

// Reads the page through a view of the locked memory, without building an image. The lock has to
// outlive the view, and -1 reports a page that cannot be opened.
int32_t WINAPI JudgeColorMode(DibHandle h, int32_t sensitivity) {
    platform::ScopedGlobalLock lock(h);
    platform::DibView page;
    if (!page.Open(lock.get(), lock.size())) return -1;
    return JudgeColourDepth(page, sensitivity);
}

// The three unnamed arguments have no effect, and the red floor is fixed at 90.
DibHandle WINAPI ConvertHongTou(DibHandle colour, DibHandle grey, int32_t, int32_t, int32_t,
                                int32_t difference) {
    return LetterheadCopy(colour, grey, LetterheadRule{difference, 90, false});
}

// Passing 90 as redFloor does not make this equal to ConvertHongTou, because the rule's last field
// differs too.
DibHandle WINAPI ConvertHongTouEx(DibHandle colour, DibHandle grey, int32_t, int32_t, int32_t,
                                  int32_t difference, int32_t redFloor) {
    return LetterheadCopy(colour, grey, LetterheadRule{difference, redFloor, true});
}

// The result has the size of page 1, and both pages need the same depth.
DibHandle WINAPI GetLess(DibHandle h1, DibHandle h2) {
    DibInput a(h1);
    DibInput b(h2);
    if (!a.ok() || !b.ok() || a.dib().bitCount != b.dib().bitCount) return nullptr;
    IplImagePtr out = NewLike(a, 255);
    if (!out) return nullptr;
    // 1-bit pages: "greater" is a set bit over a clear one, page 1 AND NOT page 2.
    IplImagePtr notSecond;
    if (a.dib().bitCount == 1) {
        // The inverse goes into a separate image so that page 2 keeps its pixels.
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
        // Rows are stored bottom-up, so the common top part starts at height - ht. With heights
        // 100 and 80, page 1 starts at row 20 and page 2 at row 0; the output follows page 1.
        ScopedRoi inFirst(a.ipl(), {0, a.dib().height - ht, w, ht});
        ScopedRoi inSecond(second, {0, b.dib().height - ht, w, ht});
        ScopedRoi inOut(out.get(), {0, a.dib().height - ht, w, ht});
        if (notSecond)
            iplAnd(a.ipl(), second, out.get());
        else
            iplGreater(a.ipl(), second, out.get());
    }
    return MakeSameSizeResult(a, out.get());
}

DibHandle WINAPI ImageAnd(DibHandle h1, DibHandle h2, int32_t x1, int32_t y1, int32_t x2,
                          int32_t y2, int32_t width, int32_t height) {
    return CombineRegion(h1, h2, x1, y1, x2, y2, width, height, BitOp::And);
}

// The block is combined in a copy, so h1 keeps its pixels, unlike with ImageAnd.
DibHandle WINAPI ImageOr(DibHandle h1, DibHandle h2, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                         int32_t width, int32_t height) {
    return CombineRegion(h1, h2, x1, y1, x2, y2, width, height, BitOp::Or);
}

}  // extern "C"
