// Slow references for the deskew search's finest scale, to tell whether a
// miss is the evaluator's or the copy's. The energy is the search's own
// (row edges, those within four rows of the top and bottom borders weighed
// down; each pixel covering its row and again a quarter lower; the running
// mean over DetailHalfWindow rows taken out), but every column's line is
// placed to a 64th of a row instead of rounded to a quarter: the fast
// evaluator's rounding blurs each line by up to an eighth of a row, by how
// much depending on the angle, this one by at most a 128th at any angle.
//
// The edges come either from the search's own copy (ExactEnergy::OfCopy: a
// peak placed elsewhere than the fast one is the evaluator's, one both place
// wrong is the copy's), or from the full-size page, each column first moved
// down by its line's drop at a base angle and the edges then summed over
// blocks of sx x sy pixels (ExactEnergy::OfFullPage): what a finest copy
// made from the page's own edges, sheared once for every sample, would hold.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "adapters/bridge.h"
#include "operations/gray_image.h"

namespace lumenar::bench {

class ExactEnergy final : public SkewEnergySource {
public:
    static constexpr int kParts = 64;  // parts of a row the lines are placed on

    /// The row edges of the search's copy, as the search makes them.
    static ExactEnergy OfCopy(const CGrayImage& copy) { return OfFullPage(copy, 0.0, 1, 1); }

    /// The row edges of the full-size page, each column moved down by
    /// round((x - w / 2) * tan(baseDeg)) rows, summed over blocks sx wide
    /// and sy high; only every `every`-th block column is kept (as a
    /// placement that reads part of the page's columns would).
    static ExactEnergy OfFullPage(const CGrayImage& page, double baseDeg, int sx, int sy, int every = 1) {
        ExactEnergy out(baseDeg, sx, sy);
        CGrayImage edges;
        if (!RowEdges(page, &edges)) return out;
        const int fw = edges.Width(), fh = edges.Height();
        const double t = std::tan(baseDeg * kRad), fxc = fw * 0.5;
        std::vector<int> shift(static_cast<size_t>(fw));
        for (int x = 0; x < fw; ++x) shift[x] = static_cast<int>(std::lround((x - fxc) * t));
        const int lo = *std::min_element(shift.begin(), shift.end());
        const int hi = *std::max_element(shift.begin(), shift.end());
        // Pixel (x, y) lies on moved row y - shift(x) + hi, from 0 to
        // fh - 1 + hi - lo.
        out.w_ = fw / sx, out.h_ = (fh + hi - lo) / sy;
        out.sums_.assign(static_cast<size_t>(out.w_) * out.h_, 0);
        const int taper = std::min(4 * sy, fh / 2);
        for (int y = 0; y < fh; ++y) {
            const int d = std::min(y, fh - 1 - y);
            const uint8_t* e = edges.Row(y);
            for (int x = 0; x < out.w_ * sx; ++x) {
                if ((x / sx) % every != 0) continue;
                const int row = (y - shift[x] + hi) / sy;
                if (row < out.h_)
                    out.sums_[static_cast<size_t>(row) * out.w_ + x / sx] += d < taper ? e[x] * d / taper : e[x];
            }
        }
        return out;
    }

    double Energy(double angleDeg) override {
        if (h_ == 0) return 0.0;
        // The residual drop per block column, in block rows.
        const double slope = (std::tan(angleDeg * kRad) - std::tan(base_ * kRad)) * sx_ / sy_;
        const double xc = w_ * 0.5;
        const int half = DetailHalfWindow(h_);
        const int reach = static_cast<int>(std::ceil(std::fabs(slope) * w_ * 0.5)) + 2;
        const int pad = (reach + half + 2) * kParts;
        diff_.assign(static_cast<size_t>(h_) * kParts + 2 * static_cast<size_t>(pad) + 2 * kParts, 0);
        for (int x = 0; x < w_; ++x) {
            int64_t* d = diff_.data() + pad - std::lround((x - xc) * slope * kParts);
            for (int y = 0; y < h_; ++y) {
                const int64_t e = sums_[static_cast<size_t>(y) * w_ + x];
                if (e == 0) continue;
                // The pixel covers its row, and again a quarter lower.
                d[y * kParts] += e;
                d[y * kParts + kParts] -= e;
                d[y * kParts + kParts / 4] += e;
                d[y * kParts + kParts + kParts / 4] -= e;
            }
        }
        // Block sums of many edges are scaled down to fit the profile's
        // 32 bits; the energy is compared only with itself.
        const int64_t scale = static_cast<int64_t>(sx_) * sy_;
        profile_.resize(diff_.size());
        int64_t run = 0;
        for (size_t i = 0; i < diff_.size(); ++i) profile_[i] = static_cast<int32_t>((run += diff_[i]) / scale);
        // Per part as the fast evaluator sums squares on quarters of a row.
        return DetailEnergy(profile_, half * kParts) * 4.0 / kParts;
    }

private:
    static constexpr double kRad = 0.0174532925;

    ExactEnergy(double baseDeg, int sx, int sy) : base_(baseDeg), sx_(sx), sy_(sy) {}

    double base_;
    int sx_, sy_, w_ = 0, h_ = 0;
    std::vector<int64_t> sums_, diff_;
    std::vector<int32_t> profile_;
};

}  // namespace lumenar::bench
