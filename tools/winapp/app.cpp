/*
 * Runs the program object, leaving the loop on WM_QUIT (0) or a GetMessageW error (-1).
 */
#include "winapp/app.h"

namespace winapp {

int RunApp(App& app) {
    if (app.InitInstance()) {
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return app.ExitInstance();
}

}  // namespace winapp
