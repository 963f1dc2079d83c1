// The per-window records of control windows and top-level windows, and the
// class ids that name a control's family.
#pragma once

#include <windows.h>

#include <initializer_list>

#include "bracken/bracken.h"

namespace bracken {

class CBaseControl;
struct MainWindowRecord;

/// Internal class ids, kept in a control window's record. Compound controls
/// give their parts ids of their own.
enum ClassId {
    kClassOwnerDrawn = 0,  ///< also the progress bar inside a progress control
    kClassText = 1,
    kClassFrame = 2,
    kClassRectangle = 3,
    kClassIcon = 4,
    kClassButton = 5,
    kClassTextButton = 6,
    kClassCheckBox = 7,
    kClassRadioButton = 8,
    kClassMenu = 9,
    kClassMenuItem = 10,
    kClassEditBox = 11,
    kClassScrollBar = 12,
    kClassScrollArrow = 13,
    kClassScrollThumb = 14,
    kClassSpin = 15,
    kClassListBox = 17,
    kClassDropDownList = 18,
    kClassDropDownArrow = 19,
    kClassDropDownThumb = 20,
    kClassComboBox = 21,
    kClassPullDown = 22,
    kClassProgress = 23,
    kClassTab = 24,
    kClassTabPage = 25,
    kClassSlider = 26,
    kClassAnimation = 27,
    kClassCycleButton = 28,
    kClassScrollFrame = 29,
    kClassScrollView = 30,
};

/// The most items, states, pages or frames a control takes: each is a window
/// or bitmaps of its own, and a session has no more window or GDI handles
/// than this. A host's count is checked against it before anything is
/// allocated for it.
constexpr int kMaxParts = 0x10000;
/// True when 1 <= count <= kMaxParts and `index` (the initial or current
/// one) lies below count.
constexpr bool ValidCount(int count, int index) {
    return count >= 1 && count <= kMaxParts && index >= 0 && index < count;
}

/// One per control window, in window extra word 1 (byte offset
/// kControlRecordOffset), made when the window is created and freed at its
/// final destroy.
struct ControlWindowRecord {
    int id = 0;  ///< control id
    HWND window = nullptr;
    HWND group = nullptr;        ///< radio items: the group's first window
    HWND extraWindow = nullptr;  ///< destroyed together with the control
    int classId = kClassOwnerDrawn;
    int tooltipKind = 0;
    ULONG_PTR tooltipValue = 0;  ///< text copied (new[]) for kind 3
    bool itemTooltip = false;    ///< tool registered elsewhere: neither freed nor removed here
    MainWindowRecord* main = nullptr;
    CBaseControl* object = nullptr;
    int notifyId = 0;
    HWND ownerControl = nullptr;
    HWND nextItem = nullptr;     ///< radio groups
    WNDPROC hostProc = nullptr;  ///< owner-drawn controls
    int partCode = -1;           ///< passed to tooltip callbacks
};

/// Window extra bytes of the library's classes: two pointer-sized words.
/// Top-level windows keep their MainWindowRecord in word 0; control windows
/// keep their ControlWindowRecord in word 1 (and a tab its window's
/// MainWindowRecord in word 0); custom main windows their MessageProc in word 1.
constexpr int kWindowExtraBytes = 2 * sizeof(LONG_PTR);
constexpr int kMainRecordOffset = 0;
constexpr int kControlRecordOffset = sizeof(LONG_PTR);

/// The control record of a window of the library's control classes, or NULL.
ControlWindowRecord* ControlRecordOf(HWND window);
/// The control object of a window, or NULL.
CBaseControl* ControlOf(HWND window);
/// The control object when the window's class id is one of `ids`, else NULL.
CBaseControl* ControlOfClass(HWND window, std::initializer_list<int> ids);

}  // namespace bracken
