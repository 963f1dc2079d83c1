/*
 * Connects four scanner menu commands to the scan panel; choosing a scanner goes through the
 * panel's button, the scan commands straight to its rules.
 */
#include "docketeer/workspace/mainwindow/command_binders.h"
#include "docketeer/workspace/mainwindow/tform1.h"
#include "docketeer/workspace/scanpanel/tform3.h"
#include "docketeer/workspace/startup/workspace.h"

namespace docketeer::workspace::scanpanel {

void BindScanCommands(mainwindow::TForm1& form, startup::Workspace& ws) {
    // Form3 is looked up when the command runs, and without it nothing happens. ws is held by
    // reference and must outlive the bindings.
    form.Bind("MN_SCANNER_SELECTSCANNER", [&ws] {
        if (ws.Form3()) ws.Form3()->btn_selectscaner->click();
    });
    form.Bind("MN_SCANNER_APPENDSCAN", [&ws] {
        if (ws.Form3()) ws.Form3()->Rules().btn_scan_appendClick();
    });
    form.Bind("MN_SCANNER_INSERTSCAN", [&ws] {
        if (ws.Form3()) ws.Form3()->Rules().btn_scan_insertClick();
    });
    form.Bind("MN_SCANNER_REPLACESCAN", [&ws] {
        if (ws.Form3()) ws.Form3()->Rules().btn_scan_replaceClick();
    });
}

}  // namespace docketeer::workspace::scanpanel
