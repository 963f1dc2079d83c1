// The combo box: an edit box showing the current item's text, a drop button
// beside it and a drop-down list of its items that opens on a pop-up window.
#pragma once

#include <windows.h>

#include <memory>

#include "bracken/bracken.h"
#include "controls/edit_box.h"
#include "controls/item_list.h"
#include "controls/picture_controls.h"
#include "windows/scale_helper.h"

namespace bracken {

/// wparam of the registered message the drop button sends its combo: open
/// or close the list.
constexpr WPARAM kToggleDropDown = 0x10005;

class CMyListBox;

/// The drop button: a push button that tells its combo at the press.
class CMyPullDown : public CMyButton {
public:
    int Create(ControlWindowRecord* record, const ControlDesc& desc) override;
    int OnLButtonDown(ControlWindowRecord* record, POINT point) override;
};

class CMyComboBox : public CMyEditBox {
public:
    ~CMyComboBox() override;
    int Create(ControlWindowRecord* record, const ControlDesc& desc) override;
    void Enable(int enable) override;
    void Show(int show) override;
    void Destroy() override;
    int GetRect(RECT* rect, int screen) override;
    int OnLButtonDown(ControlWindowRecord* record, POINT point) override;
    int OnLButtonUp(ControlWindowRecord* record, POINT point) override;
    int OnMouseMove(ControlWindowRecord* record, WPARAM keys, POINT point) override;
    int OnMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
    LRESULT OnPrivateMessage(ControlWindowRecord* record, WPARAM wparam, LPARAM lparam) override;

    CItemList& items() { return items_; }
    int current() const { return current_; }
    bool open() const { return list_ != nullptr; }
    HWND listWindow() const { return listWindow_; }
    HWND buttonWindow() const { return buttonWindow_; }

    /// -1: no current item and an empty text. False for an index without item.
    bool SetCurrent(int index, const char* shown = nullptr);
    /// After an insertion at `index`: the current item keeps its item.
    void Inserted(int index);
    /// Deletes as ComboBox_DeleteString; the current item keeps its item or
    /// becomes -1 with an empty text when it goes.
    bool Delete(int index);

    /// The list's choice (its code 2) and measure query (-1).
    int OnListNote(const NotifyRecord& note);
    /// The edit part's notes: a change looks the text up in the items.
    int OnEditNote(const NotifyRecord& note);

    void OpenList();
    void CloseList();

private:
    bool Build(ControlWindowRecord* record, const ControlDesc& desc);

    int current_ = -1;
    CItemList items_{true, false, true};
    NotifyProc hostNotify_ = nullptr;
    ControlDesc listDesc_ = {};
    ListDesc listCopy_ = {};
    ListScrollLayout layout_ = {};
    std::unique_ptr<PreparedPicture> barPictures_[4];  // track, thumb, down, up
    PictureDesc barCopies_[4] = {};
    TooltipDesc listTips_[5] = {};
    const TooltipDesc* listTipPointers_[5] = {};
    CMyListBox* list_ = nullptr;
    HWND listWindow_ = nullptr;
    CMyPullDown* button_ = nullptr;
    HWND buttonWindow_ = nullptr;
    bool editable_ = false;
};

CBaseControl* MakeComboBox(ControlWindowRecord* record, const ControlDesc& desc);

}  // namespace bracken
