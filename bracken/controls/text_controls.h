// Static texts and the labels of check boxes and radio items: a text in a
// rectangle with a font fitted to it, laid out once per change.
#pragma once

#include <windows.h>

#include <memory>

#include "bracken/bracken.h"
#include "core/base_control.h"

namespace bracken {

/// wparam of the registered message a label sends its check box or radio
/// item when it is clicked.
constexpr WPARAM kLabelClicked = 1;

class CMyText : public CBaseControl {
public:
    ~CMyText() override;
    int Create(ControlWindowRecord* record, const ControlDesc& desc) override;
    int OnPaint(ControlWindowRecord* record, HDC dc) override;
    void Enable(int enable) override;
    int OnLButtonDown(ControlWindowRecord* record, POINT point) override;

    /// Replaces the text (see Text_SetText). False when the control holds no
    /// text afterwards.
    bool SetText(const char* text);
    const char* text() const { return text_.get(); }
    /// Where the text is drawn, client coordinates.
    const RECT& drawRect() const { return drawRect_; }
    /// The font fitted by the last layout, which every paint draws with.
    HFONT font() const { return font_; }

protected:
    /// Copies `text`, takes its string (source 2: a string resource, else the
    /// host's text), places the window and lays the text out.
    bool TakeText(const TextDesc& text);
    /// The fitted font and the drawing rectangle from the client rectangle
    /// and the measured text.
    void Layout();
    UINT Format() const;

    HFONT font_ = nullptr;  // made by Layout, kept until the next one
    int lineCount_ = 1;
    TextDesc desc_ = {};
    std::unique_ptr<char[]> text_;
    size_t capacity_ = 0;
    RECT drawRect_ = {};
    int baseHeight_ = 0, baseWidth_ = 0;  // dialog base units
};

/// The label of a check box or radio item: a static text in its own window
/// beside the box whose clicks count as clicks on the box. Its look never
/// changes with presses.
class CMyTextButton : public CMyText {
public:
    int OnLButtonDown(ControlWindowRecord* record, POINT point) override;
    int OnLButtonUp(ControlWindowRecord* record, POINT point) override;
    int OnMouseMove(ControlWindowRecord* record, WPARAM keys, POINT point) override;
    int CancelMode() override;

    int cursorWord = 0;  ///< a copy of the owner's; nothing depends on it
};

/// Makes the label of `owner` (a check box or radio item made from `ownerDesc`)
/// as a sibling window: id 0, the owner as its owner control, the owner's
/// notification id; shown unless the owner is hidden. NULL when it cannot be
/// made.
HWND CreateLabel(const CBaseControl& owner, const ControlDesc& ownerDesc, const TextDesc& text, int cursorWord);

CBaseControl* MakeText(ControlWindowRecord* record, const ControlDesc& desc);

}  // namespace bracken
