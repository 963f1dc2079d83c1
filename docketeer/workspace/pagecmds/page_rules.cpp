/*
 * Calculations behind the page commands: status texts, merge fit and order, print scaling, sheet
 * planning and a pixel hatch. The functions share no state and touch no file or window, so they
 * can be called in any order. Only DimThumbnail writes into its caller's memory; the rest return
 * their results.
 */
#include "docketeer/workspace/pagecmds/page_rules.h"

#include <cctype>
#include <cstdio>

namespace docketeer::pagecmds {

namespace {
// Rounds to nearest for non-negative values: 5 * 3 / 2 gives (15 + 1) / 2 = 8. A zero divisor
// gives 0.
int64_t MulDiv(int64_t a, int64_t b, int64_t c) { return c ? (a * b + c / 2) / c : 0; }
}  // namespace

std::string SizeText(int64_t s) {
    char buf[32];
    if (s < 1024)
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(s));
    else if (s < 1048576)
        std::snprintf(buf, sizeof buf, "%.1fK", s / 1024.0);
    else
        std::snprintf(buf, sizeof buf, "%.1fM", s / 1048576.0);
    return buf;
}

std::string OnePageDetails(const std::string& caption, const std::string& path, int64_t fileSize) {
    std::string ext;
    size_t slash = path.find_last_of('/'), dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder: "a.b/page" has no extension and leaves the
    // type empty.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) ext = path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string text = caption + " | 页面类型：" + ext + " ";
    if (fileSize >= 0) text += "| 页面大小：" + SizeText(fileSize) + " 字节";
    return text;
}

std::string ManyPagesDetails(int count) { return "选定" + std::to_string(count) + "个页面"; }

bool MergeCountsFit(MergePlacement p, int s, int t) {
    // Three source pages fit two or three target pages here, and three or four in the even case.
    if (p == MergePlacement::InterleaveOdd) return s - 1 <= t && t <= s;
    if (p == MergePlacement::InterleaveEven) return s <= t && t <= s + 1;
    return true;
}

int InterleaveBeforePage(MergePlacement p, int i) { return p == MergePlacement::InterleaveEven ? i + 2 : i + 1; }

PrintSize PrintPlacement(int64_t w, int64_t h, int dpiX, int dpiY, int pdx, int pdy, int64_t pwMax, int64_t phMax) {
    if (dpiX < 10 || dpiY < 10) dpiX = dpiY = 300;  // either unknown: no division by zero
    PrintSize s;
    if (w <= 0 || h <= 0) return s;
    s.width = MulDiv(w, pdx, dpiX);
    s.height = MulDiv(h, pdy, dpiY);
    if (s.width <= pwMax && s.height <= phMax) return s;
    // Fits the height first, then the width if that is too wide. A 1000 x 500 page on an 800 x 600
    // area would become 1200 wide, so it ends as 800 x 400.
    s.width = MulDiv(w, phMax, h);
    if (s.width >= pwMax) {
        s.width = pwMax;
        s.height = MulDiv(h, pwMax, w);
    } else {
        s.height = phMax;
    }
    return s;
}

std::vector<PrintStep> PlanPrint(int count, const std::vector<bool>& inRange, const std::vector<bool>& readable) {
    std::vector<PrintStep> steps;
    bool drawn = false;
    for (int p = 1; p <= count; ++p) {
        // A page past the end of inRange counts as in range, but one past the end of readable
        // counts as unreadable.
        if (p - 1 < static_cast<int>(inRange.size()) && !inRange[p - 1]) continue;
        const bool ok = p - 1 < static_cast<int>(readable.size()) && readable[p - 1];
        if (drawn) {
            steps.push_back({p, true});  // a sheet even for a page that cannot be read
        } else if (ok) {
            steps.push_back({p, false});
        }
        if (ok) drawn = true;
    }
    return steps;
}

void DimThumbnail(uint8_t* pixels, int width, int height, int stride, uint32_t colour) {
    const uint8_t b = colour & 0xFF, g = (colour >> 8) & 0xFF, r = (colour >> 16) & 0xFF;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = pixels + static_cast<size_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            // Both diagonals every 8 pixels, as a cross-hatch brush draws them.
            if ((x + y) % 8 != 0 && (x - y + 8 * height) % 8 != 0) continue;
            // Testing both diagonals in one condition XORs a crossing such as (4, 4) once; a
            // separate pass for each would cancel there. The fourth byte is left alone.
            row[x * 4] ^= b;
            row[x * 4 + 1] ^= g;
            row[x * 4 + 2] ^= r;
        }
    }
}

}  // namespace docketeer::pagecmds
