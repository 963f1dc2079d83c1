/*
 * Runs start-up as a fixed sequence of calls on a StartupHost and undoes the forms already made
 * when a step throws. It also fixes the order of the close steps and fills an empty archive. It
 * uses only abstract interfaces for the host and the window, so a fake can stand in for them.
 */
#include "docketeer/workspace/startup/program_main.h"

#include <exception>

namespace docketeer::workspace::startup {

void DestroyForms(StartupHost& host, int formsCreated) {
    for (int i = formsCreated - 1; i >= 0; --i) {
        try {
            host.DestroyForm(i);
        } catch (...) {
            // one form's teardown must not keep the others alive
        }
    }
}

StartupReport RunStartup(StartupHost& host, common::MessageSink& ui) {
    StartupReport r;
    try {
        if (!host.InitPaths()) {
            r.outcome = StartupOutcome::Declined;
            return r;
        }
        if (!host.SignIn()) {
            ui.Error(kMsgNoDatabase);
            r.outcome = StartupOutcome::NoDatabase;
            return r;
        }
        // The count rises only after CreateForm returns. If index 3 throws, formsCreated is 3 and
        // DestroyForms takes down 2, 1 and 0, leaving out the form that failed.
        for (; r.formsCreated < kStartupFormCount; ++r.formsCreated) host.CreateForm(r.formsCreated);
        r.outcome = StartupOutcome::Ready;
        return r;
    } catch (const std::exception& e) {
        ui.Error(e.what());
    } catch (...) {
        ui.Error("未知错误");
    }
    DestroyForms(host, r.formsCreated);
    r.formsCreated = 0;
    r.outcome = StartupOutcome::Failed;
    return r;
}

archive::TreeNode* CreateStarterContent(archive::TImageManager& manager) {
    archive::TreeNode* root = manager.Tree().Root();
    if (!root || root->Count() != 0) return nullptr;
    archive::TreeNode* type = manager.NewFileType(true);
    if (!type) return nullptr;
    archive::TreeNode* folder = manager.NewFolder(type, "", true);
    if (!folder) return nullptr;
    return manager.NewFile(folder, "", true, false);
}

void RunFormClose(FrameTeardown& t) {
    t.DetachIdleAndHook();
    t.ClearPageList();
    t.CloseViewer();
    t.SavePanels();
    t.DetachBookmarkSelection();
}

}  // namespace docketeer::workspace::startup
