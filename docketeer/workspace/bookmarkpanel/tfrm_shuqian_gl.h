// TfrmShuqianGL, the bookmark panel ("书签"): a tree view over the bookmark
// tree of the file selected in the archive tree, its tool bar and menus, the
// drops of bookmarks and pages, and the main window's bookmark menus (the
// common captions and the templates of "Bookmarks.xml") and page events.
// The rules live in bookmarks::BookmarkPanelModel; this form binds them to
// widgets and to the main window, which it reaches through PanelWindow.
#pragma once

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <QTreeView>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "docketeer/indexing/bookmarks/bookmark_panel.h"
#include "docketeer/store/archive/archive_tree.h"
#include "docketeer/workspace/bookmarkpanel/bookmark_dialogs.h"
#include "docketeer/workspace/bookmarkpanel/bookmark_tree_model.h"
#include "docketeer/workspace/bookmarkpanel/bookmark_tree_view.h"
#include "docketeer/workspace/commands/command_states.h"
#include "docketeer/workspace/mainwindow/page_list_widget.h"
#include "docketeer/workspace/shells/forms.h"

class QDropEvent;

namespace docketeer::workspace::startup {
class Workspace;
}

namespace docketeer::workspace::bookmarkpanel {

using bookmarks::BookmarkNode;

/// What the panel uses of the main window. The workspace answers it from
/// the window (MakeBookmarkPanel), so the panel knows no more of the window
/// than this; the window outlives the panel.
class PanelWindow {
public:
    virtual ~PanelWindow() = default;
    /// The window, as the parent of the bookmark editors.
    virtual QWidget* Widget() = 0;
    /// A menu item or submenu of the window by name; null when absent.
    virtual QAction* Action(const std::string& name) = 0;
    /// The thumbnail list: bookmarks are dropped on its pages.
    virtual mainwindow::PageListWidget* PageListView() = 0;
    /// The page list's focused item and the window's answer to a new selection.
    virtual void SetFocusedPageItem(int index) = 0;
    virtual void PageSelectionChanged() = 0;
    /// The command states are worked out again at the next idle pass.
    virtual void RequestIdle() = 0;
    /// Shows the scan panel, whose sheets hold the bookmark panel.
    virtual void ShowScanPanel() = 0;
    /// "Bookmarks.xml": the common bookmarks and the templates.
    virtual bookmarks::CommonBookmarks& CommonBookmarks() = 0;
};

class TfrmShuqianGL : public shells::PanelForm {
    Q_OBJECT
public:
    /// Made after the main window: hooks the archive model's page events and
    /// the page list's bookmark drops.
    TfrmShuqianGL(startup::Workspace& ws, std::unique_ptr<PanelWindow> window);
    ~TfrmShuqianGL() override;

    // ---- Controls ---------------------------------------------------------------
    BookmarkTreeView* TntTreeView1 = nullptr;
    QToolButton* btn_addbookmark = nullptr;
    QToolButton* btn_addchildbookmark = nullptr;
    QToolButton* btn_deletebookmark = nullptr;
    QToolButton* TntToolButton1 = nullptr;  ///< "导入模板"
    QToolButton* btn_bookmark = nullptr;    ///< "选项"
    QMenu* PopupMenu1 = nullptr;            ///< the templates
    QMenu* PopupMenu3 = nullptr;            ///< the options
    /// A PopupMenu3 item or submenu by name ("PMN_GotoBookmark", ...).
    QAction* Item(const std::string& name) const;

    bookmarks::BookmarkPanelModel& Model() { return model_; }
    /// Template import and export files; a desktop dialog unless set.
    void SetXmlFilePicker(bookmarks::XmlFilePicker* picker) { picker_ = picker; }

    // ---- The panel --------------------------------------------------------------
    /// The bookmarks of a file node (others: none); pending changes are saved first.
    /// False when the pending bookmarks could not be saved: the panel stays
    /// on its file with them.
    bool LoadFileBookmarks(archive::TreeNode* node);
    /// False (after the message) when pending bookmarks could not be saved.
    bool SaveFileBookmarks();
    /// The same without a message: why they could not be saved, or empty.
    std::string TrySaveFileBookmarks();
    /// A page folder at or above the shown file was renamed: see
    /// BookmarkPanelModel::FolderRenamed. The page labels are drawn again.
    void FolderRenamed(const std::string& oldDir, const std::string& newDir);
    /// See BookmarkPanelModel::SaveBeforeRemoving.
    bool SaveBeforeRemoving(const std::string& dir, const std::string& notDone);
    /// The operator gave up the pending bookmarks (closing after a failed save).
    void DiscardChanges() { model_.DiscardChanges(); }
    void LabelBookmarkPages();
    /// Teardown: tree selections no longer act.
    void DetachSelectionHandler();
    void PMN_SetBookmarkClick(bool ask);
    void PMN_GotoBookmarkClick();
    void PMN_ReSetBookmarkClick();
    void PMN_DeleteBookmarkClick();
    void PMN_RenameBookmarkClick();
    void PNShuqian5Click(const std::string& caption);
    /// Applies the template of that name.
    void PMN_ExportTemplate(const std::string& name);
    /// Selects a bookmark as a click on it does.
    void SelectBookmark(BookmarkNode* node);
    /// A bookmark dropped on thumbnail `item` of the page list: asks, then
    /// makes that page the dragged (selected) bookmark's target.
    void BookmarkDroppedOnPage(int item);

    // ---- The main window's bookmark commands and menus ---------------------------
    /// Adds a bookmark for the selected page (title empty: "未标题").
    void MN_EDIT_ADDBOOKMARKClick(const std::string& title, bool asChild);
    void BuildCommonBookmarkMenus();
    void BuildTemplateMenus();
    void MN_EDITBOOKMARKSClick();
    void MN_EditBookmarkTemplatesClick();
    /// The common captions of the selected tree node's folder.
    const std::vector<std::string>& FCommonBookmarks() const { return commonBookmarks_; }

    // ---- Page events --------------------------------------------------------------
    /// Bookmarks of `folder` targeting page `oldName` follow it to `newName`
    /// (empty: they lose the target); for page operations that rename pages
    /// without the page events.
    void RetargetBookmarks(const std::string& folder, const std::string& oldName, const std::string& newName);

    /// What the main window's rules read of the panel, and what they decide for it.
    void FillUiState(commands::UiState& s) const;
    void ApplyStates(const commands::CommandStates& states);

protected:
    /// Bookmark drops on the page list's thumbnails.
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BuildControls();
    void BuildMenus();
    void HookPageList();
    void HookPageEvents();
    void ShowBookmarkSheet();
    void RefreshTree();
    void ShowNode(BookmarkNode* node, bool edit);
    void TreeSelectionChanged();
    void UpdateSelectionStates();
    void PopupMenu3Popup();
    void OperationEvent();
    QAction* AddItem(QMenu* menu, const char* name, const char* caption, std::function<void()> run);

    startup::Workspace& ws_;
    std::unique_ptr<PanelWindow> window_;
    class Pages;
    std::unique_ptr<Pages> pages_;
    bookmarks::BookmarkPanelModel model_;
    bookmarks::BookmarkPageEvents events_;
    bookmarks::BookmarkTreeModel treeModel_;
    bookmarks::XmlFilePicker* picker_ = nullptr;
    std::unique_ptr<bookmarks::XmlFilePicker> desktopPicker_;
    std::map<std::string, QAction*> items_;
    std::vector<std::string> commonBookmarks_;
    QMetaObject::Connection selectionConnection_;
    QPointer<QWidget> pageViewport_;
    int templateCount_ = 0;
    bool selecting_ = false;
};

}  // namespace docketeer::workspace::bookmarkpanel
