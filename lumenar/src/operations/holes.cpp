#include "operations/holes.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>

#include "adapters/page_edit.h"
#include "operations/gray_image.h"

namespace lumenar {
namespace {

constexpr double kCandidateFillCap = 0.6;  // a box this full is always looked at
constexpr int kDarkBelow = 128;            // grey value under which a pixel counts as hole

struct Candidate {
    ContourBox box;
    double fill = 0;
};

/// Share of dark pixels in a box of the page, measured on its grey rows.
bool MeasureFill(const DibInput& in, const ContourBox& b, double* fill) {
    int64_t dark = 0;
    const bool ok = ForEachGrayRow(in, {b.x, b.y, b.width, b.height}, [&](const uint8_t* row, int) {
        for (int x = 0; x < b.width; ++x) dark += row[x] < kDarkBelow;
    });
    *fill = static_cast<double>(dark) / b.width / b.height;
    return ok;
}

/// The search image: the page's ink in the edge strips (255 where dark, 0
/// where paper), and 255 everywhere else so that the page's inside forms
/// one region and only marks within the strips stay separate. Each strip's
/// paper is taken out at the strip's own (Otsu) level, so that off-white
/// or noisy paper is 0 like white paper and holes stay contours of their
/// own; the level is never lighter than what the fill counts as dark.
IplImagePtr MakeSearchImage(const DibInput& in, const HoleOptions& o, int band) {
    const int w = in.dib().width, h = in.dib().height;
    IplImagePtr search(CreateImage(1, 0, 8, w, h, 255));
    if (!search) return nullptr;
    // Strips in stored rows: the top edge holds the last rows.
    const IplRect strips[] = {
        {0, 0, o.left ? band : 0, h},
        {w - band, 0, o.right ? band : 0, h},
        {0, h - band, w, o.top ? band : 0},
        {0, 0, w, o.bottom ? band : 0},
    };
    for (const IplRect& s : strips) {
        if (s.width <= 0 || s.height <= 0) continue;
        IplROI roi{0, s.x, s.y, s.width, s.height};
        IplImagePtr grey(ToGrayImage(in.ipl(), &roi, in.dib()));
        if (!grey) return nullptr;
        uint64_t hist[256] = {};
        for (int y = 0; y < s.height; ++y) {
            const uint8_t* row = grey->Row(y);
            for (int x = 0; x < s.width; ++x) ++hist[row[x]];
        }
        const int paperFrom = std::min(OtsuThresholdOf(hist, uint64_t(s.width) * s.height), kDarkBelow - 1) + 1;
        iplThreshold(grey.get(), grey.get(), paperFrom);  // paper 255, ink 0
        iplNot(grey.get(), grey.get());
        ScopedRoi to(search.get(), s);
        iplCopy(grey.get(), search.get());
    }
    return search;
}

}  // namespace

std::vector<ContourBox> FindContourBoxes(const IplImage* image) {
    // Rows in stored order: contour y values count from the bottom row.
    const cv::Mat mat(image->height, image->width, CV_8UC1, image->imageData, static_cast<size_t>(image->widthStep));
    // Two-level retrieval (outer boundaries and their holes), every boundary point.
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(mat, contours, cv::RETR_CCOMP, cv::CHAIN_APPROX_NONE);
    std::vector<ContourBox> boxes;
    boxes.reserve(contours.size());
    for (const auto& c : contours) {
        if (c.empty()) continue;
        int x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
        for (const cv::Point& p : c) {
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y);
            y1 = std::max(y1, p.y);
        }
        boxes.push_back({x0, y0, x1 - x0 + 1, y1 - y0 + 1});
    }
    return boxes;
}

DibHandle RemoveHoles(const DibInput& in, const HoleOptions& o) {
    ResultDib out = CopyOfPage(in);
    if (!out.ok()) return nullptr;
    const int band = std::clamp(o.band, 0, std::min(in.dib().width, in.dib().height) / 3);

    IplImagePtr search = MakeSearchImage(in, o, band);
    if (!search) return nullptr;
    const std::vector<ContourBox> boxes = FindContourBoxes(search.get());
    search.reset();
    if (static_cast<int64_t>(boxes.size()) < o.minCount) return out.release();

    const double lowestFill = std::min(o.minFill, kCandidateFillCap);
    std::vector<Candidate> candidates;
    for (const ContourBox& b : boxes) {
        if (b.width < o.minSize || b.width > o.maxSize || b.height < o.minSize || b.height > o.maxSize) continue;
        Candidate c{b, 0};
        if (!MeasureFill(in, b, &c.fill)) return nullptr;
        if (c.fill > lowestFill) candidates.push_back(c);
    }
    const int64_t found = static_cast<int64_t>(candidates.size());
    if (found < o.minCount) return out.release();

    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.fill > b.fill; });
    int64_t sure = 0;  // leading candidates above the caller's fill
    while (sure < found && candidates[sure].fill > o.minFill) ++sure;
    int64_t filled = sure > o.maxCount ? o.maxCount : std::max<int64_t>(sure, o.minCount);
    filled = std::clamp<int64_t>(filled, 0, found);

    const int background = PageBackground(in.dib());
    for (int64_t i = 0; i < filled; ++i) {
        const ContourBox& b = candidates[i].box;
        ScopedRoi roi(out.ipl(), {b.x, b.y, b.width, b.height});
        iplSet(out.ipl(), background);
    }
    return out.release();
}

}  // namespace lumenar
