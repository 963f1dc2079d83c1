/*
 * Runs image commands on real page files in a temporary folder and checks what becomes of the
 * files, thumbnails, list items and selection. The fixture stands in for both the page paths and
 * the single-page viewer, while OCR is a fake with a settable turn. A test adds pages with
 * AddPage, sets the fixture's switches, then builds and runs a command through Commands(). Image
 * processing is the real one, wrapped so that its calls are recorded. Handles are counted around
 * every fixture test, so an image left unfreed fails it.
 */
#include "docketeer/workspace/viewer/image_commands.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "docketeer/store/imageops/dispatcher.h"
#include "docketeer/store/ocr/fake/fake_ocr.h"
#include "docketeer/store/pagelist/page_list_model.h"
#include "docketeer/store/pages/progress.h"
#include "platform/dib/dib.h"
#include "platform/testing/temp_dir.h"

namespace docketeer::workspace::viewer {
namespace {

using imageio::TImageRec;
namespace fs = std::filesystem;

// A 1-bit page: white with a black block, or blank.
DibHandle Page(int bits, bool blank = false) {
    // Builds an 80 by 60 image at the given depth, which the caller must free.
    BITMAPINFOHEADER hdr{};
    hdr.biWidth = 80;
    hdr.biHeight = 60;
    hdr.biPlanes = 1;
    hdr.biBitCount = static_cast<WORD>(bits);
    RGBQUAD pal[256];
    for (int i = 0; i < 256; ++i) pal[i] = RGBQUAD{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    // The grey ramp would make entry 1 almost black; a 1-bit page needs it white, since the fill
    // below sets every bit.
    if (bits == 1) pal[1] = RGBQUAD{255, 255, 255, 0};
    // 1 bit gives 2 entries, 8 bits give 256, and 24 bits need no palette.
    const uint32_t entries = bits <= 8 ? (1u << bits) : 0u;
    DibHandle d = platform::AllocDib(hdr, pal, entries);
    platform::ScopedGlobalLock lock(d);
    platform::DibView v;
    v.Open(lock.get(), lock.size());
    auto* bits0 = const_cast<uint8_t*>(v.bits);
    // All ones is white at each depth used here: palette entry 1 or 255, or 255 in each colour
    // channel.
    std::fill(bits0, bits0 + v.pixelBytes, 0xFF);
    if (!blank)
        for (int y = 20; y < 40; ++y) std::fill(bits0 + y * v.stride, bits0 + y * v.stride + v.stride / 2, 0x00);
    return d;
}

class ImageCommandsTest : public ::testing::Test, public PagePaths, public SinglePageView {
protected:
    // The baseline for the leak check, taken before the test makes any image.
    void SetUp() override { live_ = GlobalLiveCount(); }
    void TearDown() override {
        // The fixture owns the viewer's last image, so it must go before the handles are counted.
        GlobalFree(viewerImage_);
        EXPECT_EQ(GlobalLiveCount(), live_) << "handles leaked";
    }

    // Creates everything one page consists of: the image file, a thumbnail file and the list item.
    // The third page at 1 bit is P0000003.tif. The result is the item's index, which matches the
    // position in paths_ as long as both are cleared together.
    int AddPage(int bits, bool blank = false, bool selected = true) {
        const int n = list_.Count() + 1;
        const std::string ext = bits < 8 ? ".tif" : ".jpg";
        char name[16];
        std::snprintf(name, sizeof name, "P%07d", n);
        const std::string path = dir_.path + "F/" + name + ext;
        fs::create_directories(dir_.path + "F");
        fs::create_directories(dir_.path + "T/F");
        TImageRec rec{0, 0, Page(bits, blank)};
        EXPECT_EQ(imageio::SaveImage(&rec, path), 1);
        GlobalFree(rec.Dib);
        // Plain text will do, because the tests ask just whether the thumbnail file exists.
        platform::testing::WriteText(ThumbnailPath(path), "thumb");
        pagelist::PageItem it;
        it.Caption = std::to_string(n);
        it.SubItems = {"F", std::to_string(n), "1", ext};
        // A start value that a written page must lose: the first test expects kImageNone in its
        // place.
        it.ImageIndex = 5;
        it.Selected = selected;
        paths_.push_back(path);
        return list_.AddItem(it);
    }
    std::string PagePath(int i) const override { return i < (int)paths_.size() ? paths_[i] : ""; }
    std::string ThumbnailPath(const std::string& p) const override {
        return dir_.path + "T/F/" + fs::path(p).stem().string() + ".bmp";
    }
    // A command may have changed the extension since AddPage, so the stem is looked up with both.
    // An empty result means that neither file exists.
    std::string CurrentPath(int i) const {
        for (const char* ext : {".tif", ".jpg"}) {
            std::string p = dir_.path + "F/" + fs::path(paths_[i]).stem().string() + ext;
            if (fs::exists(p)) return p;
        }
        return "";
    }
    int Bits(const std::string& path) {
        TImageRec rec;
        // An unreadable or missing file counts as 0 bits, which matches no expected depth.
        if (!imageio::LoadFile(path, &rec, 0)) return 0;
        int b = imageio::DibBitCount(rec.Dib);
        GlobalFree(rec.Dib);
        return b;
    }

    // SinglePageView
    bool Shown() const override { return single_; }
    TImageRec CurrentImage() const override { return {300, 300, viewerImage_}; }
    // Takes ownership as the real viewer would: the previous image is freed and the new one kept
    // until TearDown or the next result. The flag is recorded so a test can tell a red-letterhead
    // result from a plain one.
    bool TakeImage(DibHandle dib, bool red) override {
        GlobalFree(viewerImage_);
        viewerImage_ = dib;
        took_ = red ? "red" : "plain";
        return true;
    }
    Selection CurrentSelection() const override { return {10, 10, 30, 30}; }
    void FitWhole() override { ++fits_; }
    // Counts the starts of a hold; releases are not counted.
    void HoldDrawing(bool hold) override { holds_ += hold ? 1 : 0; }

    // Every call builds a fresh command object. ocr_ is read here, so it must be set before the
    // call, while angle_ is read when the command asks for it.
    ImageCommands Commands(pages::Progress* progress = nullptr) {
        ImageCommandServices s;
        s.progress = progress;
        s.ocrThreads = 3;
        s.list = &list_;
        s.paths = this;
        // Wraps the real processing and notes each command that gets this far, so calls_ shows how
        // many pages were processed. The last argument lets the processing select the item again.
        s.dispatch = [this](const std::string& op, TImageRec& rec, const PageRect& sel, double a, int item) {
            calls_.push_back(op);
            return imageops::ProcessImage(op, rec, sel, a, settings_, [&] { list_.SetSelected(item, true); });
        };
        s.viewer = this;
        s.ui = &ui_;
        s.ocr = ocr_ ? &fakeOcr_ : nullptr;
        s.ocrLanguage = [] { return 9; };
        s.askAngle = [this] { return angle_; };
        // Up on true and down on false, so 0 after a run means that the calls were paired.
        s.busy = [this](bool on) { busy_ += on ? 1 : -1; };
        s.selectItem = [this](int i) { shownItem_ = i; };
        return ImageCommands(std::move(s));
    }

    SIZE_T live_ = 0;
    platform::testing::TempDir dir_;
    std::vector<std::string> paths_;
    pagelist::PageListModel list_;
    imageops::ImageProcessSettings settings_;
    common::RecordingMessageSink ui_;
    ocr::FakeOcr fakeOcr_;
    bool ocr_ = true;
    bool single_ = false;
    DibHandle viewerImage_ = nullptr;
    std::string took_;
    // shownItem_ stays -1 unless the command asks for an item to be shown.
    int fits_ = 0, holds_ = 0, busy_ = 0, shownItem_ = -1;
    // Empty stands for a cancelled angle dialog.
    std::optional<double> angle_;
    std::vector<std::string> calls_;
};

TEST_F(ImageCommandsTest, ThumbnailViewWritesEachResultWithTheExtensionOfItsDepth) {
    struct Case {
        const char* op;
        int bits;
        const char* ext;  // afterwards; "" when the file is untouched
        int bitsAfter;
    };
    // The rows cover three outcomes: rewritten under the same name, moved to another extension,
    // and left alone. Red letterhead at 24 bits is the one that moves, because its 4-bit result is
    // stored as ".tif".
    const Case cases[] = {
        {"MN_IMAGE_INVERSE", 1, ".tif", 1},    {"MN_IMAGE_INVERSE", 24, ".jpg", 24},
        {"MN_IMAGE_ROTATE_R90", 8, ".jpg", 8}, {"MN_IMAGE_REDHEAD", 24, ".tif", 4},
        {"MN_IMAGE_REDHEAD", 8, "", 8},        {"MN_IMAGE_TEXTDARKER", 24, "", 24},
        {"MN_IMAGE_BEIJING", 1, "", 1},        {"MN_IMAGE_BRIGHTCONTRAST", 24, "", 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.op) + " " + std::to_string(c.bits));
        // Each case starts with an empty list and folder, so its page is again item 0 and
        // P0000001.
        list_.Clear();
        paths_.clear();
        fs::remove_all(dir_.path + "F");
        const int item = AddPage(c.bits);
        const auto before = fs::last_write_time(paths_[item]);
        Commands().Run(c.op);
        const std::string now = CurrentPath(item);
        EXPECT_EQ(Bits(now), c.bitsAfter);
        if (*c.ext) {
            EXPECT_EQ(fs::path(now).extension(), c.ext);
            EXPECT_EQ(list_.Item(item).Sub(pagelist::kSubExtension), c.ext);
            EXPECT_EQ(list_.Item(item).ImageIndex, pagelist::kImageNone);
            EXPECT_FALSE(fs::exists(ThumbnailPath(paths_[item])));
            if (now != paths_[item]) {
                EXPECT_FALSE(fs::exists(paths_[item])) << "the old file is gone";
            }
        } else {
            EXPECT_EQ(now, paths_[item]);
            // The write time also catches a rewrite that leaves the content as it was.
            EXPECT_EQ(fs::last_write_time(now), before);
            EXPECT_TRUE(fs::exists(ThumbnailPath(paths_[item])));
        }
        EXPECT_TRUE(list_.Item(item).Selected);
        EXPECT_EQ(busy_, 0);
    }
}

TEST_F(ImageCommandsTest, AFourBitRedLetterheadPageIsLeftAsItWas) {
    AddPage(24);
    Commands().Run("MN_IMAGE_REDHEAD");
    // The red-letterhead result is stored as ".tif", so the file is looked up again under its new
    // name.
    const std::string tif = CurrentPath(0);
    ASSERT_EQ(Bits(tif), 4);
    const auto before = fs::last_write_time(tif);
    for (const char* op : {"MN_IMAGE_INVERSE", "MN_IMAGE_DESKEW", "MN_IMAGE_REDHEAD", "MN_IMAGE_ROTATE_L90"}) {
        Commands().Run(op);
        EXPECT_EQ(fs::last_write_time(tif), before) << op;
        EXPECT_EQ(Bits(tif), 4) << op;
    }
}

TEST_F(ImageCommandsTest, AnUnreadablePageAmongSeveralEndsDeselected) {
    AddPage(1);
    AddPage(1);
    AddPage(1);
    // Replaces the middle page, so that the test also shows the run going on to the page after it.
    platform::testing::WriteText(paths_[1], "garbage");
    Commands().Run("MN_IMAGE_MIRROR");
    EXPECT_TRUE(list_.Item(0).Selected);
    EXPECT_FALSE(list_.Item(1).Selected);
    EXPECT_TRUE(list_.Item(2).Selected);
    // Two calls for three pages: the unreadable one does not reach the processing, which is what
    // selects an item again.
    EXPECT_EQ(calls_.size(), 2u);
}

TEST_F(ImageCommandsTest, BlankSearchLeavesExactlyTheBlankPagesSelected) {
    // Odd items have 8 bits and even ones 1 bit, so the blank pages 1 and 4 cover both depths.
    // Item 0 starts selected but is not blank, so the old selection has to be dropped.
    for (int i = 0; i < 6; ++i) AddPage(i % 2 ? 8 : 1, i == 1 || i == 4, i == 0);
    Commands().Run("MN_IMAGE_SEARCHBLANKPAGE");
    EXPECT_EQ(list_.SelectedIndices(), (std::vector<int>{1, 4}));
    // With two blank pages found, no single one is brought up.
    EXPECT_EQ(shownItem_, -1);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(fs::path(CurrentPath(i)), fs::path(paths_[i])) << "pages unchanged";

    list_.Clear();
    paths_.clear();
    for (int i = 0; i < 4; ++i) AddPage(1, i == 2, false);
    Commands().Run("MN_IMAGE_SEARCHBLANKPAGE");
    EXPECT_EQ(list_.SelectedIndices(), (std::vector<int>{2}));
    EXPECT_EQ(shownItem_, 2) << "one blank page is shown";
}

TEST_F(ImageCommandsTest, AnEmptyListOrACancelledAngleDoesNothing) {
    Commands().Run("MN_IMAGE_SEARCHBLANKPAGE");
    EXPECT_TRUE(calls_.empty());
    AddPage(1);
    // No value is a cancelled dialog and 0.0 is a turn that changes nothing; both must end before
    // any processing.
    for (std::optional<double> a : {std::optional<double>(), std::optional<double>(0.0)}) {
        angle_ = a;
        Commands().Run("MN_IMAGE_ROTATE_CUSTOM");
        EXPECT_TRUE(calls_.empty());
        EXPECT_TRUE(list_.Item(0).Selected);
    }
    angle_ = 12.5;
    Commands().Run("MN_IMAGE_ROTATE_CUSTOM");
    EXPECT_EQ(calls_, std::vector<std::string>{"MN_IMAGE_ROTATE_CUSTOM"});
}

TEST_F(ImageCommandsTest, AutomaticRotationWritesOnlyATurnedPage) {
    AddPage(8);
    AddPage(1);
    const auto before0 = fs::last_write_time(paths_[0]);
    // An upright page must keep its file and its thumbnail.
    fakeOcr_.turn = 0;
    Commands().Run("MN_IMAGE_AUTOROTATE");
    EXPECT_EQ(fs::last_write_time(paths_[0]), before0);
    EXPECT_TRUE(fs::exists(ThumbnailPath(paths_[0])));
    EXPECT_EQ(fakeOcr_.lastLanguage, 9);

    fakeOcr_.turn = 90;
    Commands().Run("MN_IMAGE_AUTOROTATE");
    for (int i = 0; i < 2; ++i) {
        TImageRec rec;
        ASSERT_GT(imageio::LoadFile(CurrentPath(i), &rec, 0), 0);
        platform::ScopedGlobalLock lock(rec.Dib);
        // The pages are 80 by 60, so a quarter turn leaves them 60 wide.
        EXPECT_EQ(static_cast<const BITMAPINFOHEADER*>(lock.get())->biWidth, 60) << i;
        GlobalFree(rec.Dib);
        EXPECT_TRUE(list_.Item(i).Selected);
    }
    // Turning keeps the depth, so the 8-bit page stays ".jpg" and the 1-bit page ".tif".
    EXPECT_EQ(fs::path(CurrentPath(0)).extension(), ".jpg");
    EXPECT_EQ(fs::path(CurrentPath(1)).extension(), ".tif");

    ocr_ = false;  // no OCR this run: nothing happens
    fakeOcr_.orientationCalls = 0;
    Commands().Run("MN_IMAGE_AUTOROTATE");
    EXPECT_EQ(fakeOcr_.orientationCalls, 0);
}

// Stops the command once `after` pages are done.
struct StopAfter : pages::Progress {
    explicit StopAfter(int n) : after(n) {}
    void Reset(int) override {}
    void SetMaximum(int) override {}
    void Step() override { ++steps; }
    void Show() override {}
    void Hide() override {}
    void KeepAlive() override { ++keptAlive; }
    // With after = 2 this is false at 0 and 1 steps and true from the second on, so a command that
    // asks between pages completes two.
    bool StopRequested() const override { return steps >= after; }
    int after, steps = 0, keptAlive = 0;
};

TEST_F(ImageCommandsTest, AStoppedCommandOverSeveralPagesLeavesThePagesNotReachedAsTheyWere) {
    for (int i = 0; i < 6; ++i) AddPage(8);
    std::vector<fs::file_time_type> before;
    for (const std::string& p : paths_) before.push_back(fs::last_write_time(p));
    struct Case {
        const char* command;
        bool turns;
    };
    for (const Case& c : {Case{"MN_IMAGE_AUTOROTATE", true}, Case{"MN_IMAGE_MIRROR", false}}) {
        SCOPED_TRACE(c.command);
        // A turn other than 0, so that automatic rotation has something to write for each page it
        // reaches.
        fakeOcr_.turn = 180;
        for (int i = 0; i < 6; ++i) list_.SetSelected(i, true);
        // Made anew for each command, because the step count would otherwise already stand at the
        // limit.
        StopAfter stop(2);
        Commands(&stop).Run(c.command);
        EXPECT_EQ(stop.steps, 2);
        EXPECT_GT(stop.keptAlive, 0);
        for (int i = 0; i < 6; ++i) {
            // Done pages are written and selected again; the rest are untouched and still selected.
            EXPECT_EQ(fs::last_write_time(CurrentPath(i)) != before[static_cast<size_t>(i)], i < 2) << i;
            EXPECT_TRUE(list_.Item(i).Selected) << i;
        }
        // The second command runs on the same files, so the times left by the first become its
        // baseline.
        for (int i = 0; i < 6; ++i) before[static_cast<size_t>(i)] = fs::last_write_time(CurrentPath(i));
    }
}

TEST_F(ImageCommandsTest, SinglePageViewHandsTheResultToTheViewer) {
    AddPage(24);
    // From here the command works on the viewer's image instead of the list's files.
    single_ = true;
    viewerImage_ = Page(24);
    const auto before = fs::last_write_time(paths_[0]);
    Commands().Run("MN_IMAGE_ROTATE_L90");
    EXPECT_EQ(took_, "plain");
    EXPECT_EQ(fits_, 1);
    EXPECT_EQ(holds_, 1);
    Commands().Run("MN_IMAGE_REDHEAD");
    EXPECT_EQ(took_, "red");
    Commands().Run("MN_IMAGE_CLEARINSIDE");
    // Still 1: neither red letterhead nor clearing the selection's inside fits the page again,
    // unlike the quarter turn.
    EXPECT_EQ(fits_, 1);
    EXPECT_EQ(fs::last_write_time(paths_[0]), before) << "the viewer writes when it leaves the page";
}

TEST(DespeckleCommand, TheCheckedSizeOrMedium) {
    EXPECT_EQ(DespeckleCommand(true, false), "MN_IMAGE_DESPECLE_SMALL");
    EXPECT_EQ(DespeckleCommand(false, true), "MN_IMAGE_DESPECLE_LARGE");
    EXPECT_EQ(DespeckleCommand(false, false), "MN_IMAGE_DESPECLE_MEDIUM");
}

}  // namespace
}  // namespace docketeer::workspace::viewer
