// Transom: installs a scanner model's settings export beside the program as the
// user's settings, with paths fixed for this installation and the scan folders
// pointed at the common ScanDoc folder, and restarts the scanner-button utility.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "winapp/app.h"
#include "winapp/shell.h"

namespace transom {

class CTransomApp : public winapp::App {
public:
    /// How long a running utility is given to quit before nothing is installed.
    static constexpr DWORD kQuitWaitMs = 5000;

    explicit CTransomApp(winapp::Shell& shell, DWORD quitWaitMs = kQuitWaitMs)
        : shell_(shell), quitWaitMs_(quitWaitMs) {}

    /// Confirmation box, then InstallSettings on OK. Always false: no message loop.
    BOOL InitInstance() override;
    /// The whole installation; true when the user's settings were replaced.
    /// Every failure is reported in a box and leaves the user's file as it was.
    bool InstallSettings();
    /// The settings export in `dir`: of the "*.ini" files (never "desktop.ini"),
    /// the last by case-insensitive name. Empty when there is none.
    std::wstring FindSettingsFile(const std::wstring& dir) const;
    /// Reads m_systemDir, m_productName and m_twainPath from the model's Root.ini;
    /// false when the file or its installation folder is missing.
    bool ReadRootIni();
    /// Rewrites the file paths of `ini` for this installation; false when a write failed.
    bool FixPaths(const std::wstring& ini);
    /// Points the utilities' and buttons' scan folders of `ini` at m_scanDocDir;
    /// false when the common documents folder is unknown or a write failed.
    bool ResetScanFolders(const std::wstring& ini);

    std::wstring m_targetIni;
    std::wstring m_model;
    std::wstring m_systemDir;
    std::wstring m_productName;
    std::wstring m_twainPath;
    std::wstring m_scanDocDir;
    std::wstring m_utilityKey;
    std::vector<std::wstring> m_utilities;
    int m_buttonCount = 0;

private:
    std::wstring ModelSection() const;
    /// True when `file`'s model section holds what every export of the
    /// model has: the driver's path and the installation folder.
    bool IsModelExport(const std::wstring& file) const;
    std::wstring UtilityPath() const;
    std::wstring MutexName() const;
    /// Tells the running utility to quit and waits until it has gone, at most
    /// quitWaitMs_; false (reported) when it is still running then.
    bool StopUtility();
    void Report(const std::wstring& text, UINT type);

    winapp::Shell& shell_;
    DWORD quitWaitMs_;
};

}  // namespace transom
