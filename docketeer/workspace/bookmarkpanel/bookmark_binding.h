// How the bookmark panel joins the workspace: made at start-up over the
// main window (BindBookmarkCommands, in command_binders.h, adds its menu).
#pragma once

#include <memory>

namespace docketeer::workspace::startup {
class Workspace;
}

namespace docketeer::workspace::bookmarkpanel {

class TfrmShuqianGL;

/// The panel on the main window, which must exist and outlive it.
std::unique_ptr<TfrmShuqianGL> MakeBookmarkPanel(startup::Workspace& w);

}  // namespace docketeer::workspace::bookmarkpanel
