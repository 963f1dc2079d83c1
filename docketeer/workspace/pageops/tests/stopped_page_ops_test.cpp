// Merge, divide, page order and make-book stopped at every file step, and
// their recovery at the next start stopped again at every step (see
// store/pagelist/tests/stopped_runs.h): the file holds its old pages or its
// new ones, never both or a half, bookmarks target their pages, thumbnails
// are right or gone, nothing is left over. And the faults these operations
// had with single pages.
#include <gtest/gtest.h>

#include <cstring>

#include "docketeer/indexing/bookmarks/bookmark_panel.h"
#include "docketeer/indexing/bookmarks/testing/fake_pages.h"
#include "docketeer/store/pagelist/tests/stopped_runs.h"
#include "docketeer/workspace/pageops/page_operations.h"
#include "lumenar/lumenar.h"
#include "platform/dib/dib.h"

namespace docketeer::pageops {
namespace {

namespace fs = std::filesystem;
using testing::Listing;
using testing::ReadText;
using testing::Strings;
using testing::WriteText;

// A w x h 8-bit grey page: level `left` on its left half, `right` on its
// right half, and black in a 4 x 4 block at its top-left corner when marked.
void WritePage(const std::string& path, int w, int h, int left, int right, bool marked = false) {
    DibHandle dib = testing::MakePage(w, h, 8, 0);
    {
        platform::ScopedGlobalLock lock(dib);
        platform::DibView v;
        ASSERT_TRUE(v.Open(lock.get(), lock.size()));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool mark = marked && x < 4 && y < 4;  // y from the top
                const_cast<uint8_t*>(v.Row(h - 1 - y))[x] = static_cast<uint8_t>(mark ? 0 : x < w / 2 ? left : right);
            }
    }
    imageio::TImageRec rec{300, 300, dib};
    ASSERT_EQ(imageio::SaveImage(&rec, path), 1) << path;
    GlobalFree(dib);
}

// What a page shows: "WxH:left/right" with levels in steps of 20 (JPEG's
// error rounded away).
std::string Look(const std::string& path, bool* markedTopLeft = nullptr) {
    imageio::TImageRec rec;
    if (imageio::LoadFile(path, &rec, 0) <= 0) return "unreadable";
    std::string out;
    {
        platform::ScopedGlobalLock lock(rec.Dib);
        platform::DibView v;
        if (v.Open(lock.get(), lock.size())) {
            auto at = [&](int x, int y) {
                const uint8_t* row = v.Row(v.height - 1 - y);
                return v.bitCount == 8 ? v.palette[row[x]].rgbBlue : row[x * (v.bitCount / 8)];
            };
            const int left = (at(v.width / 4, v.height / 2) + 10) / 20,
                      right = (at(3 * v.width / 4, v.height / 2) + 10) / 20;
            out = std::to_string(v.width) + "x" + std::to_string(v.height) + ":" + std::to_string(left) + "/" +
                  std::to_string(right);
            if (markedTopLeft) *markedTopLeft = at(1, 1) < 60 && at(v.width - 2, v.height - 2) > 60;
        }
    }
    GlobalFree(rec.Dib);
    return out;
}

class StoppedPageOps : public testing::StoppedRunsTest {
protected:
    // Pages 1..n of A: 40 x 30, level 20 * page on both halves, each with a
    // thumbnail and a bookmark "p<n>".
    void Make(int n, int w = 40, int h = 30) {
        for (int i = 1; i <= n; ++i) {
            const std::string path = Dir(a_) + mgr_->PageFileName(i) + ".jpg";
            WritePage(path, w, h, 20 * i, 20 * i);
            WriteText(mgr_->ThumbnailPath(path), "thumb of " + ReadText(path));
        }
        bookmarks::TMyTntTreeStrings s;
        for (int i = 1; i <= n; ++i) {
            s.Lines().push_back("p" + std::to_string(i));
            s.Lines().push_back(mgr_->PageFileName(i));
        }
        s.SaveToFile(BookmarkFile(a_));
    }
    Strings Looks() {
        Strings out;
        for (const std::string& n : Names(a_)) out.push_back(Look(Dir(a_) + n));
        return out;
    }
    // Title -> page number of A's bookmarks ("" for none).
    std::map<std::string, std::string> Targets() {
        std::map<std::string, std::string> out;
        for (const auto& [title, target] : Marks(a_))
            out[title] = target.empty() ? "" : std::to_string(std::atoi(target.substr(1).c_str()));
        return out;
    }
    void Show() {
        mgr_->Pages().ForgetShownType();
        mgr_->ShowNode(a_, nullptr);
    }
};

struct PageOp {
    const char* name;
    int pages;
    std::function<void(PageOperations&)> run;
    Strings before, after;
    std::map<std::string, std::string> targetsAfter;
};

const PageOp kPageOps[] = {
    {"MergeDeletingTheOriginals",
     3,
     [](PageOperations& ops) {
         ops.Merge({0, 1}, 0, FileOption::DeleteOriginals, nullptr);
     },
     {"40x30:1/1", "40x30:2/2", "40x30:3/3"},
     {"80x30:1/2", "40x30:3/3"},
     {{"p1", "1"}, {"p2", "1"}, {"p3", "2"}}},
    {"Divide",
     2,
     [](PageOperations& ops) { ops.Divide({0}, 0, FileOption::DeleteOriginals, false, nullptr); },
     {"40x30:1/1", "40x30:2/2"},
     {"20x30:1/1", "20x30:1/1", "40x30:2/2"},
     {{"p1", "1"}, {"p2", "3"}}},
    {"Reverse",
     3,
     [](PageOperations& ops) { ops.Order(OrderMode::Reverse, nullptr); },
     {"40x30:1/1", "40x30:2/2", "40x30:3/3"},
     {"40x30:3/3", "40x30:2/2", "40x30:1/1"},
     {{"p1", "3"}, {"p2", "2"}, {"p3", "1"}}},
    {"Interleave",
     4,
     [](PageOperations& ops) { ops.Order(OrderMode::Interleave, nullptr); },
     {"40x30:1/1", "40x30:2/2", "40x30:3/3", "40x30:4/4"},
     {"40x30:1/1", "40x30:3/3", "40x30:2/2", "40x30:4/4"},
     {{"p1", "1"}, {"p2", "3"}, {"p3", "2"}, {"p4", "4"}}},
    {"MakeBook",
     2,
     [](PageOperations& ops) { ops.MakeBook(nullptr); },
     {"40x30:1/1", "40x30:2/2"},
     {"20x30:1/1", "20x30:2/2", "20x30:2/2", "20x30:1/1"},
     {{"p1", "4"}, {"p2", "2"}}},
};

void PrintTo(const PageOp& op, std::ostream* os) { *os << op.name; }

class StoppedPageOpsTable : public StoppedPageOps, public ::testing::WithParamInterface<PageOp> {};

TEST_P(StoppedPageOpsTable, EndWhollyDoneOrUndone) {
    const PageOp& op = GetParam();
    const int runs = platform::fs::testing::StopAtEveryStep(
        [&](const platform::fs::testing::CountingSteps& dying) {
            Empty(a_);
            MakeManager();
            Make(op.pages);
            Show();
            MakeManager(dying);
            Show();
            PageOperations ops(*mgr_, dying);
            op.run(ops);
        },
        [&](const platform::fs::testing::CountingSteps& steps) { Recover(steps); },
        [&](const std::string& where, bool) {
            const Strings looks = Looks();
            const std::map<std::string, std::string> targets = Targets();
            if (looks == op.before) {
                for (int i = 1; i <= op.pages; ++i)
                    EXPECT_EQ(targets.at("p" + std::to_string(i)), std::to_string(i)) << where;
            } else {
                EXPECT_EQ(looks, op.after) << where;
                EXPECT_EQ(targets, op.targetsAfter) << where;
            }
            for (const std::string& n : Names(a_)) {
                const std::string thumb = mgr_->ThumbnailPath(Dir(a_) + n);
                if (fs::exists(thumb)) {
                    EXPECT_EQ(ReadText(thumb), "thumb of " + ReadText(Dir(a_) + n)) << where << n;
                }
            }
            Strings listing = Names(a_);
            listing.push_back(bookmarks::kBookmarkFileName);
            std::sort(listing.begin(), listing.end());
            EXPECT_EQ(Listing(Dir(a_)), listing) << where;
            EXPECT_FALSE(fs::exists(mgr_->ImagesRoot() + pages::kPageJournal)) << where;
        });
    EXPECT_GT(runs, 20);
    RecordProperty("runs", runs);
}

INSTANTIATE_TEST_SUITE_P(PageOps, StoppedPageOpsTable, ::testing::ValuesIn(kPageOps),
                         [](const ::testing::TestParamInfo<PageOp>& info) { return std::string(info.param.name); });

// Fails writes of new pages after the first.
class SecondWriteFails : public platform::fs::FileSteps {
public:
    int CreateTemp(const std::string& path) const override {
        if (++creates_ == 2) {
            errno = ENOSPC;
            return -1;
        }
        return FileSteps::CreateTemp(path);
    }

private:
    mutable int creates_ = 0;
};

TEST_F(StoppedPageOps, DivideWithAFailingSecondWriteLeavesNoHalfPage) {
    Make(2);
    Show();
    SecondWriteFails failing;
    PageOperations ops(*mgr_, failing);
    const PageOpReport r = ops.Divide({0}, 0, FileOption::DeleteOriginals, false, nullptr);
    EXPECT_EQ(r.untouched, Strings{"1"});
    EXPECT_EQ(Looks(), (Strings{"40x30:1/1", "40x30:2/2"}));
    Strings listing = Names(a_);
    listing.push_back(bookmarks::kBookmarkFileName);
    std::sort(listing.begin(), listing.end());
    EXPECT_EQ(Listing(Dir(a_)), listing);
}

TEST_F(StoppedPageOps, MakeBookWithAnUnreadablePageDoesNotReorder) {
    Make(4);
    WriteText(Dir(a_) + "P0000003.jpg", "not a picture");
    Show();
    PageOperations ops(*mgr_);
    const PageOperations::BookReport r = ops.MakeBook(nullptr);
    EXPECT_EQ(r.divide.untouched, Strings{"3"});
    EXPECT_EQ(Looks(), (Strings{"40x30:1/1", "40x30:2/2", "unreadable", "40x30:4/4"}));
    EXPECT_EQ(Names(a_).size(), 4u);
}

// The halves of a landscape side keep the side's top-left corner where it
// was: the first half has it at its own top-left.
TEST_F(StoppedPageOps, MakeBookHalvesKeepTheirOrientation) {
    WritePage(Dir(a_) + "P0000001.jpg", 40, 30, 100, 200, true);
    WritePage(Dir(a_) + "P0000002.jpg", 40, 30, 100, 200, true);
    Show();
    PageOperations ops(*mgr_);
    ops.MakeBook(nullptr);
    ASSERT_EQ(Names(a_).size(), 4u);
    // Booklet order of halves h0..h3 (h0, h1 of side 1): h1 h2 h3 h0.
    bool marked = false;
    EXPECT_EQ(Look(Dir(a_) + "P0000004.jpg", &marked), "20x30:5/5");
    EXPECT_TRUE(marked) << "the first half of side 1 lost its corner";
    EXPECT_EQ(Look(Dir(a_) + "P0000002.jpg", &marked), "20x30:5/5");
    EXPECT_TRUE(marked) << "the first half of side 2 lost its corner";
    EXPECT_EQ(Look(Dir(a_) + "P0000001.jpg"), "20x30:10/10");
}

// Two square pages merged by their long edge go side by side.
TEST_F(StoppedPageOps, TwoSquarePagesMergedByTheLongEdgeGoSideBySide) {
    Make(2, 30, 30);
    Show();
    PageOperations ops(*mgr_);
    ops.Merge({0, 1}, 2, FileOption::DeleteOriginals, nullptr);
    EXPECT_EQ(Looks(), Strings{"60x30:1/2"});
}

// With the file open in the bookmark panel, its tree follows the pages as
// bookmark.dat on disk does: right whether the panel saves or not.
TEST_F(StoppedPageOps, BookmarksFollowWithTheFileOpenInThePanel) {
    bookmarks::testing::FakePages noPages(0);
    noPages.showsOneFile = false;
    Make(3);
    Show();
    bookmarks::BookmarkPanelModel panel(noPages, ui_);
    panel.LoadFileBookmarks(BookmarkFile(a_));
    bookmarks::BookmarkPageEvents events(panel, ui_);
    events.SetFilesDone([&] { return mgr_->BookmarkFilesDone(); });
    archive::PageEvents pe;
    pe.OnPageRenamed = [&](const std::string& a, const std::string& b) { events.PageRenamed(a, b); };
    pe.OnPageDeleted = [&](const std::string& a, const std::string&) { events.PageDeleted(a); };
    pe.OnPageCopied = [&](const std::string& a, const std::string& b) { events.PageCopied(a, b); };
    mgr_->SetPageEvents(pe);
    PageOperations ops(*mgr_);
    ops.Order(OrderMode::Reverse, nullptr);
    const std::map<std::string, std::string> want{{"p1", "3"}, {"p2", "2"}, {"p3", "1"}};
    EXPECT_EQ(Targets(), want);  // on disk at once, not when the panel saves
    std::map<std::string, std::string> open;
    for (const bookmarks::BookmarkNode* n : panel.Tree().InTreeOrder())
        open[n->Title()] = std::to_string(std::atoi(n->Target().substr(1).c_str()));
    EXPECT_EQ(open, want);
    EXPECT_TRUE(panel.SaveFileBookmarks());
    EXPECT_EQ(Targets(), want);
}

}  // namespace
}  // namespace docketeer::pageops
