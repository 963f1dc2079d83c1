// Entries of the picture controls.
#include "controls/control_entries.h"
#include "controls/picture_controls.h"
#include "core/records.h"

namespace bracken {

namespace {

CPictObj* Picture(HWND control) { return ControlAs<CPictObj>(control, {kClassButton, kClassIcon, kClassSlider}); }

}  // namespace

int WINAPI Button_GetState(HWND control) {
    CPictObj* picture = Picture(control);
    return picture ? picture->image() : 0;
}

void WINAPI Button_SetState(HWND control, int image) {
    if (CPictObj* picture = Picture(control)) picture->SetImage(image);
}

void WINAPI MovingObj_SetRange(HWND control, const IntRange* range, int move) {
    auto* slider = ControlAs<CMyMovingObj>(control, {kClassSlider});
    if (slider && range) slider->SetRange(*range, move != 0);
}

}  // namespace bracken
