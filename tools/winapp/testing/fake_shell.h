// Test doubles for the tools: a Shell that answers from a script and records
// every call, a temporary folder tree and a private registry root.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "winapp/shell.h"

namespace winapp::testing {

class FakeShell final : public Shell {
public:
    /// One line per call, in order: "box <text>", "open <file> <parameters>",
    /// "browse <title>".
    std::vector<std::wstring> log;
    /// Answers of the next message boxes; IDOK when empty.
    std::deque<int> boxAnswers;
    /// Answers of the next folder browsers; cancelled when empty.
    std::deque<std::optional<std::wstring>> browseAnswers;
    /// Runs on every shell start, after it is logged.
    std::function<void(const std::wstring& file, const std::wstring& parameters)> onOpen;
    std::map<int, std::wstring> knownFolders;
    HKEY machineKey = nullptr;
    std::wstring programDir;

    int ShowMessage(HWND, const std::wstring& text, const std::wstring&, UINT) override;
    std::optional<std::wstring> BrowseForFolder(HWND, const std::wstring& title) override;
    bool ShellOpen(const std::wstring& file, const std::wstring& parameters) override;
    std::optional<std::wstring> KnownFolder(int csidl) override;
    HKEY MachineKey() override { return machineKey; }
    std::wstring ProgramDir() override { return programDir; }
};

/// A fresh folder under %TEMP%, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::wstring& path() const { return path_; }
    /// path()\relative, with its folders created.
    std::wstring Folder(const std::wstring& relative) const;

private:
    std::wstring path_;
};

/// A key of its own under HKCU\Software\DocketeerTests, deleted at the end;
/// it stands in for HKEY_LOCAL_MACHINE.
class TestRegistryRoot {
public:
    TestRegistryRoot();
    ~TestRegistryRoot();
    TestRegistryRoot(const TestRegistryRoot&) = delete;
    TestRegistryRoot& operator=(const TestRegistryRoot&) = delete;
    HKEY key() const { return key_; }
    void SetString(const std::wstring& subkey, const std::wstring& name, const std::wstring& value);

private:
    std::wstring name_;
    HKEY key_ = nullptr;
};

/// Raw bytes in and out, so fixtures and golden files are compared exactly.
void WriteTextFile(const std::wstring& path, const std::string& text);
std::string ReadTextFile(const std::wstring& path);
bool FileExists(const std::wstring& path);
std::string Narrow(const std::wstring& text);

}  // namespace winapp::testing
