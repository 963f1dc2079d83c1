/*
 * Tests the viewer's drawing with real Qt widgets and simulated mouse and key input. Small DIBs
 * with hand-written pixels check DibToQImage, a lone ImageView is driven over one large page, and
 * a whole TForm5 runs over two TIFF files in a temporary directory. The form reaches its owner
 * through callbacks that the fixture records, and selectPage calls ShowPage in turn, which closes
 * the loop from button to page.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QTest>
#include <filesystem>

#include "docketeer/store/pagelist/page_list_model.h"
#include "docketeer/workspace/viewer/dib_qimage.h"
#include "docketeer/workspace/viewer/image_view.h"
#include "docketeer/workspace/viewer/tform5.h"
#include "platform/dib/dib.h"
#include "platform/testing/temp_dir.h"

namespace docketeer::workspace::viewer {
namespace {

namespace fs = std::filesystem;

// biHeight is positive, so row 0 in memory is the bottom of the picture. The caller owns the
// handle and frees it with GlobalFree.
DibHandle MakeDib(int bits, int w, int h, const std::vector<RGBQUAD>& palette = {}) {
    BITMAPINFOHEADER hdr{};
    hdr.biWidth = w;
    hdr.biHeight = h;
    hdr.biPlanes = 1;
    hdr.biBitCount = static_cast<WORD>(bits);
    return platform::AllocDib(hdr, palette.data(), static_cast<uint32_t>(palette.size()));
}

uint8_t* Row(DibHandle d, int storedRow) {
    auto* p = static_cast<uint8_t*>(GlobalLock(d));
    GlobalUnlock(d);
    BITMAPINFOHEADER h;
    std::memcpy(&h, p, 40);
    return p + platform::DibPixelOffset(h) + storedRow * platform::DibStride(h.biBitCount, h.biWidth);
}

TEST(DibToQImage, RowsTurnTopDownAndPalettesStay) {
    // 1-bit with a white entry 0: a dot on the bottom stored row is the
    // last row on screen.
    DibHandle mono = MakeDib(1, 9, 3, {{255, 255, 255, 0}, {0, 0, 0, 0}});
    // 0x80 sets the leftmost pixel to index 1, black here. Stored row 0 of 3 comes out at y = 2.
    Row(mono, 0)[0] = 0x80;
    QImage m = DibToQImage(mono);
    EXPECT_EQ(m.pixel(0, 2), qRgb(0, 0, 0));
    EXPECT_EQ(m.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(m.pixel(1, 2), qRgb(255, 255, 255));

    // 4-bit: nibbles are expanded to indices.
    std::vector<RGBQUAD> pal16(16, RGBQUAD{0, 0, 0, 0});
    pal16[3] = {0, 0, 255, 0};   // red
    pal16[12] = {255, 0, 0, 0};  // blue
    DibHandle four = MakeDib(4, 3, 2, pal16);
    // The high nibble is the left pixel: 0x3C gives index 3 at x = 0 and index 12 at x = 1.
    Row(four, 1)[0] = 0x3C;
    QImage f = DibToQImage(four);
    EXPECT_EQ(f.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(f.pixel(1, 0), qRgb(0, 0, 255));

    // 24-bit: blue, green, red as stored.
    DibHandle rgb = MakeDib(24, 2, 2);
    uint8_t* top = Row(rgb, 1);
    top[0] = 10, top[1] = 20, top[2] = 30;
    QImage c = DibToQImage(rgb);
    EXPECT_EQ(c.pixel(0, 0), qRgb(30, 20, 10));

    EXPECT_TRUE(DibToQImage(nullptr).isNull());
    for (DibHandle d : {mono, four, rgb}) GlobalFree(d);
}

class ViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        view.resize(400, 300);
        view.show();
        page = MakeDib(8, 800, 1200, std::vector<RGBQUAD>(256, RGBQUAD{200, 200, 200, 0}));
    }
    // The view only borrows the page, so it has to let go before the fixture frees it.
    void TearDown() override {
        view.setHDIB(nullptr);
        GlobalFree(page);
    }
    ImageView view;
    DibHandle page = nullptr;
};

// fitTo(0) fits the height, fitTo(1) the width. In a 400 by 300 viewport the height gives 300 *
// 100 / 1200 = 25%, so the page is 200 wide and starts at x = (400 - 200) / 2 = 100.
TEST_F(ViewTest, FitZoomClampAndCentring) {
    view.setHDIB(page);
    view.fitTo(0);
    const int vh = view.viewport()->height();
    EXPECT_NEAR(view.zoom(), vh * 100.0 / 1200, 1e-9);
    EXPECT_EQ(view.ImageScaleHeight(), vh);
    EXPECT_EQ(view.PageOrigin().x(), (view.viewport()->width() - view.ImageScaleWidth()) / 2);
    view.fitTo(1);
    EXPECT_EQ(view.ImageScaleWidth(), view.viewport()->width());
    EXPECT_EQ(view.PageOrigin().x(), 0);
    // Values outside 2 to 10000 are moved to the nearer limit, not refused.
    view.setZoom(1);
    EXPECT_EQ(view.zoom(), 2);
    view.setZoom(50000);
    EXPECT_EQ(view.zoom(), 10000);
}

TEST_F(ViewTest, EveryAssignmentRebuildsTheDisplayCopyThroughTheHandler) {
    int calls = 0;
    view.onDisplayDibChanged = [&](DibHandle&) { ++calls; };
    view.setHDIB(page);
    view.setHDIB(page);
    EXPECT_EQ(calls, 2);
    view.setZoom(25);
    EXPECT_EQ(calls, 3) << "a smaller drawn size is a new display copy";
    // A handler may replace the copy: the new one is drawn and freed by the view.
    view.onDisplayDibChanged = [&](DibHandle& d) {
        GlobalFree(d);
        d = MakeDib(24, 10, 10);
    };
    // The view holds one display copy at this point. The count stays level only if the next
    // assignment frees that copy, since the handler leaves exactly one new DIB in its place.
    const SIZE_T live = GlobalLiveCount();
    view.setHDIB(page);
    EXPECT_EQ(GlobalLiveCount(), live);
}

TEST_F(ViewTest, RubberBandGivesPagePixelsAndPanningMovesTheScroll) {
    view.setHDIB(page);
    view.setZoom(100);
    // At 100% and scroll 0, viewport points equal page pixels. The drag runs up and to the left,
    // yet the signal must give the corners in order.
    view.SetScrollPosition(0, 0);
    std::vector<std::array<int, 4>> drawn;
    QObject::connect(&view, &ImageView::SelectionDrawn, [&](int l, int t, int r, int b) {
        drawn.push_back({l, t, r, b});
    });
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, QPoint(120, 80));
    QTest::mouseMove(view.viewport(), QPoint(60, 40));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, QPoint(60, 40));
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0], (std::array<int, 4>{60, 40, 120, 80}));

    // With selection off a drag pans: the page follows the pointer, so moving 50 left and 80 up
    // scrolls from 0, 0 to 50, 80.
    view.SetSelectionRect(false);
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, QPoint(200, 200));
    QTest::mouseMove(view.viewport(), QPoint(150, 120));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, QPoint(150, 120));
    EXPECT_EQ(drawn.size(), 1u) << "panning draws no rectangle";
    EXPECT_EQ(view.ScrollPositionX(), 50);
    EXPECT_EQ(view.ScrollPositionY(), 80);
}

// The viewer form over a two-page file.
class FormTest : public ::testing::Test, public PagePaths {
protected:
    void SetUp() override {
        for (int i = 0; i < 2; ++i) {
            const std::string path = dir.path + "P000000" + std::to_string(i + 1) + ".tif";
            DibHandle d = MakeDib(1, 200, 100, {{0, 0, 0, 0}, {255, 255, 255, 0}});
            imageio::TImageRec rec{200, 200, d};
            imageio::SaveImage(&rec, path);
            GlobalFree(d);
            paths.push_back(path);
            pagelist::PageItem it;
            it.SubItems = {"F", std::to_string(i + 1), "1", ".tif"};
            list.AddItem(it);
        }
        form.resize(600, 400);
        form.Attach(list, *this, ui);
        // The form only asks for a page and its owner shows it. Without ShowPage here a page
        // button would be recorded and nothing would move.
        form.selectPage = [this](int i) {
            selected.push_back(i);
            form.ShowPage(i);
        };
        form.runCommand = [this](const std::string& c) { commands.push_back(c); };
        form.closeViewer = [this] { ++closes; };
        form.show();
        form.ShowPage(0);
    }
    // Leaves the page while all members still exist; selected, commands and closes are declared
    // after form and so are destroyed before it.
    void TearDown() override { form.ShowPage(-1); }
    std::string PagePath(int i) const override { return paths.at(i); }
    std::string ThumbnailPath(const std::string& p) const override { return p + ".bmp"; }

    platform::testing::TempDir dir;
    std::vector<std::string> paths;
    pagelist::PageListModel list;
    common::RecordingMessageSink ui;
    TForm5 form;
    std::vector<int> selected;
    std::vector<std::string> commands;
    int closes = 0;
};

TEST_F(FormTest, SpaceClearsOutsideOnlyWithASelectionAndCtrlZUndoes) {
    QWidget* vp = form.ImgViewPicture->viewport();
    form.ImgViewPicture->setFocus();
    QTest::keyClick(form.ImgViewPicture, Qt::Key_Space);
    EXPECT_TRUE(commands.empty());
    form.ImgViewPicture->setZoom(100);
    const QPoint o = form.ImgViewPicture->PageOrigin();  // the small page is centred
    QTest::mousePress(vp, Qt::LeftButton, {}, o + QPoint(10, 10));
    QTest::mouseMove(vp, o + QPoint(60, 50));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, o + QPoint(60, 50));
    EXPECT_EQ(form.CurrentSelection().left, 10);
    EXPECT_EQ(form.CurrentSelection().bottom, 50);
    EXPECT_FALSE(form.CurrentSelection().Empty());
    QTest::keyClick(form.ImgViewPicture, Qt::Key_Space);
    EXPECT_EQ(commands, std::vector<std::string>{"MN_IMAGE_CLEAROUTSIDE"});

    DibHandle before = form.ImgViewPicture->hDIB();
    // The handle in before becomes the undo image, so it must stay valid: Ctrl+Z shows that same
    // handle again, not a copy.
    ASSERT_TRUE(form.SetCurrentImage(Invert(before)));
    EXPECT_TRUE(form.Button("btnUndo")->isEnabled());
    QTest::keyClick(form.ImgViewPicture, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(form.ImgViewPicture->hDIB(), before);
    EXPECT_FALSE(form.Button("btnUndo")->isEnabled());
    form.btnReloadClick();  // leave the file as it was
}

TEST_F(FormTest, DoubleClickClosesAndTheZoomBoxRefusesBadText) {
    QTest::mouseDClick(form.ImgViewPicture->viewport(), Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_EQ(closes, 1);
    form.SetZoomText("200");
    EXPECT_EQ(form.ImgViewPicture->zoom(), 200);
    EXPECT_EQ(form.ComboBox2->currentText(), "200%");
    // Typed text above the limit of 10000 is refused, not clamped as in setZoom, and the box
    // returns to the zoom in force.
    form.SetZoomText("99999");
    EXPECT_EQ(form.ImgViewPicture->zoom(), 200);
    EXPECT_EQ(form.ComboBox2->currentText(), "200%");
    form.ComboBox2->setEditText(" 150% ");
    form.ComboBox2Click();
    EXPECT_EQ(form.ImgViewPicture->zoom(), 150);
}

TEST_F(FormTest, PageButtonsSelectTheirTargetsInsideTheFile) {
    EXPECT_TRUE(form.Button("btn_NextPage")->isEnabled());
    EXPECT_FALSE(form.Button("btn_PreviousPage")->isEnabled());
    // With two pages, next and last are both index 1, and page 0 was shown without selectPage, so
    // exactly one entry is recorded.
    form.PageButton(3);
    EXPECT_EQ(selected, std::vector<int>{1});
    EXPECT_EQ(form.State()->FPageIndex(), 1);
    EXPECT_FALSE(form.Button("btn_NextPage")->isEnabled());
    EXPECT_TRUE(form.Button("btn_FirstPage")->isEnabled());
}

}  // namespace
}  // namespace docketeer::workspace::viewer

int main(int argc, char** argv) {
    // Qt picks its platform plugin while QApplication is constructed, so the variable must be set
    // before; offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
