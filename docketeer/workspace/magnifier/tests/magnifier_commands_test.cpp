// The magnifier on the running main window's page list: opened by a press
// with Alt or the magnifier tool, following the mouse, rebuilt per page,
// closed by the release, with every page image freed.
#include <QtTest>

#include "docketeer/workspace/magnifier/magnifier_binding.h"
#include "docketeer/workspace/magnifier/magnifier_window.h"
#include "docketeer/workspace/pageops/tests/workspace_fixture.h"
#include "docketeer/workspace/viewer/tform5.h"
#include "platform/win32/global_memory.h"

namespace docketeer::magnifier {
namespace {

class MagnifierCommandsTest : public testing::WorkspaceTest {
protected:
    MagnifierCommands& M() { return Commands<MagnifierCommands>("MagnifierCommands"); }
    QWidget* Viewport() { return Form().ListView1->viewport(); }
    /// A point inside the page area of item `i`'s icon.
    QPoint On(int i, int dx = 0) {
        const pagelist::Rect r = List().IconRect(i);
        return {(r.left + r.right) / 2 + dx, (r.top + r.bottom) / 2};
    }
    void Move(const QPoint& p, Qt::MouseButtons buttons = Qt::LeftButton) {
        QMouseEvent e(QEvent::MouseMove, p, Viewport()->mapToGlobal(p), Qt::NoButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(Viewport(), &e);
    }
};

TEST_F(MagnifierCommandsTest, AltPressOpensFollowsRebuildsAndCloses) {
    MakePages({20, 200, 100}, 600, 400);
    M().screenDpi = [] { return 96.0; };
    Form().Action("MN_VIEW_DRAG")->trigger();
    const SIZE_T live = GlobalLiveCount();

    QTest::mousePress(Viewport(), Qt::LeftButton, Qt::AltModifier, On(0));
    ASSERT_TRUE(M().FMagnifier->isVisible());
    EXPECT_TRUE(List().SelectedIndices().empty());  // the magnifier took the click
    const QPoint centre = M().FMagnifier->geometry().center();
    EXPECT_LE((centre - Viewport()->mapToGlobal(On(0))).manhattanLength(), 2);
    EXPECT_EQ(M().FZoomItem, 0);
    ASSERT_TRUE(M().FZoomDib);
    EXPECT_EQ(GlobalLiveCount(), live + 1);
    // 600 pixels at 300 dpi are 192 on the screen, less than three thumbnails.
    EXPECT_EQ(M().FZoomWidth, 3 * M().FThumbWidth);
    EXPECT_EQ(M().FZoomScale, 1.0);
    // The page's grey fills the middle of the picture.
    EXPECT_NEAR(qGray(M().FMagnifier->ImgZoom->Buffer().pixel(118, 118)), 20, 4);

    Move(On(0, 3));
    EXPECT_EQ(M().FZoomItem, 0);
    Move(On(1));
    EXPECT_EQ(M().FZoomItem, 1);
    EXPECT_NEAR(qGray(M().FMagnifier->ImgZoom->Buffer().pixel(118, 118)), 200, 4);
    EXPECT_EQ(GlobalLiveCount(), live + 1);

    QTest::mouseRelease(Viewport(), Qt::LeftButton, Qt::NoModifier, On(1));
    EXPECT_FALSE(M().FMagnifier->isVisible());
    EXPECT_EQ(M().FZoomDib, nullptr);
    EXPECT_EQ(M().FZoomItem, -1);
    EXPECT_EQ(GlobalLiveCount(), live);
}

TEST_F(MagnifierCommandsTest, ThePageUnderTheMouseOnlyAndNothingWithoutAnImage) {
    MakePages({20, 200}, 600, 400, 0);
    M().screenDpi = [] { return 96.0; };
    Form().Action("MN_VIEW_ZOOM")->trigger();
    ASSERT_TRUE(Form().Action("MN_VIEW_ZOOM")->isChecked());
    const SIZE_T live = GlobalLiveCount();
    QTest::mousePress(Viewport(), Qt::LeftButton, Qt::NoModifier, On(0));
    ASSERT_TRUE(M().FMagnifier->isVisible());
    // Between the icons: an empty picture.
    const pagelist::Rect r = List().IconRect(0);
    Move(QPoint(r.right + 5, r.top + 5));
    const QColor brush = Viewport()->palette().color(QPalette::Base);
    EXPECT_EQ(QColor(M().FMagnifier->ImgZoom->Buffer().pixel(118, 118)), brush);
    // A page that cannot be read shows nothing and frees nothing twice.
    std::ofstream(Form().FImageManager()->PagePath(1), std::ios::trunc) << "broken";
    Move(On(1));
    EXPECT_EQ(M().FZoomDib, nullptr);
    EXPECT_EQ(QColor(M().FMagnifier->ImgZoom->Buffer().pixel(118, 118)), brush);
    QTest::mouseRelease(Viewport(), Qt::LeftButton, Qt::NoModifier, On(1));
    EXPECT_FALSE(M().FMagnifier->isVisible());
    EXPECT_EQ(GlobalLiveCount(), live);
    Form().Action("MN_VIEW_DRAG")->trigger();
}

// In the single-page view, Alt and a press on the page: the part under the
// pointer three times as large as the view shows it, and no enlarged copy
// of the whole page.
TEST_F(MagnifierCommandsTest, AltPressOnTheViewersPage) {
    MakePages({20, 200}, 600, 400);
    M().screenDpi = [] { return 96.0; };
    Form().Action("MN_VIEW_DRAG")->trigger();
    Form().SetFocusedPageItem(1);
    Form().Action("MN_VIEW_SINGLE")->trigger();
    QApplication::processEvents();
    workspace::viewer::ImageView* view = ws_->Form5()->ImgViewPicture;
    ASSERT_TRUE(view->hDIB());
    QWidget* vp = view->viewport();
    const QPoint onPage = view->PageOrigin() + QPoint(view->ImageScaleWidth() / 2, view->ImageScaleHeight() / 2);
    const int scrollX = view->ScrollPositionX();
    const SIZE_T live = GlobalLiveCount();
    QTest::mousePress(vp, Qt::LeftButton, Qt::AltModifier, onPage);
    EXPECT_TRUE(M().FMagnifying);
    ASSERT_TRUE(M().FMagnifier->isVisible());
    EXPECT_EQ(view->ScrollPositionX(), scrollX);  // the press did not pan
    EXPECT_NEAR(qGray(M().FMagnifier->ImgZoom->Buffer().pixel(118, 118)), 200, 4);
    EXPECT_EQ(GlobalLiveCount(), live);
    QMouseEvent move(QEvent::MouseMove, onPage + QPoint(4, 0), vp->mapToGlobal(onPage + QPoint(4, 0)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
    EXPECT_TRUE(M().FMagnifier->isVisible());
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, onPage);
    EXPECT_FALSE(M().FMagnifier->isVisible());
    EXPECT_FALSE(M().FMagnifying);
    EXPECT_EQ(GlobalLiveCount(), live);
    Form().Action("MN_VIEW_THUMBNAIL")->trigger();
    QApplication::processEvents();
}

TEST_F(MagnifierCommandsTest, TheWindowLetsTheMouseThroughAndStaysOnTop) {
    const Qt::WindowFlags f = M().FMagnifier->windowFlags();
    EXPECT_TRUE(f & Qt::WindowTransparentForInput);
    EXPECT_TRUE(f & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(f & Qt::FramelessWindowHint);
    EXPECT_EQ(M().FMagnifier->size(), QSize(240, 240));
    EXPECT_EQ(M().FMagnifier->ImgZoom->size(), QSize(236, 236));
    EXPECT_NEAR(M().FMagnifier->windowOpacity(), 180 / 255.0, 0.01);
}

}  // namespace
}  // namespace docketeer::magnifier
