/*
 * Takes the program from the display check to its exit status: 2 without a display, 1 when
 * start-up does not end in Ready, otherwise the event loop's result.
 */
#include "docketeer/workspace/startup/program_main_qt.h"

#include <cstdio>
#include <cstdlib>

#include "docketeer/workspace/mainwindow/qt_services.h"
#include "docketeer/workspace/mainwindow/tform1.h"
#include "docketeer/workspace/startup/workspace.h"

namespace docketeer::workspace::startup {

bool HasDisplay() {
    for (const char* v : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* s = std::getenv(v);
        // A variable set to an empty string counts as not set.
        if (s && *s) return true;
    }
    return false;
}

int ProgramMain(int argc, char** argv) {
    // Comes before the application object, because Qt aborts the process when it finds no usable
    // platform.
    if (!HasDisplay()) {
        std::fprintf(stderr,
                     "docketeer: no display to show the main window on (DISPLAY and WAYLAND_DISPLAY are not set).\n"
                     "Start it inside a desktop session, or set QT_QPA_PLATFORM (for example offscreen).\n");
        return 2;
    }
    // Declared in this order so that the workspace goes before the boxes,
    // the opener and the application it uses.
    mainwindow::DocketeerApplication app(argc, argv);
    mainwindow::QtMessageSink ui;
    mainwindow::QtDocumentOpener opener;
    app.SetErrorSink(&ui);
    Workspace workspace({&ui, &opener, DefaultComponentFactories()});
    const StartupReport report = RunStartup(workspace, ui);
    if (report.outcome != StartupOutcome::Ready) return 1;
    ui.SetOwner(workspace.Form1());
    workspace.Form1()->showMaximized();
    const int rc = app.exec();
    // Locals are destroyed in reverse order, Form1 with the workspace before `ui`, and `ui` before
    // `app`, so both pointers are cleared while their targets still exist.
    ui.SetOwner(nullptr);
    app.SetErrorSink(nullptr);
    return rc;
}

}  // namespace docketeer::workspace::startup
