// The spin: an up arrow (the spin window itself), a down arrow and an edit
// box in integer mode beside them; the arrows step the edit box's value.
#pragma once

#include <windows.h>

#include "bracken/bracken.h"
#include "controls/scroll_bar.h"

namespace bracken {

class CMyEditBox;

class CMySpin : public CMyScrollBarLine {
public:
    ~CMySpin() override;
    int Create(ControlWindowRecord* record, const ControlDesc& desc) override;
    LRESULT OnPrivateMessage(ControlWindowRecord* record, WPARAM wparam, LPARAM lparam) override;
    void Enable(int enable) override;
    void Show(int show) override;
    void Destroy() override;
    int GetRect(RECT* rect, int screen) override;

    /// The edit box's text parsed, stored and answered.
    int Value();
    /// Shown in the edit box and stored; false (nothing changed) when the
    /// edit box refuses it.
    bool SetValue(int value);
    IntRange* range() { return &range_; }
    void SetRange(const IntRange& range);
    HWND editWindow() const { return editWindow_; }
    HWND downWindow() const { return downWindow_; }
    /// The edit box committed `value` (its code 11).
    void Committed(int value);

private:
    bool Build(ControlWindowRecord* record, const ControlDesc& desc);
    void DestroyParts();
    void UpdateArrows();

    ScrollState spinState_;
    IntRange range_ = {};
    CMyEditBox* edit_ = nullptr;
    HWND editWindow_ = nullptr;
    CMyScrollBarLine* down_ = nullptr;
    HWND downWindow_ = nullptr;
};

CBaseControl* MakeSpin(ControlWindowRecord* record, const ControlDesc& desc);

}  // namespace bracken
