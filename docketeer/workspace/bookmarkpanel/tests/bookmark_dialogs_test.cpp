/*
 * Tests the editor of common captions and the template editor over a temporary folder.
 * RecordingMessageSink keeps the message boxes and gives the answers queued by a test, and NoFiles
 * replaces the file dialogs. What OK stores is checked by loading the folder into a second
 * CommonBookmarks, so that the document in memory cannot hide a missing write. The
 * TemplateEditorGui tests start from two templates, 合同 with three bookmarks and 发票 with none, and
 * send key presses to the shown form, so they depend on which widget has the focus.
 */
#include "docketeer/workspace/bookmarkpanel/bookmark_dialogs.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <fstream>

#include "platform/testing/temp_dir.h"

namespace docketeer::bookmarks {
namespace {

// Answers at once with the path a test has put in open or save; a path left unset comes back as an
// empty string.
struct NoFiles : XmlFilePicker {
    std::string OpenXml(QWidget*) override { return open; }
    std::string SaveXml(QWidget*, const std::string&) override { return save; }
    std::string open, save;
};

TEST(BookmarkDialogs, CommonEditorOkStoresTheLines) {
    platform::testing::TempDir dir;
    CommonBookmarks doc(dir.path);
    doc.Load();
    common::RecordingMessageSink ui;
    TfrmEditBookMarks form(doc, ui);
    form.show();
    // Of these three lines the first loses its outer spaces and the blank second one is dropped,
    // which leaves the two captions expected below.
    form.Memo1->setPlainText("  合同  \n\n发票");
    form.findChild<QPushButton*>("btn_Ok")->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    CommonBookmarks saved(dir.path);
    ASSERT_EQ(saved.Load(), "");
    EXPECT_EQ(saved.DefaultCaptions(), (std::vector<std::string>{"合同", "发票"}));
}

TEST(BookmarkDialogs, TemplateEditorAddsAndExports) {
    platform::testing::TempDir dir;
    CommonBookmarks doc(dir.path);
    doc.Load();
    common::RecordingMessageSink ui;
    NoFiles files;
    files.save = dir.path + "out.xml";
    TfrmBookmarkTemplate form(doc, ui, files);
    form.show();
    form.findChild<QAction*>("btn_NewTemplate")->trigger();
    ASSERT_EQ(form.TreeView1->topLevelItem(0)->childCount(), 1);
    // Nothing is selected between the two actions, so the new template must already be the one
    // that bookmarks are added to.
    form.findChild<QAction*>("btn_AddBookmark")->trigger();
    EXPECT_EQ(form.TreeViewBookmark->model()->rowCount(), 1);
    form.findChild<QAction*>("btn_Export")->trigger();
    EXPECT_TRUE(std::filesystem::exists(dir.path + "out.xml"));
    form.findChild<QPushButton*>("btn_Cancel")->click();
    // Export has written its file by now, yet Cancel must leave doc without the new template. An
    // empty Templates section and a missing one both count as none.
    EXPECT_TRUE(doc.Section("Templates").Children().empty() || !doc.Section("Templates"));
}

// The editor as the operator meets it: a fixed root with the templates
// under it, a pop-up menu on each tree, F2 and Del, drags that move
// bookmarks, and a template renamed to its own name refused.
class TemplateEditorGui : public ::testing::Test {
protected:
    void SetUp() override {
        // The stream is a temporary, closed at the end of this statement, so the whole file is on
        // disk before Load reads it.
        std::ofstream(dir.path + "Bookmarks.xml")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BookMarks version=\"1.0\"><Templates>"
               "<Template text=\"合同\"><Bookmark text=\"正文\"/><Bookmark text=\"附件\"/><Bookmark text=\"目录\"/>"
               "</Template><Template text=\"发票\"/></Templates></BookMarks>\n";
        // The form member was built before SetUp ran, on a document not yet loaded; loading before
        // show lets it open with the templates.
        ASSERT_EQ(doc.Load(), "");
        form.show();
        // Key presses and focus changes need a window that is really on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.activateWindow();
    }
    // Flattens the tree into one list with a '>' for each level, so a single comparison checks
    // both order and nesting: a child of a top-level bookmark reads ">附件".
    std::vector<std::string> Titles() {
        std::vector<std::string> out;
        for (const BookmarkNode* n : form.Model().Bookmarks().InTreeOrder())
            out.push_back(std::string(n->Level(), '>') + n->Title());
        return out;
    }
    // Counts top-level rows only; once a bookmark has become a child, the rows after it move up.
    QModelIndex Row(int row) { return form.TreeViewBookmark->model()->index(row, 0); }
    // Types `text` into the open in-place editor and presses Enter.
    void Type(const QString& text) {
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        // This ends Type but not the test that called it, which goes on with its own checks.
        ASSERT_NE(editor, nullptr);
        editor->setText(text);
        QTest::keyClick(editor, Qt::Key_Return);
        // The view commits once the editor has seen the key; the list is
        // filled again after that.
        QTest::qWait(20);
    }

    // Members are built in this order and destroyed in reverse: doc needs the folder's path, and
    // form holds on to doc, ui and files, so form must stay last.
    platform::testing::TempDir dir;
    CommonBookmarks doc{dir.path};
    common::RecordingMessageSink ui;
    NoFiles files;
    TfrmBookmarkTemplate form{doc, ui, files};
};

TEST_F(TemplateEditorGui, TemplatesHangUnderTheFixedRoot) {
    QTreeWidgetItem* root = form.TreeView1->topLevelItem(0);
    ASSERT_EQ(form.TreeView1->topLevelItemCount(), 1);
    EXPECT_EQ(root->text(0), QString::fromUtf8("书签模板"));
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->child(0)->text(0), QString::fromUtf8("合同"));
    EXPECT_TRUE(root->isExpanded());
    EXPECT_FALSE(root->flags() & Qt::ItemIsEditable);  // the root is never renamed
    // The root selected: nothing to add to.
    form.TreeView1->setCurrentItem(root);
    EXPECT_FALSE(form.findChild<QAction*>("btn_AddBookmark")->isEnabled());
    form.TreeView1->setCurrentItem(root->child(0));
    EXPECT_TRUE(form.findChild<QAction*>("btn_AddBookmark")->isEnabled());
    // Selecting the template has filled the other tree with its bookmarks, in the order of the
    // file.
    EXPECT_EQ(Titles(), (std::vector<std::string>{"正文", "附件", "目录"}));
}

TEST_F(TemplateEditorGui, RenamingATemplateToItsOwnNameIsRefused) {
    QTreeWidgetItem* item = form.TemplateItem(0);
    form.TreeView1->setCurrentItem(item);
    form.TreeView1->setFocus();
    QTest::keyClick(form.TreeView1, Qt::Key_F2);
    // The item already has this name, so the check for duplicates does not leave out the template
    // being renamed.
    Type(QString::fromUtf8("合同"));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "已存在同名书签模板！");
    EXPECT_EQ(ui.boxes[0].caption, common::kCaptionError);
    // Another free name is taken.
    ui.boxes.clear();
    form.TreeView1->setFocus();
    QTest::keyClick(form.TreeView1, Qt::Key_F2);
    // The outer spaces are typed on purpose: the name is stored without them.
    Type(QString::fromUtf8("  租赁合同 "));
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(form.TemplateItem(0)->text(0), QString::fromUtf8("租赁合同"));
}

TEST_F(TemplateEditorGui, BothTreesHaveThePopupMenuForWhatHasTheFocus) {
    // True only if the action exists, belongs to PopupMenu1 and is visible; a name that finds no
    // action counts as not visible.
    auto visible = [&](const char* name) {
        QAction* a = form.findChild<QAction*>(name);
        return a && form.PopupMenu1->actions().contains(a) && a->isVisible();
    };
    form.TreeView1->setCurrentItem(form.TemplateItem(0));
    for (QWidget* tree : {static_cast<QWidget*>(form.TreeView1), static_cast<QWidget*>(form.TreeViewBookmark)}) {
        EXPECT_EQ(tree->contextMenuPolicy(), Qt::CustomContextMenu);
        // The focus has to be set before PopupMenu1Popup, which chooses the items by the tree that
        // has it.
        tree->setFocus();
        form.PopupMenu1Popup();
        const bool bookmarks = tree == form.TreeViewBookmark;
        EXPECT_EQ(visible("PMN_NewTemplate"), !bookmarks);
        EXPECT_EQ(visible("PMN_AddBookmark"), bookmarks);
        EXPECT_EQ(visible("PMN_AddChildBookmark"), bookmarks);
        EXPECT_TRUE(visible("PMN_Rename"));
        EXPECT_TRUE(visible("PMN_Delete"));
    }
    // The pop-up opens from a right click on either tree.
    bool shown = false;
    // Queued before the menu is asked for: if the menu runs its own event loop, the timer fires
    // inside it, notes that it is visible and closes it, so the test cannot hang there.
    QTimer::singleShot(0, [&] {
        shown = form.PopupMenu1->isVisible();
        form.PopupMenu1->close();
    });
    emit form.TreeViewBookmark->customContextMenuRequested(form.TreeViewBookmark->visualRect(Row(0)).center());
    QTest::qWait(50);
    EXPECT_TRUE(shown);
}

TEST_F(TemplateEditorGui, DelRemovesTheFocusedTreesSelection) {
    form.TreeView1->setCurrentItem(form.TemplateItem(0));
    form.TreeViewBookmark->setFocus();
    // Row 1 is 附件. A template is selected in the other tree at the same time, and only the focus
    // tells Del which of the two to delete.
    form.TreeViewBookmark->setCurrentIndex(Row(1));
    QTest::keyClick(form.TreeViewBookmark, Qt::Key_Delete);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"正文", "目录"}));
    EXPECT_TRUE(ui.boxes.empty());  // a bookmark goes without a question

    // The answer must be waiting before the key press, because the question is asked while the key
    // is handled.
    ui.answers.push_back(true);
    form.TreeView1->setFocus();
    form.TreeView1->setCurrentItem(form.TemplateItem(1));
    QTest::keyClick(form.TreeView1, Qt::Key_Delete);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "确定要删除选定的书签模板吗？");
    EXPECT_EQ(form.TreeView1->topLevelItem(0)->childCount(), 1);
}

// A bookmark dragged onto another moves there through the rules, after it
// or as its first child, and the template is stored on OK.
TEST_F(TemplateEditorGui, DraggedBookmarksMoveAndAreSaved) {
    EXPECT_TRUE(form.TreeViewBookmark->dragEnabled());
    EXPECT_EQ(form.TreeViewBookmark->dragDropMode(), QAbstractItemView::DragDrop);
    form.TreeView1->setCurrentItem(form.TemplateItem(0));
    // Looks the row up at the moment of the call, so after the first move the same number can mean
    // another bookmark.
    auto node = [&](int row) { return static_cast<BookmarkNode*>(Row(row).internalPointer()); };
    form.TreeViewBookmark->setCurrentIndex(Row(0));
    // Calls the drop handler directly in place of a mouse drag. The bookmark that moves is the
    // current one, hence setCurrentIndex before each call, and -1 says that no page is dropped.
    form.TreeViewBookmark->onDrop(node(2), false, -1);  // 正文 after 目录
    EXPECT_EQ(Titles(), (std::vector<std::string>{"附件", "目录", "正文"}));
    EXPECT_TRUE(form.Model().Modified());
    form.TreeViewBookmark->setCurrentIndex(Row(0));
    // After the first move row 0 is 附件 and row 1 is 目录, so this drop puts the one under the other.
    form.TreeViewBookmark->onDrop(node(1), true, -1);  // 附件 under 目录
    EXPECT_EQ(Titles(), (std::vector<std::string>{"目录", ">附件", "正文"}));
    form.findChild<QPushButton*>("btn_Ok")->click();
    CommonBookmarks saved(dir.path);
    ASSERT_EQ(saved.Load(), "");
    // Reads the stored template through a fresh editor model without a form; Show and Select(0)
    // come first so that Bookmarks() holds the first template.
    TemplateEditorModel reread(saved, ui);
    reread.Show();
    reread.Select(0);
    std::vector<std::string> titles;
    for (const BookmarkNode* n : reread.Bookmarks().InTreeOrder())
        titles.push_back(std::string(n->Level(), '>') + n->Title());
    EXPECT_EQ(titles, (std::vector<std::string>{"目录", ">附件", "正文"}));
}

}  // namespace
}  // namespace docketeer::bookmarks
