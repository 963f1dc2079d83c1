/*
 * Supplies the Qt-backed pickers, printer and modal runner that the page commands use, gathered in
 * one object parented to the main window. The first lookup builds it, and later lookups find it
 * again among the window's direct children by object name.
 */
#include "docketeer/workspace/pagecmds/command_services.h"

#include <QCoreApplication>

#include "docketeer/store/archive/archive_tree.h"
#include "docketeer/workspace/mainwindow/tform1.h"
#include "docketeer/workspace/startup/workspace.h"
#include "docketeer/workspace/treecmds/tree_forms.h"

namespace docketeer::pagecmds {

namespace {

class QtTargetPicker : public TargetPicker {
public:
    explicit QtTargetPicker(workspace::mainwindow::TForm1& form) : form_(form) {}
    int PickTargetNode(int mode, const std::string& caption) override {
        treecmds::TForm2 picker(*form_.TreeModel(), form_.Tree(), mode, &form_);
        picker.Label1->setText(QString::fromStdString(caption));
        return picker.exec() == QDialog::Accepted ? picker.SelectedIndex() : -1;
    }
    int PickMergeTarget(int sourceIndex, int& placement) override {
        treecmds::TForm6 picker(*form_.TreeModel(), form_.Tree(), sourceIndex, &form_);
        // Cancelling returns before `placement` is written, so the caller's value stays as it was.
        if (picker.exec() != QDialog::Accepted) return -1;
        placement = picker.Placement();
        return picker.SelectedIndex();
    }

private:
    workspace::mainwindow::TForm1& form_;
};

}  // namespace

CommandServices::CommandServices(workspace::mainwindow::TForm1& form) : QObject(&form) {
    // Must match the name Of() searches for; otherwise each call would build another set with its
    // own clipboard records and token.
    setObjectName("CommandServices");
    files = std::make_unique<workspace::mainwindow::QtFilePicker>(&form, form.Workspace().Paths().SettingsPath());
    folders = std::make_unique<workspace::mainwindow::QtFolderPicker>(&form, form.Workspace().Paths().SettingsPath());
    targets = std::make_unique<QtTargetPicker>(form);
    printer = std::make_unique<QtPagePrinter>(&form);
    runDialog = [](QDialog& d) { return d.exec() == QDialog::Accepted; };
    // Process id plus this object's address tells this window's drags from those of another
    // running instance, since a drop compares the whole token.
    dragToken = "pages-" + QByteArray::number(QCoreApplication::applicationPid()) + "-" +
                QByteArray::number(reinterpret_cast<quintptr>(this));
}

CommandServices& CommandServices::Of(workspace::mainwindow::TForm1& form) {
    if (auto* s = form.findChild<CommandServices*>("CommandServices", Qt::FindDirectChildrenOnly)) return *s;
    // Not leaked: the constructor passes the form as QObject parent, which deletes it.
    return *new CommandServices(form);
}

}  // namespace docketeer::pagecmds
