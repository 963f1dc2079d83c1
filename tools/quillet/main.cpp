#include <windows.h>
#include <commctrl.h>

#include "quillet/quillet_dlg.h"
#include "winapp/app.h"
#include "winapp/shell.h"

namespace {

// The dialog is the whole program: it runs modally and the program ends with it.
class CQuilletApp : public winapp::App {
public:
    BOOL InitInstance() override {
        INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_WIN95_CLASSES};
        InitCommonControlsEx(&controls);
        quillet::CQuilletDlg dialog(shell_);
        dialog.DoModal();
        return FALSE;
    }

private:
    winapp::SystemShell shell_;
};

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    CQuilletApp app;
    return winapp::RunApp(app);
}
