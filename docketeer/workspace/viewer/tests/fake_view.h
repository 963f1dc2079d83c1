// A page view for tests of the viewer's state: shows what it is given and
// keeps zoom, scroll and fit as plain values.
#pragma once

#include "docketeer/workspace/viewer/page_state.h"

namespace docketeer::workspace::viewer::testing {

class FakeView : public PageView {
public:
    DibHandle Image() const override { return image; }
    void SetImage(DibHandle dib) override {
        image = dib;
        ++assignments;
    }
    double Zoom() const override { return zoom; }
    void SetZoom(double z) override { zoom = std::clamp(z, kMinZoom, kMaxZoom); }
    int ScrollX() const override { return sx; }
    int ScrollY() const override { return sy; }
    void SetScroll(int x, int y) override {
        sx = x;
        sy = y;
    }
    void FitTo(int mode) override {
        fit = mode;
        zoom = 37.5;
    }
    void ClearSelection() override { ++selectionClears; }

    DibHandle image = nullptr;
    double zoom = 100;
    int sx = 0, sy = 0, fit = -1, assignments = 0, selectionClears = 0;
};

}  // namespace docketeer::workspace::viewer::testing
