// Page operations stopped at every step, as a killed process would stop,
// and their recovery stopped again at every step of its own: no page is lost
// or doubled, the order is the one before or after the operation, every
// thumbnail is gone or the page's own, and nothing is left behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "docketeer/store/pagelist/tests/pages_fixture.h"
#include "docketeer/store/pages/move_journal.h"
#include "docketeer/store/pages/page_names.h"
#include "docketeer/store/pages/renumber.h"
#include "platform/fs/testing/failing_steps.h"

namespace docketeer::testing {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using platform::fs::testing::CountingSteps;

class StoppedRuns : public PagesTest {
protected:
    void SetUp() override {
        PagesTest::SetUp();
        if (HasFatalFailure()) return;
        folder_ = Folder("F");
        a_ = File(folder_, "A");
        b_ = File(folder_, "B");
    }

    /// Pages named `names` holding `ids`, each with its own thumbnail.
    void Write(archive::TreeNode* file, const Strings& names, const Strings& ids) {
        for (size_t i = 0; i < names.size(); ++i) {
            WriteText(Dir(file) + names[i], ids[i]);
            WriteText(mgr_->ThumbnailPath(Dir(file) + names[i]), "thumb of " + ids[i]);
        }
    }
    /// A picture left without its page (a page removed by hand).
    void Stale(archive::TreeNode* file, const std::string& pageName) {
        WriteText(mgr_->ThumbnailPath(Dir(file) + pageName), "thumb of a removed page");
    }
    void Empty(archive::TreeNode* file) {
        for (const std::string& d : {Dir(file), mgr_->ThumbMirror(Dir(file))}) {
            fs::remove_all(d);
            fs::create_directories(d);
        }
    }
    /// The page contents of a file in page order.
    Strings Ids(archive::TreeNode* file) {
        Strings out;
        for (const std::string& n : Names(file)) out.push_back(ReadText(Dir(file) + n));
        return out;
    }

    /// The next start: a new manager (it finishes a journalled move), then
    /// each file shown (its renumbering finishes an interrupted one).
    void Recover(const platform::fs::FileSteps& steps) {
        MakeManager(steps);
        mgr_->ShowNode(type_, nullptr);
        mgr_->ShowNode(a_, nullptr);
        mgr_->ShowNode(b_, nullptr);
    }

    /// Thumbnails right or gone, no temporary file, journal or orphan picture.
    void ExpectClean(archive::TreeNode* file, const std::string& where) {
        const Strings names = Names(file);
        EXPECT_EQ(Listing(Dir(file)), [&] {
            Strings sorted = names;
            std::sort(sorted.begin(), sorted.end());
            return sorted;
        }()) << where;
        Strings stems;
        for (const std::string& n : names) {
            stems.push_back(n.substr(0, n.size() - 4) + ".bmp");
            const std::string thumb = mgr_->ThumbnailPath(Dir(file) + n);
            if (fs::exists(thumb)) EXPECT_EQ(ReadText(thumb), "thumb of " + ReadText(Dir(file) + n)) << where << n;
        }
        for (const std::string& t : Listing(mgr_->ThumbMirror(Dir(file))))
            EXPECT_NE(std::find(stems.begin(), stems.end(), t), stems.end()) << where << " left " << t;
    }

    /// Runs `op` stopped before step 1, 2, ... (and once unstopped); after
    /// each, recovery stopped at each of its steps and then recovery in
    /// full. `check` gets the page contents of A and B at the end.
    void Exercise(const std::function<void()>& setup, const std::function<void()>& op,
                  const std::function<void(const Strings&, const Strings&, const std::string&)>& check) {
        int runs = 0;
        for (int stop = 1;; ++stop) {
            bool opFinished = false;
            for (int again = 1;; ++again) {
                Empty(a_);
                Empty(b_);
                fs::remove(mgr_->ImagesRoot() + pages::kMoveJournal);
                setup();
                CountingSteps dying;
                dying.deadFrom = stop;
                MakeManager(dying);
                op();
                opFinished = dying.steps < stop;
                CountingSteps dyingAgain;
                dyingAgain.deadFrom = again;
                Recover(dyingAgain);
                const bool recoveryFinished = dyingAgain.steps < again;
                const CountingSteps unstopped;
                Recover(unstopped);
                const std::string where = "stopped at " + std::to_string(stop) + ", again at " + std::to_string(again);
                check(Ids(a_), Ids(b_), where);
                ExpectClean(a_, where + " A ");
                ExpectClean(b_, where + " B ");
                EXPECT_FALSE(fs::exists(mgr_->ImagesRoot() + pages::kMoveJournal)) << where;
                ++runs;
                if (recoveryFinished || HasFailure()) break;
            }
            if (opFinished || HasFailure()) break;
        }
        EXPECT_GT(runs, 20);
        RecordProperty("runs", runs);
    }

    archive::TreeNode* folder_ = nullptr;
    archive::TreeNode* a_ = nullptr;
    archive::TreeNode* b_ = nullptr;
};

TEST_F(StoppedRuns, Renumbering) {
    Exercise(
        [&] {
            Write(a_, {"P0000001-00001.tif", "P0000001.jpg", "P0000002.tif", "P0000003.tif", "PZ00001.jpg"},
                  {"two", "one", "three", "four", "five"});
            Stale(a_, "P0000004.tif");  // taken by "four" when renumbered
            Stale(a_, "P0000005.tif");  // taken by "five"
        },
        [&] { mgr_->RenumberPages(Rel(a_), nullptr, false, nullptr); },
        [&](const Strings& a, const Strings&, const std::string& where) {
            EXPECT_EQ(a, (Strings{"one", "two", "three", "four", "five"})) << where;
            EXPECT_EQ(Names(a_),
                      (Strings{"P0000001.jpg", "P0000002.tif", "P0000003.tif", "P0000004.tif", "P0000005.jpg"}))
                << where;
        });
}

TEST_F(StoppedRuns, Deleting) {
    Exercise(
        [&] {
            Write(a_, {"P0000001.tif", "P0000002.tif", "P0000003.tif"}, {"one", "two", "three"});
        },
        [&] {
            Strings paths{Dir(a_) + "P0000002.tif"};
            mgr_->DeletePages(&paths, true);
        },
        [&](const Strings& a, const Strings&, const std::string& where) {
            EXPECT_TRUE(a == (Strings{"one", "two", "three"}) || a == (Strings{"one", "three"})) << where;
        });
}

TEST_F(StoppedRuns, Copying) {
    Exercise(
        [&] {
            Write(a_, {"P0000001.tif"}, {"a1"});
            Write(b_, {"P0000001.tif", "P0000002.jpg"}, {"b1", "b2"});
            Stale(b_, "P0000003.tif");
        },
        [&] {
            Strings paths{Dir(a_) + "P0000001.tif"};
            mgr_->CopyPagesInto(&paths, type_->Text(), "F", "B", 2, true);
        },
        [&](const Strings& a, const Strings& b, const std::string& where) {
            EXPECT_EQ(a, Strings{"a1"}) << where;
            EXPECT_TRUE(b == (Strings{"b1", "b2"}) || b == (Strings{"b1", "a1", "b2"})) << where;
        });
}

// A move is finished at the next start once journalled: each page ends in
// exactly one file.
TEST_F(StoppedRuns, Moving) {
    Exercise(
        [&] {
            Write(a_, {"P0000001.tif", "P0000002.jpg", "P0000003.tif"}, {"a1", "a2", "a3"});
            Write(b_, {"P0000001.tif"}, {"b1"});
            Stale(b_, "P0000002.tif");
            Stale(b_, "P0000003.tif");
        },
        [&] {
            Strings paths{Dir(a_) + "P0000001.tif", Dir(a_) + "P0000002.jpg"};
            mgr_->MovePagesInto(&paths, type_->Text(), "F", "B", 0, true);
        },
        [&](const Strings& a, const Strings& b, const std::string& where) {
            const bool before = a == (Strings{"a1", "a2", "a3"}) && b == (Strings{"b1"});
            const bool after = a == (Strings{"a3"}) && b == (Strings{"b1", "a1", "a2"});
            EXPECT_TRUE(before || after) << where << ": A " << a.size() << " pages, B " << b.size();
        });
}

// A journal that names a path outside the page directory is not followed.
TEST_F(StoppedRuns, JournalsNeverReachOutside) {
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
}

}  // namespace
}  // namespace docketeer::testing
