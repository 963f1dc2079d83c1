// Deskew angle: the angle whose sheared row profile has the most energy
// (text lines then fall into few rows), found by bracketing and parabola
// refinement in single precision.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "adapters/bridge.h"
#include "operations/gray_image.h"

namespace lumenar {

namespace {

constexpr double kRadPerDeg = 0.0174532925;
constexpr float kBoundDeg = 30.0f;
constexpr float kBracketStepDeg = 5.0f;

/// Energy of a work image's sheared row profiles. Each column's contribution
/// to a profile row is a run of equal line starts, so the row sums come
/// from per-row prefix sums: one evaluation costs rows x runs, not pixels.
class ImageEnergy final : public SkewEnergySource {
  public:
    explicit ImageEnergy(const CGrayImage& image) : image_(image) {
        const int w = image.Width(), h = image.Height();
        // Integer sums equal the single-precision ones while every partial
        // sum is exact in a float (below 2^24); wider images take the
        // plain profile.
        exact_ = static_cast<int64_t>(w) * 255 < (int64_t{1} << 24);
        if (!exact_ || image.IsEmpty()) return;
        prefix_.resize(static_cast<size_t>(h) * (w + 1));
        for (int y = 0; y < h; ++y) {
            const uint8_t* p = image.Row(y);
            int32_t* row = &prefix_[static_cast<size_t>(y) * (w + 1)];
            row[0] = 0;
            for (int x = 0; x < w; ++x) row[x + 1] = row[x] + p[x];
        }
        sums_.resize(static_cast<size_t>(h));
        starts_.resize(static_cast<size_t>(w));
    }

    float Energy(float angleDeg) override {
        ++evaluations_;
        const double slope = std::tan(angleDeg * kRadPerDeg);
        if (image_.IsEmpty()) return 0.0f;
        float e = 0.0f;
        if (!exact_) {
            image_.ShearedRowProfile(PageRect{}, 'h', profile_, slope);
            for (float v : profile_) e += v * v;
            return e;
        }
        const int w = image_.Width(), h = image_.Height();
        const double xc = w * 0.5;
        for (int x = 0; x < w; ++x) {
            int64_t k = RoundToInt64((x - xc) * slope) % h;
            starts_[static_cast<size_t>(x)] = static_cast<int>(k < 0 ? k + h : k);
        }
        std::fill(sums_.begin(), sums_.end(), 0);
        for (int xa = 0; xa < w;) {
            const int k = starts_[static_cast<size_t>(xa)];
            int xb = xa + 1;
            while (xb < w && starts_[static_cast<size_t>(xb)] == k) ++xb;
            // Pixel (x, y) lies on profile row (y - k) mod h.
            const int32_t* pre = prefix_.data();
            for (int y = 0; y < h; ++y, pre += w + 1) {
                int i = y - k;
                if (i < 0) i += h;
                sums_[static_cast<size_t>(i)] += pre[xb] - pre[xa];
            }
            xa = xb;
        }
        for (int64_t s : sums_) {
            const float v = static_cast<float>(s);
            e += v * v;
        }
        return e;
    }

    float SearchTurned(float boundDeg, int depth) override {
        CGrayImage turned;
        if (!turned.Create(image_.Width(), image_.Height())) return 0.0f;
        std::copy(image_.Data(), image_.Data() + image_.SizeBytes(), turned.Data());
        turned.Rotate(-boundDeg, turned.Width() / 2, turned.Height() / 2);
        ImageEnergy next(turned);
        return SearchSkewAngle(next, depth);
    }

    int evaluations() const { return evaluations_; }

  private:
    const CGrayImage& image_;
    bool exact_ = false;
    std::vector<int32_t> prefix_;
    std::vector<int64_t> sums_;
    std::vector<int> starts_;
    std::vector<float> profile_;
    int evaluations_ = 0;
};

/// Vertex of the parabola through three equally spaced points.
float Vertex(float a0, float a1, float e0, float e1, float e2) {
    const float d = 2 * e1 - e0 - e2;
    if (d == 0) return a1;
    return (a0 + a1) / 2 + (a0 - a1) * (e0 - e1) / d;
}

}  // namespace

float SearchSkewAngle(SkewEnergySource& source, int depth) {
    int n = 0;
    auto energy = [&](float a) {
        ++n;
        return source.Energy(a);
    };
    float a0 = -kBracketStepDeg, a1 = 0, a2 = kBracketStepDeg;
    float e0 = energy(a0), e1 = energy(a1), e2 = energy(a2);
    while (e1 < e0 || e1 < e2) {
        if (a0 <= -kBoundDeg || a2 >= kBoundDeg) break;
        if (e0 > e1) {
            a2 = a1, e2 = e1;
            a1 = a0, e1 = e0;
            a0 -= kBracketStepDeg;
            e0 = energy(a0);
        } else {
            a0 = a1, e0 = e1;
            a1 = a2, e1 = e2;
            a2 += kBracketStepDeg;
            e2 = energy(a2);
        }
    }
    // The best angle lies beyond the bracketing range: turn the content back
    // by the bound and search again. Each bound step turns by 30 degrees, so
    // a few of them cover every line direction; content that keeps pushing
    // past the bound (no text lines at all) is refined where it stands.
    if (depth < kMaxBoundSteps && (a0 <= -kBoundDeg || a2 >= kBoundDeg)) {
        const float b = a0 <= -kBoundDeg ? a0 : a2;
        return source.SearchTurned(b, depth + 1) + b;
    }
    float x = Vertex(a0, a1, e0, e1, e2);
    float change = 0;
    do {
        const float previous = x;
        const float w = a1 - a0;
        const float d = a1 - x;
        if (w < 1 && std::fabs(d) < w / 8) {
            a0 = a1 - w / 4, a2 = a1 + w / 4;
            e0 = energy(a0), e2 = energy(a2);
        } else if (std::fabs(d) < w / 16) {
            a0 = a1 - w / 8, a2 = a1 + w / 8;
            e0 = energy(a0), e2 = energy(a2);
        } else if (x < a1 && d < w / 8) {
            e2 = e1;
            a0 = a1 - w / 4, a2 = a1, a1 = a1 - w / 8;
            e0 = energy(a0), e1 = energy(a1);
        } else if (x > a1 && x - a1 < w / 8) {
            e0 = e1;
            a0 = a1, a2 = a1 + w / 4, a1 = a1 + w / 8;
            e1 = energy(a1), e2 = energy(a2);
        } else if (x < a1 && d < w / 4) {
            e2 = e1;
            a0 = 2 * x - a1, a2 = a1, a1 = x;
            e0 = energy(a0), e1 = energy(a1);
        } else if (x > a1 && x - a1 < w / 4) {
            e0 = e1;
            a0 = a1, a2 = 2 * x - a1, a1 = x;
            e1 = energy(a1), e2 = energy(a2);
        } else {
            if (e0 <= e2) {
                a0 = a1, e0 = e1;
            } else {
                a2 = a1, e2 = e1;
            }
            a1 = (a0 + a2) / 2;
            e1 = energy(a1);
        }
        // Re-bracket around the maximum; the energy is periodic in the
        // angle, and the evaluation budget ends the walk in any case.
        while ((e1 < e0 || e1 < e2) && e1 != e0 && e1 != e2 && n < kMaxEnergyEvaluations) {
            const float oldA1 = a1;
            if (e0 > e1) {
                a2 = a1, e2 = e1;
                a1 = a0, e1 = e0;
                a0 = 2 * a0 - oldA1;
                e0 = energy(a0);
            } else {
                a0 = a1, e0 = e1;
                a1 = a2, e1 = e2;
                a2 = 2 * a2 - oldA1;
                e2 = energy(a2);
            }
        }
        const float dd = 2 * e1 - e0 - e2;
        if (dd == 0 && a1 - a0 < 0.1f) break;
        x = Vertex(a0, a1, e0, e1, e2);
        change = std::fabs(x - previous);
    } while (change > 0.01f && a1 - a0 > 0.2f && n < kMaxEnergyEvaluations);
    return x;
}

int SkewReductionStep(int height) { return std::max(1, (height + 200) / 500); }

double SkewAngleOfPage(const CPackedDib& dib) {
    // Reducing while loading spares the full-size work image.
    CGrayImage reduced;
    if (!reduced.LoadFromDibReduced(dib, SkewReductionStep(dib.GetSize().height))) return 0.0;
    return reduced.FindSkewAngle(false);
}

double CGrayImage::FindSkewAngle(bool reduce) const {
    if (IsEmpty()) return 0.0;
    if (!reduce) {
        ImageEnergy energy(*this);
        return SearchSkewAngle(energy, 0);
    }
    const int step = SkewReductionStep(height_);
    CGrayImage reduced;
    if (!reduced.Downsample(*this, PageRect{}, step, step) || reduced.IsEmpty()) return 0.0;
    ImageEnergy energy(reduced);
    return SearchSkewAngle(energy, 0);
}

}  // namespace lumenar
