/*
 * Runs the replace, rename and copy helpers on real files in a fresh temporary folder, one for
 * each test or failure case, then checks content, mode and folder listing. The listing matters
 * most: a temporary file left behind shows up as an extra name. Failures come from FailingSteps,
 * handed in instead of the real steps, which turns one chosen kind of step into ENOSPC.
 */
#include "platform/fs/atomic_write.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/fs/testing/failing_steps.h"
#include "platform/testing/temp_dir.h"

namespace {

using platform::fs::CopyFile;
using platform::fs::FileSteps;
using platform::fs::PendingFile;
using platform::fs::RenameByLink;
using platform::fs::ReplaceFile;
using platform::fs::ReplaceResult;
using platform::fs::SystemFileSteps;
using platform::fs::testing::FailingSteps;
using platform::testing::Listing;
using platform::testing::ReadText;
using platform::testing::TempDir;
using platform::testing::WriteText;

// The mask drops the file type bits that stat reports along with the permissions, so a regular
// file compares equal to 0640 and not to 0100640.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

mode_t Umask() {
    // The umask can only be read by setting it, so it is zero until the next call puts it back. It
    // belongs to the whole process: a file made by another thread in between would get no mask.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

TEST(AtomicWrite, ReplaceKeepsTheModeOfTheOldFileAndANewFileFollowsTheUmask) {
    TempDir dir;
    const std::string old = dir.path + "old.ini", fresh = dir.path + "new.ini";
    WriteText(old, "before");
    ::chmod(old.c_str(), 0640);
    // 0640 tells the two cases apart: under a umask of 022 a new file gets 0644, so 0640 can only
    // have been carried over from the old file.
    ASSERT_TRUE(ReplaceFile(old, "after"));
    ASSERT_TRUE(ReplaceFile(fresh, "new"));
    EXPECT_EQ(ReadText(old), "after");
    EXPECT_EQ(ModeOf(old), 0640u);
    EXPECT_EQ(ModeOf(fresh), 0666u & ~Umask());
    EXPECT_EQ(Listing(dir.path), (std::vector<std::string>{"new.ini", "old.ini"}));
}

TEST(AtomicWrite, AnyFailedStepLeavesTheOldFileAndNoTemporaryFile) {
    using Step = FailingSteps::Step;
    // Pairs the step made to fail with the one the result must name. They differ for sync and
    // close, which are both reported as kWrite.
    struct Case {
        Step step;
        ReplaceResult::Step reported;
    };
    for (const Case& c :
         {Case{Step::kCreate, ReplaceResult::Step::kCreate}, Case{Step::kWrite, ReplaceResult::Step::kWrite},
          Case{Step::kSync, ReplaceResult::Step::kWrite}, Case{Step::kClose, ReplaceResult::Step::kWrite},
          Case{Step::kRename, ReplaceResult::Step::kRename}}) {
        SCOPED_TRACE(static_cast<int>(c.step));
        TempDir dir;
        const std::string path = dir.path + "f";
        WriteText(path, "old content");
        // In the kWrite case a first write given all 26 bytes stores 13 and reports that short
        // count; the next write gets the ENOSPC. So a partly filled temporary file also has to be
        // cleared away.
        const ReplaceResult r = ReplaceFile(path, "new content that is longer", FailingSteps(c.step));
        EXPECT_FALSE(r);
        EXPECT_EQ(r.failed, c.reported);
        EXPECT_EQ(r.error, ENOSPC);
        EXPECT_EQ(ReadText(path), "old content");
        EXPECT_EQ(Listing(dir.path), std::vector<std::string>{"f"});
    }
}

TEST(AtomicWrite, PendingFileReplacesOnlyOnCommit) {
    TempDir dir;
    const std::string path = dir.path + "page.tif";
    WriteText(path, "old");
    ::chmod(path.c_str(), 0600);
    {
        // The inner scope is the test: the destructor runs without a Commit and has to remove the
        // temporary file.
        PendingFile pending(path);
        ASSERT_TRUE(pending.ok());
        WriteText(pending.path(), "abandoned");
    }
    EXPECT_EQ(ReadText(path), "old");
    EXPECT_EQ(Listing(dir.path), std::vector<std::string>{"page.tif"});
    // Both rounds use the same path, so the second replaces what the first committed, and the mode
    // 0600 has to survive two replacements.
    for (bool sync : {false, true}) {
        PendingFile pending(path);
        ASSERT_TRUE(pending.ok());
        // Hidden, so no listing takes it for a page.
        EXPECT_EQ(pending.path().substr(dir.path.size(), 1), ".");
        WriteText(pending.path(), sync ? "synced" : "new");
        ASSERT_TRUE(pending.Commit(sync));
        EXPECT_EQ(ReadText(path), sync ? "synced" : "new");
        EXPECT_EQ(ModeOf(path), 0600u);
    }
    EXPECT_EQ(Listing(dir.path), std::vector<std::string>{"page.tif"});
    // With no folder to hold the temporary file, the constructor fails and ok() is how the caller
    // learns of it.
    EXPECT_FALSE(PendingFile(dir.path + "missing/x.tif").ok());
}

// Made in a work folder of the caller's, the temporary file stands there
// until Commit moves it onto the target; given up, it leaves both folders
// as they were.
TEST(AtomicWrite, PendingFileInAWorkFolderLeavesNothingBesideTheTarget) {
    TempDir dir;
    const std::string work = dir.path + "temp/", out = dir.path + "out/", path = out + "page.tif";
    ::mkdir(work.c_str(), 0777);
    ::mkdir(out.c_str(), 0777);
    {
        // Opened kClosed, the file is filled through its path; the second PendingFile below is
        // opened kForWriting and filled through Write.
        PendingFile pending(path, SystemFileSteps(), PendingFile::Open::kClosed, work);
        ASSERT_TRUE(pending.ok());
        EXPECT_EQ(pending.path().substr(0, work.size() + 1), work + ".");
        WriteText(pending.path(), "abandoned");
        EXPECT_TRUE(Listing(out).empty());
    }
    EXPECT_TRUE(Listing(work).empty());
    PendingFile pending(path, SystemFileSteps(), PendingFile::Open::kForWriting, work);
    ASSERT_TRUE(pending.Write("page", 4));
    EXPECT_TRUE(Listing(out).empty());
    ASSERT_TRUE(pending.Commit());
    EXPECT_EQ(ReadText(path), "page");
    EXPECT_EQ(Listing(out), std::vector<std::string>{"page.tif"});
    // Here `pending` is still alive, so it is Commit that emptied the work folder, not the
    // destructor.
    EXPECT_TRUE(Listing(work).empty());
}

TEST(AtomicWrite, RenamesNeverReplace) {
    TempDir t;
    WriteText(t.path + "a", "A");
    WriteText(t.path + "b", "B");
    // Each lambda has a type of its own; the unary plus turns both into the same function pointer
    // type, which the braced list needs.
    for (auto rename :
         {+[](const std::string&f, const std::string&to) { return SystemFileSteps().RenameNoReplace(f, to) == 0; },
          +[](const std::string&f, const std::string&to) { return RenameByLink(f, to) == 0; }}) {
        // Cleared in each round, or the EEXIST of the first rename could pass for that of the
        // second.
        errno = 0;
        EXPECT_FALSE(rename(t.path + "a", t.path + "b"));
        EXPECT_EQ(errno, EEXIST);
        EXPECT_EQ(ReadText(t.path + "a"), "A");
        EXPECT_EQ(ReadText(t.path + "b"), "B");
    }
    // The file goes from a to c by link and from c to d by rename. Only b and d remain, so both
    // ways also remove the old name.
    EXPECT_EQ(RenameByLink(t.path + "a", t.path + "c"), 0);
    EXPECT_EQ(SystemFileSteps().RenameNoReplace(t.path + "c", t.path + "d"), 0);
    EXPECT_EQ(Listing(t.path), (std::vector<std::string>{"b", "d"}));
    EXPECT_EQ(ReadText(t.path + "d"), "A");
}

TEST(AtomicWrite, CopyReplacesOnlyWhenAsked) {
    TempDir t;
    WriteText(t.path + "src", "new");
    WriteText(t.path + "dst", "old");
    errno = 0;
    EXPECT_FALSE(CopyFile(t.path + "src", t.path + "dst", false));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ReadText(t.path + "dst"), "old");
    EXPECT_TRUE(CopyFile(t.path + "src", t.path + "dst", true));
    EXPECT_EQ(ReadText(t.path + "dst"), "new");
    EXPECT_TRUE(CopyFile(t.path + "src", t.path + "fresh", false));
    // A missing source must fail without creating x, which the listing below would show.
    EXPECT_FALSE(CopyFile(t.path + "missing", t.path + "x", true));
    // No temporary file is left behind either way.
    EXPECT_EQ(Listing(t.path), (std::vector<std::string>{"dst", "fresh", "src"}));
}

}  // namespace
