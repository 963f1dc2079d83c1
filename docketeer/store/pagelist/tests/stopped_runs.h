// Page operations stopped at every file step, as a killed process would stop,
// and their recovery at the next start stopped again at every step of its
// own: no page is lost or doubled, the order is the one before or after the
// operation, every thumbnail is gone or the page's own, every bookmark
// targets the page it targeted (or none, when its page left the file), and
// nothing is left behind.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "docketeer/store/bookmarks/bookmark_file.h"
#include "docketeer/store/bookmarks/tree_strings.h"
#include "docketeer/store/pagelist/tests/pages_fixture.h"
#include "docketeer/store/pages/move_journal.h"
#include "docketeer/store/pages/page_journal.h"
#include "docketeer/store/pages/page_names.h"
#include "docketeer/store/pages/renumber.h"
#include "platform/fs/testing/failing_steps.h"
#include "platform/fs/testing/stop_at_every_step.h"

namespace docketeer::testing {

using Strings = std::vector<std::string>;

/// What a run killed by KilledAfter throws: nothing catches it on the way.
struct Killed {};

/// A process killed just after its `after`-th step: that step is made, then
/// the run stops where it stands (Killed is thrown, so nothing it would do
/// next, in the database either, is done) and every later step fails.
class KilledAfter : public platform::fs::testing::CountingSteps {
public:
    explicit KilledAfter(int after) : after_(after) { deadFrom = after + 1; }
    int CreateTemp(const std::string& p) const override { return Stop(CountingSteps::CreateTemp(p)); }
    ssize_t Write(int fd, const char* d, size_t n) const override { return Stop(CountingSteps::Write(fd, d, n)); }
    int Sync(int fd) const override { return Stop(CountingSteps::Sync(fd)); }
    int Rename(const std::string& f, const std::string& t) const override { return Stop(CountingSteps::Rename(f, t)); }
    int RenameNoReplace(const std::string& f, const std::string& t) const override {
        return Stop(CountingSteps::RenameNoReplace(f, t));
    }
    int Unlink(const std::string& p) const override { return Stop(CountingSteps::Unlink(p)); }

private:
    // Closes are left out, as destructors make them and must not throw: a
    // kill after a close stops at the next step (which fails).
    template <class T>
    T Stop(T result) const {
        if (steps >= after_ && !killed_) {
            killed_ = true;
            throw Killed{};
        }
        return result;
    }
    int after_;
    mutable bool killed_ = false;
};

class StoppedRunsTest : public PagesTest {
public:
    // The operations of the tables reach the archive through these.
    using PagesTest::Dir;
    using PagesTest::mgr_;
    using PagesTest::Rel;
    using PagesTest::type_;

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
            std::filesystem::remove_all(d);
            std::filesystem::create_directories(d);
        }
    }
    /// The page contents of a file in page order.
    Strings Ids(archive::TreeNode* file) {
        Strings out;
        for (const std::string& n : Names(file)) out.push_back(ReadText(Dir(file) + n));
        return out;
    }
    std::string BookmarkFile(archive::TreeNode* file) { return Dir(file) + bookmarks::kBookmarkFileName; }

    /// One bookmark per page of the file: titled with the page's content
    /// (its `label` when given), targeting the page; and one titled like a
    /// page name without a target.
    void Mark(archive::TreeNode* file, const std::map<std::string, std::string>& label = {}) {
        bookmarks::TMyTntTreeStrings s;
        for (const std::string& n : Names(file)) {
            const std::string id = ReadText(Dir(file) + n);
            s.Lines().push_back(label.count(id) ? label.at(id) : id);
            s.Lines().push_back(n.substr(0, n.size() - 4));
        }
        s.Lines().push_back("P0000001");
        s.Lines().push_back("");
        s.SaveToFile(BookmarkFile(file));
    }
    /// Title -> target of the file's bookmarks, read from disk.
    std::map<std::string, std::string> Marks(archive::TreeNode* file) {
        std::map<std::string, std::string> out;
        bookmarks::TMyTntTreeStrings s;
        if (!std::filesystem::exists(BookmarkFile(file))) return out;
        s.LoadFromFile(BookmarkFile(file));
        for (size_t i = 0; i + 1 < s.Lines().size(); i += 2) out[s.Lines()[i]] = s.Lines()[i + 1];
        return out;
    }
    /// Every bookmark targets the page whose content (or label) is its title,
    /// or nothing when that page left the file; the page-named title keeps
    /// its title and stays without a target.
    void ExpectMarksFollow(archive::TreeNode* file, const std::string& where,
                           const std::map<std::string, std::string>& label = {}) {
        if (!std::filesystem::exists(BookmarkFile(file))) return;
        std::map<std::string, std::string> want;
        for (const std::string& n : Names(file)) {
            const std::string id = ReadText(Dir(file) + n);
            want[label.count(id) ? label.at(id) : id] = n.substr(0, n.size() - 4);
        }
        for (const auto& [title, target] : Marks(file)) {
            if (title == "P0000001") {
                EXPECT_EQ(target, "") << where << " the page-named bookmark";
                continue;
            }
            auto it = want.find(title);
            EXPECT_EQ(target, it == want.end() ? std::string() : it->second) << where << " bookmark " << title;
        }
        EXPECT_TRUE(Marks(file).count("P0000001")) << where << " the page-named bookmark lost its title";
    }

    /// The next start: a new manager (it finishes or undoes a journalled
    /// operation), then each file shown.
    void Recover(const platform::fs::FileSteps& steps) {
        MakeManager(steps);
        mgr_->ShowNode(type_, nullptr);
        mgr_->ShowNode(a_, nullptr);
        mgr_->ShowNode(b_, nullptr);
    }

    /// Thumbnails right or gone, no temporary file, journal or orphan picture.
    void ExpectClean(archive::TreeNode* file, const std::string& where) {
        const Strings names = Names(file);
        Strings listing = names;
        if (std::filesystem::exists(BookmarkFile(file))) listing.push_back(bookmarks::kBookmarkFileName);
        std::sort(listing.begin(), listing.end());
        EXPECT_EQ(Listing(Dir(file)), listing) << where;
        Strings stems;
        for (const std::string& n : names) {
            stems.push_back(n.substr(0, n.size() - 4) + ".bmp");
            const std::string thumb = mgr_->ThumbnailPath(Dir(file) + n);
            if (std::filesystem::exists(thumb)) {
                EXPECT_EQ(ReadText(thumb), "thumb of " + ReadText(Dir(file) + n)) << where << n;
            }
        }
        for (const std::string& t : Listing(mgr_->ThumbMirror(Dir(file))))
            EXPECT_NE(std::find(stems.begin(), stems.end(), t), stems.end()) << where << " left " << t;
    }

    /// Runs `op` stopped before step 1, 2, ... (and once unstopped); after
    /// each, recovery stopped at each of its steps and then recovery in
    /// full. `check` gets the page contents of A and B at the end.
    void Exercise(const std::function<void()>& setup, const std::function<void()>& op,
                  const std::function<void(const Strings&, const Strings&, const std::string&)>& check,
                  const std::function<void(const std::string&)>& more = {}) {
        const int runs = platform::fs::testing::StopAtEveryStep(
            [&](const platform::fs::testing::CountingSteps& dying) {
                Empty(a_);
                Empty(b_);
                std::filesystem::remove(mgr_->ImagesRoot() + pages::kMoveJournal);
                std::filesystem::remove(mgr_->ImagesRoot() + pages::kPageJournal);
                MakeManager();
                setup();
                MakeManager(dying);
                op();
            },
            [&](const platform::fs::testing::CountingSteps& steps) { Recover(steps); },
            [&](const std::string& where, bool) {
                check(Ids(a_), Ids(b_), where);
                ExpectClean(a_, where + " A ");
                ExpectClean(b_, where + " B ");
                if (more) more(where);
                EXPECT_FALSE(std::filesystem::exists(mgr_->ImagesRoot() + pages::kMoveJournal)) << where;
                EXPECT_FALSE(std::filesystem::exists(mgr_->ImagesRoot() + pages::kPageJournal)) << where;
            });
        EXPECT_GT(runs, 20);
        RecordProperty("runs", runs);
    }

public:
    archive::TreeNode* folder_ = nullptr;
    archive::TreeNode* a_ = nullptr;
    archive::TreeNode* b_ = nullptr;
};

}  // namespace docketeer::testing
