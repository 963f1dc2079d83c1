// The Qt program's entry: the application, the workspace built by the
// start-up, the main window shown maximised and the event loop.
#pragma once

namespace docketeer::workspace::startup {

/// No display to show a window on: neither a platform chosen through
/// QT_QPA_PLATFORM nor DISPLAY / WAYLAND_DISPLAY.
bool HasDisplay();

/// The program: start-up into one workspace, the main window shown
/// maximised, the event loop, then the workspace freed (its forms in
/// reverse order, then the archive model and the connection). Returns the
/// exit status (non-zero when start-up failed).
int ProgramMain(int argc, char** argv);

}  // namespace docketeer::workspace::startup
