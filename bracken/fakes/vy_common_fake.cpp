// Fake "VyCommonLib.dll": the registry helper, answering the "Common Library"
// value from its switches (by default the common-service fake beside it).
#include <windows.h>

#include <cstring>
#include <string>

#include "core/outside.h"
#include "fakes/fake_log.h"
#include "fakes/fake_outside.h"

using namespace bracken;
using namespace bracken::fakes;

namespace {

// Imitates a registry helper without touching the registry: a caller gets the function table,
// opens a made-up key and reads one string from the control block. DllMain stores the module
// handle, fills the table and then calls Reset, which derives that string from the DLL's own
// folder. Calls are logged before the refusal switches are looked at.
FakeControl control;
CallLog callLog;
VyFunctionTable table;
HMODULE self;
// Only ever compared, to show in the log whether the caller passes back the key it was given.
HKEY openKey = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x4B0000));

void WINAPI Initialize() { callLog.Add("Initialize()"); }

LONG WINAPI OpenRegistryKey(HKEY root, LPCSTR subkey, REGSAM access, HKEY* key) {
    callLog.Add("OpenRegistryKey(%lx,%s,%lx)", static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(root)),
                subkey ? subkey : "(null)", static_cast<unsigned long>(access));
    // On refusal the caller's key is left unwritten.
    if (control.refuseKey) return ERROR_FILE_NOT_FOUND;
    *key = openKey;
    return 0;
}

int WINAPI QueryRegistryString(HKEY* key, LPSTR buffer, LPCSTR valueName, int bufferChars) {
    callLog.Add("QueryRegistryString(%s,%s,%d)", key && *key == openKey ? "key" : "other",
                valueName ? valueName : "(null)", bufferChars);
    if (control.refuseValue || !buffer || bufferChars <= 0) return 0;
    // Fills the buffer as far as it goes, like the real helper.
    size_t n = strnlen(control.registryValue, sizeof control.registryValue);
    // Counts the closing zero only if it fits: 5 characters into a buffer of 10 copy 6 bytes, but
    // 10 characters copy 10 bytes without a zero, and the answer is still 1.
    size_t copy = n < static_cast<size_t>(bufferChars) ? n + 1 : static_cast<size_t>(bufferChars);
    std::memcpy(buffer, control.registryValue, copy);
    return 1;
}

void WINAPI CloseRegistryKey(HKEY* key) {
    callLog.Add("CloseRegistryKey(%s)", key && *key == openKey ? "key" : "other");
}

int WINAPI ReadLog(char* buffer, int size) { return callLog.Read(buffer, size); }
void WINAPI ClearLog() { callLog.Clear(); }
// Fills both live-count slots of the shared control block, since this fake hands out no DIBs or
// bitmaps.
int WINAPI NoHandles() { return 0; }

void WINAPI Reset() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(self, path, MAX_PATH);
    std::string folder(path);
    // Keeps the trailing backslash. Without any backslash npos + 1 wraps to 0 and the folder
    // becomes empty.
    folder.resize(folder.find_last_of('\\') + 1);
    control = FakeControl{};
    control.Reset = Reset;
    control.ReadLog = ReadLog;
    control.ClearLog = ClearLog;
    control.LiveDibs = NoHandles;
    control.LiveBitmaps = NoHandles;
    // The service fake lives in the same folder, also for the export-less copy.
    if (folder.size() > 9 && folder.compare(folder.size() - 9, 9, "noexport\\") == 0) folder.resize(folder.size() - 9);
    // From "C:\t\noexport\" the folder has become "C:\t\", giving "C:\t\KvCommonService.dll".
    std::string service = folder + kFakeServiceName;
    // The last byte stays zero from the cleared control block, so a cut path is still terminated.
    std::strncpy(control.registryValue, service.c_str(), sizeof control.registryValue - 1);
    callLog.Clear();
}

}  // namespace

#ifndef FAKE_NO_EXPORT
extern "C" __declspec(dllexport) const VyFunctionTable* WINAPI UI_GetVyFunctionTable(void) {
    callLog.Add("UI_GetVyFunctionTable()");
    return control.nullTable ? nullptr : &table;
}
#endif

extern "C" __declspec(dllexport) FakeControl* WINAPI FakeVyControl(void) { return &control; }

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        // Must be set before Reset, which asks for this module's path.
        self = instance;
        table.Initialize = Initialize;
        table.OpenRegistryKey = OpenRegistryKey;
        table.QueryRegistryString = QueryRegistryString;
        table.CloseRegistryKey = CloseRegistryKey;
        Reset();
    }
    return TRUE;
}
