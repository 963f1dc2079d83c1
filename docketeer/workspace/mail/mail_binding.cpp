/*
 * Hands the selected pages to the mail program without blocking the window. The command collects
 * paths and names on the user-interface thread, a detached thread does the sending, and the
 * outcome comes back as a queued call. The thread touches neither the form nor the workspace, so
 * what it needs is gathered before it starts.
 */
#include "docketeer/workspace/mail/mail_binding.h"

#include <QCoreApplication>
#include <thread>

#include "docketeer/store/pagelist/page_list_model.h"
#include "docketeer/workspace/mainwindow/command_binders.h"
#include "docketeer/workspace/mainwindow/tform1.h"
#include "docketeer/workspace/startup/workspace.h"

namespace docketeer::mail {

MailCommands::MailCommands(workspace::mainwindow::TForm1& form, workspace::startup::Workspace& ws)
    : QObject(&form), form_(form), ws_(ws) {
    setObjectName("MailCommands");
}

// Ends a non-empty root with exactly one added slash when it has none; an empty root stays empty,
// so callers test for that themselves.
std::string MailCommands::ArchiveRoot() const {
    std::string root = ws_.Paths().archiveRoot;
    if (!root.empty() && root.back() != '/') root += '/';
    return root;
}

void MailCommands::RemoveOldCopies() {
    // Without an archive root the folder would be relative to wherever the
    // program was started.
    if (!ws_.Paths().archiveRoot.empty()) MailSender(ArchiveRoot(), *launcher).RemoveOldCopies();
}

void MailCommands::MN_FILE_EMAILClick() {
    if (!ws_.ImageManager() || ws_.Paths().archiveRoot.empty()) return;
    const pagelist::PageListModel& list = *form_.PageList();
    std::vector<MailAttachment> pages;
    for (int i : list.SelectedIndices())
        pages.push_back(
            {ws_.ImageManager()->PagePath(i), list.Item(i).Caption + list.Item(i).Sub(pagelist::kSubExtension)});
    if (pages.empty()) return;
    common::MessageSink* ui = &ws_.Ui();
    // The callback holds this instead of the object itself. It expires with MailCommands, and a
    // late outcome then shows no box.
    std::weak_ptr<bool> alive = alive_;
    TMailtoThread::Create(ArchiveRoot(), std::move(pages), launcher,
                          [ui, alive](MailOutcome outcome, const std::string& folder) {
                              // An empty message means there is nothing to tell the operator.
                              const std::string message = MailOutcomeMessage(outcome, folder);
                              if (!message.empty() && alive.lock()) ui->Error(message);
                          });
}

void TMailtoThread::Create(std::string archiveRoot, std::vector<MailAttachment> pages,
                           std::shared_ptr<Launcher> launcher,
                           std::function<void(MailOutcome, const std::string& folder)> done) {
    // The closure owns everything it uses, since the caller returns at once. Its shared launcher
    // outlives the sender that refers to it, even if MailCommands gets another launcher meanwhile.
    std::thread([root = std::move(archiveRoot), pages = std::move(pages), launcher = std::move(launcher),
                 done = std::move(done)] {
        MailSender sender(root, *launcher);
        const MailOutcome outcome = sender.Send(pages);
        // The report goes to the user-interface thread; a program that is
        // closing drops it.
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [done, outcome, folder = sender.LastFolder()] { done(outcome, folder); }, Qt::QueuedConnection);
    }).detach();
}

void BindMailCommands(workspace::mainwindow::TForm1& form, workspace::startup::Workspace& ws) {
    // The form is the QObject parent and deletes it, so the raw pointer in the bound handler needs
    // no delete here.
    auto* c = new MailCommands(form, ws);
    c->RemoveOldCopies();
    form.Bind("MN_FILE_EMAIL", [c] { c->MN_FILE_EMAILClick(); });
}

}  // namespace docketeer::mail
