// File, folder and profile helpers on the W API. Paths are UTF-16 throughout.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace winapp {

std::wstring WithoutTrailingSlash(std::wstring path);
std::wstring Upper(std::wstring text);
bool EqualsNoCase(const std::wstring& a, const std::wstring& b);
bool IsFolder(const std::wstring& path);

enum class Entries { kFiles, kAll };
/// Names in `dir` matching `pattern`, without "." and "..", sorted
/// case-insensitively, so that every run and every file system agrees.
std::vector<std::wstring> ListFolder(const std::wstring& dir, const std::wstring& pattern, Entries which);

/// Creates `base`\`relative` level by level; true when it exists afterwards.
bool CreateFolders(const std::wstring& base, const std::wstring& relative);

/// GetPrivateProfileStringW with no fixed limit on the value's length.
std::wstring ReadProfile(const std::wstring& file, const std::wstring& section, const std::wstring& key,
                         const std::wstring& fallback = L"");
/// True when `key` is present in `section` (an empty value counts as present).
bool HasProfileKey(const std::wstring& file, const std::wstring& section, const std::wstring& key);
/// WritePrivateProfileStringW; a null value deletes the key.
bool WriteProfile(const std::wstring& file, const std::wstring& section, const std::wstring& key, const wchar_t* value);
bool DeleteProfileSection(const std::wstring& file, const std::wstring& section);
inline bool WriteProfile(const std::wstring& file, const std::wstring& section, const std::wstring& key,
                         const std::wstring& value) {
    return WriteProfile(file, section, key, value.c_str());
}

}  // namespace winapp
