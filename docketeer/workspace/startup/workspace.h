// The workspace: the one object start-up builds, owning everything the
// program keeps for a run. Forms reach each other, the paths, the
// connection and the archive model through it; nothing of this is
// program-wide.
//
// Members are declared in the order they are made, so they go in reverse:
// the forms, the last created first and the main window last (the panels
// still use the archive model while they are destroyed); then the archive
// model, the outside components and the database connection.
//
// To add a start-up form: its name in kStartupForms (program_main.h), a
// member below after the forms made before it, and its row in FormSlots()
// (workspace.cpp). A form that needs the workspace takes it in its
// constructor.
#pragma once

#include <memory>
#include <string>

#include "docketeer/store/archive/archive_tree.h"
#include "docketeer/store/archive/image_manager.h"
#include "docketeer/store/common/message_sink.h"
#include "docketeer/store/database/connection.h"
#include "docketeer/store/database/program_paths.h"
#include "docketeer/store/pagelist/page_list_model.h"
#include "docketeer/workspace/mainwindow/frame_settings.h"
#include "docketeer/workspace/startup/components.h"
#include "docketeer/workspace/startup/program_main.h"
#include "platform/fs/process_lock.h"

namespace docketeer::indexing::exporter {
class TFormExport;
}

namespace docketeer::workspace {
namespace mainwindow {
class TForm1;
}
namespace scanpanel {
class TForm3;
class TFormConScan;
}  // namespace scanpanel
namespace bookmarkpanel {
class TfrmShuqianGL;
}
namespace viewer {
class TForm5;
class TFormBrightContrast;
}  // namespace viewer
namespace fields {
class TformFieldInput;
class TFormSearch;
}  // namespace fields
}  // namespace docketeer::workspace
namespace docketeer::imageops {
class TFormImgProcSetting;
}

namespace docketeer::workspace::startup {

/// What the workspace is given by the program around it; each must outlive it.
struct WorkspaceServices {
    common::MessageSink* ui = nullptr;
    mainwindow::DocumentOpener* opener = nullptr;
    ComponentFactories factories;
    /// How the archive's lock is taken (tests play file systems without locks).
    const platform::fs::LockSteps* lockSteps = &platform::fs::SystemLockSteps();
};

class Workspace final : public StartupHost {
public:
    explicit Workspace(WorkspaceServices services);
    ~Workspace() override;
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    // ---- Start-up steps (RunStartup calls them in order) ----------------------
    /// The program folder and the archive root; creates the temp folder.
    /// Throws when another running program holds the archive; where no lock
    /// can be taken the operator is asked, and false is their "No".
    bool InitPaths() override;
    /// Signs in as "ADMIN" through the sign-in form, never shown.
    bool SignIn() override;
    /// Makes kStartupForms[index]; the main window's comes with the outside
    /// components and the archive model.
    void CreateForm(int index) override;
    void DestroyForm(int index) override;

    // ---- What the forms reach ---------------------------------------------------
    common::MessageSink& Ui() const { return *services_.ui; }
    mainwindow::DocumentOpener& Opener() const { return *services_.opener; }
    const database::ProgramPaths& Paths() const { return paths_; }
    database::Connection& Connection() { return connection_; }
    /// The signed-in user name, blanks around it removed.
    const std::string& CurrentUser() const { return currentUser_; }
    const startup::Components& Components() const { return components_; }
    archive::ArchiveTree& Tree() { return tree_; }
    pagelist::PageListModel& PageList() { return pageList_; }
    /// The archive model (FImageManager); null before the main window.
    archive::TImageManager* ImageManager() const { return imageManager_.get(); }

    mainwindow::TForm1* Form1() const { return form1_.get(); }
    scanpanel::TForm3* Form3() const { return form3_.get(); }
    viewer::TForm5* Form5() const { return form5_.get(); }
    viewer::TFormBrightContrast* FormBrightContrast() const { return formBrightContrast_.get(); }
    scanpanel::TFormConScan* FormConScan() const { return formConScan_.get(); }
    fields::TformFieldInput* formFieldInput() const { return formFieldInput_.get(); }
    fields::TFormSearch* FormSearch() const { return formSearch_.get(); }
    bookmarkpanel::TfrmShuqianGL* frmShuqianGL() const { return frmShuqianGL_.get(); }
    indexing::exporter::TFormExport* FormExport() const { return formExport_.get(); }
    imageops::TFormImgProcSetting* FormImgProcSetting() const { return formImgProcSetting_.get(); }

private:
    struct FormSlot;
    /// A row of FormSlots(): the form kept in `Member`, made by `Make`
    /// (else from the workspace, or from nothing).
    template <auto Member, auto Make = nullptr>
    static FormSlot Slot();
    static const FormSlot* FormSlots();
    static std::unique_ptr<scanpanel::TForm3> MakeScanPanel(Workspace& w);
    static std::unique_ptr<indexing::exporter::TFormExport> MakeExport(Workspace& w);

    WorkspaceServices services_;
    platform::fs::ProcessLock archiveLock_;  // held for the whole run, freed last
    database::ProgramPaths paths_;
    std::string currentUser_;
    database::Connection connection_;  // opened by the sign-in
    startup::Components components_;   // made with the main window, read by the scan panel
    archive::ArchiveTree tree_;
    pagelist::PageListModel pageList_;
    std::unique_ptr<archive::TImageManager> imageManager_;
    // The start-up forms, in creation order.
    std::unique_ptr<mainwindow::TForm1> form1_;
    std::unique_ptr<scanpanel::TForm3> form3_;
    std::unique_ptr<viewer::TForm5> form5_;
    std::unique_ptr<viewer::TFormBrightContrast> formBrightContrast_;
    std::unique_ptr<scanpanel::TFormConScan> formConScan_;
    std::unique_ptr<fields::TformFieldInput> formFieldInput_;
    std::unique_ptr<fields::TFormSearch> formSearch_;
    std::unique_ptr<bookmarkpanel::TfrmShuqianGL> frmShuqianGL_;
    std::unique_ptr<indexing::exporter::TFormExport> formExport_;
    std::unique_ptr<imageops::TFormImgProcSetting> formImgProcSetting_;
};

}  // namespace docketeer::workspace::startup
