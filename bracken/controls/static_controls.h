// Static controls of kind 0 drawn from shapes: the frame and the filled
// rectangle. They react to no mouse input and send no notifications.
#pragma once

#include <windows.h>

#include "bracken/bracken.h"
#include "core/base_control.h"

namespace bracken {

/// An outline of the client rectangle in one of three styles, with its own
/// pens for the disabled look.
class CMyFrame : public CBaseControl {
public:
    ~CMyFrame() override;
    int Create(ControlWindowRecord* record, const ControlDesc& desc) override;
    int OnPaint(ControlWindowRecord* record, HDC dc) override;
    void Enable(int enable) override;

protected:
    /// Takes pens and style from `frame` and places the window on its rectangle.
    bool TakeFrame(const FrameDesc& frame);
    void PaintFrame(HDC dc) const;

    RECT rect_ = {};
    HPEN pens_[4] = {};  // light, dark, light disabled, dark disabled
    int style_ = 0;
    bool ownPens_ = false;
};

/// A frame filled inside with a normal or a disabled brush.
class CMyRectangle : public CMyFrame {
public:
    ~CMyRectangle() override;
    int Create(ControlWindowRecord* record, const ControlDesc& desc) override;
    int OnPaint(ControlWindowRecord* record, HDC dc) override;

private:
    RECT fill_ = {};
    HBRUSH brushes_[2] = {};  // normal, disabled
    bool ownBrushes_ = false;
};

/// Kind 0: the static control named by the StaticDesc subtype, or NULL.
CBaseControl* MakeStatic(ControlWindowRecord* record, const ControlDesc& desc);

}  // namespace bracken
