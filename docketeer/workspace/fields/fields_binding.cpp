/*
 * Supplies the index forms with what they need from the workspace and binds the field designer
 * command. The callbacks hold the workspace by reference and look up its windows at call time, so
 * the workspace must outlive the forms, while the windows may come later. Barcode flags take a
 * detour: the entry panel pushes them into the main window, and the capture view reads them from
 * there, next to the panel's field list.
 */
#include "docketeer/workspace/fields/fields_binding.h"

#include <QFileDialog>

#include "docketeer/workspace/fields/field_def_form.h"
#include "docketeer/workspace/fields/field_input_form.h"
#include "docketeer/workspace/fields/search_form.h"
#include "docketeer/workspace/mainwindow/command_binders.h"
#include "docketeer/workspace/mainwindow/qt_shell.h"
#include "docketeer/workspace/mainwindow/tform1.h"
#include "docketeer/workspace/scanpanel/tform3.h"
#include "docketeer/workspace/startup/workspace.h"

namespace docketeer::workspace::fields {

namespace {

archive::TreeNode* SelectedNode(startup::Workspace& w) { return w.Form1() ? w.Form1()->Tree().Selected() : nullptr; }

}  // namespace

std::unique_ptr<TformFieldInput> MakeFieldInput(startup::Workspace& w) {
    FieldInputServices s;
    // The panel's constructor dereferences this, so the image manager has to exist before the
    // call.
    s.archive = w.ImageManager();
    s.ui = &w.Ui();
    // Read once here; the panel does not notice a reader that is set later.
    s.haveBarcodeReader = static_cast<bool>(w.Components().barcodeReader);
    s.selectedNode = [&w] { return SelectedNode(w); };
    s.flagsChanged = [&w](const docketeer::fields::BarcodeFlags& f) {
        if (mainwindow::TForm1* form = w.Form1()) {
            form->FHasBarcodeField = f.hasBarcodeField;
            form->FBarcodeFieldNotFirst = f.barcodeFieldNotFirst;
            form->FBarcodeFieldRequired = f.barcodeFieldRequired;
        }
    };
    return std::make_unique<TformFieldInput>(std::move(s));
}

std::unique_ptr<TFormSearch> MakeSearch(startup::Workspace& w) {
    SearchServices s;
    s.archive = w.ImageManager();
    s.selectedNode = [&w] { return SelectedNode(w); };
    s.selectNode = [&w](archive::TreeNode* node) {
        if (w.Form1()) w.Form1()->SelectNode(node);
    };
    // Read now and not through a callback: if the main window does not exist yet, the result form
    // gets no page area and floats.
    s.pageArea = w.Form1() ? w.Form1()->Panel3 : nullptr;
    s.ui = &w.Ui();
    return std::make_unique<TFormSearch>(std::move(s));
}

capture::BarcodeFields CaptureBarcodeFields(startup::Workspace& w) {
    capture::BarcodeFields b;
    TformFieldInput* input = w.formFieldInput();
    mainwindow::TForm1* form = w.Form1();
    // Both are needed, since the fields come from the panel and the flags from the main window.
    if (!input || !form) return b;
    b.fields = input->Fields();
    b.hasBarcodeField = form->FHasBarcodeField;
    b.barcodeFieldNotFirst = form->FBarcodeFieldNotFirst;
    return b;
}

void BindFieldCommands(mainwindow::TForm1& form, startup::Workspace& ws) {
    form.Bind("PMN_FILE_FIELDDEFINE", [&form, &ws] {
        archive::TImageManager* m = ws.ImageManager();
        if (!m) return;
        FieldDefServices s;
        s.archive = m;
        s.ui = &ws.Ui();
        s.appDir = ws.Paths().appDir;
        s.acquireSinglePage = [&ws]() -> DibHandle { return ws.Form3() ? ws.Form3()->AcquireSinglePage() : nullptr; };
        s.stopSinglePage = [&ws] {
            if (ws.Form3()) ws.Form3()->Rules().StopScan();
        };
        s.leaveSinglePage = [&ws] {
            if (ws.Form3()) ws.Form3()->Rules().LeaveSinglePage();
        };
        s.pickImageFile = [&form, &ws](const std::string& filter) {
            QFileDialog d(&form, QString(), QString(), QtFileFilter(filter));
            d.setFileMode(QFileDialog::ExistingFile);
            // A cancelled dialog gives an empty string; testing the list as well keeps front() off
            // an empty one.
            if (!mainwindow::ExecFileDialog(d, ws.Paths().SettingsPath()) || d.selectedFiles().isEmpty())
                return std::string();
            return d.selectedFiles().front().toStdString();
        };
        {
            TFormFieldDef designer(std::move(s), m->Shown().FCurTypeName, m->Shown().FCurTypeID, &form);
            designer.FormShow();
            designer.exec();
        }
        // Both panels read the definitions again, even for the same type.
        archive::TreeNode* node = SelectedNode(ws);
        // ForceReload on the entry panel only marks the definitions as stale, so the refresh has
        // to follow it. The search form's ForceReload does both.
        if (TformFieldInput* input = ws.formFieldInput()) {
            input->ForceReload();
            input->RefreshFieldInput(node);
        }
        if (TFormSearch* search = ws.FormSearch()) search->ForceReload(node);
    });
}

}  // namespace docketeer::workspace::fields
