// Geometry of the thumbnail magnifier: how far a page is enlarged, where its
// picture sits inside a thumbnail icon, and which part of the enlarged page
// the magnifier window shows for a pointer position.
#pragma once

namespace docketeer::magnifier {

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool operator==(const Rect&) const = default;
};

/// Size of the magnifier picture (inside its 240 x 240 window).
inline constexpr int kPictureSize = 236;
inline constexpr int kWindowSize = 240;

struct ZoomPlan {
    int thumbWidth = 0, thumbHeight = 0;  ///< the page as drawn inside its icon
    double scale = 1;                     ///< screen pixels per page pixel
    int zoomWidth = 0, zoomHeight = 0;    ///< the enlarged page
};

/// The enlargement of a w x h page of `dpiX` (below 20 counts as 200) shown
/// at its printed size on a screen of `screenDpi`, at least three times its
/// thumbnail; `icon` is the item's icon rectangle.
ZoomPlan PlanZoom(const Rect& icon, int pageWidth, int pageHeight, int dpiX, double screenDpi);

/// Where the page lies inside the icon.
Rect PageArea(const Rect& icon, const ZoomPlan& plan);

struct Blit {
    bool empty = true;  ///< pointer outside the page: an empty picture
    Rect source;        ///< in the enlarged page, top-down rows
    Rect dest;          ///< in the picture
};

/// The part to draw for pointer (x, y) in list coordinates. The image drawn
/// is imageWidth x imageHeight: the enlarged page with `drawScale` 1, or the
/// page itself, stretched by the plan's scale, when enlarging failed.
Blit ThumbnailBlit(const Rect& icon, const ZoomPlan& plan, int imageWidth, int imageHeight, double drawScale, int x,
                   int y, int pictureWidth = kPictureSize, int pictureHeight = kPictureSize);

/// The page-view magnifier: the page shown three times as large as the view
/// shows it. Only the part under the picture is taken from the page.
struct ViewBlit {
    bool empty = true;
    /// In page pixels (top-down rows), fractional: the part to enlarge.
    double srcLeft = 0, srcTop = 0, srcRight = 0, srcBottom = 0;
    Rect dest;  ///< in the picture
};

/// For pointer (x, y) in the view's client pixels, with the page of
/// pageWidth x pageHeight drawn at `zoomPercent`, scrolled by (scrollX,
/// scrollY) and its top-left at (originX, originY) when smaller than the view.
ViewBlit PageViewBlit(int pageWidth, int pageHeight, double zoomPercent, int scrollX, int scrollY, int originX,
                      int originY, int x, int y, int pictureWidth = kPictureSize, int pictureHeight = kPictureSize);

/// Top-left of the magnifier window centred on a point.
inline void CentreWindow(int x, int y, int& left, int& top) {
    left = x - kWindowSize / 2;
    top = y - kWindowSize / 2;
}

}  // namespace docketeer::magnifier
