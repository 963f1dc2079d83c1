// Deskew angle: the angle whose sheared row profile of the page's row edges
// has the most energy (the edges along text lines, rules and tiles then fall
// into few rows). The energy peak of lines across the page is only about
// (line height / line length) wide, so the search first walks a grid that
// fine over every angle up to a quarter turn either way, then finds the peak
// beside the best grid point. Near-0 answers win ties, and a page without a
// clear peak (a picture) is not turned.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "adapters/bridge.h"
#include "operations/gray_image.h"

namespace lumenar {

namespace {

constexpr double kRadPerDeg = 0.0174532925;
constexpr double kFinestGridDeg = 0.1;
constexpr double kCoarsestGridDeg = 0.5;
constexpr int kRefineSteps = 8;      // samples per grid step around the best grid point
constexpr int kMaxRefineWalks = 4;   // grid steps the peak may lie beside the best grid point
constexpr int kLeastGridRows = 200;  // the grid walks a copy reduced to no fewer rows
// A text-line peak rises above the lowest energy this many times as far as
// the energy kShoulderDeg beside it.
constexpr double kClearPeak = 2.0;
constexpr double kShoulderDeg = 3.0;
// Grid points further from 0 must beat a nearer one by this share.
constexpr double kTieShare = 0.05;

/// out[i] = |a[i] - b[i]|.
void AbsDifference(const uint8_t* __restrict a, const uint8_t* __restrict b, uint8_t* __restrict out, size_t n) {
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(a[i] > b[i] ? a[i] - b[i] : b[i] - a[i]);
}

/// out[i] += hi[i] - lo[i]: the inner loop of every energy evaluation.
void AddDifference(int32_t* __restrict out, const int32_t* __restrict hi, const int32_t* __restrict lo, int n) {
    for (int i = 0; i < n; ++i) out[i] += hi[i] - lo[i];
}

/// Energy of a work image's sheared row profiles. Columns whose lines start
/// on the same row form runs; a run's contribution to the profile is the
/// difference of two prefix columns (column sums kept column by column, so
/// each run adds two contiguous stretches), one evaluation costs rows x runs.
class ImageEnergy final : public SkewEnergySource {
public:
    /// The energy of the image's row edges (as RowEdges makes them, without
    /// making them).
    explicit ImageEnergy(const CGrayImage& image) : w_(image.Width()), h_(image.Height() - 1) {
        if (image.IsEmpty() || h_ < 1) {
            h_ = 0;
            return;
        }
        // prefix_[x * h + y]: the sum of row y's edges left of column x. A
        // row sum is at most 2^18 * 255, so int32 holds it.
        const size_t h = static_cast<size_t>(h_);
        // Every entry is written below: no zeroing pass over the buffer.
        prefix_.reset(new int32_t[static_cast<size_t>(w_ + 1) * h]);
        std::fill(prefix_.get(), prefix_.get() + h, 0);
        // The edges first, whole rows at a time in wide lanes, so that the
        // walk down the columns below is one add and one store a pixel.
        const size_t w = static_cast<size_t>(w_);
        std::unique_ptr<uint8_t[]> edges(new uint8_t[w * h]);
        for (int y = 0; y < h_; ++y) AbsDifference(image.Row(y), image.Row(y + 1), edges.get() + y * w, w);
        constexpr int kBlock = 16;  // columns per pass, so the rows read stay cached
        for (int x0 = 0; x0 < w_; x0 += kBlock) {
            const int x1 = std::min(w_, x0 + kBlock);
            for (int y = 0; y < h_; ++y) {
                const uint8_t* e = edges.get() + y * w;
                int32_t run = prefix_[static_cast<size_t>(x0) * h + y];
                for (int x = x0; x < x1; ++x) {
                    run += e[x];
                    prefix_[static_cast<size_t>(x + 1) * h + y] = run;
                }
            }
        }
        sums_.resize(h);
    }

    double Energy(double angleDeg) override {
        if (!prefix_) return 0.0;
        const double slope = std::tan(angleDeg * kRadPerDeg);
        const double xc = w_ * 0.5;
        const size_t h = static_cast<size_t>(h_);
        std::fill(sums_.begin(), sums_.end(), 0);
        int32_t* sums = sums_.data();
        auto startOf = [&](int x) {
            const int64_t k = RoundToInt64((x - xc) * slope) % h_;
            return static_cast<int>(k < 0 ? k + h_ : k);
        };
        int xa = 0, k = startOf(0);
        while (xa < w_) {
            int xb = xa + 1, next = k;
            while (xb < w_ && (next = startOf(xb)) == k) ++xb;
            // Pixel (x, y) lies on profile row (y - k) mod h.
            const int32_t* hi = prefix_.get() + static_cast<size_t>(xb) * h;
            const int32_t* lo = prefix_.get() + static_cast<size_t>(xa) * h;
            const int split = static_cast<int>(h) - k;
            AddDifference(sums, hi + k, lo + k, split);
            AddDifference(sums + split, hi, lo, k);
            xa = xb;
            k = next;
        }
        uint64_t e = 0;
        for (int32_t v : sums_) e += static_cast<uint64_t>(int64_t{v} * v);
        return static_cast<double>(e);
    }

private:
    int w_ = 0, h_ = 0;
    std::unique_ptr<int32_t[]> prefix_;
    std::vector<int32_t> sums_;
};

/// Vertex of the parabola through (-1, e0), (0, e1), (1, e2), in steps from
/// the middle point; 0 when they do not bend down there.
double VertexOffset(double e0, double e1, double e2) {
    const double d = e0 - 2 * e1 + e2;
    if (!(d < 0)) return 0.0;
    return std::clamp(0.5 * (e0 - e2) / d, -0.5, 0.5);
}

}  // namespace

double SkewGridStepDeg(int width) {
    // Lines a few rows tall across `width` columns keep their energy within
    // about two rows' shift over the width either side of their angle.
    const double peakDeg = std::atan(2.0 / std::max(width, 1)) / kRadPerDeg;
    const double step = std::clamp(peakDeg, kFinestGridDeg, kCoarsestGridDeg);
    // A whole number of steps to the range's ends, so 0 is a grid point.
    return kSkewRangeDeg / std::ceil(kSkewRangeDeg / step);
}

double SearchSkewAngle(SkewEnergySource& coarse, double gridStepDeg, SkewEnergySource& fine) {
    const int n = static_cast<int>(std::lround(kSkewRangeDeg / gridStepDeg));
    std::vector<double> grid(2 * static_cast<size_t>(n) + 1);  // grid[n + i]: the energy at i steps
    for (int i = -n; i <= n; ++i) grid[n + i] = coarse.Energy(i * gridStepDeg);
    const double lowest = *std::min_element(grid.begin(), grid.end());
    // Near-0 answers win ties: walking out from 0, a point must clearly beat
    // the best nearer one.
    int top = 0;
    for (int i = 1; i <= n; ++i)
        for (int k : {i, -i})
            if (grid[n + k] - lowest > (grid[n + top] - lowest) * (1 + kTieShare)) top = k;
    // Text lines (or rules) make a narrow peak; a picture's texture makes
    // broad hills, a blank page none. A page without a clear peak is not
    // turned: the peak must stand out of its lower shoulder a few degrees
    // away (the one shoulder inside the range at the range's ends).
    const int away = std::max(1, static_cast<int>(std::lround(kShoulderDeg / gridStepDeg)));
    double shoulder = std::numeric_limits<double>::infinity();
    for (int k : {top - away, top + away})
        if (k >= -n && k <= n) shoulder = std::min(shoulder, grid[n + k]);
    if (!(grid[n + top] - lowest > kClearPeak * (shoulder - lowest))) return 0.0;
    const double bestAngle = top * gridStepDeg;

    // The peak beside the best grid point: finer samples a grid step either
    // way on the fine source, moved on while their best is at an end (the
    // coarse copy may place a peak of few short lines a step off), then the
    // vertex of the parabola through the best and its neighbours (a peak of
    // lines is pointed, so its top three tell most).
    const double step = gridStepDeg / kRefineSteps;
    double centre = bestAngle;
    double e[2 * kRefineSteps + 1];
    int best = kRefineSteps;
    for (int walk = 0; walk <= kMaxRefineWalks; ++walk) {
        // Among equal samples the one nearest the middle wins.
        for (int j = 0; j <= 2 * kRefineSteps; ++j) e[j] = fine.Energy(centre + (j - kRefineSteps) * step);
        best = kRefineSteps;
        for (int d = 1; d <= kRefineSteps; ++d) {
            if (e[kRefineSteps - d] > e[best]) best = kRefineSteps - d;
            if (e[kRefineSteps + d] > e[best]) best = kRefineSteps + d;
        }
        if ((best != 0 && best != 2 * kRefineSteps) || walk == kMaxRefineWalks) break;
        centre += (best - kRefineSteps) * step;
    }
    double offset = 0;
    if (best > 0 && best < 2 * kRefineSteps) offset = VertexOffset(e[best - 1], e[best], e[best + 1]);
    return centre + (best - kRefineSteps + offset) * step;
}

int SkewReductionStep(int height) { return std::max(1, (height + 200) / 500); }

int SkewSearchStep(int height) { return std::max(1, SkewReductionStep(height) / 2); }

double SkewAngleOfPage(const CPackedDib& dib) {
    // Reducing while loading spares the full-size work image.
    CGrayImage reduced;
    if (!reduced.LoadFromDibReduced(dib, SkewSearchStep(dib.GetSize().height))) return 0.0;
    return reduced.FindSkewAngle(false);
}

bool RowEdges(const CGrayImage& src, CGrayImage* out) {
    if (src.Height() < 2 || !out->Create(src.Width(), src.Height() - 1)) return false;
    for (int y = 0; y + 1 < src.Height(); ++y) {
        const uint8_t* a = src.Row(y);
        const uint8_t* b = src.Row(y + 1);
        uint8_t* o = out->Row(y);
        for (int x = 0; x < src.Width(); ++x) o[x] = static_cast<uint8_t>(a[x] > b[x] ? a[x] - b[x] : b[x] - a[x]);
    }
    return true;
}

double CGrayImage::FindSkewAngle(bool reduce) const {
    if (IsEmpty()) return 0.0;
    if (!reduce) {
        // The grid walks the row edges of a copy a quarter the size (a
        // sixteenth of the work per angle, and a peak as wide in degrees on a
        // coarser grid): edges along the lines, not the ink itself, so that
        // tiles or squares lined up along a diagonal (a checkerboard, the
        // cells of a grid) make no peak there. The peak is then found on this
        // image.
        if (height_ < 2) return 0.0;
        ImageEnergy fine(*this);
        const int g = height_ >= 4 * kLeastGridRows ? 4 : (height_ >= 2 * kLeastGridRows ? 2 : 1);
        CGrayImage small;
        if (g == 1 || !small.Downsample(*this, PageRect{}, g, g) || small.Height() < 2)
            return SearchSkewAngle(fine, SkewGridStepDeg(width_), fine);
        ImageEnergy coarse(small);
        return SearchSkewAngle(coarse, SkewGridStepDeg(small.Width()), fine);
    }
    const int step = SkewSearchStep(height_);
    CGrayImage reduced;
    if (!reduced.Downsample(*this, PageRect{}, step, step) || reduced.IsEmpty()) return 0.0;
    return reduced.FindSkewAngle(false);
}

}  // namespace lumenar
