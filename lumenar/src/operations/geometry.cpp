// Geometry: turns, mirrors, scaling, rectangle fills and joining two pages.
// Each writes straight into the new handle (ResultDib) and follows the
// bridge's result rules.
#include "operations/geometry.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>

namespace lumenar {
namespace {

using ImagePtr = std::unique_ptr<IplImage, IplImageDeleter>;

// Turn about (cx, cy) onto a canvas of newW x newH filled with `fill`, the
// page centred on the canvas (the canvas' extra size split evenly).
DibHandle TurnOnCanvas(const DibInput& in, double degrees, int cx, int cy, int interpolation, int newW, int newH,
                       int fill) {
    // Left unfilled: the turn fills what it does not cover, a pass less.
    ResultDib out = ResultDib::Resized(in.dib(), newW, newH, ResultDib::kUnfilled);
    if (!out.ok()) return nullptr;
    double xs, ys;
    iplGetRotateShift(cx, cy, degrees, &xs, &ys);
    xs += (newW - in.dib().width) / 2;
    ys += (newH - in.dib().height) / 2;
    iplRotateFilled(in.ipl(), out.ipl(), degrees, xs, ys, interpolation, fill);
    FillAroundRegion(out.ipl(), {0, 0, newW, newH}, fill);  // the row padding
    return out.release();
}

}  // namespace

// The enlarged canvas that holds the whole turned page and the page itself.
DibHandle TurnPageExpanded(const DibInput& in, double degrees, int cx, int cy, int interpolation, bool foreground) {
    const int w = in.dib().width, ht = in.dib().height;
    const double a = degrees * 0.0174532925;  // this constant, so canvas sizes match stored pages
    const double c = std::cos(a), s = std::sin(a);
    float minX = 0, minY = 0, maxX = static_cast<float>(w), maxY = static_cast<float>(ht);
    const int corners[4][2] = {{0, 0}, {w, 0}, {0, ht}, {w, ht}};
    for (const auto& p : corners) {
        const double dx = p[0] - cx, dy = p[1] - cy;
        const float xp = static_cast<float>(cx + dx * c + dy * s);
        const float yp = static_cast<float>(cy + dy * c - dx * s);
        minX = std::min(minX, xp);
        minY = std::min(minY, yp);
        maxX = std::max(maxX, xp);
        maxY = std::max(maxY, yp);
    }
    const double left = std::trunc(minX - 1.0), top = std::trunc(minY - 1.0);
    const double newW = std::trunc(maxX - left + 2.0), newH = std::trunc(maxY - top + 2.0);
    if (!(newW > 0 && newH > 0 && newW <= platform::kMaxDibSide && newH <= platform::kMaxDibSide)) return nullptr;
    const int fill = foreground ? PageForeground(in.dib()) : PageBackground(in.dib());
    return TurnOnCanvas(in, degrees, cx, cy, interpolation, static_cast<int>(newW), static_cast<int>(newH), fill);
}

namespace {

using SameSizeOp = void (*)(const IplImage* src, IplImage* dst);

DibHandle SameSize(const DibInput& in, SameSizeOp op) {
    ResultDib out = ResultDib::SameSize(in, 0);
    if (!out.ok()) return nullptr;
    op(in.ipl(), out.ipl());
    return out.release();
}

struct Fit {
    int64_t width, height;
    int mode;
};

// Largest size of the page's aspect inside limitW x limitH.
Fit FitInside(int w, int h, int limitW, int limitH) {
    Fit f;
    if (static_cast<double>(limitH) / h >= static_cast<double>(limitW) / w) {
        f.width = limitW;
        f.height = static_cast<int64_t>(h) * limitW / w;
    } else {
        f.height = limitH;
        f.width = static_cast<int64_t>(w) * limitH / h;
    }
    f.mode = (f.width < 0.7 * w || f.height < 0.7 * h) ? IPL_INTER_SUPER : IPL_INTER_CUBIC;
    return f;
}

bool SideOk(int64_t v) { return v > 0 && v <= platform::kMaxDibSide; }

// Sets the given regions of a canvas made zeroed, so that only the parts no
// page covers are written twice (big canvases cost most in first touches).
void FillGaps(IplImage* canvas, std::initializer_list<IplROI> gaps, int value) {
    if (value == 0) return;
    for (IplROI g : gaps) {
        if (g.width <= 0 || g.height <= 0) continue;
        canvas->roi = &g;
        iplSet(canvas, value);
    }
    canvas->roi = nullptr;
}

// The stored value for a fill: 1-bit pages take it from the page's point of
// view (255 is the bright entry whatever the palette order).
int StoredFillValue(const platform::DibView& dib, int value) {
    if (dib.bitCount == 1 && !PaletteZeroIsDark(dib)) value = 255 - value;
    if (dib.bitCount == 1) return value != 0 ? 1 : 0;
    return std::clamp(value, 0, 255);
}

}  // namespace

DibHandle FillPageRect(const DibInput& in, const PageRect* rect, int value, bool outside) {
    if (rect == nullptr) return nullptr;
    const platform::DibView& dib = in.dib();
    const int stored = StoredFillValue(dib, value);
    ResultDib result = ResultDib::SameSize(in, 0);
    if (!result.ok()) return nullptr;
    IplImage* out = result.ipl();
    IplROI region;
    const bool onPage = PageRectToRegion(*rect, dib.width, dib.height, &region);
    if (!outside) {
        iplCopy(in.ipl(), out);
        if (onPage) {
            out->roi = &region;
            iplSet(out, stored);
            out->roi = nullptr;
        }
    } else {
        iplSet(out, stored);
        if (onPage) {
            IplImage view = *in.ipl();
            view.roi = &region;
            out->roi = &region;
            iplCopy(&view, out);
            out->roi = nullptr;
        }
    }
    return result.release();
}

DibHandle TurnPage(const DibInput& in, double degrees, int cx, int cy, int interpolation) {
    return TurnOnCanvas(in, degrees, cx, cy, interpolation, in.dib().width, in.dib().height, PageBackground(in.dib()));
}

DibHandle QuarterTurn(const DibInput& in, int turn) {
    if (turn != 90 && turn != -90 && turn != 180) return nullptr;
    const int w = in.dib().width, ht = in.dib().height;
    const bool quarter = turn != 180;
    ResultDib out = ResultDib::Resized(in.dib(), quarter ? ht : w, quarter ? w : ht, 0);
    if (!out.ok()) return nullptr;
    const double xs = turn == 90 ? 0 : (turn == -90 ? ht - 1 : w - 1);
    const double ys = turn == 90 ? w - 1 : (turn == -90 ? 0 : ht - 1);
    iplRotate(in.ipl(), out.ipl(), turn, xs, ys, IPL_INTER_NN);
    return out.release();
}

DibHandle MirrorPage(const DibInput& in, bool leftRight) {
    return leftRight ? SameSize(in, [](const IplImage* s, IplImage* d) { iplMirror(s, d, 1); })
                     : SameSize(in, [](const IplImage* s, IplImage* d) { iplMirror(s, d, 0); });
}

DibHandle InvertPage(const DibInput& in) { return SameSize(in, iplNot); }

DibHandle ThumbnailOf(const DibInput& in, int maxWidth, int maxHeight) {
    const platform::DibView& dib = in.dib();
    Fit f = FitInside(dib.width, dib.height, maxWidth, maxHeight);
    f.width = std::max<int64_t>(f.width, 1);
    f.height = std::max<int64_t>(f.height, 1);
    if (!SideOk(f.width) || !SideOk(f.height)) return nullptr;
    const int tw = static_cast<int>(f.width), th = static_cast<int>(f.height);
    if (dib.bitCount != 1) {
        ResultDib out = ResultDib::Resized(dib, tw, th, 0);
        if (!out.ok()) return nullptr;
        iplResize(in.ipl(), out.ipl(), tw, dib.width, th, dib.height, f.mode);
        return out.release();
    }
    RGBQUAD ramp[256];
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<BYTE>(i);
        ramp[i] = RGBQUAD{v, v, v, 0};
    }
    // Scaled straight from the bits (1-bits read as 255), then turned into
    // black ink on white as ToGrayImage would.
    ResultDib out = ResultDib::WithDepth(dib, tw, th, 8, ramp, 256, 0);
    if (!out.ok()) return nullptr;
    iplResize(in.ipl(), out.ipl(), tw, dib.width, th, dib.height, f.mode);
    if (!PaletteZeroIsDark(dib)) iplNot(out.ipl(), out.ipl());
    return out.release();
}

DibHandle FitOnCanvas(const DibInput& in, int width, int height) {
    if (!SideOk(width) || !SideOk(height)) return nullptr;
    const platform::DibView& dib = in.dib();
    const Fit f = FitInside(dib.width, dib.height, width, height);
    ResultDib out = ResultDib::Resized(dib, width, height, 0);
    if (!out.ok()) return nullptr;
    // Inside the canvas by construction: each side is at most the limit.
    const int sw = static_cast<int>(std::clamp<int64_t>(f.width, 0, width)),
              sh = static_cast<int>(std::clamp<int64_t>(f.height, 0, height));
    const int x0 = (width - sw) / 2, y0 = (height - sh) / 2;
    if (sw > 0 && sh > 0) {
        IplROI region{0, x0, y0, sw, sh};
        out.ipl()->roi = &region;
        iplResize(in.ipl(), out.ipl(), sw, dib.width, sh, dib.height, f.mode);
        out.ipl()->roi = nullptr;
    }
    FillGaps(out.ipl(),
             {{0, 0, 0, width, y0},
              {0, 0, y0 + sh, width, height - y0 - sh},
              {0, 0, y0, x0, sh},
              {0, x0 + sw, y0, width - x0 - sw, sh}},
             PageBackground(dib));  // white margins whatever the palette order
    return out.release();
}

DibHandle JoinPages(const DibInput& a, const DibInput& b, bool vertical) {
    const int bitsA = a.dib().bitCount, bitsB = b.dib().bitCount;
    // The deeper page gives the header; on equal depths page 2 does.
    const DibInput& lead = bitsA > bitsB ? a : b;
    const int depth = lead.dib().bitCount;
    const bool leadDark = depth >= 24 || PaletteZeroIsDark(lead.dib());

    // Each page at the result's depth, in the lead page's palette sense, so
    // neither half comes out inverted.
    ImagePtr work[2];
    const IplImage* src[2];
    const DibInput* pages[2] = {&a, &b};
    for (int i = 0; i < 2; ++i) {
        const DibInput& p = *pages[i];
        src[i] = p.ipl();
        bool dark = depth >= 24 || PaletteZeroIsDark(p.dib());
        if (p.dib().bitCount != depth) {
            work[i].reset(depth == 8 ? ToGrayImage(p.ipl(), nullptr, p.dib())
                                     : ToColorImage(p.ipl(), nullptr, p.dib(), depth));
            if (!work[i]) return nullptr;
            src[i] = work[i].get();
            dark = true;  // grey and colour copies are black ink on white
        }
        if (dark != leadDark) {
            if (!work[i]) {
                work[i].reset(CreateImageLike(p.ipl(), p.dib().width, p.dib().height, 0));
                if (!work[i]) return nullptr;
            }
            iplNot(src[i], work[i].get());
            src[i] = work[i].get();
        }
    }
    const int w1 = a.dib().width, ha = a.dib().height, w2 = b.dib().width, hb = b.dib().height;
    const int64_t W = vertical ? std::max(w1, w2) : int64_t{w1} + w2;
    const int64_t H = vertical ? int64_t{ha} + hb : std::max(ha, hb);
    if (!SideOk(W) || !SideOk(H)) return nullptr;
    ResultDib result = ResultDib::Resized(lead.dib(), static_cast<int>(W), static_cast<int>(H), 0);
    if (!result.ok()) return nullptr;
    IplImage* out = result.ipl();
    const int cw = static_cast<int>(W), ch = static_cast<int>(H);
    IplROI at[2];
    if (vertical) {
        at[0] = IplROI{0, 0, hb, w1, ha};
        at[1] = IplROI{0, 0, 0, w2, hb};
        FillGaps(out, {{0, w1, hb, cw - w1, ha}, {0, w2, 0, cw - w2, hb}}, PageBackground(lead.dib()));
    } else {
        at[0] = IplROI{0, 0, ch - ha, w1, ha};
        at[1] = IplROI{0, w1, ch - hb, w2, hb};
        FillGaps(out, {{0, 0, 0, w1, ch - ha}, {0, w1, 0, w2, ch - hb}}, PageBackground(lead.dib()));
    }
    for (int i = 0; i < 2; ++i) {
        out->roi = &at[i];
        iplCopy(src[i], out);
    }
    out->roi = nullptr;
    return result.release();
}
}  // namespace lumenar
