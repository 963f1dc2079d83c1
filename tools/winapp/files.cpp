/*
 * Wraps the Win32 file and profile calls so that callers get whole strings and plain success
 * flags. Name comparison and folder sorting share one ordinal, case-blind rule, independent of the
 * user's locale. The profile functions hold no state: each call names its file, section and key
 * afresh.
 */
#include "winapp/files.h"

#include <algorithm>

namespace winapp {

// The last character is kept, so a lone "\" survives, while "C:\" becomes "C:", ready for "\name"
// to be appended.
std::wstring WithoutTrailingSlash(std::wstring path) {
    while (path.size() > 1 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    return path;
}

std::wstring Upper(std::wstring text) {
    if (!text.empty()) CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

bool EqualsNoCase(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

bool IsFolder(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would
    // pass as a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::vector<std::wstring> ListFolder(const std::wstring& dir, const std::wstring& pattern, Entries which) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((dir + L"\\" + pattern).c_str(), &found);
    // A missing folder and a pattern without matches both give an empty list.
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        std::wstring name = found.cFileName;
        // In a do-while loop, `continue` still evaluates the condition, so the search moves on to
        // the next entry.
        if (name == L"." || name == L"..") continue;
        if (which == Entries::kFiles && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            continue;
        }
        names.push_back(name);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
        return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_LESS_THAN;
    });
    return names;
}

bool CreateFolders(const std::wstring& base, const std::wstring& relative) {
    std::wstring path = WithoutTrailingSlash(base);
    size_t start = 0;
    while (start < relative.size()) {
        size_t end = relative.find_first_of(L"\\/", start);
        if (end == std::wstring::npos) end = relative.size();
        // Empty pieces from doubled or trailing separators are skipped: base "C:\Data" with
        // "A\\B/" makes C:\Data\A, then C:\Data\A\B.
        if (end > start) {
            path += L"\\" + relative.substr(start, end - start);
            if (!IsFolder(path)) CreateDirectoryW(path.c_str(), nullptr);
        }
        start = end + 1;
    }
    // The final check decides success, so a folder that something else created meanwhile counts
    // too.
    return IsFolder(path);
}

std::wstring ReadProfile(const std::wstring& file, const std::wstring& section, const std::wstring& key,
                         const std::wstring& fallback) {
    std::vector<wchar_t> buffer(520);
    for (;;) {
        DWORD n = GetPrivateProfileStringW(section.c_str(), key.c_str(), fallback.c_str(), buffer.data(),
                                           static_cast<DWORD>(buffer.size()), file.c_str());
        // A cut-off value returns size - 1, so with 520 elements a result of 519 is retried at
        // 1040, while 518 is accepted. Windows strips a pair of enclosing quotes from the value;
        // callers that need them must add them again when writing.
        if (n + 1 < buffer.size()) return std::wstring(buffer.data(), n);
        buffer.resize(buffer.size() * 2);
    }
}

bool HasProfileKey(const std::wstring& file, const std::wstring& section, const std::wstring& key) {
    // No stored value can hold a control character, so it marks "absent".
    static const std::wstring kAbsent = L"\x01";
    return ReadProfile(file, section, key, kAbsent) != kAbsent;
}

bool WriteProfile(const std::wstring& file, const std::wstring& section, const std::wstring& key,
                  const wchar_t* value) {
    return WritePrivateProfileStringW(section.c_str(), key.c_str(), value, file.c_str()) != FALSE;
}

bool DeleteProfileSection(const std::wstring& file, const std::wstring& section) {
    // A null key removes the section with all its keys.
    return WritePrivateProfileStringW(section.c_str(), nullptr, nullptr, file.c_str()) != FALSE;
}

}  // namespace winapp
