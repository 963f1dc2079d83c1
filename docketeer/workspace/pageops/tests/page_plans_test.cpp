/*
 * Checks the arithmetic behind reordering, merging and dividing pages, using only computed values,
 * with no real files or dialogs. For page order, OnDisk replays a plan's renames on made-up names,
 * sorts them as a folder would and demands the same sequence from the plan's list moves. The merge
 * and divide tests compare layouts, cut rectangles, names and later selections with fixed answers.
 */
#include "docketeer/workspace/pageops/page_plans.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "docketeer/store/pages/page_names.h"

namespace docketeer::pageops {
namespace {

// Page numbers start at 1, while plan indices start at 0, hence the i + 1 and item + 1 in OnDisk.
std::string Page(int n) { return pages::PageFileName("P", n); }
const std::string kEnd = pages::PageFileName("P", -1);

// Applies a plan to pages named 1..count as the disk would: renames, then the
// folder sorted by the page comparator. Answers the page numbers (as before)
// in disk order, and checks the list moves agree with the disk.
std::vector<int> OnDisk(OrderMode mode, int count) {
    OrderPlan plan = PlanPageOrder(mode, count, Page, kEnd);
    std::vector<std::pair<std::string, int>> files;
    std::map<int, std::string> renamed;
    for (const auto& r : plan.renames) {
        // The map holds one name per index, so a second rename of the same page would silently
        // replace the first without this check.
        EXPECT_FALSE(renamed.count(r.index)) << "renamed twice";
        renamed[r.index] = r.newName;
    }
    // A page without a rename keeps its old name; the paired number carries its identity through
    // the sort.
    for (int i = 0; i < count; ++i) files.push_back({renamed.count(i) ? renamed[i] : Page(i + 1), i + 1});
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return pages::ComparePageNames(a.first, b.first) < 0; });
    std::vector<int> disk, list;
    for (const auto& f : files) disk.push_back(f.second);
    for (int item : plan.order) list.push_back(item + 1);
    EXPECT_EQ(list, disk) << "list and disk disagree";
    return disk;
}

using V = std::vector<int>;

// Interleave alternates the two halves of the file, and an odd count gives the first half the
// extra page: 1 2 3 and 4 5 become 1 4 2 5 3.
TEST(PageOrder, EveryModeAsTheOperatorSeesIt) {
    struct Case {
        OrderMode mode;
        int count;
        V pages;
    } cases[] = {
        {OrderMode::Reverse, 5, {5, 4, 3, 2, 1}},
        {OrderMode::SwapPairs, 5, {2, 1, 4, 3, 5}},
        {OrderMode::SwapPairs, 6, {2, 1, 4, 3, 6, 5}},
        {OrderMode::Interleave, 6, {1, 4, 2, 5, 3, 6}},
        {OrderMode::Interleave, 5, {1, 4, 2, 5, 3}},
        {OrderMode::UndoInterleave, 6, {1, 3, 5, 2, 4, 6}},
        {OrderMode::UndoInterleave, 5, {1, 3, 5, 2, 4}},
        {OrderMode::Booklet, 8, {2, 3, 6, 7, 8, 5, 4, 1}},
        {OrderMode::Booklet, 4, {2, 3, 4, 1}},
        {OrderMode::Reverse, 0, {}},
        {OrderMode::SwapPairs, 1, {1}},
    };
    for (const Case& c : cases) EXPECT_EQ(OnDisk(c.mode, c.count), c.pages) << int(c.mode) << " of " << c.count;
}

TEST(PageOrder, UndoInterleaveRestoresAnInterleave) {
    for (int n : {5, 6, 7}) {
        V after = OnDisk(OrderMode::Interleave, n);
        V undone = OnDisk(OrderMode::UndoInterleave, n);
        V restored;
        // The undo plan names positions in the interleaved file, so each is looked up there. For n
        // = 5, undone starts 1, 3, 5 and after is 1 4 2 5 3, which gives 1, 2, 3.
        for (int p : undone) restored.push_back(after[p - 1]);
        V expected(n);
        for (int i = 0; i < n; ++i) expected[i] = i + 1;
        EXPECT_EQ(restored, expected) << n;
    }
}

TEST(PageOrder, ReverseAndSwapKeepCaptionsTheOthersRenumber) {
    EXPECT_TRUE(PlanPageOrder(OrderMode::Reverse, 3, Page, kEnd).keepCaptions);
    EXPECT_TRUE(PlanPageOrder(OrderMode::SwapPairs, 3, Page, kEnd).keepCaptions);
    EXPECT_FALSE(PlanPageOrder(OrderMode::Interleave, 3, Page, kEnd).keepCaptions);
    EXPECT_FALSE(PlanPageOrder(OrderMode::Booklet, 4, Page, kEnd).keepCaptions);
}

// Type 0 forces side by side and 1 stacked, whatever the shape; 2 joins along the long edges and 3
// along the short ones. For dividing, 2 cuts across the long edge and 3 across the short one.
TEST(MergeAndDivide, LayoutsSplitsAndHalves) {
    EXPECT_EQ(MergeLayoutFor(2, 300, 200, 300, 200), MergeLayout::Stacked);     // two landscape pages
    EXPECT_EQ(MergeLayoutFor(2, 200, 300, 200, 300), MergeLayout::SideBySide);  // two portrait pages
    EXPECT_EQ(MergeLayoutFor(3, 200, 300, 200, 300), MergeLayout::Stacked);
    EXPECT_EQ(MergeLayoutFor(0, 300, 200, 300, 200), MergeLayout::SideBySide);
    EXPECT_EQ(MergeLayoutFor(1, 200, 300, 200, 300), MergeLayout::Stacked);
    EXPECT_EQ(DivideSplitFor(3, 200, 300), Split::LeftRight);  // short edge of a portrait page
    EXPECT_EQ(DivideSplitFor(2, 200, 300), Split::TopBottom);
    EXPECT_EQ(DivideSplitFor(2, 300, 200), Split::LeftRight);
    // Width 7 is cut at 7 / 2 = 3, so the second half takes the odd column. The halves share the
    // edge 3, leaving no gap or overlap.
    auto [a, b] = Halves(Split::LeftRight, 7, 4);
    EXPECT_EQ(a, (Rect{0, 0, 3, 4}));
    EXPECT_EQ(b, (Rect{3, 0, 7, 4}));
    auto [c, d] = Halves(Split::TopBottom, 7, 5);
    EXPECT_EQ(c, (Rect{0, 0, 7, 2}));
    EXPECT_EQ(d, (Rect{0, 2, 7, 5}));
}

// The third argument is the bit depth. A ".jpg" partner decides the result in either letter case,
// and the answer is lower case.
TEST(MergeAndDivide, ExtensionsAndNames) {
    EXPECT_EQ(MergedExtension(".tif", ".jpg", 1), ".jpg");
    EXPECT_EQ(MergedExtension(".tif", ".tif", 1), ".tif");
    EXPECT_EQ(MergedExtension(".tif", ".JPG", 24), ".jpg");
    EXPECT_EQ(MergedExtension(".bmp", ".tif", 1), ".tif");
    EXPECT_EQ(MergedExtension(".tif", ".tif", 8), ".jpg");  // never a ".tif" of 8 bits or more
    EXPECT_EQ(MergedExtension(".bmp", ".bmp", 24), ".bmp");
    EXPECT_EQ(AfterName(Page(3), 2), "P0000003-00002");
    EXPECT_EQ(EndName(kEnd, 12), "PZ-00012");
}

TEST(MergeAndDivide, PositionsSelectedAfterwards) {
    // Pages 3 and 4 of six merged: the merged page is page 3 with either option.
    EXPECT_EQ(MergedPositions({2}, FileOption::DeleteOriginals), V{2});
    EXPECT_EQ(MergedPositions({2}, FileOption::InsertBefore), V{2});
    // Inputs are the 0-based first pages of each pair. Every earlier merge removes one page, so 2
    // moves to 1 and 4 to 2.
    EXPECT_EQ(MergedPositions({0, 2, 4}, FileOption::DeleteOriginals), (V{0, 1, 2}));
    // With the originals kept, every earlier merge adds a page instead: 2 + 1 = 3 and 4 + 2 = 6.
    EXPECT_EQ(MergedPositions({0, 2, 4}, FileOption::InsertBefore), (V{0, 3, 6}));
    EXPECT_TRUE(MergedPositions({0}, FileOption::AppendAtEnd).empty());
    // Page 2 of three divided: pages 2 and 3 are its halves.
    EXPECT_EQ(DividedPositions({1}, FileOption::DeleteOriginals), (V{1, 2}));
    EXPECT_EQ(DividedPositions({0, 1}, FileOption::DeleteOriginals), (V{0, 1, 2, 3}));
    // The halves of page 0 take 0 and 1 and push their original to 2, so the next halves land on 3
    // and 4.
    EXPECT_EQ(DividedPositions({0, 1}, FileOption::InsertBefore), (V{0, 1, 3, 4}));
}

}  // namespace
}  // namespace docketeer::pageops
