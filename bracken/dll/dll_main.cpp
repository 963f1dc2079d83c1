// Bracken.dll: the entry point and the one export.
#include <windows.h>

#include <exception>

#include "bracken/bracken.h"
#include "core/attach.h"
#include "core/library.h"

extern "C" __declspec(dllexport) ControlEntryTable* WINAPI ControlInterface(void) { return bracken::EntryTable(); }

namespace {

// A thread's first exception makes its exception state with malloc (the
// runtime's thread-local storage is emulated); made here, a throw of a
// thread finds it ready when memory has already run out. Asking for the
// count of uncaught exceptions, which lives in that state, makes it; the
// answer is kept, or the compiler would drop the call.
void MakeExceptionState() {
    volatile int uncaught = std::uncaught_exceptions();
    static_cast<void>(uncaught);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            MakeExceptionState();
            return bracken::Attach(instance);
        case DLL_THREAD_ATTACH:
            MakeExceptionState();
            return TRUE;
        case DLL_PROCESS_DETACH:
            bracken::Detach();
            return TRUE;
        default:
            return TRUE;
    }
}
