/*
 * Connects the window's page commands to PageOperations. A command that changes files needs an
 * open archive, settles its options or refusal first, then runs the operation inside a
 * CommandFrame and keeps the report. The frame must be gone before Finish sets the selection and
 * shows the message, which is why each operation stands in its own block.
 */
#include "docketeer/workspace/pageops/pageops_binding.h"

#include <QApplication>
#include <QDesktopServices>
#include <QProgressBar>
#include <QStatusBar>

#include "docketeer/store/pagelist/page_list_model.h"
#include "docketeer/workspace/bookmarkpanel/tfrm_shuqian_gl.h"
#include "docketeer/workspace/mainwindow/command_binders.h"
#include "docketeer/workspace/mainwindow/page_list_widget.h"
#include "docketeer/workspace/mainwindow/tform1.h"
#include "docketeer/workspace/pageops/pageop_dialogs.h"
#include "docketeer/workspace/shells/forms.h"
#include "docketeer/workspace/startup/workspace.h"

namespace docketeer::pageops {

namespace {

// The frame of every page operation: a job of the window (kept alive,
// stoppable, the commands that change files off), thumbnails not drawn and
// list updates held while page files change; all undone however the
// operation ends.
class CommandFrame {
public:
    // The job starts in the initialiser list, before drawing and updates are switched off.
    explicit CommandFrame(workspace::mainwindow::TForm1& form) : form_(form), job_(form) {
        form_.PageList()->SetCustomDrawAttached(false);
        form_.PageList()->BeginUpdate();
    }
    // Undoes the constructor in reverse order. job_ is destroyed only after this body, so the list
    // is live again before the job ends.
    ~CommandFrame() {
        job_.Progress()->Hide();
        form_.PageList()->EndUpdate();
        form_.PageList()->SetCustomDrawAttached(true);
        form_.ListView1->viewport()->update();
    }
    // A copy would end the list update a second time.
    CommandFrame(const CommandFrame&) = delete;
    CommandFrame& operator=(const CommandFrame&) = delete;
    pages::Progress* Progress() { return job_.Progress(); }

private:
    workspace::mainwindow::TForm1& form_;
    workspace::mainwindow::TForm1::Job job_;
};

}  // namespace

// The form is the QObject parent and deletes this object with itself.
PageOpsCommands::PageOpsCommands(workspace::mainwindow::TForm1& form, workspace::startup::Workspace& ws)
    : QObject(&form), form_(form), ws_(ws) {
    setObjectName("PageOpsCommands");
    // Both actions are held in members, so they can be replaced without changing the handlers.
    // exec() blocks until the dialog closes, and only OK counts as true.
    runDialog = [](QDialog& d) { return d.exec() == QDialog::Accepted; };
    openLink = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

// Dereferences the image manager, so callers check it for null first. The result holds references
// to the archive and steps and is used at once, within one command.
PageOperations PageOpsCommands::Operations() { return PageOperations(*ws_.ImageManager(), *steps); }

// `positions` refer to the list after the operation. When empty, the current selection is left
// alone; otherwise it is replaced and the first new page is scrolled into view. The message comes
// last, when the list already shows the result.
void PageOpsCommands::Finish(const std::vector<int>& positions, const std::string& text) {
    pagelist::PageListModel* list = form_.PageList();
    if (!positions.empty()) {
        list->ClearSelection();
        for (int p : positions) list->SetSelected(p, true);
        list->MakeVisible(positions.front());
    }
    form_.ListView1->viewport()->update();
    form_.ListView1SelectItem();
    if (!text.empty()) ws_.Ui().Error(text);
}

void PageOpsCommands::MN_IMAGE_MERGEClick() {
    if (!ws_.ImageManager()) return;
    PageOpDialog dialog(PageOpSettings::Kind::Merge, ws_.Paths().SettingsPath(), &form_);
    if (!runDialog(dialog)) return;
    const PageOpSettings s = dialog.Settings();
    PageOpReport report;
    {
        CommandFrame frame(form_);
        // The selection is read only after the dialog has closed. The cast relies on the stored
        // option numbers being those of FileOption.
        report = Operations().Merge(form_.PageList()->SelectedIndices(), s.type, static_cast<FileOption>(s.fileOption),
                                    frame.Progress());
    }
    Finish(report.select, ReportText(report));
}

void PageOpsCommands::MN_IMAGE_DIVIDEClick() {
    if (!ws_.ImageManager()) return;
    PageOpDialog dialog(PageOpSettings::Kind::Divide, ws_.Paths().SettingsPath(), &form_);
    if (!runDialog(dialog)) return;
    const PageOpSettings s = dialog.Settings();
    PageOpReport report;
    {
        CommandFrame frame(form_);
        // The false is `forBook`: pages divided by this command are not turned first.
        report = Operations().Divide(form_.PageList()->SelectedIndices(), s.type, static_cast<FileOption>(s.fileOption),
                                     false, frame.Progress());
    }
    Finish(report.select, ReportText(report));
}

void PageOpsCommands::MN_EDIT_ORDERClick() {
    if (!ws_.ImageManager()) return;
    TFormOrder dialog(&form_);
    dialog.FPageCount = form_.PageList()->Count();
    if (!runDialog(dialog)) return;
    OrderReport report;
    {
        CommandFrame frame(form_);
        // Works on the whole shown file, whatever is selected.
        report = Operations().Order(dialog.Mode(), frame.Progress());
    }
    Finish({}, ReportText(report));
}

void PageOpsCommands::PMN_EDIT_MAKEBOOKClick() {
    if (!ws_.ImageManager()) return;
    // Asked before the frame exists, so a refusal neither starts a job nor freezes the list.
    if (const char* refusal = Operations().MakeBookRefusal()) {
        ws_.Ui().Error(refusal);
        return;
    }
    PageOperations::BookReport report;
    {
        CommandFrame frame(form_);
        report = Operations().MakeBook(frame.Progress());
    }
    std::string text = ReportText(report.divide);
    const std::string order = ReportText(report.order);
    // Dividing and ordering report separately; the line break is added only when both have
    // something to say.
    if (!order.empty()) text += (text.empty() ? "" : "\n") + order;
    Finish({}, text);
}

void PageOpsCommands::MN_HELP_ABOUTClick() {
    // Touches no page files, so it needs neither an archive nor a frame. The lambda reads openLink
    // when a link is used, so a later replacement takes effect.
    workspace::shells::TFormFlash box([this](const QUrl& url) { return openLink(url); }, &form_);
    runDialog(box);
}

void BindPageOpsCommands(workspace::mainwindow::TForm1& form, workspace::startup::Workspace& ws) {
    // Not a leak: the form owns the object through its QObject parent, so the bound lambdas may
    // keep the bare pointer.
    auto* c = new PageOpsCommands(form, ws);
    form.Bind("MN_IMAGE_MERGE", [c] { c->MN_IMAGE_MERGEClick(); });
    form.Bind("MN_IMAGE_DIVIDE", [c] { c->MN_IMAGE_DIVIDEClick(); });
    form.Bind("MN_EDIT_ORDER", [c] { c->MN_EDIT_ORDERClick(); });
    form.Bind("MN_EDIT_MAKEBOOK", [c] { c->PMN_EDIT_MAKEBOOKClick(); });
    form.Bind("MN_HELP_ABOUT", [c] { c->MN_HELP_ABOUTClick(); });
}

}  // namespace docketeer::pageops
