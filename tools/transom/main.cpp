/*
 * Runs the settings installer on the system shell, declared first to outlive the application.
 */
#include <windows.h>

#include "transom/transom_app.h"
#include "winapp/shell.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    winapp::SystemShell shell;
    transom::CTransomApp app(shell);
    return winapp::RunApp(app);
}
