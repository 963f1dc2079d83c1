/*
 * Implements the shell services on the real system. Failed or cancelled folder lookups come back
 * as an empty optional, and successful ones carry no trailing separator, so callers append "\name"
 * directly.
 */
#include "winapp/shell.h"

#include <shellapi.h>
#include <shlobj.h>

#include <vector>

#include "winapp/files.h"

namespace winapp {

int SystemShell::ShowMessage(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) {
    return MessageBoxW(owner, text.c_str(), caption.c_str(), type);
}

std::optional<std::wstring> SystemShell::BrowseForFolder(HWND owner, const std::wstring& title) {
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    BROWSEINFOW info = {};
    info.hwndOwner = owner;
    info.lpszTitle = title.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    std::optional<std::wstring> chosen;
    if (PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&info)) {
        wchar_t path[MAX_PATH] = {};
        if (SHGetPathFromIDListW(list, path)) chosen = WithoutTrailingSlash(path);
        // The shell allocates the item list and the caller must free it, even when it has no file
        // system path.
        CoTaskMemFree(list);
    }
    // Only a successful CoInitializeEx, S_FALSE included, needs a matching CoUninitialize.
    if (SUCCEEDED(com)) CoUninitialize();
    return chosen;
}

bool SystemShell::ShellOpen(const std::wstring& file, const std::wstring& parameters) {
    HINSTANCE result = ShellExecuteW(nullptr, L"open", file.c_str(), parameters.empty() ? nullptr : parameters.c_str(),
                                     nullptr, SW_SHOWNORMAL);
    // ShellExecuteW reports success as a value above 32. It does not wait for the program to
    // finish.
    return reinterpret_cast<INT_PTR>(result) > 32;
}

std::optional<std::wstring> SystemShell::KnownFolder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) {
        return std::nullopt;
    }
    return WithoutTrailingSlash(path);
}

std::wstring SystemShell::ProgramDir() {
    std::vector<wchar_t> exe(MAX_PATH);
    // A result equal to the buffer size means the path was cut off, so the buffer doubles, 260 to
    // 520 and so on.
    while (GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size())) >= exe.size()) {
        exe.resize(exe.size() * 2);
    }
    std::wstring path = exe.data();
    return path.substr(0, path.find_last_of(L"\\/"));
}

}  // namespace winapp
