// Bracken.dll: the entry point and the one export.
#include <windows.h>

#include "bracken/bracken.h"
#include "core/attach.h"
#include "core/library.h"

extern "C" __declspec(dllexport) ControlEntryTable* WINAPI ControlInterface(void) { return bracken::EntryTable(); }

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            return bracken::Attach(instance);
        case DLL_PROCESS_DETACH:
            bracken::Detach();
            return TRUE;
        default:
            return TRUE;
    }
}
