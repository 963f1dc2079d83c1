// The main window's e-mail command. BindMailCommands makes one MailCommands,
// a child of the main window named "MailCommands", removes copies of
// earlier hand-overs older than a day, and binds the command; tests find
// the object and give it their own launcher. Each command hands its pages
// over on a TMailtoThread of its own, as xdg-email may wait for the mail
// client; a hand-over that reached no mail program is reported.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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
    /// Runs xdg-email (or xdg-open) on the worker thread; tests answer.
    std::shared_ptr<Launcher> launcher = std::make_shared<SystemLauncher>();

private:
    std::string ArchiveRoot() const;

    workspace::mainwindow::TForm1& form_;
    workspace::startup::Workspace& ws_;
    // Outcomes of threads that end after this object are dropped.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

/// One hand-over off the user-interface thread: it copies the pages, runs
/// the launcher and ends; nothing waits for it. `done` then runs on the
/// user-interface thread with the outcome and the copies' folder.
class TMailtoThread {
public:
    static void Create(std::string archiveRoot, std::vector<MailAttachment> pages, std::shared_ptr<Launcher> launcher,
                       std::function<void(MailOutcome, const std::string& folder)> done);
};

}  // namespace docketeer::mail
