/*
 * Runs one page command from start to finish. ProcessImage finds the command's row in kRows, reads
 * the page header and hands the row's function a Call holding the page, settings, selection, angle
 * and library. Chained commands keep their intermediate images in ScopedGlobal, so an early return
 * or an exception frees them, and a null result means the page stays as it is. The two barcode
 * functions stand apart from that path and compare a field's rectangle with barcode rectangles.
 */
#include "docketeer/store/imageops/dispatcher.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/dib/dib.h"

namespace docketeer::imageops {

// Built on the first call and shared afterwards; it is also ProcessImage's default library.
LumenarApi& Library() {
    static RealLumenar library;
    return library;
}

namespace {

using platform::ScopedGlobal;

// Header values read once by ReadPage. The handle is borrowed from the record and must not be
// freed here.
struct Page {
    DibHandle dib;
    int32_t width;
    int32_t height;
    int bitCount;
};

// Holds references to ProcessImage's arguments, so a row must not keep it beyond its own run.
struct Call {
    LumenarApi& lib;
    const Page& page;
    const ImageProcessSettings& s;
    const PageRect& selection;
    double angleDeg;
    const std::function<void()>& markBlank;
};

constexpr BOOL Flag(bool b) { return b ? -1 : 0; }

// Chain: page to 8-bit grey, grey to 1-bit black, black back to an 8-bit mask, then the colour
// page and mask together. Pages below 24 bits are left alone.
DibHandle RedHead(const Call& c) {
    if (c.page.bitCount < 24) return nullptr;
    ScopedGlobal grey(c.lib.ConvertMode(c.page.dib, 8, 0));
    if (!grey) return nullptr;
    const int32_t t = c.lib.GetBinaryThresholdByRidCal(grey.get());
    ScopedGlobal black(c.lib.ConvertMode(grey.get(), 1, t));
    // Freed as soon as the next image exists, so no more than two intermediates are alive at once.
    grey.reset();
    if (!black) return nullptr;
    ScopedGlobal mask(c.lib.ConvertMode(black.get(), 8, 0));
    black.reset();
    if (!mask) return nullptr;
    return c.lib.ConvertHongTou(c.page.dib, mask.get(), c.s.FRedHeadR, c.s.FRedHeadG, c.s.FRedHeadB,
                                c.s.ReadHead_Distance);
}

DibHandle Background(const Call& c) {
    if (c.page.bitCount == 1) return nullptr;
    // The automatic level is the measured one plus a signed offset: 130 with an offset of -20
    // gives 110. A sum such as 240 + 50 = 290 is cut to 255 below.
    int32_t t = c.s.AutoBeijing ? c.lib.GetBinaryThresholdByRidCal(c.page.dib) + c.s.AutoBeijingThreshold
                                : c.s.BeijingThreshold;
    t = std::clamp(t, 0, 255);
    ScopedGlobal black(c.lib.ConvertMode(c.page.dib, 1, t));
    if (!black) return nullptr;
    // The mask returns to the page's own depth, so both images given to ImageOr have the same bit
    // count.
    ScopedGlobal mask(c.lib.ConvertMode(black.get(), c.page.bitCount, 0));
    black.reset();
    if (!mask) return nullptr;
    return c.lib.ImageOr(c.page.dib, mask.get(), 0, 0, 0, 0, c.page.width, c.page.height);
}

DibHandle Deskew(const Call& c) {
    const double a = c.lib.GetObliquity(c.page.dib);
    // Written as a negated comparison so that a NaN angle also leaves the page alone, as does
    // exactly 0.05.
    if (!(std::fabs(a) > kDeskewMinDeg)) return nullptr;
    // The turn undoes the measured skew: 1.5 degrees measured means a turn of -1.5 about the page
    // centre.
    return c.lib.Rotate(c.page.dib, -a, c.page.width / 2, c.page.height / 2, 1);
}

DibHandle SearchBlank(const Call& c) {
    // -1 is a page the library cannot read: never taken for blank.
    const int32_t ink = c.lib.IsBlankPage(c.page.dib, c.s.BlankPage_Threshold);
    // With a limit of 10, ink counts 0 to 9 are blank and 10 is not. Calling an empty
    // std::function would throw, hence the last test.
    if (ink >= 0 && ink < c.s.BlankPage_MaxBlack && c.markBlank) c.markBlank();
    return nullptr;
}

// A plain function pointer: the lambdas below may not capture, so whatever they need must come
// through Call.
struct Row {
    const char* name;
    DibHandle (*run)(const Call&);
};

// Menu-item name -> library calls, tested in this order.
const Row kRows[] = {
    {"MN_IMAGE_MIRROR", [](const Call& c) { return c.lib.Mirror(c.page.dib); }},
    {"MN_IMAGE_REDHEAD", RedHead},
    {"MN_IMAGE_FLIP", [](const Call& c) { return c.lib.Flip(c.page.dib); }},
    {"MN_IMAGE_INVERSE", [](const Call& c) { return c.lib.Invert(c.page.dib); }},
    {"MN_IMAGE_DESPECLE_MEDIUM", [](const Call& c) { return c.lib.Denoise(c.page.dib, c.s.Noise_MEDIUM); }},
    {"MN_IMAGE_DESPECLE_SMALL", [](const Call& c) { return c.lib.Denoise(c.page.dib, c.s.Noise_Small); }},
    {"MN_IMAGE_DESPECLE_LARGE", [](const Call& c) { return c.lib.Denoise(c.page.dib, c.s.Noise_Large); }},
    {"MN_IMAGE_REMOVEBLACKBORDER",
     [](const Call& c) { return c.lib.RemoveBorder(c.page.dib, c.s.RemoveBlackBorder_Threshold, 0, 0); }},
    {"MN_IMAGE_CROP",
     [](const Call& c) {
         PageRect r = c.selection;  // Crop writes the kept part back into its rectangle
         return c.lib.Crop(c.page.dib, &r, 0, 0);
     }},
    {"MN_IMAGE_AUTOCROP",
     [](const Call& c) {
         // Starts as zeros because this command ignores the selection; what Crop writes back is
         // dropped.
         PageRect r{0, 0, 0, 0};
         return c.lib.Crop(c.page.dib, &r, 2, c.s.AutoCrop_EdgeWidth);
     }},
    {"MN_IMAGE_ROTATE_L90", [](const Call& c) { return c.lib.RotateExpand(c.page.dib, -90.0, 0, 0, 0); }},
    {"MN_IMAGE_ROTATE_R90", [](const Call& c) { return c.lib.RotateExpand(c.page.dib, 90.0, 0, 0, 0); }},
    {"MN_IMAGE_ROTATE_180", [](const Call& c) { return c.lib.RotateExpand(c.page.dib, 180.0, 0, 0, 0); }},
    {"MN_IMAGE_ROTATE_CUSTOM",
     [](const Call& c) { return c.lib.Rotate(c.page.dib, c.angleDeg, c.page.width / 2, c.page.height / 2, 1); }},
    {"MN_FILE_DELETE",
     [](const Call& c) {
         PageRect r = c.selection;
         return c.lib.Fill(c.page.dib, &r, 255);
     }},
    {"MN_IMAGE_CLEARINSIDE",
     [](const Call& c) {
         PageRect r = c.selection;
         return c.lib.Fill(c.page.dib, &r, 255);
     }},
    {"MN_IMAGE_CLEAROUTSIDE",
     [](const Call& c) {
         PageRect r = c.selection;
         return c.lib.FillOutside(c.page.dib, &r, 255);
     }},
    {"MN_IMAGE_TEXTDARKER", [](const Call& c) { return c.lib.TextEffect(c.page.dib, 1); }},
    {"MN_IMAGE_TEXTLIGHTER", [](const Call& c) { return c.lib.TextEffect(c.page.dib, -1); }},
    {"MN_IMAGE_DESKEW", Deskew},
    {"MN_IMAGE_REMOVEHOLE",
     [](const Call& c) {
         // Edges go in the order left, top, right, bottom. The percentage becomes a fraction, 65
         // giving 0.65; an integer divisor would give 0.
         return c.lib.RemoveHole(c.page.dib, Flag(c.s.RemoveHole_LeftEdge), Flag(c.s.RemoveHole_TopEdge),
                                 Flag(c.s.RemoveHole_RightEdge), Flag(c.s.RemoveHole_BottomEdge), c.s.RemoveHole_Margin,
                                 c.s.RemoveHole_MinCount, c.s.RemoveHole_MaxCount, c.s.RemoveHole_MinSize,
                                 c.s.RemoveHole_MaxSize, c.s.RemoveHole_Threshold / 100.0);
     }},
    {"MN_IMAGE_BEIJING", Background},
    {"MN_IMAGE_SEARCHBLANKPAGE", SearchBlank},
};

/// The page's header, or false for a null or malformed page.
bool ReadPage(DibHandle dib, Page* out) {
    const auto shape = platform::ReadDibShape(dib);
    if (!shape) return false;
    *out = Page{dib, shape->width, shape->height, shape->bitCount};
    return true;
}

}  // namespace

std::span<const char* const> OperationNames() {
    // Static, so the returned span stays valid after the call.
    static const std::vector<const char*> names = [] {
        std::vector<const char*> v;
        for (const Row& r : kRows) v.push_back(r.name);
        return v;
    }();
    return names;
}

DibHandle ProcessImage(const std::string& opName, imageio::TImageRec& rec, const PageRect& selection, double angleDeg,
                       const ImageProcessSettings& settings, const std::function<void()>& markBlank,
                       LumenarApi& library) {
    // Comes before the lookup and the page check, so the resolution is corrected even when null is
    // returned.
    if (rec.XDpi < 10) {
        rec.XDpi = kDefaultDpi;
        rec.YDpi = kDefaultDpi;
    }
    const Row* row = nullptr;
    for (const Row& r : kRows)
        if (opName == r.name) {
            row = &r;
            break;
        }
    if (row == nullptr) return nullptr;
    Page page{};
    if (!ReadPage(rec.Dib, &page)) return nullptr;
    // Also covers an exception thrown by markBlank.
    try {
        return row->run(Call{library, page, settings, selection, angleDeg, markBlank});
    } catch (...) {
        // Intermediates were freed on the way out; the page stays as it was.
        return nullptr;
    }
}

std::string BarcodeFieldValue(const archive::FieldRecord& field, const BarcodeResults& results) {
    if (field.RecogModule != 1) return {};
    auto fits = [&](int32_t type) {
        switch (field.RecogType) {
            case 0:
                return true;
            case 1:
                return type == kBarcodeCode128;
            case 2:
                return type == kBarcodeCode39 || type == kBarcodeCode39Extended;
            default:
                return false;
        }
    };
    if (!field.HasArea()) {
        for (const BarcodeResult& r : results)
            if (fits(r.type)) return r.text;
        return {};
    }
    std::string text;
    int64_t best = 0;
    for (const BarcodeResult& r : results) {
        const BarcodeRect& b = r.rectangle;
        // Widened to 64 bits before subtracting, so extreme coordinates cannot overflow.
        // Rectangles that do not meet give a negative width or height.
        const int64_t iw = int64_t{std::min(b.right, field.FRight)} - std::max(b.left, field.FLeft);
        const int64_t ih = int64_t{std::min(b.bottom, field.FBottom)} - std::max(b.top, field.FTop);
        const int64_t bw = int64_t{b.right} - b.left, bh = int64_t{b.bottom} - b.top;
        // A barcode 100 wide and 30 high needs an overlap wider than 33 and higher than 10: 40 by
        // 12 counts, with area 480, but 33 by 30 does not.
        if (!(ih > bh / 3 && iw > bw / 3)) continue;
        const int64_t overlap = iw * ih;
        if (overlap > best && fits(r.type)) {
            best = overlap;
            text = r.text;
        }
    }
    return text;
}

std::optional<BarcodeRect> BarcodeFieldZone(const archive::FieldRecord& field) {
    if (!field.HasArea()) return std::nullopt;
    // Swapped edges are put in order first, so the width and height below cannot be negative.
    const int64_t left = std::min(field.FLeft, field.FRight), right = std::max(field.FLeft, field.FRight);
    const int64_t top = std::min(field.FTop, field.FBottom), bottom = std::max(field.FTop, field.FBottom);
    auto clamp = [](int64_t v) {
        return static_cast<int32_t>(
            std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    };
    const int64_t w = right - left, h = bottom - top;
    // Edges 100 and 300 give a width of 200 and a zone from -300 to 700. It is not cut to the
    // page; clamp merely keeps the 64-bit sums from wrapping when narrowed.
    return BarcodeRect{clamp(left - 2 * w), clamp(top - 2 * h), clamp(right + 2 * w), clamp(bottom + 2 * h)};
}

}  // namespace docketeer::imageops
