// The main window's e-mail command. BindMailCommands makes one MailCommands,
// a child of the main window named "MailCommands", removes copies of
// earlier hand-overs older than a day, and binds the command; tests find
// the object and give it their own launcher.
#pragma once

#include <QObject>

#include "docketeer/indexing/mail/mail_sender.h"

namespace docketeer::workspace::mainwindow {
class TForm1;
}
namespace docketeer::workspace::startup {
class Workspace;
}

namespace docketeer::mail {

class MailCommands : public QObject {
    Q_OBJECT
public:
    MailCommands(workspace::mainwindow::TForm1& form, workspace::startup::Workspace& ws);
    /// The selected pages, in list order, as attachments named by their
    /// captions and extensions; nothing without a selected page.
    void MN_FILE_EMAILClick();
    /// Removes the copies of hand-overs older than a day (at start-up).
    void RemoveOldCopies();
    /// Starts xdg-email (or xdg-open); tests answer.
    Launcher* launcher = &system_;

private:
    std::string ArchiveRoot() const;

    workspace::mainwindow::TForm1& form_;
    workspace::startup::Workspace& ws_;
    SystemLauncher system_;
};

}  // namespace docketeer::mail
