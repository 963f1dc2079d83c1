// Square test target: its four corners are found by tracing the left and
// right edges from the page's middle row, and the side lengths compared with
// the expected size.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "adapters/bridge.h"
#include "operations/gray_image.h"

namespace lumenar {

namespace {

constexpr double kPixelsPerMm = 3.9370078740157477;
constexpr int kTraceRows = 10;

struct Point {
    int x = 0;
    int y = 0;
};

/// Ink test that answers "no ink" off the image, so that the fixed-size
/// windows below stay safe next to the edges and on small pages.
class InkMap {
public:
    InkMap(const CGrayImage& image, int level) : image_(image), level_(level) {}
    bool operator()(int x, int y) const {
        if (x < 0 || y < 0 || x >= image_.Width() || y >= image_.Height()) return false;
        return image_.At(x, y) > level_;
    }

private:
    const CGrayImage& image_;
    int level_;
};

/// Left (dir +1) or right (dir -1) edge on the middle row: the first ink
/// pixel from `from` towards the centre whose neighbourhood confirms it on at
/// least 5 of 6 rows around the middle.
bool FindEdge(const InkMap& ink, int from, int cx, int cy, int dir, Point* edge) {
    for (int x = from; dir > 0 ? x < cx : x > cx; x += dir) {
        if (!ink(x, cy)) continue;
        int rows = 0;
        for (int dy = -5; dy <= 5; dy += 2) {
            for (int c = -1; c <= 2; ++c) {
                if (ink(x + dir * c, cy + dy)) {
                    ++rows;
                    break;
                }
            }
        }
        if (rows >= 5) {
            *edge = {x, cy};
            return true;
        }
    }
    return false;
}

/// Follows an edge down (dy +1) or up (dy -1) in steps of up to ten rows.
/// dir +1 traces a left edge (columns x-2 .. x+3), -1 a right edge
/// (x+2 .. x-3), outermost column first. False when it leaves [m, W - m].
bool Trace(const InkMap& ink, Point start, int dy, int dir, int margin, int width, int height, Point* end) {
    Point p = start;
    while (dy > 0 ? p.y < height - margin : p.y > margin) {
        bool moved = false;
        for (int r = kTraceRows; r >= 1 && !moved; --r) {
            const int y = p.y + dy * r;
            for (int c = -2; c <= 3; ++c) {
                const int x = p.x + dir * c;
                if (ink(x, y)) {
                    p = {x, y};
                    moved = true;
                    break;
                }
            }
        }
        if (!moved) break;
        if (p.x < margin || p.x > width - margin) return false;
    }
    *end = p;
    return true;
}

/// Corner nudge outward: the first offset (outermost first) whose column
/// holds ink in the four rows on the side of the square.
void RefineCorner(const InkMap& ink, Point* corner, int outward, int inside) {
    for (int c = 3; c >= 1; --c) {
        const int x = corner->x + outward * c;
        for (int r = 1; r <= 4; ++r) {
            if (ink(x, corner->y + inside * r)) {
                corner->x = x;
                return;
            }
        }
    }
}

double Distance(Point a, Point b) { return std::hypot(double(a.x - b.x), double(a.y - b.y)); }

/// The side nearer the expected size (`second` on a tie), or the mean of
/// both when that is nearer still.
double PickSide(double first, double second, double expected) {
    double v = std::fabs(first - expected) < std::fabs(second - expected) ? first : second;
    const double mean = (first + second) / 2;
    if (std::fabs(mean - expected) < std::fabs(v - expected)) v = mean;
    return v;
}

}  // namespace

int CGrayImage::MeasureTestTarget(int sizeMm, double* errH, double* errV) const {
    // A target of no size has no expected side to divide by.
    if (sizeMm <= 0 || IsEmpty()) return -1;
    const InkMap ink(*this, static_cast<int>(RoundToInt64(IterativeThreshold(PageRect{}) * 0.6)));
    const double expected = static_cast<double>(RoundToInt64(sizeMm * kPixelsPerMm));
    const int m = sizeMm / 2;
    const int W = width_, H = height_;
    const int cx = W / 2, cy = H / 2;

    Point left, right;
    if (!FindEdge(ink, m, cx, cy, +1, &left) || !FindEdge(ink, W - m, cx, cy, -1, &right)) return -1;
    Point bottomLeft, topLeft, bottomRight, topRight;
    if (!Trace(ink, left, +1, +1, m, W, H, &bottomLeft) || !Trace(ink, left, -1, +1, m, W, H, &topLeft) ||
        !Trace(ink, right, +1, -1, m, W, H, &bottomRight) || !Trace(ink, right, -1, -1, m, W, H, &topRight))
        return -1;
    RefineCorner(ink, &bottomLeft, -1, -1);
    RefineCorner(ink, &topLeft, -1, +1);
    RefineCorner(ink, &bottomRight, +1, -1);
    RefineCorner(ink, &topRight, +1, +1);

    const double top = Distance(topLeft, topRight), bottom = Distance(bottomLeft, bottomRight);
    const double leftSide = Distance(topLeft, bottomLeft), rightSide = Distance(topRight, bottomRight);
    if (errH != nullptr) *errH = (PickSide(top, bottom, expected) - expected) / expected;
    if (errV != nullptr) *errV = (PickSide(leftSide, rightSide, expected) - expected) / expected;
    return 0;
}

}  // namespace lumenar
