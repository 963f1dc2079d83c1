// Page operations of the page store stopped at every step, and their
// recovery stopped again at every step of its own (see stopped_runs.h); the
// same operations on a full disk and with an unwritable thumbnail folder.
#include "docketeer/store/pagelist/tests/stopped_runs.h"
#include "platform/codepage/codepage.h"

namespace docketeer::testing {
namespace {

namespace fs = std::filesystem;
using platform::fs::testing::FailingSteps;

// One operation of the table: its pages before, the operation, and the
// contents of A and B before and after it.
struct Operation {
    const char* name;
    Strings aNames, aIds, bNames, bIds;
    std::function<void(StoppedRunsTest&)> run;
    Strings aAfter, bAfter;
};

class StoppedRuns : public StoppedRunsTest, public ::testing::WithParamInterface<Operation> {
public:
    std::string A(const std::string& name) { return Dir(a_) + name; }
    std::string B(const std::string& name) { return Dir(b_) + name; }
    void Setup(const Operation& op) {
        Write(a_, op.aNames, op.aIds);
        Write(b_, op.bNames, op.bIds);
        // Pictures whose pages were removed by hand, where pages will go.
        for (int n = 1; n <= 6; ++n) {
            const std::string name = mgr_->PageFileName(n) + ".tif";
            if (!fs::exists(A(name)) && !fs::exists(A(mgr_->PageFileName(n) + ".jpg"))) Stale(a_, name);
            if (!fs::exists(B(name)) && !fs::exists(B(mgr_->PageFileName(n) + ".jpg"))) Stale(b_, name);
        }
        Mark(a_);
        Mark(b_);
    }
};

const Operation kOperations[] = {
    {"Renumbering",
     {"P0000001-00001.tif", "P0000001.jpg", "P0000003.tif", "PZ00001.jpg"},
     {"two", "one", "three", "four"},
     {},
     {},
     [](StoppedRunsTest& t) { t.mgr_->RenumberPages(t.Rel(t.a_), nullptr, false, nullptr); },
     {"one", "two", "three", "four"},
     {}},
    {"Deleting",
     {"P0000001.tif", "P0000002.tif", "P0000003.jpg", "P0000004.tif"},
     {"one", "two", "three", "four"},
     {},
     {},
     [](StoppedRunsTest& t) {
         Strings paths{t.Dir(t.a_) + "P0000002.tif", t.Dir(t.a_) + "P0000003.jpg"};
         t.mgr_->DeletePages(&paths, true);
     },
     {"one", "four"},
     {}},
    {"Copying",
     {"P0000001.tif", "P0000002.jpg"},
     {"a1", "a2"},
     {"P0000001.tif", "P0000002.jpg"},
     {"b1", "b2"},
     [](StoppedRunsTest& t) {
         Strings paths{t.Dir(t.a_) + "P0000001.tif", t.Dir(t.a_) + "P0000002.jpg"};
         t.mgr_->CopyPagesInto(&paths, t.type_->Text(), "F", "B", 2, true);
     },
     {"a1", "a2"},
     {"b1", "a1", "a2", "b2"}},
    {"Moving",
     {"P0000001.tif", "P0000002.jpg", "P0000003.tif"},
     {"a1", "a2", "a3"},
     {"P0000001.tif"},
     {"b1"},
     [](StoppedRunsTest& t) {
         Strings paths{t.Dir(t.a_) + "P0000001.tif", t.Dir(t.a_) + "P0000002.jpg"};
         t.mgr_->MovePagesInto(&paths, t.type_->Text(), "F", "B", 0, true);
     },
     {"a3"},
     {"b1", "a1", "a2"}},
    {"MovingWithinTheFile",
     {"P0000001.tif", "P0000002.jpg", "P0000003.tif", "P0000004.tif"},
     {"one", "two", "three", "four"},
     {},
     {},
     [](StoppedRunsTest& t) {
         Strings paths{t.Dir(t.a_) + "P0000003.tif", t.Dir(t.a_) + "P0000004.tif"};
         t.mgr_->MovePagesInto(&paths, t.type_->Text(), "F", "A", 2, true);
     },
     {"one", "three", "four", "two"},
     {}},
    {"CutAndPaste",
     {"P0000001.tif", "P0000002.jpg"},
     {"a1", "a2"},
     {"P0000001.jpg", "P0000002.tif"},
     {"b1", "b2"},
     [](StoppedRunsTest& t) {
         Strings paths{t.Dir(t.a_) + "P0000002.jpg"};
         t.mgr_->MovePagesToNode(t.b_, &paths, 0);
     },
     {"a1"},
     {"b1", "b2", "a2"}},
};

void PrintTo(const Operation& op, std::ostream* os) { *os << op.name; }

std::string NameOf(const ::testing::TestParamInfo<Operation>& info) { return info.param.name; }

// Stopped anywhere, each operation ends wholly done or wholly undone.
TEST_P(StoppedRuns, EndWhollyDoneOrUndone) {
    const Operation& op = GetParam();
    Exercise([&] { Setup(op); }, [&] { op.run(*this); },
             [&](const Strings& a, const Strings& b, const std::string& where) {
                 const bool before = a == op.aIds && b == op.bIds;
                 const bool after = a == op.aAfter && b == op.bAfter;
                 EXPECT_TRUE(before || after)
                     << where << ": A " << ::testing::PrintToString(a) << ", B " << ::testing::PrintToString(b);
             },
             [&](const std::string& where) {
                 ExpectMarksFollow(a_, where + " A");
                 ExpectMarksFollow(b_, where + " B");
             });
}

// A step that fails for good (a full disk, a folder that cannot be
// written): the operation stops, says so, and everything is as before.
TEST_P(StoppedRuns, AFailingStepLeavesEverythingAsItWas) {
    const Operation& op = GetParam();
    for (FailingSteps::Step step : {FailingSteps::Step::kCreate, FailingSteps::Step::kWrite,
                                    FailingSteps::Step::kRename, FailingSteps::Step::kUnlink}) {
        const std::string where = "failing step " + std::to_string(static_cast<int>(step));
        Empty(a_);
        Empty(b_);
        MakeManager();
        Setup(op);
        const std::map<std::string, std::string> marksA = Marks(a_), marksB = Marks(b_);
        FailingSteps failing(step);
        MakeManager(failing);
        ui_.boxes.clear();
        op.run(*this);
        const Strings a = Ids(a_), b = Ids(b_);
        if (a == op.aAfter && b == op.bAfter) continue;  // this step was not needed
        EXPECT_EQ(a, op.aIds) << where;
        EXPECT_EQ(b, op.bIds) << where;
        EXPECT_EQ(Marks(a_), marksA) << where;
        EXPECT_EQ(Marks(b_), marksB) << where;
        ASSERT_FALSE(ui_.boxes.empty()) << where << ": not told";
        EXPECT_NE(ui_.boxes.back().text.find("页面保持原样"), std::string::npos) << where << ui_.boxes.back().text;
        Recover(platform::fs::SystemFileSteps());
        ExpectClean(a_, where + " A ");
        ExpectClean(b_, where + " B ");
        EXPECT_FALSE(fs::exists(mgr_->ImagesRoot() + pages::kPageJournal)) << where;
    }
}

// Fails every step on the thumbnail folder: renames and unlinks of pictures
// are not ignored.
class UnwritableThumbnails : public platform::fs::FileSteps {
public:
    explicit UnwritableThumbnails(std::string thumbRoot) : root_(std::move(thumbRoot)) {}
    int CreateTemp(const std::string& p) const override { return In(p) ? Fail() : FileSteps::CreateTemp(p); }
    int Rename(const std::string& f, const std::string& t) const override {
        return In(f) || In(t) ? Fail() : FileSteps::Rename(f, t);
    }
    int RenameNoReplace(const std::string& f, const std::string& t) const override {
        return In(f) || In(t) ? Fail() : FileSteps::RenameNoReplace(f, t);
    }
    int Unlink(const std::string& p) const override { return In(p) ? Fail() : FileSteps::Unlink(p); }

private:
    bool In(const std::string& p) const { return p.rfind(root_, 0) == 0; }
    static int Fail() {
        errno = EACCES;
        return -1;
    }
    std::string root_;
};

TEST_P(StoppedRuns, AnUnwritableThumbnailFolderNeverShowsAnotherPagesPicture) {
    const Operation& op = GetParam();
    Setup(op);
    UnwritableThumbnails unwritable(mgr_->ThumbRoot());
    MakeManager(unwritable);
    ui_.boxes.clear();
    op.run(*this);
    const Strings a = Ids(a_), b = Ids(b_);
    EXPECT_TRUE((a == op.aIds && b == op.bIds) || (a == op.aAfter && b == op.bAfter));
    // Every page's picture is its own or none, even before anything is tidied.
    for (archive::TreeNode* file : {a_, b_})
        for (const std::string& n : Names(file)) {
            const std::string thumb = mgr_->ThumbnailPath(Dir(file) + n);
            if (fs::exists(thumb)) {
                EXPECT_EQ(ReadText(thumb), "thumb of " + ReadText(Dir(file) + n)) << n;
            }
        }
}

// A bookmark file made read-only (0444) refuses the change up front, as one
// that cannot be replaced does: the pages, the file's content and its mode
// stay, and nothing is left beside it. Where the change reaches two files,
// the second one is the read-only one.
TEST_P(StoppedRuns, AReadOnlyBookmarkFileRefusesTheChange) {
    const Operation& op = GetParam();
    Setup(op);
    const std::string file = BookmarkFile(op.bIds.empty() ? a_ : b_);
    const std::string bytes = ReadText(file);
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    fs::permissions(file, readOnly);
    const Strings namesA = Names(a_), namesB = Names(b_), idsA = Ids(a_), idsB = Ids(b_);
    ui_.boxes.clear();
    op.run(*this);
    EXPECT_EQ(Names(a_), namesA);
    EXPECT_EQ(Names(b_), namesB);
    EXPECT_EQ(Ids(a_), idsA);
    EXPECT_EQ(Ids(b_), idsB);
    EXPECT_EQ(ReadText(file), bytes);
    EXPECT_EQ(fs::status(file).permissions(), readOnly);
    ASSERT_FALSE(ui_.boxes.empty()) << "not told";
    EXPECT_NE(ui_.boxes.back().text.find("页面保持原样"), std::string::npos) << ui_.boxes.back().text;
    EXPECT_NE(ui_.boxes.back().text.find(file), std::string::npos) << ui_.boxes.back().text;
    for (archive::TreeNode* f : {a_, b_}) {
        Strings listing = Names(f);
        listing.push_back(bookmarks::kBookmarkFileName);
        std::sort(listing.begin(), listing.end());
        EXPECT_EQ(Listing(Dir(f)), listing);
    }
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
}

INSTANTIATE_TEST_SUITE_P(PageStore, StoppedRuns, ::testing::ValuesIn(kOperations), NameOf);

// A file left without pages by a move is deleted with its row and
// bookmarks, also when the move is finished at the next start.
TEST_F(StoppedRunsTest, AFileEmptiedByAMoveIsDeletedToo) {
    const std::string type = type_->Text();
    for (int stop = 1;; ++stop) {
        const std::string where = "stopped at " + std::to_string(stop);
        MakeManager();
        mgr_->LoadTree("");
        archive::TreeNode* b = mgr_->FindNodeByPath(type + "/F/B");
        ASSERT_NE(b, nullptr);
        archive::TreeNode* a = mgr_->FindNodeByPath(type + "/F/A");
        if (!a) a = File(b->Parent(), "A");
        Empty(a);
        Empty(b);
        Write(a, {"P0000001.tif", "P0000002.jpg"}, {"a1", "a2"});
        Write(b, {"P0000001.tif"}, {"b1"});
        Mark(a);
        const std::string dirA = Dir(a), dirB = Dir(b);
        platform::fs::testing::CountingSteps dying;
        dying.deadFrom = stop;
        MakeManager(dying);
        Strings paths{dirA + "P0000001.tif", dirA + "P0000002.jpg"};
        mgr_->MovePagesInto(&paths, type, "F", "B", 0, true);
        const bool finished = dying.steps < stop;
        MakeManager();
        mgr_->LoadTree("");
        a = mgr_->FindNodeByPath(type + "/F/A");
        const Strings inB = Ids(mgr_->FindNodeByPath(type + "/F/B"));
        if (inB == Strings{"b1"}) {
            ASSERT_NE(a, nullptr) << where;
            EXPECT_EQ(Ids(a), (Strings{"a1", "a2"})) << where;
        } else {
            EXPECT_EQ(inB, (Strings{"b1", "a1", "a2"})) << where;
            EXPECT_EQ(a, nullptr) << where;
            EXPECT_FALSE(fs::exists(dirA)) << where << ": its folder and bookmarks stay";
        }
        if (finished || HasFailure()) break;
    }
}

// The pages of a replaced picture: a stale picture of a removed page never
// shows on a page that takes its number later.
TEST_F(StoppedRunsTest, AStalePictureNeverShowsOnANewlyAppendedPage) {
    Write(b_, {"P0000001.tif", "P0000002.tif", "P0000003.tif"}, {"b1", "b2", "b3"});
    Write(a_, {"P0000001.tif"}, {"a1"});
    Stale(b_, "P0000004.tif");
    UnwritableThumbnails unwritable(mgr_->ThumbRoot());
    MakeManager(unwritable);
    Strings paths{Dir(a_) + "P0000001.tif"};
    mgr_->CopyPagesInto(&paths, type_->Text(), "F", "B", 0, true);
    // Refused: the stale picture could not go, so no page 4 takes its name.
    EXPECT_EQ(Ids(b_), (Strings{"b1", "b2", "b3"}));
    ASSERT_FALSE(ui_.boxes.empty());
    MakeManager();
    paths = {Dir(a_) + "P0000001.tif"};
    mgr_->CopyPagesInto(&paths, type_->Text(), "F", "B", 0, true);
    EXPECT_EQ(Ids(b_), (Strings{"b1", "b2", "b3", "a1"}));
    const std::string thumb = mgr_->ThumbnailPath(Dir(b_) + "P0000004.tif");
    if (fs::exists(thumb)) {
        EXPECT_EQ(ReadText(thumb), "thumb of a1");
    }
}

// Bookmark titles are never taken for targets.
TEST_F(StoppedRunsTest, ABookmarkTitledLikeAPageKeepsItsTitle) {
    Write(a_, {"P0000001.tif", "P0000002.tif", "P0000003.tif"}, {"one", "two", "three"});
    bookmarks::TMyTntTreeStrings s;
    s.Lines() = {"P0000003", "P0000003", "\tP0000003", "", "P0000002", "P0000003"};
    s.SaveToFile(BookmarkFile(a_));
    Strings paths{Dir(a_) + "P0000001.tif"};
    mgr_->DeletePages(&paths, true);
    bookmarks::TMyTntTreeStrings back;
    back.LoadFromFile(BookmarkFile(a_));
    EXPECT_EQ(back.Lines(), (Strings{"P0000003", "P0000002", "\tP0000003", "", "P0000002", "P0000002"}));
}

// A bookmark file without a mark whose bytes both GBK and UTF-8 read keeps
// its titles through a page event, and its original is kept beside it.
TEST_F(StoppedRunsTest, AnUnmarkedBookmarkFileKeepsItsTitlesThroughAPageEvent) {
    const std::string utf8 = "合同\r\nP0000001\r\n封面\r\nP0000003\r\n";
    const struct {
        const char* name;
        std::string bytes;
        Strings titles;
    } cases[] = {
        {"UTF-8", utf8, {"合同", "", "封面", "P0000002"}},
        {"GBK", platform::codepage::Utf8ToGbk("弄\r\nP0000003\r\n"), {"弄", "P0000002"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Empty(a_);
        Write(a_, {"P0000001.tif", "P0000002.tif", "P0000003.tif"}, {"one", "two", "three"});
        WriteText(BookmarkFile(a_), c.bytes);
        Strings paths{Dir(a_) + "P0000001.tif"};
        mgr_->DeletePages(&paths, true);
        ASSERT_EQ(Ids(a_), (Strings{"two", "three"}));
        bookmarks::TMyTntTreeStrings back;
        back.LoadFromFile(BookmarkFile(a_));
        EXPECT_EQ(back.Lines(), c.titles);
        EXPECT_EQ(ReadText(BookmarkFile(a_) + ".orig"), c.bytes);
    }
}

// The operator is told at the next start what became of a stopped operation.
TEST_F(StoppedRunsTest, TheNextStartSaysWhatBecameOfAStoppedOperation) {
    Write(a_, {"P0000001.tif", "P0000002.tif", "P0000003.tif"}, {"one", "two", "three"});
    platform::fs::testing::CountingSteps dying;
    dying.deadFrom = 12;
    MakeManager(dying);
    Strings paths{Dir(a_) + "P0000001.tif"};
    mgr_->DeletePages(&paths, true);
    ASSERT_TRUE(fs::exists(mgr_->ImagesRoot() + pages::kPageJournal));
    ui_.boxes.clear();
    MakeManager();
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_NE(ui_.boxes[0].text.find("删除页面"), std::string::npos) << ui_.boxes[0].text;
    EXPECT_NE(ui_.boxes[0].text.find("已在启动时完成"), std::string::npos) << ui_.boxes[0].text;
    EXPECT_EQ(Ids(a_), (Strings{"two", "three"}));
}

// Journals never reach outside the page store, and never make a journal a page.
TEST_F(StoppedRunsTest, JournalsNeverReachOutside) {
    Write(a_, {"P0000002.tif"}, {"two"});
    WriteText(tmp_.rootDir + "outside.tif", "not a page");
    const std::string journal = std::string("../outside.tif") + '\0' + "P0000001.tif" + '\0' + "P0000002.tif" + '\0' +
                                "../../P0000009.tif" + '\0' + ".." + '\0' + "P0000003.tif" + '\0';
    WriteText(Dir(a_) + pages::kRenumberJournal, journal);
    mgr_->ShowNode(a_, nullptr);
    EXPECT_EQ(ReadText(tmp_.rootDir + "outside.tif"), "not a page");
    EXPECT_EQ(Names(a_), Strings{"P0000001.tif"});
    EXPECT_EQ(Ids(a_), Strings{"two"});
    EXPECT_FALSE(fs::exists(Dir(a_) + pages::kRenumberJournal));

    // A renumbering journal that names itself as a page never turns into one.
    WriteText(Dir(a_) + pages::kRenumberJournal, std::string(pages::kRenumberJournal) + '\0' + "P0000002.tif" + '\0');
    mgr_->Pages().ForgetShownType();
    mgr_->ShowNode(a_, nullptr);
    EXPECT_EQ(Ids(a_), Strings{"two"});
    EXPECT_FALSE(fs::exists(Dir(a_) + pages::kRenumberJournal));

    // A move journal may only bring pages into the page store.
    WriteText(tmp_.rootDir + "P0000001.tif", "outside page");
    WriteText(mgr_->ImagesRoot() + pages::kMoveJournal, Dir(a_) + "P0000001.tif" + '\0' + tmp_.rootDir +
                                                            "P0000007.tif" + '\0' + tmp_.rootDir + "P0000001.tif" +
                                                            '\0' + mgr_->ImagesRoot() + "../P0000008.tif" + '\0');
    MakeManager();
    EXPECT_EQ(Ids(a_), Strings{"two"});
    EXPECT_EQ(ReadText(tmp_.rootDir + "P0000001.tif"), "outside page");
    EXPECT_FALSE(fs::exists(tmp_.rootDir + "P0000007.tif"));
    EXPECT_FALSE(fs::exists(tmp_.rootDir + "P0000008.tif"));
    EXPECT_FALSE(fs::exists(mgr_->ImagesRoot() + pages::kMoveJournal));

    // A page journal naming a page outside is not followed at all.
    pages::PageJournal j;
    j.title = "移动页面";
    j.pages.push_back({tmp_.rootDir + "P0000001.tif", Dir(a_) + ".pj-x.tif", Dir(a_) + "P0000005.tif"});
    WriteText(mgr_->ImagesRoot() + pages::kPageJournal, pages::EncodeJournal(j, mgr_->ImagesRoot()));
    ui_.boxes.clear();
    MakeManager();
    EXPECT_EQ(ReadText(tmp_.rootDir + "P0000001.tif"), "outside page");
    EXPECT_EQ(Ids(a_), Strings{"two"});
    EXPECT_FALSE(fs::exists(mgr_->ImagesRoot() + pages::kPageJournal));
    EXPECT_EQ(ui_.boxes.size(), 1u);
}

}  // namespace
}  // namespace docketeer::testing
