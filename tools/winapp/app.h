// The small application/dialog layer the tools are written on.
//
// Texts: the tools use the W API only. Sources are UTF-8 and their Chinese
// texts are L"" literals (UTF-16 after compilation); resource scripts declare
// #pragma code_page(65001). Nothing depends on the system's ANSI code page.
#pragma once

#include <windows.h>

namespace winapp {

/// The program object: RunApp calls InitInstance once, and runs a message loop
/// only when it returns true (both tools do all their work inside it).
class App {
public:
    virtual ~App() = default;
    virtual BOOL InitInstance() = 0;
    virtual int ExitInstance() { return 0; }
};

int RunApp(App& app);

}  // namespace winapp
