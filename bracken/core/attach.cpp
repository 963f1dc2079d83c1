/*
 * Brings the library up and takes it down around one shared LibraryState. Attach registers the
 * window classes, fills the entry table and then loads two outside libraries, the second from a
 * path that the first one reads out of the registry. When that loading fails, Attach returns FALSE
 * and leaves what it has set up in the state, where Detach finds it: each library handle is tested
 * before it is freed and cleared afterwards.
 */
#include "core/attach.h"

#include <commctrl.h>

#include "core/control_window.h"
#include "core/guard.h"
#include "core/library.h"
#include "core/records.h"
#include "core/text_helper.h"
#include "windows/main_window.h"

namespace bracken {

namespace {

ATOM RegisterOne(HINSTANCE module, const char* name, WNDPROC proc) {
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
    wc.lpfnWndProc = proc;
    // Holds the pointer to the window's record. Windows zeroes these bytes for a new window, so
    // one without a record yet reads as null.
    wc.cbWndExtra = kWindowExtraBytes;
    wc.hInstance = module;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    wc.lpszClassName = name;
    return RegisterClassExA(&wc);
}

// Steps 5 to 7: the helper library, the registry value naming the
// common-service library, and that library with its version check.
bool LoadOutsideLibraries(LibraryState& lib) {
    lib.helperLibrary = LoadLibraryA(kHelperLibrary);
    if (!lib.helperLibrary) return false;
    auto getTable = reinterpret_cast<GetVyFunctionTableProc>(
        reinterpret_cast<void*>(GetProcAddress(lib.helperLibrary, kHelperExport)));
    lib.helper = getTable ? getTable() : nullptr;
    if (!lib.helper) {
        // helper is still null here, and clearing the handle too lets the detach skip this
        // library.
        FreeLibrary(lib.helperLibrary);
        lib.helperLibrary = nullptr;
        return false;
    }
    lib.helper->Initialize();

    HKEY key = nullptr;
    if (lib.helper->OpenRegistryKey(HKEY_LOCAL_MACHINE, kServiceKey, kServiceKeyAccess, &key) != 0) {
        return false;  // nothing to close
    }
    char path[MAX_PATH] = {};
    // Only the answer 1 counts as a path read. The key is closed before that is tested, so it is
    // released on the failing way too.
    int read = lib.helper->QueryRegistryString(&key, path, kServiceValue, MAX_PATH);
    lib.helper->CloseRegistryKey(&key);
    // The helper may fill the whole buffer: never read past it.
    path[MAX_PATH - 1] = '\0';
    if (read != 1) return false;

    lib.serviceLibrary = LoadLibraryA(path);
    if (!lib.serviceLibrary) return false;
    auto getService = reinterpret_cast<CommonServiceProc>(
        reinterpret_cast<void*>(GetProcAddress(lib.serviceLibrary, kServiceExport)));
    if (!getService) return false;  // stays loaded until the detach
    const CommonServiceTable* service = getService();
    if (!service || service->CheckVersion(kServiceVersion) != 0) {
        // Freed here, so the detach neither releases nor frees it again.
        FreeLibrary(lib.serviceLibrary);
        lib.serviceLibrary = nullptr;
        return false;
    }
    lib.service = service;
    return true;
}

}  // namespace

ControlEntryTable* EntryTable() {
    static ControlEntryTable table;
    return &table;
}

BOOL Attach(HINSTANCE module) {
    LibraryState& lib = Library();
    lib.repeatDelayMs = kRepeatDelayMs;
    lib.repeatIntervalMs = kRepeatIntervalMs;
    lib.module = module;

    lib.controlAtom = RegisterOne(module, kControlClass, GuardedWindowProc<ControlWndProc>);
    lib.skinnedAtom = RegisterOne(module, kSkinnedClass, GuardedWindowProc<SkinnedWndProc>);
    lib.customAtom = RegisterOne(module, kCustomClass, GuardedWindowProc<CustomMainWndProc>);
    lib.ownerDrawAtom = RegisterOne(module, kOwnerDrawClass, GuardedWindowProc<OwnerDrawWndProc>);

    ControlEntryTable* table = EntryTable();
    table->Service = nullptr;
    FillEntryTable(table);
    // Every program that registers the same string gets the same number within a session. A
    // failure gives 0, which ControlWndProc keeps from matching WM_NULL.
    lib.privateMessage = RegisterWindowMessageA(kPrivateMessageName);

    if (!LoadOutsideLibraries(lib)) return FALSE;

    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    table->Service = lib.service;
    // Made last, so an attach that fails before this point creates none.
    if (!lib.textHelper) lib.textHelper = new CTextHelper();
    return TRUE;
}

void Detach() {
    LibraryState& lib = Library();
    for (const char* name : {kControlClass, kSkinnedClass, kCustomClass, kOwnerDrawClass}) {
        UnregisterClassA(name, lib.module);
    }
    lib.controlAtom = lib.skinnedAtom = lib.customAtom = lib.ownerDrawAtom = 0;
    EntryTable()->Service = nullptr;
    // Release runs code inside the service library, so it has to come before FreeLibrary. The
    // pointer is cleared below, which keeps a second call from releasing again.
    if (lib.serviceLibrary) {
        // A table was obtained only when the version check passed.
        if (lib.service) lib.service->Release();
        FreeLibrary(lib.serviceLibrary);
    }
    lib.serviceLibrary = nullptr;
    lib.service = nullptr;
    if (lib.helperLibrary) {
        lib.helper = nullptr;
        FreeLibrary(lib.helperLibrary);
    }
    lib.helperLibrary = nullptr;
    lib.helper = nullptr;
    delete lib.textHelper;
    lib.textHelper = nullptr;
    lib.mainRecords.clear();
}

}  // namespace bracken
