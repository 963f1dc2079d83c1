#include "docketeer/workspace/bookmarkpanel/bookmark_dialogs.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeView>

#include "platform/testing/temp_dir.h"

namespace docketeer::bookmarks {
namespace {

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
    ASSERT_EQ(form.TreeView1->count(), 1);
    form.findChild<QAction*>("btn_AddBookmark")->trigger();
    EXPECT_EQ(form.TreeViewBookmark->model()->rowCount(), 1);
    form.findChild<QAction*>("btn_Export")->trigger();
    EXPECT_TRUE(std::filesystem::exists(dir.path + "out.xml"));
    form.findChild<QPushButton*>("btn_Cancel")->click();
    EXPECT_TRUE(doc.Section("Templates").Children().empty() || !doc.Section("Templates"));
}

}  // namespace
}  // namespace docketeer::bookmarks
