// The start-up order and its failure policy, the first-start content of an
// empty archive, and the close and destroy order of the main window. The
// Qt program supplies the steps; the rules here decide their order and what
// happens when one fails.
#pragma once

#include <array>

#include "docketeer/store/archive/image_manager.h"
#include "docketeer/store/common/message_sink.h"

namespace docketeer::workspace::startup {

/// The forms created at start-up, in creation order; destroyed in reverse.
/// The workspace (workspace.h) keeps one member per name.
inline constexpr std::array<const char*, 10> kStartupForms = {
    "TForm1",          "TForm3",      "TForm5",        "TFormBrightContrast", "TFormConScan",
    "TformFieldInput", "TFormSearch", "TfrmShuqianGL", "TFormExport",         "TFormImgProcSetting"};
inline constexpr int kStartupFormCount = static_cast<int>(kStartupForms.size());

inline constexpr const char* kMsgNoDatabase = "档案数据库未能打开，程序无法启动。";

/// What start-up needs of the program around it.
class StartupHost {
public:
    virtual ~StartupHost() = default;
    /// AppDir, ArchiveRoot and the temp folder; false when the operator
    /// chose not to open the archive (nothing more is shown). May throw.
    virtual bool InitPaths() = 0;
    /// Signs in as "ADMIN"; false when the database is not open afterwards
    /// (the sign-in has shown its own message where it has one). May throw.
    virtual bool SignIn() = 0;
    /// Creates kStartupForms[index]; its creation handler runs now. May throw.
    virtual void CreateForm(int index) = 0;
    virtual void DestroyForm(int index) = 0;
};

enum class StartupOutcome { Ready, NoDatabase, Declined, Failed };

struct StartupReport {
    StartupOutcome outcome = StartupOutcome::Failed;
    int formsCreated = 0;
};

/// Paths, sign-in, then the ten forms, each created before the next. Paths
/// the operator chose not to open stop start-up without a message. Any
/// error is shown in one box (caption "错误") and stops start-up: no form
/// is made on a closed connection, and the forms made so far are destroyed
/// in reverse order, so no later code meets a missing form.
StartupReport RunStartup(StartupHost& host, common::MessageSink& ui);

/// Destroys the first `formsCreated` forms, the last created first.
void DestroyForms(StartupHost& host, int formsCreated);

/// An archive whose tree holds the root alone gets one file type, one
/// folder and one file with their default names. Returns the new file node
/// (to be selected), or null when the archive was not empty or a step
/// failed.
archive::TreeNode* CreateStarterContent(archive::TImageManager& manager);

/// The main window's close steps, in the order they must run. (Its
/// destruction is the workspace's: see workspace.h.)
class FrameTeardown {
public:
    virtual ~FrameTeardown() = default;
    virtual void DetachIdleAndHook() = 0;
    virtual void ClearPageList() = 0;
    virtual void CloseViewer() = 0;
    /// Search panel's close, pending index values, changed bookmarks.
    virtual void SavePanels() = 0;
    virtual void DetachBookmarkSelection() = 0;
};

/// Closing: handlers off, list emptied, viewer closed, panels saved, the
/// bookmark tree's selection handler detached.
void RunFormClose(FrameTeardown& t);

}  // namespace docketeer::workspace::startup
