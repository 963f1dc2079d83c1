// What the tree and page-list commands talk through besides message boxes:
// the clipboard, the file and folder dialogs, the tree pickers, the printer
// and the properties sheet's modal run. One object per main window, made
// by the first binder that asks for it; tests put fakes in its slots.
#pragma once

#include <QDialog>
#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "docketeer/store/database/shell.h"
#include "docketeer/workspace/mainwindow/qt_shell.h"
#include "docketeer/workspace/pagecmds/page_identity.h"
#include "docketeer/workspace/pagecmds/page_print.h"

namespace docketeer::workspace::mainwindow {
class TForm1;
}

namespace docketeer::pagecmds {

/// The format of the list's own page drags; its data is the run's drag token.
extern const char* const kPagesDragFormat;

/// The tree pickers TForm2 and TForm6.
class TargetPicker {
public:
    virtual ~TargetPicker() = default;
    /// Copy or move target (TForm1::PickTargetNode): mode 0 a folder or
    /// file, 1 a type or folder. The chosen node's absolute index, -1 when
    /// cancelled.
    virtual int PickTargetNode(int mode, const std::string& caption) = 0;
    /// Merge target for the file at `sourceIndex`: a file's absolute index
    /// and its placement (0..3), -1 when cancelled.
    virtual int PickMergeTarget(int sourceIndex, int& placement) = 0;
};

class CommandServices : public QObject {
    Q_OBJECT
public:
    explicit CommandServices(workspace::mainwindow::TForm1& form);
    /// The window's services, made at the first call.
    static CommandServices& Of(workspace::mainwindow::TForm1& form);

    workspace::mainwindow::QtFileClipboard clipboard;
    std::unique_ptr<database::FilePicker> files;
    std::unique_ptr<database::FolderPicker> folders;
    std::unique_ptr<TargetPicker> targets;
    std::unique_ptr<PagePrinter> printer;
    /// Delete with a selection rectangle in the viewer: the viewer's own
    /// page-image command clears that area. Set by the viewer.
    std::function<void()> clearViewerArea;
    /// Runs a modal form; true for OK.
    std::function<bool(QDialog&)> runDialog;

    /// Carried by the list's own page drags: only they are dropped.
    QByteArray dragToken;

    /// The pages this run last put on the clipboard, by identity, so a paste
    /// takes them wherever a renumbering put them, and the other pages of
    /// their folders then, so a paste never takes one of those for them.
    std::vector<std::string> clipboardPaths;
    std::vector<PageIdentity> clipboardIds;
    std::vector<PageIdentity> clipboardNeighbours;
};

}  // namespace docketeer::pagecmds
