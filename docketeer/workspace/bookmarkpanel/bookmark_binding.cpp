// The bookmark panel on the main window, and the bookmark menu of the main
// window: its commands run on the panel, reached through the workspace when
// they run.
#include "docketeer/workspace/bookmarkpanel/bookmark_binding.h"

#include "docketeer/workspace/bookmarkpanel/tfrm_shuqian_gl.h"
#include "docketeer/workspace/mainwindow/command_binders.h"
#include "docketeer/workspace/mainwindow/tform1.h"
#include "docketeer/workspace/startup/workspace.h"

namespace docketeer::workspace::bookmarkpanel {

namespace {

// The panel's view of the main window.
class FormWindow : public PanelWindow {
public:
    // Keeps only a reference, so the form has to outlive this object and the panel that owns it.
    explicit FormWindow(mainwindow::TForm1& form) : form_(form) {}
    QWidget* Widget() override { return &form_; }
    QAction* Action(const std::string& name) override { return form_.Action(name); }
    mainwindow::PageListWidget* PageListView() override { return form_.ListView1; }
    void SetFocusedPageItem(int index) override { form_.SetFocusedPageItem(index); }
    void PageSelectionChanged() override { form_.ListView1SelectItem(); }
    void RequestIdle() override { form_.RequestIdle(); }
    // The scanner command is run only while the scan panel is hidden, so asking for a panel that
    // is already shown does nothing.
    void ShowScanPanel() override {
        if (!form_.ScanPanelShown()) form_.MN_VIEW_SCANNERClick();
    }
    bookmarks::CommonBookmarks& CommonBookmarks() override { return form_.XMLShuQian; }

private:
    mainwindow::TForm1& form_;
};

}  // namespace

// The panel takes ownership of the FormWindow adapter but not of the form behind it. Form1() is
// dereferenced at once, so this has to run after the main window is made.
std::unique_ptr<TfrmShuqianGL> MakeBookmarkPanel(startup::Workspace& w) {
    return std::make_unique<TfrmShuqianGL>(w, std::make_unique<FormWindow>(*w.Form1()));
}

// Each command looks the panel up again when it runs and does nothing if there is none, so the
// binding may be done before the panel exists. The workspace is captured by reference and must
// outlive the bindings.
void BindBookmarkCommands(mainwindow::TForm1& form, startup::Workspace& ws) {
    form.Bind("MN_EDIT_ADDBOOKMARK", [&ws] {
        if (ws.frmShuqianGL()) ws.frmShuqianGL()->MN_EDIT_ADDBOOKMARKClick({}, false);
    });
    // Differs from the command above only in the last argument, which asks for a child bookmark.
    form.Bind("MN_EDIT_ADDCHILDBOOKMARK", [&ws] {
        if (ws.frmShuqianGL()) ws.frmShuqianGL()->MN_EDIT_ADDBOOKMARKClick({}, true);
    });
    form.Bind("MN_EDITBOOKMARKS", [&ws] {
        if (ws.frmShuqianGL()) ws.frmShuqianGL()->MN_EDITBOOKMARKSClick();
    });
    form.Bind("MN_EditBookmarkTemplates", [&ws] {
        if (ws.frmShuqianGL()) ws.frmShuqianGL()->MN_EditBookmarkTemplatesClick();
    });
}

}  // namespace docketeer::workspace::bookmarkpanel
