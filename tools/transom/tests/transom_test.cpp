/*
 * Checks an installer that takes an exported settings file from beside the program, rewrites its
 * paths and puts it in place of the user's settings. The files live in temporary folders, and a
 * fake shell logs message boxes as "box ..." and program starts as "open ...", so one log shows
 * what happened and in which order. A named mutex stands for the running utility, and the onOpen
 * hook lets a test release it when the installer starts the utility with "/q". The failure tests
 * ask above all that the user's settings stay as they were.
 */
#include "transom/transom_app.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "winapp/files.h"
#include "winapp/testing/fake_shell.h"

namespace transom {
namespace {

using winapp::testing::FakeShell;
using winapp::testing::FileExists;
using winapp::testing::Narrow;
using winapp::testing::ReadTextFile;
using winapp::testing::TempDir;
using winapp::testing::WriteTextFile;

// Appears only when a test goes through InitInstance; InstallSettings called directly does not
// ask.
const std::wstring kConfirm = L"box 此动作将会关闭AP和替换当前设置";
const std::wstring kDone = L"box 替换完成!!";
// Has to stay below the installer's default wait, or the late utility would count as one that
// never quits.
constexpr DWORD kQuitDelayMs = 1500;

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The last line gets its line end too, which matters because installed files are compared byte for
// byte.
std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// The utility list and the buttons, which installing leaves as they are.
const std::string kUtilitiesAndButtons = Lines({
    R"([{U}\UTILITY])",
    R"("1"="Scan")",
    R"("2"="Copy")",
    R"([{U}\BUTTON\1])",
    R"("Button Text"="PDF")",
    R"([{U}\BUTTON\2])",
    R"("Button Text"="Mail")",
    R"([{U}\BUTTON\3])",
    R"("Button Text"="Print")",
});

// A hand-written export of model M100; {U} stands for the utility's sections.
// "CALIBRATION" is missing on purpose, and button 2 of SCAN has an empty index.
const std::string kExport = Lines({
                                R"([HKEY_CURRENT_USER\SOFTWARE\QAV\M100])",
                                R"("WIA20SCANAPI"="C:\Program Files\Old\wiascan.dll")",
                                R"("DRIVER PATHNAME"="C:\Program Files\Old\m100.drv")",
                                R"("SYSTEM DIRECTORY"="C:\Program Files\Old\")",
                                R"("TWAIN PATHNAME"="C:\Windows\twain_32\Old\M100.ds")",
                                R"([{U}])",
                                R"("HELP FILE"="C:\Program Files\Old\help.chm")",
                                R"([{U}\SCANNER UTILITY])",
                                R"("HELP FILE"="C:\Program Files\Old\utility.chm")",
                                R"("EXE"="C:\Program Files\Old\utility.exe")",
                                R"([{U}\FILE FORMAT])",
                                R"("OUR PDF"="C:\Program Files\Old\ourpdf.dll")",
                                R"([HKEY_CURRENT_USER\SOFTWARE\QAV\M100\TWAIN])",
                                R"("HELP FILE"="C:\Program Files\Old\twain.chm")",
                            }) +
                            kUtilitiesAndButtons +
                            Lines({
                                R"([{U}\SCAN\DEFAULT\FOLDER])",
                                R"("1"="C:\Old\Scans")",
                                R"([{U}\SCAN\1])",
                                R"("FOLDER INDEX"="dword:00000002")",
                                R"([{U}\SCAN\1\FOLDER])",
                                R"("1"="C:\A")",
                                R"("2"="C:\B")",
                                R"("3"="C:\C")",
                                R"("4"="C:\D")",
                                R"([{U}\SCAN\2])",
                                R"("FOLDER INDEX"="")",
                            });

// The installed file: paths point into the upper-cased installation folder
// ("CALIBRATION", missing from the export, is the folder alone), the scan
// folders at ScanDoc; keys 3 and 4 of button 1 stay because the
// folder loop stops below the button count. A utility's default folder
// section is named as the utility list spells it, its buttons upper-cased.
const std::string kInstalled = Lines({
                                   R"([HKEY_CURRENT_USER\SOFTWARE\QAV\M100])",
                                   R"("WIA20SCANAPI"="C:\PROGRAM FILES\QAV\M100\wiascan.dll")",
                                   R"("DRIVER PATHNAME"="C:\PROGRAM FILES\QAV\M100\m100.drv")",
                                   R"("SYSTEM DIRECTORY"="C:\PROGRAM FILES\QAV\M100\")",
                                   R"("TWAIN PATHNAME"=C:\Windows\twain_32\QAV\M100.ds)",
                                   R"([{U}])",
                                   R"("HELP FILE"="C:\PROGRAM FILES\QAV\M100\help.chm")",
                                   R"([{U}\SCANNER UTILITY])",
                                   R"("HELP FILE"="C:\PROGRAM FILES\QAV\M100\utility.chm")",
                                   R"("EXE"="C:\PROGRAM FILES\QAV\M100\utility.exe")",
                                   R"("CALIBRATION"="C:\PROGRAM FILES\QAV\M100\")",
                                   R"([{U}\FILE FORMAT])",
                                   R"("OUR PDF"="C:\PROGRAM FILES\QAV\M100\ourpdf.dll")",
                                   R"([HKEY_CURRENT_USER\SOFTWARE\QAV\M100\TWAIN])",
                                   R"("HELP FILE"="C:\PROGRAM FILES\QAV\M100\twain.chm")",
                               }) +
                               kUtilitiesAndButtons +
                               Lines({
                                   R"([{U}\SCAN\DEFAULT\FOLDER])",
                                   R"("1"={D})",
                                   R"([{U}\SCAN\1])",
                                   R"("FOLDER INDEX"=dword:00000000)",
                                   R"([{U}\SCAN\1\FOLDER])",
                                   R"("1"={D})",
                                   R"("3"="C:\C")",
                                   R"("4"="C:\D")",
                                   R"([{U}\SCAN\2])",
                                   R"("FOLDER INDEX"="")",
                                   R"([{U}\Copy\DEFAULT\FOLDER])",
                                   R"("1"={D})",
                               });

// Sets up a user whose model M100 is properly installed; a test adds the export, the user's
// settings and a running utility as it needs them.
class TransomTest : public ::testing::Test {
protected:
    TransomTest() {
        // The product name takes in the last part of the temporary path, and the mutex name is
        // built from it. A folder ending in "\T7" would give "ProdT7" and the mutex "ProdT71031",
        // so tests do not meet each other's mutex or that of a real utility.
        product_ = L"Prod" + temp_.path().substr(temp_.path().find_last_of(L'\\') + 1);
        shell_.programDir = temp_.Folder(L"program");
        shell_.knownFolders[CSIDL_APPDATA] = temp_.Folder(L"roaming");
        shell_.knownFolders[CSIDL_COMMON_APPDATA] = temp_.Folder(L"common");
        shell_.knownFolders[CSIDL_COMMON_DOCUMENTS] = temp_.Folder(L"documents");
        WriteRootIni(L"M100");
    }
    // A test that closes the mutex itself sets the handle to null, so it is not closed twice here.
    ~TransomTest() override {
        if (utilityMutex_) CloseHandle(utilityMutex_);
    }

    // Fills in the placeholders: {U} becomes the section that carries the product name, {D} the
    // scan folder with its closing backslash. {D} brings no quotes with it, and the expected file
    // has none around those values either.
    std::string Expand(const std::string& text) const {
        std::string out =
            Replace(text, "{U}", R"(HKEY_CURRENT_USER\SOFTWARE\QAV\M100\STELLAVIN ()" + Narrow(product_) + ")");
        return Replace(out, "{D}", Narrow(temp_.path()) + R"(\documents\ScanDoc\)");
    }

    // The installation folder ends in "m100" here while the expected file has "M100", so the
    // comparison shows that the paths written into the settings are upper-cased.
    void WriteRootIni(const std::wstring& model) {
        std::wstring dir = temp_.Folder(L"common\\QAV\\" + model);
        WriteTextFile(dir + L"\\Root.ini",
                      Lines({"[Software\\QAV\\" + Narrow(model) + "]", R"(SYSTEM DIRECTORY=C:\Program Files\QAV\m100\)",
                             "PRODUCT NAME=" + Narrow(product_), R"(TWAIN PATHNAME=C:\Windows\twain_32\QAV\M100.ds)"}));
    }
    // The user's current settings, in the folder the utility made for them.
    std::wstring WriteUserSettings(const std::wstring& model, const std::wstring& name) {
        // Making this folder is part of the setup, as the installer reports a failure if it is
        // missing.
        std::wstring path = temp_.Folder(L"roaming\\QAV\\" + model) + L"\\" + name;
        WriteTextFile(path, kUserSettings);
        return path;
    }
    // Writes to the current programDir, so a test that changes the folder must do so first.
    void WriteExport(const std::wstring& name, const std::string& text) {
        WriteTextFile(shell_.programDir + L"\\" + name, Expand(text));
    }
    // The mutex is created without an owner because its existence alone marks the utility as
    // running. Closing the last handle makes the name disappear, which is how the utility quits in
    // these tests.
    void StartUtility() { utilityMutex_ = CreateMutexW(nullptr, FALSE, (product_ + L"1031").c_str()); }
    // The folder as Root.ini spells it, with a small "m100": the program is started by that path,
    // not by the upper-cased one.
    std::wstring Utility() const { return L"C:\\Program Files\\QAV\\m100\\Stellavine.exe"; }

    const std::string kUserSettings = "[old]\r\nuser=1\r\n";
    TempDir temp_;
    FakeShell shell_;
    std::wstring product_;
    // Null while no utility is running.
    HANDLE utilityMutex_ = nullptr;
};

// Follows the whole way from the question to the restart. InitInstance returns FALSE even after
// success, because the work is done by then and no message loop is needed.
TEST_F(TransomTest, InstallsTheExportWithFixedPathsAndScanFolders) {
    WriteExport(L"M100.ini", kExport);
    std::wstring target = WriteUserSettings(L"M100", L"M100.ini");
    CTransomApp app(shell_);

    EXPECT_FALSE(app.InitInstance());

    EXPECT_EQ(ReadTextFile(target), Expand(kInstalled));
    // The entry ends in a space because the parameters after it are empty. The utility is started
    // although it was not running before.
    EXPECT_EQ(shell_.log, (std::vector<std::wstring>{kConfirm, kDone, L"open " + Utility() + L" "}));
    // The names are stored upper-cased: the export says "Scan" and "Copy".
    EXPECT_EQ(app.m_utilities, (std::vector<std::wstring>{L"SCAN", L"COPY"}));
    EXPECT_EQ(app.m_buttonCount, 3);
    EXPECT_FALSE(FileExists(target + L".new"));
}

// The empty model name shows that the export was not even looked at. The utility is running, and
// the log shows that it was not asked to quit.
TEST_F(TransomTest, CancelReadsWritesAndStartsNothing) {
    WriteExport(L"M100.ini", kExport);
    std::wstring target = WriteUserSettings(L"M100", L"M100.ini");
    StartUtility();
    shell_.boxAnswers = {IDCANCEL};
    CTransomApp app(shell_);

    EXPECT_FALSE(app.InitInstance());

    EXPECT_EQ(shell_.log, std::vector<std::wstring>{kConfirm});
    EXPECT_EQ(ReadTextFile(target), kUserSettings);
    EXPECT_TRUE(app.m_model.empty());
}

TEST_F(TransomTest, RunningUtilityQuitsBeforeTheCopyAndRestartsAfterTheBox) {
    WriteExport(L"M100.ini", kExport);
    std::wstring target = WriteUserSettings(L"M100", L"M100.ini");
    StartUtility();
    std::string settingsWhenAsked;
    bool mutexHeldWhenAsked = false;
    // Runs inside the installer's call that starts the utility, so it sees the state at that very
    // moment: the mutex still held and the old settings still in place.
    shell_.onOpen = [&](const std::wstring&, const std::wstring& parameters) {
        // The later restart comes through the same hook with empty parameters and must not
        // overwrite what was recorded.
        if (parameters != L"/q") return;
        HANDLE mutex = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, (product_ + L"1031").c_str());
        mutexHeldWhenAsked = mutex != nullptr;
        if (mutex) CloseHandle(mutex);
        settingsWhenAsked = ReadTextFile(target);
        CloseHandle(utilityMutex_);  // the utility quits
        utilityMutex_ = nullptr;
    };
    CTransomApp app(shell_);

    EXPECT_TRUE(app.InstallSettings());

    EXPECT_TRUE(mutexHeldWhenAsked);
    EXPECT_EQ(settingsWhenAsked, kUserSettings);
    EXPECT_EQ(shell_.log,
              (std::vector<std::wstring>{L"open " + Utility() + L" /q", kDone, L"open " + Utility() + L" "}));
    EXPECT_EQ(ReadTextFile(target), Expand(kInstalled));
}

// Here the "/q" call returns while the mutex still exists, so the installer has to wait for the
// utility and not merely for the call.
TEST_F(TransomTest, UtilityThatQuitsLateIsWaitedForAndStartedAgain) {
    WriteExport(L"M100.ini", kExport);
    std::wstring target = WriteUserSettings(L"M100", L"M100.ini");
    StartUtility();
    // The utility takes its time: it lets go of its mutex from a thread of its
    // own well after the "/q" call has returned.
    std::thread quitting;
    std::string settingsWhenGone;
    bool mutexHeldAtRestart = true;
    shell_.onOpen = [&](const std::wstring&, const std::wstring& parameters) {
        if (parameters == L"/q") {
            quitting = std::thread([&] {
                Sleep(kQuitDelayMs);
                // Read just before the mutex is released: finding the old settings proves that
                // nothing was replaced during the wait.
                settingsWhenGone = ReadTextFile(target);
                CloseHandle(utilityMutex_);
                utilityMutex_ = nullptr;
            });
            return;
        }
        // This is the restart. The mutex must be gone by now, or the new instance would start
        // beside the old one.
        HANDLE mutex = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, (product_ + L"1031").c_str());
        mutexHeldAtRestart = mutex != nullptr;
        if (mutex) CloseHandle(mutex);
    };
    CTransomApp app(shell_);

    // EXPECT lets the test go on to the join after a failure; returning earlier would destroy a
    // thread that can still be joined, which ends the program.
    EXPECT_TRUE(app.InstallSettings());
    // The join comes before the checks because the thread writes settingsWhenGone.
    quitting.join();

    EXPECT_EQ(settingsWhenGone, kUserSettings);
    EXPECT_FALSE(mutexHeldAtRestart);
    EXPECT_EQ(shell_.log,
              (std::vector<std::wstring>{L"open " + Utility() + L" /q", kDone, L"open " + Utility() + L" "}));
    EXPECT_EQ(ReadTextFile(target), Expand(kInstalled));
}

TEST_F(TransomTest, UtilityThatNeverQuitsIsReportedAndNothingIsInstalled) {
    WriteExport(L"M100.ini", kExport);
    std::wstring target = WriteUserSettings(L"M100", L"M100.ini");
    StartUtility();  // and it never lets go of its mutex
    constexpr DWORD kWaitMs = 300;
    // A short wait replaces the default so that the test need not sit through the full time.
    CTransomApp app(shell_, kWaitMs);

    ULONGLONG started = GetTickCount64();
    EXPECT_FALSE(app.InstallSettings());
    ULONGLONG waited = GetTickCount64() - started;

    // Only a lower bound is checked, 250 ms for a wait of 300, since a busy machine may take
    // longer.
    EXPECT_GE(waited, kWaitMs - 50);  // the tick count's resolution
    // ASSERT ends the test here if the log is too short, because the next lines index into it.
    ASSERT_EQ(shell_.log.size(), 2u);
    EXPECT_EQ(shell_.log[0], L"open " + Utility() + L" /q");
    // rfind with position 0 looks only at the beginning, so this tests that the message starts
    // with the text.
    EXPECT_EQ(shell_.log[1].rfind(L"box 扫描按钮程序仍在运行", 0), 0u) << Narrow(shell_.log[1]);
    EXPECT_NE(shell_.log[1].find(Utility()), std::wstring::npos);
    EXPECT_EQ(ReadTextFile(target), kUserSettings);
    EXPECT_FALSE(FileExists(target + L".new"));
}

// The single log entry is the message box, so the running utility was neither asked to quit nor
// started. The box must name the Root.ini in question.
TEST_F(TransomTest, MissingInstallationInfoStopsBeforeAnyChange) {
    // No Root.ini for the model, or one without the installation folder.
    const std::pair<std::wstring, std::string> cases[] = {
        {L"M200", ""},
        {L"M300", "[Software\\QAV\\M300]\r\nPRODUCT NAME=X\r\n"},
    };
    for (const auto& [model, rootIni] : cases) {
        if (!rootIni.empty()) {
            WriteTextFile(temp_.Folder(L"common\\QAV\\" + model) + L"\\Root.ini", rootIni);
        }
        // Each case gets its own program folder, so the export of the case before cannot be picked
        // instead.
        TempDir program;
        shell_.programDir = program.path();
        WriteExport(model + L".ini", kExport);
        std::wstring target = WriteUserSettings(model, model + L".ini");
        StartUtility();
        shell_.log.clear();
        CTransomApp app(shell_);

        EXPECT_FALSE(app.InstallSettings());

        ASSERT_EQ(shell_.log.size(), 1u);
        EXPECT_EQ(shell_.log[0].rfind(L"box 找不到扫描仪的安装信息", 0), 0u);
        EXPECT_NE(shell_.log[0].find(L"\\QAV\\" + model + L"\\Root.ini"), std::wstring::npos);
        EXPECT_EQ(ReadTextFile(target), kUserSettings);
        // Ends this case's utility, so that the next StartUtility does not overwrite an open
        // handle.
        CloseHandle(utilityMutex_);
        utilityMutex_ = nullptr;
    }
}

// A file that does not hold usable settings for its model must be refused while the utility still
// runs. All six cases expect the same message, naming the model and the full path of the export.
TEST_F(TransomTest, ExportWithoutItsModelSectionIsRefusedBeforeAnyChange) {
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(41);
    std::string noise(3000, '\0');
    for (char& c : noise) c = static_cast<char>(random() & 0xff);
    const std::string header = "[HKEY_CURRENT_USER\\SOFTWARE\\QAV\\M100]\r\n";
    // Empty, random, a well-formed export of another model, the model's
    // header alone or followed by noise, and a model section that names the
    // driver but not the installation folder.
    const std::string cases[] = {
        "",
        noise,
        Replace(kExport, "QAV\\M100", "QAV\\M200"),
        header,
        header + noise,
        header + "\"DRIVER PATHNAME\"=\"C:\\Program Files\\Old\\m100.drv\"\r\n" + kUtilitiesAndButtons,
    };
    for (const std::string& text : cases) {
        WriteExport(L"M100.ini", text);
        std::wstring target = WriteUserSettings(L"M100", L"M100.ini");
        StartUtility();
        shell_.log.clear();
        CTransomApp app(shell_);

        EXPECT_FALSE(app.InstallSettings());

        // The utility is neither stopped nor started: it runs as it was found.
        ASSERT_EQ(shell_.log.size(), 1u);
        EXPECT_EQ(shell_.log[0].rfind(L"box 设置文件中没有型号 M100 的设置", 0), 0u) << Narrow(shell_.log[0]);
        EXPECT_NE(shell_.log[0].find(shell_.programDir + L"\\M100.ini"), std::wstring::npos);
        EXPECT_EQ(ReadTextFile(target), kUserSettings);
        EXPECT_FALSE(FileExists(target + L".new"));
        CloseHandle(utilityMutex_);
        utilityMutex_ = nullptr;
    }
}

// A desktop.ini does not count as an export. With no export there is no model and no utility path,
// so the message box is the only thing logged.
TEST_F(TransomTest, NoExportBesideTheProgramIsReported) {
    WriteTextFile(shell_.programDir + L"\\desktop.ini", "[.ShellClassInfo]\r\n");
    CTransomApp app(shell_);

    EXPECT_FALSE(app.InstallSettings());

    EXPECT_EQ(shell_.log, std::vector<std::wstring>{L"box 程序目录中没有设置文件(*.ini)，当前设置未改变。"});
}

TEST_F(TransomTest, FailedCopyKeepsTheUserSettingsAndRestartsTheUtility) {
    WriteExport(L"M100.ini", kExport);
    std::wstring target = WriteUserSettings(L"M100", L"M100.ini");
    // A folder under the name of the work copy keeps a file from being created there, which makes
    // the copy fail after the utility has quit.
    CreateDirectoryW((target + L".new").c_str(), nullptr);  // blocks the work copy
    StartUtility();
    shell_.onOpen = [&](const std::wstring&, const std::wstring& parameters) {
        // The comma operator puts both steps under the condition; the restart must not close the
        // handle a second time.
        if (parameters == L"/q") CloseHandle(utilityMutex_), utilityMutex_ = nullptr;
    };
    CTransomApp app(shell_);

    EXPECT_FALSE(app.InstallSettings());

    EXPECT_EQ(ReadTextFile(target), kUserSettings);
    // The entries are the request to quit, the failure message and the restart, so a failed copy
    // does not leave the user without the utility.
    ASSERT_EQ(shell_.log.size(), 3u);
    EXPECT_EQ(shell_.log[1].rfind(L"box 替换设置失败", 0), 0u);
    EXPECT_EQ(shell_.log[2], L"open " + Utility() + L" ");
}

// No user settings are written, so their folder does not exist. The installer must neither create
// it nor report success, and it starts the utility after the message.
TEST_F(TransomTest, MissingSettingsFolderIsReportedNotCompleted) {
    WriteExport(L"M100.ini", kExport);
    CTransomApp app(shell_);

    EXPECT_FALSE(app.InstallSettings());

    ASSERT_EQ(shell_.log.size(), 2u);
    EXPECT_EQ(shell_.log[0].rfind(L"box 替换设置失败", 0), 0u);
    EXPECT_EQ(shell_.log[1], L"open " + Utility() + L" ");
    EXPECT_FALSE(FileExists(temp_.path() + L"\\roaming\\QAV"));
}

TEST_F(TransomTest, UnknownCommonDocumentsFolderLeavesTheSettingsAlone) {
    WriteExport(L"M100.ini", kExport);
    std::wstring target = WriteUserSettings(L"M100", L"M100.ini");
    // Without this folder there is no path for the scan folders. The failure must leave no
    // half-finished ".new" file behind.
    shell_.knownFolders.erase(CSIDL_COMMON_DOCUMENTS);
    CTransomApp app(shell_);

    EXPECT_FALSE(app.InstallSettings());

    EXPECT_EQ(ReadTextFile(target), kUserSettings);
    EXPECT_FALSE(FileExists(target + L".new"));
    ASSERT_EQ(shell_.log.size(), 2u);
    EXPECT_EQ(shell_.log[0].rfind(L"box 替换设置失败", 0), 0u);
    EXPECT_EQ(shell_.log[1], L"open " + Utility() + L" ");
}

// The model is the name up to its first dot, so "M100.B.ini" gives M100, while the target keeps
// the full name. Among several exports the last in alphabetical order counts, regardless of case:
// b.ini comes after A.ini. A desktop.ini is passed over, which leaves B.ini in the third case.
TEST_F(TransomTest, ExportNameGivesModelAndTarget) {
    struct Case {
        std::vector<std::wstring> files;
        std::wstring model;
        std::wstring name;
    };
    const Case cases[] = {
        {{L"M100.B.ini"}, L"M100", L"M100.B.ini"},
        {{L"b.ini", L"A.ini"}, L"b", L"b.ini"},
        {{L"A.ini", L"B.ini", L"desktop.ini"}, L"B", L"B.ini"},
        {{L"Desktop.ini", L"readme.txt", L"M100.ini"}, L"M100", L"M100.ini"},
    };
    for (const Case& c : cases) {
        TempDir program;
        for (const std::wstring& file : c.files) WriteTextFile(program.path() + L"\\" + file, "");
        // "Z.ini" would come last and win in each case if folders were counted.
        CreateDirectoryW((program.path() + L"\\Z.ini").c_str(), nullptr);  // folders never count
        shell_.programDir = program.path();
        shell_.log.clear();
        CTransomApp app(shell_);

        // The result is ignored: the files are empty and cannot be installed, but the model and
        // the target are set before that is found out.
        app.InstallSettings();

        EXPECT_EQ(app.m_model, c.model) << Narrow(c.files[0]);
        EXPECT_EQ(app.m_targetIni, temp_.path() + L"\\roaming\\QAV\\" + c.model + L"\\" + c.name);
    }
}

TEST_F(TransomTest, FolderKeysFollowTheButtonCount) {
    // 1 button: the folder loop never runs; 2 buttons: only key 1 is set.
    struct Case {
        int buttons;
        std::string folders;
    };
    const Case cases[] = {
        {1, Lines({R"("1"="C:\A")", R"("2"="C:\B")"})},
        {2, Lines({R"("1"={D})", R"("2"="C:\B")"})},
    };
    for (const Case& c : cases) {
        // The least an export needs here: the model section with driver and installation folder,
        // without which it is refused, and one utility whose folders are to be set.
        std::vector<std::string> lines = {
            R"([HKEY_CURRENT_USER\SOFTWARE\QAV\M100])", R"("DRIVER PATHNAME"="C:\Program Files\Old\m100.drv")",
            R"("SYSTEM DIRECTORY"="C:\Program Files\Old\")", R"([{U}\UTILITY])", R"("1"="Scan")"};
        for (int b = 1; b <= c.buttons; ++b) {
            lines.push_back(R"([{U}\BUTTON\)" + std::to_string(b) + "]");
            lines.push_back(R"("Button Text"="B)" + std::to_string(b) + "\"");
        }
        lines.push_back(R"([{U}\SCAN\1\FOLDER])");
        lines.push_back(R"("1"="C:\A")");
        lines.push_back(R"("2"="C:\B")");
        WriteExport(L"M100.ini", Lines(lines));
        std::wstring target = WriteUserSettings(L"M100", L"M100.ini");
        CTransomApp app(shell_);

        // Without an installed file the search below would have nothing to look at, so a failure
        // ends the test.
        ASSERT_TRUE(app.InstallSettings());

        std::string installed = ReadTextFile(target);
        std::string section = Expand(R"([{U}\SCAN\1\FOLDER])") + "\r\n";
        size_t at = installed.find(section);
        ASSERT_NE(at, std::string::npos);
        // The section's text runs to the next "[". If it is the last section, end is npos and the
        // length becomes so large that substr simply takes the rest of the file.
        size_t end = installed.find('[', at + 1);
        EXPECT_EQ(installed.substr(at + section.size(), end - at - section.size()), Expand(c.folders))
            << c.buttons << " buttons";
        EXPECT_EQ(app.m_buttonCount, c.buttons);
    }
}

}  // namespace
}  // namespace transom
