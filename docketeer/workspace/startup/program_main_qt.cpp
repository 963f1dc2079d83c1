#include "docketeer/workspace/startup/program_main_qt.h"

#include <cstdio>
#include <cstdlib>

#include "docketeer/store/database/globals.h"
#include "docketeer/store/database/sign_in.h"
#include "docketeer/workspace/login/login_form.h"
#include "docketeer/workspace/mainwindow/qt_services.h"
#include "docketeer/workspace/mainwindow/tform1.h"
#include "docketeer/workspace/scanpanel/con_scan_dialog.h"
#include "docketeer/workspace/scanpanel/tform3.h"
#include "docketeer/workspace/shells/forms.h"

namespace docketeer::workspace::startup {

scanpanel::TForm3* Form3 = nullptr;
shells::TForm5* Form5 = nullptr;
shells::TFormBrightContrast* FormBrightContrast = nullptr;
scanpanel::TFormConScan* FormConScan = nullptr;
shells::TformFieldInput* formFieldInput = nullptr;
shells::TFormSearch* FormSearch = nullptr;
shells::TfrmShuqianGL* frmShuqianGL = nullptr;
shells::TFormExport* FormExport = nullptr;
shells::TFormImgProcSetting* FormImgProcSetting = nullptr;

using mainwindow::Form1;

void QtStartupHost::InitPaths() { database::InitPaths(ui_); }

bool QtStartupHost::SignIn() {
    // The sign-in form is never shown at start-up: it signs in as "ADMIN"
    // with no password and is freed.
    login::TFormLogin form(
        [this](const std::string& user, const std::string& password) { return database::SignIn(user, password, ui_); });
    form.User->setText(database::kAdminUser);
    form.Button1Click();
    return form.Result() == login::ModalResult::Ok && database::DbConnection && database::DbConnection->Connected();
}

namespace {

// The scan panel on the main window's archive, reader and dialogs. The
// continuous-scan prompt is created after the panel and looked up when used.
scanpanel::TForm3* MakeScanPanel(common::MessageSink& ui) {
    scanpanel::TForm3Services s;
    s.archive = Form1->FImageManager();
    s.ui = &ui;
    const auto& reader = Form1->Components().barcodeReader;
    s.reader = reader ? reader->Decoder() : nullptr;
    const database::ProgramPaths& paths = database::GlobalPaths();
    s.scanXmlPath = paths.appDir + scanpanel::kScanXml;
    s.workDir = paths.TempDir() + "/";
    s.settingsPath = paths.SettingsPath();
    // Index fields for naming files from barcodes come from the index panel;
    // until it provides them there are none and the flags stay false.
    s.barcodeFields = [] {
        capture::BarcodeFields f;
        f.hasBarcodeField = false;
        return f;
    };
    s.hooks.cancelTreeRename = [] {
        if (Form1) Form1->CancelTreeRename();
    };
    s.hooks.scanRunning = [](bool running) {
        if (Form1) Form1->SetScanRunning(running);
    };
    s.hooks.chooseSource = [](const std::vector<capture::SourceInfo>& sources, int current) {
        return Form1 ? Form1->ChooseSource(sources, current) : current;
    };
    s.hooks.continuousPrompt = [](bool autoStart, int seconds) {
        return FormConScan && FormConScan->Run(autoStart, seconds);
    };
    s.hooks.focusedItem = [] { return Form1 ? Form1->FocusedPageItem() : -1; };
    s.hooks.setFocusedItem = [](int i) {
        if (Form1) Form1->SetFocusedPageItem(i);
    };
    s.selectNode = [](archive::TreeNode* node) {
        if (Form1) Form1->SelectNode(node);
    };
    return new scanpanel::TForm3(std::move(s));
}

}  // namespace

void QtStartupHost::CreateForm(int index) {
    switch (index) {
        case 0: Form1 = new mainwindow::TForm1({&ui_, &opener_, factories_}); break;
        case 1: Form3 = MakeScanPanel(ui_); break;
        case 2: Form5 = new shells::TForm5(); break;
        case 3: FormBrightContrast = new shells::TFormBrightContrast(); break;
        case 4: FormConScan = new scanpanel::TFormConScan(); break;
        case 5: formFieldInput = new shells::TformFieldInput(); break;
        case 6: FormSearch = new shells::TFormSearch(); break;
        case 7: frmShuqianGL = new shells::TfrmShuqianGL(); break;
        case 8: FormExport = new shells::TFormExport(); break;
        case 9: FormImgProcSetting = new shells::TFormImgProcSetting(); break;
        default: break;
    }
}

namespace {
template <class T>
void Free(T*& form) {
    T* f = form;
    form = nullptr;  // nobody reaches a form that is being freed
    delete f;
}
}  // namespace

void QtStartupHost::DestroyForm(int index) {
    switch (index) {
        case 0: Free(Form1); break;
        case 1: Free(Form3); break;
        case 2: Free(Form5); break;
        case 3: Free(FormBrightContrast); break;
        case 4: Free(FormConScan); break;
        case 5: Free(formFieldInput); break;
        case 6: Free(FormSearch); break;
        case 7: Free(frmShuqianGL); break;
        case 8: Free(FormExport); break;
        case 9: Free(FormImgProcSetting); break;
        default: break;
    }
}

bool HasDisplay() {
    for (const char* v : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* s = std::getenv(v);
        if (s && *s) return true;
    }
    return false;
}

int ProgramMain(int argc, char** argv) {
    if (!HasDisplay()) {
        std::fprintf(stderr,
                     "docketeer: no display to show the main window on (DISPLAY and WAYLAND_DISPLAY are not set).\n"
                     "Start it inside a desktop session, or set QT_QPA_PLATFORM (for example offscreen).\n");
        return 2;
    }
    mainwindow::DocketeerApplication app(argc, argv);
    mainwindow::QtMessageSink ui;
    mainwindow::QtDocumentOpener opener;
    app.SetErrorSink(&ui);
    QtStartupHost host(ui, opener, DefaultComponentFactories());
    StartupReport report = RunStartup(host, ui);
    if (report.outcome != StartupOutcome::Ready) return 1;
    ui.SetOwner(Form1);
    Form1->showMaximized();
    int rc = app.exec();
    ui.SetOwner(nullptr);
    DestroyForms(host, report.formsCreated);
    return rc;
}

}  // namespace docketeer::workspace::startup
