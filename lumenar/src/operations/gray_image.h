// CGrayImage: the 8-bit grey work image of the analysis exports (deskew
// angle, thresholds, dark borders, square-target measurement). It is loaded
// from a private page copy and never goes through the image layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "adapters/packed_dib.h"
#include "lumenar/lumenar.h"

namespace lumenar {

/// 8-bit single-channel image; rows top-down (row 0 is the top of the page),
/// stride = width. Values are inverted luminance: 0 is white paper, 255 full
/// ink. Rectangles are in the image's own pixels, right and bottom exclusive;
/// an empty rectangle means the whole image.
class CGrayImage {
public:
    CGrayImage() = default;
    CGrayImage(const CGrayImage&) = delete;
    CGrayImage& operator=(const CGrayImage&) = delete;
    CGrayImage(CGrayImage&&) noexcept = default;
    CGrayImage& operator=(CGrayImage&&) noexcept = default;

    /// Width x height of zeros. False (and empty) when memory is short or a
    /// side is not positive.
    bool Create(int width, int height);
    /// Every pixel = (R div 4 + G div 2 + B div 4) XOR 255, palette depths
    /// looked up in the colour table. False (and empty) for an empty copy or
    /// a depth the work image cannot read (2 bits).
    bool LoadFromDib(const CPackedDib& dib);
    /// The same as LoadFromDib followed by Downsample(whole image, step, step),
    /// without making the full-size work image first.
    bool LoadFromDibReduced(const CPackedDib& dib, int step);
    /// As LoadFromDib, for the rect (clipped to the page) alone. False (and
    /// empty) when nothing of it lies on the page.
    bool LoadFromDib(const CPackedDib& dib, const PageRect& rect);
    /// This image becomes (rect width div stepX) x (rect height div stepY)
    /// block means of `src` (rect clipped to `src`).
    bool Downsample(const CGrayImage& src, const PageRect& rect, int stepX, int stepY);
    /// Pixels below level become 0, the others 255.
    void Binarize(int level);
    void Binarize(int level, const PageRect& rect);
    /// Otsu's threshold of the rect's histogram, 0..254 (0 for no pixels).
    int OtsuThreshold(const PageRect& rect) const;
    /// Ridler-Calvard iterative threshold of the rect's histogram, 0..255;
    /// 128 for no pixels.
    int IterativeThreshold(const PageRect& rect) const;
    /// kind 'h': one sum per requested row (over the rect's columns); 'v':
    /// one per requested column. Rows/columns off the image give 0.
    void Profile(const PageRect& rect, char kind, std::vector<float>& out) const;
    /// Row profile along lines of the given slope (rows per column), each
    /// column's line wrapping cyclically within the rect's rows. Only 'h'.
    void ShearedRowProfile(const PageRect& rect, char kind, std::vector<float>& out, double slope) const;
    /// Skew of the text lines in degrees, positive when they fall from left
    /// to right. With `reduce` the search runs on a copy reduced by
    /// SkewSearchStep; the image itself is not changed.
    double FindSkewAngle(bool reduce = true) const;
    /// Turned in place by `degrees` clockwise as displayed about (cx, cy),
    /// keeping its size; uncovered pixels become 0. |degrees| < 0.05 is a no-op.
    void Rotate(double degrees, int cx, int cy);
    /// Dark scan borders: `out` becomes the part of the page inside them (the
    /// whole image when there are none). `level` is on the inverted scale
    /// (pixels at or above it count as dark); percent is the share of a row
    /// or column that must be dark. Binarizes the four edge bands of this
    /// image in place (the rest is left as it was).
    void FindBorders(int level, int percent, PageRect* out);
    /// Relative side errors of a square test target of `sizeMm` millimetres
    /// drawn around the page centre. 0 when measured, -1 otherwise (the
    /// outputs are then not written).
    int MeasureTestTarget(int sizeMm, double* errH, double* errV) const;

    DibSize GetSize() const { return {width_, height_}; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    bool IsEmpty() const { return width_ == 0 || height_ == 0; }
    size_t SizeBytes() const { return size_; }
    uint8_t* Data() { return pixels_.get(); }
    const uint8_t* Data() const { return pixels_.get(); }
    uint8_t* Row(int y) { return pixels_.get() + static_cast<size_t>(y) * width_; }
    const uint8_t* Row(int y) const { return pixels_.get() + static_cast<size_t>(y) * width_; }
    uint8_t At(int x, int y) const { return Row(y)[x]; }

private:
    bool Allocate(int width, int height);
    void Clear();
    /// The rect clipped to the image (empty rect: whole image).
    PageRect Clip(const PageRect& rect) const;
    void Histogram(const PageRect& rect, uint64_t (&hist)[256], uint64_t* count) const;

    std::unique_ptr<uint8_t[]> pixels_;
    size_t size_ = 0;
    int height_ = 0;
    int width_ = 0;
};

/// CGrayImage::FindBorders on the page's work image, made of the four edge
/// bands alone (the middle of the page is never converted). False when the
/// page cannot be read.
bool FindPageBorders(const CPackedDib& dib, int level, int percent, PageRect* out);

/// Thresholds of a 256-bin histogram of work-image values, as
/// CGrayImage::OtsuThreshold and CGrayImage::IterativeThreshold.
int OtsuThresholdOf(const uint64_t (&hist)[256], uint64_t count);
int IterativeThresholdOf(const uint64_t (&hist)[256], uint64_t count);
/// Histogram of the work image LoadFromDib would make, without making it
/// (1-bit rows are counted packed). False (all zero) when the page cannot
/// be read.
bool WorkImageHistogram(const CPackedDib& dib, uint64_t (&hist)[256], uint64_t* count);

/// Angle search behind FindSkewAngle, open to tests: Energy gives the
/// sheared-profile energy at an angle (degrees).
class SkewEnergySource {
public:
    virtual ~SkewEnergySource() = default;
    virtual double Energy(double angleDeg) = 0;
    /// The share of the energy at an angle that no family of lines holds:
    /// lone edges of regions (a photo's lit wall: the ink one side of them
    /// unlike the other, with no edge bounding a band with it as a sheet on
    /// a dark ground has), or on a picture's ground one line holding most of
    /// it (a stem).
    virtual double LoneShare(double angleDeg, bool pictureGround) { return 0.0; }
};
/// Every line direction a page can have up to a quarter turn either way.
constexpr double kSkewRangeDeg = 45.0;
/// Grid step of the search over -kSkewRangeDeg..kSkewRangeDeg on a work
/// image `width` pixels wide: small enough that the energy peak of lines
/// crossing the image (a few rows tall) falls on a grid point or beside one.
double SkewGridStepDeg(int width);
/// One scale of a page for the angle search: its energy and the grid step
/// its width allows (SkewGridStepDeg).
struct SkewLevel {
    SkewEnergySource* energy;
    double gridStepDeg;
};
/// The energy FindSkewAngle gives one scale of a page: of the sheared row
/// profiles of the image's row edges (RowEdges, those within a few rows of
/// the top and bottom borders weighed down) above their running mean
/// (DetailEnergy), on whole rows, or on parts of rows as on the finest scale.
/// The source reads the image again for LoneShare: keep it alive.
std::unique_ptr<SkewEnergySource> RowEdgeEnergy(const CGrayImage& image, bool subRows);
/// The angle of the largest energy over scales of one page, coarsest first:
/// the best point of a grid on the coarsest (a point nearer 0 wins unless a
/// further one is clearly higher; a second grid on the next scale when no
/// direction stands out of the first), then the peak placed again on each
/// finer scale. 0 when no direction stands out (a blank page, a picture
/// without lines).
double SearchSkewAngle(const std::vector<SkewLevel>& levels);
/// The peak SearchSkewAngle places, before its answer is decided; false
/// when no direction stands out.
bool PlaceSkewPeak(const std::vector<SkewLevel>& levels, double* placed);
/// The answer for a placed peak: 0 within a hundredth of a degree of 0,
/// and a peak at or just past -45 degrees given as its match at 45.
double DecideSkewAngle(double placed);
/// The same over two scales, both with the grid step of the coarse one.
double SearchSkewAngle(SkewEnergySource& coarse, double gridStepDeg, SkewEnergySource& fine);
/// The energy a sheared profile of row edges holds above its running mean
/// over 2 * half + 1 entries (entries past the ends are 0): what lines along
/// the profile's angle add above the spread of the page's ink (a block of
/// text concentrated in a few rows, a picture's shading) at any angle.
double DetailEnergy(const std::vector<int32_t>& profile, int half);
/// Half the window of DetailEnergy on a work image `rows` high: a few text
/// lines.
int DetailHalfWindow(int rows);
/// Row edges of a work image: out(x, y) = |src(x, y + 1) - src(x, y)|, one
/// row fewer than src. False (out empty) for fewer than 2 rows.
bool RowEdges(const CGrayImage& src, CGrayImage* out);
/// Reduction step that brings a page to about 500 rows: (height + 200)
/// div 500, at least 1.
int SkewReductionStep(int height);
/// Reduction step of the deskew search: half that, at least 1 (about 1000
/// rows; about 100 dpi for 200- and 300-dpi scans, which a peak of a few
/// short lines needs to be placed within a tenth of a degree); the grid
/// walks a further reduced copy, the peak is found here.
int SkewSearchStep(int height);
/// GetObliquity's measure: the skew of the page's text lines in degrees,
/// searched on the page reduced by SkewSearchStep; 0 for a blank page or
/// one the work image cannot read.
double SkewAngleOfPage(const CPackedDib& dib);

}  // namespace lumenar
