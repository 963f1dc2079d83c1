// The bordered background (`CMyBkgnd`) and the list box on it (`CMyListBox`):
// rows of texts from a CItemList, a vertical scroll bar beside them, a
// current item and marks, mouse and keys. A combo box's drop-down list is the
// same class on a pop-up window, over the combo's items.
#pragma once

#include <windows.h>

#include <memory>

#include "bracken/bracken.h"
#include "controls/item_list.h"
#include "core/base_control.h"

namespace bracken {

/// wparam of the registered message a drop-down list sends its combo: close me.
constexpr WPARAM kCloseDropDown = 5;

/// The colour with each of red, green and blue moved by `delta` on its own,
/// modulo 256 without clamping (a channel below 40 shaded by -40 wraps to a
/// bright value).
COLORREF ShadeColour(COLORREF colour, int delta);
/// `desc` with pen and brush handles replaced by their colours.
BkgndDesc BackgroundColours(const BkgndDesc& desc);

/// A frame of two pens and their shades (three styles) around a filled inside.
class CMyBkgnd : public CBaseControl {
public:
    ~CMyBkgnd() override;
    int OnPaint(ControlWindowRecord* record, HDC dc) override;

    /// Pens and brush from a description in colours; the client rectangle
    /// of the window is the background's. False when a GDI object fails.
    bool SetUpBackground(const BkgndDesc& colours);
    /// Frame and fill into `dc` over the client rectangle.
    void PaintBackground(HDC dc) const;

    /// A hidden pop-up window (owner `owner`, at `screenRect`) whose record
    /// holds `background`; the window deletes it when destroyed. NULL on failure.
    static HWND CreatePopup(std::unique_ptr<CMyBkgnd> background, const BkgndDesc& colours, HWND owner,
                            const RECT& screenRect);
    /// Shows the pop-up in ten steps of 20 ms, growing across (`horizontal`)
    /// or down, from the far edge when `backwards`.
    void RollOut(bool horizontal, bool backwards);

protected:
    HPEN pens_[4] = {};  // light, dark, light less 40, dark plus 40
    HBRUSH brush_ = nullptr;
    RECT rect_ = {};  // left, top, width, height
    int style_ = 0;
};

class CMyScrollBar;

/// List box of kind 5 (class 17) or a combo's drop-down list (class 18).
class CMyListBox : public CMyBkgnd {
public:
    ~CMyListBox() override;
    int Create(ControlWindowRecord* record, const ControlDesc& desc) override;
    int OnPaint(ControlWindowRecord* record, HDC dc) override;
    void Enable(int enable) override;
    void Show(int show) override;
    void Destroy() override;
    int OnSetCursor() override { return cursorWord_ != 0; }
    int CancelMode() override;
    int OnLButtonDown(ControlWindowRecord* record, POINT point) override;
    int OnLButtonUp(ControlWindowRecord* record, POINT point) override;
    int OnMouseMove(ControlWindowRecord* record, WPARAM keys, POINT point) override;
    int OnMessage(UINT message, WPARAM wparam, LPARAM lparam) override;

    bool dropDown() const { return dropDown_; }
    bool single() const { return single_; }
    int current() const { return current_; }
    int topRow() const { return top_; }
    int visibleRows() const { return visibleRows_; }
    int rowHeight() const { return rowHeight_; }
    HWND barWindow() const { return barWindow_; }
    CItemList* items() const { return items_; }

    /// A drop-down list: the combo's items, its current item, the top row
    /// chosen to show it.
    void AttachItems(CItemList* items, int current);
    /// After the host changed the items: the current index moved past an
    /// insertion at `inserted` (-1: none), cleared when `cleared`; rows and
    /// bar brought in line; repainted.
    void ItemsChanged(int inserted, bool cleared);
    /// Single selection: makes `index` current and marked (old unmarked).
    bool SetCurrent(int index);
    /// Makes the bar's position the top row (the bar's notification).
    void ScrollTo(int top);
    /// Marks the list for painting.
    void Repaint();

private:
    long long HotRow(POINT point) const;
    /// Selects the row `hot` (-1 clears); `force` marks a current item
    /// again. Notifies a change when `notify`.
    void SelectRow(long long hot, bool force, bool notify);
    /// The end of a press or key selection: notes a new current item with
    /// code 2; a drop-down list is closed when `close`.
    void NotifyChange(bool close);
    void OnKey(UINT key);
    void EnsureVisible(int index);
    void CloseDropDown();
    bool MakeBar(const ControlDesc& desc, const ListScrollLayout& layout);

    int current_ = -1;
    bool single_ = true;
    CItemList* items_ = nullptr;
    std::unique_ptr<CItemList> ownItems_;
    CMyScrollBar* bar_ = nullptr;
    COLORREF textColour_ = 0, disabledColour_ = 0;
    int rowHeight_ = 1;
    int top_ = 0;
    int visibleRows_ = 0;
    int currentAtPress_ = -1;
    int shownPosition_ = 0;
    HBRUSH highlight_ = nullptr, focusHighlight_ = nullptr;
    bool focused_ = false;
    HWND barWindow_ = nullptr;
    int cursorWord_ = 0;
    int textAreaWidth_ = 0;
    RECT textRect_ = {};
    bool dropDown_ = false;
    bool barShown_ = false;  ///< as last painted
    HFONT font_ = nullptr;
};

CBaseControl* MakeListBox(ControlWindowRecord* record, const ControlDesc& desc);

}  // namespace bracken
