/*
 * Loads debug settings from an ini file into a dialog and saves the user's edits when the update
 * button is pressed. OnInitDialog finds or creates the file and fills the controls; after that a
 * command table routes clicks and list changes to the handlers. An empty m_iniPath marks the state
 * without a settings file, in which the setting controls stay disabled and OnUpdate returns at
 * once. The chosen level decides which image switches are enabled, but their ticks are saved
 * whether they are enabled or not.
 */
#include "quillet/quillet_dlg.h"

#include <shlobj.h>

#include "quillet/debug_info.h"
#include "quillet/resource.h"
#include "winapp/files.h"

namespace quillet {

namespace {

const wchar_t kBrowseTitle[] = L"Selection";
const wchar_t* const kLevelNames[] = {L"LV 0", L"LV 1", L"LV 2", L"LV 3"};
// Controls that come alive once the settings file is known.
const int kSettingControls[] = {IDC_UPDATE, IDC_ARCHIVE_DIRECTORY, IDC_ROOT_PATH, IDC_DEBUG_LEVEL,
                                IDC_DEBUG_LEVEL_LABEL};

// An entry matches on control id and notification code together, so other notifications of the
// same control, such as a list dropping down, go on to the base class.
struct Command {
    int id;
    int code;
    void (CQuilletDlg::*handler)();
};
const Command kCommands[] = {
    {IDC_UPDATE, BN_CLICKED, &CQuilletDlg::OnUpdate},
    {IDC_ARCHIVE_DIRECTORY, BN_CLICKED, &CQuilletDlg::OnArchiveDirectory},
    {IDC_DEBUG_LEVEL, CBN_SELCHANGE, &CQuilletDlg::OnDebugLevelChange},
};

// A missing section or key reads as 0, so a sparse file gives level 0 with the image switches
// clear.
int ReadInt(const std::wstring& file, const wchar_t* section, const wchar_t* key) {
    return static_cast<int>(GetPrivateProfileIntW(section, key, 0, file.c_str()));
}

}  // namespace

CQuilletDlg::CQuilletDlg(winapp::Shell& shell) : Dialog(IDD_QUILLET_DIALOG), shell_(shell) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    // LR_SHARED leaves ownership of both icons with the system, so they must not be passed to
    // DestroyIcon.
    icon_ = static_cast<HICON>(
        LoadImageW(instance, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
    smallIcon_ =
        static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                                      GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_SHARED));
}

// The list position is the level itself: "LV 2" is added third and has index 2.
void CQuilletDlg::DoDataExchange(winapp::DataExchange& dx) { dx.ComboIndex(IDC_DEBUG_LEVEL, m_nDebugLevel); }

BOOL CQuilletDlg::OnInitDialog() {
    SendMessageW(hwnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
    SendMessageW(hwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));

    // Without a documents folder there is no settings file: the dialog stays
    // disabled and empty.
    std::optional<std::wstring> documents = shell_.KnownFolder(CSIDL_PERSONAL);
    std::wstring ini = documents ? GetDebugInfoIniPath(*documents) : std::wstring();
    if (ini.empty()) {
        m_iniPath.clear();
        m_rootPath.clear();
        m_saveDriverImage = m_saveIPImage = m_keepImageInfo = m_nDebugLevel = 0;
        return TRUE;
    }
    // Only a file reported as not found is created; any other failure, such as denied access,
    // leaves it alone. GetLastError has to be read before another call can change it.
    if (GetFileAttributesW(ini.c_str()) == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILE_NOT_FOUND) {
        CreateDebugInfo(shell_, ini, *documents);
    }
    m_iniPath = ini;
    defaultRoot_ = DefaultRootPath(*documents);

    m_rootPath = winapp::ReadProfile(ini, kDebugInfoSection, L"RootPath", kMissingRootPath);
    // The file gets the default at once while m_rootPath keeps the placeholder, so this dialog
    // shows the placeholder and the next one shows the default.
    if (m_rootPath == kMissingRootPath) {
        winapp::WriteProfile(ini, kDebugInfoSection, L"RootPath", defaultRoot_);
    }
    m_saveDriverImage = ReadInt(ini, kDebugImageSection, L"SaveDriverImage");
    m_saveIPImage = ReadInt(ini, kDebugImageSection, L"SaveIPImage");
    m_keepImageInfo = ReadInt(ini, kDebugImageSection, L"KeepImageInfo");
    m_nDebugLevel = ReadInt(ini, kDebugInfoSection, L"DebugLevel");

    SetCheck(IDC_SAVE_DRIVER_IMAGE, m_saveDriverImage != 0);
    SetCheck(IDC_SAVE_IP_IMAGE, m_saveIPImage != 0);
    SetCheck(IDC_KEEP_IMAGE_INFO, m_keepImageInfo != 0);
    for (const wchar_t* name : kLevelNames) AddComboItem(IDC_DEBUG_LEVEL, name);
    // Runs after the names are added, because an empty list has no entry to select.
    UpdateData(false);
    SetItemText(IDC_ROOT_PATH, m_rootPath);

    for (int id : kSettingControls) EnableItem(id, true);
    // Takes the level from the file, not from the list, so a level of 7 still enables the switches
    // although nothing is selected.
    EnableImageSwitches(m_nDebugLevel);
    return TRUE;
}

void CQuilletDlg::EnableImageSwitches(int level) {
    for (const ImageSwitch& s : kImageSwitches) EnableItem(s.id, level >= s.minLevel);
}

void CQuilletDlg::OnUpdate() {
    if (m_iniPath.empty()) return;
    std::wstring root = ItemText(IDC_ROOT_PATH);
    // The placeholder shown for a file without a log folder is no folder.
    if (root == kMissingRootPath) {
        root = defaultRoot_;
        SetItemText(IDC_ROOT_PATH, root);
    }
    m_rootPath = root;
    m_saveDriverImage = IsChecked(IDC_SAVE_DRIVER_IMAGE) ? 1 : 0;
    m_saveIPImage = IsChecked(IDC_SAVE_IP_IMAGE) ? 1 : 0;
    m_keepImageInfo = IsChecked(IDC_KEEP_IMAGE_INFO) ? 1 : 0;
    // A level the list does not offer leaves the list unselected; it is kept
    // as the file has it rather than written as -1.
    int levelRead = m_nDebugLevel;
    UpdateData(true);
    if (m_nDebugLevel < 0) m_nDebugLevel = levelRead;

    // Five keys are written one by one, so others in the file, such as SaveInfoPath, keep their
    // values.
    winapp::WriteProfile(m_iniPath, kDebugInfoSection, L"RootPath", m_rootPath);
    winapp::WriteProfile(m_iniPath, kDebugInfoSection, L"DebugLevel", std::to_wstring(m_nDebugLevel));
    winapp::WriteProfile(m_iniPath, kDebugImageSection, L"SaveDriverImage", std::to_wstring(m_saveDriverImage));
    winapp::WriteProfile(m_iniPath, kDebugImageSection, L"SaveIPImage", std::to_wstring(m_saveIPImage));
    winapp::WriteProfile(m_iniPath, kDebugImageSection, L"KeepImageInfo", std::to_wstring(m_keepImageInfo));
}

void CQuilletDlg::OnArchiveDirectory() {
    // A cancelled choice gives no value and leaves the box as it was. A chosen folder changes the
    // box alone; the file waits for OnUpdate.
    if (std::optional<std::wstring> folder = shell_.BrowseForFolder(hwnd(), kBrowseTitle)) {
        SetItemText(IDC_ROOT_PATH, *folder + L"\\");
    }
}

void CQuilletDlg::OnDebugLevelChange() {
    // Brings the new selection into m_nDebugLevel first, since the switches are set from that
    // member.
    UpdateData(true);
    EnableImageSwitches(m_nDebugLevel);
}

bool CQuilletDlg::OnCommand(int id, int code) {
    for (const Command& command : kCommands) {
        if (command.id == id && command.code == code) {
            (this->*command.handler)();
            return true;
        }
    }
    return Dialog::OnCommand(id, code);
}

// The return value says whether the message was handled, and result carries the answer to it. For
// WM_PAINT the painting helper decides which it is.
bool CQuilletDlg::OnMessage(UINT message, WPARAM, LPARAM, INT_PTR& result) {
    switch (message) {
        case WM_PAINT:
            result = 0;
            return PaintIconWhenMinimised(icon_);
        case WM_QUERYDRAGICON:
            result = reinterpret_cast<INT_PTR>(icon_);
            return true;
        default:
            return false;
    }
}

}  // namespace quillet
