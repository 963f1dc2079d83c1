// The helper library "VyCommonLib.dll": the slots of its table that the
// library calls (byte offsets on i686: 112, 176, 180, 220).
#pragma once

#include <windows.h>

#include <cstddef>

namespace bracken {

struct VyFunctionTable {
    ULONG_PTR reserved0[28];
    int(WINAPI* QueryRegistryString)(HKEY* key, LPSTR buffer, LPCSTR valueName,
                                     int bufferChars);  // 112
    ULONG_PTR reserved29[15];
    LONG(WINAPI* OpenRegistryKey)(HKEY root, LPCSTR subkey, REGSAM access, HKEY* key);  // 176
    void(WINAPI* CloseRegistryKey)(HKEY* key);                                          // 180
    ULONG_PTR reserved46[9];
    void(WINAPI* Initialize)(void);  // 220
};
static_assert(offsetof(VyFunctionTable, QueryRegistryString) == 112 / 4 * sizeof(void*));
static_assert(offsetof(VyFunctionTable, OpenRegistryKey) == 176 / 4 * sizeof(void*));
static_assert(offsetof(VyFunctionTable, CloseRegistryKey) == 180 / 4 * sizeof(void*));
static_assert(offsetof(VyFunctionTable, Initialize) == 220 / 4 * sizeof(void*));

typedef const VyFunctionTable*(WINAPI* GetVyFunctionTableProc)(void);
typedef const struct CommonServiceTable*(WINAPI* CommonServiceProc)(void);

/// The names the library looks for.
inline constexpr char kHelperLibrary[] = "VyCommonLib.dll";
inline constexpr char kHelperExport[] = "UI_GetVyFunctionTable";
inline constexpr char kServiceExport[] = "CommonService";
inline constexpr char kServiceKey[] = "Software\\Korvane Corp\\Common Files";
inline constexpr char kServiceValue[] = "Common Library";
constexpr REGSAM kServiceKeyAccess = 0x20019;
/// The service version the library asks for, and the host version it accepts.
inline constexpr WORD kServiceVersion[4] = {0, 9, 1, 0};
inline constexpr WORD kLibraryVersion[4] = {0, 9, 1, 1};

}  // namespace bracken
