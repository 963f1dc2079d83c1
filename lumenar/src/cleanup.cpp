// Page clean-up exports: punch holes, stroke weight, cropping, dark borders,
// the blank-page measure and despeckling.
#include <algorithm>

#include "bridge.h"
#include "crop.h"
#include "despeckle.h"
#include "export_guard.h"
#include "gray_image.h"
#include "holes.h"
#include "lumenar/lumenar.h"
#include "packed_dib.h"
#include "page_edit.h"

namespace lumenar {
namespace {

constexpr int kBlankMarginPixels = 40;  // left and bottom edge strips the blank test skips
constexpr int kBlankSmallSide = 200;    // pages this small are examined whole
constexpr int kBorderPercentDefault = 50;

/// TextEffect(Rect): below 1 a maximum filter of (1 - strength) squared thins
/// the strokes, from 1 a minimum filter of (strength + 1) squared thickens
/// them; the window is anchored at its first column and row.
DibHandle StrokeEffect(DibHandle h, const PageRect* rect, int32_t strength) {
    DibInput in(h);
    if (!in.ok()) return nullptr;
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

}  // namespace
}  // namespace lumenar

using namespace lumenar;

extern "C" {

DibHandle WINAPI RemoveHole(DibHandle h, BOOL left, BOOL top, BOOL right, BOOL bottom, int32_t band,
                            int32_t minCount, int32_t maxCount, int32_t minSize, int32_t maxSize,
                            double minFill) {
    return Guarded<DibHandle>(nullptr, [&]() -> DibHandle {
        DibInput in(h);
        if (!in.ok()) return nullptr;
        HoleOptions o;
        o.left = left != FALSE;
        o.top = top != FALSE;
        o.right = right != FALSE;
        o.bottom = bottom != FALSE;
        o.band = band;
        o.minCount = minCount;
        o.maxCount = maxCount;
        o.minSize = minSize;
        o.maxSize = maxSize;
        o.minFill = minFill;
        return RemoveHoles(in, o);
    });
}

DibHandle WINAPI TextEffect(DibHandle h, int32_t strength) {
    return Guarded<DibHandle>(nullptr, [&] { return StrokeEffect(h, nullptr, strength); });
}

DibHandle WINAPI TextEffectRect(DibHandle h, PageRect* rect, int32_t strength) {
    if (rect == nullptr) return nullptr;
    return Guarded<DibHandle>(nullptr, [&] { return StrokeEffect(h, rect, strength); });
}

DibHandle WINAPI Crop(DibHandle h, PageRect* rect, int32_t mode, int32_t margin) {
    return Guarded<DibHandle>(nullptr, [&]() -> DibHandle {
        DibInput in(h);
        if (!in.ok()) return nullptr;
        return CropPage(in, rect, mode, margin);
    });
}

DibHandle WINAPI RemoveBorder(DibHandle h, int32_t threshold, int32_t percent, int32_t) {
    return Guarded<DibHandle>(nullptr, [&]() -> DibHandle {
        DibInput in(h);
        if (!in.ok()) return nullptr;
        CPackedDib page;
        PageRect inside{};
        if (!page.Attach(h) ||
            !FindPageBorders(page, threshold, percent > 0 ? percent : kBorderPercentDefault, &inside))
            return nullptr;
        return CropPage(in, &inside, kCropToRect, 0);
    });
}

int32_t WINAPI IsBlankPage(DibHandle h, int32_t threshold) {
    return Guarded<int32_t>(-1, [&]() -> int32_t {
        DibInput in(h);
        if (!in.ok()) return -1;
        const platform::DibView& dib = in.dib();
        IplRect region = WholeImage(dib);
        if (dib.width > kBlankSmallSide && dib.height > kBlankSmallSide) {
            region = {kBlankMarginPixels, kBlankMarginPixels, dib.width - kBlankMarginPixels,
                      dib.height - kBlankMarginPixels};
        }
        const int64_t examined = int64_t{region.width} * region.height;
        if (examined <= 0) return -1;

        // Ink: grey values below the threshold.
        int64_t ink = 0;
        if (dib.bitCount == 1) {
            // Grey values are only 0 (ink bits) and 255, so the bits are counted packed.
            int64_t inkBits = 0;
            const uint8_t inkXor = InkXor(dib);
            for (int y = 0; y < region.height; ++y)
                inkBits += CountInk(in.ipl()->Row(region.y + y), region.x, region.width, inkXor);
            if (threshold > 0) ink += inkBits;
            if (threshold > 255) ink += examined - inkBits;
        } else {
            const int level = std::clamp(threshold, 0, 256);
            const bool ok = ForEachGrayRow(in, region, [&](const uint8_t* row, int) {
                int n = 0;  // per row, so the loop stays narrow
                for (int x = 0; x < region.width; ++x) n += row[x] < level;
                ink += n;
            });
            if (!ok) return -1;
        }
        return static_cast<int32_t>(ink * 10000 / examined);
    });
}

DibHandle WINAPI Denoise(DibHandle h, int32_t level) {
    return Guarded<DibHandle>(nullptr, [&]() -> DibHandle {
        DibInput in(h);
        if (!in.ok()) return nullptr;
        return DenoisePage(in, nullptr, level);
    });
}

DibHandle WINAPI DenoiseRect(DibHandle h, PageRect* rect, int32_t level) {
    if (rect == nullptr) return nullptr;
    return Guarded<DibHandle>(nullptr, [&]() -> DibHandle {
        DibInput in(h);
        if (!in.ok()) return nullptr;
        return DenoisePage(in, rect, level);
    });
}

}  // extern "C"
