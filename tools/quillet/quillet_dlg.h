// Quillet's dialog: shows and writes the scanner driver's debug settings.
#pragma once

#include <windows.h>

#include <string>

#include "winapp/dialog.h"
#include "winapp/shell.h"

namespace quillet {

class CQuilletDlg : public winapp::Dialog {
public:
    explicit CQuilletDlg(winapp::Shell& shell);

    void OnUpdate();
    void OnArchiveDirectory();
    void OnDebugLevelChange();

    // Empty until OnInitDialog has a settings file; OnUpdate does nothing while it is empty.
    std::wstring m_iniPath;
    std::wstring m_rootPath;
    int m_saveDriverImage = 0;
    int m_saveIPImage = 0;
    int m_keepImageInfo = 0;
    // Can lie outside 0 to 3 if the file holds such a level; OnUpdate keeps it while the list has
    // no selection.
    int m_nDebugLevel = 0;

protected:
    BOOL OnInitDialog() override;
    bool OnCommand(int id, int code) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;
    void DoDataExchange(winapp::DataExchange& dx) override;

private:
    void EnableImageSwitches(int level);

    // Held by reference, so the shell must outlive the dialog.
    winapp::Shell& shell_;
    std::wstring defaultRoot_;
    HICON icon_ = nullptr;
    HICON smallIcon_ = nullptr;
};

}  // namespace quillet
