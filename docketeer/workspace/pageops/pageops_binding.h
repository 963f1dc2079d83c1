// The main window's merge, divide, page-order and make-book commands and its
// About box. BindPageOpsCommands makes one PageOpsCommands, a child of the
// main window named "PageOpsCommands", and binds its handlers; tests find it
// there and answer its dialogs, links and file steps.
#pragma once

#include <QObject>
#include <QUrl>
#include <functional>
#include <string>
#include <vector>

#include "docketeer/workspace/pageops/page_operations.h"

class QDialog;

namespace docketeer::workspace::mainwindow {
class TForm1;
}
namespace docketeer::workspace::startup {
class Workspace;
}

namespace docketeer::pageops {

class PageOpsCommands : public QObject {
    Q_OBJECT
public:
    PageOpsCommands(workspace::mainwindow::TForm1& form, workspace::startup::Workspace& ws);

    void MN_IMAGE_MERGEClick();
    void MN_IMAGE_DIVIDEClick();
    void MN_EDIT_ORDERClick();
    void PMN_EDIT_MAKEBOOKClick();
    void MN_HELP_ABOUTClick();

    // ---- What tests answer ----------------------------------------------------------
    /// Shows an option dialog modally; true for OK.
    std::function<bool(QDialog&)> runDialog;
    /// Opens a web or mail link with the desktop's program.
    std::function<bool(const QUrl&)> openLink;
    /// Writes the new pages.
    const platform::fs::FileSteps* steps = &platform::fs::SystemFileSteps();

private:
    PageOperations Operations();
    /// Selects `positions`, tells the frame, and shows `text` when there is one.
    void Finish(const std::vector<int>& positions, const std::string& text);

    workspace::mainwindow::TForm1& form_;
    workspace::startup::Workspace& ws_;
};

}  // namespace docketeer::pageops
