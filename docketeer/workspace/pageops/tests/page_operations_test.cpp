// Merge, divide, page order and make-book on a temporary archive: real page
// files told apart by their grey level, the page list, failures of the file
// steps, and bookmarks that follow their pages.
#include "docketeer/workspace/pageops/page_operations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "docketeer/indexing/bookmarks/bookmark_panel.h"
#include "docketeer/store/bookmarks/bookmark_file.h"
#include "docketeer/store/bookmarks/tree_strings.h"
#include "docketeer/store/pagelist/tests/pages_fixture.h"
#include "docketeer/store/pages/page_names.h"
#include "platform/fs/testing/created_files.h"
#include "platform/fs/testing/failing_steps.h"
#include "platform/fs/testing/writing_threads.h"

namespace docketeer::pageops {
namespace {

using platform::fs::testing::FailingSteps;

// A w x h page of one level: 1-bit (level 0 black, else white) or 8-bit grey.
DibHandle Page(int w, int h, int bits, uint8_t level) {
    // Only 8-bit pages come from the fixture's maker. Every other depth falls through to the 1-bit
    // code below, so a new depth needs its own branch here.
    if (bits == 8) return testing::MakePage(w, h, 8, level);
    BITMAPINFOHEADER hdr{};
    hdr.biWidth = w;
    hdr.biHeight = h;
    hdr.biBitCount = 1;
    // 11811 pixels per metre is 300 dots per inch (300 / 0.0254), matching the 300 that Write puts
    // into the image record.
    hdr.biXPelsPerMeter = hdr.biYPelsPerMeter = 11811;
    const RGBQUAD pal[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    DibHandle dib = platform::AllocDib(hdr, pal, 2);
    platform::ScopedGlobalLock lock(dib);
    auto* p = static_cast<uint8_t*>(lock.get());
    // The fill covers whole rows with their padding, and any level but 0 gives white. Level(1) =
    // 20 and Level(2) = 40 therefore look the same on 1-bit pages, so tests that tell pages apart
    // by level need 8-bit ones.
    std::memset(p + platform::DibPixelOffset(hdr), level ? 0xFF : 0, platform::DibStride(1, w) * h);
    // The lock ends as the function returns; the handle passes to the caller, who frees it with
    // GlobalFree or a ScopedGlobal.
    return dib;
}

// SaveImage answers 1 for success. A failed ASSERT leaves only this helper: the test is marked as
// failed, but its body runs on.
void Write(const std::string& path, int w, int h, int bits, uint8_t level) {
    imageio::TImageRec rec{300, 300, Page(w, h, bits, level)};
    ASSERT_EQ(imageio::SaveImage(&rec, path), 1) << path;
    GlobalFree(rec.Dib);
}

// What a page file shows: its size and the grey level at the centres of
// its left, right, top and bottom halves (-1 when unreadable).
struct Look {
    // The defaults are what an unreadable page reports, so a check of `w` and `h` also shows that
    // the file could be decoded.
    int w = 0, h = 0, left = -1, right = -1, top = -1, bottom = -1;
};

// `yTop` counts from the top, while row 0 of the bitmap is its bottom line, hence the flip: at
// height 30, yTop 7 reads row 22.
int LevelAt(const platform::DibView& v, int x, int yTop) {
    const uint8_t* row = v.Row(v.height - 1 - yTop);
    // The leftmost pixel is the highest bit of its byte: x = 10 is in byte 1, shifted right by 7 -
    // 2 = 5. The bit is only a palette index, and blue can stand for the grey level because red,
    // green and blue are equal in a grey.
    if (v.bitCount == 1) return (row[x / 8] >> (7 - x % 8)) & 1 ? v.palette[1].rgbBlue : v.palette[0].rgbBlue;
    if (v.bitCount == 8) return v.palette[row[x]].rgbBlue;
    // Deeper pixels hold their colour directly with blue as the first byte: at 24 bits x = 10
    // starts at byte 30.
    return row[x * (v.bitCount / 8)];
}

Look LookAt(const std::string& path) {
    Look l;
    imageio::TImageRec rec;
    // A result of 0 or less counts as unreadable. The record is not touched again, and the caller
    // gets the default Look.
    if (imageio::LoadFile(path, &rec, 0) <= 0) return l;
    {
        // The inner block ends the lock before GlobalFree releases the memory it points into.
        platform::ScopedGlobalLock lock(rec.Dib);
        platform::DibView v;
        if (v.Open(lock.get(), lock.size())) {
            l.w = v.width;
            l.h = v.height;
            // Quarter points hit the middle of each half. On two 40 x 30 pages merged to 80 x 30,
            // x = 20 and x = 60 are the centres of the two originals, far from the seam, where
            // JPEG may blend the levels.
            l.left = LevelAt(v, v.width / 4, v.height / 2);
            l.right = LevelAt(v, 3 * v.width / 4, v.height / 2);
            l.top = LevelAt(v, v.width / 2, v.height / 4);
            l.bottom = LevelAt(v, v.width / 2, 3 * v.height / 4);
        }
    }
    GlobalFree(rec.Dib);
    return l;
}

// Test levels lie 20 apart, so a tolerance of 3 absorbs JPEG's loss without taking one page for
// its neighbour.
bool Near(int a, int b) { return std::abs(a - b) <= 3; }

// Tests write page files straight into the folder of `file_`, call Show so that the manager and
// its list take them in, run a PageOperations on `*mgr_`, and then judge the result by reading the
// folder again. Positions passed to operations and found in `select` count from 0; page numbers in
// PathOf, Level and file names count from 1.
class PageOpsTest : public testing::PagesTest {
protected:
    void SetUp() override {
        PagesTest::SetUp();
        // A fatal failure in the base SetUp returns only from that call, so it is asked for here
        // before the folder and file are made on top of it.
        if (HasFatalFailure()) return;
        file_ = File(Folder("F"), "A");
    }
    // Pages 1..n of level 20 * page, `w` x `h`, 8-bit ".jpg" unless told.
    void MakePages(int n, int w = 40, int h = 30, const char* ext = ".jpg", int bits = 8) {
        for (int i = 1; i <= n; ++i) Write(Dir(file_) + mgr_->PageFileName(i) + ext, w, h, bits, Level(i));
        Show();
    }
    // Fits a byte up to page 12 (240); page 13 would wrap to 4 and no longer be told apart by the
    // rule of 20 per page.
    static uint8_t Level(int page) { return static_cast<uint8_t>(20 * page); }
    void Show() {
        // The tests change files without the manager knowing, so the node is shown afresh before
        // an operation works with positions in the list.
        mgr_->Pages().ForgetShownType();
        mgr_->ShowNode(file_, nullptr);
    }
    std::string PathOf(int page) {
        // Looks the page up by number with whatever extension it has now, since a merge may change
        // it. The dot keeps a longer name that merely begins with the same number from matching.
        // The answer is empty when there is no such page.
        for (const std::string& n : Names(file_))
            if (n.rfind(mgr_->PageFileName(page) + ".", 0) == 0) return Dir(file_) + n;
        return {};
    }
    // The level of each page in page order (its left half for merged ones).
    std::vector<int> Levels() {
        std::vector<int> out;
        for (const std::string& n : Names(file_)) out.push_back(LookAt(Dir(file_) + n).left);
        return out;
    }
    std::vector<int> ExpectedLevels(std::initializer_list<int> pages) {
        std::vector<int> out;
        for (int p : pages) out.push_back(Level(p));
        return out;
    }
    // True when each page's level is within JPEG's error of the expected.
    ::testing::AssertionResult LevelsAre(std::initializer_list<int> pages) {
        // The sizes are compared first, so the loop cannot run past the shorter vector; it stops
        // at the first page that is off.
        const std::vector<int> got = Levels(), want = ExpectedLevels(pages);
        bool ok = got.size() == want.size();
        for (size_t i = 0; ok && i < got.size(); ++i) ok = Near(got[i], want[i]);
        if (ok) return ::testing::AssertionSuccess();
        std::string text;
        // The division truncates: a JPEG level of 59, accepted as page 3, prints as 2. Read the
        // numbers in a failure message with that in mind.
        for (int g : got) text += std::to_string(g / 20) + " ";
        return ::testing::AssertionFailure() << "pages by level/20: " << text;
    }
    // The list shows the disk: one item per page, numbered 1.., extensions as on disk.
    void ExpectListShowsDisk() {
        const std::vector<std::string> names = Names(file_);
        // Fatal, because the loop below indexes `names` by list position and needs both to be
        // equally long.
        ASSERT_EQ(list_.Count(), static_cast<int>(names.size()));
        for (int i = 0; i < list_.Count(); ++i) {
            EXPECT_EQ(list_.Item(i).Sub(pagelist::kSubPageNumber), std::to_string(i + 1));
            EXPECT_EQ(mgr_->PagePath(i), Dir(file_) + names[i]);
        }
    }

    // Set in SetUp; Dir(file_) is the folder that the tests fill, empty and read back.
    archive::TreeNode* file_ = nullptr;
};

// Positions 2 and 3 are pages 3 and 4 of six. Deleting the originals leaves 6 - 2 + 1 = 5 pages
// with the merged one third; the two options that keep them give 7, with the merged page just
// before its originals or at the very end.
TEST_F(PageOpsTest, MergeOptionsPlaceTheMergedPage) {
    struct Case {
        FileOption option;
        int pages;
        int mergedPage;  // from 1
        std::initializer_list<int> others;
        std::vector<int> selected;
    };
    const Case cases[] = {
        {FileOption::DeleteOriginals, 5, 3, {1, 2, 0, 5, 6}, {2}},
        {FileOption::InsertBefore, 7, 3, {1, 2, 0, 3, 4, 5, 6}, {2}},
        {FileOption::AppendAtEnd, 7, 7, {1, 2, 3, 4, 5, 6, 0}, {6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.option));
        // The cases share one folder, so it is emptied before each; leftovers would shift the page
        // numbers.
        for (const std::string& n : Names(file_)) std::filesystem::remove(Dir(file_) + n);
        MakePages(6);
        PageOperations ops(*mgr_);
        PageOpReport r = ops.Merge({2, 3}, 0, c.option, nullptr);
        EXPECT_EQ(ReportText(r), "");
        ASSERT_EQ(Names(file_).size(), size_t(c.pages));
        const Look merged = LookAt(PathOf(c.mergedPage));
        EXPECT_EQ(merged.w, 80);
        EXPECT_EQ(merged.h, 30);
        // Type 0 sets the pages side by side in the order of their positions: page 3 (level 60) on
        // the left, page 4 (level 80) on the right.
        EXPECT_TRUE(Near(merged.left, Level(3)) && Near(merged.right, Level(4))) << merged.left << " " << merged.right;
        // The others keep their order around it (0 marks the merged page).
        std::vector<int> levels = Levels(), want;
        // Levels reads the left half, so the merged page appears with the level of page 3. For
        // AppendAtEnd the expected row is 20 40 60 80 100 120 60.
        for (int p : c.others) want.push_back(p ? Level(p) : Level(3));
        ASSERT_EQ(levels.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) EXPECT_TRUE(Near(levels[i], want[i])) << i;
        EXPECT_EQ(r.select, c.selected);
        ExpectListShowsDisk();
    }
}

// Types 0 and 1 fix the direction, side by side or stacked. Types 2 and 3 take it from the page's
// shape, joining along the long or the short edge: two 30 x 40 pages become 60 x 40 with type 2
// and 30 x 80 with type 3. In these cases the result stays ".tif" only when both pages are 1-bit
// ".tif"; one grey page is enough for ".jpg".
TEST_F(PageOpsTest, MergeLayoutAndExtension) {
    struct Case {
        int type;
        int w, h;  // both pages
        int bitsA, bitsB;
        const char *extA, *extB, *merged;
        int mergedW, mergedH;
    };
    const Case cases[] = {
        {2, 40, 30, 8, 8, ".jpg", ".jpg", ".jpg", 40, 60},  // long edge, landscape: one above the other
        {2, 30, 40, 8, 8, ".jpg", ".jpg", ".jpg", 60, 40},  // long edge, portrait: side by side
        {3, 30, 40, 8, 8, ".jpg", ".jpg", ".jpg", 30, 80},  // short edge, portrait: stacked
        {1, 40, 30, 8, 8, ".jpg", ".jpg", ".jpg", 40, 60},
        {0, 40, 30, 1, 8, ".tif", ".jpg", ".jpg", 80, 30},
        {0, 40, 30, 1, 1, ".tif", ".tif", ".tif", 80, 30},
        {0, 40, 30, 8, 8, ".tif", ".tif", ".jpg", 80, 30},  // grey is never stored as ".tif"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + c.extA + c.extB);
        for (const std::string& n : Names(file_)) std::filesystem::remove(Dir(file_) + n);
        Write(Dir(file_) + "P0000001" + c.extA, c.w, c.h, c.bitsA, 200);
        Write(Dir(file_) + "P0000002" + c.extB, c.w, c.h, c.bitsB, 200);
        Show();
        PageOperations ops(*mgr_);
        ops.Merge({0, 1}, c.type, FileOption::DeleteOriginals, nullptr);
        // Comparing the whole list checks three things at once: both originals are gone, the
        // merged page is numbered 1, and it has the expected extension.
        ASSERT_EQ(Names(file_), std::vector<std::string>{std::string("P0000001") + c.merged});
        const Look l = LookAt(Dir(file_) + Names(file_)[0]);
        EXPECT_EQ(l.w, c.mergedW);
        EXPECT_EQ(l.h, c.mergedH);
    }
}

TEST_F(PageOpsTest, FiveSelectedPagesMakeTwoMergedAndKeepTheFifth) {
    MakePages(5);
    PageOperations ops(*mgr_);
    // Pages are paired in order, (1, 2) and (3, 4), and the fifth has no partner. It stays as it
    // is, becomes page 3, and is not in `select`, which holds only the merged pages.
    PageOpReport r = ops.Merge({0, 1, 2, 3, 4}, 0, FileOption::DeleteOriginals, nullptr);
    ASSERT_EQ(Names(file_).size(), 3u);
    EXPECT_TRUE(LevelsAre({1, 3, 5}));
    EXPECT_TRUE(Near(LookAt(PathOf(2)).right, Level(4)));
    EXPECT_EQ(r.select, (std::vector<int>{0, 1}));
}

// One of three pages is cut in two: 3 - 1 + 2 = 4 pages when the original goes, 5 when it stays.
// `leftRight` is the cut expected from the type. On a 30 x 40 page type 3 halves the short edge,
// giving 15 x 40, and type 2 the long edge, giving 30 x 20.
TEST_F(PageOpsTest, DivideOptionsAndSplits) {
    struct Case {
        int type;
        FileOption option;
        int w, h;
        bool leftRight;
        int pages;
        std::vector<int> selected;
    };
    const Case cases[] = {
        {0, FileOption::DeleteOriginals, 40, 30, true, 4, {1, 2}},
        {1, FileOption::InsertBefore, 40, 30, false, 5, {1, 2}},
        {3, FileOption::DeleteOriginals, 30, 40, true, 4, {1, 2}},   // short edge of a portrait page
        {2, FileOption::DeleteOriginals, 30, 40, false, 4, {1, 2}},  // long edge of a portrait page
        {0, FileOption::AppendAtEnd, 40, 30, true, 5, {3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        for (const std::string& n : Names(file_)) std::filesystem::remove(Dir(file_) + n);
        // Page 2 is white on its left (top) half and black on the other.
        MakePages(3, c.w, c.h);
        imageio::TImageRec rec{300, 300, Page(c.w, c.h, 8, 255)};
        {
            platform::ScopedGlobalLock lock(rec.Dib);
            platform::DibView v;
            ASSERT_TRUE(v.Open(lock.get(), lock.size()));
            // `y` counts from the top while rows are stored from the bottom, hence c.h - 1 - y;
            // without the flip the black half of a top and bottom cut would come out first.
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x)
                    if (c.leftRight ? x >= c.w / 2 : y >= c.h / 2) const_cast<uint8_t*>(v.Row(c.h - 1 - y))[x] = 0;
        }
        // MakePages has already written a plain page 2; it gives way to the two-coloured one
        // before Show reads the folder.
        std::filesystem::remove(PathOf(2));
        ASSERT_EQ(imageio::SaveImage(&rec, Dir(file_) + "P0000002.jpg"), 1);
        GlobalFree(rec.Dib);
        Show();
        PageOperations ops(*mgr_);
        PageOpReport r = ops.Divide({1}, c.type, c.option, false, nullptr);
        EXPECT_EQ(ReportText(r), "");
        ASSERT_EQ(Names(file_).size(), size_t(c.pages));
        // Number of the page holding the first half. Appended halves are the last two, pages 4 and
        // 5 of 5; otherwise they begin at page 2, where the original stood.
        const int first = c.option == FileOption::AppendAtEnd ? c.pages - 1 : 2;
        const Look a = LookAt(PathOf(first)), b = LookAt(PathOf(first + 1));
        EXPECT_EQ(a.w, c.leftRight ? c.w / 2 : c.w);
        EXPECT_EQ(a.h, c.leftRight ? c.h : c.h / 2);
        // After a correct cut each half has a single level, so its left sample will do for both
        // directions of cut.
        EXPECT_TRUE(Near(a.left, 255) && Near(b.left, 0)) << a.left << " " << b.left;
        EXPECT_TRUE(Near(LookAt(PathOf(1)).left, Level(1)));
        // The last page is the black second half when the halves were appended, and otherwise the
        // old page 3, pushed back but unchanged.
        EXPECT_TRUE(Near(LookAt(PathOf(c.pages)).left, c.option == FileOption::AppendAtEnd ? 0 : Level(3)));
        EXPECT_EQ(r.select, c.selected);
        ExpectListShowsDisk();
    }
}

// The halves are decoded, cut and encoded on worker threads; the calling
// thread (the window's) only puts them into place.
TEST_F(PageOpsTest, DivideEncodesTheHalvesOffTheCallingThread) {
    MakePages(6, 80, 60);
    platform::fs::testing::WritingThreads steps;
    PageOperations ops(*mgr_, steps);
    // Positions 0, 2 and 4 are pages 1, 3 and 5. Each gives two pages in place of one, so 6 pages
    // become 9, and as the pages are of one level both halves repeat it: 1 1 2 3 3 4 5 5 6.
    const PageOpReport r = ops.Divide({0, 2, 4}, 0, FileOption::DeleteOriginals, false, nullptr);
    EXPECT_EQ(ReportText(r), "");
    EXPECT_EQ(Names(file_).size(), 9u);
    // Without this check the next one would also pass if no write had been recorded at all.
    EXPECT_FALSE(steps.Threads().empty());
    EXPECT_EQ(steps.Threads().count(std::this_thread::get_id()), 0u);
    EXPECT_TRUE(LevelsAre({1, 1, 2, 3, 3, 4, 5, 5, 6}));
    ExpectListShowsDisk();
}

TEST_F(PageOpsTest, UnreadablePagesStayAndAreListedOnce) {
    MakePages(4);
    std::filesystem::remove(PathOf(2));
    // The name is a proper page name, so the page is listed and can be selected, but its contents
    // cannot be decoded.
    std::ofstream(Dir(file_) + "P0000002.jpg") << "not an image";
    PageOperations ops(*mgr_);
    PageOpReport r = ops.Merge({0, 1, 2, 3}, 0, FileOption::DeleteOriginals, nullptr);
    // A pair is merged whole or not at all: page 2 cannot be read, so page 1 stays too and both
    // are reported, by page number and not by position. Pages 3 and 4 still merge, into page 3,
    // which is position 2 in `select`.
    EXPECT_EQ(r.untouched, (std::vector<std::string>{"1", "2"}));
    EXPECT_NE(ReportText(r).find("1、2"), std::string::npos);
    ASSERT_EQ(Names(file_).size(), 3u);
    EXPECT_EQ(platform::testing::ReadText(PathOf(2)), "not an image");
    EXPECT_TRUE(Near(LookAt(PathOf(1)).left, Level(1)));
    EXPECT_TRUE(Near(LookAt(PathOf(3)).right, Level(4)));
    EXPECT_EQ(r.select, (std::vector<int>{2}));

    Show();
    // Position 1 is still the unreadable page 2, so nothing is cut and the folder keeps its 3
    // pages.
    r = ops.Divide({1}, 0, FileOption::DeleteOriginals, false, nullptr);
    EXPECT_EQ(r.untouched, std::vector<std::string>{"2"});
    EXPECT_EQ(Names(file_).size(), 3u);
}

TEST_F(PageOpsTest, FailedWritesKeepTheOriginalsAndLeaveNoFile) {
    for (FailingSteps::Step step : {FailingSteps::Step::kCreate, FailingSteps::Step::kRename}) {
        for (const std::string& n : Names(file_)) std::filesystem::remove(Dir(file_) + n);
        MakePages(3);
        // Taken with Listing rather than Names, so that any file left beside the pages shows up in
        // the comparison as well.
        const std::vector<std::string> before = platform::testing::Listing(Dir(file_));
        FailingSteps failing(step);
        PageOperations ops(*mgr_, failing);
        PageOpReport m = ops.Merge({0, 1}, 0, FileOption::DeleteOriginals, nullptr);
        // Page 3 is still at position 2 only because the failed merge before it changed nothing. A
        // single listing afterwards then covers both operations.
        PageOpReport d = ops.Divide({2}, 0, FileOption::DeleteOriginals, false, nullptr);
        EXPECT_EQ(m.untouched.size(), 2u);
        EXPECT_EQ(d.untouched.size(), 1u);
        EXPECT_EQ(platform::testing::Listing(Dir(file_)), before);
        EXPECT_TRUE(LevelsAre({1, 2, 3}));
    }
}

TEST_F(PageOpsTest, ANameInTheWayIsNeverReplaced) {
    MakePages(3);
    // A page left under the merged page's name by an earlier stopped run.
    std::ofstream(Dir(file_) + "P0000000-00001.tif") << "left over";
    PageOperations ops(*mgr_);
    ops.Merge({0, 1}, 0, FileOption::InsertBefore, nullptr);
    bool kept = false;
    // Searched by contents, since the left-over file may have been given another page number by
    // now.
    for (const std::string& n : Names(file_)) kept = kept || platform::testing::ReadText(Dir(file_) + n) == "left over";
    EXPECT_TRUE(kept);
    // Three originals, the merged page and the left-over file: InsertBefore deletes none of them.
    EXPECT_EQ(Names(file_).size(), 5u);
}

// Bookmarks on disk follow merge, divide and order inside each operation,
// with no bookmark panel open.
TEST_F(PageOpsTest, BookmarksFollowTheirPages) {
    // The lines alternate between a title and the page it points to: "a" with page 1 up to "f"
    // with page 6.
    auto writeMarks = [&] {
        bookmarks::TMyTntTreeStrings s;
        for (int p = 1; p <= 6; ++p) {
            s.Lines().push_back(std::string(1, char('a' + p - 1)));
            s.Lines().push_back(mgr_->PageFileName(p));
        }
        s.SaveToFile(bookmarks::BookmarkFileOfFolder(Dir(file_)));
    };
    // Reads the file from disk again, so only what an operation has really saved counts. A target
    // such as "P0000003" loses its first letter and atoi drops the zeros, giving "c=3"; a bookmark
    // without a target shows "-".
    auto marks = [&] {
        bookmarks::BookmarkTree tree;
        bookmarks::LoadBookmarkFile(tree, bookmarks::BookmarkFileOfFolder(Dir(file_)));
        std::string out;
        for (const bookmarks::BookmarkNode* n : tree.InTreeOrder())
            out += n->Title() + "=" +
                   (n->HasTarget() ? std::to_string(std::atoi(n->Target().substr(1).c_str())) : "-") + " ";
        return out;
    };
    MakePages(6);
    writeMarks();
    PageOperations ops(*mgr_);
    ops.Merge({2, 3}, 0, FileOption::DeleteOriginals, nullptr);
    // Pages 3 and 4 became one, so c and d share page 3, and e and f move down by one.
    EXPECT_EQ(marks(), "a=1 b=2 c=3 d=3 e=4 f=5 ");
    ops.Divide({0}, 0, FileOption::DeleteOriginals, false, nullptr);
    // Page 1 became pages 1 and 2. Its bookmark stays with the first half, and the later ones move
    // up by one.
    EXPECT_EQ(marks(), "a=1 b=3 c=4 d=4 e=5 f=6 ");
    ops.Order(OrderMode::Reverse, nullptr);
    // There are six pages again, and reversing sends page p to 7 - p: b goes from 3 to 4, and c
    // and d together from 4 to 3.
    EXPECT_EQ(marks(), "a=6 b=4 c=3 d=3 e=2 f=1 ");
}

// Expected page orders, written from what each order means.
std::vector<int> Expected(OrderMode mode, int n) {
    // Entry i is the old position of the page that ends up at position i. For n = 5, SwapPairs
    // gives 1 0 3 2 4, where the last page has no partner and stays.
    std::vector<int> out;
    switch (mode) {
        case OrderMode::Reverse:
            for (int i = n - 1; i >= 0; --i) out.push_back(i);
            break;
        case OrderMode::SwapPairs:
            for (int i = 0; i < n; ++i) out.push_back(i % 2 ? i - 1 : i + 1 < n ? i + 1 : i);
            break;
        case OrderMode::Interleave: {
            // The first half takes the extra page of an odd count. For n = 5, h is 3 and the order
            // is 0 3 1 4 2; UndoInterleave, 0 2 4 1 3, brings that back to 0 1 2 3 4.
            const int h = (n + 1) / 2;
            for (int i = 0; i < h; ++i) {
                out.push_back(i);
                if (h + i < n) out.push_back(h + i);
            }
            break;
        }
        case OrderMode::UndoInterleave:
            for (int i = 0; i < n; i += 2) out.push_back(i);
            for (int i = 1; i < n; i += 2) out.push_back(i);
            break;
        // Booklet is not among the modes the orders test runs. Its empty answer would fail that
        // test's size check for any n above 0.
        case OrderMode::Booklet:
            break;
    }
    return out;
}

TEST_F(PageOpsTest, OrdersOfZeroToNinePagesOnDiskAndInTheList) {
    for (OrderMode mode : {OrderMode::Reverse, OrderMode::SwapPairs, OrderMode::Interleave, OrderMode::UndoInterleave})
        for (int n = 0; n <= 9; ++n) {
            SCOPED_TRACE(std::to_string(static_cast<int>(mode)) + " x " + std::to_string(n));
            for (const std::string& name : Names(file_)) std::filesystem::remove(Dir(file_) + name);
            std::vector<std::string> names;
            // Every third page is a ".jpg", so the test also shows that a page keeps its own
            // extension when its number changes.
            for (int i = 1; i <= n; ++i) names.push_back(mgr_->PageFileName(i) + (i % 3 ? ".tif" : ".jpg"));
            // These files hold text, "page:" and their first name, instead of an image. Ordering
            // only moves files, and the text tells afterwards where each came from.
            Pages(file_, names, "page");
            Show();
            PageOperations ops(*mgr_);
            OrderReport r = ops.Order(mode, nullptr);
            EXPECT_TRUE(r.completed && r.renumbered);
            const std::vector<std::string> now = Names(file_);
            const std::vector<int> want = Expected(mode, n);
            ASSERT_EQ(now.size(), want.size());
            for (int i = 0; i < n; ++i) {
                EXPECT_EQ(platform::testing::ReadText(Dir(file_) + now[i]), "page:" + names[want[i]]) << i;
                // Only the eight characters of the number are compared, because the extension
                // travels with the page.
                EXPECT_EQ(now[i].substr(0, 8), mgr_->PageFileName(i + 1));
            }
            ExpectListShowsDisk();
        }
}

// Fails the no-replace rename onto one name; everything else goes through.
class FailRenameTo : public platform::fs::FileSteps {
public:
    explicit FailRenameTo(std::string part) : part_(std::move(part)) {}
    int RenameNoReplace(const std::string& from, const std::string& to) const override {
        // Matches any part of the target path, so give a name specific enough to hit one file.
        // errno is set as a real failed rename would set it.
        if (to.find(part_) != std::string::npos) {
            errno = EACCES;
            return -1;
        }
        return FileSteps::RenameNoReplace(from, to);
    }

private:
    std::string part_;
};

// A rename that fails half-way undoes the order: the old order stays whole.
TEST_F(PageOpsTest, OrderUndoneAtAFailedRenameAndTheListShowsTheDisk) {
    std::vector<std::string> names;
    for (int i = 1; i <= 5; ++i) names.push_back(mgr_->PageFileName(i) + ".tif");
    FailRenameTo failing(mgr_->PageFileName(2) + ".tif");
    // The manager carries file steps of its own, so it is made anew with the failing ones before
    // the pages are shown and before PageOperations takes a reference to it.
    MakeManager(failing);
    Pages(file_, names, "page");
    Show();
    PageOperations ops(*mgr_);
    OrderReport r = ops.Order(OrderMode::Reverse, nullptr);
    EXPECT_FALSE(r.completed);
    EXPECT_NE(ReportText(r).find("已全部撤销"), std::string::npos) << ReportText(r);
    std::vector<std::string> contents;
    // The names would be P0000001 to P0000005 with or without the new order; only the contents
    // show that each page is back in its place.
    for (const std::string& n : Names(file_)) contents.push_back(platform::testing::ReadText(Dir(file_) + n));
    EXPECT_EQ(contents, (std::vector<std::string>{"page:P0000001.tif", "page:P0000002.tif", "page:P0000003.tif",
                                                  "page:P0000004.tif", "page:P0000005.tif"}));
    ExpectListShowsDisk();
}

TEST_F(PageOpsTest, MakeBookOfFourSidesGivesEightPagesInReadingOrder) {
    // Four landscape sides; each half is told apart by its level: side s has
    // level 40 s on its left half and 40 s + 20 on its right.
    for (int s = 0; s < 4; ++s) {
        imageio::TImageRec rec{300, 300, Page(40, 30, 8, 0)};
        {
            platform::ScopedGlobalLock lock(rec.Dib);
            platform::DibView v;
            ASSERT_TRUE(v.Open(lock.get(), lock.size()));
            // Side s gets 40 s + 20 on its left half and 40 s + 40 on its right, so half h,
            // counted from 0 over all sides, has level 20 (h + 1): side 3 gives 140 and 160. Only
            // columns differ, so the row order does not matter here.
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 40; ++x)
                    const_cast<uint8_t*>(v.Row(y))[x] = static_cast<uint8_t>(40 * s + (x >= 20 ? 20 : 0) + 20);
        }
        ASSERT_EQ(imageio::SaveImage(&rec, Dir(file_) + mgr_->PageFileName(s + 1) + ".jpg"), 1);
        GlobalFree(rec.Dib);
    }
    Show();
    // The single-page view keeps one page selected: every page is divided still.
    list_.ClearSelection();
    list_.SetSelected(1, true);
    PageOperations ops(*mgr_);
    PageOperations::BookReport r = ops.MakeBook(nullptr);
    EXPECT_FALSE(r.oddCount);
    EXPECT_EQ(ReportText(r.divide) + ReportText(r.order), "");
    // Halves h0..h7 (level 20 (h + 1)) in reading order h1 h2 h5 h6 h7 h4 h3 h0.
    EXPECT_TRUE(LevelsAre({2, 3, 6, 7, 8, 5, 4, 1}));
    ExpectListShowsDisk();
}

TEST_F(PageOpsTest, MakeBookTurnsPortraitSidesAndRefusesAnOddCount) {
    MakePages(3, 30, 40);
    const std::vector<std::string> before = platform::testing::Listing(Dir(file_));
    PageOperations ops(*mgr_);
    // Three sides cannot make a book. The count is refused before any page is divided, as the
    // unchanged listing shows.
    EXPECT_TRUE(ops.MakeBook(nullptr).oddCount);
    EXPECT_EQ(platform::testing::Listing(Dir(file_)), before);

    std::filesystem::remove(PathOf(3));
    Show();
    PageOperations::BookReport r = ops.MakeBook(nullptr);
    // Two sides are left, and each gives two pages.
    ASSERT_EQ(Names(file_).size(), 4u);
    // Portrait 30 x 40 sides turned to landscape, then halved: 20 x 30 each.
    const Look l = LookAt(PathOf(1));
    EXPECT_EQ(l.w, 20);
    EXPECT_EQ(l.h, 30);
}

// A new page takes the format its name's extension picks, as SaveImage would
// write it, in any case of the extension; another extension writes nothing,
// and a name in use is never written over.
TEST_F(PageOpsTest, SaveNewPageWritesTheFormatItsExtensionPicks) {
    const std::string dir = Dir(file_);
    struct Case {
        const char* name;
        int bits;
        bool saved;
    };
    // Only ".tif", ".jpg" and ".bmp" are taken, in any case; the longer spellings ".jpeg" and
    // ".tiff" are refused like an unknown one. The depth does not matter: an 8-bit ".TIF" and a
    // 1-bit ".Jpg" are both saved.
    const Case cases[] = {
        {"a.tif", 1, true}, {"b.TIF", 8, true},  {"c.jpg", 8, true},   {"d.Jpg", 1, true},   {"e.bmp", 8, true},
        {"f.BMP", 1, true}, {"g.png", 8, false}, {"h.jpeg", 8, false}, {"i.tiff", 1, false}, {"noext", 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A width of 41 fills neither whole bytes at 1 bit nor whole 4-byte units at 8 bits, so
        // the rows have padding that the encoders must skip.
        imageio::TImageRec rec{300, 300, Page(41, 23, c.bits, 0)};
        // Frees the bitmap at the end of each round, also when `continue` or a failed ASSERT
        // leaves it early.
        platform::ScopedGlobal owner(rec.Dib);
        const std::vector<std::string> before = platform::testing::Listing(dir);
        EXPECT_EQ(SaveNewPage(rec, dir + c.name), c.saved);
        if (!c.saved) {
            EXPECT_EQ(platform::testing::Listing(dir), before);
            continue;
        }
        // The extension is copied as spelled, so SaveImage chooses by the same text and the two
        // files can be compared byte for byte.
        const std::string reference = dir + "reference" + std::string(pages::Extension(c.name));
        ASSERT_EQ(imageio::SaveImage(&rec, reference), 1);
        EXPECT_EQ(platform::testing::ReadText(dir + c.name), platform::testing::ReadText(reference));
        std::filesystem::remove(reference);
        // Written once: the name in use now refuses a second page.
        EXPECT_FALSE(SaveNewPage(rec, dir + c.name));
    }
}

// Each new page is written once, under the operation's one work name, made
// through its file steps and renamed into place: nothing else is made beside
// the pages. On a full disk the operation changes nothing.
TEST_F(PageOpsTest, NewPagesAreWrittenOnceUnderTheirWorkNames) {
    using platform::fs::testing::CountingSteps;
    using platform::fs::testing::CreatedFiles;
    using platform::fs::testing::FullUnder;
    const struct {
        const char* name;
        std::function<std::string(PageOperations&)> run;  // the operator's message
    } operations[] = {
        {"merge",
         [](PageOperations& ops) {
             return ReportText(ops.Merge({0, 1}, 0, FileOption::DeleteOriginals, nullptr));
         }},
        {"divide",
         [](PageOperations& ops) { return ReportText(ops.Divide({1}, 0, FileOption::InsertBefore, false, nullptr)); }},
        {"make-book",
         [](PageOperations& ops) {
             const PageOperations::BookReport r = ops.MakeBook(nullptr);
             return ReportText(r.divide) + ReportText(r.order);
         }},
    };
    const struct {
        const char* ext;
        int bits;
    } depths[] = {{".tif", 1}, {".jpg", 8}};
    for (const auto& op : operations)
        for (const auto& depth : depths) {
            SCOPED_TRACE(std::string(op.name) + depth.ext);
            for (const std::string& n : Names(file_)) std::filesystem::remove(Dir(file_) + n);
            // Four pages, because make-book refuses an odd count and would then write nothing.
            MakePages(4, 40, 30, depth.ext, depth.bits);
            {
                CountingSteps steps;
                // Watches the folder itself, while `steps` records only what goes through it. It
                // starts after MakePages, so the test's own files are not counted.
                CreatedFiles made({Dir(file_)});
                ASSERT_TRUE(made.Watching(1));
                PageOperations ops(*mgr_, steps);
                EXPECT_EQ(op.run(ops), "");
                std::vector<std::string> throughSteps = steps.Created();
                // Made on worker threads: in any order.
                std::vector<std::string> seen = made.Take();
                std::sort(seen.begin(), seen.end());
                std::sort(throughSteps.begin(), throughSteps.end());
                // Two empty lists would be equal too, so first make sure that something was
                // written.
                EXPECT_FALSE(throughSteps.empty());
                // Sorting keeps duplicates, so a file made twice, or made without the file steps,
                // breaks the equality.
                EXPECT_EQ(seen, throughSteps);
                for (const std::string& n : platform::testing::Listing(Dir(file_)))
                    EXPECT_FALSE(platform::fs::IsPendingName(n)) << n;
            }
            // The first run has changed the folder, so the full-disk run starts again from four
            // fresh pages.
            for (const std::string& n : Names(file_)) std::filesystem::remove(Dir(file_) + n);
            MakePages(4, 40, 30, depth.ext, depth.bits);
            // Maps each name to a hash of its contents, so a renamed, rewritten, missing or extra
            // file shows as a difference.
            const auto pages = [this] {
                std::map<std::string, size_t> bytes;
                for (const std::string& n : platform::testing::Listing(Dir(file_)))
                    bytes[n] = std::hash<std::string>()(platform::testing::ReadText(Dir(file_) + n));
                return bytes;
            };
            const std::map<std::string, size_t> before = pages();
            FullUnder full(Dir(file_));
            PageOperations ops(*mgr_, full);
            // The operator must be told: a full disk may not pass as a silent success.
            EXPECT_NE(op.run(ops), "");
            EXPECT_EQ(pages(), before);
            ExpectListShowsDisk();
        }
}

}  // namespace
}  // namespace docketeer::pageops
