/*
 * Checks the operations that rename, copy, move and delete page files, together with their
 * thumbnails, events and journals. Pages are text files that say where they came from, so their
 * contents show where each page ended up. Some tests stop an operation at a chosen disk step
 * through CountingSteps and then call MakeManager again, which acts as the next start of the
 * program. Pages are named by full path, while RenumberPages takes a directory relative to the
 * images root.
 */
#include <gtest/gtest.h>

#include <filesystem>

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

class PageOperations : public PagesTest {};

TEST_F(PageOperations, NamesAndPaths) {
    // Numbers are padded to seven digits. A negative number gives the bare PZ prefix, used for
    // pages that wait behind the numbered ones.
    EXPECT_EQ(mgr_->PageFileName(12), "P0000012");
    EXPECT_EQ(mgr_->PageFileName(-1), "PZ");
    auto* folder = Folder("F");
    auto* file = File(folder, "D");
    mgr_->ShowNode(file, nullptr);
    // Thumbnails mirror the type, folder and file directories under their own root, with the
    // extension changed to .bmp.
    EXPECT_EQ(mgr_->ThumbnailPath(Dir(file) + "P0000001.tif"), mgr_->ThumbRoot() + type_->Text() + "/F/D/P0000001.bmp");
    EXPECT_TRUE(mgr_->IsShownDir(Dir(file)));
    EXPECT_TRUE(mgr_->IsShownDir(mgr_->ImagesRoot() + type_->Text() + "/f/d"));  // any case, no slash
    EXPECT_FALSE(mgr_->IsShownDir(Dir(File(folder, "E"))));
    mgr_->ShowNode(folder, nullptr);
    // With a folder shown, the directories of its files count as shown.
    EXPECT_TRUE(mgr_->IsShownDir(Dir(file)));
    EXPECT_FALSE(mgr_->IsShownDir(mgr_->ImagesRoot() + type_->Text() + "/G/D/"));
}

TEST_F(PageOperations, RenumberingThePagesOneThreeFour) {
    auto* file = File(Folder("F"), "D");
    Pages(file, {"P0000001.tif", "P0000003.jpg", "P0000004.tif"});
    Strings exts;
    EXPECT_TRUE(mgr_->RenumberPages(Rel(file), &exts, true, nullptr));
    EXPECT_EQ(Contents(file),
              (Strings{"P0000001.tif=P0000001.tif", "P0000002.jpg=P0000003.jpg", "P0000003.tif=P0000004.tif"}));
    EXPECT_EQ(exts, (Strings{".tif", ".jpg", ".tif"}));
    // Two renames per moved page; the thumbnails went along; the file is
    // not shown, so no renumbered event.
    ASSERT_EQ(events_.size(), 4u);
    const std::string d = Rel(file) + "/";
    // Both pages first take temporary names with a brace in them, and only then their final ones,
    // so no page meets a name that another still holds. rfind with position 0 tests for a prefix.
    EXPECT_EQ(events_[0].rfind("renamed " + d + "P0000003.jpg " + d + "P0000003.jpg{", 0), 0u) << events_[0];
    EXPECT_EQ(events_[1].rfind("renamed " + d + "P0000004.tif " + d + "P0000004.tif{", 0), 0u) << events_[1];
    EXPECT_TRUE(events_[2].ends_with("}.jpg " + d + "P0000002.jpg")) << events_[2];
    EXPECT_TRUE(events_[3].ends_with("}.tif " + d + "P0000003.tif")) << events_[3];
    // The second rename starts from the temporary name of the first.
    auto word = [](const std::string& e, int n) {
        size_t a = 0;
        for (int i = 0; i < n; ++i) a = e.find(' ', a) + 1;
        return e.substr(a, e.find(' ', a) - a);
    };
    EXPECT_EQ(word(events_[2], 1), word(events_[0], 2));
    EXPECT_EQ(word(events_[3], 1), word(events_[1], 2));
    EXPECT_EQ(ReadText(mgr_->ThumbnailPath(Dir(file) + "P0000002.jpg")), "thumb of P0000003.jpg");
    EXPECT_FALSE(fs::exists(mgr_->ThumbnailPath(Dir(file) + "P0000004.tif")));
}

TEST_F(PageOperations, RenumberingTheShownFileUpdatesItsItemsAndKeepsTheirPictures) {
    auto* file = File(Folder("F"), "D");
    Pages(file, {"P0000001.tif", "P0000002.tif", "P0000003.jpg"});
    mgr_->ShowNode(file, nullptr);
    // Index 7 marks the picture of page 3, which becomes item 1 once page 1 is gone.
    list_.Change(2, [](pagelist::PageItem& it) { it.ImageIndex = 7; });
    events_.clear();
    // Removing the file by hand leaves the list and the numbering out of date, which the
    // renumbering has to put right.
    fs::remove(Dir(file) + "P0000001.tif");
    EXPECT_TRUE(mgr_->RenumberPages(Rel(file), nullptr, true, nullptr));
    EXPECT_EQ(Items(), (Strings{"1|D|1|.tif", "2|D|2|.jpg"}));
    EXPECT_EQ(list_.Item(1).ImageIndex, 7);  // followed its page
    EXPECT_EQ(list_.Item(0).ImageIndex, -1);
    EXPECT_EQ(events_.back(), "renumbered");
}

TEST_F(PageOperations, CopyingInBeforeAPageAndAtTheEnd) {
    auto* folder = Folder("F");
    auto* src = File(folder, "S");
    auto* dst = File(folder, "D");
    Pages(src, {"P0000001.tif", "P0000002.jpg", "P0000003.pdf"}, "s");
    Pages(dst, {"P0000001.tif", "P0000002.tif", "P0000003.tif", "P0000004.tif", "P0000005.tif"}, "d");
    // A leftover in any case holds its name: the counter skips it.
    std::ofstream(Dir(dst) + "P0000002-00001.TIF") << "leftover";
    // The pdf is there but is not taken as a page, and P0000009.tif does not exist. Both are
    // skipped without stopping the rest.
    Strings list = {Dir(src) + "P0000001.tif", Dir(src) + "P0000002.jpg", Dir(src) + "P0000003.pdf",
                    Dir(src) + "P0000009.tif"};
    // Before page 3 means names that start with P0000002-, which sort after page 2 and before page
    // 3. Without renumbering they stay as they are and can be checked.
    mgr_->CopyPagesInto(&list, type_->Text(), "F", "D", 3, false);
    EXPECT_EQ(list, (Strings{Dir(src) + "P0000001.tif", Dir(src) + "P0000002.jpg"}));  // copied ones only
    EXPECT_EQ(ReadText(Dir(dst) + "P0000002-00002.tif"), "s:P0000001.tif");
    EXPECT_EQ(ReadText(Dir(dst) + "P0000002-00003.jpg"), "s:P0000002.jpg");
    EXPECT_EQ(ReadText(Dir(dst) + "P0000002-00001.TIF"), "leftover");
    EXPECT_EQ(ReadText(mgr_->ThumbnailPath(Dir(dst) + "P0000002-00003.jpg")), "thumb of P0000002.jpg");
    // Left in place, it would be renumbered as a page as well.
    fs::remove(Dir(dst) + "P0000002-00001.TIF");
    mgr_->RenumberPages(Rel(dst), nullptr, true, nullptr);
    EXPECT_EQ(Contents(dst),
              (Strings{"P0000001.tif=d:P0000001.tif", "P0000002.tif=d:P0000002.tif", "P0000003.tif=s:P0000001.tif",
                       "P0000004.jpg=s:P0000002.jpg", "P0000005.tif=d:P0000003.tif", "P0000006.tif=d:P0000004.tif",
                       "P0000007.tif=d:P0000005.tif"}));
    list = {Dir(src) + "P0000001.tif"};
    mgr_->CopyPagesInto(&list, type_->Text(), "F", "D", 0, false);
    // Position 0 puts the copy at the end: PZ sorts after all digits.
    EXPECT_EQ(ReadText(Dir(dst) + "PZ00001.tif"), "s:P0000001.tif");
    mgr_->CopyPagesInto(&list, type_->Text(), "F", "D", -1, true);
    // Seven pages, the PZ copy and this one make nine, and the latest copy comes last.
    EXPECT_EQ(Names(dst).size(), 9u);
    EXPECT_EQ(ReadText(Dir(dst) + "P0000009.tif"), "s:P0000001.tif");
}

TEST_F(PageOperations, MovingTheOnlyPagesOfAFileDeletesTheEmptyFile) {
    auto* folder = Folder("F");
    auto* src = File(folder, "S");
    auto* dst = File(folder, "D");
    Pages(src, {"P0000001.tif", "P0000002.tif"}, "s");
    Pages(dst, {"P0000001.jpg"}, "d");
    const std::string srcDir = Dir(src);
    // The list order counts, not the page order: page 2 is listed first and becomes page 1.
    Strings list = {srcDir + "P0000002.tif", srcDir + "P0000001.tif"};
    mgr_->MovePagesInto(&list, type_->Text(), "F", "D", 1, true);
    EXPECT_EQ(Contents(dst),
              (Strings{"P0000001.tif=s:P0000002.tif", "P0000002.tif=s:P0000001.tif", "P0000003.jpg=d:P0000001.jpg"}));
    EXPECT_FALSE(fs::exists(srcDir));
    EXPECT_EQ(mgr_->FindChildByName(folder, "S"), nullptr);
}

// Two files whose names differ by a hyphen: the page order interleaves
// their pages, and renumbering one between deletions would delete the
// wrong pages of the other.
TEST_F(PageOperations, DeletingAcrossTwoFoldersWhoseNamesInterleave) {
    auto* folder = Folder("F");
    auto* ab = File(folder, "ab");
    auto* a_b = File(folder, "a-b");
    Pages(ab, {"P0000001.tif", "P0000002.tif", "P0000003.tif"}, "ab");
    Pages(a_b, {"P0000001.tif", "P0000002.tif", "P0000003.tif"}, "a-b");
    Strings list = {Dir(a_b) + "P0000001.tif", Dir(ab) + "P0000001.tif", Dir(a_b) + "P0000002.tif"};
    std::sort(list.begin(), list.end(), pages::PageNameLess());
    ASSERT_EQ(list[1], Dir(ab) + "P0000001.tif");  // interleaved
    // Were a-b renumbered after its first deletion, its old page 3 would be called P0000002.tif
    // and be deleted in place of page 2. Renumbering waits until all three are gone.
    mgr_->DeletePages(&list, true);
    EXPECT_EQ(Contents(a_b), (Strings{"P0000001.tif=a-b:P0000003.tif"}));
    EXPECT_EQ(Contents(ab), (Strings{"P0000001.tif=ab:P0000002.tif", "P0000002.tif=ab:P0000003.tif"}));
    EXPECT_EQ(
        std::count_if(events_.begin(), events_.end(), [](const std::string& e) { return e.rfind("deleted", 0) == 0; }),
        3);
}

TEST_F(PageOperations, DeletingPagesRemovesThumbnailsAfterTheEvent) {
    auto* file = File(Folder("F"), "D");
    Pages(file, {"P0000001.tif", "P0000002.tif"});
    const std::string thumb = mgr_->ThumbnailPath(Dir(file) + "P0000001.tif");
    bool thumbThereAtEvent = false;
    archive::PageEvents events;
    // The handler looks at the disk during the event, when a listener can still use the thumbnail.
    events.OnPageDeleted = [&](const std::string&, const std::string&) { thumbThereAtEvent = fs::exists(thumb); };
    mgr_->SetPageEvents(std::move(events));
    EXPECT_TRUE(mgr_->DeletePage(Dir(file) + "P0000001.tif"));
    EXPECT_TRUE(thumbThereAtEvent);
    EXPECT_FALSE(fs::exists(thumb));
    EXPECT_FALSE(mgr_->DeletePage(Dir(file) + "P0000001.tif"));
}

// A picture waiting at the new name (its page removed by hand) never becomes
// the renamed page's, wherever the rename stops.
TEST_F(PageOperations, RenamedPageNeverShowsAnotherPagesPicture) {
    auto* file = File(Folder("F"), "D");
    for (int stop = 1; stop <= 4; ++stop) {
        for (const std::string& n : Names(file)) fs::remove(Dir(file) + n);
        Pages(file, {"P0000002.tif"});
        const std::string target = Dir(file) + "P0000001.tif";
        WriteText(mgr_->ThumbnailPath(target), "thumb of a removed page");
        CountingSteps dying;
        // Steps fail from this number on, as if the program had died there.
        dying.deadFrom = stop;
        MakeManager(dying);
        const bool renamed = mgr_->RenamePage(Dir(file) + "P0000002.tif", target);
        MakeManager();
        // The result must agree with the disk even after a fault. A missing thumbnail is accepted,
        // since it can be made again; a wrong one is not.
        EXPECT_EQ(renamed, fs::exists(target)) << stop;
        if (renamed && fs::exists(mgr_->ThumbnailPath(target))) {
            EXPECT_EQ(ReadText(mgr_->ThumbnailPath(target)), "thumb of P0000002.tif") << stop;
        }
    }
}

TEST_F(PageOperations, RenamePageNeverReplaces) {
    auto* file = File(Folder("F"), "D");
    Pages(file, {"P0000001.tif", "P0000002.tif"});
    EXPECT_FALSE(mgr_->RenamePage(Dir(file) + "P0000001.tif", Dir(file) + "P0000002.tif"));
    EXPECT_EQ(ReadText(Dir(file) + "P0000002.tif"), "P0000002.tif");
    EXPECT_TRUE(events_.empty());
}

// A renumbering interrupted at any step, through the manager with its
// thumbnails and events: nothing is lost and showing the file finishes it.
TEST_F(PageOperations, InterruptedRenumberingIsFinishedWhenTheFileIsShown) {
    auto* folder = Folder("F");
    auto* file = File(folder, "D");
    // Page order differs from plain byte order, where '-' comes before '.': P0000001.jpg is page
    // 1, and P0000001-00001.tif follows it as page 2. The PZ page comes last.
    const Strings before = {"P0000001-00001.tif", "P0000001.jpg", "P0000002.tif", "P0000003.tif", "PZ00001.jpg"};
    const Strings want = {"P0000001.jpg=P0000001.jpg", "P0000002.tif=P0000001-00001.tif", "P0000003.tif=P0000002.tif",
                          "P0000004.tif=P0000003.tif", "P0000005.jpg=PZ00001.jpg"};
    int total = 0;
    {
        Pages(file, before);
        // A run without faults counts the disk steps, which sets how many places the loop below
        // stops at.
        CountingSteps counting;
        MakeManager(counting);
        mgr_->RenumberPages(Rel(file), nullptr, false, nullptr);
        // The count is read from the object itself, so the manager works on it and not on a copy.
        // MakeManager then replaces that manager before the object goes out of scope.
        total = counting.steps;
        MakeManager();
    }
    // Guards against a loop that runs too few times to prove anything.
    ASSERT_GT(total, 16);
    for (int step = 1; step <= total; ++step) {
        for (const std::string& n : Names(file)) fs::remove(Dir(file) + n);
        Pages(file, before);
        CountingSteps faulty;
        faulty.deadFrom = step;
        MakeManager(faulty);
        mgr_->RenumberPages(Rel(file), nullptr, false, nullptr);
        MakeManager();
        // Checked before anything is shown: wherever the run stopped, five page files exist.
        EXPECT_EQ(Names(file).size(), before.size()) << step;
        mgr_->ShowNode(folder, nullptr);
        mgr_->ShowNode(file, nullptr);
        EXPECT_EQ(Contents(file), want) << "killed at step " << step;
        // A thumbnail that could not follow its page is gone, never wrong.
        for (const std::string& w : want) {
            const std::string name = w.substr(0, w.find('=')), former = w.substr(w.find('=') + 1);
            const std::string thumb = mgr_->ThumbnailPath(Dir(file) + name);
            if (fs::exists(thumb)) {
                EXPECT_EQ(ReadText(thumb), "thumb of " + former) << step;
            }
        }
        EXPECT_EQ(list_.Count(), 5);
        EXPECT_FALSE(fs::exists(Dir(file) + pages::kRenumberJournal));
    }
}

// A move journal whose source lies outside the archive is not followed at
// the next start: the outside file is neither copied in nor deleted.
TEST_F(PageOperations, AMoveJournalFromOutsideTheArchiveIsNotFollowed) {
    auto* file = File(Folder("F"), "D");
    Pages(file, {"P0000001.tif"}, "d");
    const std::string outside = (tmp_.base / "elsewhere" / "P0000001.tif").string();
    WriteText(outside, "outside page");
    // An entry is the source and the target, each ended by a NUL. Adding the NUL as a char keeps
    // it in the string; as a string literal it would add nothing.
    WriteText(mgr_->ImagesRoot() + pages::kMoveJournal, outside + '\0' + Dir(file) + "P0000001-00001.tif" + '\0');
    // The manager reads the journal as it starts. It drops this one, and no P0000001-00001.tif
    // appears.
    MakeManager();
    EXPECT_EQ(ReadText(outside), "outside page");
    EXPECT_EQ(Contents(file), Strings{"P0000001.tif=d:P0000001.tif"});
    EXPECT_FALSE(fs::exists(mgr_->ImagesRoot() + pages::kMoveJournal));
}

TEST_F(PageOperations, NamesFromTheDatabaseNeverReachOutsideTheImagesRoot) {
    // An edited or foreign database can hold any name; ".." for the type
    // would put this file's pages in the archive's own "data" folder.
    ASSERT_NE(File(Folder("data"), "D"), nullptr);
    // Written with SQL, the name does not pass through the manager.
    Db().Execute("UPDATE APP SET APPNAME='..' WHERE APPID=" + std::to_string(type_->Data()->Id));
    const std::string outside = paths_.archiveRoot + "data/D/";
    // Renumbering would turn this lone page 3 into P0000001.tif, so the unchanged name below shows
    // that it was left alone.
    WriteText(outside + "P0000003.tif", "not a page of ours");
    mgr_->LoadTree("");
    // The tree was loaded again under the new name, so the node is looked up by path and not
    // reused.
    archive::TreeNode* loaded = mgr_->FindNodeByPath("../data/D");
    ASSERT_NE(loaded, nullptr);
    mgr_->ShowNode(loaded, nullptr);
    EXPECT_EQ(list_.Count(), 0);
    EXPECT_EQ(Listing(outside), Strings{"P0000003.tif"});  // not renumbered
    EXPECT_FALSE(mgr_->RenumberPages("../data/D", nullptr, false, nullptr));
    EXPECT_FALSE(mgr_->ForceDir(mgr_->ImagesRoot() + "../made"));
    // An empty part in the path is refused just as the dots are.
    EXPECT_FALSE(mgr_->ForceDir(mgr_->ImagesRoot() + "a//b"));
    EXPECT_FALSE(fs::exists(paths_.archiveRoot + "made"));

    WriteText(tmp_.rootDir + "source/P0000001.tif", "page");
    Strings paths{tmp_.rootDir + "source/P0000001.tif"};
    mgr_->CopyPagesInto(&paths, "..", "data", "E", 0, false);
    // The list keeps what was copied, so empty means nothing was; the source stays where it is.
    EXPECT_TRUE(paths.empty());
    EXPECT_FALSE(fs::exists(paths_.archiveRoot + "data/E"));
    EXPECT_TRUE(fs::exists(tmp_.rootDir + "source/P0000001.tif"));
}

}  // namespace
}  // namespace docketeer::testing
