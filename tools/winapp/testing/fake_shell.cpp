#include "winapp/testing/fake_shell.h"

#include <atomic>

#include "winapp/files.h"

namespace winapp::testing {

namespace {

std::wstring UniqueName() {
    static std::atomic<int> counter{0};
    return L"dk" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(GetTickCount()) + L"_" +
           std::to_wstring(counter++);
}

void RemoveTree(const std::wstring& dir) {
    for (const std::wstring& name : ListFolder(dir, L"*", Entries::kAll)) {
        std::wstring path = dir + L"\\" + name;
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (IsFolder(path)) {
            RemoveTree(path);
        } else {
            DeleteFileW(path.c_str());
        }
    }
    RemoveDirectoryW(dir.c_str());
}

}  // namespace

int FakeShell::ShowMessage(HWND, const std::wstring& text, const std::wstring&, UINT) {
    log.push_back(L"box " + text);
    if (boxAnswers.empty()) return IDOK;
    int answer = boxAnswers.front();
    boxAnswers.pop_front();
    return answer;
}

std::optional<std::wstring> FakeShell::BrowseForFolder(HWND, const std::wstring& title) {
    log.push_back(L"browse " + title);
    if (browseAnswers.empty()) return std::nullopt;
    auto answer = browseAnswers.front();
    browseAnswers.pop_front();
    return answer;
}

bool FakeShell::ShellOpen(const std::wstring& file, const std::wstring& parameters) {
    log.push_back(L"open " + file + L" " + parameters);
    if (onOpen) onOpen(file, parameters);
    return true;
}

std::optional<std::wstring> FakeShell::KnownFolder(int csidl) {
    auto found = knownFolders.find(csidl);
    if (found == knownFolders.end()) return std::nullopt;
    return found->second;
}

TempDir::TempDir() {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    path_ = WithoutTrailingSlash(temp) + L"\\" + UniqueName();
    CreateDirectoryW(path_.c_str(), nullptr);
}

TempDir::~TempDir() { RemoveTree(path_); }

std::wstring TempDir::Folder(const std::wstring& relative) const {
    CreateFolders(path_, relative);
    return path_ + L"\\" + relative;
}

TestRegistryRoot::TestRegistryRoot() : name_(L"Software\\DocketeerTests\\" + UniqueName()) {
    RegCreateKeyExW(HKEY_CURRENT_USER, name_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
}

TestRegistryRoot::~TestRegistryRoot() {
    if (key_) RegCloseKey(key_);
    RegDeleteTreeW(HKEY_CURRENT_USER, name_.c_str());
}

void TestRegistryRoot::SetString(const std::wstring& subkey, const std::wstring& name, const std::wstring& value) {
    HKEY key;
    if (RegCreateKeyExW(key_, subkey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return;
    }
    RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

void WriteTextFile(const std::wstring& path, const std::string& text) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

std::string ReadTextFile(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string text(GetFileSize(file, nullptr), '\0');
    DWORD read = 0;
    ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &read, nullptr);
    CloseHandle(file);
    text.resize(read);
    return text;
}

bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string Narrow(const std::wstring& text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace winapp::testing
