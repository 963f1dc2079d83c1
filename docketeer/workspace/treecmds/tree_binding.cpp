// The archive tree's commands in the main window: new type, folder and
// file with in-place naming, rename, delete and the properties sheet.
#include <QApplication>
#include <filesystem>

#include "docketeer/store/database/shell.h"
#include "docketeer/store/pagelist/page_list_model.h"
#include "docketeer/workspace/bookmarkpanel/tfrm_shuqian_gl.h"
#include "docketeer/workspace/fields/field_input_form.h"
#include "docketeer/workspace/mainwindow/archive_tree_model.h"
#include "docketeer/workspace/mainwindow/command_binders.h"
#include "docketeer/workspace/mainwindow/page_list_widget.h"
#include "docketeer/workspace/mainwindow/tform1.h"
#include "docketeer/workspace/mainwindow/wait_cursor.h"
#include "docketeer/workspace/pagecmds/command_services.h"
#include "docketeer/workspace/startup/workspace.h"
#include "docketeer/workspace/treecmds/tree_forms.h"
#include "docketeer/workspace/treecmds/tree_properties.h"
#include "docketeer/workspace/treecmds/tree_rename.h"

namespace docketeer::treecmds {

using archive::TreeNode;
using workspace::mainwindow::TForm1;
using workspace::startup::Workspace;

namespace {

// A new node is selected and named in place at once.
void SelectAndEdit(TForm1& form, TreeNode* node) {
    if (!node) return;
    form.SelectNode(node);
    form.TreeView1->setFocus();
    form.TreeView1->edit(form.TreeModel()->IndexOf(node));
}

// TForm1::TreeView1Edited: the rename of an in-place edit and of the
// properties command; answers the text the node keeps.
std::string TreeView1Edited(TForm1& form, Workspace& ws, TreeNode* node, const std::string& name) {
    archive::TImageManager* mgr = form.FImageManager();
    if (!mgr || !node) return node ? node->Text() : std::string();
    const std::string old = node->Text();
    const std::string oldDir = mgr->NodeDir(node, true);
    // The index panel of the selected file keeps paths below the node: what
    // it holds is saved under the old path, which the rename then carries
    // along, and it is loaded again from the new one. The bookmark panel's
    // tree goes with the file as it is, pending changes included: they may
    // be what could not be saved before.
    TreeNode* selected = form.Tree().Selected();
    const bool panelsBelow = selected && node->Contains(selected);
    if (panelsBelow && ws.formFieldInput()) ws.formFieldInput()->SavePending();
    TreeRename rename(mgr->Archive(), ws.Ui(), form.windowTitle().toStdString());
    const std::string kept = rename.Rename(node, name);
    if (kept == old) return kept;
    mgr->Pages().NodeRenamed(node, old);
    if (panelsBelow && ws.frmShuqianGL()) ws.frmShuqianGL()->FolderRenamed(oldDir, mgr->NodeDir(node, true));
    if (panelsBelow && ws.formFieldInput()) ws.formFieldInput()->RefreshFieldInput(selected);
    return kept;
}

void DeletePages(TForm1& form, bool viewerShown) {
    archive::TImageManager* mgr = form.FImageManager();
    pagelist::PageListModel& list = *form.PageList();
    const std::vector<int> selected = list.SelectedIndices();
    if (selected.empty()) return;
    const int first = selected.front();
    try {
        const workspace::mainwindow::WaitCursor wait;
        mgr->DeletePages(nullptr, true);
    } catch (...) {
        // the model reports its own failures; the list is refreshed below
    }
    const int n = list.Count();
    const int focus = first < n ? first : n > 0 ? first - 1 : -1;
    form.SetFocusedPageItem(focus);
    list.BeginUpdate();
    if (!viewerShown) mgr->ArrangeThumbnails(0);
    list.ClearSelection();
    if (focus >= 0) list.SetSelected(focus, true);
    list.EndUpdate();
    form.ListView1SelectItem();
}

void Delete(TForm1& form, Workspace& ws) {
    archive::TImageManager* mgr = form.FImageManager();
    if (!mgr) return;
    // The same state the enabling rules read.
    const workspace::commands::UiState st = form.CurrentUiState();
    TreeNode* node = form.Tree().Selected();
    const bool viewer = st.viewerShown;
    switch (ChooseDelete(st.focus == workspace::commands::Focus::Tree, st.nodeLevel,
                         st.focus == workspace::commands::Focus::PageList, st.selectedPages, viewer,
                         st.viewerHasImage || (viewer && st.selectedPages > 0), st.viewerHasSelection)) {
        case DeleteAction::Node: {
            // Bookmarks of the shown file that cannot be saved are never
            // dropped silently, not even with their file.
            if (ws.frmShuqianGL() &&
                !ws.frmShuqianGL()->SaveBeforeRemoving(mgr->NodeDir(node, true), "“" + node->Text() + "”未删除。"))
                return;
            if (!ws.Ui().Ask(common::kCaptionInfo, DeleteNodeQuestion(node->Level(), node->Text()))) return;
            TreeNode* folder =
                node->Level() >= archive::kFolderKind ? (node->Level() == 2 ? node : node->Parent()) : nullptr;
            TreeNode* type = folder ? folder->Parent() : node;
            const int32_t typeId = type->Data()->Id;
            if (node->Level() == archive::kTypeKind)
                mgr->DeleteFileType(typeId, node, true);
            else if (node->Level() == archive::kFolderKind)
                mgr->DeleteFolder(typeId, folder->Data()->Id, node, true);
            else
                mgr->DeleteFile(typeId, folder->Data()->Id, node->Data()->Id, node, true);
            return;
        }
        case DeleteAction::ViewerArea: {
            // The viewer clears the area of its page as a page-image command.
            const std::function<void()>& clear = pagecmds::CommandServices::Of(form).clearViewerArea;
            if (clear) clear();
            return;
        }
        case DeleteAction::Pages:
        case DeleteAction::ViewerPages:
            if (ws.Ui().Ask(common::kCaptionInfo, kDeletePagesQuestion)) DeletePages(form, viewer);
            return;
        default:
            return;
    }
}

void Properties(TForm1& form, Workspace& ws) {
    archive::TImageManager* mgr = form.FImageManager();
    TreeNode* node = form.Tree().Selected();
    if (!mgr || !node) return;
    try {
        const std::string location = mgr->NodeDir(node, true);
        const PropertiesTexts texts = FillProperties(*node, location, form.PageList()->Count());
        std::error_code ec;
        const uint64_t used = database::FolderSize(location + "/");
        const std::filesystem::space_info space = std::filesystem::space(std::filesystem::current_path(ec), ec);
        pagecmds::CommandServices& services = pagecmds::CommandServices::Of(form);
        TFormFieldDefine sheet(*services.folders, &form);
        sheet.Fill(texts, UsedSpaceText(used), FreeSpaceText(ec ? 0 : space.available));
        if (!services.runDialog(sheet)) return;
        if (texts.isRoot) {
            if (ChangeRoot(location, sheet.edtLocation->text().toStdString(), ws.Paths().SettingsPath(), ws.Ui()) ==
                    RootChange::Written &&
                ws.Ui().Ask(common::kCaptionQuestion, kRestartQuestion))
                form.close();
            return;
        }
        const std::string name = TrimName(sheet.edtName->text().toStdString());
        if (name != node->Text()) TreeView1Edited(form, ws, node, name);
    } catch (...) {
        // the sheet's own trouble ends it, as a cancel would
    }
}

}  // namespace

void BindTreeCommands(TForm1& form, Workspace& ws) {
    form.TreeModel()->Rename = [&form, &ws](TreeNode* node, const std::string& name) {
        return TreeView1Edited(form, ws, node, name);
    };
    form.Bind("MN_FILE_NewFileType", [&form] {
        if (form.FImageManager()) SelectAndEdit(form, form.FImageManager()->NewFileType(true));
    });
    form.Bind("MN_FILE_NewFolder", [&form] {
        if (form.FImageManager() && form.Tree().Selected())
            SelectAndEdit(form, form.FImageManager()->NewFolder(form.Tree().Selected(), "", true));
    });
    form.Bind("MN_FILE_NewFile", [&form] {
        if (form.FImageManager() && form.Tree().Selected())
            SelectAndEdit(form, form.FImageManager()->NewFile(form.Tree().Selected(), "", true, false));
    });
    form.Bind("MN_FILE_RENAME", [&form] {
        TreeNode* node = form.Tree().Selected();
        if (!node || !node->Parent()) return;
        form.TreeView1->setFocus();
        form.TreeView1->edit(form.TreeModel()->IndexOf(node));
    });
    form.Bind("MN_FILE_DELETE", [&form, &ws] { Delete(form, ws); });
    form.Bind("MN_FILE_PROPERTIES", [&form, &ws] { Properties(form, ws); });
}

}  // namespace docketeer::treecmds
