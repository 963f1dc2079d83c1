#include "transom/transom_app.h"

#include <commctrl.h>
#include <shlobj.h>

#include <optional>

#include "winapp/files.h"

namespace transom {

namespace {

const wchar_t kCaption[] = L"Transom";
const wchar_t kConfirmText[] = L"此动作将会关闭AP和替换当前设置";
const wchar_t kDoneText[] = L"替换完成!!";
const wchar_t kNoExportText[] = L"程序目录中没有设置文件(*.ini)，当前设置未改变。";
const wchar_t kNoRootIniText[] = L"找不到扫描仪的安装信息，当前设置未改变：\n";
const wchar_t kFailedText[] = L"替换设置失败，当前设置未改变：\n";
const wchar_t kNoModelText[] = L"设置文件中没有型号 %s 的设置，当前设置未改变：\n";
const wchar_t kStillRunningText[] = L"扫描按钮程序仍在运行，当前设置未改变。请先退出它再试：\n";

const wchar_t kKeyRoot[] = L"HKEY_CURRENT_USER\\SOFTWARE";
const wchar_t kMaker[] = L"QAV";
const wchar_t kUtilityFile[] = L"Stellavine.exe";
const wchar_t kMutexSuffix[] = L"1031";
const wchar_t kDwordZero[] = L"dword:00000000";
constexpr DWORD kPollMs = 100;

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }
std::wstring NumberKey(int n) { return Quoted(std::to_wstring(n)); }

std::wstring FileNamePart(const std::wstring& path) {
    size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

bool MutexExists(const std::wstring& name) {
    HANDLE mutex = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, name.c_str());
    if (!mutex) return false;
    CloseHandle(mutex);
    return true;
}

}  // namespace

BOOL CTransomApp::InitInstance() {
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    if (shell_.ShowMessage(nullptr, kConfirmText, kCaption, MB_OKCANCEL | MB_ICONWARNING) == IDOK) {
        InstallSettings();
    }
    return FALSE;
}

std::wstring CTransomApp::FindSettingsFile(const std::wstring& dir) const {
    std::wstring chosen;
    for (const std::wstring& name : winapp::ListFolder(dir, L"*.ini", winapp::Entries::kFiles)) {
        if (!winapp::EqualsNoCase(name, L"desktop.ini")) chosen = name;
    }
    return chosen;
}

std::wstring CTransomApp::ModelSection() const { return std::wstring(kKeyRoot) + L"\\" + kMaker + L"\\" + m_model; }

std::wstring CTransomApp::UtilityPath() const { return m_systemDir + kUtilityFile; }

std::wstring CTransomApp::MutexName() const { return m_productName + kMutexSuffix; }

void CTransomApp::Report(const std::wstring& text, UINT type) { shell_.ShowMessage(nullptr, text, kCaption, type); }

bool CTransomApp::ReadRootIni() {
    std::wstring commonData = shell_.KnownFolder(CSIDL_COMMON_APPDATA).value_or(L"");
    std::wstring rootIni = commonData + L"\\" + kMaker + L"\\" + m_model + L"\\Root.ini";
    std::wstring section = std::wstring(L"Software\\") + kMaker + L"\\" + m_model;
    bool found = !commonData.empty() && GetFileAttributesW(rootIni.c_str()) != INVALID_FILE_ATTRIBUTES;
    auto read = [&](const wchar_t* key) { return found ? winapp::ReadProfile(rootIni, section, key) : std::wstring(); };
    m_systemDir = read(L"SYSTEM DIRECTORY");
    m_productName = read(L"PRODUCT NAME");
    m_twainPath = read(L"TWAIN PATHNAME");
    m_utilityKey = ModelSection() + L"\\STELLAVIN (" + m_productName + L")";
    // Without the installation folder every path would become a bare file name
    // and the utility would be looked for on the search path.
    if (m_systemDir.empty()) {
        Report(kNoRootIniText + rootIni, MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

bool CTransomApp::IsModelExport(const std::wstring& file) const {
    // Every export of a model names its driver and its installation folder;
    // a bare or noisy section header does not make one.
    for (const wchar_t* key : {L"\"DRIVER PATHNAME\"", L"\"SYSTEM DIRECTORY\""}) {
        if (winapp::ReadProfile(file, ModelSection(), key).empty()) return false;
    }
    return true;
}

bool CTransomApp::StopUtility() {
    shell_.ShellOpen(UtilityPath(), L"/q");
    // The utility writes its settings as it quits; replacing them before it has
    // gone would lose the new ones, and a new instance started while the old
    // one still holds the mutex would not run. One that does not quit in time
    // is left running with its settings as they are.
    const ULONGLONG deadline = GetTickCount64() + quitWaitMs_;
    while (MutexExists(MutexName())) {
        if (GetTickCount64() >= deadline) {
            Report(kStillRunningText + UtilityPath(), MB_OK | MB_ICONERROR);
            return false;
        }
        Sleep(kPollMs);
    }
    return true;
}

bool CTransomApp::InstallSettings() {
    std::wstring programDir = shell_.ProgramDir();
    std::wstring name = FindSettingsFile(programDir);
    if (name.empty()) {
        Report(kNoExportText, MB_OK | MB_ICONERROR);
        return false;
    }
    m_model = name.substr(0, name.find(L'.'));
    std::wstring source = programDir + L"\\" + name;
    std::wstring roaming = shell_.KnownFolder(CSIDL_APPDATA).value_or(L"");
    m_targetIni = roaming + L"\\" + kMaker + L"\\" + m_model + L"\\" + name;
    if (!ReadRootIni()) return false;
    // An empty, damaged or other model's export would replace the user's
    // settings with little more than the rebuilt paths; it is refused before
    // the utility is touched, so that it runs on as it was found.
    if (!IsModelExport(source)) {
        std::wstring text = kNoModelText;
        text.replace(text.find(L"%s"), 2, m_model);
        Report(text + source, MB_OK | MB_ICONERROR);
        return false;
    }

    if (MutexExists(MutexName()) && !StopUtility()) return false;

    // The new settings are made complete under a temporary name and only then
    // replace the user's file, so a failed step leaves that file as it was.
    std::wstring work = m_targetIni + L".new";
    bool ok = !roaming.empty() && CopyFileW(source.c_str(), work.c_str(), FALSE);
    if (ok) {
        SetFileAttributesW(work.c_str(), FILE_ATTRIBUTE_NORMAL);
        ok = FixPaths(work);
        ok = ResetScanFolders(work) && ok;
        WritePrivateProfileStringW(nullptr, nullptr, nullptr, work.c_str());
        ok = ok && MoveFileExW(work.c_str(), m_targetIni.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    }
    if (ok) {
        Report(kDoneText, MB_OK);
    } else {
        DeleteFileW(work.c_str());
        Report(kFailedText + m_targetIni, MB_OK | MB_ICONERROR);
    }
    // Installed or not, the utility runs again with whatever settings the user has.
    shell_.ShellOpen(UtilityPath(), L"");
    return ok;
}

bool CTransomApp::FixPaths(const std::wstring& ini) {
    const std::wstring model = ModelSection();
    const std::wstring dir = winapp::Upper(m_systemDir);
    const std::vector<std::pair<std::wstring, std::vector<const wchar_t*>>> pathKeys = {
        {model, {L"\"WIA20SCANAPI\"", L"\"DRIVER PATHNAME\""}},
        {m_utilityKey, {L"\"HELP FILE\""}},
        {m_utilityKey + L"\\SCANNER UTILITY", {L"\"HELP FILE\"", L"\"EXE\"", L"\"CALIBRATION\""}},
        {m_utilityKey + L"\\FILE FORMAT", {L"\"OUR PDF\""}},
        {model + L"\\TWAIN", {L"\"HELP FILE\""}},
    };
    // A key the export lacks is created with the folder alone.
    bool ok = true;
    for (const auto& [section, keys] : pathKeys) {
        for (const wchar_t* key : keys) {
            std::wstring file = FileNamePart(winapp::ReadProfile(ini, section, key));
            ok = winapp::WriteProfile(ini, section, key, Quoted(dir + file)) && ok;
        }
    }
    ok = winapp::WriteProfile(ini, model, L"\"SYSTEM DIRECTORY\"", Quoted(dir)) && ok;
    ok = winapp::WriteProfile(ini, model, L"\"TWAIN PATHNAME\"", m_twainPath) && ok;
    return ok;
}

bool CTransomApp::ResetScanFolders(const std::wstring& ini) {
    // Without the common documents folder every scan folder would become a
    // path on the current drive's root.
    std::optional<std::wstring> documents = shell_.KnownFolder(CSIDL_COMMON_DOCUMENTS);
    if (!documents) return false;
    m_scanDocDir = *documents + L"\\ScanDoc\\";
    bool ok = true;

    m_utilities.clear();
    for (int n = 1;; ++n) {
        std::wstring name = winapp::ReadProfile(ini, m_utilityKey + L"\\UTILITY", NumberKey(n));
        if (name.empty()) break;
        m_utilities.push_back(winapp::Upper(name));
        std::wstring folder = m_utilityKey + L"\\" + name + L"\\DEFAULT\\FOLDER";
        ok = winapp::WriteProfile(ini, folder, NumberKey(1), m_scanDocDir) && ok;
    }

    m_buttonCount = 0;
    while (
        !winapp::ReadProfile(ini, m_utilityKey + L"\\BUTTON\\" + std::to_wstring(m_buttonCount + 1), L"\"Button Text\"")
             .empty()) {
        ++m_buttonCount;
    }

    for (const std::wstring& utility : m_utilities) {
        for (int b = 1; b <= m_buttonCount; ++b) {
            std::wstring button = m_utilityKey + L"\\" + utility + L"\\" + std::to_wstring(b);
            if (!winapp::ReadProfile(ini, button, L"\"FOLDER INDEX\"").empty()) {
                ok = winapp::WriteProfile(ini, button, L"\"FOLDER INDEX\"", kDwordZero) && ok;
            }
            std::wstring folders = button + L"\\FOLDER";
            for (int i = 1; i < m_buttonCount; ++i) {
                if (winapp::ReadProfile(ini, folders, NumberKey(i)).empty()) break;
                ok = winapp::WriteProfile(ini, folders, NumberKey(i), i == 1 ? m_scanDocDir.c_str() : nullptr) && ok;
            }
        }
    }
    return ok;
}

}  // namespace transom
