#include "docketeer/workspace/startup/workspace.h"

#include <cerrno>
#include <cstring>
#include <type_traits>

#include "docketeer/store/capture/work_cleanup.h"
#include "docketeer/store/database/sign_in.h"
#include "docketeer/workspace/bookmarkpanel/bookmark_binding.h"
#include "docketeer/workspace/bookmarkpanel/tfrm_shuqian_gl.h"
#include "docketeer/workspace/exporting/export_dialog.h"
#include "docketeer/workspace/fields/field_input_form.h"
#include "docketeer/workspace/fields/fields_binding.h"
#include "docketeer/workspace/fields/search_form.h"
#include "docketeer/workspace/help/help_documents.h"
#include "docketeer/workspace/imageops/settings_dialog.h"
#include "docketeer/workspace/login/login_form.h"
#include "docketeer/workspace/mainwindow/tform1.h"
#include "docketeer/workspace/scanpanel/con_scan_dialog.h"
#include "docketeer/workspace/scanpanel/tform3.h"
#include "docketeer/workspace/shells/forms.h"
#include "docketeer/workspace/viewer/bright_contrast_dialog.h"
#include "docketeer/workspace/viewer/tform5.h"
#include "docketeer/workspace/viewer/viewer_binding.h"

namespace docketeer::workspace::startup {

// How one start-up form is made and freed.
struct Workspace::FormSlot {
    void (*create)(Workspace&);
    void (*destroy)(Workspace&);
};

template <auto Member, auto Make>
Workspace::FormSlot Workspace::Slot() {
    return {[](Workspace& w) {
                using Form = typename std::remove_reference_t<decltype(w.*Member)>::element_type;
                if constexpr (!std::is_same_v<decltype(Make), std::nullptr_t>)
                    w.*Member = Make(w);
                else if constexpr (std::is_constructible_v<Form, Workspace&>)
                    w.*Member = std::make_unique<Form>(w);
                else
                    w.*Member = std::make_unique<Form>();
            },
            [](Workspace& w) {
                // Nobody reaches a form that is being freed.
                auto form = std::move(w.*Member);
                form.reset();
            }};
}

// One row per name of kStartupForms, in the same order.
const Workspace::FormSlot* Workspace::FormSlots() {
    static const FormSlot table[kStartupFormCount] = {
        Slot<&Workspace::form1_>(),
        Slot<&Workspace::form3_, &Workspace::MakeScanPanel>(),
        Slot<&Workspace::form5_, &viewer::MakeForm5>(),
        Slot<&Workspace::formBrightContrast_, &viewer::MakeBrightContrast>(),
        Slot<&Workspace::formConScan_>(),
        Slot<&Workspace::formFieldInput_, &fields::MakeFieldInput>(),
        Slot<&Workspace::formSearch_, &fields::MakeSearch>(),
        Slot<&Workspace::frmShuqianGL_, &bookmarkpanel::MakeBookmarkPanel>(),
        Slot<&Workspace::formExport_, &Workspace::MakeExport>(),
        Slot<&Workspace::formImgProcSetting_, &viewer::MakeImgProcSetting>(),
    };
    return table;
}

// The scan panel on the archive model, the barcode reader and the main
// window's dialogs. The continuous-scan prompt is made after the panel and
// looked up when used.
std::unique_ptr<scanpanel::TForm3> Workspace::MakeScanPanel(Workspace& w) {
    scanpanel::TForm3Services s;
    s.archive = w.ImageManager();
    s.ui = &w.Ui();
    const auto& reader = w.Components().barcodeReader;
    s.reader = reader ? reader->Decoder() : nullptr;
    s.scanXmlPath = w.Paths().appDir + scanpanel::kScanXml;
    s.workDir = w.Paths().TempDir() + "/";
    s.settingsPath = w.Paths().SettingsPath();
    // Index fields for naming files from barcodes: the entry panel's.
    s.barcodeFields = [&w] { return fields::CaptureBarcodeFields(w); };
    s.hooks.cancelTreeRename = [&w] {
        if (w.Form1()) w.Form1()->CancelTreeRename();
    };
    s.hooks.scanRunning = [&w](bool running) {
        if (w.Form1()) w.Form1()->SetScanRunning(running);
    };
    s.hooks.chooseSource = [&w](const std::vector<capture::SourceInfo>& sources, int current) {
        return w.Form1() ? w.Form1()->ChooseSource(sources, current) : current;
    };
    s.hooks.continuousPrompt = [&w](bool autoStart, int seconds, int pages) {
        return w.FormConScan() && w.FormConScan()->Run(autoStart, seconds, pages);
    };
    s.hooks.focusedItem = [&w] { return w.Form1() ? w.Form1()->FocusedPageItem() : -1; };
    s.hooks.setFocusedItem = [&w](int i) {
        if (w.Form1()) w.Form1()->SetFocusedPageItem(i);
    };
    s.selectNode = [&w](archive::TreeNode* node) {
        if (w.Form1()) w.Form1()->SelectNode(node);
    };
    s.runCommand = [&w](const std::string& command) {
        if (w.Form1()) w.Form1()->RunCommand(command);
    };
    s.makeScanner = w.services_.factories.scanner;
    return std::make_unique<scanpanel::TForm3>(std::move(s));
}

// The export dialog keeps its options in the program folder; what it
// exports is set by the export command when it shows the dialog.
std::unique_ptr<indexing::exporter::TFormExport> Workspace::MakeExport(Workspace& w) {
    return std::make_unique<indexing::exporter::TFormExport>(w.Paths().appDir + indexing::exporter::kExportIniName);
}

Workspace::Workspace(WorkspaceServices services) : services_(std::move(services)), archiveLock_(*services_.lockSteps) {}

Workspace::~Workspace() {
    // The forms by their own order first, so that none is freed by Qt as
    // the child of one freed earlier.
    DestroyForms(*this, kStartupFormCount);
}

bool Workspace::InitPaths() {
    paths_ = database::LoadProgramPaths(Ui());
    // One program per archive: the recovery below, and the page journal's
    // when the archive model is made, would otherwise settle another
    // program's scan or page operation while it runs.
    using Lock = platform::fs::ProcessLock::Result;
    const Lock lock = archiveLock_.TryTake(paths_.LockPath());
    if (lock == Lock::kBusy) throw std::runtime_error(database::ArchiveInUseMessage(paths_.archiveRoot));
    // Where no lock can be taken at all (a file system that keeps none, a
    // root that takes no file), nothing keeps a second program out: the
    // operator, who may know that none runs, decides.
    if (lock == Lock::kFailed &&
        !Ui().Ask(database::ArchiveUnguardedQuestion(paths_.archiveRoot, std::strerror(errno))))
        return false;
    // A killed scan's work files are settled before anything reads a page.
    capture::SettleWorkFolder(paths_.TempDir() + "/", paths_.archiveRoot, Ui());
    // The guide and release notes the help menu opens; a folder that cannot
    // take them leaves the menu saying that they are missing.
    help::EnsureHelpDocuments(paths_.appDir);
    return true;
}

bool Workspace::SignIn() {
    login::TFormLogin form([this](const std::string& user, const std::string& password) {
        const database::SignInResult r = database::SignIn(connection_, paths_, user, password, Ui());
        if (r == database::SignInResult::Ok) currentUser_ = database::SignInName(user);
        return r;
    });
    form.User->setText(database::kAdminUser);
    form.Button1Click();
    return form.Result() == login::ModalResult::Ok && connection_.Connected();
}

void Workspace::CreateForm(int index) {
    if (index < 0 || index >= kStartupFormCount) return;
    if (index == 0) {
        // The main window's creation makes the components and the model
        // before the window itself, as the panels made after it read them.
        if (!connection_.Connected()) throw std::runtime_error("数据库未连接，无法创建主窗口。");
        components_ = CreateComponents(services_.factories, Ui());
        imageManager_ = std::make_unique<archive::TImageManager>(tree_, pageList_, connection_, Ui(), paths_);
    }
    FormSlots()[index].create(*this);
}

void Workspace::DestroyForm(int index) {
    if (index < 0 || index >= kStartupFormCount) return;
    FormSlots()[index].destroy(*this);
}

}  // namespace docketeer::workspace::startup
