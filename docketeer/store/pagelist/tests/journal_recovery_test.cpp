// A page journal left by a stopped run is never lost: no later operation
// writes over it or takes away the pages it parked, a moved archive still
// finishes it, and one that cannot be read keeps its pages where it says.
#include "docketeer/store/pagelist/tests/stopped_runs.h"

namespace docketeer::testing {
namespace {

namespace fs = std::filesystem;
using platform::fs::testing::CountingSteps;
using platform::fs::testing::FailingSteps;

class JournalRecovery : public StoppedRunsTest {
protected:
    /// The hidden files of an operation in `dir`.
    static Strings Hidden(const std::string& dir) {
        Strings out;
        for (const std::string& n : Listing(dir))
            if (pages::IsJournalFileName(n)) out.push_back(n);
        return out;
    }
    /// Every page content of A and B, in no order.
    Strings AllIds() {
        Strings out = Ids(a_);
        const Strings b = Ids(b_);
        out.insert(out.end(), b.begin(), b.end());
        std::sort(out.begin(), out.end());
        return out;
    }
    /// The archive copied to another folder, and the next start there.
    void MoveTheArchive() {
        const fs::path moved = tmp_.base / "moved";
        fs::remove_all(moved);
        fs::create_directories(moved);
        // The pages and their pictures; the database stays open where it is.
        for (const char* part : {"Images", "Thumbnail"})
            fs::copy(tmp_.rootDir + part, moved / part, fs::copy_options::recursive);
        paths_.archiveRoot = moved.string() + "/";
        ui_.boxes.clear();
        MakeManager();
    }
    /// A journal as older versions wrote it, full paths: A's first page
    /// parked on its way to B as B's second page.
    std::string OldJournal(const std::string& imagesRoot) {
        const std::string a = imagesRoot + Rel(a_) + "/", b = imagesRoot + Rel(b_) + "/";
        std::string out;
        for (const std::string& field :
             {std::string("DKPJ1"), std::string("2"), std::string("移动页面"), std::string("P"), a + "P0000001.tif",
              a + ".pj-old.tif", b + "P0000002.tif", std::string("END")})
            out += field + '\0';
        return out;
    }
    /// Pages as OldJournal finds them.
    void ParkAsAnOldRunDid() {
        Write(a_, {"P0000002.tif"}, {"a2"});
        Write(b_, {"P0000001.tif"}, {"b1"});
        WriteText(Dir(a_) + ".pj-old.tif", "a1");
    }
    /// A holding a1, a2, a3 and B holding b1, and nothing else.
    void Fresh() {
        Empty(a_);
        Empty(b_);
        fs::remove(mgr_->ImagesRoot() + pages::kPageJournal);
        MakeManager();
        Write(a_, {"P0000001.tif", "P0000002.tif", "P0000003.tif"}, {"a1", "a2", "a3"});
        Write(b_, {"P0000001.tif"}, {"b1"});
    }
    /// A move of A's first page (or of `all` its pages) to the end of B (or
    /// before its page `before`), stopped once that page waits under a
    /// hidden name in A's folder.
    void StopAMoveWithAPageParked(bool all = false, int before = 0) {
        for (int stop = 1;; ++stop) {
            ASSERT_LT(stop, 200) << "the page was never parked";
            Fresh();
            dying_.steps = 0;
            dying_.deadFrom = stop;
            MakeManager(dying_);
            Strings paths{Dir(a_) + "P0000001.tif"};
            if (all) paths = {Dir(a_) + "P0000001.tif", Dir(a_) + "P0000002.tif", Dir(a_) + "P0000003.tif"};
            mgr_->MovePagesInto(&paths, type_->Text(), "F", "B", before, true);
            ASSERT_GE(dying_.steps, stop) << "the move finished before its page was parked";
            for (const std::string& h : Hidden(Dir(a_)))
                if (ReadText(Dir(a_) + h) == "a1" && fs::exists(mgr_->ImagesRoot() + pages::kPageJournal)) return;
        }
    }
    /// The next start of the program: the tree is loaded once the pages are
    /// recovered; the nodes are found again (A's is null when it is gone).
    void Start(const platform::fs::FileSteps& steps = platform::fs::SystemFileSteps()) {
        if (type_) typeName_ = type_->Text();
        const std::string type = typeName_;
        tree_.Clear();
        type_ = folder_ = a_ = b_ = nullptr;
        MakeManager(steps);
        mgr_->LoadTree("");
        type_ = mgr_->FindChildByName(tree_.Root(), type);
        ASSERT_NE(type_, nullptr);
        folder_ = mgr_->FindChildByName(type_, "F");
        ASSERT_NE(folder_, nullptr);
        a_ = mgr_->FindChildByName(folder_, "A");
        b_ = mgr_->FindChildByName(folder_, "B");
        ASSERT_NE(b_, nullptr);
    }
    /// A's file as the database has it, after a start.
    archive::TreeNode* FileA() {
        Start();
        return a_;
    }
    /// A made again where it went.
    void MakeA() {
        if (!a_) a_ = File(folder_, "A");
    }

    // Lives as long as the manager made over it.
    CountingSteps dying_;
    std::string typeName_;
};

// A file whose pages all went into another one (a move of all of them, or
// "文件合并到…" after or before) is deleted by the retry that finishes the
// move during the session, at once, and the operator is told that it
// finished now, not at start-up.
TEST_F(JournalRecovery, ARetryDuringTheSessionDeletesTheFileTheMoveEmptied) {
    for (int before : {0, 1}) {
        const std::string where = before ? "before B's pages" : "after B's pages";
        StopAMoveWithAPageParked(true, before);
        if (HasFatalFailure()) return;
        const std::string dirA = Dir(a_);
        FailingSteps failing(FailingSteps::Step::kRename);
        Start(failing);
        ASSERT_NE(a_, nullptr) << where;
        failing.Heal();
        ui_.boxes.clear();
        Strings paths{Dir(b_) + "P0000001.tif"};
        mgr_->DeletePages(&paths, true);
        ASSERT_EQ(ui_.boxes.size(), 1u) << where;
        const std::string told = ui_.boxes[0].text;
        EXPECT_NE(told.find("现已完成"), std::string::npos) << where << told;
        EXPECT_EQ(told.find("启动时"), std::string::npos) << where << told;
        EXPECT_EQ(mgr_->FindNodeByPath(type_->Text() + "/F/A"), nullptr) << where << ": its node stays";
        EXPECT_FALSE(fs::exists(dirA)) << where << ": its folder stays";
        EXPECT_EQ(Ids(b_), before ? (Strings{"a1", "a2", "a3", "b1"}) : (Strings{"b1", "a1", "a2", "a3"})) << where;
        EXPECT_EQ(FileA(), nullptr) << where << ": its row stays";
        MakeA();
    }
}

// The file is deleted before the journal goes, and deleting it again is no
// fault: a run killed just after any step of the move, or of its recovery at
// the next start, leaves the file whole or gone with its row, node and
// folder.
TEST_F(JournalRecovery, AKillAfterAnyStepLeavesNoFileWithoutPages) {
    for (int before : {0, 1}) {
        for (int kill = 1;; ++kill) {
            const std::string where =
                std::string(before ? "before" : "after") + " B's pages, killed after step " + std::to_string(kill);
            Fresh();
            Mark(a_);
            const std::string dirA = Dir(a_), thumbsA = mgr_->ThumbMirror(dirA);
            KilledAfter dying(kill);
            MakeManager(dying);
            bool killed = false;
            try {
                Strings paths{dirA + "P0000001.tif", dirA + "P0000002.tif", dirA + "P0000003.tif"};
                mgr_->MovePagesInto(&paths, type_->Text(), "F", "B", before, true);
            } catch (const Killed&) {
                killed = true;
            }
            // The recovery at the next start killed after each of its steps too.
            for (int again = 1; killed; ++again) {
                KilledAfter dyingAgain(again);
                try {
                    Start(dyingAgain);
                    break;
                } catch (const Killed&) {
                }
            }
            archive::TreeNode* a = FileA();
            if (Ids(b_) == Strings{"b1"}) {
                ASSERT_NE(a, nullptr) << where;
                EXPECT_EQ(Ids(a), (Strings{"a1", "a2", "a3"})) << where;
            } else {
                EXPECT_EQ(Ids(b_), before ? (Strings{"a1", "a2", "a3", "b1"}) : (Strings{"b1", "a1", "a2", "a3"}))
                    << where;
                EXPECT_EQ(a, nullptr) << where << ": a file without pages";
                EXPECT_FALSE(fs::exists(dirA)) << where << ": its folder stays";
                EXPECT_FALSE(fs::exists(thumbsA)) << where << ": its thumbnails stay";
            }
            EXPECT_FALSE(fs::exists(mgr_->ImagesRoot() + pages::kPageJournal)) << where;
            MakeA();
            if (!killed || HasFailure()) break;
        }
    }
}

// A recovery that can neither finish nor undo leaves its journal; the next
// operation is refused (the recovery is tried again first) and no page the
// journal parked is taken away.
TEST_F(JournalRecovery, APendingJournalRefusesTheNextChangeAndKeepsItsParkedPages) {
    StopAMoveWithAPageParked();
    if (HasFatalFailure()) return;
    FailingSteps failing(FailingSteps::Step::kRename);
    ui_.boxes.clear();
    MakeManager(failing);
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_NE(ui_.boxes[0].text.find("未能完成也未能撤销"), std::string::npos) << ui_.boxes[0].text;
    ASSERT_TRUE(fs::exists(mgr_->ImagesRoot() + pages::kPageJournal));

    failing.Heal();
    ui_.boxes.clear();
    Strings paths{Dir(b_) + "P0000001.tif"};
    mgr_->DeletePages(&paths, true);
    ASSERT_EQ(ui_.boxes.size(), 1u) << "the refusal is not told";
    EXPECT_NE(ui_.boxes[0].text.find("未能进行"), std::string::npos) << ui_.boxes[0].text;
    EXPECT_NE(ui_.boxes[0].text.find("上次中断的页面操作"), std::string::npos) << ui_.boxes[0].text;

    Recover(platform::fs::SystemFileSteps());
    EXPECT_EQ(AllIds(), (Strings{"a1", "a2", "a3", "b1"}));
    const bool before = Ids(a_) == Strings{"a1", "a2", "a3"} && Ids(b_) == Strings{"b1"};
    const bool after = Ids(a_) == Strings{"a2", "a3"} && Ids(b_) == Strings{"b1", "a1"};
    EXPECT_TRUE(before || after) << ::testing::PrintToString(Ids(a_)) << ::testing::PrintToString(Ids(b_));
    ExpectClean(a_, "A ");
    ExpectClean(b_, "B ");
}

// Still stuck when the change comes: refused, and the journal's pages stay.
TEST_F(JournalRecovery, AJournalStillStuckRefusesEveryChange) {
    StopAMoveWithAPageParked();
    if (HasFatalFailure()) return;
    const Strings hidden = Hidden(Dir(a_));
    FailingSteps failing(FailingSteps::Step::kRename);
    MakeManager(failing);
    ui_.boxes.clear();
    Strings paths{Dir(b_) + "P0000001.tif"};
    mgr_->DeletePages(&paths, true);
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_NE(ui_.boxes[0].text.find("未能完成也未能撤销"), std::string::npos) << ui_.boxes[0].text;
    mgr_->ShowNode(a_, nullptr);
    EXPECT_EQ(Hidden(Dir(a_)), hidden);
    EXPECT_TRUE(fs::exists(mgr_->ImagesRoot() + pages::kPageJournal));
    MakeManager();  // before the steps it was made over go
}

// Fails every rename onto one file from its `from`-th on: a file that
// cannot be replaced (the first `from` - 1 renames onto it go through).
class Unreplaceable : public platform::fs::FileSteps {
public:
    Unreplaceable(std::string path, int from) : path_(std::move(path)), from_(from) {}
    int Rename(const std::string& f, const std::string& t) const override {
        return Refused(t) ? Fail() : FileSteps::Rename(f, t);
    }
    int RenameNoReplace(const std::string& f, const std::string& t) const override {
        return Refused(t) ? Fail() : FileSteps::RenameNoReplace(f, t);
    }

private:
    bool Refused(const std::string& to) const { return to == path_ && ++seen_ >= from_; }
    static int Fail() {
        errno = EPERM;
        return -1;
    }
    std::string path_;
    int from_;
    mutable int seen_ = 0;
};

// A change over two files whose second bookmark file cannot be replaced is
// refused with every page and bookmark as it was, whether the file refuses
// from the start or only once the first file's bookmarks are replaced.
TEST_F(JournalRecovery, AnUnreplaceableBookmarkFileLeavesEverythingAsItWas) {
    for (int from : {1, 2}) {
        const std::string where = "refused from rename " + std::to_string(from);
        Empty(a_);
        Empty(b_);
        MakeManager();
        Write(a_, {"P0000001.tif", "P0000002.tif", "P0000003.tif"}, {"a1", "a2", "a3"});
        Write(b_, {"P0000001.tif", "P0000002.tif"}, {"b1", "b2"});
        Mark(a_);
        Mark(b_);
        const auto marksA = Marks(a_), marksB = Marks(b_);
        Unreplaceable refusing(BookmarkFile(b_), from);
        MakeManager(refusing);
        ui_.boxes.clear();
        Strings paths{Dir(a_) + "P0000001.tif"};
        mgr_->MovePagesInto(&paths, type_->Text(), "F", "B", 1, true);
        EXPECT_EQ(Ids(a_), (Strings{"a1", "a2", "a3"})) << where;
        EXPECT_EQ(Ids(b_), (Strings{"b1", "b2"})) << where;
        EXPECT_EQ(Marks(a_), marksA) << where;
        EXPECT_EQ(Marks(b_), marksB) << where;
        ASSERT_EQ(ui_.boxes.size(), 1u) << where;
        EXPECT_EQ(ui_.boxes[0].text.find("未能撤销"), std::string::npos) << where << ui_.boxes[0].text;
        EXPECT_FALSE(fs::exists(mgr_->ImagesRoot() + pages::kPageJournal)) << where;
        Recover(platform::fs::SystemFileSteps());
        EXPECT_EQ(Marks(a_), marksA) << where;
        ExpectClean(a_, where + " A ");
        ExpectClean(b_, where + " B ");
    }
}

// A step of the parking that fails starts the undo; a run killed at any step
// of that undo is undone at the next start once the journal says so.
TEST_F(JournalRecovery, AParkFailureWhoseUndoIsKilledIsUndoneAtTheNextStart) {
    auto setup = [this] {
        Fresh();
        Mark(a_);
    };
    auto move = [this](const CountingSteps& steps) {
        MakeManager(steps);
        Strings paths{Dir(a_) + "P0000001.tif", Dir(a_) + "P0000002.tif"};
        mgr_->MovePagesInto(&paths, type_->Text(), "F", "B", 1, true);
    };
    // The steps of a run whose second page rename fails: that step, and the
    // journal's turn to the undo after it.
    setup();
    CountingSteps failing;
    move(failing);
    int pageRenames = 0, park = 0, undoWritten = 0;
    for (size_t i = 0; i < failing.log.size(); ++i) {
        const std::string& s = failing.log[i];
        if (!park && s.rfind("rename ", 0) == 0 && s.find(".tif ->") != std::string::npos && ++pageRenames == 2)
            park = static_cast<int>(i) + 1;
    }
    ASSERT_GT(park, 0);
    setup();
    failing.steps = 0;
    failing.log.clear();
    failing.failAt = {park};
    move(failing);
    ASSERT_EQ(Ids(a_), (Strings{"a1", "a2", "a3"})) << "the failed parking is not undone";
    for (size_t i = park; i < failing.log.size() && !undoWritten; ++i)
        if (failing.log[i].find("-> " + mgr_->ImagesRoot() + pages::kPageJournal) != std::string::npos)
            undoWritten = static_cast<int>(i) + 1;
    ASSERT_GT(undoWritten, park);

    for (int stop = park + 1; stop <= failing.steps; ++stop) {
        const std::string where = "killed at " + std::to_string(stop);
        setup();
        CountingSteps dying;
        dying.failAt = {park};
        dying.deadFrom = stop;
        move(dying);
        Recover(platform::fs::SystemFileSteps());
        const bool before = Ids(a_) == Strings{"a1", "a2", "a3"} && Ids(b_) == Strings{"b1"};
        const bool after = Ids(a_) == Strings{"a3"} && Ids(b_) == Strings{"a1", "a2", "b1"};
        if (stop > undoWritten)
            EXPECT_TRUE(before) << where;
        else
            EXPECT_TRUE(before || after) << where;
        ExpectMarksFollow(a_, where);
        ExpectClean(a_, where + " A ");
        ExpectClean(b_, where + " B ");
        if (HasFailure()) break;
    }
}

// Placing fails at the second bookmark file, once the first one holds its
// new content, and the journal cannot be turned to the undo: nothing may be
// undone then, or a run killed during that undo would be carried forward at
// the next start over bookmarks already put back. Whatever step after that
// the run is killed at, the next start leaves pages and bookmarks in step.
TEST_F(JournalRecovery, AnUndoTheJournalCouldNotRecordIsNotBegun) {
    auto setup = [this] {
        Fresh();
        Mark(a_);
        Mark(b_);
    };
    auto move = [this](const CountingSteps& steps) {
        MakeManager(steps);
        Strings paths{Dir(a_) + "P0000001.tif"};
        mgr_->MovePagesInto(&paths, type_->Text(), "F", "B", 1, true);
    };
    // The first step from `from` on whose log line holds `what`.
    auto stepOf = [](const CountingSteps& steps, int from, const std::string& what) {
        for (size_t i = static_cast<size_t>(from); i < steps.log.size(); ++i)
            if (steps.log[i].find(what) != std::string::npos) return static_cast<int>(i) + 1;
        return 0;
    };
    setup();
    CountingSteps probe;
    move(probe);
    const int firstMarks = stepOf(probe, 0, ".new -> " + BookmarkFile(a_));
    const int secondMarks = stepOf(probe, 0, ".new -> " + BookmarkFile(b_));
    ASSERT_GT(firstMarks, 0);
    ASSERT_GT(secondMarks, firstMarks);
    setup();
    CountingSteps failing;
    failing.failAt = {secondMarks};
    move(failing);
    const int undoWrite = stepOf(failing, secondMarks, "-> " + mgr_->ImagesRoot() + pages::kPageJournal);
    ASSERT_GT(undoWrite, secondMarks);

    for (int stop = undoWrite + 1;; ++stop) {
        const std::string where = "killed at " + std::to_string(stop);
        setup();
        CountingSteps dying;
        dying.failAt = {secondMarks, undoWrite};
        dying.deadFrom = stop;
        move(dying);
        const bool killed = dying.steps >= stop;
        Recover(platform::fs::SystemFileSteps());
        const bool before = Ids(a_) == Strings{"a1", "a2", "a3"} && Ids(b_) == Strings{"b1"};
        const bool after = Ids(a_) == Strings{"a2", "a3"} && Ids(b_) == Strings{"a1", "b1"};
        EXPECT_TRUE(before || after) << where;
        ExpectMarksFollow(a_, where + " A");
        ExpectMarksFollow(b_, where + " B");
        ExpectClean(a_, where + " A ");
        ExpectClean(b_, where + " B ");
        if (!killed || HasFailure()) break;
    }
}

// An old journal set aside under a moved root names the folders of its
// hidden files under that root, also where a file has gone meanwhile.
TEST_F(JournalRecovery, AnOldJournalSetAsideNamesItsFoldersUnderTheRootOpened) {
    ParkAsAnOldRunDid();
    const std::string oldRoot = mgr_->ImagesRoot();
    std::string journal = OldJournal(oldRoot);
    journal.erase(journal.rfind("END"));
    // B's bookmarks were being rewritten; their new and kept copies are gone.
    const std::string b = oldRoot + Rel(b_) + "/";
    for (const std::string& field :
         {std::string("B"), b + "bookmark.dat", b + ".pj-n.new", b + ".pj-o.old", std::string("END")})
        journal += field + '\0';
    WriteText(oldRoot + pages::kPageJournal, journal);
    MoveTheArchive();
    ASSERT_EQ(ui_.boxes.size(), 1u);
    const std::string told = ui_.boxes[0].text;
    EXPECT_NE(told.find(Dir(a_)), std::string::npos) << told;
    EXPECT_NE(told.find(Dir(b_)), std::string::npos) << told;
    EXPECT_EQ(told.find(oldRoot), std::string::npos) << told;
}

// A journal that is not followed, whose pages wait only under renumbering
// names (a page that keeps its folder parks so), names their folder.
TEST_F(JournalRecovery, ASetAsideJournalNamesWhereItsRenumberingNamesWait) {
    Write(a_, {"P0000001.tif"}, {"a1"});
    const std::string parked = pages::RenumberTempName("P0000002.tif", pages::NewGuidText());
    WriteText(Dir(a_) + parked, "a2");
    std::string bad;
    for (const std::string& field :
         {std::string("DKPJ2"), std::string("9"), std::string("页面排序"), std::string("P"), Rel(a_) + "/P0000002.tif",
          Rel(a_) + "/" + parked, Rel(a_) + "/P0000003.tif", std::string("END")})
        bad += field + '\0';
    WriteText(mgr_->ImagesRoot() + pages::kPageJournal, bad);
    ui_.boxes.clear();
    MakeManager();
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_NE(ui_.boxes[0].text.find(Dir(a_)), std::string::npos) << ui_.boxes[0].text;
    EXPECT_EQ(ReadText(Dir(a_) + parked), "a2");
}

// Journals set aside one start after another are all kept, none over another.
TEST_F(JournalRecovery, BadJournalsInARowAreAllKept) {
    const std::string journal = mgr_->ImagesRoot() + pages::kPageJournal;
    for (const char* bytes : {"first bad journal", "second bad journal"}) {
        WriteText(journal, bytes);
        ui_.boxes.clear();
        MakeManager();
        ASSERT_EQ(ui_.boxes.size(), 1u);
    }
    EXPECT_NE(ui_.boxes[0].text.find(journal + ".bad2"), std::string::npos) << ui_.boxes[0].text;
    EXPECT_EQ(ReadText(journal + ".bad"), "first bad journal");
    EXPECT_EQ(ReadText(journal + ".bad2"), "second bad journal");
    EXPECT_FALSE(fs::exists(journal));
}

// However the settings spell the archive root, page operations take it.
TEST_F(JournalRecovery, ARootSpelledAnyWayTakesPageOperations) {
    const std::string root = tmp_.rootDir.substr(0, tmp_.rootDir.size() - 1);
    const size_t second = root.find('/', 1);
    const std::string spellings[] = {root.substr(0, second) + "/" + root.substr(second) + "//",
                                     root.substr(0, second) + "/." + root.substr(second),
                                     fs::relative(root, fs::current_path()).string()};
    for (const std::string& spelled : spellings) {
        TempArchive::WriteFile(tmp_.appDir + "Settings.ini", "[SYSTEM]\nROOTPATH=" + spelled + "\n");
        paths_ = database::LoadProgramPaths(ui_);
        MakeManager();
        Empty(a_);
        Write(a_, {"P0000001.tif", "P0000002.tif"}, {"one", "two"});
        ui_.boxes.clear();
        Strings paths{Dir(a_) + "P0000001.tif"};
        mgr_->DeletePages(&paths, true);
        EXPECT_EQ(Ids(a_), Strings{"two"}) << spelled;
        EXPECT_TRUE(ui_.boxes.empty()) << spelled << ": " << (ui_.boxes.empty() ? "" : ui_.boxes[0].text);
        EXPECT_TRUE(Hidden(Dir(a_)).empty()) << spelled;
        EXPECT_TRUE(Hidden(mgr_->ThumbMirror(Dir(a_))).empty()) << spelled;
    }
}

// The journal names its pages below the images root: an archive copied or
// moved before its next start finishes the stopped operation there.
TEST_F(JournalRecovery, AnInterruptedChangeIsFinishedUnderAMovedRoot) {
    StopAMoveWithAPageParked();
    if (HasFatalFailure()) return;
    MoveTheArchive();
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_NE(ui_.boxes[0].text.find("已在启动时完成"), std::string::npos) << ui_.boxes[0].text;
    Recover(platform::fs::SystemFileSteps());
    EXPECT_EQ(Ids(a_), (Strings{"a2", "a3"}));
    EXPECT_EQ(Ids(b_), (Strings{"b1", "a1"}));
    ExpectClean(a_, "A ");
    ExpectClean(b_, "B ");
}

// A journal older versions wrote is still followed where its root is the
// archive's; under another root it is set aside, its hidden pages stay, and
// the operator is told where they are.
TEST_F(JournalRecovery, AnOldJournalIsFollowedUnderItsOwnRootOnly) {
    ParkAsAnOldRunDid();
    WriteText(mgr_->ImagesRoot() + pages::kPageJournal, OldJournal(mgr_->ImagesRoot()));
    ui_.boxes.clear();
    Recover(platform::fs::SystemFileSteps());
    ASSERT_FALSE(ui_.boxes.empty());
    EXPECT_NE(ui_.boxes[0].text.find("已在启动时完成"), std::string::npos) << ui_.boxes[0].text;
    EXPECT_EQ(Ids(a_), (Strings{"a2"}));
    EXPECT_EQ(Ids(b_), (Strings{"b1", "a1"}));

    Empty(a_);
    Empty(b_);
    ParkAsAnOldRunDid();
    WriteText(mgr_->ImagesRoot() + pages::kPageJournal, OldJournal(mgr_->ImagesRoot()));
    MoveTheArchive();
    ASSERT_EQ(ui_.boxes.size(), 1u);
    const std::string told = ui_.boxes[0].text;
    EXPECT_NE(told.find(Dir(a_)), std::string::npos) << told;
    EXPECT_EQ(told.find("页面保持原样"), std::string::npos) << told;
    Recover(platform::fs::SystemFileSteps());
    // Not even a file left without its pages goes.
    Strings paths{Dir(a_) + Names(a_).at(0)};
    mgr_->DeletePages(&paths, true);
    ASSERT_EQ(mgr_->FindNodeByPath(type_->Text() + "/F/A"), a_);
    Recover(platform::fs::SystemFileSteps());
    EXPECT_EQ(Hidden(Dir(a_)), Strings{".pj-old.tif"});
    EXPECT_EQ(ReadText(Dir(a_) + ".pj-old.tif"), "a1");
}

}  // namespace
}  // namespace docketeer::testing
