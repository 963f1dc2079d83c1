// The scroll frame: a framed window with a view of child controls that
// grows with every child, scrolled by a vertical and a horizontal bar.
#pragma once

#include <windows.h>

#include <vector>

#include "bracken/bracken.h"
#include "controls/picture_controls.h"

namespace bracken {

class CMyScrollView : public CBaseControl {
public:
    int OnLButtonDown(ControlWindowRecord*, POINT) override { return 1; }
    int OnLButtonUp(ControlWindowRecord*, POINT) override { return 1; }
    int OnMouseMove(ControlWindowRecord*, WPARAM, POINT) override { return 1; }

    /// Takes the child's rectangle (view coordinates) into the extent.
    void AddExtent(const RECT& child);
    SIZE ExtentSize() const;

    POINT last = {};
    RECT extent = {-1, -1, 0, 0};  ///< left and top -1 before the first child
    SIZE initial = {};
    std::vector<HWND> children;
};

class CMyScrollFrame : public CPictObj {
public:
    ~CMyScrollFrame() override;
    int Create(ControlWindowRecord* record, const ControlDesc& desc) override;
    int OnPaint(ControlWindowRecord* record, HDC dc) override;
    void Enable(int enable) override;
    void Show(int show) override;
    void Destroy() override;
    int CancelMode() override { return 0; }
    int OnLButtonDown(ControlWindowRecord*, POINT) override { return 1; }
    int OnLButtonUp(ControlWindowRecord*, POINT) override { return 1; }
    int OnMouseMove(ControlWindowRecord*, WPARAM, POINT) override { return 1; }

    HWND AddChild(const ControlDesc& desc, bool scrollTo);
    void RemoveChild(HWND child);
    /// The bar along that axis, or NULL.
    HWND Bar(bool vertical) const { return vertical ? vbarWindow_ : hbarWindow_; }
    HWND viewWindow() const { return viewWindow_; }
    /// A bar's notification: the view follows the position.
    void Scrolled(bool vertical, int position);

private:
    bool Build(const ControlDesc& desc);
    void DestroyParts();
    HWND MakeBar(const ControlDesc& desc, const ScrollBarDesc& given, bool vertical);

    HWND hbarWindow_ = nullptr, vbarWindow_ = nullptr;
    CMyScrollView* view_ = nullptr;
    HWND viewWindow_ = nullptr;
    int type_ = 0;
    HBITMAP background_ = nullptr;  // type 0
    HBRUSH brushes_[2] = {};        // type 1: normal, disabled
    HPEN pens_[4] = {};             // light, dark, light disabled, dark disabled
    bool ownPens_ = false, ownBrushes_ = false;
    int style_ = 0;
};

CBaseControl* MakeScrollFrame(ControlWindowRecord* record, const ControlDesc& desc);

}  // namespace bracken
