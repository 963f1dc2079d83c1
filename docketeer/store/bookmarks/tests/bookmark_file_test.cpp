/*
 * Runs loading and saving against real files in a temporary folder. The file_ path is only a name
 * until a test writes or saves it, so several tests start with no file at all. Trees are compared
 * as Dump text, and the folder listing shows whether a save left anything beside the bookmark
 * file. Failures come either from step objects passed to the save, or from a folder placed where
 * the file should be.
 */
#include "docketeer/store/bookmarks/bookmark_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/fs/testing/failing_steps.h"
#include "platform/testing/temp_dir.h"
#include "tree_dump.h"

namespace docketeer::bookmarks {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::Dump;

class BookmarkFileTest : public ::testing::Test {
protected:
    static std::string Read(const fs::path& p) { return platform::testing::ReadText(p.string()); }
    static void Write(const fs::path& p, const std::string& bytes) { platform::testing::WriteText(p.string(), bytes); }
    std::vector<std::string> Entries() const { return platform::testing::Listing(tmp_.path); }
    // Two top-level nodes and one child without a target: six lines in the file, but only two
    // targets to collect.
    static BookmarkTree SampleTree() {
        BookmarkTree tree;
        BookmarkNode* a = tree.Append(nullptr, "\xE5\x8F\x91\xE7\xA5\xA8", "P0000001");
        tree.Append(a, "\xE9\x99\x84\xE4\xBB\xB6");
        tree.Append(nullptr, "C", "P0000004");
        return tree;
    }

    // Must stay the first member: members are initialised in declaration order, and dir_ and file_
    // are derived from it.
    platform::testing::TempDir tmp_{"bookmarks"};
    fs::path dir_{tmp_.path};
    fs::path file_{dir_ / kBookmarkFileName};
};

TEST_F(BookmarkFileTest, SaveThenLoadGivesTheSameTreeAndTargets) {
    BookmarkTree tree = SampleTree();
    SaveResult r = SaveBookmarkFile(tree, file_);
    ASSERT_EQ(r.outcome, SaveResult::Outcome::Written) << r.error;
    // FF FE is the UTF-16 little-endian byte order mark. The listing after it shows that no
    // temporary file stayed behind.
    EXPECT_TRUE(Read(file_).starts_with("\xFF\xFE"));
    EXPECT_EQ(Entries(), std::vector<std::string>{kBookmarkFileName});

    BookmarkTree back;
    std::vector<std::string> targets;
    LoadBookmarkFile(back, file_, &targets);
    EXPECT_EQ(Dump(back), Dump(tree));
    EXPECT_EQ(targets, (std::vector<std::string>{"P0000001", "P0000004"}));
}

TEST_F(BookmarkFileTest, FileWithInvalidTextLoadsAndSavesAgain) {
    // Bytes no encoding can carry (a code point above U+10FFFF, a surrogate)
    // load as U+FFFD, so the tree they give can always be written back.
    Write(file_,
          "\xEF\xBB\xBF"
          "A\xF4\x90\x80\x80\r\nP0000001\r\n\t\xED\xA0\x80"
          "B\r\n\r\n");
    BookmarkTree tree;
    LoadBookmarkFile(tree, file_);
    // Each bad sequence gives a single U+FFFD, not one per byte: the four bytes after A become
    // one, and so do the three before B.
    EXPECT_EQ(Dump(tree),
              "A\xEF\xBF\xBD=P0000001 >\xEF\xBF\xBD"
              "B=");
    SaveResult r = SaveBookmarkFile(tree, file_);
    ASSERT_EQ(r.outcome, SaveResult::Outcome::Written) << r.error;
    BookmarkTree back;
    LoadBookmarkFile(back, file_);
    EXPECT_EQ(Dump(back), Dump(tree));
}

// A file that could only be read with replacements, or whose encoding was a
// guess, is never rewritten silently: its bytes are kept beside it before
// the first write over it.
TEST_F(BookmarkFileTest, DamagedOrGuessedFileIsKeptBesideTheFirstRewrite) {
    const std::string orig = std::string(kBookmarkFileName) + ".orig";
    // The first content is damaged. The second is unmarked UTF-8 whose bytes also read as GBK, so
    // its encoding is a guess.
    for (const std::string& original : {"A\xFF\xFE\x80\r\nP0000001\r\n"s, "合同\r\nP0000001\r\n"s}) {
        // Removes the copy of the previous round, so the one found below was made in this round.
        fs::remove(dir_ / orig);
        Write(file_, original);
        BookmarkTree tree;
        LoadBookmarkFile(tree, file_);
        ASSERT_EQ(SaveBookmarkFile(tree, file_).outcome, SaveResult::Outcome::Written);
        EXPECT_EQ(Entries(), (std::vector<std::string>{kBookmarkFileName, orig}));
        EXPECT_EQ(Read(dir_ / orig), original);
        // The rewritten file reads cleanly: later saves keep nothing more.
        ASSERT_EQ(SaveBookmarkFile(SampleTree(), file_).outcome, SaveResult::Outcome::Written);
        EXPECT_EQ(Entries().size(), 2u);
        EXPECT_EQ(Read(dir_ / orig), original);
    }
}

// A rewrite that failed after the original was kept keeps no second copy
// when it is tried again.
TEST_F(BookmarkFileTest, ARewriteTriedAgainKeepsTheOriginalOnce) {
    const std::string original = "合同\r\nP0000001\r\n";
    // Fails the save at step 1, then at step 2, and so on. Once stop is past the last step the
    // save goes through and the loop ends, so the test need not know how many steps there are.
    for (int stop = 1;; ++stop) {
        SCOPED_TRACE("stopped at step " + std::to_string(stop));
        // An empty folder makes each round independent of what the one before left.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        Write(file_, original);
        BookmarkTree tree;
        LoadBookmarkFile(tree, file_);
        platform::fs::testing::CountingSteps failing;
        failing.failAt = {stop};
        const bool done = SaveBookmarkFile(tree, file_, failing).outcome == SaveResult::Outcome::Written;
        if (!done) {
            // The second try runs with the system steps on whatever the failed one left, possibly
            // with the copy already in place; this is where a second copy could appear.
            ASSERT_EQ(SaveBookmarkFile(tree, file_).outcome, SaveResult::Outcome::Written);
        }
        EXPECT_EQ(Entries(), (std::vector<std::string>{kBookmarkFileName, std::string(kBookmarkFileName) + ".orig"}));
        EXPECT_EQ(Read(dir_ / (std::string(kBookmarkFileName) + ".orig")), original);
        // HasFailure ends the loop after a broken expectation, as done might then never become
        // true.
        if (done || HasFailure()) break;
    }
}

TEST_F(BookmarkFileTest, MissingFileOrEmptyPathLeavesTheTreeAlone) {
    BookmarkTree tree = SampleTree();
    // Nothing has been saved yet, so file_ does not exist here.
    LoadBookmarkFile(tree, file_);
    LoadBookmarkFile(tree, "");
    // A missing parent folder also counts as a missing file: exists returns false for it without
    // setting an error.
    LoadBookmarkFile(tree, dir_ / "gone" / kBookmarkFileName);
    EXPECT_EQ(Dump(tree), Dump(SampleTree()));
}

TEST_F(BookmarkFileTest, UnreadableFileIsAnError) {
    // A folder passes the exists check, so the load goes on and has to fail while reading.
    fs::create_directory(file_);  // a folder where the file should be
    BookmarkTree tree;
    EXPECT_THROW(LoadBookmarkFile(tree, file_), BookmarkFileError);
}

TEST_F(BookmarkFileTest, MissingFolderOrEmptyPathWritesNothing) {
    const fs::path gone = dir_ / "pages-removed";
    EXPECT_EQ(SaveBookmarkFile(SampleTree(), gone / kBookmarkFileName).outcome, SaveResult::Outcome::Skipped);
    EXPECT_EQ(SaveBookmarkFile(SampleTree(), "").outcome, SaveResult::Outcome::Skipped);
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_TRUE(Entries().empty());
}

TEST_F(BookmarkFileTest, ReplacedFileKeepsItsPermissions) {
    Write(file_, "old");
    // Mode 0640 differs from the 0644 a new file gets under the common umask 022, so a lost mode
    // would show.
    fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_EQ(SaveBookmarkFile(SampleTree(), file_).outcome, SaveResult::Outcome::Written);
    EXPECT_EQ(fs::status(file_).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    const fs::path fresh = dir_ / "sub" / kBookmarkFileName;
    fs::create_directory(fresh.parent_path());
    // The umask can only be read by setting it, so it is set to 0 and put back at once. With 022
    // the new file must have 0666 & ~022 = 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ASSERT_EQ(SaveBookmarkFile(SampleTree(), fresh).outcome, SaveResult::Outcome::Written);
    EXPECT_EQ(static_cast<mode_t>(fs::status(fresh).permissions() & fs::perms::all), 0666 & ~mask);
}

using platform::fs::testing::FailingSteps;

TEST_F(BookmarkFileTest, FailedWriteLeavesTheOldFileIntact) {
    // A title line "A" and an empty target line in UTF-16LE. The s suffix keeps the NULs, where a
    // plain literal would be cut at the first one.
    const std::string old =
        "\xFF\xFE"
        "A\0\r\0\n\0\r\0\n\0"s;
    for (auto step : {FailingSteps::Step::kCreate, FailingSteps::Step::kWrite, FailingSteps::Step::kSync,
                      FailingSteps::Step::kClose, FailingSteps::Step::kRename}) {
        SCOPED_TRACE(static_cast<int>(step));
        Write(file_, old);
        SaveResult r = SaveBookmarkFile(SampleTree(), file_, FailingSteps(step));
        EXPECT_EQ(r.outcome, SaveResult::Outcome::Failed);
        EXPECT_NE(r.error.find(file_.string()), std::string::npos) << r.error;
        // The reason given by the system must reach the operator, not just the path.
        EXPECT_NE(r.error.find(std::strerror(ENOSPC)), std::string::npos) << r.error;
        EXPECT_EQ(Read(file_), old);
        EXPECT_EQ(Entries(), std::vector<std::string>{kBookmarkFileName});  // no temp left
    }
}

TEST_F(BookmarkFileTest, RealRenameFailureLeavesNoTemporaryFile) {
    fs::create_directory(file_);
    Write(file_ / "keep", "x");  // a non-empty folder cannot be replaced by a file
    // No failing steps are passed here, so the error comes from the file system itself.
    SaveResult r = SaveBookmarkFile(SampleTree(), file_);
    EXPECT_EQ(r.outcome, SaveResult::Outcome::Failed);
    EXPECT_EQ(Read(file_ / "keep"), "x");
    EXPECT_EQ(Entries(), std::vector<std::string>{kBookmarkFileName});
}

TEST_F(BookmarkFileTest, PageEventEditOfTargetLinesRoundTrips) {
    ASSERT_EQ(SaveBookmarkFile(SampleTree(), file_).outcome, SaveResult::Outcome::Written);
    TMyTntTreeStrings strings;
    strings.LoadFromFile(file_);
    // Three nodes give three title lines and three target lines; the child's empty target line
    // counts too.
    ASSERT_EQ(strings.Lines().size(), 6u);
    // Titles sit at even indexes and targets at odd ones, so index 1 is the first node's target.
    strings.Lines()[1] = "P0000002";  // what a page rename does to a target line
    strings.SaveToFile(file_);
    BookmarkTree back;
    LoadBookmarkFile(back, file_);
    EXPECT_EQ(back.TopLevel(0)->Target(), "P0000002");
}

}  // namespace
}  // namespace docketeer::bookmarks
