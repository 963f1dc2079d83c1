// The outside world of the tools, behind one interface: message boxes, the
// folder browser, shell starts, known folders, the machine registry root and
// the program folder. SystemShell is the real one; tests answer and record.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace winapp {

class Shell {
public:
    virtual ~Shell() = default;

    /// MessageBoxW; returns the button pressed (IDOK, IDCANCEL, ...).
    virtual int ShowMessage(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) = 0;
    /// Folder browser over file-system folders, nothing preselected; the chosen
    /// path without a trailing backslash, or nothing when cancelled.
    virtual std::optional<std::wstring> BrowseForFolder(HWND owner, const std::wstring& title) = 0;
    /// ShellExecute with the "open" verb; false when the start failed.
    virtual bool ShellOpen(const std::wstring& file, const std::wstring& parameters) = 0;
    /// A CSIDL folder without a trailing backslash, or nothing when unknown.
    virtual std::optional<std::wstring> KnownFolder(int csidl) = 0;
    /// HKEY_LOCAL_MACHINE; tests give a key of their own.
    virtual HKEY MachineKey() = 0;
    /// The program folder, the executable's, without a trailing backslash.
    virtual std::wstring ProgramDir() = 0;
};

class SystemShell final : public Shell {
public:
    int ShowMessage(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) override;
    std::optional<std::wstring> BrowseForFolder(HWND owner, const std::wstring& title) override;
    bool ShellOpen(const std::wstring& file, const std::wstring& parameters) override;
    std::optional<std::wstring> KnownFolder(int csidl) override;
    HKEY MachineKey() override { return HKEY_LOCAL_MACHINE; }
    std::wstring ProgramDir() override;
};

}  // namespace winapp
