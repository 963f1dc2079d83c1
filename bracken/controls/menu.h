// The picture menu: a face showing the current item's picture and, on a
// press, a pop-up of item pictures on a bordered background, placed beside
// the face within the screen and rolled out.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "bracken/bracken.h"
#include "controls/picture_controls.h"
#include "windows/scale_helper.h"

namespace bracken {

/// wparam of the registered message a menu gets: 3 choose the item in
/// lparam (pop-up already closed), 0x10003 close and choose it, 0x20003 close.
constexpr WPARAM kMenuChoose = 3;
constexpr WPARAM kMenuItemChosen = 0x10003;
constexpr WPARAM kMenuItemDismissed = 0x20003;

class CMyBkgnd;

/// Size and place of a menu's pop-up from its item sizes, the face's screen
/// rectangle and the screen.
struct PopupPlan {
    RECT rect = {};          ///< screen coordinates
    bool backwards = false;  ///< rolled out left or up
};
/// `cells` the sizes of the visible items; `hs`, `vs` the screen spacings.
PopupPlan PlanPopup(const std::vector<SIZE>& cells, bool vertical, int hs, int vs, const RECT& face, int screenWidth,
                    int screenHeight);

class CMyMenu : public CPictObj {
public:
    ~CMyMenu() override;
    int Create(ControlWindowRecord* record, const ControlDesc& desc) override;
    int OnLButtonDown(ControlWindowRecord* record, POINT point) override;
    int OnLButtonUp(ControlWindowRecord* record, POINT point) override;
    int OnMouseMove(ControlWindowRecord* record, WPARAM keys, POINT point) override;
    LRESULT OnPrivateMessage(ControlWindowRecord* record, WPARAM wparam, LPARAM lparam) override;
    void Destroy() override;
    int OnSetCursor() override { return cursorWord_ != 0; }

    int current() const { return current_; }
    int count() const { return static_cast<int>(pictures_.size()); }
    bool open() const { return popup_ != nullptr; }
    HWND popup() const { return popup_; }
    const std::vector<HWND>& itemWindows() const { return itemWindows_; }
    /// The face shows item `index`: 1, or 0 when out of range or its picture fails.
    int SetSelection(int index);
    bool SetItemFlag(int index, DWORD flag, bool set);

private:
    struct Tip {
        int kind = 0;
        ULONG_PTR value = 0;
        std::unique_ptr<char[]> text;  // kind 3
    };
    bool OpenPopup();
    void ClosePopup();
    void SetRecordTooltip(int index);
    bool ShowItem(int index);
    /// The visible enabled item under the screen point, or -1.
    int ItemAt(POINT screen) const;

    int current_ = 0;
    std::vector<std::unique_ptr<PreparedPicture>> pictures_;
    std::vector<DWORD> itemFlags_;
    BkgndDesc popupDesc_ = {};
    bool openedByPress_ = false;
    std::vector<Tip> tips_;
    HWND popup_ = nullptr;
    std::vector<HWND> itemWindows_;
    std::vector<int> itemIndexes_;
    int savedTooltipKind_ = 0;
    bool vertical_ = true;
    HWND itemTooltipWindow_ = nullptr;
};

class CMyMenuItem : public CPictObj {
public:
    int Create(ControlWindowRecord* record, const ControlDesc& desc) override;
    int OnLButtonDown(ControlWindowRecord* record, POINT point) override;
    int OnLButtonUp(ControlWindowRecord* record, POINT point) override;
    int OnMouseMove(ControlWindowRecord* record, WPARAM keys, POINT point) override;
    int CancelMode() override { return 1; }

    void Configure(HWND menu, int index, const PictureDesc* picture) {
        menu_ = menu;
        index_ = index;
        picture_ = picture;
    }
    /// Highlights the item (and takes the capture) when the screen point is
    /// on it and it is enabled; drops the highlight otherwise.
    bool CheckPointer(POINT screen);
    bool highlighted() const { return Check() == 1; }

private:
    void Highlight(bool on);
    HWND menu_ = nullptr;
    int index_ = 0;
    const PictureDesc* picture_ = nullptr;
};

CBaseControl* MakeMenu(ControlWindowRecord* record, const ControlDesc& desc);

}  // namespace bracken
