// The export command: pending index values and bookmarks are saved first,
// then the export dialog is shown for the pages the list shows.
#include <QFileDialog>
#include <memory>

#include "docketeer/indexing/export/ocr_text_layer.h"
#include "docketeer/indexing/export/pdf_export.h"
#include "docketeer/indexing/pdf/pdf_document.h"
#include "docketeer/store/archive/catalog.h"
#include "docketeer/workspace/bookmarkpanel/tfrm_shuqian_gl.h"
#include "docketeer/workspace/exporting/export_dialog.h"
#include "docketeer/workspace/exporting/image_manager_archive.h"
#include "docketeer/workspace/fields/field_input_form.h"
#include "docketeer/workspace/imageops/settings_dialog.h"
#include "docketeer/workspace/mainwindow/command_binders.h"
#include "docketeer/workspace/mainwindow/qt_shell.h"
#include "docketeer/workspace/mainwindow/tform1.h"
#include "docketeer/workspace/shells/forms.h"
#include "docketeer/workspace/startup/workspace.h"

namespace docketeer::workspace::exporting {

namespace {

namespace ex = indexing::exporter;

// What one export needs beyond the dialog: the archive as it stands when
// the command runs, the OCR text layer and the PDF writer while the dialog
// is up.
struct ExportState {
    std::unique_ptr<ex::ImageManagerArchive> archive;
    std::unique_ptr<ex::OcrTextLayer> textLayer;
    indexing::pdf::StreamingPdfApi pdfApi;
    ex::PdfExporter pdf{pdfApi, nullptr};
};

std::string PickFolder(QWidget* parent, const std::string& settingsPath, const std::string& title) {
    std::string folder;
    mainwindow::QtFolderPicker(parent, settingsPath).Pick(title, "", folder);
    return folder;
}

}  // namespace

void MN_FILE_EXPORTClick(mainwindow::TForm1& form, startup::Workspace& ws) {
    archive::TImageManager* manager = ws.ImageManager();
    ex::TFormExport* dialog = ws.FormExport();
    if (!manager || !dialog) return;
    if (ws.formFieldInput()) ws.formFieldInput()->SavePendingOnClose();
    // The contents pages and the outline are made from the bookmark files
    // on disk: edits that could not be written would be missing from them.
    const std::string unsaved = ws.frmShuqianGL() ? ws.frmShuqianGL()->TrySaveFileBookmarks() : std::string();
    if (!unsaved.empty() && !ws.Ui().Ask(common::kCaptionQuestion, ex::UnsavedBookmarksQuestion(unsaved))) return;

    ExportState state;
    const archive::TreeNode* selected = manager->Tree().Selected();
    state.archive = std::make_unique<ex::ImageManagerArchive>(*manager, ws.Paths().archiveRoot, selected);
    ocr::OcrEngine* engine = ws.Components().ocrDocument ? ws.Components().ocrDocument->Engine() : nullptr;
    if (engine) state.textLayer = std::make_unique<ex::OcrTextLayer>(*engine);
    state.pdf.SetTextLayerSource(state.textLayer.get());

    ex::ExportServices services;
    services.archive = state.archive.get();
    services.pdf = &state.pdf;
    services.ui = &ws.Ui();
    services.pickFolder = [dialog, settings = ws.Paths().SettingsPath()](const std::string& title) {
        return PickFolder(dialog, settings, title);
    };
    // The language of the saved image-processing settings ("英文" or Chinese).
    services.ocrLanguage = [&ws] {
        return ws.FormImgProcSetting() ? ws.FormImgProcSetting()->Settings().OcrLanguageId() : ex::kOcrChinese;
    };
    dialog->SetServices(std::move(services));

    ex::ShowContext context;
    QAction* autoRotate = form.Action("MN_IMAGE_AUTOROTATE");
    context.autoRotateVisible = autoRotate && autoRotate->isVisible();
    context.ocrAvailable = ws.Components().ocrDocument != nullptr;
    context.sourceDir = manager->Shown().FShownNodeDir;
    context.folderSelected = archive::NodeKind(selected) == archive::kFolderKind;
    dialog->Prepare(context);
    dialog->exec();

    // Nothing of this export outlives it.
    dialog->SetServices({});
}

void BindExportCommands(mainwindow::TForm1& form, startup::Workspace& ws) {
    form.Bind("MN_FILE_EXPORT", [&form, &ws] { MN_FILE_EXPORTClick(form, ws); });
}

}  // namespace docketeer::workspace::exporting
