// Entries of the picture controls.
#include "controls/control_entries.h"
#include "controls/picture_controls.h"
#include "core/records.h"

namespace bracken {

namespace {

CPictObj* Picture(HWND control) { return ControlAs<CPictObj>(control, {kClassButton, kClassIcon}); }

}  // namespace

int WINAPI Button_GetState(HWND control) {
    CPictObj* picture = Picture(control);
    return picture ? picture->image() : 0;
}

void WINAPI Button_SetState(HWND control, int image) {
    if (CPictObj* picture = Picture(control)) picture->SetImage(image);
}

}  // namespace bracken
