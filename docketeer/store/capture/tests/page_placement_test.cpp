/*
 * Drives PagePlacer on real files: a test leaves numbered pages in the work folder, describes
 * where one belongs with a PagePlacement, and then checks the archive folder, the thumbnails, the
 * list on show and the message boxes. Appending, inserting, replacing, creating files and taking
 * back the last page are covered. Several tests show one file while the scan goes into another,
 * because the target must come from the placement and not from the screen. The last test makes a
 * single file step fail and expects the old page back.
 */
#include "docketeer/store/capture/page_placement.h"

#include <gtest/gtest.h>

#include "docketeer/store/capture/page_replace.h"
#include "docketeer/store/capture/testing/test_pages.h"
#include "docketeer/store/pagelist/tests/pages_fixture.h"
#include "platform/fs/testing/failing_steps.h"

namespace {

using namespace docketeer;
using capture::FileRef;
using capture::PagePlacement;
using capture::ScanMode;
namespace fs = std::filesystem;
using platform::testing::Listing;
using platform::testing::ReadText;

// Adds a work folder and a placer to the page fixture, with one archive file, A-1, ready as a
// target. Nothing is shown until a test calls Show, so each test decides what the list holds while
// pages are placed.
class PagePlacerTest : public docketeer::testing::PagesTest {
protected:
    void SetUp() override {
        PagesTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function. Without this check
        // the lines below would go on to use a manager that may not have been set up.
        if (HasFatalFailure()) return;
        folder_ = Folder("合同");
        file_ = File(folder_, "A-1");
        work_ = std::make_unique<capture::WorkFolder>(paths_.TempDir() + "/");
        placer_ = std::make_unique<capture::PagePlacer>(*mgr_, *work_, ui_);
    }
    // Work page n (1-bit: .tif, else .jpg) with its thumbnail, as the pipeline leaves them.
    void Work(int n, int bits) {
        DibHandle d = capture::testing::MakePage(120, 160, bits, 200);
        // The box depends on n, so work pages with different numbers have different pictures.
        capture::testing::FillBox(d, 10, 10, 30 + n, 40);
        imageio::TImageRec rec{200, 200, d};
        ASSERT_TRUE(work_->SavePage(n, rec));
        ASSERT_TRUE(work_->SaveThumbnail(n, d));
        // The bitmap is still the helper's own after both saves, so it is freed here and the tests
        // have only the files to think about.
        GlobalFree(d);
    }
    // Selects the node as well as listing its pages, because NewFile goes by the tree's selection
    // while other checks read the list.
    void Show(archive::TreeNode* node) {
        tree_.SetSelected(node);
        mgr_->ShowNode(node, nullptr);
    }
    // `page` is the number the page gets in the archive file and `n` the number of its work file.
    // They need not agree: Append(3, 1, 1, ref) stores work page 1 as P0000003.tif. Without a file
    // the placer creates one.
    PagePlacement Append(int page, int n, int bits, std::optional<FileRef> file) {
        PagePlacement p;
        p.mode = ScanMode::kAppend;
        p.target = page;
        p.workNumber = n;
        p.bitsPerPixel = bits;
        p.file = file;
        return p;
    }
    // Work page n taking the place of list item 1, the page at `replacing`.
    PagePlacement Replace(int n, int bits, const std::string& replacing) {
        PagePlacement p;
        p.mode = ScanMode::kReplace;
        p.target = 1;
        p.workNumber = n;
        p.bitsPerPixel = bits;
        p.replacing = replacing;
        return p;
    }
    // Looks only for names that begin with a digit or with "thumb", the work pages and their
    // thumbnails. A scan kept aside under 未存入- does not count, so a test can ask for both: the
    // scan is kept, and its number is free again.
    bool WorkFolderEmptyOfNumbers() {
        for (const auto& e : fs::directory_iterator(paths_.TempDir())) {
            const std::string name = e.path().filename().string();
            // The cast matters for names in Chinese: their UTF-8 bytes can be negative as char,
            // and isdigit is undefined for negative values other than EOF.
            if (!name.empty() && (std::isdigit(static_cast<unsigned char>(name[0])) || name.rfind("thumb", 0) == 0))
                return false;
        }
        return true;
    }

    archive::TreeNode* folder_ = nullptr;
    archive::TreeNode* file_ = nullptr;
    std::unique_ptr<capture::WorkFolder> work_;
    // Declared after work_, on which it is built, so it is destroyed first.
    std::unique_ptr<capture::PagePlacer> placer_;
};

// The bit depth chooses the extension: page 3 with 1 bit becomes .tif and page 4 with 24 bits
// becomes .jpg, so one file ends up holding both kinds. The work folder must be empty of numbers
// afterwards, which shows the pages were moved and not copied.
TEST_F(PagePlacerTest, AppendMovesPageAndThumbnailAndShowsTheItem) {
    Pages(file_, {"P0000001.jpg", "P0000002.jpg"});
    Show(file_);
    Work(3, 1);
    Work(4, 24);
    const FileRef ref = capture::PagePlacer::RefOf(file_);
    EXPECT_EQ(placer_->PlacePage(Append(3, 3, 1, ref)).file, ref);
    EXPECT_EQ(placer_->PlacePage(Append(4, 4, 24, ref)).file, ref);
    EXPECT_EQ(Names(file_), (std::vector<std::string>{"P0000001.jpg", "P0000002.jpg", "P0000003.tif", "P0000004.jpg"}));
    EXPECT_TRUE(fs::exists(mgr_->ThumbnailPath(Dir(file_) + "P0000003.tif")));
    EXPECT_EQ(Items().back(), "4|A-1|4|.jpg");
    EXPECT_TRUE(WorkFolderEmptyOfNumbers());
    // The stored page carries the scan's resolution.
    imageio::TImageRec rec;
    ASSERT_EQ(imageio::LoadFile(Dir(file_) + "P0000003.tif", &rec, 0), 1);
    EXPECT_EQ(rec.XDpi, 200);
    GlobalFree(rec.Dib);
}

// A picture left by a page removed by hand never shows on the scanned page
// that takes its name, whether or not the scan brought a thumbnail.
TEST_F(PagePlacerTest, AStaleThumbnailNeverShowsOnAnAppendedPage) {
    Pages(file_, {"P0000001.jpg", "P0000002.jpg", "P0000003.jpg"});
    // Deleted straight from the disk and not through the manager, so the thumbnails of both pages
    // stay behind under names the next scans will use.
    fs::remove(Dir(file_) + "P0000003.jpg");
    fs::remove(Dir(file_) + "P0000002.jpg");
    Show(File(folder_, "B-2"));  // nothing redraws the scanned file's pictures
    const FileRef ref = capture::PagePlacer::RefOf(file_);
    Work(2, 1);
    ASSERT_TRUE(placer_->PlacePage(Append(2, 2, 1, ref)).stored);
    // The new page is a .tif where the lost one was a .jpg, yet the old picture could still turn
    // up at its thumbnail path. Only the old text is ruled out; what is there instead is left
    // open.
    EXPECT_NE(ReadText(mgr_->ThumbnailPath(Dir(file_) + "P0000002.tif")), "thumb of P0000002.jpg");
    Work(3, 24);
    fs::remove(work_->ThumbnailPath(3));  // the scan's thumbnail could not be made
    ASSERT_TRUE(placer_->PlacePage(Append(3, 3, 24, ref)).stored);
    EXPECT_NE(ReadText(mgr_->ThumbnailPath(Dir(file_) + "P0000003.jpg")), "thumb of P0000003.jpg");
}

TEST_F(PagePlacerTest, AnExistingPageIsNeverReplacedAndTheScanIsKeptAside) {
    Pages(file_, {"P0000001.jpg"}, "precious");
    Show(file_);
    // With the list empty, nothing on screen warns that page 1 is taken. The refusal has to come
    // from the disk, where P0000001.jpg still exists.
    list_.Clear();  // the list no longer shows the page that is still on disk
    Work(1, 24);
    EXPECT_FALSE(placer_->PlacePage(Append(1, 1, 24, capture::PagePlacer::RefOf(file_))).stored);
    EXPECT_EQ(Contents(file_), (std::vector<std::string>{"P0000001.jpg=precious:P0000001.jpg"}));
    EXPECT_EQ(list_.Count(), 0);
    ASSERT_EQ(ui_.boxes.size(), 1u);
    int kept = 0;
    // The scan refused above must survive under a name of its own, exactly once, so that the
    // operator can still get at it.
    for (const auto& e : fs::directory_iterator(paths_.TempDir()))
        if (e.path().filename().string().rfind("未存入-", 0) == 0) ++kept;
    EXPECT_EQ(kept, 1);
    EXPECT_TRUE(WorkFolderEmptyOfNumbers());  // the next batch's page 1 cannot overwrite it
}

TEST_F(PagePlacerTest, WithoutATargetAPageGoesIntoANewDefaultFile) {
    Show(folder_);
    Work(1, 1);
    auto ref = placer_->PlacePage(Append(1, 1, 1, std::nullopt)).file;
    ASSERT_TRUE(ref);
    archive::TreeNode* made = placer_->FindFile(*ref);
    ASSERT_NE(made, nullptr);
    // The folder already holds A-1, but a page without a target does not go into it.
    EXPECT_NE(made, file_);
    EXPECT_EQ(Names(made), (std::vector<std::string>{"P0000001.tif"}));
    EXPECT_EQ(Items(), (std::vector<std::string>{made->Text() + "-1|" + made->Text() + "|1|.tif"}));
}

// A name that fails the check does not stop the scan: "a/../b" still yields a file, under the
// fixed text 非法字符, so no path parts reach the disk. Only a missing selection makes NewFile return
// nothing, as there is no place to put the file.
TEST_F(PagePlacerTest, NewFilesTakeTheirNameThroughTheNameCheckAndFollowTheSelection) {
    Show(file_);
    auto ref = placer_->NewFile("INV 7", nullptr);
    ASSERT_TRUE(ref);
    EXPECT_EQ(placer_->FindFile(*ref)->Text(), "INV 7");
    EXPECT_EQ(tree_.Selected(), placer_->FindFile(*ref));  // a selected file hands over to the new one
    auto bad = placer_->NewFile("a/../b", nullptr);
    ASSERT_TRUE(bad);
    EXPECT_EQ(placer_->FindFile(*bad)->Text(), "非法字符");
    tree_.SetSelected(nullptr);
    EXPECT_FALSE(placer_->NewFile("x", nullptr));
}

TEST_F(PagePlacerTest, InsertNamesSortBeforeTheFocusedPage) {
    Pages(file_, {"P0000001.jpg", "P0000002.jpg"});
    Show(file_);
    Work(1, 24);
    PagePlacement p;
    p.mode = ScanMode::kInsert;
    p.target = 1;
    p.workNumber = 1;
    p.bitsPerPixel = 24;
    // Given without an extension; the placer adds .jpg for 24 bits. The name sorts after
    // P0000001.jpg because '.' comes before '_', and before P0000002.jpg because the digit 1 comes
    // before 2.
    p.insertName = Dir(file_) + "P0000001_00001";
    placer_->PlacePage(p);
    EXPECT_EQ(Names(file_), (std::vector<std::string>{"P0000001.jpg", "P0000001_00001.jpg", "P0000002.jpg"}));
    EXPECT_EQ(list_.Item(1).Caption, "插扫图像-1");
    EXPECT_EQ(list_.Item(1).Sub(4), Dir(file_) + "P0000001_00001.jpg");
    // Renumbering puts it in its place.
    mgr_->RenumberPages(Rel(file_), nullptr, false, nullptr);
    EXPECT_EQ(Names(file_), (std::vector<std::string>{"P0000001.jpg", "P0000002.jpg", "P0000003.jpg"}));
    // Pages wrote each file's own name into it, so the content tells where a page came from: the
    // former page 2 is now page 3, and the inserted scan took number 2.
    EXPECT_EQ(platform::testing::ReadText(Dir(file_) + "P0000003.jpg"), "P0000002.jpg");
}

TEST_F(PagePlacerTest, ReplaceSwapsThePageEvenWhenItsExtensionChanges) {
    Pages(file_, {"P0000001.jpg", "P0000002.jpg"});
    Show(file_);
    for (int bits : {1, 1}) {  // .jpg -> .tif, then .tif -> .tif in place
        Work(1, bits);
        // The path is read from the disk in each round, since the first round turns P0000002.jpg
        // into P0000002.tif and the second has to name the latter.
        EXPECT_TRUE(placer_->PlacePage(Replace(1, bits, Dir(file_) + Names(file_).at(1))).stored);
        EXPECT_EQ(Names(file_), (std::vector<std::string>{"P0000001.jpg", "P0000002.tif"}));
        EXPECT_EQ(list_.Item(1).Sub(3), ".tif");
        EXPECT_TRUE(list_.Item(1).Selected);
        imageio::TImageRec rec;
        EXPECT_EQ(imageio::LoadFile(Dir(file_) + "P0000002.tif", &rec, 0), 1);
        GlobalFree(rec.Dib);
    }
    EXPECT_TRUE(ui_.boxes.empty());
    EXPECT_TRUE(WorkFolderEmptyOfNumbers());
    // A journal left behind would make the next start try to settle a replacement that is already
    // complete.
    EXPECT_FALSE(fs::exists(paths_.TempDir() + "/" + capture::kReplaceJournal));
    EXPECT_EQ(Listing(Dir(file_)), (std::vector<std::string>{"P0000001.jpg", "P0000002.tif"}));  // nothing set aside
}

TEST_F(PagePlacerTest, RemovingThePlacedPageDeletesItAndNothingElse) {
    Pages(file_, {"P0000001.jpg", "P0000002.jpg"});
    Show(file_);
    placer_->RemoveLastPage();  // nothing placed yet: the shown pages are not the scan's
    EXPECT_EQ(Names(file_), (std::vector<std::string>{"P0000001.jpg", "P0000002.jpg"}));
    Work(1, 1);
    // Work page 1 becomes archive page 3, so the removal below has to go by where the page was
    // stored and not by its work number.
    ASSERT_TRUE(placer_->PlacePage(Append(3, 1, 1, capture::PagePlacer::RefOf(file_))).stored);
    EXPECT_EQ(list_.Count(), 3);
    placer_->RemoveLastPage();
    EXPECT_EQ(Names(file_), (std::vector<std::string>{"P0000001.jpg", "P0000002.jpg"}));
    EXPECT_EQ(list_.Count(), 2);
    placer_->RemoveLastPage();  // only once
    EXPECT_EQ(list_.Count(), 2);
    EXPECT_EQ(Names(file_).size(), 2u);
}

// The operator opens another file while a duplex blank-page scan runs into a
// new one: the separator sheet's front goes from the scanned file, never from
// the one on show.
TEST_F(PagePlacerTest, ASeparatorRemovesThePageFromTheScannedFileWhileAnotherIsShown) {
    archive::TreeNode* other = File(folder_, "B-2");
    // Three pages here against two scanned ones: a removal that went by the last item in the list
    // would take P0000003.tif from this file.
    Pages(other, {"P0000001.tif", "P0000002.tif", "P0000003.tif"}, "other");
    Show(file_);
    Work(1, 1);
    Work(2, 1);
    const FileRef ref = capture::PagePlacer::RefOf(file_);
    ASSERT_TRUE(placer_->PlacePage(Append(1, 1, 1, ref)).stored);
    Show(other);  // scanning does not block the window
    ASSERT_TRUE(placer_->PlacePage(Append(2, 2, 1, ref)).stored);
    placer_->RemoveLastPage();
    EXPECT_EQ(Names(file_), (std::vector<std::string>{"P0000001.tif"}));
    EXPECT_EQ(Names(other), (std::vector<std::string>{"P0000001.tif", "P0000002.tif", "P0000003.tif"}));
    EXPECT_TRUE(fs::exists(mgr_->ThumbnailPath(Dir(other) + "P0000003.tif")));
    EXPECT_EQ(list_.Count(), 3);
}

// Both files have a P0000002.jpg, and list item 1 is that page in the file on show. A replacement
// that trusted the index would overwrite the wrong one; the path in `replacing` decides.
TEST_F(PagePlacerTest, AReplaceChangesThePageItWasGivenWhateverTheListShows) {
    archive::TreeNode* other = File(folder_, "B-2");
    Pages(file_, {"P0000001.jpg", "P0000002.jpg"}, "scanned");
    Pages(other, {"P0000001.jpg", "P0000002.jpg"}, "other");
    Show(other);
    Work(1, 24);
    ASSERT_TRUE(placer_->PlacePage(Replace(1, 24, Dir(file_) + "P0000002.jpg")).stored);
    EXPECT_EQ(Contents(other),
              (std::vector<std::string>{"P0000001.jpg=other:P0000001.jpg", "P0000002.jpg=other:P0000002.jpg"}));
    EXPECT_NE(ReadText(Dir(file_) + "P0000002.jpg"), "scanned:P0000002.jpg");
    EXPECT_FALSE(list_.Item(1).Selected);  // the shown file's item is not the replaced page
}

// Runs the same replacement twice. The first run succeeds and its log gives the number of the step
// that renames the work page into the archive; the second run fails at that number. Finding it
// this way keeps the test right when steps are added before the move.
TEST_F(PagePlacerTest, AReplaceWhoseMoveFailsPutsTheOldPageBackAndStopsTheScan) {
    Pages(file_, {"P0000001.jpg", "P0000002.jpg"}, "old");
    Show(file_);
    const PagePlacement p = Replace(1, 1, Dir(file_) + "P0000002.jpg");
    // Find the step that moves the scanned page in, then fail exactly that one.
    int moveStep = 0;
    {
        Work(1, 1);
        platform::fs::testing::CountingSteps counting;
        capture::PagePlacer probe(*mgr_, *work_, ui_, nullptr, nullptr, counting);
        ASSERT_TRUE(probe.PlacePage(p).stored);
        // Steps are counted from 1 while the log is indexed from 0, hence the + 1. A match at log
        // index 4 gives step 5.
        for (size_t i = 0; i < counting.log.size(); ++i)
            if (counting.log[i].rfind("rename " + work_->PagePath(1, 1), 0) == 0) moveStep = static_cast<int>(i) + 1;
        ASSERT_GT(moveStep, 0);
        // Puts the file back as the probe found it, .jpg again and no .tif. The second run must
        // take the same steps as the first, or moveStep would point at another one.
        fs::remove(Dir(file_) + "P0000002.tif");
        Pages(file_, {"P0000002.jpg"}, "old");
        mgr_->Pages().ForgetShownType();
        Show(file_);
        // The count of boxes below is meant for the failing run alone.
        ui_.boxes.clear();
    }
    Work(1, 1);
    platform::fs::testing::CountingSteps failing;
    // Only this step fails and those after it work again, so the placer is able to put the old
    // page back.
    failing.failAt = {moveStep};
    capture::PagePlacer placer(*mgr_, *work_, ui_, nullptr, nullptr, failing);
    EXPECT_FALSE(placer.PlacePage(p).stored);
    EXPECT_EQ(Contents(file_),
              (std::vector<std::string>{"P0000001.jpg=old:P0000001.jpg", "P0000002.jpg=old:P0000002.jpg"}));
    // The whole folder is compared, so an old page still lying under its set-aside name would show
    // up here.
    EXPECT_EQ(Listing(Dir(file_)), (std::vector<std::string>{"P0000001.jpg", "P0000002.jpg"}));
    EXPECT_EQ(list_.Item(1).Sub(3), ".jpg");
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_NE(ui_.boxes[0].text.find("扫描已停止"), std::string::npos);
    EXPECT_FALSE(fs::exists(paths_.TempDir() + "/" + capture::kReplaceJournal));
    EXPECT_TRUE(WorkFolderEmptyOfNumbers());  // the scan is kept aside under a name of its own
}

}  // namespace
