// The common-bookmark editor ("设置常用书签") and the bookmark template
// editor ("编辑书签模板"): thin forms over their rules.
#pragma once

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QTreeWidget>

#include "docketeer/indexing/bookmarks/common_bookmarks.h"
#include "docketeer/indexing/bookmarks/template_editor.h"
#include "docketeer/workspace/bookmarkpanel/bookmark_tree_model.h"
#include "docketeer/workspace/bookmarkpanel/bookmark_tree_view.h"

class QMenu;
class QPlainTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace docketeer::bookmarks {

using workspace::bookmarkpanel::BookmarkNode;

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

/// The template editor: the template tree under its fixed root "书签模板",
/// the selected template's bookmarks (moved by dragging), one pop-up menu
/// for both trees, F2 and Del.
class TfrmBookmarkTemplate : public QDialog {
    Q_OBJECT
public:
    TfrmBookmarkTemplate(CommonBookmarks& bookmarks, common::MessageSink& ui, XmlFilePicker& picker,
                         QWidget* parent = nullptr);
    QTreeWidget* TreeView1 = nullptr;  ///< the root "书签模板" and the templates under it
    workspace::bookmarkpanel::BookmarkTreeView* TreeViewBookmark = nullptr;
    QMenu* PopupMenu1 = nullptr;  ///< shared by both trees
    TemplateEditorModel& Model() { return model_; }
    /// The template item at `index` of the model's list.
    QTreeWidgetItem* TemplateItem(int index) const;

    void PopupMenu1Popup();
    void PMN_NewTemplateClick();
    void PMN_RenameClick();
    void PMN_DeleteClick();
    void TreeView1Edited(int index, const QString& text);

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    void FillTemplates(int select);
    void ShowSelected();
    BookmarkNode* SelectedBookmark() const;
    /// Shows `node` selected and focused; `rename` starts its in-place edit.
    void Edit(BookmarkNode* node, bool rename);
    void UpdateActions();
    bool BookmarkTreeFocused() const;

    TemplateEditorModel model_;
    common::MessageSink& ui_;
    XmlFilePicker& picker_;
    BookmarkTreeModel treeModel_;
    bool filling_ = false;
    QTreeWidgetItem* root_ = nullptr;
    QAction* add_ = nullptr;
    QAction* addChild_ = nullptr;
    QAction* newTemplateItem_ = nullptr;
    QAction* addItem_ = nullptr;
    QAction* addChildItem_ = nullptr;
};

}  // namespace docketeer::bookmarks
