// Lumenar: page-image operations on packed-DIB handles.
//
// Contract shared by every export:
//  - Images are DibHandles: global-memory blocks holding a 40-byte
//    BITMAPINFOHEADER, the colour table and bottom-up rows padded to 4 bytes.
//  - An export only reads its input handles (ImageAnd alone also writes its
//    first input) and returns a new handle that the caller frees with
//    GlobalFree. Two calls never return the same handle.
//  - Depths 1, 8, 24 and 32 bits are handled. Any other depth, or a malformed
//    header (biSize < 40, compressed or bit-field rows, top-down rows, a block
//    shorter than the header says), gives a null handle; the test exports
//    answer -1.
//  - Palette polarity: colour entry 0 is dark when its blue byte is at most
//    128. Uncovered pixels take the page background: 255 for 24/32-bit pages
//    or when entry 0 is dark, else 0.
//  - PageRect: left, top, right, bottom in displayed pixels (row 0 on top;
//    right and bottom exclusive). Rectangles are clipped to the page.
//  - No state between calls; any thread (except where an export says so).
#pragma once

#include <cstdint>

#include "platform/win32/global_memory.h"
#include "platform/win32/windef.h"

#if defined(__GNUC__)
#define LUMENAR_API __attribute__((visibility("default")))
#else
#define LUMENAR_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/// Rectangle argument in displayed page pixels; right and bottom exclusive.
typedef struct PageRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} PageRect;

// ---- geometry -------------------------------------------------------------

/// Page turned by `degrees` (clockwise as displayed) about (cx, cy) on a
/// canvas of the same size; cy counts rows from the bottom stored row.
/// \param interpolation 0 nearest, 1 linear
LUMENAR_API DibHandle WINAPI Rotate(DibHandle h, double degrees, int32_t cx, int32_t cy, int32_t interpolation);
/// As Rotate, on a canvas enlarged to hold the whole turned page; background fill.
LUMENAR_API DibHandle WINAPI RotateEx(DibHandle h, double degrees, int32_t cx, int32_t cy, int32_t interpolation);
/// As RotateEx, with the page foreground (black) for uncovered pixels.
LUMENAR_API DibHandle WINAPI RotateEx1(DibHandle h, double degrees, int32_t cx, int32_t cy, int32_t interpolation);
/// Quarter or half turn without interpolation: 90 (clockwise), -90, 180.
/// Any other angle after truncation gives null.
LUMENAR_API DibHandle WINAPI RotateExpand(DibHandle h, double degrees, int32_t unused1, int32_t unused2,
                                          int32_t unused3);
/// Left and right exchanged.
LUMENAR_API DibHandle WINAPI Mirror(DibHandle h);
/// Top and bottom exchanged.
LUMENAR_API DibHandle WINAPI Flip(DibHandle h);
/// Every stored bit or byte complemented; the palette is kept.
LUMENAR_API DibHandle WINAPI Invert(DibHandle h);
/// Page scaled to fit maxWidth x maxHeight keeping its aspect ratio, at least
/// 1x1. 1-bit pages come back as 8-bit grey with a 256-entry grey palette.
LUMENAR_API DibHandle WINAPI Thumbnail(DibHandle h, int32_t maxWidth, int32_t maxHeight);
/// Canvas of exactly width x height (every byte 255) with the page fitted and centred.
LUMENAR_API DibHandle WINAPI Resize(DibHandle h, int32_t width, int32_t height);
/// Copy with the rectangle set to `value` (1-bit: from the page's point of view).
LUMENAR_API DibHandle WINAPI Fill(DibHandle h, PageRect* rect, int32_t value);
/// Copy with everything outside the rectangle set to `value`.
LUMENAR_API DibHandle WINAPI FillOutside(DibHandle h, PageRect* rect, int32_t value);
/// Two pages joined: page 1 above page 2 (vertical) or at its left.
LUMENAR_API DibHandle WINAPI Combine(DibHandle h1, DibHandle h2, BOOL vertical);

// ---- tone and colour --------------------------------------------------------

// Brightness and contrast: 8/24/32-bit pages only (null otherwise); delta and
// brightness are clamped to -255..255, contrast to -100..100. Each call keeps
// its own tone table, so calls may overlap.

/// delta added to every channel, saturating at 0 and 255.
LUMENAR_API DibHandle WINAPI AdjustBrightness(DibHandle h, int32_t delta);
/// Contrast about 127: 0 unchanged, 100 thresholds at 127, -100 all 127.
LUMENAR_API DibHandle WINAPI AdjustContrast(DibHandle h, int32_t contrast);
/// Brightened first, then (contrast != 0) contrast about brightness div 4 + 127.
LUMENAR_API DibHandle WINAPI AdjustBrightnessAndContrast(DibHandle h, int32_t brightness, int32_t contrast);
/// The page minus an 8-bit grey mark, centred (Ex: repeated from top to
/// bottom): bright parts of the mark darken the page. Null when the mark is
/// not 8-bit.
LUMENAR_API DibHandle WINAPI AddWaterMark(DibHandle h, DibHandle mark);
LUMENAR_API DibHandle WINAPI AddWaterMarkEx(DibHandle h, DibHandle mark);
/// Page at 1, 8, 24 or 32 bits (others: null). To 1 bit, grey levels at or
/// above `threshold` become white; the result has entry 0 black, entry 1
/// white (a 1-bit page whose entry 0 is white has its bits turned over, so it
/// looks the same). 8 bits get a grey palette; biClrUsed is 0.
LUMENAR_API DibHandle WINAPI ConvertMode(DibHandle h, int32_t bitsPerPixel, int32_t threshold);
/// Depth a page needs: 1 and 8-bit pages answer their depth; 24/32-bit pages
/// with sensitivity < 0 are tested for grey levels (1, 8 or 24), otherwise
/// 24 when stacked coloured marks cover more than sensitivity / 10000 of the
/// page (1 % margins left out), else 1. -1 for a bad handle or other depths.
LUMENAR_API int32_t WINAPI JudgeColorMode(DibHandle h, int32_t sensitivity);
/// Copy of a 24/32-bit page with red marks pure red (Ex: blue marks pure
/// blue, red/blue at least redFloor) and every other pixel the level of the
/// same pixel of the 8-bit `grey` page. Pages that do not fit (sizes, depths)
/// give an unchanged copy of `colour`.
LUMENAR_API DibHandle WINAPI ConvertHongTou(DibHandle colour, DibHandle grey, int32_t unused1, int32_t unused2,
                                            int32_t unused3, int32_t difference);
LUMENAR_API DibHandle WINAPI ConvertHongTouEx(DibHandle colour, DibHandle grey, int32_t unused1, int32_t unused2,
                                              int32_t unused3, int32_t difference, int32_t redFloor);
/// Page 1's format filled with 255, with 0 where page 1 is not greater than
/// page 2 over their common top-left part (1-bit: page 1 AND NOT page 2).
/// Null when the depths differ.
LUMENAR_API DibHandle WINAPI GetLess(DibHandle h1, DibHandle h2);
/// Page 1 with the width x height block at (x1, y1) combined bitwise with the
/// block at (x2, y2) of page 2 (displayed pixels, row 0 on top). The block is
/// clipped so that it lies on both pages; when nothing is left, page 1 comes
/// back unchanged. Result: page 2's header and palette, page 1's size. Null
/// when the depths differ. ImageAnd also writes the block into page 1 itself.
LUMENAR_API DibHandle WINAPI ImageAnd(DibHandle h1, DibHandle h2, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                      int32_t width, int32_t height);
LUMENAR_API DibHandle WINAPI ImageOr(DibHandle h1, DibHandle h2, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                     int32_t width, int32_t height);

// ---- analysis ----------------------------------------------------------------

// The analysis exports read the page as a grey work image and also take 4-
// and 16-bit pages; pages they cannot read are measured as empty.

/// Skew of the page's text lines, in degrees.
/// \param h  packed DIB; never modified
/// \return positive when the lines fall from left to right (the content is
///         turned clockwise as displayed); 0 for a blank page or an
///         unreadable handle.
/// Notes: (1) The caller straightens with Rotate(h, -angle, width / 2,
/// height / 2, 1). (2) No state; any thread.
LUMENAR_API double WINAPI GetObliquity(DibHandle h);
/// Black-and-white level by Otsu's method over the whole page.
/// \param h  packed DIB; never modified
/// \return a level on the page's normal grey scale (0 black .. 255 white),
///         0..255; 255 for an unreadable handle (an empty image).
/// Notes: no state; any thread.
LUMENAR_API int32_t WINAPI GetBinaryThresholdByOtsu(DibHandle h);
/// Black-and-white level by the iterative (Ridler-Calvard) method over the
/// whole page.
/// \param h  packed DIB; never modified
/// \return a level on the page's normal grey scale, 0..255; 127 for an
///         unreadable handle (an empty image).
/// Notes: (1) ConvertMode(h, 1, level) takes it as its level. (2) No state;
/// any thread.
LUMENAR_API int32_t WINAPI GetBinaryThresholdByRidCal(DibHandle h);
/// Relative errors of the sides of a square test target drawn around the
/// page centre, scanned at 100 dpi.
/// \param sizeMm  the target's side in millimetres (positive)
/// \param horizontalError, verticalError  out: (measured - expected) /
///        expected for the horizontal and vertical sides; may be null
/// \return 0 when measured; -1 when no target was found, sizeMm is not
///         positive or the handle is unreadable (the outputs are then untouched).
/// Notes: no state; any thread.
LUMENAR_API int32_t WINAPI TestPrecision(DibHandle h, int32_t sizeMm, double* horizontalError, double* verticalError);

// ---- page clean-up -------------------------------------------------------------

/// Punch holes painted over with the page background.
/// \param left,top,right,bottom  edges along which holes are searched
/// \param band  width of the searched strip along each chosen edge, pixels
///        (at most a third of the shorter page side; negative counts as 0)
/// \param minCount,maxCount  fewer holes than minCount leave the page as it
///        was; at most maxCount are filled (the fullest first)
/// \param minSize,maxSize  limits of a hole's box sides, pixels, inclusive
/// \param minFill  share of dark pixels in a hole's box, 0..1
/// \return a new page of the same size and depth (an unchanged copy when too
///         few holes are found)
LUMENAR_API DibHandle WINAPI RemoveHole(DibHandle h, BOOL left, BOOL top, BOOL right, BOOL bottom, int32_t band,
                                        int32_t minCount, int32_t maxCount, int32_t minSize, int32_t maxSize,
                                        double minFill);
/// Strokes thinned (strength below 1) or thickened (1 or more) by a
/// (1 - strength) or (strength + 1) pixel square window. 1- and 8-bit pages
/// only: other depths give null. TextEffectRect changes only the rectangle
/// (null when the rectangle is null or off the page).
LUMENAR_API DibHandle WINAPI TextEffect(DibHandle h, int32_t strength);
LUMENAR_API DibHandle WINAPI TextEffectRect(DibHandle h, PageRect* rect, int32_t strength);
/// Cropping. Modes: 0 to the rectangle; 1 to the content inside the
/// rectangle; 2 to the content of the page; 3 content with margins taken from
/// the rectangle's four values; 4 content centred on a canvas the size of the
/// rectangle; 5 the whole page centred on such a canvas; other values act
/// as 1. Modes 0 to 2 frame the result with `margin` pixels (negative counts
/// as 0). New pixels take the page background.
/// \param rect  in: modes 0 and 1 a rectangle on the page (clipped to it;
///        null or wholly off the page gives null), modes 3 to 5 the values
///        described above, mode 2 unused (may be null). Out: the part of the
///        page that was kept, in STORED rows counted from the bottom row:
///        {left, lower edge, right, upper edge}, right and upper exclusive.
/// \return the new page, or null. When the content scans find nothing
///         (a blank page) no margins are added, so auto-crop never grows a page.
LUMENAR_API DibHandle WINAPI Crop(DibHandle h, PageRect* rect, int32_t mode, int32_t margin);
/// The page cropped inside its dark scan borders.
/// \param threshold  darkness level on the inverted grey scale (255 - grey)
/// \param percent  share of a row or column that must be dark; 0 or less means 50
LUMENAR_API DibHandle WINAPI RemoveBorder(DibHandle h, int32_t threshold, int32_t percent, int32_t unused);
/// Blank-page measure: pixels with a grey value below `threshold` per ten
/// thousand examined pixels (0..10000). Pages over 200 pixels each way are
/// examined without their left 40 columns and bottom 40 rows.
/// \return the measure, or -1 for a page that cannot be read (null handle,
///         malformed header, a depth other than 1, 8, 24, 32). Callers MUST
///         treat -1 as "not blank": test `r >= 0 && r < limit`, never `r < limit`
///         alone, or an unreadable page would be dropped as blank.
LUMENAR_API int32_t WINAPI IsBlankPage(DibHandle h, int32_t threshold);
/// Despeckling: on 1- and 8-bit pages, isolated dark specks of at most
/// `level` pixels each way are painted with the paper beside them (marks, and
/// specks touching them or within `level` pixels of the page edge, stay);
/// 24- and 32-bit pages are smoothed (3x3 up to level 3, else 5x5).
/// DenoiseRect works inside the rectangle only (null when it is null or off
/// the page). Results keep the page's size and depth.
LUMENAR_API DibHandle WINAPI Denoise(DibHandle h, int32_t level);
LUMENAR_API DibHandle WINAPI DenoiseRect(DibHandle h, PageRect* rect, int32_t level);

#ifdef __cplusplus
}
#endif
