#include <gtest/gtest.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "winapp/files.h"
#include "winapp/shell.h"
#include "winapp/testing/fake_shell.h"

namespace winapp {
namespace {

using testing::TempDir;
using testing::WriteTextFile;

TEST(FilesTest, ListFolderSortsCaseInsensitivelyAndFiltersFolders) {
    TempDir dir;
    for (const wchar_t* name : {L"b.ini", L"C.ini", L"a.INI", L"notes.txt"}) {
        WriteTextFile(dir.path() + L"\\" + name, "");
    }
    dir.Folder(L"B2.ini");

    EXPECT_EQ(ListFolder(dir.path(), L"*.ini", Entries::kFiles),
              (std::vector<std::wstring>{L"a.INI", L"b.ini", L"C.ini"}));
    EXPECT_EQ(ListFolder(dir.path(), L"*.ini", Entries::kAll),
              (std::vector<std::wstring>{L"a.INI", L"b.ini", L"B2.ini", L"C.ini"}));
    EXPECT_TRUE(ListFolder(dir.path() + L"\\missing", L"*", Entries::kAll).empty());
}

TEST(FilesTest, CreateFoldersMakesEveryLevel) {
    TempDir dir;
    EXPECT_TRUE(CreateFolders(dir.path(), L"one\\two\\three\\"));
    EXPECT_TRUE(IsFolder(dir.path() + L"\\one\\two\\three"));
    EXPECT_TRUE(CreateFolders(dir.path(), L"one\\two"));  // already there
}

TEST(FilesTest, ProfileValuesHaveNoLengthLimitAndPresenceIsKnown) {
    TempDir dir;
    std::wstring ini = dir.path() + L"\\t.ini";
    std::string longValue(2000, 'x');
    WriteTextFile(ini, "[s]\r\nlong=" + longValue + "\r\nempty=\r\n\"quoted key\"=\"C:\\a b\\c.dll\"\r\n");

    EXPECT_EQ(ReadProfile(ini, L"s", L"long"), std::wstring(longValue.begin(), longValue.end()));
    EXPECT_EQ(ReadProfile(ini, L"s", L"\"quoted key\""), L"C:\\a b\\c.dll");
    EXPECT_TRUE(HasProfileKey(ini, L"s", L"empty"));
    EXPECT_TRUE(HasProfileKey(ini, L"S", L"EMPTY"));
    EXPECT_FALSE(HasProfileKey(ini, L"s", L"missing"));
    EXPECT_EQ(ReadProfile(ini, L"s", L"missing", L"fallback"), L"fallback");

    EXPECT_TRUE(WriteProfile(ini, L"s", L"empty", nullptr));
    EXPECT_FALSE(HasProfileKey(ini, L"s", L"empty"));
    EXPECT_TRUE(DeleteProfileSection(ini, L"s"));
    EXPECT_FALSE(HasProfileKey(ini, L"s", L"long"));
}

TEST(SystemShellTest, ProgramDirIsTheExecutablesFolderWhateverTheEnvironment) {
    // DOCKETEER_APPDIR names Docketeer's folder; the tools beside their
    // settings export never take it.
    SystemShell shell;
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring path = exe;
    const std::wstring expected = path.substr(0, path.find_last_of(L'\\'));
    for (const wchar_t* value : {L"C:\\elsewhere\\", static_cast<const wchar_t*>(nullptr)}) {
        SetEnvironmentVariableW(L"DOCKETEER_APPDIR", value);
        EXPECT_EQ(shell.ProgramDir(), expected);
    }
}

TEST(SystemShellTest, KnownFoldersComeWithoutTrailingBackslash) {
    SystemShell shell;
    for (int csidl : {CSIDL_APPDATA, CSIDL_COMMON_APPDATA, CSIDL_COMMON_DOCUMENTS, CSIDL_PERSONAL}) {
        std::optional<std::wstring> folder = shell.KnownFolder(csidl);
        ASSERT_TRUE(folder.has_value()) << csidl;
        EXPECT_FALSE(folder->empty());
        EXPECT_NE(folder->back(), L'\\') << csidl;
    }
}

}  // namespace
}  // namespace winapp
