// The record of a top-level window, which every control reaches through its
// owner, and the look-ups that find it from a window.
#pragma once

#include <windows.h>

#include <memory>

#include "bracken/bracken.h"
#include "windows/scale_helper.h"

namespace bracken {

class CBaseControl;

/// One per skinned window, custom main window and service dialog: in window
/// extra word 0 of the library's classes, in the dialog's user word otherwise.
struct MainWindowRecord {
    HINSTANCE instance = nullptr;
    HMODULE resourceModule = nullptr;
    HMODULE stringModule = nullptr;
    HWND parent = nullptr;
    HWND window = nullptr;
    HWND tooltipWindow = nullptr;  ///< made on first use
    CloseProc closeProc = nullptr;
    int cursorWords[kClassCursorWordCount] = {};
    double scale = 1.0;
    HBITMAP background = nullptr;
    std::unique_ptr<CScaleHelper> helper;
    int firstControlId = 0;
    /// The picture control holding a press or hover, or the menu whose pop-up
    /// is open; forgotten when that control dies.
    CBaseControl* activeControl = nullptr;
    CharProc charProc = nullptr;
    HICON icons[3] = {};  ///< small, big, second small

    ~MainWindowRecord();
};

/// The record of a window made by this library (skinned, custom, service
/// dialog, or a control window standing in for one, such as a tab), or NULL
/// for any other window.
MainWindowRecord* MainRecordOf(HWND window);
/// The record of one of the library's top-level windows only, or NULL.
MainWindowRecord* TopLevelRecordOf(HWND window);
/// True while `record` belongs to a window alive.
bool IsLiveMainRecord(const MainWindowRecord* record);

}  // namespace bracken
