// Deskew angle: the angle whose sheared row profile of the page's row edges
// has the most energy above its running mean (the edges along text lines,
// rules and tiles then fall into few rows; the mean takes out what a block
// of text or a picture concentrated in part of the page gives at any
// angle). The energy peak of lines across the page is only about
// (line height / line length) wide, so the search first walks a grid that
// fine over every angle up to a quarter turn either way on a reduced copy,
// then places the peak again on finer copies, the finest with its lines
// placed by quarters of a row. Near-0 answers win ties, and a page without a
// clear peak (a picture, specks) is not turned, nor one whose peak is only
// the lone edge of a region (a thresholded photo's lit wall).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "adapters/bridge.h"
#include "ipl/simd.h"
#include "operations/gray_image.h"

namespace lumenar {

namespace {

constexpr double kRadPerDeg = 0.0174532925;
constexpr double kFinestGridDeg = 0.1;
constexpr double kCoarsestGridDeg = 0.5;
constexpr int kRefineSteps = 8;      // samples per grid step around the best grid point
constexpr int kMaxRefineWalks = 4;   // grid steps the peak may lie beside the best grid point
constexpr int kLeastGridRows = 200;  // the grid walks a copy reduced to no fewer rows
constexpr double kLevelReach = 2.0;  // coarser grid steps a finer scale looks either side
// Other tops of the grid at least this share as high as its best are weighed
// again on a finer scale, at most kMaxRivals of them.
constexpr double kRivalShare = 0.3;
constexpr size_t kMaxRivals = 3;
// How far past the range the peak of a page turned by the range's end may be
// placed, and how far short of it.
constexpr double kRangeSlackDeg = 0.25;
// Answers this close to -45 degrees or past it are given as their match on
// the positive side: a page turned by the range's end is placed within the
// slack either side of it.
constexpr double kBoundaryDeg = kRangeSlackDeg;
// A text-line peak rises above the lowest energy this many times as far as
// the energy kShoulderDeg beside it, and this many times as high as the
// lowest energy itself (what specks and a picture's texture give at every
// angle).
constexpr double kClearPeak = 2.0;
constexpr double kShoulderDeg = 3.0;
constexpr double kAboveFloor = 5.0;
// One edge of a region (a photo's lit wall meeting the shade, a dark ground
// beside the sheet) is a step in the ink, a line or a rule a bump with the
// same paper or print either side. A span of rows whose ink differs across
// it by at least this share of what its edges hold is such an edge; the
// strongest kMostRegionEdges spans are weighed so. Two such edges bound a
// band (the sheet itself, a bar) when their steps go opposite ways and
// differ by no more than the factor kBandEdges; a lone edge is no line.
constexpr double kRegionStep = 0.6;
constexpr int kMostRegionEdges = 6;
constexpr double kBandEdges = 0.6;
// On a picture's ground, a span of rows that holds this share of the energy
// on its own is one line or edge (a stem in a photo, a plank's straight
// side), not a family of lines: the peak's other lines must clear the gates
// without it. A title with a heavy rule under it keeps up to 0.75 in its
// rule and clears them with the rest; a sheet's edge on a dark ground holds
// about half.
constexpr double kOneLineShare = 0.65;
// A picture's texture gives every angle at least this share of the peak's
// height; a blank ground with one line of text or one rule on it gives a
// thousandth or two, and that line is the page's skew.
constexpr double kPictureFloor = 0.002;
// A turn below this moves no pixel of a page 5000 pixels wide by a pixel:
// the page is upright, and its answer is exactly 0 (not a few thousandths
// from a picture's or a barcode's square blocks).
constexpr double kUprightDeg = 0.01;
// Grid points further from 0 must beat a nearer one by this share.
constexpr double kTieShare = 0.05;
// Rows of row edges next to the top and bottom borders, weighed from 0 at
// the border up to 1 past them.
constexpr int kBorderTaperRows = 4;
// The finest copy places each column's line by this part of a row, and
// spreads each pixel over one row and this many parts more.
constexpr int kSubRows = 4;
constexpr int kSubRowSpread = 2;

/// Columns whose edges (at most 255 each) a 16-bit sum holds.
constexpr int kMostRunColumns = 65535 / 255;

/// out[i] += hi[i] - lo[i] modulo 2^16: the inner loop of every energy
/// evaluation, over prefix sums kept modulo 2^16.
LUMENAR_INLINE void AddDifferenceKernel(int32_t* __restrict out, const uint16_t* __restrict hi,
                                        const uint16_t* __restrict lo, int n) {
    for (int i = 0; i < n; ++i) out[i] += static_cast<uint16_t>(hi[i] - lo[i]);
}
LUMENAR_AVX2 void AddDifferenceAvx2(int32_t* out, const uint16_t* hi, const uint16_t* lo, int n) {
    AddDifferenceKernel(out, hi, lo, n);
}
void AddDifferencePlain(int32_t* out, const uint16_t* hi, const uint16_t* lo, int n) {
    AddDifferenceKernel(out, hi, lo, n);
}
void AddDifference(int32_t* out, const uint16_t* hi, const uint16_t* lo, int n) {
    simd::HasAvx2() ? AddDifferenceAvx2(out, hi, lo, n) : AddDifferencePlain(out, hi, lo, n);
}

/// Columns turned per block when the column sums are made.
constexpr int kTurnedColumns = 8;

/// Columns [x0, x0 + n) of every row of the image into out[c * rows + y],
/// n at most kTurnedColumns: each column then lies along memory.
void ColumnsAlongMemory(const CGrayImage& image, int x0, int n, uint8_t* __restrict out) {
    const int rows = image.Height();
    int y0 = 0;
#if defined(__x86_64__)
    if (n == kTurnedColumns) {
        // Sixteen rows of eight bytes, turned by interleaving pairs of rows,
        // then pairs of those two bytes, four bytes and eight bytes at a
        // time: few registers live at once.
        auto row = [&](int y) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(image.Row(y) + x0)); };
        for (; y0 + 16 <= rows; y0 += 16) {
            __m128i pairs[8], quads[8], octets[8];
            // pairs[k]: rows 2k, 2k + 1 of every column; quads[2g + h]: rows
            // 4g .. 4g + 3 of columns 4h .. 4h + 3.
#pragma GCC unroll 8
            for (int k = 0; k < 8; ++k) pairs[k] = _mm_unpacklo_epi8(row(y0 + 2 * k), row(y0 + 2 * k + 1));
#pragma GCC unroll 4
            for (int g = 0; g < 4; ++g) {
                quads[2 * g] = _mm_unpacklo_epi16(pairs[2 * g], pairs[2 * g + 1]);
                quads[2 * g + 1] = _mm_unpackhi_epi16(pairs[2 * g], pairs[2 * g + 1]);
            }
            // octets[4t + 2h + j]: rows 8t .. 8t + 7 of columns 4h + 2j, + 1.
#pragma GCC unroll 2
            for (int t = 0; t < 2; ++t)
#pragma GCC unroll 2
                for (int h = 0; h < 2; ++h) {
                    octets[4 * t + 2 * h] = _mm_unpacklo_epi32(quads[4 * t + h], quads[4 * t + 2 + h]);
                    octets[4 * t + 2 * h + 1] = _mm_unpackhi_epi32(quads[4 * t + h], quads[4 * t + 2 + h]);
                }
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k) {
                uint8_t* c = out + static_cast<size_t>(2 * k) * rows + y0;
                _mm_storeu_si128(reinterpret_cast<__m128i*>(c), _mm_unpacklo_epi64(octets[k], octets[4 + k]));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(c + rows), _mm_unpackhi_epi64(octets[k], octets[4 + k]));
            }
        }
    }
#endif
    for (int y = y0; y < rows; ++y) {
        const uint8_t* row = image.Row(y) + x0;
        for (int c = 0; c < n; ++c) out[static_cast<size_t>(c) * rows + y] = row[c];
    }
}

/// to[y] = from[y] + |col[y] - col[y + 1]| modulo 2^16, y < h: one column's
/// row edges added to the sums left of it.
LUMENAR_INLINE void AddColumnEdgesKernel(const uint8_t* __restrict col, const uint16_t* __restrict from,
                                         uint16_t* __restrict to, int h) {
    for (int y = 0; y < h; ++y)
        to[y] = static_cast<uint16_t>(from[y] + (col[y] > col[y + 1] ? col[y] - col[y + 1] : col[y + 1] - col[y]));
}
LUMENAR_AVX2 void AddColumnEdgesAvx2(const uint8_t* col, const uint16_t* from, uint16_t* to, int h) {
    AddColumnEdgesKernel(col, from, to, h);
}
void AddColumnEdgesPlain(const uint8_t* col, const uint16_t* from, uint16_t* to, int h) {
    AddColumnEdgesKernel(col, from, to, h);
}

}  // namespace

int DetailHalfWindow(int rows) { return std::max(2, rows / 80); }

namespace {

using Lanes = double __attribute__((vector_size(4 * sizeof(double))));
constexpr int kLanes = 4;
constexpr int kChunk = 256;  // entries whose window sums are made before their squares

/// lanes[k % kLanes] += (profile[k] - windows[k] / width)^2 for k < n, n a
/// multiple of kLanes: each lane its own chain of adds.
LUMENAR_INLINE void AddSquaresKernel(const int32_t* __restrict profile, const double* __restrict windows, int n,
                                     double width, Lanes& lanes) {
    for (int k = 0; k < n; k += kLanes) {
        Lanes p, w;
        for (int j = 0; j < kLanes; ++j) {
            p[j] = profile[k + j];
            w[j] = windows[k + j];
        }
        const Lanes d = p - w / width;
        lanes += d * d;
    }
}
LUMENAR_AVX2 void AddSquaresAvx2(const int32_t* profile, const double* windows, int n, double width, Lanes& lanes) {
    AddSquaresKernel(profile, windows, n, width, lanes);
}
void AddSquaresPlain(const int32_t* profile, const double* windows, int n, double width, Lanes& lanes) {
    AddSquaresKernel(profile, windows, n, width, lanes);
}

}  // namespace

double DetailEnergy(const std::vector<int32_t>& profile, int half) {
    // The running mean's window slides along the profile with a sum of the
    // entries inside it; entries past the ends are 0. The squares go into
    // four sums, so that the adds do not wait on each other.
    const int n = static_cast<int>(profile.size());
    const double width = 2.0 * half + 1;
    const bool avx2 = simd::HasAvx2();
    int64_t inside = 0;
    for (int i = 0; i < std::min(n, half); ++i) inside += profile[i];
    Lanes lanes = {0, 0, 0, 0};
    double windows[kChunk];
    for (int i0 = 0; i0 < n; i0 += kChunk) {
        const int m = std::min(kChunk, n - i0);
        // Entries up to n - half take in profile[i + half]; those past half
        // let go of profile[i - half - 1].
        const int takeEnd = std::clamp(n - half - i0, 0, m), dropFrom = std::clamp(half + 1 - i0, 0, m);
        const int cut[] = {0, std::min(takeEnd, dropFrom), std::max(takeEnd, dropFrom), m};
        const int32_t* p = profile.data();
        for (int part = 0; part < 3; ++part) {
            const int from = cut[part], to = cut[part + 1];
            const bool take = from < takeEnd, drop = from >= dropFrom;
            if (take && drop) {
                for (int k = from; k < to; ++k)
                    windows[k] = static_cast<double>(inside += int64_t{p[i0 + k + half]} - p[i0 + k - half - 1]);
            } else if (take) {
                for (int k = from; k < to; ++k) windows[k] = static_cast<double>(inside += p[i0 + k + half]);
            } else if (drop) {
                for (int k = from; k < to; ++k) windows[k] = static_cast<double>(inside -= p[i0 + k - half - 1]);
            } else {
                for (int k = from; k < to; ++k) windows[k] = static_cast<double>(inside);
            }
        }
        const int whole = m - m % kLanes;
        avx2 ? AddSquaresAvx2(profile.data() + i0, windows, whole, width, lanes)
             : AddSquaresPlain(profile.data() + i0, windows, whole, width, lanes);
        for (int k = whole; k < m; ++k) {
            const double d = profile[i0 + k] - windows[k] / width;
            lanes[k % kLanes] += d * d;
        }
    }
    return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
}

namespace {

/// Each entry's excess over the running mean of DetailEnergy, one by one:
/// for looking at a profile, not for the search's many evaluations.
std::vector<double> DetailOf(const std::vector<int32_t>& profile, int half) {
    const int n = static_cast<int>(profile.size());
    std::vector<double> detail(profile.size());
    int64_t inside = 0;
    for (int i = 0; i < std::min(n, half); ++i) inside += profile[i];
    for (int i = 0; i < n; ++i) {
        if (i + half < n) inside += profile[i + half];
        if (i - half - 1 >= 0) inside -= profile[i - half - 1];
        detail[i] = profile[i] - static_cast<double>(inside) / (2.0 * half + 1);
    }
    return detail;
}

/// Energy of a work image's sheared row profiles, each line running straight
/// across the page without wrapping. Columns whose lines start on the same
/// row form runs; a run's contribution to the profile is the difference of
/// two prefix columns (column sums kept column by column, so each run adds
/// one contiguous stretch), one evaluation costs rows x runs.
///
/// On whole rows the energy is a staircase in the angle, each step as wide
/// as a shift of half a row across half the width: fine for a grid that
/// coarse, but on the copy that places the peak a turn of 0.2 degree then
/// shares one flat top with 0. There the lines start on parts of a row
/// (kSubRows) instead, each pixel covering its row from that start, and the
/// profile is smoothed over a further part of a row (kSubRowSpread): pixels
/// as sharp boxes would make every pair of columns agree best at a
/// whole-row offset, all of them at once at 0 degrees, a cusp that
/// outweighs a true turn of a fraction of a degree.
class ImageEnergy final : public SkewEnergySource {
public:
    /// The energy of the image's row edges (as RowEdges makes them, without
    /// making them), on whole rows or on parts of rows.
    ImageEnergy(const CGrayImage& image, bool subRows)
        : image_(image), w_(image.Width()), h_(image.Height() - 1), subRows_(subRows) {
        if (image.IsEmpty() || h_ < 1) {
            h_ = 0;
            return;
        }
        // prefix_[x * h + y]: the sum of row y's edges left of column x,
        // modulo 2^16: half the memory of exact sums, the bulk of the work
        // on a large page. The difference of two entries is then exact for
        // up to kMostRunColumns columns.
        const size_t h = static_cast<size_t>(h_);
        // Every entry is written below: no zeroing pass over the buffer.
        prefix_.reset(new uint16_t[static_cast<size_t>(w_ + 1) * h]);
        std::fill(prefix_.get(), prefix_.get() + h, 0);
        // A dark ground cut off by the top or bottom of the image (the
        // wedge of a sheet turned a few tenths on a canvas cut back to its
        // size) loses its edge beyond the border, so where it is thinner
        // than a row it leaves its edge along the border row, a line at 0
        // degrees. Edges near the two borders count the less the nearer
        // they are.
        const int taper = std::min(kBorderTaperRows, h_ / 2);
        // A block of columns at a time, turned to lie along memory, so that
        // each column's edges and its sums down the page are one pass in
        // wide lanes; the block stays cached.
        const size_t rows = h + 1;
        std::unique_ptr<uint8_t[]> block(new uint8_t[kTurnedColumns * rows]);
        const bool avx2 = simd::HasAvx2();
        for (int x0 = 0; x0 < w_; x0 += kTurnedColumns) {
            const int n = std::min(kTurnedColumns, w_ - x0);
            ColumnsAlongMemory(image, x0, n, block.get());
            for (int c = 0; c < n; ++c) {
                const uint8_t* col = block.get() + c * rows;
                const uint16_t* from = prefix_.get() + static_cast<size_t>(x0 + c) * h;
                uint16_t* to = prefix_.get() + static_cast<size_t>(x0 + c + 1) * h;
                avx2 ? AddColumnEdgesAvx2(col, from, to, h_) : AddColumnEdgesPlain(col, from, to, h_);
                for (int d = 0; d < taper; ++d)
                    for (const int y : {d, h_ - 1 - d}) {
                        const int e = std::abs(col[y] - col[y + 1]);
                        to[y] = static_cast<uint16_t>(from[y] + e * d / taper);
                    }
            }
        }
    }

    int Width() const { return w_; }

    double Energy(double angleDeg) override {
        if (!prefix_) return 0.0;
        return subRows_ ? SubRowEnergy(angleDeg) : WholeRowEnergy(angleDeg);
    }

    /// Judged on whole rows: the share of the energy that the lone edges of
    /// regions hold (spans of rows, each a few text lines high, the ink one
    /// side of them unlike the other), or else, on a picture's ground, the
    /// strongest span when it holds most of the energy on its own.
    double LoneShare(double angleDeg, bool pictureGround) override {
        if (!prefix_) return 0.0;
        const double energy = WholeRowEnergy(angleDeg);
        const int half = DetailHalfWindow(h_);
        const int n = static_cast<int>(sums_.size());
        std::vector<double> detail = DetailOf(sums_, half);
        // The ink along the same lines: image row y lies where its edge
        // with row y + 1 does, so edge entry i parts ink entries i and i + 1.
        const Lines lines = LinesAt(angleDeg);
        std::vector<int64_t> ink(sums_.size() + 1, 0);
        std::vector<int> at(static_cast<size_t>(w_));
        for (int x = 0; x < w_; ++x) at[x] = lines.top - lines.startOf(x);
        for (int y = 0; y <= h_; ++y) {
            const uint8_t* row = image_.Row(y);
            for (int x = 0; x < w_; ++x) ink[y + at[x]] += row[x];
        }
        auto inkMean = [&](int from, int to) {
            from = std::max(from, 0), to = std::min(to, n);
            int64_t sum = 0;
            for (int i = from; i <= to; ++i) sum += ink[i];
            return to >= from ? static_cast<double>(sum) / (to - from + 1) : 0.0;
        };
        const int span = 4 * half + 1;
        struct Edge {
            double energy, step;  // step: the ink after the span less the ink before it
        };
        std::vector<Edge> found;
        double strongest = 0;
        for (int k = 0; k < kMostRegionEdges; ++k) {
            double best = 0, inside = 0;
            int first = 0;
            for (int i = 0; i < n; ++i) {
                inside += detail[i] * detail[i];
                if (i >= span) inside -= detail[i - span] * detail[i - span];
                if (inside > best) best = inside, first = std::max(0, i - span + 1);
            }
            const int end = std::min(n, first + span);
            double rise = 0;
            for (int i = first; i < end; ++i) rise += std::max(detail[i], 0.0);
            const double step = inkMean(end, end + span - 1) - inkMean(first - span + 1, first);
            if (k == 0) strongest = best;
            if (!(best > 0) || !(std::fabs(step) >= kRegionStep * rise)) break;
            found.push_back({best, step});
            std::fill(detail.begin() + first, detail.begin() + end, 0.0);
        }
        // Two such edges of about one strength, the ink rising across one
        // and falling across the other, bound a band: the sheet on a dark
        // ground, a bar. They stay; a lone edge is taken out, and so, on a
        // picture's ground, is the strongest span whatever it is when it
        // holds most of the energy.
        double lone = 0;
        bool strongestOut = false;
        for (size_t k = 0; k < found.size(); ++k) {
            const Edge& e = found[k];
            const bool bounded = std::any_of(found.begin(), found.end(), [&](const Edge& o) {
                return (o.step > 0) != (e.step > 0) && std::min(std::fabs(o.step), std::fabs(e.step)) >=
                                                           kBandEdges * std::max(std::fabs(o.step), std::fabs(e.step));
            });
            if (!bounded) lone += e.energy, strongestOut |= k == 0;
        }
        if (pictureGround && !strongestOut && strongest >= kOneLineShare * energy) lone += strongest;
        return energy > 0 ? lone / energy : 0.0;
    }

private:
    /// Calls add(start, hi, lo) for each run of neighbouring columns whose
    /// lines share one start (startOf of its columns): the run's column sums
    /// are hi - lo, row by row.
    template <class StartOf, class Add>
    void ForEachRun(const StartOf& startOf, const Add& add) const {
        const size_t h = static_cast<size_t>(h_);
        int xa = 0, start = startOf(0);
        while (xa < w_) {
            int xb = xa + 1, next = start;
            while (xb < w_ && (next = startOf(xb)) == start) ++xb;
            // A longer run is added in parts that a prefix difference holds.
            for (int from = xa; from < xb; from += kMostRunColumns) {
                const int to = std::min(xb, from + kMostRunColumns);
                add(start, prefix_.get() + static_cast<size_t>(to) * h, prefix_.get() + static_cast<size_t>(from) * h);
            }
            xa = xb;
            start = next;
        }
    }

    /// Whole-row lines at an angle: pixel (x, y) lies on profile row
    /// y - startOf(x) + top. Lines do not wrap, so rows far apart on the
    /// page never share a sum; the profile has a margin of blank rows either
    /// side for the running mean's window.
    struct Lines {
        double slope, xc;
        int top, rows;
        int startOf(int x) const { return static_cast<int>(RoundToInt64((x - xc) * slope)); }
    };
    Lines LinesAt(double angleDeg) const {
        Lines l{std::tan(angleDeg * kRadPerDeg), w_ * 0.5, 0, 0};
        const int half = DetailHalfWindow(h_);
        l.top = std::max(l.startOf(0), l.startOf(w_ - 1)) + half;
        l.rows = h_ + l.top - (std::min(l.startOf(0), l.startOf(w_ - 1)) - half);
        return l;
    }

    double WholeRowEnergy(double angleDeg) {
        const Lines lines = LinesAt(angleDeg);
        sums_.assign(static_cast<size_t>(lines.rows), 0);
        int32_t* sums = sums_.data();
        ForEachRun(
            [&](int x) { return lines.startOf(x); },
            [&](int k, const uint16_t* hi, const uint16_t* lo) { AddDifference(sums + (lines.top - k), hi, lo, h_); });
        return DetailEnergy(sums_, DetailHalfWindow(h_));
    }

    double SubRowEnergy(double angleDeg) {
        const double slope = std::tan(angleDeg * kRadPerDeg);
        const double xc = w_ * 0.5;
        const size_t h = static_cast<size_t>(h_);
        // Column x's line starts q(x) parts of a row down: its pixel of row
        // y covers the profile from y - q / kSubRows for one row. phases_[j]
        // sums, on whole rows, the columns whose q is j parts past a whole
        // row r (q = r * kSubRows + j).
        auto startOf = [&](int x) { return static_cast<int>(RoundToInt64((x - xc) * slope * kSubRows)); };
        auto rowOf = [](int q) { return q >= 0 ? q / kSubRows : -((kSubRows - 1 - q) / kSubRows); };
        const int half = DetailHalfWindow(h_);
        const int top = rowOf(std::max(startOf(0), startOf(w_ - 1))) + 1 + half;
        const int bottom = rowOf(std::min(startOf(0), startOf(w_ - 1))) - half;
        const size_t rows = h + static_cast<size_t>(top - bottom);
        for (std::vector<int32_t>& p : phases_) p.assign(rows + 1, 0);
        ForEachRun(startOf, [&](int q, const uint16_t* hi, const uint16_t* lo) {
            const int r = rowOf(q);
            AddDifference(phases_[q - r * kSubRows].data() + (top - r), hi, lo, h_);
        });
        // Part i of profile row r: the pixels of phase j placed on row r
        // that start at or above it (j < kSubRows - i) and those placed on
        // row r + 1 that start above it (the rest); each part then also
        // takes the kSubRowSpread - 1 parts before it.
        raw_.resize(rows * kSubRows);
        const int32_t* phase[kSubRows];
        for (int j = 0; j < kSubRows; ++j) phase[j] = phases_[j].data();
        for (size_t r = 0; r < rows; ++r) {
            // here[k]: phases 0 .. k - 1 on row r; next[k]: phases k .. on row r + 1.
            int32_t here[kSubRows + 1], next[kSubRows + 1];
            here[0] = next[kSubRows] = 0;
            for (int j = 0; j < kSubRows; ++j) here[j + 1] = here[j] + phase[j][r];
            for (int j = kSubRows; j-- > 0;) next[j] = next[j + 1] + phase[j][r + 1];
            for (int i = 0; i < kSubRows; ++i) raw_[r * kSubRows + i] = here[kSubRows - i] + next[kSubRows - i];
        }
        parts_.resize(raw_.size());
        const size_t head = std::min<size_t>(kSubRowSpread - 1, raw_.size());
        for (size_t n = 0; n < head; ++n) parts_[n] = (n > 0 ? parts_[n - 1] : 0) + raw_[n];
        for (size_t n = head; n < raw_.size(); ++n) {
            int32_t v = 0;
            for (size_t j = 0; j < kSubRowSpread; ++j) v += raw_[n - j];
            parts_[n] = v;
        }
        return DetailEnergy(parts_, half * kSubRows);
    }

    const CGrayImage& image_;
    int w_ = 0, h_ = 0;
    bool subRows_ = false;
    std::unique_ptr<uint16_t[]> prefix_;
    std::vector<int32_t> sums_, raw_, parts_;
    std::vector<int32_t> phases_[kSubRows];
};

/// Vertex of the parabola through (-1, e0), (0, e1), (1, e2), in steps from
/// the middle point; 0 when they do not bend down there.
double VertexOffset(double e0, double e1, double e2) {
    const double d = e0 - 2 * e1 + e2;
    if (!(d < 0)) return 0.0;
    return std::clamp(0.5 * (e0 - e2) / d, -0.5, 0.5);
}

}  // namespace

std::unique_ptr<SkewEnergySource> RowEdgeEnergy(const CGrayImage& image, bool subRows) {
    return std::make_unique<ImageEnergy>(image, subRows);
}

double SkewGridStepDeg(int width) {
    // Lines a few rows tall across `width` columns keep their energy within
    // about two rows' shift over the width either side of their angle.
    const double peakDeg = std::atan(2.0 / std::max(width, 1)) / kRadPerDeg;
    const double step = std::clamp(peakDeg, kFinestGridDeg, kCoarsestGridDeg);
    // A whole number of steps to the range's ends, so 0 is a grid point.
    return kSkewRangeDeg / std::ceil(kSkewRangeDeg / step);
}

namespace {

/// The best point of a grid over the whole range on `level`, in degrees,
/// then its rivals: the other local tops at least kRivalShare as high, the
/// highest first. Empty when no direction stands out of the level's energy.
std::vector<double> GridPeaks(const SkewLevel& level) {
    const double gridStepDeg = level.gridStepDeg;
    const int n = static_cast<int>(std::lround(kSkewRangeDeg / gridStepDeg));
    std::vector<double> grid(2 * static_cast<size_t>(n) + 1);  // grid[n + i]: the energy at i steps
    for (int i = -n; i <= n; ++i) grid[n + i] = level.energy->Energy(i * gridStepDeg);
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
    const double height = grid[n + top] - lowest;
    // What a family of lines makes of the peak must clear the gates without
    // the lone edges of regions along it or, on a picture, one line that
    // holds most of it: a photo's one long lit edge or one stem is no text.
    const bool picture = lowest >= kPictureFloor * height;
    const double lines = height - grid[n + top] * level.energy->LoneShare(top * gridStepDeg, picture);
    if (!(lines > kClearPeak * (shoulder - lowest)) || !(lines > kAboveFloor * lowest)) return {};
    // A coarse copy blurs small print more than a sheet's edge or a rule, so
    // a page turned near a quarter turn may show its edges across the lines
    // higher than the lines: such rivals are weighed again on finer copies.
    std::vector<int> tops;
    for (int k = -n; k <= n; ++k) {
        const double e = grid[n + k];
        if (e - lowest < kRivalShare * height) continue;
        if ((k > -n && grid[n + k - 1] >= e) || (k < n && grid[n + k + 1] > e)) continue;
        tops.push_back(k);
    }
    std::sort(tops.begin(), tops.end(), [&](int a, int b) { return grid[n + a] > grid[n + b]; });
    std::vector<int> peaks{top};
    for (int k : tops) {
        if (peaks.size() > kMaxRivals) break;
        // Tops a finer scale would place together are one peak.
        if (std::none_of(peaks.begin(), peaks.end(), [&](int p) { return std::abs(k - p) <= 2 * kLevelReach; }))
            peaks.push_back(k);
    }
    std::vector<double> angles;
    for (int k : peaks) angles.push_back(k * gridStepDeg);
    return angles;
}

/// The best of samples `step` apart within `reach` of `centre` on `source`,
/// moved on while their best is at an end (a coarser scale may place a peak
/// of few short lines a step or two off). Among equal samples the one
/// nearest the middle wins. e receives the samples around the best.
struct Samples {
    double centre = 0;
    int best = 0, half = 0;
    std::vector<double> e;
};
Samples BestNear(SkewEnergySource& source, double centre, double step, int half) {
    Samples s{centre, half, half, std::vector<double>(2 * static_cast<size_t>(half) + 1)};
    for (int walk = 0; walk <= kMaxRefineWalks; ++walk) {
        for (int j = 0; j <= 2 * half; ++j) {
            // Past the range lie the lines across a page turned the other way.
            const double a = s.centre + (j - half) * step;
            s.e[j] = std::fabs(a) <= kSkewRangeDeg + kRangeSlackDeg ? source.Energy(a)
                                                                    : -std::numeric_limits<double>::infinity();
        }
        s.best = half;
        for (int d = 1; d <= half; ++d) {
            if (s.e[half - d] > s.e[s.best]) s.best = half - d;
            if (s.e[half + d] > s.e[s.best]) s.best = half + d;
        }
        if ((s.best != 0 && s.best != 2 * half) || walk == kMaxRefineWalks) break;
        s.centre += (s.best - half) * step;
    }
    return s;
}

}  // namespace

bool PlaceSkewPeak(const std::vector<SkewLevel>& levels, double* placed) {
    if (levels.empty()) return false;
    // The grid runs on the coarsest scale; a page whose lines that scale
    // blurs (a high-resolution scan, small print) gets a second grid on the
    // next finer one before it is called a picture.
    size_t at = 0;
    std::vector<double> peaks = GridPeaks(levels[0]);
    if (peaks.empty() && levels.size() > 1) peaks = GridPeaks(levels[at = 1]);
    if (peaks.empty()) return false;

    // Each finer scale places the peak anew within two steps of the coarser
    // one's (a peak of few lines on a coarse copy may lean a step or two
    // off), the finest within one step on samples an eighth of it apart,
    // and the vertex of the parabola through its best and their neighbours
    // gives the answer (a peak of lines is pointed, so its top three tell
    // most). The grid's rivals go down the scales too, and the highest on
    // the finest wins (the grid's best unless clearly beaten).
    struct Placed {
        Samples s;
        double step = 0;  // between the samples
    };
    auto descend = [&](double centre) {
        Placed p;
        double coarser = levels[at].gridStepDeg;
        for (size_t l = std::min(at + 1, levels.size() - 1);; ++l) {
            const bool last = l + 1 == levels.size();
            p.step = last ? coarser / kRefineSteps : levels[l].gridStepDeg;
            const int half = last ? kRefineSteps : static_cast<int>(std::ceil(kLevelReach * coarser / p.step - 1e-9));
            p.s = BestNear(*levels[l].energy, centre, p.step, std::max(1, half));
            if (last) return p;
            centre = p.s.centre + (p.s.best - p.s.half) * p.step;
            coarser = p.step;
        }
    };
    Placed best = descend(peaks[0]);
    for (size_t i = 1; i < peaks.size(); ++i) {
        Placed rival = descend(peaks[i]);
        const double mine = best.s.e[best.s.best];
        if (rival.s.e[rival.s.best] - mine > kTieShare * std::fabs(mine)) best = std::move(rival);
    }
    const Samples& s = best.s;
    double offset = 0;
    if (s.best > 0 && s.best < 2 * s.half && std::isfinite(s.e[s.best - 1]) && std::isfinite(s.e[s.best + 1]))
        offset = VertexOffset(s.e[s.best - 1], s.e[s.best], s.e[s.best + 1]);
    *placed = s.centre + (s.best - s.half + offset) * best.step;
    return true;
}

double DecideSkewAngle(double angle) {
    // Lines at -45 and at 45 degrees are one family a quarter turn apart (a
    // page turned 45 shows its lines along one diagonal and its columns or
    // long edges along the other), so the boundary is decided one way: ties
    // go to the positive side.
    if (std::fabs(angle) < kUprightDeg) return 0.0;
    return angle <= kBoundaryDeg - kSkewRangeDeg ? angle + 2 * kSkewRangeDeg : angle;
}

double SearchSkewAngle(const std::vector<SkewLevel>& levels) {
    double placed = 0;
    return PlaceSkewPeak(levels, &placed) ? DecideSkewAngle(placed) : 0.0;
}

double SearchSkewAngle(SkewEnergySource& coarse, double gridStepDeg, SkewEnergySource& fine) {
    return SearchSkewAngle({SkewLevel{&coarse, gridStepDeg}, SkewLevel{&fine, gridStepDeg}});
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
        // The grid walks the row edges of a copy halved until it is under
        // twice kLeastGridRows high (at 2 to 3 times the size of its text's
        // lines whatever the scan's resolution; each halving a sixteenth of
        // the work per angle, with a peak as wide in degrees on a coarser
        // grid), each finer copy places the peak nearer, and this image
        // places it within a tenth of a degree. Edges along the lines, not
        // the ink itself, so that tiles or squares lined up along a diagonal
        // (a checkerboard, the cells of a grid) make no peak there.
        if (height_ < 2) return 0.0;
        std::vector<CGrayImage> copies;
        for (const CGrayImage* from = this; from->Height() >= 2 * kLeastGridRows;) {
            CGrayImage next;
            if (!next.Downsample(*from, PageRect{}, 2, 2) || next.Height() < 2) break;
            copies.push_back(std::move(next));
            from = &copies.back();
        }
        std::vector<ImageEnergy> energies;
        energies.reserve(copies.size() + 1);
        for (size_t i = copies.size(); i-- > 0;) energies.emplace_back(copies[i], false);
        energies.emplace_back(*this, true);
        std::vector<SkewLevel> levels;
        for (ImageEnergy& e : energies) levels.push_back({&e, SkewGridStepDeg(e.Width())});
        return SearchSkewAngle(levels);
    }
    const int step = SkewSearchStep(height_);
    CGrayImage reduced;
    if (!reduced.Downsample(*this, PageRect{}, step, step) || reduced.IsEmpty()) return 0.0;
    return reduced.FindSkewAngle(false);
}

}  // namespace lumenar
