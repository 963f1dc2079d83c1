/*
 * Drives a PageState against a fake view, a recording message sink and real page files, and checks
 * what is on disk after a page is left. Edits stay in memory: SetCurrentImage and Undo change only
 * what is shown, and the write-back comes when ShowPage moves to another page or to -1. An image
 * that SetCurrentImage accepts belongs to the state from then on, so the tests do not free it, and
 * TearDown compares the count of live handles to catch a leak.
 */
#include "docketeer/workspace/viewer/page_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "docketeer/store/pagelist/page_list_model.h"
#include "fake_view.h"
#include "platform/dib/dib.h"
#include "platform/testing/temp_dir.h"

namespace docketeer::workspace::viewer {
namespace {

using imageio::TImageRec;
using platform::testing::TempDir;
namespace fs = std::filesystem;

// Fills the pixel bytes with one value, after the 40-byte header and 4 bytes for each of the 1 <<
// bits palette entries. For 1 bit, entry 1 is made white, so fill 0xFF is a white page and 0x00 a
// black one. The caller owns the handle.
DibHandle Page(int bits, int w = 64, int h = 48, uint8_t fill = 0xFF) {
    BITMAPINFOHEADER hdr{};
    hdr.biWidth = w;
    hdr.biHeight = h;
    hdr.biPlanes = 1;
    hdr.biBitCount = static_cast<WORD>(bits);
    RGBQUAD pal[256];
    for (int i = 0; i < 256; ++i) pal[i] = RGBQUAD{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    if (bits == 1) pal[1] = RGBQUAD{255, 255, 255, 0};
    const uint32_t entries = bits <= 8 ? (1u << bits) : 0u;
    DibHandle d = platform::AllocDib(hdr, pal, entries);
    platform::ScopedGlobalLock lock(d);
    auto* p = static_cast<uint8_t*>(lock.get());
    std::fill(p + 40 + 4 * entries, p + GlobalSize(d), fill);
    return d;
}

// A file "F" of three pages on disk, with thumbnails, in a page list.
class PageStateTest : public ::testing::Test, public PagePaths {
protected:
    void SetUp() override {
        // Counted before the first DIB is made, so anything a test leaves behind shows in
        // TearDown. Page 2, at index 1, is a 24-bit .jpg; the others are 1-bit .tif files.
        live_ = GlobalLiveCount();
        for (int i = 0; i < 3; ++i) AddPage("F", i + 1, i == 1 ? 24 : 1);
    }
    void TearDown() override {
        // The state must go first: it owns the shown and undo images, which would otherwise count
        // as leaked.
        state_.reset();
        EXPECT_EQ(GlobalLiveCount(), live_) << "handles leaked";
    }

    void AddPage(const std::string& file, int number, int bits) {
        const std::string ext = bits < 8 ? ".tif" : ".jpg";
        char name[16];
        std::snprintf(name, sizeof name, "P%07d", number);
        const std::string path = dir_.path + file + "/" + name + ext;
        fs::create_directories(dir_.path + file);
        fs::create_directories(dir_.path + "thumbs/" + file);
        TImageRec rec{200, 200, Page(bits, 64, 48, bits == 1 ? 0x00 : 0xC0)};
        EXPECT_EQ(imageio::SaveImage(&rec, path), 1);
        GlobalFree(rec.Dib);
        platform::testing::WriteText(ThumbnailPath(path), "thumb");
        pagelist::PageItem item;
        item.Caption = std::to_string(number);
        item.SubItems = {file, std::to_string(number), "1", ext};
        item.ImageIndex = 3;
        paths_.push_back(path);
        list_.AddItem(item);
    }

    std::string PagePath(int i) const override { return i >= 0 && i < (int)paths_.size() ? paths_[i] : ""; }
    // Turns F/P0000001.tif into thumbs/F/P0000001.bmp. The extension is dropped, so a page keeps
    // its thumbnail path when it changes from .jpg to .tif. The page path must start with
    // dir_.path.
    std::string ThumbnailPath(const std::string& page) const override {
        std::string rel = page.substr(dir_.path.size());
        return dir_.path + "thumbs/" + rel.substr(0, rel.find_last_of('.')) + ".bmp";
    }

    // Built on first use, so a test can damage files beforehand, and built afresh after
    // state_.reset().
    PageState& State() {
        if (!state_) state_ = std::make_unique<PageState>(view_, list_, *this, ui_);
        return *state_;
    }
    int BitsOnDisk(const std::string& path) {
        TImageRec rec;
        if (imageio::LoadFile(path, &rec, 0) == 0) return 0;
        const int bits = imageio::DibBitCount(rec.Dib);
        GlobalFree(rec.Dib);
        return bits;
    }

    SIZE_T live_ = 0;
    TempDir dir_;
    std::vector<std::string> paths_;
    pagelist::PageListModel list_;
    testing::FakeView view_;
    common::RecordingMessageSink ui_;
    std::unique_ptr<PageState> state_;
};

TEST_F(PageStateTest, LoadChangeChangeUndoLeaveWritesTheFirstChange) {
    PageState& s = State();
    ASSERT_TRUE(s.ShowPage(0));
    EXPECT_EQ(view_.fit, 0);
    EXPECT_EQ(s.FXDpi(), 200);
    DibHandle loaded = view_.image;
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(s.FPageDib(), loaded);

    DibHandle first = Invert(loaded);
    ASSERT_TRUE(s.SetCurrentImage(first));
    DibHandle second = Mirror(first);
    // The second change pushes first into the undo slot and loaded out of it. Undo thus returns to
    // first, not to the page as loaded, and the page still counts as changed.
    ASSERT_TRUE(s.SetCurrentImage(second));
    EXPECT_TRUE(s.UndoEnabled());
    s.Undo();
    EXPECT_EQ(view_.image, first);
    EXPECT_FALSE(s.UndoEnabled()) << "one step only";
    EXPECT_TRUE(s.ReloadEnabled());
    EXPECT_EQ(s.FPageDib(), first) << "what is shown is the page now";

    ASSERT_TRUE(s.ShowPage(1));
    EXPECT_EQ(BitsOnDisk(paths_[0]), 1);
    // The first change (all black inverted: all white) is on disk.
    TImageRec rec;
    ASSERT_GT(imageio::LoadFile(paths_[0], &rec, 0), 0);
    EXPECT_EQ(IsBlankPage(rec.Dib, 128), 0);
    GlobalFree(rec.Dib);
    EXPECT_FALSE(fs::exists(ThumbnailPath(paths_[0]))) << "the thumbnail is redrawn";
    EXPECT_EQ(list_.Item(0).ImageIndex, pagelist::kImageNone);
    EXPECT_TRUE(fs::exists(ThumbnailPath(paths_[1])));
}

TEST_F(PageStateTest, ReloadDropsTheChangesAndLeavesTheFileAlone) {
    PageState& s = State();
    s.ShowPage(0);
    const auto before = fs::last_write_time(paths_[0]);
    s.SetCurrentImage(Invert(view_.image));
    s.Reload();
    EXPECT_EQ(s.FPageIndex(), 0);
    EXPECT_FALSE(s.FModified());
    EXPECT_FALSE(s.UndoEnabled());
    EXPECT_EQ(fs::last_write_time(paths_[0]), before);
    EXPECT_TRUE(fs::exists(ThumbnailPath(paths_[0])));
    // Leaving the reloaded page writes nothing either.
    s.ShowPage(-1);
    EXPECT_EQ(fs::last_write_time(paths_[0]), before);
}

TEST_F(PageStateTest, ADepthChangeWritesTheNewExtensionFirstAndDropsTheOldFile) {
    PageState& s = State();
    s.ShowPage(1);  // a 24-bit ".jpg"
    DibHandle mono = ConvertMode(view_.image, 1, 128);
    s.SetCurrentImage(mono);
    ASSERT_TRUE(s.ShowPage(-1));
    // paths_ keeps the old .jpg name, since the fixture does not follow the change, so the new
    // name is spelled out here.
    const std::string tif = dir_.path + "F/P0000002.tif";
    EXPECT_TRUE(fs::exists(tif));
    EXPECT_FALSE(fs::exists(paths_[1]));
    EXPECT_EQ(list_.Item(1).Sub(pagelist::kSubExtension), ".tif");
    EXPECT_FALSE(fs::exists(ThumbnailPath(paths_[1])));
    EXPECT_EQ(BitsOnDisk(tif), 1);
}

TEST_F(PageStateTest, ARedLetterheadPageIsStoredWithSixteenColours) {
    PageState& s = State();
    s.ShowPage(1);
    ASSERT_TRUE(s.SetCurrentImage(Invert(view_.image), /*redLetterhead=*/true));
    ASSERT_TRUE(s.ShowPage(-1));
    const std::string tif = dir_.path + "F/P0000002.tif";
    // A 24-bit edit would otherwise be stored as a .jpg; with the flag the page is reduced to 4
    // bits and changes file.
    EXPECT_EQ(BitsOnDisk(tif), 4);
    EXPECT_FALSE(fs::exists(paths_[1]));
}

TEST_F(PageStateTest, AnUndoneRedLetterheadIsWrittenAsAnOrdinaryPage) {
    PageState& s = State();
    s.ShowPage(1);
    DibHandle red = Invert(view_.image);
    s.SetCurrentImage(red, true);
    s.SetCurrentImage(Mirror(red));  // the red result is now the undo image
    s.Undo();                        // and shown again: still tracked by ownership
    ASSERT_TRUE(s.ShowPage(-1));
    // Mirror's result was set without the flag, but the image shown on leaving is red, so the page
    // is stored with 4 bits all the same.
    EXPECT_EQ(BitsOnDisk(dir_.path + "F/P0000002.tif"), 4);
}

TEST_F(PageStateTest, AnUnreadablePageIsToldAndNothingIsWritten) {
    platform::testing::WriteText(paths_[2], "not an image");
    PageState& s = State();
    // A page that cannot be read still becomes the current one, so ShowPage returns true, and
    // index 2 still offers page 1 as the previous one.
    ASSERT_TRUE(s.ShowPage(2));
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_EQ(ui_.boxes[0].caption, "错误");
    EXPECT_EQ(ui_.boxes[0].text, "无法识别的图像格式 " + paths_[2] + "！");
    EXPECT_EQ(view_.image, nullptr);
    EXPECT_TRUE(s.FPagePath().empty());
    EXPECT_EQ(s.FPageIndex(), 2);
    EXPECT_FALSE(s.SetCurrentImage(nullptr));
    ViewerStatus st = s.Status(true);
    EXPECT_FALSE(st.hasImage);
    EXPECT_EQ(st.pages.previous, 1);
}

TEST_F(PageStateTest, AFailedWriteBackIsToldAndKeepsTheEditAndTheOldFile) {
    PageState& s = State();
    s.ShowPage(0);
    // A colour result goes to a ".jpg" beside the ".tif"; a directory stands
    // in that file's place, so the write fails.
    s.SetCurrentImage(Page(24));
    DibHandle edited = view_.image;
    const std::string jpg = WithExtension(paths_[0], ".jpg");
    const std::string saved = platform::testing::ReadText(paths_[0]);
    // The .jpg has to be written before the .tif is deleted: here the first step fails, and the
    // old file, its thumbnail and the edit must all survive.
    fs::create_directories(jpg);
    EXPECT_FALSE(s.ShowPage(1));
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_EQ(ui_.boxes[0].caption, "错误");
    EXPECT_EQ(s.FPageIndex(), 0) << "still on the changed page";
    EXPECT_EQ(view_.image, edited);
    EXPECT_TRUE(s.FModified());
    EXPECT_EQ(platform::testing::ReadText(paths_[0]), saved);
    EXPECT_TRUE(fs::exists(ThumbnailPath(paths_[0])));
    // Once the file can be written the page is left normally.
    fs::remove(jpg);
    EXPECT_TRUE(s.ShowPage(1));
    EXPECT_EQ(s.FPageIndex(), 1);
    EXPECT_EQ(BitsOnDisk(jpg), 24);
    EXPECT_FALSE(fs::exists(paths_[0]));
}

TEST_F(PageStateTest, APageFileReplacedMeanwhileIsNotWrittenOver) {
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        // Pages renumbered after a delete: the next page took the file's name.
        {"renamed over", [this] { fs::rename(paths_[2], paths_[0]); }},
        {"deleted", [this] { fs::remove(paths_[0]); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The state goes before the files and the list it works on. Each case then starts with new
        // pages, as the one before renamed or deleted some.
        state_.reset();
        paths_.clear();
        list_.Clear();
        fs::remove_all(dir_.path + "F");
        for (int i = 0; i < 3; ++i) AddPage("F", i + 1, i == 1 ? 24 : 1);
        ui_.boxes.clear();
        PageState& s = State();
        ASSERT_TRUE(s.ShowPage(0));
        ASSERT_TRUE(s.SetCurrentImage(Page(1, 10, 10)));
        c.change();
        const std::string after = fs::exists(paths_[0]) ? platform::testing::ReadText(paths_[0]) : "";
        // Unlike a failed write, this lets the viewer move on: the edit is dropped, the box names
        // the file, and whatever now lies at the path, or its absence, stays as it was.
        EXPECT_TRUE(s.ShowPage(1));
        ASSERT_EQ(ui_.boxes.size(), 1u);
        EXPECT_NE(ui_.boxes[0].text.find(paths_[0]), std::string::npos);
        EXPECT_EQ(fs::exists(paths_[0]) ? platform::testing::ReadText(paths_[0]) : "", after);
    }
}

TEST_F(PageStateTest, BrightnessAndContrastAskWhenLeavingAndApplyFromThePage) {
    for (bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        PageState& s = State();
        s.ShowPage(1);
        const auto before = fs::last_write_time(paths_[1]);
        int closed = 0;
        s.closeBrightContrast = [&] { ++closed; };
        // Brightness is written as an offset from 255 and contrast from 100, so this is 60
        // brighter with contrast unchanged.
        s.SetBrightContrast(255 + 60, 100);
        DibHandle display = Page(24, 8, 8, 0x80);
        DibHandle preview = s.PreviewOf(display);
        ASSERT_NE(preview, nullptr) << "the preview works on the display copy";
        GlobalFree(preview);
        GlobalFree(display);
        ui_.answers = {yes};
        ASSERT_TRUE(s.ShowPage(0));
        EXPECT_EQ(ui_.boxes.back().text, "是否保存亮度对比度的调整？");
        EXPECT_EQ(closed, 1);
        if (yes) {
            EXPECT_TRUE(fs::exists(paths_[1]));
            EXPECT_NE(fs::last_write_time(paths_[1]), before);
        } else {
            EXPECT_EQ(fs::last_write_time(paths_[1]), before) << "no keeps the file as it was";
        }
        s.ShowPage(-1);
        // The second round needs a fresh state, and this one holds a callback that refers to
        // closed, which ends with the loop body.
        state_.reset();
    }
}

TEST_F(PageStateTest, UndoThenApplyStartsFromTheShownImage) {
    PageState& s = State();
    s.ShowPage(1);
    DibHandle original = view_.image;
    s.SetCurrentImage(Invert(original));
    s.Undo();
    EXPECT_EQ(s.FPageDib(), view_.image);
    s.SetBrightContrast(255, 100 + 50);
    s.EndBrightContrast(true);
    EXPECT_EQ(s.Brightness(), 255);
    // Contrast about the middle of the original grey (0xC0 stays light),
    // not of its inversion.
    platform::ScopedGlobalLock lock(view_.image);
    platform::DibView v;
    ASSERT_TRUE(v.Open(lock.get(), lock.size()));
    // The page grey 0xC0 is 192, above the middle, so more contrast makes it lighter. Its
    // inversion is 63, below the middle, and would have become darker, which this check would
    // catch.
    EXPECT_GT(v.bits[0], 0xC0);
}

TEST_F(PageStateTest, SelectionNeedsWidthAndHeightAndIsNormalised) {
    PageState& s = State();
    s.ShowPage(0);
    // The corners come in as 30, 40 and 10, 5 and are sorted. A later drag from 10 to 10 has no
    // width, so it counts as no selection and replaces the earlier one.
    s.SelectionDrawn(30, 40, 10, 5);
    EXPECT_EQ(s.FSelection().left, 10);
    EXPECT_EQ(s.FSelection().top, 5);
    EXPECT_EQ(s.FSelection().right, 30);
    EXPECT_EQ(s.FSelection().bottom, 40);
    EXPECT_TRUE(s.Status(true).hasSelection);
    s.SelectionDrawn(10, 5, 10, 40);
    EXPECT_TRUE(s.FSelection().Empty());
    s.SelectionDrawn(1, 1, 9, 9);
    s.SetCurrentImage(Flip(view_.image));
    EXPECT_TRUE(s.FSelection().Empty()) << "a new image clears the selection";
    EXPECT_GE(view_.selectionClears, 1);
}

TEST_F(PageStateTest, ZoomCommandsNeedAnImageAndActualSizeFixesTheResolution) {
    PageState& s = State();
    s.ZoomBy(true);
    EXPECT_EQ(view_.zoom, 100) << "no image: nothing";
    s.ShowPage(0);
    view_.zoom = 6000;
    s.ZoomBy(true);
    EXPECT_EQ(view_.zoom, 10000);
    view_.zoom = 3;
    s.ZoomBy(false);
    EXPECT_EQ(view_.zoom, 2);
    EXPECT_TRUE(s.ApplyZoomText(" 150% "));
    EXPECT_EQ(view_.zoom, 150);
    EXPECT_FALSE(s.ApplyZoomText("abc"));
    EXPECT_FALSE(s.ApplyZoomText("20000"));
    EXPECT_EQ(view_.zoom, 150);
    EXPECT_EQ(s.ZoomBoxText(), "150%");
    // At 96 dots per inch, a 200-dpi page has its true size at 96 * 100 / 200 = 48%.
    s.ActualSize(96);
    EXPECT_EQ(view_.zoom, 48);  // 200-dpi page
}

}  // namespace
}  // namespace docketeer::workspace::viewer
