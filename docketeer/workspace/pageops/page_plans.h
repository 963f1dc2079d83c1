// The arithmetic of merge, divide, page order and make-book: layouts, names,
// extensions, the positions selected afterwards, and the renames and list
// moves of each page order, as pure functions. The commands apply them to
// page files and the page list.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace docketeer::pageops {

/// Merge types of the merge dialog and divide types of the divide dialog
/// share their numbering: 0 across, 1 down, 2 by the long edge, 3 by the short.
enum class MergeLayout { SideBySide = 0, Stacked = 1 };
enum class Split { LeftRight, TopBottom };

/// Layout of two pages merged with `mergeType`; sizes in pixels.
MergeLayout MergeLayoutFor(int mergeType, int widthA, int heightA, int widthB, int heightB);
/// How a w x h page is divided with `divideType`.
Split DivideSplitFor(int divideType, int width, int height);

struct Rect {
    int left, top, right, bottom;
    bool operator==(const Rect&) const = default;
};
/// The two halves of a w x h page, in top-down pixels.
std::pair<Rect, Rect> Halves(Split split, int width, int height);

/// File options shared by the merge and divide dialogs.
enum class FileOption { DeleteOriginals = 0, InsertBefore = 1, AppendAtEnd = 2 };

/// Extension of a merged page: a's when both agree, else ".jpg" when either
/// is ".jpg" (any case), else ".tif"; a page of 8 bits or more is never
/// stored as ".tif", which holds our bilevel and 16-colour pages.
std::string MergedExtension(const std::string& extA, const std::string& extB, int mergedBitCount);

/// Name sorting right after page `pageName` ("P0000003") and before the next
/// page: "P0000003-00001" for suffix 1.
std::string AfterName(const std::string& pageName, int suffix);
/// Name sorting after every numbered page: `endPrefix` ("PZ") + "-00001" for k 1.
std::string EndName(const std::string& endPrefix, int k);

/// List positions selected after a merge of `pairs` pairs whose first pages
/// stand at `firstIndices`; none for AppendAtEnd.
std::vector<int> MergedPositions(const std::vector<int>& firstIndices, FileOption option);
/// List positions of both halves of each divided page at `indices`; none for AppendAtEnd.
std::vector<int> DividedPositions(const std::vector<int>& indices, FileOption option);

/// The page orders of the order dialog (0..3) and make-book's booklet order.
enum class OrderMode { Reverse = 0, SwapPairs = 1, Interleave = 2, UndoInterleave = 3, Booklet = 4 };

struct OrderPlan {
    struct Rename {
        int index;            ///< page position before the order (0-based)
        std::string newName;  ///< temporary name without extension
    };
    /// In the order they are done.
    std::vector<Rename> renames;
    /// order[p] = the position before the order of the page shown at p after it.
    std::vector<int> order;
    /// Reverse and swap keep the items' captions and page numbers (only their
    /// pictures and extensions trade places); the others renumber the items.
    bool keepCaptions = false;
};

/// Plan for `count` pages; `pageName(n)` gives page n's name (from 1),
/// `endPrefix` the name of the end slot ("PZ").
OrderPlan PlanPageOrder(OrderMode mode, int count, const std::function<std::string(int)>& pageName,
                        const std::string& endPrefix);

}  // namespace docketeer::pageops
