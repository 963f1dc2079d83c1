// Controls drawn from six state images: the picture base with its press,
// release, hover and cancel, the push button with auto-repeat, and the icon.
#pragma once

#include <windows.h>

#include "bracken/bracken.h"
#include "core/base_control.h"

namespace bracken {

bool ValidSource(int source);

/// Push-button repeat timer.
constexpr UINT_PTR kRepeatTimerId = 0x4FFC6A;
/// wparam of the registered message the repeat timer sends its button.
constexpr WPARAM kRepeatTick = 6;

class CPictObj : public CBaseControl {
public:
    ~CPictObj() override;
    int OnPaint(ControlWindowRecord* record, HDC dc) override;
    void Enable(int enable) override;
    int CancelMode() override;
    int OnLButtonUp(ControlWindowRecord* record, POINT point) override;
    int OnMouseMove(ControlWindowRecord* record, WPARAM keys, POINT point) override;
    /// Controls with a cursor word answer the cursor query themselves.
    int OnSetCursor() override { return cursorWord_ != 0; }

    /// Starts a press: active control, capture, pressed and inside bits, and
    /// the check byte set (toggle controls: flipped).
    virtual void Press(ControlWindowRecord* record, int unused, bool focus);

    int image() const { return image_; }
    /// Image 0 to 5, repainted; other values ignored.
    void SetImage(int image);

protected:
    int Check() const { return static_cast<int>(flags_ & 0xFF); }
    void SetCheck(int check) { flags_ = (flags_ & ~DWORD{0xFF}) | static_cast<DWORD>(check & 0xFF); }
    /// The image of the check byte and the enabled bit, without repainting.
    void RefreshImage();
    void Repaint() { InvalidateRect(window_, nullptr, FALSE); }
    /// Loads the six images and gives the window the picture's shape. False
    /// on any failure.
    bool LoadPicture(const PictureDesc* picture);
    /// Ends a press; the answer tells whether it counts as a click.
    int Release(POINT point, bool byCancel = false);
    /// Ends a hover; `notify` sends code 15 for push buttons.
    void EndHover(bool notify);

    int imageCount_ = 0;
    int image_ = 0;
    HBITMAP images_[6] = {};
    int cursorWord_ = 0;
};

/// Push button: a click on release over it, auto-repeat while held.
class CMyButton : public CPictObj {
public:
    ~CMyButton() override;
    int Create(ControlWindowRecord* record, const ControlDesc& desc) override;
    void Enable(int enable) override;
    int OnLButtonDown(ControlWindowRecord* record, POINT point) override;
    int OnLButtonUp(ControlWindowRecord* record, POINT point) override;
    LRESULT OnPrivateMessage(ControlWindowRecord* record, WPARAM wparam, LPARAM lparam) override;
    void OnTimer(UINT_PTR id) override;

private:
    bool repeating_ = false;
    void StopRepeat();
};

/// Static icon: its images only, no mouse input.
class CMyIcon : public CPictObj {
public:
    int Create(ControlWindowRecord* record, const ControlDesc& desc) override;
    int CancelMode() override { return 0; }
    int OnLButtonDown(ControlWindowRecord*, POINT) override { return 0; }
    int OnLButtonUp(ControlWindowRecord*, POINT) override { return 0; }
    int OnMouseMove(ControlWindowRecord*, WPARAM, POINT) override { return 0; }
};

CBaseControl* MakeButton(ControlWindowRecord* record, const ControlDesc& desc);

}  // namespace bracken

namespace bracken {

/// Slider: a thumb dragged along a track between two values. Degenerate
/// tracks (equal values at both ends, or no travel left beside the thumb)
/// keep the thumb at the start instead of dividing by zero.
class CMyMovingObj : public CPictObj {
public:
    ~CMyMovingObj() override;
    int Create(ControlWindowRecord* record, const ControlDesc& desc) override;
    int OnLButtonDown(ControlWindowRecord* record, POINT point) override;
    int OnLButtonUp(ControlWindowRecord* record, POINT point) override;
    int OnMouseMove(ControlWindowRecord* record, WPARAM keys, POINT point) override;
    int CancelMode() override;

    int value() const { return value_; }
    /// Takes max and min; with `move` also a different value, moving the thumb.
    void SetRange(const IntRange& range, bool move);
    /// The cursor clip rectangle, screen coordinates.
    const RECT& clip() const { return clip_; }

private:
    /// Screen points, spans and clip rectangle from the track in host coordinates.
    void Recompute();
    /// Position on the axis (host client coordinates when `screen` is false).
    int Position(int value, bool screen) const;
    void PlaceThumb();

    POINT start_ = {}, end_ = {};              // host client
    POINT startScreen_ = {}, endScreen_ = {};  // screen
    int spanX_ = 0, spanY_ = 0;
    RECT clip_ = {};
    int valueAtEnd_ = 0, valueAtStart_ = 0;
    int max_ = 0, value_ = 0, min_ = 0;
    bool vertical_ = false;
    bool clipping_ = false;
};

CBaseControl* MakeSlider(ControlWindowRecord* record, const ControlDesc& desc);

}  // namespace bracken

#include <memory>
#include <vector>

namespace bracken {

/// Cycle button: N states of six images each; a release moves to the next
/// (notified when it is a click).
class CMyCycleButton : public CPictObj {
public:
    ~CMyCycleButton() override;
    int Create(ControlWindowRecord* record, const ControlDesc& desc) override;
    int OnPaint(ControlWindowRecord* record, HDC dc) override;
    int OnLButtonDown(ControlWindowRecord* record, POINT point) override;
    int OnLButtonUp(ControlWindowRecord* record, POINT point) override;

    int state() const { return state_; }
    int count() const { return static_cast<int>(values_.size()); }
    /// False for a state not below the count.
    bool SetState(int state);
    bool SetValue(int state, LONG_PTR value);
    LONG_PTR Value(int state) const;

private:
    /// The record's tooltip becomes that of the current state.
    void FollowTooltip();

    std::vector<HBITMAP> bitmaps_;  // state * 6 + image
    std::vector<LONG_PTR> values_;
    int state_ = 0;
    std::vector<TooltipDesc> tips_;  // kind-3 texts point into texts_
    std::vector<std::unique_ptr<char[]>> texts_;
    bool hasTips_ = false;
};

CBaseControl* MakeCycleButton(ControlWindowRecord* record, const ControlDesc& desc);

}  // namespace bracken

namespace bracken {

/// Check box: flips on the press and notifies then; a click on its label
/// counts as a click on the box.
class CMyCheckBox : public CPictObj {
public:
    int Create(ControlWindowRecord* record, const ControlDesc& desc) override;
    int OnLButtonDown(ControlWindowRecord* record, POINT point) override;
    LRESULT OnPrivateMessage(ControlWindowRecord* record, WPARAM wparam, LPARAM lparam) override;
    void Enable(int enable) override;
    void Show(int show) override;
    void Destroy() override;
    int GetRect(RECT* rect, int screen) override;

    int check() const { return Check(); }
    /// 0 unchecks, 1 checks; other states change nothing. No notification.
    /// True when the state changed.
    bool SetCheckState(int check);
    HWND label() const { return label_; }
    /// Box and label together, in the parent's client coordinates.
    const RECT& bounds() const { return bounds_; }

protected:
    /// The box of `box` with its label; the toggle bit set.
    bool CreateBox(const ControlDesc& desc, const CheckBoxDesc& box);
    /// Flips the check byte and repaints; no notification.
    void Flip();

    HWND label_ = nullptr;
    RECT bounds_ = {};
};

/// Radio group: N check-box items, the first in the control's own window and
/// the others in sibling windows; checking one unchecks the checked item
/// through a chain of registered messages along the items.
class CMyRadioButton : public CMyCheckBox {
public:
    int Create(ControlWindowRecord* record, const ControlDesc& desc) override;
    int OnLButtonDown(ControlWindowRecord* record, POINT point) override;
    LRESULT OnPrivateMessage(ControlWindowRecord* record, WPARAM wparam, LPARAM lparam) override;
    void Enable(int enable) override;
    void Show(int show) override;
    void Destroy() override;
    int GetRect(RECT* rect, int screen) override;

    /// Entries of the group (called on its first window).
    int Selection() const;
    int ItemCheck(int index) const;
    bool SetSelection(int index);
    void SetItemState(int index, int state);
    int ItemState(int index) const;

private:
    /// Item `index`'s object, NULL out of range or when its window is gone.
    CMyRadioButton* Item(int index) const;
    /// Unchecks the checked item before and after this one.
    void Chain();
    /// Makes items 1 to N-1 and links the chain; false on a failure.
    bool CreateItems(const ControlDesc& desc, const RadioDesc& group);
    void DestroyItems();

    int count_ = 0;
    int index_ = 0;
    std::vector<HWND> items_;  // item 0 only
};

CBaseControl* MakeCheckBox(ControlWindowRecord* record, const ControlDesc& desc);
CBaseControl* MakeRadioGroup(ControlWindowRecord* record, const ControlDesc& desc);

}  // namespace bracken
