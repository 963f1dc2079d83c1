// Static controls of kind 0 drawn from shapes: the frame and the filled
// rectangle. They react to no mouse input and send no notifications.
#pragma once

#include <windows.h>

#include "bracken/bracken.h"
#include "core/base_control.h"

namespace bracken {

/// Top and left edges with `topLeft`, right and bottom with `bottomRight`; each
/// edge ends one pixel before the next corner, so every corner is drawn once.
void Outline(HDC dc, const RECT& r, HPEN topLeft, HPEN bottomRight);
/// The outline of a frame control in `client`: raised, sunken or etched
/// (any other style draws nothing).
void DrawFrameOutline(HDC dc, const RECT& client, int style, HPEN light, HPEN dark);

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
