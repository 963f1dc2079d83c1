// What the operator sees of the running main window, offscreen: the page
// list's pop-up, keys and range marks, the viewer's background, the status
// bar after a tree selection, the despeckle shortcut, the thumbnail size of
// a new start, the forbidden-name box, the file dialogs' folder, the option
// dialogs' buttons and the help documents.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QtTest>
#include <filesystem>
#include <fstream>

#include "docketeer/store/pagelist/page_list_model.h"
#include "docketeer/workspace/mainwindow/archive_tree_model.h"
#include "docketeer/workspace/mainwindow/page_list_widget.h"
#include "docketeer/workspace/mainwindow/qt_shell.h"
#include "docketeer/workspace/mainwindow/wait_cursor.h"
#include "docketeer/workspace/pageops/pageop_dialogs.h"
#include "docketeer/workspace/testing/started_workspace.h"
#include "docketeer/workspace/viewer/image_view.h"
#include "docketeer/workspace/viewer/tform5.h"
#include "platform/ini/ini_file.h"

namespace docketeer::workspace::mainwindow {
namespace {

namespace fs = std::filesystem;
using archive::TreeNode;
using testing::StartedWorkspace;

// Collects what a widget repaints.
class PaintWatch : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(e)->region();
        return false;
    }
    QRegion painted;
};

class FrameLookTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The last start chose another size; this one shows 200 again.
        platform::WriteProfileString(w.appDir + "Settings.ini", "ImagePorcess", "ThumbSize", "300");
        ASSERT_TRUE(w.Start());
        form = w.form;
        file = form->Tree().Selected();
        ASSERT_EQ(file->Level(), 3);
    }
    void AddPages(int n) {
        const std::string dir = w.ws->ImageManager()->NodeDir(file, true) + "/";
        for (int p = 1; p <= n; ++p) std::ofstream(dir + w.ws->ImageManager()->PageFileName(p) + ".tif") << "page";
        form->SelectNode(file->Parent());
        form->SelectNode(file);
        ASSERT_EQ(Pages().Count(), n);
    }
    pagelist::PageListModel& Pages() { return w.ws->PageList(); }
    std::vector<int> Selected() { return Pages().SelectedIndices(); }

    StartedWorkspace w{"framelook"};
    TForm1* form = nullptr;
    TreeNode* file = nullptr;
};

// One wait cursor for every piece of work: held by a guard, or switched by
// rules that say when work starts and ends; both nest and end with their
// holder. A job holds the busy cursor while it runs.
TEST_F(FrameLookTest, TheWaitCursorIsHeldWhileWorkRunsAndNests) {
    auto shape = [] {
        const QCursor* c = QGuiApplication::overrideCursor();
        return c ? c->shape() : Qt::ArrowCursor;
    };
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    {
        const TForm1::Job job(*form);
        EXPECT_EQ(shape(), Qt::BusyCursor);
        const std::function<void(bool)> busy = WaitCursorSwitch();
        busy(true);
        busy(true);
        EXPECT_EQ(shape(), Qt::WaitCursor);
        busy(false);
        EXPECT_EQ(shape(), Qt::WaitCursor);
        busy(false);
        busy(false);  // an end without a start changes nothing
        EXPECT_EQ(shape(), Qt::BusyCursor);
        {
            const WaitCursor wait;
            EXPECT_EQ(shape(), Qt::WaitCursor);
        }
        busy(true);  // ended with the switch
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(FrameLookTest, EveryStartShowsThumbnailSize200) {
    EXPECT_EQ(form->track_thumb->value(), 200);
    EXPECT_EQ(Pages().IconWidth(), 200);
}

TEST_F(FrameLookTest, PageListPopupStartsWithTheImageSubmenu) {
    const QList<QAction*> items = form->PopMenuListView->actions();
    ASSERT_FALSE(items.isEmpty());
    EXPECT_EQ(items[0], form->Action("PMN_IMAGE"));
    EXPECT_EQ(items[0]->text(), QString::fromUtf8("图像(&I)"));
    ASSERT_NE(items[0]->menu(), nullptr);
    EXPECT_EQ(items[0]->menu()->actions().size(), form->Action("MN_IMAGE")->menu()->actions().size());
    EXPECT_TRUE(items[1]->isSeparator());
}

TEST_F(FrameLookTest, ViewerPaintsSilverAroundThePage) {
    viewer::TForm5* v = w.ws->Form5();
    ASSERT_NE(v, nullptr);
    v->resize(400, 300);
    const QImage shot = v->ImgViewPicture->viewport()->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(QColor(shot.pixel(3, 3)), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(QColor(shot.pixel(shot.width() - 3, shot.height() - 3)), QColor(0xC0, 0xC0, 0xC0));
}

TEST_F(FrameLookTest, SelectingAFolderClearsThePageDetails) {
    AddPages(2);
    Pages().SetSelected(0, true);
    form->ListView1SelectItem();
    ASSERT_FALSE(form->StatusPanels[1]->text().isEmpty());
    form->SelectNode(file->Parent());
    EXPECT_TRUE(form->StatusPanels[1]->text().isEmpty());
    EXPECT_TRUE(form->StatusPanels[2]->text().isEmpty());
    form->SelectNode(file->Parent()->Parent());
    EXPECT_TRUE(form->StatusPanels[1]->text().isEmpty());
}

TEST_F(FrameLookTest, PageListMovesWithArrowsHomeAndEnd) {
    form->resize(900, 700);
    QCoreApplication::processEvents();
    AddPages(9);
    PageListWidget* list = form->ListView1;
    list->setFocus();
    // Items of one row share their top; the next row starts lower.
    const int perRow = [&] {
        int n = 0;
        while (n < Pages().Count() && Pages().Item(n).Position.y == Pages().Item(0).Position.y) ++n;
        return n;
    }();
    ASSERT_GT(perRow, 1);
    ASSERT_LT(perRow, 9);
    QTest::keyClick(list, Qt::Key_End);
    EXPECT_EQ(Selected(), std::vector<int>{8});
    QTest::keyClick(list, Qt::Key_Home);
    EXPECT_EQ(Selected(), std::vector<int>{0});
    QTest::keyClick(list, Qt::Key_Right);
    EXPECT_EQ(Selected(), std::vector<int>{1});
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(Selected(), std::vector<int>{1 + perRow});
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(Selected(), std::vector<int>{1});
    QTest::keyClick(list, Qt::Key_Left);
    QTest::keyClick(list, Qt::Key_Left);  // stays on the first
    EXPECT_EQ(Selected(), std::vector<int>{0});
    QTest::keyClick(list, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(list, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(Selected(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(list->FocusedItem(), 2);
    // The status bar follows as it does for a click.
    QTest::keyClick(list, Qt::Key_End);
    EXPECT_EQ(form->StatusPanels[1]->text().toStdString().rfind("9 | ", 0), 0u)
        << form->StatusPanels[1]->text().toStdString();
}

// A key that moves the focus to a page out of view scrolls the list to it,
// caption included: End, Home and Right page by page.
TEST_F(FrameLookTest, KeysScrollTheListToTheFocusedPage) {
    form->resize(900, 700);
    QCoreApplication::processEvents();
    AddPages(40);
    PageListWidget* list = form->ListView1;
    list->setFocus();
    QScrollBar* bar = list->verticalScrollBar();
    auto inView = [&](int item) {
        const int top = Pages().Item(item).Position.y - bar->value();
        return top >= 0 && top + Pages().IconHeight() + list->CaptionHeight() <= list->viewport()->height();
    };
    ASSERT_EQ(bar->value(), 0);
    ASSERT_FALSE(inView(39));
    QTest::keyClick(list, Qt::Key_End);
    EXPECT_EQ(Selected(), std::vector<int>{39});
    EXPECT_GT(bar->value(), 0);
    EXPECT_TRUE(inView(39));
    EXPECT_EQ(Pages().Scroll().y, bar->value());
    QTest::keyClick(list, Qt::Key_Home);
    EXPECT_EQ(bar->value(), 0);
    for (int i = 1; i < 40; ++i) {
        QTest::keyClick(list, Qt::Key_Right);
        ASSERT_EQ(list->FocusedItem(), i);
        EXPECT_TRUE(inView(i)) << i;
    }
    // A list filled anew starts at its first page.
    form->SelectNode(file->Parent());
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(Pages().Scroll().y, 0);
}

// Every key that moves the focus, plain and with Shift, in a long file:
// the focus lands where a list view puts it, the selection is that page
// (or the range from the anchor), and the page shows whole, its caption
// too. PgDn and PgUp go a screen's worth of rows in the focused column.
TEST_F(FrameLookTest, PageListKeyTable) {
    form->resize(900, 700);
    QCoreApplication::processEvents();
    AddPages(60);
    PageListWidget* list = form->ListView1;
    list->setFocus();
    QScrollBar* bar = list->verticalScrollBar();
    const int n = Pages().Count();
    int perRow = 0;
    while (Pages().Item(perRow).Position.y == Pages().Item(0).Position.y) ++perRow;
    const int pitch = Pages().Item(perRow).Position.y - Pages().Item(0).Position.y;
    const int screenRows = list->viewport()->height() / pitch;
    const int rows = (n + perRow - 1) / perRow;
    ASSERT_GT(perRow, 1);
    ASSERT_GE(screenRows, 1);
    ASSERT_GT(rows, 3 * (screenRows + 1));
    auto at = [&](int row, int col) { return std::min(n - 1, row * perRow + col); };
    auto wholeInView = [&](int item) {
        const int top = Pages().Item(item).Position.y - bar->value();
        return top >= 0 && top + Pages().IconHeight() + list->CaptionHeight() <= list->viewport()->height();
    };
    const int row = screenRows + 1, col = 1, from = at(row, col);
    struct Case {
        Qt::Key key;
        int focus;
    };
    const Case cases[] = {
        {Qt::Key_Home, 0},
        {Qt::Key_End, n - 1},
        {Qt::Key_Left, from - 1},
        {Qt::Key_Right, from + 1},
        {Qt::Key_Up, at(row - 1, col)},
        {Qt::Key_Down, at(row + 1, col)},
        {Qt::Key_PageUp, at(row - screenRows, col)},
        {Qt::Key_PageDown, at(row + screenRows, col)},
    };
    for (const Case& c : cases) {
        for (const bool shift : {false, true}) {
            const std::string name = QKeySequence(c.key).toString().toStdString() + (shift ? " with Shift" : "");
            // The start: the page `from`, reached by keys, the anchor there.
            QTest::keyClick(list, Qt::Key_Home);
            for (int i = 0; i < from; ++i) QTest::keyClick(list, Qt::Key_Right);
            ASSERT_EQ(Selected(), std::vector<int>{from});
            QTest::keyClick(list, c.key, shift ? Qt::ShiftModifier : Qt::NoModifier);
            EXPECT_EQ(list->FocusedItem(), c.focus) << name;
            std::vector<int> want;
            for (int i = std::min(from, c.focus); i <= std::max(from, c.focus); ++i)
                if (shift || i == c.focus) want.push_back(i);
            EXPECT_EQ(Selected(), want) << name;
            EXPECT_TRUE(wholeInView(c.focus)) << name;
            EXPECT_EQ(Pages().Scroll().y, bar->value()) << name;
            // The next key goes on from there.
            QTest::keyClick(list, Qt::Key_Left);
            EXPECT_EQ(list->FocusedItem(), std::max(0, c.focus - 1)) << name;
        }
    }
    // PgDn to the end and PgUp back to the start, a screen at a time.
    QTest::keyClick(list, Qt::Key_Home);
    int steps = 0;
    for (; list->FocusedItem() != n - 1 && steps < rows; ++steps) QTest::keyClick(list, Qt::Key_PageDown);
    EXPECT_EQ(list->FocusedItem(), n - 1);
    EXPECT_EQ(steps, (rows - 1 + screenRows - 1) / screenRows + (at(rows - 1, 0) == n - 1 ? 0 : 1));
    QTest::keyClick(list, Qt::Key_PageUp, Qt::ShiftModifier);
    EXPECT_EQ(Selected().back(), n - 1);
    for (steps = 0; list->FocusedItem() != 0 && steps < rows; ++steps)
        QTest::keyClick(list, Qt::Key_PageUp, Qt::ShiftModifier);
    EXPECT_EQ(Selected().size(), static_cast<size_t>(n));
    EXPECT_EQ(bar->value(), 0);
}

// Marking a page's range and clearing it repaint the strip left of the
// thumbnail where the mark is drawn, not only the thumbnail.
TEST_F(FrameLookTest, RangeMarkChangesRepaintTheMarkStrip) {
    AddPages(3);
    QCoreApplication::processEvents();
    PaintWatch watch;
    form->ListView1->viewport()->installEventFilter(&watch);
    for (int state : {pagelist::kStateRangeMark, -1}) {
        watch.painted = QRegion();
        Pages().Change(1, [state](pagelist::PageItem& it) { it.StateIndex = state; });
        QCoreApplication::processEvents();
        const pagelist::Rect r = Pages().IconRect(1);
        const QRect strip(r.left - 9, r.top, 6, r.bottom - r.top);
        EXPECT_TRUE(watch.painted.contains(strip)) << state;
    }
    form->ListView1->viewport()->removeEventFilter(&watch);
}

TEST_F(FrameLookTest, DespeckleIsTheMenuShortcutCtrlD) {
    QAction* menu = form->Action("MN_IMAGE_DESPECLE");
    EXPECT_EQ(menu->text(), QString::fromUtf8("去污渍(&B)"));
    EXPECT_EQ(menu->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_D));
    int runs = 0;
    form->Bind("btn_IMAGE_DESPECLE", [&runs] { ++runs; });
    AddPages(2);
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    form->ListView1->setFocus();
    QTest::keyClick(form->ListView1, Qt::Key_D, Qt::ControlModifier);  // no page selected: off
    EXPECT_EQ(runs, 0);
    Pages().SetSelected(0, true);
    form->ListView1SelectItem();
    ASSERT_TRUE(menu->isEnabled());
    QTest::keyClick(form->ListView1, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(runs, 1);
}

TEST_F(FrameLookTest, ForbiddenNameBoxIsCaptionedWithTheApplicationTitle) {
    w.ui.boxes.clear();
    form->TreeModel()->setData(form->TreeModel()->IndexOf(file), QString("a:b"), Qt::EditRole);
    ASSERT_EQ(w.ui.boxes.size(), 1u);
    EXPECT_EQ(w.ui.boxes[0].caption, form->windowTitle().toStdString());
    EXPECT_EQ(w.ui.boxes[0].caption, "Docketeer");
}

// A file dialog starts in the folder used last, and a choice is kept for
// the next one.
TEST_F(FrameLookTest, FileDialogsStartInTheFolderUsedLast) {
    const std::string settings = w.ws->Paths().SettingsPath();
    const fs::path last = w.base / "scans";
    fs::create_directories(last / "next");
    std::ofstream((last / "next" / "a.tif").string()) << "x";
    platform::WriteProfileString(settings, kDialogSection, kDialogFolderKey, last.string());
    QString shownDir;
    w.WhenModal<QFileDialog>([&](QFileDialog* d) {
        shownDir = d->directory().absolutePath();
        d->selectFile(QString::fromStdString((last / "next" / "a.tif").string()));
        static_cast<QDialog*>(d)->accept();
    });
    const std::vector<std::string> chosen = QtFilePicker(form, settings).Open("导入", "TIF|*.tif", true);
    EXPECT_EQ(shownDir.toStdString(), last.string());
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(platform::GetProfileString(settings, kDialogSection, kDialogFolderKey), (last / "next").string());

    // A folder that is gone: the user's Pictures, else home.
    fs::remove_all(last);
    EXPECT_EQ(DialogStartFolder(settings, (w.base / "home").string()), (w.base / "home").string());
    fs::create_directories(w.base / "home" / "Pictures");
    EXPECT_EQ(DialogStartFolder(settings, (w.base / "home").string()), (w.base / "home" / "Pictures").string());
}

TEST_F(FrameLookTest, MergeDialogButtonsAreStyledAsTheOrderDialogs) {
    pageops::PageOpDialog merge(pageops::PageOpSettings::Kind::Merge, w.ws->Paths().SettingsPath(), form);
    pageops::TFormOrder order(form);
    for (QDialog* d : {static_cast<QDialog*>(&merge), static_cast<QDialog*>(&order)}) {
        auto* box = d->findChild<QDialogButtonBox*>();
        ASSERT_NE(box, nullptr) << d->objectName().toStdString();
        ASSERT_EQ(box->buttons().size(), 2);
        for (QAbstractButton* b : box->buttons()) {
            EXPECT_FALSE(static_cast<QPushButton*>(b)->isFlat()) << b->objectName().toStdString();
        }
        EXPECT_EQ(box->buttons()[0]->text(), QString::fromUtf8("确定"));
    }
}

// F1 opens the guide the first start put into the program folder, the
// help menu's second item the release notes; neither is missing.
TEST_F(FrameLookTest, HelpDocumentsAreThereAndOpen) {
    EXPECT_TRUE(fs::is_regular_file(w.appDir + "help.pdf"));
    EXPECT_TRUE(fs::is_regular_file(w.appDir + "版本升级说明.txt"));
    w.ui.boxes.clear();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    QTest::keyClick(form, Qt::Key_F1);
    form->RunCommand("N44");
    EXPECT_TRUE(w.ui.boxes.empty()) << (w.ui.boxes.empty() ? "" : w.ui.boxes[0].text);
    EXPECT_EQ(w.opener.opened, (std::vector<std::string>{w.appDir + "help.pdf", w.appDir + "版本升级说明.txt"}));
}

}  // namespace
}  // namespace docketeer::workspace::mainwindow
