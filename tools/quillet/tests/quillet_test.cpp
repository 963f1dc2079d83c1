/*
 * Drives the settings dialog through window messages and checks the controls and the ini file it
 * leaves behind. The fixture gives the dialog a fake shell whose known folders and registry key
 * lead to temporary places. A test prepares files or models first, then opens the dialog, because
 * the settings are read while the window is created. Expected paths are spelled out by hand, so a
 * change in the folder layout shows up as a failure.
 */
#include "quillet/quillet_dlg.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <memory>
#include <string>
#include <vector>

#include "quillet/debug_info.h"
#include "quillet/resource.h"
#include "winapp/files.h"
#include "winapp/testing/fake_shell.h"

namespace quillet {
namespace {

using winapp::ReadProfile;
using winapp::testing::FakeShell;
using winapp::testing::FileExists;
using winapp::testing::TempDir;
using winapp::testing::TestRegistryRoot;
using winapp::testing::WriteTextFile;

// A user with documents and common application-data folders, and a registry
// root standing in for HKEY_LOCAL_MACHINE.
class QuilletTest : public ::testing::Test {
protected:
    QuilletTest() {
        documents_ = temp_.Folder(L"documents");
        shell_.knownFolders[CSIDL_PERSONAL] = documents_;
        shell_.knownFolders[CSIDL_COMMON_APPDATA] = temp_.Folder(L"common");
        shell_.machineKey = registry_.key();
        ini_ = documents_ + L"\\Haldrem\\Debug_Logs\\DebugInfo.ini";
        defaultRoot_ = documents_ + L"\\Haldrem\\Debug\\";
    }

    // Uses Create rather than DoModal, so control returns to the test with the window ready for
    // messages. A test that looks only at the file drops the result, which destroys the dialog at
    // once.
    std::unique_ptr<CQuilletDlg> Open() {
        auto dialog = std::make_unique<CQuilletDlg>(shell_);
        EXPECT_NE(dialog->Create(), nullptr);
        return dialog;
    }
    // Builds the notification a real click would send, with the id in the low word and the code in
    // the high word. SendMessageW returns after the handler has finished, so the file can be
    // checked on the next line.
    static void Press(CQuilletDlg& dialog, int id) {
        SendMessageW(dialog.hwnd(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(dialog.Item(id)));
    }
    // Selecting an entry by program raises no CBN_SELCHANGE, so the notification is sent by hand;
    // without it the image switches would not follow the level.
    static void ChooseLevel(CQuilletDlg& dialog, int level) {
        dialog.SetComboSelection(IDC_DEBUG_LEVEL, level);
        SendMessageW(dialog.hwnd(), WM_COMMAND, MAKEWPARAM(IDC_DEBUG_LEVEL, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(dialog.Item(IDC_DEBUG_LEVEL)));
    }
    // Must come before Open(), as the dialog reads the file only while it starts.
    void WriteSettings(const std::string& text) {
        temp_.Folder(L"documents\\Haldrem\\Debug_Logs");
        WriteTextFile(ini_, text);
    }
    // An installed model: its registry entry, its name in the models folder
    // and its own DebugInfo.ini holding `level`.
    void InstallModel(const std::wstring& model, const std::wstring& folder, int level, bool readOnly = false) {
        std::wstring dir = temp_.Folder(folder);
        registry_.SetString(L"SOFTWARE\\Haldrem\\" + model, L"SYSTEM DIRECTORY", dir + L"\\");
        temp_.Folder(L"common\\Haldrem\\" + model);
        std::wstring own = dir + L"\\DebugInfo.ini";
        WriteTextFile(own, "[DebugInfo]\r\nDebugLevel=" + std::to_string(level) + "\r\nRootPath=D:\\Logs\\\r\n");
        // The attribute is set after the text is written, since a read-only file could not be
        // opened for writing.
        if (readOnly) SetFileAttributesW(own.c_str(), FILE_ATTRIBUTE_READONLY);
    }
    // The fallback "(none)" tells a missing key from an empty one; SaveInfoPath, for instance, is
    // expected to be present and empty.
    std::wstring Info(const wchar_t* key) const { return ReadProfile(ini_, kDebugInfoSection, key, L"(none)"); }
    std::wstring Image(const wchar_t* key) const { return ReadProfile(ini_, kDebugImageSection, key, L"(none)"); }
    void ExpectDefaults() const {
        EXPECT_EQ(Info(L"DebugLevel"), L"0");
        EXPECT_EQ(Info(L"SaveInfoPath"), L"");
        EXPECT_EQ(Info(L"RootPath"), defaultRoot_);
        for (const wchar_t* key : {L"KeepImageInfo", L"SaveDriverImage", L"SaveIPImage"}) {
            EXPECT_EQ(Image(key), L"0") << winapp::testing::Narrow(key);
        }
    }

    TempDir temp_;
    TestRegistryRoot registry_;
    FakeShell shell_;
    std::wstring documents_;
    std::wstring ini_;
    std::wstring defaultRoot_;
};

// With no model installed the dialog still creates a complete file. Level 0 leaves the three image
// switches disabled while the other controls are live.
TEST_F(QuilletTest, FirstRunWithoutDriverCreatesFoldersAndDefaults) {
    auto dialog = Open();

    EXPECT_TRUE(winapp::IsFolder(documents_ + L"\\Haldrem\\Debug_Logs"));
    EXPECT_EQ(dialog->m_iniPath, ini_);
    ExpectDefaults();
    EXPECT_EQ(dialog->ItemText(IDC_ROOT_PATH), defaultRoot_);
    EXPECT_EQ(dialog->ComboSelection(IDC_DEBUG_LEVEL), 0);
    EXPECT_EQ(SendMessageW(dialog->Item(IDC_DEBUG_LEVEL), CB_GETCOUNT, 0, 0), 4);
    for (int id :
         {IDC_UPDATE, IDC_ARCHIVE_DIRECTORY, IDC_ROOT_PATH, IDC_DEBUG_LEVEL, IDC_DEBUG_LEVEL_LABEL, IDCANCEL}) {
        EXPECT_TRUE(dialog->IsItemEnabled(id)) << id;
    }
    for (int id : {IDC_SAVE_DRIVER_IMAGE, IDC_SAVE_IP_IMAGE, IDC_KEEP_IMAGE_INFO}) {
        EXPECT_FALSE(dialog->IsItemEnabled(id)) << id;
    }
}

// Both models qualify, and the level 2 of M200 wins over the level 1 of M100.
TEST_F(QuilletTest, FirstRunTakesTheLastQualifyingModelFile) {
    // Long installation folders: the value is longer than 100 bytes.
    const std::wstring longFolder = L"programs\\an-installation-folder-whose-name-is-long-enough";
    InstallModel(L"M100", longFolder + L"-a", 1);
    InstallModel(L"M200", longFolder + L"-b", 2);

    Open();

    EXPECT_EQ(Info(L"DebugLevel"), L"2");
    EXPECT_EQ(Info(L"RootPath"), L"D:\\Logs\\");
}

// M200 would win as the later model, but its file is read-only, so the level 1 of M100 is taken.
TEST_F(QuilletTest, FirstRunSkipsReadOnlyModelFiles) {
    InstallModel(L"M100", L"programs\\a", 1);
    InstallModel(L"M200", L"programs\\b", 2, /*readOnly=*/true);

    Open();

    EXPECT_EQ(Info(L"DebugLevel"), L"1");
}

// A sole model with a read-only file gives the same result as no model at all.
TEST_F(QuilletTest, FirstRunWithoutQualifyingModelWritesDefaults) {
    InstallModel(L"M200", L"programs\\b", 2, /*readOnly=*/true);

    Open();

    ExpectDefaults();
}

TEST_F(QuilletTest, ModelFolderFollowsTheCommonApplicationDataFolder) {
    InstallModel(L"M100", L"programs\\a", 3);
    // The model's name was placed under "common", so after this change it is no longer found. Its
    // registry entry is still there, which shows that the entry alone does not make a model count.
    shell_.knownFolders[CSIDL_COMMON_APPDATA] = temp_.Folder(L"elsewhere");

    Open();

    ExpectDefaults();
}

// Opening already writes the default to the file, while the box goes on showing the placeholder.
// Pressing the button must replace the placeholder in the box and must not write "Error" as a
// path.
TEST_F(QuilletTest, FileWithoutRootPathShowsPlaceholderAndUpdataWritesTheDefault) {
    WriteSettings("[DebugInfo]\r\nDebugLevel=2\r\n");
    auto dialog = Open();

    EXPECT_EQ(dialog->ItemText(IDC_ROOT_PATH), L"Error");
    EXPECT_EQ(Info(L"RootPath"), defaultRoot_);

    Press(*dialog, IDC_UPDATE);

    EXPECT_EQ(Info(L"RootPath"), defaultRoot_);
    EXPECT_EQ(dialog->ItemText(IDC_ROOT_PATH), defaultRoot_);
    EXPECT_EQ(Info(L"DebugLevel"), L"2");
}

// Levels 0 and 1 enable no switch, level 2 adds the driver and IP images, and level 3 adds the
// image info. The table is run twice because the level can come from the list or from the file.
TEST_F(QuilletTest, LevelEnablesTheImageSwitches) {
    struct Case {
        int level;
        bool driver, ip, keep;
    };
    const Case cases[] = {
        {0, false, false, false},
        {1, false, false, false},
        {2, true, true, false},
        {3, true, true, true},
    };
    auto dialog = Open();
    for (const Case& c : cases) {
        ChooseLevel(*dialog, c.level);
        EXPECT_EQ(dialog->IsItemEnabled(IDC_SAVE_DRIVER_IMAGE), c.driver) << c.level;
        EXPECT_EQ(dialog->IsItemEnabled(IDC_SAVE_IP_IMAGE), c.ip) << c.level;
        EXPECT_EQ(dialog->IsItemEnabled(IDC_KEEP_IMAGE_INFO), c.keep) << c.level;
    }
    for (const Case& c : cases) {  // the same table when the file gives the level
        WriteSettings("[DebugInfo]\r\nRootPath=D:\\\r\nDebugLevel=" + std::to_string(c.level) + "\r\n");
        auto reopened = Open();
        EXPECT_EQ(reopened->ComboSelection(IDC_DEBUG_LEVEL), c.level);
        EXPECT_EQ(reopened->IsItemEnabled(IDC_SAVE_DRIVER_IMAGE), c.driver) << c.level;
        EXPECT_EQ(reopened->IsItemEnabled(IDC_KEEP_IMAGE_INFO), c.keep) << c.level;
    }
}

// The IP image switch is left unticked and must be written as 0. SaveInfoPath has no control and
// must survive the update, and the folder name checks that characters outside ASCII reach the file
// and come back unchanged.
TEST_F(QuilletTest, UpdataWithLevelThreeWritesEverythingButSaveInfoPath) {
    WriteSettings("[DebugInfo]\r\nDebugLevel=0\r\nSaveInfoPath=C:\\Info\\\r\nRootPath=C:\\Old\\\r\n");
    auto dialog = Open();
    ChooseLevel(*dialog, 3);
    dialog->SetCheck(IDC_SAVE_DRIVER_IMAGE, true);
    dialog->SetCheck(IDC_KEEP_IMAGE_INFO, true);
    dialog->SetItemText(IDC_ROOT_PATH, L"D:\\日志\\");

    Press(*dialog, IDC_UPDATE);

    EXPECT_EQ(Info(L"DebugLevel"), L"3");
    EXPECT_EQ(Info(L"RootPath"), L"D:\\日志\\");
    EXPECT_EQ(Info(L"SaveInfoPath"), L"C:\\Info\\");
    EXPECT_EQ(Image(L"SaveDriverImage"), L"1");
    EXPECT_EQ(Image(L"SaveIPImage"), L"0");
    EXPECT_EQ(Image(L"KeepImageInfo"), L"1");
    EXPECT_EQ(dialog->m_nDebugLevel, 3);
}

// The file ticks all three switches at level 3. Going down to level 1 disables them, yet the
// update still writes 1 for them, so returning to a higher level finds the earlier choice.
TEST_F(QuilletTest, LevelOneDisablesSwitchesButKeepsTheirTicks) {
    WriteSettings(
        "[DebugInfo]\r\nDebugLevel=3\r\nRootPath=C:\\Logs\\\r\n"
        "[DebugImage]\r\nKeepImageInfo=1\r\nSaveDriverImage=1\r\nSaveIPImage=1\r\n");
    auto dialog = Open();
    ChooseLevel(*dialog, 1);

    Press(*dialog, IDC_UPDATE);

    EXPECT_FALSE(dialog->IsItemEnabled(IDC_SAVE_IP_IMAGE));
    EXPECT_TRUE(dialog->IsChecked(IDC_SAVE_IP_IMAGE));
    EXPECT_EQ(Info(L"DebugLevel"), L"1");
    EXPECT_EQ(Image(L"SaveIPImage"), L"1");
    EXPECT_EQ(Image(L"KeepImageInfo"), L"1");
}

// Level 7 has no list entry, so the selection is CB_ERR and the first update writes 7 back. Once
// level 2 is chosen the list has a valid index, and that is what gets written.
TEST_F(QuilletTest, LevelTheListDoesNotOfferIsKeptByUpdata) {
    WriteSettings("[DebugInfo]\r\nDebugLevel=7\r\nRootPath=C:\\Logs\\\r\n");
    auto dialog = Open();
    EXPECT_EQ(dialog->ComboSelection(IDC_DEBUG_LEVEL), CB_ERR);

    Press(*dialog, IDC_UPDATE);

    EXPECT_EQ(Info(L"DebugLevel"), L"7");
    ChooseLevel(*dialog, 2);
    Press(*dialog, IDC_UPDATE);
    EXPECT_EQ(Info(L"DebugLevel"), L"2");
}

TEST_F(QuilletTest, ArchiveDirectoryFillsTheBoxOnly) {
    WriteSettings("[DebugInfo]\r\nRootPath=C:\\Logs\\\r\n");
    // The answers are used in order: first a folder, then no value for a cancelled choice.
    shell_.browseAnswers = {L"E:\\Scanner logs", std::nullopt};
    auto dialog = Open();

    Press(*dialog, IDC_ARCHIVE_DIRECTORY);
    EXPECT_EQ(dialog->ItemText(IDC_ROOT_PATH), L"E:\\Scanner logs\\");
    // The file keeps its old path, as the update button has not been pressed.
    EXPECT_EQ(Info(L"RootPath"), L"C:\\Logs\\");

    Press(*dialog, IDC_ARCHIVE_DIRECTORY);  // cancelled
    EXPECT_EQ(dialog->ItemText(IDC_ROOT_PATH), L"E:\\Scanner logs\\");
    EXPECT_EQ(shell_.log, (std::vector<std::wstring>{L"browse Selection", L"browse Selection"}));
}

// The folder is removed before the dialog opens. The exit button must stay enabled as the way out,
// and no settings file may appear.
TEST_F(QuilletTest, WithoutDocumentsFolderEverythingStaysDisabled) {
    shell_.knownFolders.erase(CSIDL_PERSONAL);
    auto dialog = Open();

    EXPECT_TRUE(dialog->m_iniPath.empty());
    EXPECT_EQ(dialog->ItemText(IDC_ROOT_PATH), L"");
    for (int id : {IDC_UPDATE, IDC_ARCHIVE_DIRECTORY, IDC_ROOT_PATH, IDC_DEBUG_LEVEL, IDC_SAVE_DRIVER_IMAGE,
                   IDC_SAVE_IP_IMAGE, IDC_KEEP_IMAGE_INFO}) {
        EXPECT_FALSE(dialog->IsItemEnabled(id)) << id;
    }
    EXPECT_TRUE(dialog->IsItemEnabled(IDCANCEL));
    EXPECT_FALSE(FileExists(ini_));
}

// The texts are compared letter by letter with the dialog resource, "Updata" included, so a
// changed label has to be changed here too.
TEST_F(QuilletTest, DialogMatchesItsDesign) {
    auto dialog = Open();
    wchar_t caption[64] = {};
    GetWindowTextW(dialog->hwnd(), caption, 64);
    EXPECT_STREQ(caption, L"Quillet");
    const std::pair<int, const wchar_t*> texts[] = {
        {IDC_UPDATE, L"Updata"},
        {IDCANCEL, L"Exit"},
        {IDC_DEBUG_LEVEL_LABEL, L"Debug Level"},
        {IDC_ARCHIVE_DIRECTORY, L"Archive Directory"},
        {IDC_SAVE_DRIVER_IMAGE, L"Save Driver Image"},
        {IDC_SAVE_IP_IMAGE, L"Save IP Image"},
        {IDC_KEEP_IMAGE_INFO, L"Keep Images Info"},
    };
    for (const auto& [id, text] : texts) EXPECT_EQ(dialog->ItemText(id), text) << id;
    EXPECT_NE(SendMessageW(dialog->hwnd(), WM_QUERYDRAGICON, 0, 0), 0);

    // Comes last because it destroys the window that the checks above need.
    Press(*dialog, IDCANCEL);
    EXPECT_EQ(dialog->hwnd(), nullptr);
}

}  // namespace
}  // namespace quillet
