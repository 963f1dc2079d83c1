// The bookmark panel in the running main window, over a temporary archive:
// the bookmark menu, the caption and template menus of "Bookmarks.xml",
// F2 and Del in the tree, drops of pages and bookmarks, and the page events
// that keep targets on their pages.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMimeData>
#include <QtTest>
#include <filesystem>
#include <fstream>

#include "docketeer/store/bookmarks/bookmark_file.h"
#include "docketeer/workspace/bookmarkpanel/tfrm_shuqian_gl.h"
#include "docketeer/workspace/mainwindow/archive_tree_model.h"
#include "docketeer/workspace/mainwindow/page_list_widget.h"
#include "docketeer/workspace/scanpanel/tform3.h"
#include "docketeer/workspace/testing/started_workspace.h"
#include "platform/testing/temp_dir.h"

namespace docketeer::workspace::bookmarkpanel {
namespace {

namespace fs = std::filesystem;
using testing::StartedWorkspace;

constexpr const char* kCommonXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<BookMarks version=\"1.0\">\n"
    "  <Default><BookMark>封面</BookMark><BookMark>A&amp;B</BookMark><BookMark>  </BookMark></Default>\n"
    "  <Templates><Template text=\"合同\"><Bookmark text=\"正文\"><Bookmark text=\"附件\"/></Bookmark>"
    "</Template></Templates>\n"
    "</BookMarks>\n";

class BookmarkPanelGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream(w.appDir + "Bookmarks.xml") << kCommonXml;
        ASSERT_TRUE(w.Start());
        panel = w.ws->frmShuqianGL();
        ASSERT_NE(panel, nullptr);
        manager = w.ws->ImageManager();
        file = manager->Tree().Selected();
        ASSERT_EQ(file->Level(), 3);
        dir = manager->NodeDir(file, true) + "/";
        for (int p = 1; p <= 5; ++p) std::ofstream(dir + "P000000" + std::to_string(p) + ".tif") << "page";
        Reselect();
        ASSERT_EQ(Pages().Count(), 5);
        w.form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.form));
    }

    pagelist::PageListModel& Pages() { return w.ws->PageList(); }
    void Reselect() {
        w.form->SelectNode(file->Parent());
        w.form->SelectNode(file);
    }
    void SelectPage(int index) {
        Pages().ClearSelection();
        Pages().SetSelected(index, true);
    }
    // Closes an open in-place editor with `text` typed into it.
    void Type(const std::string& text) {
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        editor->setText(QString::fromStdString(text));
        QTest::keyClick(editor, Qt::Key_Return);
        // The delegate commits once the editor has seen the key.
        QCoreApplication::processEvents();
    }
    std::vector<std::string> Nodes() {
        std::vector<std::string> out;
        for (const BookmarkNode* n : panel->Model().Tree().InTreeOrder())
            out.push_back(std::string(n->Level(), '>') + n->Title() + "=" + n->Target());
        return out;
    }
    std::vector<std::string> MenuTexts(QAction* submenu) {
        std::vector<std::string> out;
        for (QAction* a : submenu->menu()->actions()) out.push_back(a->text().toStdString());
        return out;
    }
    QPoint Where(const BookmarkNode* node, bool asChild) {
        const QRect r = panel->TntTreeView1->visualRect(
            static_cast<bookmarks::BookmarkTreeModel*>(panel->TntTreeView1->model())->IndexOf(node));
        return {asChild ? r.right() - 2 : r.left() + 1, r.center().y()};
    }
    // Sends a whole drag over `target` to `widget` and drops it there.
    static bool DragAndDrop(QWidget* widget, const QPoint& at, const QMimeData& data) {
        QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &enter);
        if (!enter.isAccepted()) return false;
        QDragMoveEvent move(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
        if (!move.isAccepted()) return false;
        QDropEvent drop(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &drop);
        return drop.isAccepted();
    }

    StartedWorkspace w{"bookmarkpanel"};
    TfrmShuqianGL* panel = nullptr;
    archive::TImageManager* manager = nullptr;
    archive::TreeNode* file = nullptr;
    std::string dir;
};

TEST_F(BookmarkPanelGuiTest, AddRenameWithF2AndDeleteWithDel) {
    SelectPage(2);
    w.form->ApplicationIdle();
    QAction* add = w.form->Action("MN_EDIT_ADDBOOKMARK");
    ASSERT_TRUE(add->isEnabled());
    add->trigger();
    // The bookmark tab is up and the new bookmark is being named.
    EXPECT_EQ(w.ws->Form3()->FunctionPanelPages->tabText(w.ws->Form3()->FunctionPanelPages->currentIndex()),
              QString::fromUtf8("书签"));
    Type("第三页");
    EXPECT_EQ(Nodes(), std::vector<std::string>{"第三页=P0000003"});
    EXPECT_EQ(Pages().Item(2).Caption, "3 (第三页)");
    EXPECT_EQ(Pages().SelectedIndices(), std::vector<int>{2});

    // F2 edits the selected bookmark; an empty title is refused.
    panel->TntTreeView1->setFocus();
    QTest::keyClick(panel->TntTreeView1, Qt::Key_F2);
    ASSERT_NE(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr);
    Type("");
    EXPECT_EQ(Nodes(), std::vector<std::string>{"第三页=P0000003"});
    QTest::keyClick(panel->TntTreeView1, Qt::Key_F2);
    Type("目录");
    EXPECT_EQ(Pages().Item(2).Caption, "3 (目录)");

    // Leaving the bookmark sheet writes the tree.
    QTabWidget* sheets = w.ws->Form3()->FunctionPanelPages;
    sheets->setCurrentIndex(0);
    EXPECT_FALSE(panel->Model().Modified());
    Reselect();
    bookmarks::BookmarkTree back;
    bookmarks::LoadBookmarkFile(back, dir + "bookmark.dat");
    ASSERT_EQ(back.TopLevelCount(), 1);
    EXPECT_EQ(back.TopLevel(0)->Title(), "目录");
    sheets->setCurrentIndex(sheets->indexOf(panel->ContentPanel()->parentWidget()));

    // Del asks first; No keeps the bookmark, Yes deletes it.
    panel->TntTreeView1->setFocus();
    panel->TntTreeView1->setCurrentIndex(panel->TntTreeView1->model()->index(0, 0));
    w.form->ApplicationIdle();
    QTest::keyClick(panel->TntTreeView1, Qt::Key_Delete);
    ASSERT_FALSE(w.ui.boxes.empty());
    EXPECT_EQ(w.ui.boxes.back().text, "确认要删除选定的书签吗?");
    EXPECT_EQ(Nodes().size(), 1u);
    w.ui.answers.push_back(true);
    QTest::keyClick(panel->TntTreeView1, Qt::Key_Delete);
    EXPECT_TRUE(Nodes().empty());
    EXPECT_EQ(Pages().Item(2).Caption, "3");
}

TEST_F(BookmarkPanelGuiTest, CaptionAndTemplateMenusComeFromBookmarksXml) {
    // Blank captions are left out; "&" shows literally.
    const std::vector<std::string> captions = {"1. 封面", "2. A&&B"};
    for (const char* menu : {"MN_EDIT_ADDBOOKMARKAS", "PMN_EDIT_ADDBOOKMARKAS", "MN_EDIT_ADDCHILDBOOKMARKAS",
                             "PMN_EDIT_ADDCHILDBOOKMARKAS"})
        EXPECT_EQ(MenuTexts(w.form->Action(menu)), captions) << menu;
    for (const char* menu : {"PMN_AddBookmarkAS", "PMN_AddChildBookmarkAs", "PMN_RenameBookmarkAs"})
        EXPECT_EQ(MenuTexts(panel->Item(menu)), captions) << menu;
    EXPECT_EQ(MenuTexts(w.form->Action("MN_ExportTemplate")), std::vector<std::string>{"合同"});
    w.form->ApplicationIdle();
    EXPECT_TRUE(w.form->Action("MN_ExportTemplate")->isEnabled());
    EXPECT_TRUE(panel->TntToolButton1->isEnabled());

    SelectPage(0);
    w.form->Action("MN_EDIT_ADDBOOKMARKAS")->menu()->actions()[1]->trigger();
    Type("A&B");
    EXPECT_EQ(Nodes(), std::vector<std::string>{"A&B=P0000001"});

    // A template replaces the bookmarks once the operator agrees.
    QAction* contract = w.form->Action("MN_ExportTemplate")->menu()->actions()[0];
    contract->trigger();
    EXPECT_EQ(w.ui.boxes.back().text, "导入模板将覆盖现有的书签，是否继续?");
    EXPECT_EQ(Nodes().size(), 1u);
    w.ui.answers.push_back(true);
    contract->trigger();
    EXPECT_EQ(Nodes(), (std::vector<std::string>{"正文=", ">附件="}));

    // With the archive root selected there are no captions.
    w.form->SelectNode(manager->Tree().Root());
    EXPECT_TRUE(w.form->Action("MN_EDIT_ADDBOOKMARKAS")->menu()->actions().isEmpty());
}

TEST_F(BookmarkPanelGuiTest, PagesDropOnTheTreeAndBookmarksDropOnPages) {
    SelectPage(0);
    w.form->Action("MN_EDIT_ADDBOOKMARK")->trigger();
    Type("一");
    BookmarkNode* first = panel->Model().Tree().TopLevel(0);

    // A page dropped right of a bookmark's text becomes its first child.
    panel->TntTreeView1->pageOfDrag = [this](const QDropEvent*) {
        const std::vector<int> s = Pages().SelectedIndices();
        return s.size() == 1 ? s.front() : -1;
    };
    SelectPage(3);
    QMimeData pageData;
    pageData.setData("application/x-docketeer-pages", {});
    ASSERT_TRUE(DragAndDrop(panel->TntTreeView1->viewport(), Where(first, true), pageData));
    Type("四");
    EXPECT_EQ(Nodes(), (std::vector<std::string>{"一=P0000001", ">四=P0000004"}));
    // Left of the text: after it, as a sibling.
    SelectPage(4);
    ASSERT_TRUE(DragAndDrop(panel->TntTreeView1->viewport(), Where(first, false), pageData));
    Type("五");
    EXPECT_EQ(Nodes(), (std::vector<std::string>{"一=P0000001", ">四=P0000004", "五=P0000005"}));
    // Two selected pages are no page to drop.
    Pages().SetSelected(1, true);
    EXPECT_FALSE(DragAndDrop(panel->TntTreeView1->viewport(), Where(first, false), pageData));

    // A bookmark may not go below its own child.
    panel->TntTreeView1->setCurrentIndex(panel->TntTreeView1->model()->index(0, 0));
    QMimeData bookmarkData;
    bookmarkData.setData(kBookmarkMime, {});
    EXPECT_FALSE(DragAndDrop(panel->TntTreeView1->viewport(), Where(first->Child(0), true), bookmarkData));

    // A bookmark dropped on a thumbnail asks before it takes that page.
    auto* list = w.form->ListView1;
    const pagelist::Rect r = Pages().IconRect(2);
    const QPoint onPage3((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    ASSERT_TRUE(DragAndDrop(list->viewport(), onPage3, bookmarkData));
    EXPECT_EQ(w.ui.boxes.back().text, "确认要将当前书签的目标设为选中的页面吗?");
    EXPECT_EQ(first->Target(), "P0000001");
    w.ui.answers.push_back(true);
    ASSERT_TRUE(DragAndDrop(list->viewport(), onPage3, bookmarkData));
    EXPECT_EQ(first->Target(), "P0000003");
    EXPECT_EQ(Pages().SelectedIndices(), std::vector<int>{2});
    // Going to it marks its range: pages 3 up to the next bookmark's page.
    std::vector<int> marked;
    for (int i = 0; i < Pages().Count(); ++i)
        if (Pages().Item(i).StateIndex == pagelist::kStateRangeMark) marked.push_back(i + 1);
    EXPECT_EQ(marked, (std::vector<int>{3, 4}));
}

TEST_F(BookmarkPanelGuiTest, PageEventsKeepBookmarksOnTheirPages) {
    SelectPage(2);
    w.form->Action("MN_EDIT_ADDBOOKMARK")->trigger();
    Type("三");
    SelectPage(4);
    w.form->Action("MN_EDIT_ADDBOOKMARK")->trigger();
    Type("五");
    // Deleting page 1 renumbers the file: the bookmarks follow their pages.
    std::vector<std::string> gone = {dir + "P0000001.tif"};
    manager->DeletePages(&gone, true);
    EXPECT_EQ(Nodes(), (std::vector<std::string>{"三=P0000002", "五=P0000004"}));
    EXPECT_EQ(Pages().Count(), 4);
    EXPECT_EQ(Pages().Item(1).Caption, "2 (三)");
    EXPECT_TRUE(w.ui.boxes.empty());

    // In a file that is not open, the bookmark file itself follows.
    panel->SaveFileBookmarks();
    const std::string saved = dir + "bookmark.dat";
    w.form->SelectNode(manager->Tree().Root());
    ASSERT_TRUE(panel->Model().BookmarkFile().empty());
    ASSERT_TRUE(manager->RenamePage(dir + "P0000004.tif", dir + "P0000009.tif"));
    bookmarks::BookmarkTree back;
    bookmarks::LoadBookmarkFile(back, saved);
    ASSERT_EQ(back.TopLevelCount(), 2);
    EXPECT_EQ(back.TopLevel(1)->Target(), "P0000009");
    // Merge and divide retarget through the panel's entry.
    panel->RetargetBookmarks(manager->NodeDir(file, true), "P0000009", "");
    bookmarks::LoadBookmarkFile(back, saved);
    EXPECT_FALSE(back.TopLevel(1)->HasTarget());
}

TEST_F(BookmarkPanelGuiTest, ARenamedFileTakesItsPendingBookmarksAlong) {
    SelectPage(1);
    w.form->Action("MN_EDIT_ADDBOOKMARK")->trigger();
    Type("二");
    ASSERT_TRUE(panel->Model().Modified());
    ASSERT_EQ(w.form->TreeModel()->Rename(file, "改名"), "改名");
    const std::string renamed = manager->NodeDir(file, true) + "/bookmark.dat";
    EXPECT_EQ(panel->Model().BookmarkFile(), renamed);
    panel->SaveFileBookmarks();
    bookmarks::BookmarkTree back;
    bookmarks::LoadBookmarkFile(back, renamed);
    ASSERT_EQ(back.TopLevelCount(), 1);
    EXPECT_EQ(back.TopLevel(0)->Target(), "P0000002");
}

TEST_F(BookmarkPanelGuiTest, BookmarksThatCannotBeSavedKeepTheirFileSelectedAndClosingAsks) {
    SelectPage(1);
    w.form->Action("MN_EDIT_ADDBOOKMARK")->trigger();
    Type("二");
    ASSERT_TRUE(panel->Model().Modified());
    // The file's folder turns read-only; a folder where the file belongs
    // also stops a writer that ignores permissions.
    fs::create_directory(dir + "bookmark.dat");
    const fs::perms write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    fs::permissions(dir, write, fs::perm_options::remove);
    auto writable = [&] {
        fs::permissions(dir, fs::perms::owner_write, fs::perm_options::add);
        fs::remove(dir + "bookmark.dat");
    };
    const std::vector<std::string> edited{"二=P0000002"};

    w.ui.boxes.clear();
    w.form->SelectNode(file->Parent());
    ASSERT_EQ(w.ui.boxes.size(), 1u);
    EXPECT_NE(w.ui.boxes[0].text.find("书签保存失败"), std::string::npos) << w.ui.boxes[0].text;
    EXPECT_EQ(manager->Tree().Selected(), file);
    EXPECT_EQ(w.form->TreeView1->currentIndex(), w.form->TreeModel()->IndexOf(file));
    EXPECT_EQ(Pages().Count(), 5);
    EXPECT_TRUE(panel->Model().Modified());
    EXPECT_EQ(Nodes(), edited);

    // Closing asks; No keeps the window and the edits.
    w.ui.boxes.clear();
    w.ui.answers = {false};
    EXPECT_FALSE(w.form->close());
    EXPECT_TRUE(w.form->isVisible());
    ASSERT_EQ(w.ui.boxes.size(), 2u);
    EXPECT_EQ(w.ui.boxes[1].icon, common::MessageIcon::Question);
    EXPECT_EQ(Nodes(), edited);

    // Once the folder takes the file again, leaving the file writes them.
    writable();
    w.form->SelectNode(file->Parent());
    EXPECT_EQ(manager->Tree().Selected(), file->Parent());
    bookmarks::BookmarkTree back;
    bookmarks::LoadBookmarkFile(back, dir + "bookmark.dat");
    ASSERT_EQ(back.TopLevelCount(), 1);
    EXPECT_EQ(back.TopLevel(0)->Title(), "二");

    // Yes closes without them.
    w.form->SelectNode(file);
    SelectPage(2);
    w.form->Action("MN_EDIT_ADDBOOKMARK")->trigger();
    Type("三");
    ASSERT_TRUE(panel->Model().Modified());
    fs::remove(dir + "bookmark.dat");
    fs::create_directory(dir + "bookmark.dat");
    fs::permissions(dir, write, fs::perm_options::remove);
    w.ui.answers = {true};
    EXPECT_TRUE(w.form->close());
    writable();
}

// The shown file's bookmarks cannot be saved (a folder stands where the file
// belongs): renaming the file with F2, or a folder above it, takes the
// pending bookmarks along to the new path, where they are saved once they
// can be; deleting the file is refused with the reason.
TEST_F(BookmarkPanelGuiTest, ARenameOrDeleteAfterAFailedSaveLosesNoBookmark) {
    const struct {
        archive::TreeNode* node;
        const char* name;
        const char* title;
    } cases[] = {{file, "改名的文件", "二"}, {file->Parent(), "改名的文件夹", "三"}};
    std::vector<std::string> edited;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SelectPage(static_cast<int>(edited.size()) + 1);
        w.form->Action("MN_EDIT_ADDBOOKMARK")->trigger();
        Type(c.title);
        edited.push_back(std::string(c.title) + "=P000000" + std::to_string(edited.size() + 2));
        ASSERT_EQ(Nodes(), edited);
        const std::string before = manager->NodeDir(file, true) + "/bookmark.dat";
        fs::remove(before);
        fs::create_directory(before);
        w.ui.boxes.clear();
        w.form->SelectNode(file->Parent());
        ASSERT_EQ(w.ui.boxes.size(), 1u);
        ASSERT_EQ(manager->Tree().Selected(), file);

        if (c.node == file) {
            w.form->TreeView1->setFocus();
            w.form->ApplicationIdle();
            QTest::keyClick(w.form->TreeView1, Qt::Key_F2);
            Type(c.name);
        } else {
            ASSERT_EQ(w.form->TreeModel()->Rename(c.node, c.name), c.name);
        }
        ASSERT_EQ(c.node->Text(), c.name);
        const std::string after = manager->NodeDir(file, true) + "/bookmark.dat";
        ASSERT_NE(after, before);
        EXPECT_EQ(panel->Model().BookmarkFile(), after);
        EXPECT_TRUE(panel->Model().Modified());
        EXPECT_EQ(Nodes(), edited);
        EXPECT_EQ(Pages().Item(1).Caption, "2 (二)");

        fs::remove(after);
        w.form->SelectNode(file->Parent());
        EXPECT_EQ(manager->Tree().Selected(), file->Parent());
        bookmarks::BookmarkTree back;
        bookmarks::LoadBookmarkFile(back, after);
        EXPECT_EQ(back.TopLevelCount(), static_cast<int>(edited.size()));
        w.form->SelectNode(file);
        EXPECT_EQ(Nodes(), edited);
    }

    // Deleting the file in the tree is refused while its new bookmark
    // cannot be saved.
    SelectPage(3);
    w.form->Action("MN_EDIT_ADDBOOKMARK")->trigger();
    Type("四");
    const std::string path = manager->NodeDir(file, true) + "/bookmark.dat";
    fs::remove(path);
    fs::create_directory(path);
    w.form->TreeView1->setFocus();
    w.form->ApplicationIdle();
    w.ui.boxes.clear();
    w.ui.answers = {true};
    w.form->Action("MN_FILE_DELETE")->trigger();
    ASSERT_EQ(w.ui.boxes.size(), 1u);
    EXPECT_NE(w.ui.boxes[0].text.find("书签保存失败"), std::string::npos) << w.ui.boxes[0].text;
    EXPECT_NE(w.ui.boxes[0].text.find("未删除"), std::string::npos) << w.ui.boxes[0].text;
    EXPECT_EQ(manager->Tree().Selected(), file);
    EXPECT_TRUE(fs::exists(manager->NodeDir(file, true) + "/P0000001.tif"));
    EXPECT_TRUE(panel->Model().Modified());
    fs::remove(path);
}

// A click with the mouse on another node of the tree while the open file's
// bookmarks cannot be saved: the box says so, and the tree still highlights
// the file that stays open, not the node that was clicked.
TEST_F(BookmarkPanelGuiTest, AClickElsewhereAfterAFailedSaveLeavesTheOpenFileHighlighted) {
    SelectPage(1);
    w.form->Action("MN_EDIT_ADDBOOKMARK")->trigger();
    Type("二");
    const std::string path = dir + "bookmark.dat";
    fs::remove(path);
    fs::create_directory(path);
    QTreeView* tree = w.form->TreeView1;
    const QModelIndex open = w.form->TreeModel()->IndexOf(file);
    for (archive::TreeNode* clicked : {file->Parent(), file->Parent()->Parent()}) {
        SCOPED_TRACE(clicked->Text());
        const QRect r = tree->visualRect(w.form->TreeModel()->IndexOf(clicked));
        ASSERT_FALSE(r.isEmpty());
        w.ui.boxes.clear();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
        QCoreApplication::processEvents();
        ASSERT_EQ(w.ui.boxes.size(), 1u);
        EXPECT_NE(w.ui.boxes[0].text.find("书签保存失败"), std::string::npos) << w.ui.boxes[0].text;
        EXPECT_EQ(manager->Tree().Selected(), file);
        EXPECT_EQ(tree->currentIndex(), open);
        std::vector<std::string> highlighted;
        for (const QModelIndex& i : tree->selectionModel()->selectedIndexes())
            highlighted.push_back(w.form->TreeModel()->NodeOf(i)->Text());
        EXPECT_EQ(highlighted, std::vector<std::string>{file->Text()});
        EXPECT_EQ(Pages().Count(), 5);
    }
    fs::remove(path);
}

TEST(BookmarksXmlAtStartTest, ADamagedFileIsReportedAndKeptUntilTheFirstSave) {
    StartedWorkspace w("bookmarksxml");
    const std::string damaged = "<BookMarks><Default>";
    std::ofstream(w.appDir + "bookmarks.XML") << damaged;
    ASSERT_TRUE(w.Start());
    ASSERT_EQ(w.ui.boxes.size(), 1u);
    EXPECT_NE(w.ui.boxes[0].text.find(w.form->XMLShuQian.AsidePath()), std::string::npos);
    EXPECT_EQ(platform::testing::ReadText(w.appDir + "bookmarks.XML"), damaged);
    // The built-in document is used: no captions, no templates.
    EXPECT_TRUE(w.form->Action("MN_ExportTemplate")->menu()->actions().isEmpty());
}

}  // namespace
}  // namespace docketeer::workspace::bookmarkpanel
