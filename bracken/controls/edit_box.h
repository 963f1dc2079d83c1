// The edit box: a single-line field drawn over a background image, with its
// own caret, selection, clipboard and input-method handling, in integer,
// float or text mode. The combo box and the spin build on it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "bracken/bracken.h"
#include "core/base_control.h"

namespace bracken {

class CMyEditBox : public CBaseControl {
public:
    /// Decimals a float box takes at most.
    static constexpr int kMaxDecimals = 9;  // ten to the ninth still fits the 32-bit fraction

    ~CMyEditBox() override;
    int Create(ControlWindowRecord* record, const ControlDesc& desc) override;
    int OnPaint(ControlWindowRecord* record, HDC dc) override;
    void Enable(int enable) override;
    void Destroy() override;
    int OnLButtonDown(ControlWindowRecord* record, POINT point) override;
    int OnLButtonUp(ControlWindowRecord* record, POINT point) override;
    int OnMouseMove(ControlWindowRecord* record, WPARAM keys, POINT point) override;
    int OnMessage(UINT message, WPARAM wparam, LPARAM lparam) override;

    // ---- entries ----
    int mode() const { return mode_; }
    int limit() const { return limit_; }
    /// Text mode: a new limit and an empty text; false (nothing changed) for
    /// another mode or a limit below 0 or beyond the memory.
    bool SetTextLimit(int limit);
    /// Integer mode: range and value; false for a range the box cannot hold.
    bool SetIntRange(const IntRange& range);
    /// Float mode: range, value and decimals (0 to kMaxDecimals).
    bool SetFloatRange(const FloatRange& range, int decimals);
    IntRange* intRange() { return mode_ == kEditInteger ? &range_.i : nullptr; }
    FloatRange* floatRange() { return mode_ == kEditFloat ? &range_.f : nullptr; }
    /// EditBox_GetText.
    int GetText(char* buffer, int size) const;
    const char* text() const { return buffer_.data(); }
    /// Text mode: at most the limit's bytes, cut on a character boundary;
    /// answers the bytes stored.
    int SetText(const char* text);
    bool SetInt(int value);
    bool SetFloat(float value);
    /// The current text parsed; `ok` false when it is no number the range
    /// could hold (too many digits).
    long long ParseInt(bool* ok = nullptr) const;
    double ParseFloat() const;
    /// The printf format of the float value ("%d.%02u" for 2 decimals).
    const std::string& formatText() const { return format_; }
    int caret() const { return caret_; }
    int firstShown() const { return first_; }
    /// Selected bytes [start, end), empty without a selection.
    std::pair<int, int> Selection() const;
    HFONT font() const { return font_; }
    /// The image under the text, enabled or disabled (NULL when none).
    HBITMAP background(bool enabled) const { return enabled ? background_ : backgroundDisabled_; }

protected:
    /// Shows the stored value (or, in text mode, the buffer) from the start;
    /// `fresh` first replaces the buffer by an empty one of limit + 1 bytes.
    void ShowValue(bool fresh, bool repaint);
    /// First shown character, visible count, text offset and caret place.
    void Layout();
    void Repaint() { InvalidateRect(window_, nullptr, FALSE); }
    void PlaceCaret();
    int TextLength() const { return end_; }
    int Next(int at) const;
    int Previous(int at) const;
    int Width(int from, int to) const;
    /// The character boundary nearest to client x, stepping from the first
    /// shown character while the distance decreases.
    int Nearest(int x) const;
    void Insert(const char* bytes, int count);
    void Erase(int from, int to);
    bool DeleteSelection();
    void ClearSelection() { selecting_ = false, anchor_ = selEnd_ = caret_; }
    void MoveCaret(int to, bool extend);

    void OnChar(WPARAM code);
    void TypeInMode(char c);
    bool OnKeyDown(WPARAM key);
    void Paste();
    void CopySelection() const;
    void OnFocus();
    void OnFocusLost();
    void OnImeChar(WPARAM code);
    /// Code 13 with the parsed integer (integer mode).
    bool NotifyChanged();
    void InstallHook();
    void RemoveHook();
    bool LoadBackground(const PictureDesc* picture);
    void CaptureBackground();

    int mode_ = kEditInteger;
    union {
        IntRange i;
        FloatRange f;
    } range_ = {};
    int decimals_ = 0;
    int limit_ = 0;
    std::vector<char> buffer_;  // limit + 1 bytes
    HHOOK hook_ = nullptr;
    RECT rect_ = {};  // as given, design units
    HHOOK previousHook_ = nullptr;
    HWND previousFocus_ = nullptr;
    long long power_ = 1;  // 10 to the decimals
    bool caretShown_ = false;
    bool selecting_ = false;
    RECT textRect_ = {};  // pixels
    int caretX_ = 0, caretY_ = 0;
    int offsetX_ = 0;
    HFONT font_ = nullptr;
    int visibleCount_ = 0;
    std::string format_;
    int first_ = 0, caret_ = 0, end_ = 0;
    int anchor_ = 0, selEnd_ = 0;
    int alignment_ = 0;
    int readOnly_ = 0;
    COLORREF colour_ = 0, colourDisabled_ = 0;
    HBITMAP background_ = nullptr, backgroundDisabled_ = nullptr;
};

CBaseControl* MakeEditBox(ControlWindowRecord* record, const ControlDesc& desc);

/// The keyboard hook of focused edit boxes: plain 'X' and 'E' presses become
/// characters for the focused box in a host named "Mobrel.exe".
LRESULT CALLBACK EditKeyboardHook(int code, WPARAM key, LPARAM info);

}  // namespace bracken
