// Rules of the page-list commands without widgets: the selection details,
// merging one file into another, print placement and the cut mark's dimming.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace docketeer::pagecmds {

/// Status text of one selected page: "caption | 页面类型：TIF | 页面大小：45.2K 字节"
/// (the size part only when the file size is known, >= 0).
std::string OnePageDetails(const std::string& caption, const std::string& pagePath, int64_t fileSize);
/// "选定4个页面".
std::string ManyPagesDetails(int count);
/// Size as the status bar writes it: "900", "45.2K", "1.5M".
std::string SizeText(int64_t bytes);

/// Merge placements of the merge dialog.
enum class MergePlacement { Before = 0, After = 1, InterleaveOdd = 2, InterleaveEven = 3 };
/// Whether source pages S fit target pages T for an interleave
/// (odd: S-1 <= T <= S; even: S <= T <= S+1); always true otherwise.
bool MergeCountsFit(MergePlacement placement, int sourcePages, int targetPages);
/// For interleaves: the target page each source page i (from 0) is moved
/// before (from 1): i + 1 for odd, i + 2 for even.
int InterleaveBeforePage(MergePlacement placement, int sourceIndex);

/// A page of w x h pixels at dpiX x dpiY (below 10: 300 both ways) on a
/// printer of printerDpiX x printerDpiY with a printable area: its size in
/// printer pixels, at its real size when it fits, else fitted keeping its
/// proportions.
struct PrintSize {
    int64_t width = 0, height = 0;
    bool operator==(const PrintSize&) const = default;
};
PrintSize PrintPlacement(int64_t w, int64_t h, int dpiX, int dpiY, int printerDpiX, int printerDpiY,
                         int64_t printableWidth, int64_t printableHeight);

/// What a print run does page by page: which pages print and where a new
/// sheet starts. A page that cannot be read draws nothing; after a drawn
/// page its sheet stays blank.
struct PrintStep {
    int page;            ///< from 1
    bool newSheetFirst;  ///< start a new sheet before drawing
};
/// `readable(p)` says whether page p can be loaded.
std::vector<PrintStep> PlanPrint(int pageCount, const std::vector<bool>& inRange, const std::vector<bool>& readable);

/// XORs a diagonal cross-hatch in `colour` (0xRRGGBB) over 32-bit pixels
/// (BGRX rows, `stride` bytes apart); twice gives the picture back.
void DimThumbnail(uint8_t* pixels, int width, int height, int stride, uint32_t colour);

}  // namespace docketeer::pagecmds
