/*
 * Runs the manager, the page files and the list model together on the archive of the PagesTest
 * fixture. Tests create nodes and page files, ShowNode fills list_ from disk, and later deletes,
 * copies and moves must keep items, selection and shown node in step with the files. The
 * Thumbnails tests follow DrawThumbnailItem from an item in view, through the cached thumbnail or
 * the page, to a framed picture in the image list; the grey level of a pixel tells which source
 * was used.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "docketeer/store/pagelist/tests/pages_fixture.h"
#include "docketeer/store/pagelist/thumbnails.h"

namespace docketeer::testing {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

class RecordingProgress : public pages::Progress {
public:
    void Reset(int maximum) override { log.push_back("reset " + std::to_string(maximum)); }
    void SetMaximum(int maximum) override { log.push_back("max " + std::to_string(maximum)); }
    void Step() override { ++steps; }
    void Show() override { log.push_back("show"); }
    void Hide() override { log.push_back("hide"); }
    Strings log;
    int steps = 0;
};

class PageList : public PagesTest {};

TEST_F(PageList, ShowingAFolderAndOneOfItsFiles) {
    auto* folder = Folder("F");
    auto* a = File(folder, "A");
    File(folder, "B");
    auto* c = File(folder, "C");
    // A gap and an upper-case extension: showing the folder renames the second page to
    // P0000002.jpg. The page of C has a PZ name and is listed as page 1.
    Pages(a, {"P0000001.tif", "P0000003.JPG"});
    Pages(c, {"PZ00001.bmp"});
    RecordingProgress progress;
    mgr_->ShowNode(folder, &progress);
    // Each string is caption, file, page and extension. In a folder the caption carries the file
    // name; for a single file, further down, it is the page number alone. B has no pages and so no
    // item.
    EXPECT_EQ(Items(), (Strings{"A-1|A|1|.tif", "A-2|A|2|.jpg", "C-1|C|1|.bmp"}));
    EXPECT_EQ(list_.Item(0).Position, (pagelist::Point{40, 0}));
    EXPECT_EQ(list_.Item(1).Position, (pagelist::Point{180, 0}));
    EXPECT_EQ(list_.Item(2).Position, (pagelist::Point{40, 180}));  // IH + 80; the empty file adds no row
    EXPECT_EQ(list_.Item(0).ImageIndex, -1);
    EXPECT_EQ(mgr_->Shown().FCurFileID, 0);
    EXPECT_EQ(mgr_->Shown().FCurFolderName, "F");
    EXPECT_FALSE(mgr_->Loading());
    EXPECT_FALSE(mgr_->ListCurrent());
    EXPECT_EQ(progress.log, (Strings{"reset 3", "show", "hide"}));
    EXPECT_EQ(progress.steps, 3);
    EXPECT_EQ(Names(a), (Strings{"P0000001.tif", "P0000002.jpg"}));  // renumbered on showing

    // The same folder again: nothing reloads, pictures stay.
    list_.Change(0, [](pagelist::PageItem& it) { it.ImageIndex = 3; });
    mgr_->ShowNode(folder, nullptr);
    EXPECT_EQ(list_.Item(0).ImageIndex, 3);

    mgr_->ShowNode(a, nullptr);
    EXPECT_EQ(Items(), (Strings{"1|A|1|.tif", "2|A|2|.jpg"}));
    EXPECT_EQ(mgr_->Shown().FCurFileID, a->Data()->Id);
    EXPECT_EQ(mgr_->Shown().FShownNodeDir, Rel(a));
    EXPECT_EQ(mgr_->PagePath(1), Dir(a) + "P0000002.jpg");

    mgr_->ShowNode(type_, nullptr);
    EXPECT_EQ(list_.Count(), 0);
    EXPECT_EQ(mgr_->Shown().FCurTypeID, type_->Data()->Id);
    EXPECT_EQ(mgr_->Shown().FCurFolderName, "");
}

// Deleting a shown file, folder or type drops what the list shows of it.
TEST_F(PageList, DeletedNodesLeaveTheList) {
    auto* folder = Folder("F");
    auto* a = File(folder, "A");
    auto* b = File(folder, "B");
    Pages(a, {"P0000001.tif", "P0000002.tif"});
    Pages(b, {"P0000001.tif", "P0000002.tif", "P0000003.tif"});
    // The ids are copied while the nodes exist, as the deletions below remove nodes and still need
    // the ids.
    const int32_t tid = type_->Data()->Id, fid = folder->Data()->Id;
    mgr_->ShowNode(folder, nullptr);
    ASSERT_EQ(list_.Count(), 5);
    EXPECT_TRUE(mgr_->DeleteFile(tid, fid, b->Data()->Id, b, true));  // one file of the shown folder
    EXPECT_EQ(Items(), (Strings{"A-1|A|1|.tif", "A-2|A|2|.tif"}));
    EXPECT_EQ(mgr_->Shown().FShownNode, folder);

    mgr_->ShowNode(a, nullptr);
    EXPECT_TRUE(mgr_->DeleteFile(tid, fid, a->Data()->Id, a, true));  // the shown file
    EXPECT_EQ(list_.Count(), 0);
    EXPECT_EQ(mgr_->Shown().FShownNode, nullptr);  // never a dangling shown node

    auto* c = File(folder, "C");
    Pages(c, {"P0000001.tif"});
    mgr_->ShowNode(c, nullptr);
    ASSERT_EQ(list_.Count(), 1);
    auto* other = Folder("G");
    EXPECT_TRUE(mgr_->DeleteFolder(tid, other->Data()->Id, other, true));  // not shown: kept
    EXPECT_EQ(list_.Count(), 1);
    EXPECT_TRUE(mgr_->DeleteFolder(tid, fid, folder, true));
    EXPECT_EQ(list_.Count(), 0);
    EXPECT_EQ(mgr_->Shown().FShownNode, nullptr);

    auto* d = File(Folder("H"), "D");
    Pages(d, {"P0000001.tif"});
    mgr_->ShowNode(d, nullptr);
    ASSERT_EQ(list_.Count(), 1);
    EXPECT_TRUE(mgr_->DeleteFileType(tid, nullptr, true));
    EXPECT_EQ(list_.Count(), 0);
    EXPECT_EQ(mgr_->Shown().FShownNode, nullptr);
}

// Two files of one order (rows edited outside the program): a copy into the
// first rebuilds its own items only, and deleting an item of the second
// deletes the second file's page.
TEST_F(PageList, TwoFilesOfOneOrderKeepTheirOwnItems) {
    auto* folder = Folder("F");
    auto* a = File(folder, "A");
    auto* b = File(folder, "B");
    // With equal orders, an item's file cannot be told from the order alone.
    b->Data()->Order = a->Data()->Order;
    // The last argument is put before each page's text, so the contents show which file a page
    // came from after it is renamed.
    Pages(a, {"P0000001.tif"}, "a");
    Pages(b, {"P0000001.tif", "P0000002.tif"}, "b");
    mgr_->ShowNode(folder, nullptr);
    Strings copy = {Dir(b) + "P0000001.tif"};
    // Position 0 adds at the end, so b's page becomes A-2 and B's items move to indices 2 and 3.
    mgr_->CopyPagesInto(&copy, type_->Text(), "F", "A", 0, true);
    EXPECT_EQ(Items(), (Strings{"A-1|A|1|.tif", "A-2|A|2|.tif", "B-1|B|1|.tif", "B-2|B|2|.tif"}));
    EXPECT_EQ(ReadText(mgr_->PagePath(3)), "b:P0000002.tif");
    list_.ClearSelection();
    list_.SetSelected(3, true);
    // A null list means the selected items.
    mgr_->DeletePages(nullptr, true);
    EXPECT_EQ(Contents(a), (Strings{"P0000001.tif=a:P0000001.tif", "P0000002.tif=b:P0000001.tif"}));
    EXPECT_EQ(Contents(b), Strings{"P0000001.tif=b:P0000001.tif"});
    EXPECT_EQ(Items(), (Strings{"A-1|A|1|.tif", "A-2|A|2|.tif", "B-1|B|1|.tif"}));
}

TEST_F(PageList, ItemQueries) {
    auto* folder = Folder("F");
    auto* a = File(folder, "A");
    auto* b = File(folder, "B");
    Pages(a, {"P0000001.tif"});
    Pages(b, {"P0000001.tif", "P0000002.tif"});
    // ItemFileIndex and ItemFileId depend on the tree selection as well as the list: with the type
    // selected, at the end, both give -1.
    tree_.SetSelected(folder);
    mgr_->ShowNode(folder, nullptr);
    EXPECT_EQ(mgr_->FindPageItem("B", "2", 0), 2);
    // The search starts at the given index, and 3 is past the last item. Page numbers are compared
    // as text, so "02" is not "2".
    EXPECT_EQ(mgr_->FindPageItem("B", "2", 3), -1);
    EXPECT_EQ(mgr_->FindPageItem("B", "02", 0), -1);
    EXPECT_EQ(mgr_->ItemFileName(1), "B");
    EXPECT_EQ(mgr_->ItemFileIndex(1), 1);
    EXPECT_EQ(mgr_->ItemFileId(0), a->Data()->Id);
    // Selected last to first, but the paths come back in list order.
    list_.SetSelected(2, true);
    list_.SetSelected(0, true);
    Strings paths;
    mgr_->GetSelectedPagePaths(paths);
    EXPECT_EQ(paths, (Strings{Dir(a) + "P0000001.tif", Dir(b) + "P0000002.tif"}));
    tree_.SetSelected(type_);
    EXPECT_EQ(mgr_->ItemFileIndex(1), -1);
    EXPECT_EQ(mgr_->ItemFileId(1), -1);
}

TEST_F(PageList, DraggingTheLastTwoPagesBeforePageTwo) {
    auto* file = File(Folder("F"), "D");
    Pages(file, {"P0000001.tif", "P0000002.tif", "P0000003.tif", "P0000004.tif", "P0000005.tif"}, "d");
    mgr_->ShowNode(file, nullptr);
    list_.SetSelected(3, true);
    list_.SetSelected(4, true);
    // The argument is an item index, so 1 is page 2. Pages 4 and 5 go in front of it, giving the
    // order 1, 4, 5, 2, 3, and the selection follows them to indices 1 and 2.
    mgr_->MovePagesBefore(1, nullptr);
    EXPECT_EQ(Contents(file),
              (Strings{"P0000001.tif=d:P0000001.tif", "P0000002.tif=d:P0000004.tif", "P0000003.tif=d:P0000005.tif",
                       "P0000004.tif=d:P0000002.tif", "P0000005.tif=d:P0000003.tif"}));
    EXPECT_EQ(list_.SelectedIndices(), (std::vector<int>{1, 2}));
    EXPECT_EQ(list_.Count(), 5);
}

TEST_F(PageList, MovingPagesToAFolderMakesANewFile) {
    auto* folder = Folder("F");
    auto* a = File(folder, "A");
    Pages(a, {"P0000001.tif", "P0000002.tif", "P0000003.tif"}, "a");
    mgr_->ShowNode(folder, nullptr);
    list_.SetSelected(1, true);
    // A folder holds files, not pages, so the move makes a file for page 2. A's page 3 then closes
    // the gap as page 2.
    mgr_->MovePagesToNode(folder, nullptr, 0);
    ASSERT_EQ(folder->Count(), 2);
    auto* made = folder->Item(1);
    EXPECT_EQ(Contents(made), (Strings{"P0000001.tif=a:P0000002.tif"}));
    EXPECT_EQ(Items(), (Strings{"A-1|A|1|.tif", "A-2|A|2|.tif", made->Text() + "-1|" + made->Text() + "|1|.tif"}));
    EXPECT_EQ(list_.SelectedIndices(), (std::vector<int>{2}));
    EXPECT_EQ(list_.Item(2).Position.y, 180);
}

class Thumbnails : public PagesTest {
protected:
    void SetUp() override {
        PagesTest::SetUp();
        WriteImage(paths_.appDir + pagelist::kFallbackPicture, 10, 10, 250);
        list_.SetIconSize(60, 60);
        // Sizes are set before ShowNode, which lays out the items. The second icon ends at 140 +
        // 60 = 200 and just fits.
        list_.SetClientSize(200, 100);
        file_ = File(Folder("F"), "D");
        for (int p = 1; p <= 4; ++p) WriteImage(Dir(file_) + mgr_->PageFileName(p) + ".jpg", 300, 150, 40);
        mgr_->ShowNode(file_, nullptr);
    }
    archive::TreeNode* file_ = nullptr;
};

TEST_F(Thumbnails, AnItemInViewGetsItsFramedPictureFromTheCache) {
    // 60 x 60 icons on a 200-pixel-wide client: two per row at y 0, 100 and
    // 200; only the first row is in view.
    ASSERT_EQ(list_.Item(2).Position.y, 100);
    // Item 2 starts at y 100, exactly the view's height, so it is out of view and nothing is
    // drawn.
    EXPECT_FALSE(mgr_->DrawThumbnailItem(2));
    EXPECT_EQ(list_.Item(2).ImageIndex, -1);

    EXPECT_TRUE(mgr_->DrawThumbnailItem(0));
    EXPECT_EQ(list_.Item(0).ImageIndex, 0);
    const pagelist::Bitmap& img = list_.Image(0);
    ASSERT_EQ(img.width, 60);
    // 300 x 150 scaled to 44 x 22 and centred in 60 x 60 covers x 8 to 51 and y 19 to 40: (30, 30)
    // is inside it, and (30, 8) is above it.
    EXPECT_EQ(img.At(30, 30), pagelist::Rgb(40, 40, 40));  // page pixels in the middle
    EXPECT_EQ(img.At(30, 8), pagelist::kFrameFill);        // 44 x 22 picture, centred
    EXPECT_EQ(img.At(0, 0), pagelist::kFrameLight);
    const std::string thumb = mgr_->ThumbnailPath(mgr_->PagePath(0));
    imageio::TImageRec rec;
    ASSERT_EQ(imageio::LoadFile(thumb, &rec, 0), 1);
    pagelist::Bitmap cached;
    pagelist::DibToBitmap(rec.Dib, cached);
    // LoadFile hands the Dib to the caller. It is freed only after DibToBitmap has taken the
    // pixels from it.
    GlobalFree(rec.Dib);
    EXPECT_EQ(cached.width, 736);  // the cache is the page scaled to fit 736 x 736
    // Small pages are enlarged too: 736 wide gives 736 * 150 / 300 = 368 high.
    EXPECT_EQ(cached.height, 368);
    // Drawn items are left alone.
    EXPECT_FALSE(mgr_->DrawThumbnailItem(0));
    EXPECT_TRUE(list_.CustomDrawAttached());
    // Nothing else was written: no work file anywhere.
    EXPECT_EQ(fs::directory_iterator(mgr_->ImagesRoot() + "../temp") == fs::directory_iterator(), true);
}

// The first showing makes the cached thumbnail and shows it without reading
// it back: one decode, of the page; later showings decode the cache only.
TEST_F(Thumbnails, TheFirstShowingDecodesThePageOnce) {
    std::map<std::string, int> decodes;
    // The loader counts calls per path and passes them on to LoadPage, so pictures are still made
    // as usual.
    mgr_->Pages().SetPageLoader([&](const std::string& path, imageio::TImageRec* rec) {
        ++decodes[path];
        return pagelist::LoadPage(path, rec);
    });
    const std::string page = mgr_->PagePath(0), thumb = mgr_->ThumbnailPath(page);
    ASSERT_TRUE(mgr_->DrawThumbnailItem(0));
    EXPECT_EQ(decodes, (std::map<std::string, int>{{page, 1}}));
    // A copy, since ClearImages below empties the list it comes from.
    const pagelist::Bitmap first = list_.Image(list_.Item(0).ImageIndex);

    decodes.clear();
    list_.ClearImages();
    // The item has to lose its index too, because DrawThumbnailItem leaves an item alone once it
    // has a picture.
    list_.Change(0, [](pagelist::PageItem& it) { it.ImageIndex = pagelist::kImageNone; });
    ASSERT_TRUE(mgr_->DrawThumbnailItem(0));
    EXPECT_EQ(decodes, (std::map<std::string, int>{{thumb, 1}}));
    EXPECT_EQ(list_.Image(list_.Item(0).ImageIndex).pixels, first.pixels);  // the same picture either way
}

TEST_F(Thumbnails, ACachedThumbnailIsUsedWithoutTheReadingThePage) {
    const std::string page = mgr_->PagePath(1);
    // Grey 99 differs from the page's 40, so the pixel below shows that the cache was used.
    WriteImage(mgr_->ThumbnailPath(page), 20, 20, 99);
    fs::remove(page);  // the page itself is never decoded
    EXPECT_TRUE(mgr_->DrawThumbnailItem(1));
    EXPECT_EQ(list_.Image(list_.Item(1).ImageIndex).At(30, 30), pagelist::Rgb(99, 99, 99));
}

TEST_F(Thumbnails, AnUnreadablePageShowsTheFallbackFromThenOn) {
    const std::string page = mgr_->PagePath(1);
    TempArchive::WriteFile(page, "garbage");
    EXPECT_TRUE(mgr_->DrawThumbnailItem(1));
    EXPECT_EQ(list_.Image(list_.Item(1).ImageIndex).At(30, 30), pagelist::Rgb(250, 250, 250));
    // The page's thumbnail path now holds the same bytes as the fallback file, so later showings
    // find that in place of the unreadable page.
    EXPECT_EQ(ReadText(mgr_->ThumbnailPath(page)), ReadText(paths_.appDir + pagelist::kFallbackPicture));
}

// The fallback picture is made at start when the program folder lacks it.
TEST_F(Thumbnails, AMissingFallbackPictureIsMadeAtStart) {
    const std::string fallback = paths_.appDir + pagelist::kFallbackPicture;
    // SetUp put one there, so it is removed before a new manager starts.
    fs::remove(fallback);
    MakeManager();
    imageio::TImageRec rec;
    ASSERT_EQ(imageio::LoadFile(fallback, &rec, 0), 1);
    pagelist::Bitmap made;
    EXPECT_TRUE(pagelist::DibToBitmap(rec.Dib, made));
    GlobalFree(rec.Dib);
    EXPECT_EQ(made.pixels, pagelist::FallbackBitmap().pixels);
    // One that is there is kept.
    WriteImage(fallback, 10, 10, 250);
    const std::string kept = ReadText(fallback);
    MakeManager();
    EXPECT_EQ(ReadText(fallback), kept);
}

// An unreadable page is decoded once however often it is repainted, even
// when the fallback file is gone: the built-in picture stands in.
TEST_F(Thumbnails, AnUnreadablePageIsDecodedOnceWithoutAFallbackFile) {
    // Removed after the manager has started, so it is not made again and cannot be copied into the
    // cache.
    fs::remove(paths_.appDir + pagelist::kFallbackPicture);
    const std::string page = mgr_->PagePath(1);
    TempArchive::WriteFile(page, "garbage");
    int decodes = 0;
    mgr_->Pages().SetPageLoader([&](const std::string& path, imageio::TImageRec* rec) {
        decodes += path == page;
        return pagelist::LoadPage(path, rec);
    });
    EXPECT_TRUE(mgr_->DrawThumbnailItem(1));
    for (int repaint = 0; repaint < 5; ++repaint) mgr_->DrawThumbnailItem(1);
    EXPECT_EQ(decodes, 1);
    ASSERT_GE(list_.Item(1).ImageIndex, 0);
    EXPECT_EQ(list_.Image(list_.Item(1).ImageIndex).pixels,
              pagelist::FrameThumbnail(pagelist::FallbackBitmap(), 60, 60).pixels);
    EXPECT_TRUE(list_.CustomDrawAttached());
}

TEST_F(Thumbnails, AFullImageListStartsAgain) {
    list_.SetImageCapacity(1);
    EXPECT_TRUE(mgr_->DrawThumbnailItem(0));
    // The single slot is taken, so the list is emptied: item 0 goes back to -1 and item 1 gets
    // index 0.
    EXPECT_TRUE(mgr_->DrawThumbnailItem(1));
    EXPECT_EQ(list_.Item(1).ImageIndex, 0);
    EXPECT_EQ(list_.Item(0).ImageIndex, -1);  // drawn anew when next visible
    EXPECT_EQ(list_.ImageCount(), 1);
}

TEST_F(Thumbnails, InsertScanItemsTakeTheirWorkImage) {
    const std::string work = mgr_->ImagesRoot() + "../temp/0001.jpg";
    WriteImage(work, 100, 100, 180);
    pagelist::PageItem item;
    // The caption prefix marks an inserted scan, and its fifth sub-item is the path of the work
    // image.
    item.Caption = std::string(pagelist::kInsertScanCaption) + "1";
    item.SubItems = {"D", "1", "1", ".jpg", work};
    list_.InsertItem(0, item);
    // The insertion shifts every item, so all are laid out again; item 0 must have its place in
    // view to be drawn.
    list_.ArrangeThumbnails(0);
    EXPECT_TRUE(mgr_->DrawThumbnailItem(0));
    EXPECT_EQ(list_.Image(0).At(30, 30), pagelist::Rgb(180, 180, 180));
    // The bmp made for it lies beside the work image.
    EXPECT_TRUE(fs::exists(mgr_->ImagesRoot() + "../temp/0001.bmp"));
}

}  // namespace
}  // namespace docketeer::testing
