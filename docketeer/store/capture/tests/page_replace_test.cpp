// A scanned page replacing an archive page, stopped at every file step as a
// killed process would stop, then the next start stopped again at every step
// of its own: the file ends with wholly its old page or wholly its new one,
// never with a thumbnail of the other, and a scan that did not get in is
// handed back to the operator. Then the start-up clean-up of the work folder.
#include "docketeer/store/capture/page_replace.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "docketeer/store/capture/work_cleanup.h"
#include "platform/fs/testing/failing_steps.h"
#include "platform/fs/testing/stop_at_every_step.h"
#include "platform/testing/temp_dir.h"

namespace {

using namespace docketeer::capture;
using platform::fs::testing::CountingSteps;
using platform::fs::testing::StopAtEveryStep;
using platform::testing::Listing;
using platform::testing::ReadText;
using platform::testing::WriteText;
using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

// The folders of one archive under a temporary root, each ending in a slash so that a file name
// can simply be appended. Images and Thumbnail hold the same path below them. `saved` ends in "s"
// because that is the name the tests pass to ClearWorkFolder for the recovered scans.
struct Layout {
    explicit Layout(const std::string& root)
        : root(root),
          pages(root + "Images/合同/2024/A-1/"),
          thumbs(root + "Thumbnail/合同/2024/A-1/"),
          work(root + "temp/"),
          saved(root + kRecoveredScansFolder + "/s/") {}
    std::string root, pages, thumbs, work, saved;
};

// One row of the table. oldName and newExt together decide whether the new page lands on the old
// page's path or beside it, and workThumb whether the scan brings a picture.
struct StopCase {
    const char* name;
    const char* oldName;  // "" : the page is missing on disk
    const char* newExt;
    bool workThumb;
};

class StoppedReplace : public ::testing::TestWithParam<StopCase> {};

// The first callback rebuilds the disk and replaces the page with steps that may stop, the second
// plays the next start, and the third judges what is left. The checks do not ask which side won,
// only that page, thumbnail and handed-back scan agree with each other.
TEST_P(StoppedReplace, EndsWhollyOldOrWhollyNewAndTheScanIsNeverLost) {
    const StopCase& c = GetParam();
    platform::testing::TempDir dir("replace");
    const Layout at(dir.path);
    // A missing old page still needs a path in the replacement, so a name is given although no
    // such file is written.
    const std::string oldName = *c.oldName ? c.oldName : "P0000002.jpg";
    const std::string newName = "P0000002" + std::string(c.newExt);
    const std::string workName = std::string("1") + c.newExt;
    // The old and the new page share one thumbnail path, since only their extensions differ. That
    // is why a stop at the wrong moment could leave one page with the other's picture.
    PageReplacement r{at.pages + oldName, at.pages + newName, at.thumbs + "P0000002.bmp", at.work + workName,
                      c.workThumb ? at.work + "thumb1.bmp" : std::string()};
    const std::string journal = at.work + kReplaceJournal;

    ReplaceOutcome outcome{};
    WorkCleanup last;
    const int runs = StopAtEveryStep(
        [&](const CountingSteps& dying) {
            // The run before may have stopped halfway, so everything is deleted and written again.
            // The set-up uses plain writes and not `dying`, which keeps its own file work out of
            // the counted steps.
            fs::remove_all(at.root);
            WriteText(at.pages + "P0000001.jpg", "page 1");
            if (*c.oldName) WriteText(r.oldPage, "old");
            WriteText(r.thumbnail, "thumb old");
            WriteText(r.workPage, "new");
            if (c.workThumb) WriteText(r.workThumb, "thumb new");
            fs::create_directories(at.work);
            // Assigned only when ReplacePage returns. After a stop it still holds an earlier
            // value, so the check below reads it together with opFinished.
            outcome = ReplacePage(r, journal, at.root, dying);
        },
        [&](const CountingSteps& steps) { last = ClearWorkFolder(at.work, at.root, "s", steps); },
        [&](const std::string& stops, bool opFinished) {
            const std::string where = std::string(c.name) + ": " + stops;

            const Strings listing = Listing(at.pages);
            // With the same extension both names are P0000002.tif and the listing cannot tell old
            // from new; the content decides. An exact listing also rules out a leftover set-aside
            // file.
            const bool isNew = listing == Strings{"P0000001.jpg", newName} && ReadText(r.newPage) == "new";
            // If the old page was missing from the start, "wholly old" means that page 1 stands
            // alone.
            const bool isOld = *c.oldName ? listing == Strings{"P0000001.jpg", oldName} && ReadText(r.oldPage) == "old"
                                          : listing == Strings{"P0000001.jpg"};
            EXPECT_TRUE(isNew || isOld) << where << ": " << testing::PrintToString(listing);
            // Once the caller has been told the page is replaced, the next start must not undo it.
            if (opFinished && outcome == ReplaceOutcome::kReplaced) {
                EXPECT_TRUE(isNew) << where;
            }
            // No page shows the other one's picture.
            if (fs::exists(r.thumbnail)) {
                // For a scan without a thumbnail, a new page must have none: "thumb new" was never
                // written in that case, so a surviving "thumb old" fails here.
                EXPECT_EQ(ReadText(r.thumbnail), isNew ? "thumb new" : "thumb old") << where;
            }
            // Catches a thumbnail set aside or half moved under another name, which the check
            // above would not see.
            EXPECT_EQ(Listing(at.thumbs).size(), fs::exists(r.thumbnail) ? 1u : 0u) << where;
            // A page that came in has the scan's picture.
            if (isNew && c.workThumb) {
                EXPECT_TRUE(fs::exists(r.thumbnail) && ReadText(r.thumbnail) == "thumb new") << where;
            }
            // The scan that did not get in is handed back; nothing else is left.
            EXPECT_TRUE(Listing(at.work).empty()) << where << ": " << testing::PrintToString(Listing(at.work));
            if (isOld) {
                // A scan that lost keeps its work name in the recovery folder. If the page came
                // in, that folder must not exist at all, or the operator would be handed a scan
                // that is already stored.
                EXPECT_EQ(ReadText(at.saved + workName), "new") << where;
            } else {
                EXPECT_FALSE(fs::exists(at.saved)) << where;
            }
            EXPECT_TRUE(last.stuck.empty()) << where;
        });
    // Keeps the sweep from passing on nothing: a handful of runs would mean that the file steps no
    // longer go through the object that stops them.
    EXPECT_GT(runs, 10);
    RecordProperty("runs", runs);
}

// The tests are numbered by index because the case names contain spaces, which googletest does not
// accept in a test name. The readable name appears in the failure messages instead.
INSTANTIATE_TEST_SUITE_P(Table, StoppedReplace,
                         ::testing::Values(StopCase{"same extension", "P0000002.tif", ".tif", true},
                                           StopCase{"extension changes", "P0000002.jpg", ".tif", true},
                                           StopCase{"no work thumbnail", "P0000002.jpg", ".jpg", false},
                                           StopCase{"old page already missing", "", ".tif", true}),
                         [](const auto& info) { return std::to_string(info.index); });

// A journal is read back from disk: one that names files outside the
// archive, or other files of it in a page's roles, is removed unfollowed.
TEST(PageReplace, AJournalNamingOtherFilesIsNotFollowed) {
    platform::testing::TempDir dir("replace");
    platform::testing::TempDir outside("outside");
    const Layout at(dir.path);
    // Lies under the archive root, so being inside the archive is not enough for a path to be
    // followed.
    const std::string db = at.root + "data/imaging.mdb";
    struct Case {
        const char* name;
        PageReplacement r;
    };
    // The fields are old page, new page, thumbnail, work page and work thumbnail. Each row breaks
    // one rule and keeps the rest plausible, so a single missing check lets its row through. The
    // last row's paths lead back into A-1 itself: they are refused for their form, not for where
    // they end.
    const Case cases[] = {
        {"old page outside",
         {outside.path + "keep.tif", at.pages + "keep.tif", at.thumbs + "keep.bmp", at.work + "1.tif", ""}},
        {"the database as the work thumbnail",
         {at.pages + "P0000001.tif", at.pages + "P0000001.jpg", at.thumbs + "P0000001.bmp", at.work + "1.jpg", db}},
        {"the database as the scanned page",
         {at.pages + "P0000001.tif", at.pages + "P0000001.jpg", at.thumbs + "P0000001.bmp", db, ""}},
        {"new page in another folder",
         {at.pages + "P0000001.tif", at.root + "data/P0000001.tif", at.thumbs + "P0000001.bmp", at.work + "1.tif", ""}},
        {"a scanned page outside the work folder",
         {at.pages + "P0000001.tif", at.pages + "P0000001.jpg", at.thumbs + "P0000001.bmp", at.root + "data/1.jpg",
          ""}},
        {"a work thumbnail outside the work folder",
         {at.pages + "P0000001.tif", at.pages + "P0000001.jpg", at.thumbs + "P0000001.bmp", at.work + "1.jpg",
          at.root + "data/thumb1.bmp"}},
        {"a path through ..",
         {at.pages + "../A-1/P0000001.tif", at.pages + "../A-1/P0000001.jpg", at.thumbs + "P0000001.bmp",
          at.work + "1.jpg", ""}},
    };
    // The files are laid out as if a replacement had stopped after the new page came in, with old
    // pages set aside as .replace-old. Following the journal would therefore have something to
    // rename, move or delete, and the comparisons below would show it.
    for (const Case& c : cases) {
        WriteText(outside.path + "keep.tif", "not ours");
        WriteText(outside.path + "keep.tif.replace-old", "not ours either");
        WriteText(at.pages + "P0000001.tif.replace-old", "old");
        WriteText(at.pages + "P0000001.jpg", "new");
        WriteText(db, "database");
        WriteText(at.root + "data/thumb1.bmp", "not a thumbnail");
        std::string bytes;
        // Writes the journal by hand: five paths in the order of the struct's fields, each ended
        // by a NUL. An empty work thumbnail is just the NUL.
        for (const std::string* s : {&c.r.oldPage, &c.r.newPage, &c.r.thumbnail, &c.r.workPage, &c.r.workThumb})
            bytes += *s + '\0';
        WriteText(at.work + kReplaceJournal, bytes);
        // Returns true although nothing was done: the journal is gone and nothing waits for a next
        // start.
        EXPECT_TRUE(RecoverReplace(at.work + kReplaceJournal, at.root)) << c.name;
        EXPECT_FALSE(fs::exists(at.work + kReplaceJournal)) << c.name;
        EXPECT_EQ(Listing(outside.path), (Strings{"keep.tif", "keep.tif.replace-old"})) << c.name;
        EXPECT_EQ(Listing(at.pages), (Strings{"P0000001.jpg", "P0000001.tif.replace-old"})) << c.name;
        EXPECT_EQ(ReadText(db), "database") << c.name;
        EXPECT_EQ(ReadText(at.root + "data/thumb1.bmp"), "not a thumbnail") << c.name;
        EXPECT_FALSE(fs::exists(at.thumbs + "P0000001.bmp")) << c.name;
    }
}

// Replaced whole, the page shows the scan's picture and the work folder is empty.
TEST(PageReplace, TheScansThumbnailTakesThePagesPlace) {
    platform::testing::TempDir dir("replace");
    const Layout at(dir.path);
    const PageReplacement r{at.pages + "P0000001.jpg", at.pages + "P0000001.tif", at.thumbs + "P0000001.bmp",
                            at.work + "1.tif", at.work + "thumb1.bmp"};
    WriteText(r.oldPage, "old");
    WriteText(r.thumbnail, "thumb old");
    WriteText(r.workPage, "new");
    WriteText(r.workThumb, "thumb new");
    EXPECT_EQ(ReplacePage(r, at.work + kReplaceJournal, at.root), ReplaceOutcome::kReplaced);
    // The extension changes, so the new page does not overwrite the old one; P0000001.jpg has to
    // be removed in its own right.
    EXPECT_EQ(Listing(at.pages), Strings{"P0000001.tif"});
    EXPECT_EQ(ReadText(r.thumbnail), "thumb new");
    EXPECT_TRUE(Listing(at.work).empty());
}

// A replacement the start cannot settle leaves the work folder as it is:
// the scan and the files the journal names wait for the next start.
TEST(WorkCleanup, AnUnsettledReplacementLeavesTheWorkFolderUntouched) {
    platform::testing::TempDir dir("cleanup");
    const Layout at(dir.path);
    const PageReplacement r{at.pages + "P0000001.tif", at.pages + "P0000001.jpg", at.thumbs + "P0000001.bmp",
                            at.work + "1.jpg", at.work + "thumb1.bmp"};
    WriteText(AsidePath(r.oldPage), "old");  // stepped aside; the scan never moved in
    WriteText(r.workPage, "new");
    WriteText(r.workThumb, "thumb new");
    // This scan and the PDF below have nothing to do with the replacement. A normal clean-up would
    // hand back the one and delete the other, so they show whether it stopped early enough.
    WriteText(at.work + "2.tif", "another scan");
    WriteText(at.work + "tmppdf.pdf", "work");
    std::string bytes;
    for (const std::string* s : {&r.oldPage, &r.newPage, &r.thumbnail, &r.workPage, &r.workThumb}) bytes += *s + '\0';
    WriteText(at.work + kReplaceJournal, bytes);
    // Taken after the journal is written, so the comparison below also demands that the journal
    // stays for the next start.
    const Strings before = Listing(at.work);
    // Settling this replacement needs a rename, whether the old page goes back or the scan moves
    // in, so with renames failing it can do neither.
    platform::fs::testing::FailingSteps failing(platform::fs::testing::FailingSteps::Step::kRename);
    const WorkCleanup done = ClearWorkFolder(at.work, at.root, "s", failing);
    EXPECT_TRUE(done.replaceUnsettled);
    EXPECT_FALSE(done.Message().empty());
    EXPECT_EQ(Listing(at.work), before);
    EXPECT_EQ(ReadText(at.work + "2.tif"), "another scan");
    EXPECT_FALSE(fs::exists(at.saved));
    EXPECT_EQ(ReadText(AsidePath(r.oldPage)), "old");
}

// ---- The work folder at start-up ----------------------------------------------------------

TEST(WorkCleanup, StrandedScansAreHandedBackAndOurOtherWorkFilesGo) {
    platform::testing::TempDir dir("cleanup");
    const Layout at(dir.path);
    // Each file contains its own name, so a scan can be recognised after it has been moved. The
    // third is one that could not be stored earlier and was kept aside; it is handed back like the
    // numbered pages, which makes three.
    for (const char* name : {"1.tif", "2.jpg", "未存入-20240101-120000-1.tif"}) WriteText(at.work + name, name);
    for (const char* name :
         {"thumb1.bmp", "thumb2.bmp", ".3.tif.pending-77-0-1", "tmppdf.pdf", "tmppdf2.pdf", "tmptif.tif"})
        WriteText(at.work + name, "work");
    // Near misses that must stay: thumbs.db begins like a thumbnail, 1a.tif like a page number,
    // and scan.tif has a page's extension. A looser match on the start or the end of a name would
    // take files that belong to somebody else.
    for (const char* name : {"notes.txt", "thumbs.db", "1a.tif", "scan.tif"}) WriteText(at.work + name, "theirs");

    const WorkCleanup done = ClearWorkFolder(at.work, at.root, "s");
    EXPECT_EQ(done.pagesSaved, 3);
    EXPECT_EQ(done.removed, 6);
    EXPECT_EQ(done.savedTo, at.saved);
    EXPECT_EQ(Listing(at.saved), (Strings{"1.tif", "2.jpg", "未存入-20240101-120000-1.tif"}));
    EXPECT_EQ(ReadText(at.saved + "2.jpg"), "2.jpg");
    EXPECT_EQ(Listing(at.work), (Strings{"1a.tif", "notes.txt", "scan.tif", "thumbs.db"}));
    EXPECT_NE(done.Message().find(at.saved), std::string::npos);

    // Nothing to do: nothing to say.
    const WorkCleanup again = ClearWorkFolder(at.work, at.root, "t");
    EXPECT_EQ(again.pagesSaved + again.removed, 0);
    EXPECT_TRUE(again.Message().empty());
    EXPECT_FALSE(fs::exists(at.root + kRecoveredScansFolder + "/t"));
}

TEST(WorkCleanup, AScanThatCannotBeMovedOutStaysAndIsReported) {
    platform::testing::TempDir dir("cleanup");
    const Layout at(dir.path);
    WriteText(at.work + "1.tif", "scan");
    WriteText(at.work + "thumb1.bmp", "thumb");
    // Moving the scan out takes a rename, which fails here. The scan must then stay where it is
    // and not be deleted along with the other work files.
    platform::fs::testing::FailingSteps failing(platform::fs::testing::FailingSteps::Step::kRename);
    const WorkCleanup done = ClearWorkFolder(at.work, at.root, "s", failing);
    EXPECT_EQ(done.pagesSaved, 0);
    EXPECT_EQ(ReadText(at.work + "1.tif"), "scan");
    // Two files but one entry: the thumbnail is not handed back, so it needs no rename and is not
    // reported.
    ASSERT_EQ(done.stuck.size(), 1u);
    EXPECT_FALSE(done.Message().empty());
}

}  // namespace
