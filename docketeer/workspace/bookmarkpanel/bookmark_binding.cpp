// The bookmark menu of the main window: its commands run on the bookmark
// panel, reached through the workspace when they run.
#include "docketeer/workspace/bookmarkpanel/tfrm_shuqian_gl.h"
#include "docketeer/workspace/mainwindow/command_binders.h"
#include "docketeer/workspace/mainwindow/tform1.h"
#include "docketeer/workspace/startup/workspace.h"

namespace docketeer::workspace::bookmarkpanel {

void BindBookmarkCommands(mainwindow::TForm1& form, startup::Workspace& ws) {
    form.Bind("MN_EDIT_ADDBOOKMARK", [&ws] {
        if (ws.frmShuqianGL()) ws.frmShuqianGL()->MN_EDIT_ADDBOOKMARKClick({}, false);
    });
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
