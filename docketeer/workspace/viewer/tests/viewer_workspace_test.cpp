// The viewer, the page-image commands and the settings dialog in the
// running main window (offscreen) over a temporary archive: a page opened
// by double click, turned, undone and written back when left; commands on
// thumbnails changing the page files; the settings dialog made once and
// its values kept in the settings file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QSlider>
#include <QSpinBox>
#include <QStackedLayout>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <fstream>

#include "docketeer/store/ocr/fake/fake_ocr.h"
#include "docketeer/store/pagelist/page_list_model.h"
#include "docketeer/workspace/imageops/settings_dialog.h"
#include "docketeer/workspace/magnifier/set_angle_dialog.h"
#include "docketeer/workspace/mainwindow/page_list_widget.h"
#include "docketeer/workspace/mainwindow/tform1.h"
#include "docketeer/workspace/startup/workspace.h"
#include "docketeer/workspace/viewer/bright_contrast_dialog.h"
#include "docketeer/workspace/viewer/tform5.h"
#include "platform/dib/dib.h"
#include "platform/ini/ini_file.h"
#include "platform/testing/temp_dir.h"

namespace docketeer::workspace::viewer {
namespace {

namespace fs = std::filesystem;
using platform::testing::TempDir;

// A page of `bits` (1 or 24) with a dark left third, so that turns and
// inversions show in the pixels.
DibHandle MakePage(int bits, int w, int h) {
    // Owner of the returned handle is the caller, which must GlobalFree it, as WritePage does.
    BITMAPINFOHEADER hdr{};
    hdr.biWidth = w;
    hdr.biHeight = h;
    hdr.biPlanes = 1;
    hdr.biBitCount = static_cast<WORD>(bits);
    const RGBQUAD pal[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    DibHandle d = platform::AllocDib(hdr, bits == 1 ? pal : nullptr, bits == 1 ? 2u : 0u);
    platform::ScopedGlobalLock lock(d);
    auto* base = static_cast<uint8_t*>(lock.get());
    // DIB rows are padded to four bytes: a 24-bit row of 70 pixels holds 210 bytes but takes 212,
    // and a 1-bit row of 80 pixels takes 12 instead of 10. Stepping by the bare pixel bytes would
    // skew the picture.
    const size_t stride = static_cast<size_t>(platform::DibStride(bits, w));
    uint8_t* rows = base + platform::DibPixelOffset(*reinterpret_cast<const BITMAPINFOHEADER*>(base));
    for (int y = 0; y < h; ++y) {
        uint8_t* row = rows + stride * static_cast<size_t>(y);
        for (int x = 0; x < w; ++x) {
            const bool dark = x < w / 3;
            if (bits == 1) {
                // The leftmost pixel is the highest bit. In a page 80 wide the dark part ends at
                // 80 / 3 = 26, so the first light pixel is bit 0x20 of byte 3. Dark pixels are not
                // written and rely on AllocDib handing out zeroed memory.
                if (!dark) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
            } else {
                // The three channels get the same grey, so their order in the pixel does not
                // matter.
                std::fill(row + 3 * x, row + 3 * x + 3, dark ? 20 : 235);
            }
        }
    }
    return d;
}

using Size = platform::DibShape;

// A handle whose shape cannot be read gives a default Size, so the failure shows up as a mismatch
// in the comparing test.
Size SizeOf(DibHandle dib) { return platform::ReadDibShape(dib).value_or(Size{}); }

// Reads the file afresh, so it tells what was really written and not what the viewer holds in
// memory. The loaded image is freed on return.
Size SizeOnDisk(const std::string& path) {
    imageio::TImageRec rec;
    if (imageio::LoadFile(path, &rec, 0) == 0) return {};
    platform::ScopedGlobal page(rec.Dib);
    return SizeOf(rec.Dib);
}

// Brings up a whole workspace for each test, with a recorder in place of message boxes, a fake
// recogniser and three known pages. Tests drive it through Run and DoubleClickItem, then compare
// Shown (in memory) with SizeOnDisk (stored).
class ViewerWorkspaceTest : public ::testing::Test {
protected:
    // The folders, the environment variables and the settings file must be in place before
    // RunStartup, which finds its root through them.
    void SetUp() override {
        appDir_ = dir_.path + "app/";
        fs::create_directories(appDir_);
        fs::create_directories(dir_.path + "root");
        fs::create_directories(dir_.path + "sane");
        // SANE takes the names of the scanner backends to load from dll.conf. A file with just an
        // empty line names none, so the drivers of the test machine stay out.
        std::ofstream(dir_.path + "sane/dll.conf") << "\n";
        ::setenv("SANE_CONFIG_DIR", (dir_.path + "sane").c_str(), 1);
        ::setenv("DOCKETEER_APPDIR", appDir_.c_str(), 1);
        // The stream is a temporary: it is flushed and closed at the end of the statement, before
        // startup reads the file.
        std::ofstream(appDir_ + "Settings.ini") << "[SYSTEM]\nROOTPATH=" << dir_.path << "root\n";

        startup::ComponentFactories factories = startup::DefaultComponentFactories();
        // The engine passes into the OcrDocument; ocr_ keeps a plain pointer to it so that a test
        // can set its answers. The pointer stays null until this factory has run.
        factories.ocrDocument = [this] {
            auto engine = std::make_unique<ocr::FakeOcr>();
            ocr_ = engine.get();
            return std::make_unique<startup::OcrDocument>(std::move(engine));
        };
        // The workspace gets the addresses of ui_ and opener_, so both must outlive it.
        ws_ = std::make_unique<startup::Workspace>(startup::WorkspaceServices{&ui_, &opener_, std::move(factories)});
        ASSERT_EQ(startup::RunStartup(*ws_, ui_).outcome, startup::StartupOutcome::Ready);
        form_ = ws_->Form1();
        form_->resize(1100, 760);
        form_->show();
        // Simulated clicks and grabbed pictures need a window that is really up.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form_));
        QCoreApplication::processEvents();

        // Three pages in the starter file: 24-bit, 1-bit, 24-bit.
        file_ = ws_->Tree().Selected();
        ASSERT_TRUE(file_);
        const std::string dir = ws_->ImageManager()->NodeDir(file_, true) + "/";
        WritePage(dir + "P0000001.jpg", 24, 90, 60);
        WritePage(dir + "P0000002.tif", 1, 80, 50);
        WritePage(dir + "P0000003.jpg", 24, 70, 40);
        // The pages were written straight to disk, behind the list's back. Going to the parent and
        // back makes the list read the folder again, and the count of three confirms it.
        form_->SelectNode(file_->Parent());
        form_->SelectNode(file_);
        ASSERT_EQ(ws_->PageList().Count(), 3);
        // Drops whatever startup reported, so that a test sees just its own messages.
        ui_.boxes.clear();
    }

    // The window closes while the workspace it came from still exists. form_ is null when a test
    // has already closed it.
    void TearDown() override {
        if (form_) form_->close();
        ws_.reset();
        ::unsetenv("DOCKETEER_APPDIR");
    }

    // Sizes differ from page to page (90x60, 80x50, 70x40), so a width alone tells which page was
    // read and whether it was turned.
    static void WritePage(const std::string& path, int bits, int w, int h) {
        imageio::TImageRec rec{200, 200, MakePage(bits, w, h)};
        ASSERT_EQ(imageio::SaveImage(&rec, path), 1);
        GlobalFree(rec.Dib);
    }

    // Asked anew each time, because a command may change the file's name: a .jpg page can become a
    // .tif.
    std::string PagePath(int item) const { return ws_->ImageManager()->PagePath(item); }
    TForm5& Viewer() const { return *ws_->Form5(); }
    // Size of the image held by the view, which can differ from the file until the page is written
    // back.
    Size Shown() const { return SizeOf(Viewer().ImgViewPicture->hDIB()); }
    // Wants both the viewer in front in the stacked layout and its menu item checked, so a
    // disagreement between the two counts as not shown.
    bool ViewerShown() const {
        return static_cast<QStackedLayout*>(form_->Panel3->layout())->currentWidget() == ws_->Form5() &&
               form_->Action("MN_VIEW_SINGLE")->isChecked();
    }

    /// Runs a command as its menu item does, once its state allows it.
    void Run(const char* command) {
        // Works out the command states first; otherwise the check below would judge the state from
        // before the last step.
        form_->ApplicationIdle();
        QAction* a = form_->Action(command);
        // Triggering a disabled action does nothing in Qt, and a test expecting no change would
        // pass unnoticed. The assertion leaves this helper but not the calling test.
        ASSERT_TRUE(a && a->isEnabled()) << command;
        a->trigger();
        QCoreApplication::processEvents();
    }

    // Clicks in the middle of the item's icon, in the coordinates of the list's viewport.
    void DoubleClickItem(int item) {
        const pagelist::Rect r = ws_->PageList().IconRect(item);
        const QPoint at((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        // A real double click: the first press selects the item.
        QTest::mouseClick(form_->ListView1->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(form_->ListView1->viewport(), Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
    }

    /// Answers the next modal dialog once it is up.
    template <class F>
    void WhenModal(F&& f) {
        // Must be set up before the command that opens the dialog, since that command blocks until
        // the dialog ends. The zero timer then fires inside the dialog's own event loop. The
        // function passed in has to close the dialog, or the test hangs.
        QTimer::singleShot(0, qApp, [f = std::forward<F>(f)] {
            QWidget* w = QApplication::activeModalWidget();
            ASSERT_TRUE(w);
            f(w);
        });
    }

    // Declared first and therefore destroyed last, after the objects that use files in it.
    TempDir dir_{"dk_viewer_ws"};
    std::string appDir_;
    // Keeps the message boxes in boxes and replies to questions from answers, which a test fills
    // beforehand.
    common::RecordingMessageSink ui_;
    class : public mainwindow::DocumentOpener {
    public:
        // Opens nothing and reports success at once, so no outside program starts.
        void Open(const std::string&, std::function<void(bool)> done) override { done(true); }
    } opener_;
    // Borrowed from the OcrDocument that owns the engine.
    ocr::FakeOcr* ocr_ = nullptr;
    std::unique_ptr<startup::Workspace> ws_;
    // Belongs to the workspace. A test that closes the window itself sets this to null so that
    // TearDown does not close it again.
    mainwindow::TForm1* form_ = nullptr;
    archive::TreeNode* file_ = nullptr;
};

TEST_F(ViewerWorkspaceTest, StartsWithTheRealFormsOnceAndTheirCommandsBound) {
    EXPECT_TRUE(dynamic_cast<TForm5*>(ws_->Form5()));
    // The viewer makes this slider, yet it is looked for in the dialog's panel: the bar with the
    // sliders is moved there.
    EXPECT_TRUE(ws_->FormBrightContrast()->Panel1->findChild<QSlider*>("track_bright"));
    EXPECT_EQ(ws_->FormImgProcSetting()->SettingsPath(), ws_->Paths().SettingsPath());
    for (const char* c : {"MN_VIEW_SINGLE", "MN_VIEW_THUMBNAIL", "MN_ZOOM_IN", "MN_NAVIGATION_NEXTPAGE", "MN_EDIT_UNDO",
                          "MN_EDIT_RELOAD", "MN_IMAGE_INVERSE", "MN_IMAGE_ROTATE_CUSTOM", "MN_IMAGE_AUTOROTATE",
                          "MN_IMAGE_SEARCHBLANKPAGE", "btn_IMAGE_DESPECLE"})
        EXPECT_TRUE(form_->HasHandler(c)) << c;
    EXPECT_FALSE(ViewerShown());
}

// The frame works the states out once and the viewer's buttons take them
// from it: they follow their menu items, also while a job holds the page.
TEST_F(ViewerWorkspaceTest, TheViewersButtonsFollowTheirMenuItems) {
    DoubleClickItem(0);
    ASSERT_TRUE(ViewerShown());
    // The turn gives Undo something to take back. With nothing changed, button and menu item would
    // agree merely by both being off.
    Run("MN_IMAGE_ROTATE_R90");
    QCoreApplication::processEvents();
    const std::pair<const char*, const char*> pairs[] = {{"btn_NextPage", "MN_NAVIGATION_NEXTPAGE"},
                                                         {"btn_PreviousPage", "MN_NAVIGATION_PREVIOUSPAGE"},
                                                         {"btnUndo", "MN_EDIT_UNDO"},
                                                         {"btnReload", "MN_EDIT_RELOAD"},
                                                         {"btn_ZoomIn", "MN_ZOOM_IN"}};
    // Compares each button with its menu item, whatever the state is; the separate checks below
    // pin the state itself.
    auto follow = [&](const char* when) {
        for (const auto& [button, command] : pairs)
            EXPECT_EQ(Viewer().Button(button)->isEnabled(), form_->Action(command)->isEnabled())
                << button << " " << when;
    };
    follow("idle");
    EXPECT_TRUE(Viewer().Button("btn_NextPage")->isEnabled());
    EXPECT_TRUE(Viewer().Button("btnUndo")->isEnabled());
    {
        // The job lasts as long as this block, and the states come back when the object is
        // destroyed.
        mainwindow::TForm1::Job job(*form_);
        follow("in a job");
        EXPECT_FALSE(Viewer().Button("btn_NextPage")->isEnabled());
        EXPECT_FALSE(Viewer().Button("btnUndo")->isEnabled());
    }
    follow("after the job");
    EXPECT_TRUE(Viewer().Button("btn_NextPage")->isEnabled());
    // Drops the turn, so the page is unchanged when the window closes.
    Run("MN_EDIT_RELOAD");
}

TEST_F(ViewerWorkspaceTest, OpensAPageTurnsItUndoesAndWritesItBackWhenLeft) {
    DoubleClickItem(0);
    ASSERT_TRUE(ViewerShown());
    EXPECT_EQ(Viewer().State()->FPageIndex(), 0);
    EXPECT_EQ(Shown().width, 90);
    // A freshly opened page has nothing to undo, and the first page has a next one but no previous
    // one.
    EXPECT_FALSE(form_->Action("MN_EDIT_UNDO")->isEnabled());
    EXPECT_TRUE(form_->Action("MN_NAVIGATION_NEXTPAGE")->isEnabled());
    EXPECT_FALSE(form_->Action("MN_NAVIGATION_PREVIOUSPAGE")->isEnabled());

    Run("MN_IMAGE_ROTATE_R90");
    // A quarter turn swaps the sides: 90x60 becomes 60x90.
    EXPECT_EQ(Shown().width, 60);
    EXPECT_EQ(Shown().height, 90);
    // Nothing is written while the viewer stays on the page.
    EXPECT_EQ(SizeOnDisk(PagePath(0)).width, 90);

    Run("MN_EDIT_UNDO");
    EXPECT_EQ(Shown().width, 90);
    form_->ApplicationIdle();
    EXPECT_FALSE(form_->Action("MN_EDIT_UNDO")->isEnabled());
    // Undoing the last step leaves Reload available, unlike Undo.
    EXPECT_TRUE(form_->Action("MN_EDIT_RELOAD")->isEnabled());

    Run("MN_IMAGE_ROTATE_L90");
    // Leaving the page is what writes it: the file of page 0 goes from 90x60 to 60x90.
    Run("MN_NAVIGATION_NEXTPAGE");
    EXPECT_EQ(Viewer().State()->FPageIndex(), 1);
    EXPECT_EQ(ws_->PageList().SelectedIndices(), std::vector<int>{1});
    const Size written = SizeOnDisk(PagePath(0));
    EXPECT_EQ(written.width, 60);
    EXPECT_EQ(written.height, 90);
    // The old thumbnail no longer fits the file, so the item must have lost it and gets a new one
    // later.
    EXPECT_EQ(ws_->PageList().Item(0).ImageIndex, pagelist::kImageNone);

    // Reload drops the change; the file stays as stored.
    Run("MN_IMAGE_INVERSE");
    Run("MN_EDIT_RELOAD");
    // Closing the viewer also leaves the page, so a change that Reload had failed to drop would be
    // written here.
    Run("MN_VIEW_THUMBNAIL");
    EXPECT_FALSE(ViewerShown());
    EXPECT_EQ(ws_->PageList().SelectedIndices(), std::vector<int>{1});
    EXPECT_EQ(SizeOnDisk(PagePath(1)).bitCount, 1);
}

TEST_F(ViewerWorkspaceTest, CommandsOnThumbnailsChangeTheSelectedPagesFiles) {
    // Thumbnail view: the command works on the selected pages' files.
    ws_->PageList().SetSelected(0, true);
    // Pages 0 and 2 are selected and page 1 is left out as the control.
    ws_->PageList().SetSelected(2, true);
    // The selection was set in the model directly, so the window is told of it by hand.
    form_->ListView1SelectItem();
    Run("MN_IMAGE_ROTATE_R90");
    // The selected pages swap sides, 90x60 to 60x90 and 70x40 to 40x70, while page 1 keeps its
    // width of 80.
    EXPECT_EQ(SizeOnDisk(PagePath(0)).width, 60);
    EXPECT_EQ(SizeOnDisk(PagePath(2)).width, 40);
    EXPECT_EQ(SizeOnDisk(PagePath(1)).width, 80);
    EXPECT_EQ(ws_->PageList().SelectedIndices(), (std::vector<int>{0, 2}));
}

TEST_F(ViewerWorkspaceTest, ARedLetterheadPageBecomesASixteenColourTif) {
    // Remembered before the command, because PagePath gives the new name afterwards.
    const std::string jpg = PagePath(0);
    ws_->PageList().SetSelected(0, true);
    form_->ListView1SelectItem();
    Run("MN_IMAGE_REDHEAD");
    EXPECT_FALSE(fs::exists(jpg));
    EXPECT_EQ(ws_->PageList().Item(0).Sub(pagelist::kSubExtension), ".tif");
    const std::string tif = PagePath(0);
    // Four bits a pixel make the sixteen colours.
    EXPECT_EQ(SizeOnDisk(tif).bitCount, 4);

    // Further commands on the 16-colour page leave a readable page; the
    // red-letterhead command itself does not apply to it.
    const std::string stored = platform::testing::ReadText(tif);
    form_->ApplicationIdle();
    // Whether the command is switched off or runs without effect, the file must stay the same byte
    // for byte.
    if (form_->Action("MN_IMAGE_REDHEAD")->isEnabled()) Run("MN_IMAGE_REDHEAD");
    EXPECT_EQ(platform::testing::ReadText(tif), stored);
    // The commands build on each other's result on the same page. A width above zero means that
    // the file could still be loaded.
    for (const char* c : {"MN_IMAGE_INVERSE", "MN_IMAGE_DESKEW", "MN_IMAGE_BEIJING", "MN_IMAGE_ROTATE_R90"}) {
        Run(c);
        EXPECT_GT(SizeOnDisk(PagePath(0)).width, 0) << c;
    }
}

TEST_F(ViewerWorkspaceTest, ARedLetterheadResultInTheViewerIsWrittenAsTif) {
    DoubleClickItem(2);
    ASSERT_TRUE(ViewerShown());
    Run("MN_IMAGE_REDHEAD");
    // In the viewer the result stays in memory at first; the new extension appears once the page
    // is left.
    ASSERT_TRUE(Viewer().State()->FModified());
    Run("MN_VIEW_THUMBNAIL");
    EXPECT_EQ(ws_->PageList().Item(2).Sub(pagelist::kSubExtension), ".tif");
    EXPECT_EQ(SizeOnDisk(PagePath(2)).bitCount, 4);
}

TEST_F(ViewerWorkspaceTest, DelWithASelectionClearsTheAreaAndKeepsThePage) {
    DoubleClickItem(2);
    ASSERT_TRUE(ViewerShown());
    ASSERT_TRUE(form_->Action("MN_VIEW_SELECT")->isChecked());
    // Stands for dragging a rectangle with the mouse: the viewer hands the signal's corners to its
    // page state.
    emit Viewer().ImgViewPicture->SelectionDrawn(0, 0, 20, 20);
    form_->ApplicationIdle();
    EXPECT_TRUE(form_->Action("MN_IMAGE_CROP")->isEnabled());
    // The same command deletes pages when there is no selection, after a question. Here it must
    // clear the rectangle and ask nothing.
    Run("MN_FILE_DELETE");
    EXPECT_TRUE(ui_.boxes.empty()) << "no question: no page is deleted";
    EXPECT_TRUE(Viewer().State()->FModified());
    EXPECT_TRUE(Viewer().CurrentSelection().Empty());
    form_->ApplicationIdle();
    EXPECT_FALSE(form_->Action("MN_IMAGE_CROP")->isEnabled());
}

TEST_F(ViewerWorkspaceTest, PageFileCommandsFindThePageWrittenAndShowItAgain) {
    DoubleClickItem(0);
    Run("MN_IMAGE_ROTATE_R90");
    // Stands for a command that renames or moves page files.
    Size seen;
    // Replaces the command's handler with a probe that reads the file at the moment the command
    // runs.
    form_->Bind("MN_IMAGE_DIVIDE", [&] { seen = SizeOnDisk(PagePath(0)); });
    Run("MN_IMAGE_DIVIDE");
    // 60 is the width after the turn, so the page was written before the handler was called and
    // not after it.
    EXPECT_EQ(seen.width, 60);
    EXPECT_EQ(Viewer().State()->FPageIndex(), 0);
    EXPECT_FALSE(Viewer().State()->FModified());
    EXPECT_EQ(Shown().width, 60);
}

TEST_F(ViewerWorkspaceTest, DeletingTheChangedPageNeverWritesItOverTheNextOne) {
    DoubleClickItem(0);
    Run("MN_IMAGE_ROTATE_R90");
    // Queued before the command, which asks its question while it runs.
    ui_.answers.push_back(true);  // delete the page
    Run("MN_FILE_DELETE");
    ASSERT_EQ(ws_->PageList().Count(), 2);
    // The next page moved up and is shown as stored, before and after the
    // viewer leaves it.
    EXPECT_EQ(Viewer().State()->FPageIndex(), 0);
    // The page now at index 0 is the former second one, 1-bit and 80 wide. Were the turned page
    // still pending, it would be written under this index.
    EXPECT_EQ(Shown().bitCount, 1);
    // Leaving the page is the moment a leftover change would reach the file.
    Run("MN_NAVIGATION_NEXTPAGE");
    const Size first = SizeOnDisk(PagePath(0));
    EXPECT_EQ(first.bitCount, 1);
    EXPECT_EQ(first.width, 80);
}

TEST_F(ViewerWorkspaceTest, CustomRotationAsksForTheAngleAndCancelChangesNothing) {
    DoubleClickItem(0);
    WhenModal([](QWidget* w) {
        auto* d = qobject_cast<magnifier::TFormSetAngle*>(w);
        ASSERT_TRUE(d);
        // The bar is moved before cancelling, so a value applied without waiting for OK would be
        // noticed.
        d->TrackBar1->setValue(450);
        d->reject();
    });
    Run("MN_IMAGE_ROTATE_CUSTOM");
    EXPECT_FALSE(Viewer().State()->FModified());
    EXPECT_EQ(Shown().width, 90);

    // Each dialog needs its own answer, queued before the command runs again.
    WhenModal([](QWidget* w) {
        auto* d = qobject_cast<magnifier::TFormSetAngle*>(w);
        ASSERT_TRUE(d);
        d->TrackBar1->setValue(900);
        d->accept();
    });
    Run("MN_IMAGE_ROTATE_CUSTOM");
    EXPECT_TRUE(Viewer().State()->FModified());
}

TEST_F(ViewerWorkspaceTest, AutomaticRotationTurnsThePageTheRecogniserSays) {
    ws_->PageList().SetSelected(2, true);
    form_->ListView1SelectItem();
    // The recogniser's reply for the page: a quarter turn, which brings the width of the 70x40
    // page to 40.
    ocr_->turn = 90;
    Run("MN_IMAGE_AUTOROTATE");
    EXPECT_EQ(ocr_->orientationCalls, 1);
    EXPECT_EQ(SizeOnDisk(PagePath(2)).width, 40);

    // Upright: nothing is written.
    ocr_->turn = 0;
    // An unchanged time stamp shows that the file was not rewritten, even with the same content.
    const auto stamp = fs::last_write_time(PagePath(2));
    Run("MN_IMAGE_AUTOROTATE");
    EXPECT_EQ(fs::last_write_time(PagePath(2)), stamp);
}

TEST_F(ViewerWorkspaceTest, MovedBarsAreAskedAboutWhenThePageIsLeft) {
    DoubleClickItem(0);
    Run("MN_IMAGE_BRIGHTCONTRAST");
    ASSERT_TRUE(ws_->FormBrightContrast()->isVisible());
    // Well above the neutral 255, so the page has to become brighter.
    Viewer().track_bright->setValue(400);
    ui_.answers.push_back(true);
    // Leaving with moved bars raises the question whether to keep the adjustment; the queued
    // answer says yes.
    Run("MN_NAVIGATION_NEXTPAGE");
    ASSERT_FALSE(ui_.boxes.empty());
    EXPECT_EQ(ui_.boxes.back().text, "是否保存亮度对比度的调整？");
    EXPECT_FALSE(ws_->FormBrightContrast()->isVisible());
    // Back at neutral, so the next page does not inherit the adjustment.
    EXPECT_EQ(Viewer().track_bright->value(), 255);
    // The page was written brighter: its dark third is no longer dark.
    imageio::TImageRec rec;
    ASSERT_GT(imageio::LoadFile(PagePath(0), &rec, 0), 0);
    // Declared before the lock, so the memory is unlocked first and freed after that.
    platform::ScopedGlobal page(rec.Dib);
    platform::ScopedGlobalLock lock(rec.Dib);
    platform::DibView v;
    v.Open(lock.get(), lock.size());
    // The first byte of the row lies in the dark third, which was drawn with the value 20.
    EXPECT_GT(v.Row(10)[0], 100);
}

TEST_F(ViewerWorkspaceTest, ClosingTheProgramWritesTheViewersPageBack) {
    DoubleClickItem(2);
    Run("MN_IMAGE_ROTATE_180");
    // The half turn keeps 70x40 and the quarter turn makes it 40x70, so a width of 40 shows that
    // the combined result was written.
    Run("MN_IMAGE_ROTATE_R90");
    // Fetched while the window is still open, since the file is read after closing.
    const std::string path = PagePath(2);
    form_->close();
    form_ = nullptr;
    EXPECT_EQ(SizeOnDisk(path).width, 40);
}

TEST_F(ViewerWorkspaceTest, ZoomCommandsAndToolsReachTheView) {
    DoubleClickItem(0);
    ASSERT_TRUE(ViewerShown());
    Run("MN_ZOOM_200");
    EXPECT_EQ(Viewer().ImgViewPicture->zoom(), 200);
    EXPECT_EQ(Viewer().ComboBox2->currentText(), "200%");
    Run("MN_ZOOM_IN");
    // From 200 % the next step up is 400 %.
    EXPECT_EQ(Viewer().ComboBox2->currentText(), "400%");
    // The drag tool pans instead of drawing and drops a drawn rectangle.
    emit Viewer().ImgViewPicture->SelectionDrawn(1, 1, 30, 30);
    // Tells whether the view is in its rectangle-drawing mode, not whether a rectangle exists;
    // CurrentSelection is asked for that.
    EXPECT_TRUE(Viewer().ImgViewPicture->SelectionRect());
    Run("MN_VIEW_DRAG");
    EXPECT_FALSE(Viewer().ImgViewPicture->SelectionRect());
    EXPECT_TRUE(Viewer().CurrentSelection().Empty());
    // Back in the thumbnails the select tool is off; it comes back with the viewer.
    Run("MN_VIEW_THUMBNAIL");
    form_->ApplicationIdle();
    EXPECT_FALSE(form_->Action("MN_VIEW_SELECT")->isEnabled());
    EXPECT_FALSE(form_->Action("MN_ZOOM_IN")->isEnabled());
    Run("MN_VIEW_SINGLE");
    EXPECT_TRUE(form_->Action("MN_VIEW_DRAG")->isChecked()) << "the drag tool was on when it closed";
}

TEST_F(ViewerWorkspaceTest, FileNavigationInAFolderReachesAFileWithoutPages) {
    archive::TreeNode* folder = file_->Parent();
    archive::TreeNode* empty = ws_->ImageManager()->NewFile(folder, "空文件", true, true);
    ASSERT_TRUE(empty);
    form_->SelectNode(folder);
    // The folder lists the pages of its files together; the new file adds none, so the count stays
    // three.
    ASSERT_EQ(ws_->PageList().Count(), 3);
    Run("MN_VIEW_SINGLE");
    ASSERT_TRUE(ViewerShown());
    EXPECT_EQ(Viewer().State()->FPageIndex(), 0);
    EXPECT_EQ(Viewer().FFileNode(), ws_->Tree().AbsoluteIndex(file_));
    Run("MN_NAVIGATION_NEXTFILE");
    EXPECT_EQ(Viewer().FFileNode(), ws_->Tree().AbsoluteIndex(empty));
    // A file without pages is shown as page -1 and leaves nothing selected in the list.
    EXPECT_EQ(Viewer().State()->FPageIndex(), -1);
    EXPECT_TRUE(ws_->PageList().SelectedIndices().empty());
    Run("MN_NAVIGATION_FIRSTFILE");
    EXPECT_EQ(Viewer().State()->FPageIndex(), 0);
}

TEST_F(ViewerWorkspaceTest, SpaceClearsOutsideTheSelectionAndCtrlZTakesItBack) {
    DoubleClickItem(2);
    ImageView* view = Viewer().ImgViewPicture;
    // The keys are sent to the view itself, which passes them on to the viewer.
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_FALSE(Viewer().State()->FModified()) << "no selection: Space does nothing";
    emit view->SelectionDrawn(5, 5, 30, 20);
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_TRUE(Viewer().State()->FModified());
    EXPECT_TRUE(Viewer().State()->UndoEnabled());
    // The view's handle after clearing. Undo puts another image in place, so a changed handle
    // shows that the step was taken back.
    DibHandle cleared = view->hDIB();
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_NE(view->hDIB(), cleared);
    EXPECT_FALSE(Viewer().State()->UndoEnabled());
}

TEST_F(ViewerWorkspaceTest, SettingsDialogIsMadeOnceAndKeepsItsValues) {
    // Kept to check that the command shows this same dialog and does not make another.
    imageops::TFormImgProcSetting* dialog = ws_->FormImgProcSetting();
    WhenModal([](QWidget* w) {
        auto* d = qobject_cast<imageops::TFormImgProcSetting*>(w);
        ASSERT_TRUE(d);
        d->Spin("Noise_Small")->setValue(7);
        d->btnOK->click();
    });
    Run("MN_IMAGE_SETTING");
    EXPECT_EQ(ws_->FormImgProcSetting(), dialog);
    EXPECT_EQ(dialog->Settings().Noise_Small, 7);
    // Loaded from disk again, so the value is proven to be saved and not just held by the dialog.
    const platform::IniFile ini = platform::IniFile::Load(ws_->Paths().SettingsPath());
    EXPECT_EQ(ini.ReadInteger("ImagePorcess", "Noise_Small", 0), 7);
    // Saving the image settings must leave the other sections of the shared file as they were.
    EXPECT_EQ(ini.ReadString("SYSTEM", "ROOTPATH", ""), dir_.path + "root");

    // Cancel puts back what was saved.
    WhenModal([](QWidget* w) {
        auto* d = qobject_cast<imageops::TFormImgProcSetting*>(w);
        ASSERT_TRUE(d);
        d->Spin("Noise_Small")->setValue(3);
        d->btnCancel->click();
    });
    Run("MN_IMAGE_SETTING");
    // Both the settings and the box must return to 7: a box left at 3 would be saved by the next
    // OK.
    EXPECT_EQ(dialog->Settings().Noise_Small, 7);
    EXPECT_EQ(dialog->Spin("Noise_Small")->value(), 7);
}

// A right click on the page opens the main window's page-list pop-up, its
// items in the states of the moment.
TEST_F(ViewerWorkspaceTest, ARightClickOnThePageOpensThePageListPopup) {
    DoubleClickItem(0);
    ASSERT_TRUE(ViewerShown());
    // What the window system sends for a right click on the page.
    QWidget* page = Viewer().ImgViewPicture->viewport();
    const QPoint at(page->width() / 2, page->height() / 2);
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, page->mapToGlobal(at));
    // Returns while the menu is still open, so the menu must not run an event loop of its own
    // here; otherwise the checks below would not be reached.
    QApplication::sendEvent(page, &click);
    QCoreApplication::processEvents();
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup, form_->PopMenuListView);
    ASSERT_FALSE(popup->actions().isEmpty());
    EXPECT_EQ(popup->actions()[0]->text(), QString::fromUtf8("图像(&I)"));
    EXPECT_TRUE(form_->Action("PMN_IMAGE")->isEnabled());
    // An open pop-up grabs the input, so it goes before the window is torn down.
    popup->close();
}

// A 16-colour page is stored as it is; the list and the viewer show it in
// its colours.
TEST_F(ViewerWorkspaceTest, ASixteenColourPageIsShownInTheListAndTheViewer) {
    BITMAPINFOHEADER hdr{};
    // Larger than the view: drawn below 100 %.
    hdr.biWidth = 1600;
    hdr.biHeight = 1000;
    hdr.biBitCount = 4;
    RGBQUAD pal[16] = {};
    // RGBQUAD is ordered blue, green, red, so the third value makes the entry red.
    pal[3] = {0, 0, 220, 0};  // red
    imageio::TImageRec rec{200, 200, platform::AllocDib(hdr, pal, 16)};
    {
        platform::ScopedGlobalLock lock(rec.Dib);
        platform::DibView v;
        ASSERT_TRUE(v.Open(lock.get(), lock.size()));
        // One byte holds two pixels of four bits; 0x33 sets both to palette entry 3, which makes
        // the whole page red.
        std::memset(const_cast<uint8_t*>(v.bits), 0x33, v.pixelBytes);
    }
    const std::string dir = ws_->ImageManager()->NodeDir(file_, true) + "/";
    ASSERT_EQ(imageio::SaveBMP(&rec, dir + "P0000004.bmp"), 1);
    GlobalFree(rec.Dib);
    form_->SelectNode(file_->Parent());
    form_->SelectNode(file_);
    ASSERT_EQ(ws_->PageList().Count(), 4);
    // Painting the list is what fetches the thumbnails, and repaint() does it at once, so the
    // image index can be checked next.
    form_->ListView1->viewport()->repaint();
    const pagelist::PageItem& item = ws_->PageList().Item(3);
    ASSERT_GE(item.ImageIndex, 0);
    const pagelist::Bitmap& thumb = ws_->PageList().Image(item.ImageIndex);
    // A wrong palette or a wrong reading of the 4-bit rows would give another colour in the
    // middle.
    EXPECT_EQ(thumb.At(thumb.width / 2, thumb.height / 2), pagelist::Rgb(220, 0, 0));

    DoubleClickItem(3);
    ASSERT_TRUE(ViewerShown());
    EXPECT_EQ(Shown().bitCount, 4);
    EXPECT_TRUE(ui_.boxes.empty());
    QWidget* page = Viewer().ImgViewPicture->viewport();
    const QImage shot = page->grab().toImage();
    // The page is wider than the window, so fitting it takes a zoom below 100 % and the scaled
    // drawing is what gets checked.
    EXPECT_LT(Viewer().ImgViewPicture->zoom(), 100);
    EXPECT_EQ(QColor(shot.pixel(shot.width() / 2, shot.height() / 2)), QColor(220, 0, 0));
}

}  // namespace
}  // namespace docketeer::workspace::viewer
