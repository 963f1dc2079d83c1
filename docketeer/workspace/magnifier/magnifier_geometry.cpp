/*
 * Turns a pointer position into the source and destination rectangles the magnifier draws. For
 * thumbnails, PlanZoom comes first: its plan places the page in the icon and lets ThumbnailBlit
 * map the pointer onto the enlarged page. PageViewBlit needs no plan, only the view's zoom, scroll
 * and origin. Nothing is stored between calls, and a result still marked empty means there is
 * nothing to draw.
 */
#include "docketeer/workspace/magnifier/magnifier_geometry.h"

#include <algorithm>
#include <cmath>

namespace docketeer::magnifier {

namespace {
int Round(double v) { return static_cast<int>(std::lround(v)); }
}  // namespace

ZoomPlan PlanZoom(const Rect& icon, int w, int h, int dpiX, double screenDpi) {
    ZoomPlan p;
    p.thumbWidth = icon.Width() - 2;
    p.thumbHeight = icon.Height() - 2;
    // Without a usable page or icon the plan keeps zoom size 0 and scale 1.
    if (w <= 0 || h <= 0 || p.thumbWidth <= 0 || p.thumbHeight <= 0) return p;
    if (dpiX < 20) dpiX = 200;
    p.scale = screenDpi / dpiX;
    // The tighter side fills the icon and the other follows: for 2480 x 3508 in 100 x 100, 35.08 >
    // 24.8 gives 71 x 100. The minimum of 1 keeps later divisions by the thumbnail size valid.
    if (double(h) / p.thumbHeight > double(w) / p.thumbWidth)
        p.thumbWidth = std::max(1, Round(double(p.thumbHeight) * w / h));
    else
        p.thumbHeight = std::max(1, Round(double(p.thumbWidth) * h / w));
    p.zoomWidth = Round(w * p.scale);
    p.zoomHeight = Round(h * p.scale);
    // A 600 x 800 page at scale 0.32 is 192 wide, only 2.56 times its 75-pixel thumbnail, so the
    // scale rises to 0.375 and the page to 225 x 300.
    if (double(p.zoomWidth) / p.thumbWidth < 3.0) {
        p.scale = 3.0 * p.thumbWidth / w;
        p.zoomWidth = Round(w * p.scale);
        p.zoomHeight = Round(h * p.scale);
    }
    return p;
}

Rect PageArea(const Rect& icon, const ZoomPlan& plan) {
    Rect r;
    r.left = (icon.left + icon.right - plan.thumbWidth) / 2;
    r.top = (icon.top + icon.bottom - plan.thumbHeight) / 2;
    r.right = r.left + plan.thumbWidth;
    r.bottom = r.top + plan.thumbHeight;
    return r;
}

Blit ThumbnailBlit(const Rect& icon, const ZoomPlan& plan, int imageW, int imageH, double drawScale, int x, int y,
                   int pw, int ph) {
    Blit b;
    const Rect page = PageArea(icon, plan);
    if (!page.Contains(x, y) || plan.thumbWidth <= 0 || plan.thumbHeight <= 0 || drawScale <= 0) return b;
    const int zx = Round(double(x - page.left) * imageW / plan.thumbWidth);
    const int zy = Round(double(y - page.top) * imageH / plan.thumbHeight);
    const int vw = Round(pw / drawScale), vh = Round(ph / drawScale);
    Rect s{zx - vw / 2, zy - vh / 2, zx - vw / 2 + vw, zy - vh / 2 + vh};
    // What is clipped at the left and top becomes the offset in dest: at the page's corner s.left
    // is -118, so drawing starts at 118.
    Rect c{std::max(s.left, 0), std::max(s.top, 0), std::min(s.right, imageW), std::min(s.bottom, imageH)};
    if (c.Width() <= 0 || c.Height() <= 0) return b;
    b.empty = false;
    b.source = c;
    b.dest.left = Round((c.left - s.left) * drawScale);
    b.dest.top = Round((c.top - s.top) * drawScale);
    b.dest.right = b.dest.left + Round(c.Width() * drawScale);
    b.dest.bottom = b.dest.top + Round(c.Height() * drawScale);
    return b;
}

ViewBlit PageViewBlit(int pageW, int pageH, double zoomPercent, int scrollX, int scrollY, int originX, int originY,
                      int x, int y, int pw, int ph) {
    ViewBlit b;
    const double scale = zoomPercent * 3.0 / 100.0;  // picture pixels per page pixel
    if (pageW <= 0 || pageH <= 0 || !(scale > 0)) return b;
    const int zoomW = Round(pageW * scale), zoomH = Round(pageH * scale);
    // View positions already include the zoom, so only the factor 3 is applied here.
    const int zx = Round((scrollX + x - originX) * 3.0), zy = Round((scrollY + y - originY) * 3.0);
    const Rect s{zx - pw / 2, zy - ph / 2, zx - pw / 2 + pw, zy - ph / 2 + ph};
    const Rect c{std::max(s.left, 0), std::max(s.top, 0), std::min(s.right, zoomW), std::min(s.bottom, zoomH)};
    if (c.Width() <= 0 || c.Height() <= 0) return b;
    b.empty = false;
    b.dest = {c.left - s.left, c.top - s.top, c.left - s.left + c.Width(), c.top - s.top + c.Height()};
    b.srcLeft = c.left / scale;
    b.srcTop = c.top / scale;
    // zoomW is rounded and can pass the page's edge: 101 pixels at 50 % give 152, and 152 / 1.5 is
    // 101.33, hence the cap.
    b.srcRight = std::min<double>(pageW, c.right / scale);
    b.srcBottom = std::min<double>(pageH, c.bottom / scale);
    return b;
}

}  // namespace docketeer::magnifier
