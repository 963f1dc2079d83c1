// The common-bookmark editor ("设置常用书签") and the bookmark template
// editor ("编辑书签模板"): thin forms over their rules.
#pragma once

#include <QAction>
#include <QDialog>

#include "docketeer/indexing/bookmarks/common_bookmarks.h"
#include "docketeer/indexing/bookmarks/template_editor.h"
#include "docketeer/workspace/bookmarkpanel/bookmark_tree_model.h"

class QPlainTextEdit;
class QListWidget;
class QTreeView;

namespace docketeer::bookmarks {

/// Asks for files to read and write; tests answer it.
class XmlFilePicker {
public:
    virtual ~XmlFilePicker() = default;
    /// Empty when cancelled.
    virtual std::string OpenXml(QWidget* parent) = 0;
    virtual std::string SaveXml(QWidget* parent, const std::string& proposedName) = 0;
};

class TfrmEditBookMarks : public QDialog {
    Q_OBJECT
public:
    TfrmEditBookMarks(CommonBookmarks& bookmarks, common::MessageSink& ui, QWidget* parent = nullptr);
    QPlainTextEdit* Memo1 = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    EditBookmarksModel model_;
    common::MessageSink& ui_;
    bool loading_ = false;
};

class TfrmBookmarkTemplate : public QDialog {
    Q_OBJECT
public:
    TfrmBookmarkTemplate(CommonBookmarks& bookmarks, common::MessageSink& ui, XmlFilePicker& picker,
                         QWidget* parent = nullptr);
    QListWidget* TreeView1 = nullptr;  ///< the templates
    QTreeView* TreeViewBookmark = nullptr;
    TemplateEditorModel& Model() { return model_; }

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    void FillTemplates(int select);
    void ShowSelected();
    BookmarkNode* SelectedBookmark() const;
    void Edit(BookmarkNode* node);
    void UpdateActions();

    TemplateEditorModel model_;
    common::MessageSink& ui_;
    XmlFilePicker& picker_;
    BookmarkTreeModel treeModel_;
    bool filling_ = false;
    QAction* add_ = nullptr;
    QAction* addChild_ = nullptr;
};

}  // namespace docketeer::bookmarks
