// The commands each area of the program adds to the main window. A binder
// sets its handlers through TForm1::Bind when the window is made; state it
// needs for the run lives in an object parented to the window. Handlers
// reach the other forms through the workspace when they run.
#pragma once

namespace docketeer::workspace::startup {
class Workspace;
}

namespace docketeer::workspace::mainwindow {

class TForm1;
using CommandBinder = void (*)(TForm1&, startup::Workspace&);

}  // namespace docketeer::workspace::mainwindow

namespace docketeer::workspace::scanpanel {
/// The scan menu: clicks the scan panel's buttons.
void BindScanCommands(mainwindow::TForm1& form, startup::Workspace& ws);
}  // namespace docketeer::workspace::scanpanel

namespace docketeer::workspace::fields {
/// The index-field designer of the tree's pop-up menu.
void BindFieldCommands(mainwindow::TForm1& form, startup::Workspace& ws);
}  // namespace docketeer::workspace::fields

namespace docketeer::workspace::bookmarkpanel {
/// The bookmark menu: adding bookmarks and the two bookmark editors.
void BindBookmarkCommands(mainwindow::TForm1& form, startup::Workspace& ws);
}  // namespace docketeer::workspace::bookmarkpanel

namespace docketeer::workspace::exporting {
/// The export command: saves pending work, then shows the export dialog.
void BindExportCommands(mainwindow::TForm1& form, startup::Workspace& ws);
}  // namespace docketeer::workspace::exporting

namespace docketeer::treecmds {
/// New, rename, delete, properties and the tree's in-place editing.
void BindTreeCommands(workspace::mainwindow::TForm1& form, workspace::startup::Workspace& ws);
}  // namespace docketeer::treecmds

namespace docketeer::pagecmds {
/// Selection, clipboard, copy/move/merge to, import, print and the list's
/// drag and drop.
void BindPageCommands(workspace::mainwindow::TForm1& form, workspace::startup::Workspace& ws);
}  // namespace docketeer::pagecmds

namespace docketeer::pageops {
/// Merge, divide, page order, make-book and the About box.
void BindPageOpsCommands(workspace::mainwindow::TForm1& form, workspace::startup::Workspace& ws);
}  // namespace docketeer::pageops

namespace docketeer::magnifier {
/// The tool modes and the magnifier on the page list.
void BindMagnifierCommands(workspace::mainwindow::TForm1& form, workspace::startup::Workspace& ws);
}  // namespace docketeer::magnifier

namespace docketeer::mail {
/// The e-mail command; copies of earlier hand-overs are removed at start-up.
void BindMailCommands(workspace::mainwindow::TForm1& form, workspace::startup::Workspace& ws);
}  // namespace docketeer::mail

namespace docketeer::workspace::viewer {
/// The single-page view, zoom, navigation, undo and reload, and the
/// page-image commands.
void BindViewerCommands(mainwindow::TForm1& form, startup::Workspace& ws);
}  // namespace docketeer::workspace::viewer
