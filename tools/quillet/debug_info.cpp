/*
 * Works out where DebugInfo.ini lives under the documents folder and fills it on a first run.
 * CreateDebugInfo uses the registry to find the folders of installed models, copies a file from
 * there if one qualifies, and writes the default sections otherwise. GetDebugInfoIniPath has to be
 * called first, because it creates the folder the file is written to.
 */
#include "quillet/debug_info.h"

#include <windows.h>
#include <shlobj.h>

#include <optional>
#include <vector>

#include "quillet/resource.h"
#include "winapp/files.h"

namespace quillet {

const wchar_t kDebugInfoSection[] = L"DebugInfo";
const wchar_t kDebugImageSection[] = L"DebugImage";
const wchar_t kMissingRootPath[] = L"Error";

const ImageSwitch kImageSwitches[3] = {
    {IDC_SAVE_DRIVER_IMAGE, 2},
    {IDC_SAVE_IP_IMAGE, 2},
    {IDC_KEEP_IMAGE_INFO, 3},
};

namespace {

const wchar_t kMaker[] = L"Haldrem";
const wchar_t kModelsKey[] = L"SOFTWARE\\Haldrem";

// The value is read whole, however long the installation path is.
std::wstring ReadSystemDirectory(HKEY models, const std::wstring& model) {
    HKEY key;
    if (RegOpenKeyExW(models, model.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
    std::wstring value;
    DWORD type = 0;
    DWORD size = 0;
    // The first query gets only the type and the size in bytes; the second one fills a buffer made
    // to fit.
    if (RegQueryValueExW(key, L"SYSTEM DIRECTORY", nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ)) {
        // The registry may hold a string without its closing null, so one zeroed element is added:
        // 20 bytes give 10 + 1 characters.
        std::vector<wchar_t> text(size / sizeof(wchar_t) + 1, L'\0');
        if (RegQueryValueExW(key, L"SYSTEM DIRECTORY", nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) ==
            ERROR_SUCCESS) {
            value = text.data();
        }
    }
    RegCloseKey(key);
    return value;
}

bool CopyInstalledModelFile(winapp::Shell& shell, HKEY models, const std::wstring& file) {
    std::optional<std::wstring> common = shell.KnownFolder(CSIDL_COMMON_APPDATA);
    if (!common) return false;
    std::wstring modelsDir = *common + L"\\" + kMaker;
    if (!winapp::IsFolder(modelsDir)) return false;
    bool copied = false;
    for (const std::wstring& model : winapp::ListFolder(modelsDir, L"*", winapp::Entries::kAll)) {
        std::wstring systemDir = ReadSystemDirectory(models, model);
        if (systemDir.empty()) continue;
        // The name is joined on directly, so the registry value has to end in a backslash.
        std::wstring own = systemDir + L"DebugInfo.ini";
        // An equality, not a bit test: a file that is also read-only or hidden is passed over, and
        // so is a missing one.
        if (GetFileAttributesW(own.c_str()) != FILE_ATTRIBUTE_ARCHIVE) continue;
        // FALSE allows overwriting and the loop goes on after a hit, so a later model replaces the
        // copy of an earlier one.
        if (CopyFileW(own.c_str(), file.c_str(), FALSE)) copied = true;
    }
    return copied;
}

}  // namespace

std::wstring GetDebugInfoIniPath(const std::wstring& documents) {
    const std::wstring relative = std::wstring(kMaker) + L"\\Debug_Logs\\";
    if (!winapp::CreateFolders(documents, relative)) return {};
    return winapp::WithoutTrailingSlash(documents) + L"\\" + relative + L"DebugInfo.ini";
}

std::wstring DefaultRootPath(const std::wstring& documents) {
    return winapp::WithoutTrailingSlash(documents) + L"\\" + kMaker + L"\\Debug\\";
}

bool WriteDefaultDebugInfo(const std::wstring& file, const std::wstring& root) {
    // Clearing the section first removes keys that the writes below would not overwrite.
    winapp::DeleteProfileSection(file, kDebugInfoSection);
    bool ok = winapp::WriteProfile(file, kDebugInfoSection, L"DebugLevel", L"0");
    // The write stands left of the && so that it still runs after an earlier failure, while ok
    // remembers that failure.
    ok = winapp::WriteProfile(file, kDebugInfoSection, L"SaveInfoPath", L"") && ok;
    ok = winapp::WriteProfile(file, kDebugInfoSection, L"RootPath", root) && ok;
    winapp::DeleteProfileSection(file, kDebugImageSection);
    for (const wchar_t* key : {L"KeepImageInfo", L"SaveDriverImage", L"SaveIPImage"}) {
        ok = winapp::WriteProfile(file, kDebugImageSection, key, L"0") && ok;
    }
    return ok;
}

void CreateDebugInfo(winapp::Shell& shell, const std::wstring& file, const std::wstring& documents) {
    HKEY models;
    if (RegOpenKeyExW(shell.MachineKey(), kModelsKey, 0, KEY_READ, &models) == ERROR_SUCCESS) {
        bool copied = CopyInstalledModelFile(shell, models, file);
        RegCloseKey(models);
        // A missing key, a missing folder or no qualifying file all lead on to the defaults.
        if (copied) return;
    }
    WriteDefaultDebugInfo(file, DefaultRootPath(documents));
}

}  // namespace quillet
