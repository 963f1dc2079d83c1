#include "operations/stroke_effect.h"

#include <algorithm>

#include "adapters/page_edit.h"

namespace lumenar {

DibHandle StrokeEffect(const DibInput& in, const PageRect* rect, int32_t strength) {
    const platform::DibView& dib = in.dib();
    if (dib.bitCount != 1 && dib.bitCount != 8) return nullptr;
    IplRect area = WholeImage(dib);
    if (rect != nullptr && !PageRectToRect(rect, dib, &area)) return nullptr;
    ResultDib out = CopyOfPage(in);
    if (!out.ok()) return nullptr;

    const bool thin = strength < 1;
    const int64_t window = thin ? 1 - int64_t{strength} : int64_t{strength} + 1;
    // A window wider than the page reaches as far as one exactly as wide.
    const int cols = static_cast<int>(std::min<int64_t>(window, dib.width));
    const int rows = static_cast<int>(std::min<int64_t>(window, dib.height));
    // On grey samples the maximum spreads paper and thins the strokes.
    auto filter = [&](const IplImage* src, IplImage* dst) {
        if (thin)
            iplMaxFilter(src, dst, cols, rows, 0, 0);
        else
            iplMinFilter(src, dst, cols, rows, 0, 0);
    };
    {
        // The regions must be gone before the page is released.
        ScopedRoi to(out.ipl(), area);
        if (dib.bitCount == 8) {
            ScopedRoi from(in.ipl(), area);
            filter(in.ipl(), out.ipl());
        } else {
            // 1-bit pages are filtered as black ink on white and set back by the
            // page's own polarity, which keeps the two filters' roles right.
            IplROI roi{0, area.x, area.y, area.width, area.height};
            IplImagePtr grey(ToGrayImage(in.ipl(), &roi, dib));
            if (!grey) return nullptr;
            filter(grey.get(), grey.get());
            iplThreshold(grey.get(), out.ipl(), 128);  // paper gives 1-bits
            if (!PaletteZeroIsDark(dib)) iplNot(out.ipl(), out.ipl());
        }
    }
    return out.release();
}

}  // namespace lumenar
