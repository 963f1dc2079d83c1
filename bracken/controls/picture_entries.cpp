// Entries of the picture controls.
#include "controls/control_entries.h"
#include "controls/picture_controls.h"
#include "core/records.h"

namespace bracken {

namespace {

// The list may name only classes built on CPictObj, since callers use the result as one. Callers
// must expect null.
CPictObj* Picture(HWND control) {
    return ControlAs<CPictObj>(
        control, {kClassButton, kClassIcon, kClassSlider, kClassCycleButton, kClassCheckBox, kClassRadioButton});
}

}  // namespace

// 0 means either image 0 or a control that is no picture.
int WINAPI Button_GetState(HWND control) {
    CPictObj* picture = Picture(control);
    return picture ? picture->image() : 0;
}

// Changes the image alone; the check byte stays, and the next press or hover picks its own image.
void WINAPI Button_SetState(HWND control, int image) {
    if (CPictObj* picture = Picture(control)) picture->SetImage(image);
}

// Without `move` the value in `range` is ignored. A null range changes nothing.
void WINAPI MovingObj_SetRange(HWND control, const IntRange* range, int move) {
    auto* slider = ControlAs<CMyMovingObj>(control, {kClassSlider});
    if (slider && range) slider->SetRange(*range, move != 0);
}

CMyCycleButton* Cycle(HWND control) { return ControlAs<CMyCycleButton>(control, {kClassCycleButton}); }

int WINAPI CycleButton_GetState(HWND control) {
    CMyCycleButton* cycle = Cycle(control);
    return cycle ? cycle->state() : 0;
}

// Sends no notification, unlike a click.
int WINAPI CycleButton_SetState(HWND control, int state) {
    CMyCycleButton* cycle = Cycle(control);
    return cycle && cycle->SetState(state) ? 1 : 0;
}

int WINAPI CycleButton_SetItemValue(HWND control, int state, LONG_PTR value) {
    CMyCycleButton* cycle = Cycle(control);
    return cycle && cycle->SetValue(state, value) ? 1 : 0;
}

// A stored 0 looks the same as a bad state or control.
LONG_PTR WINAPI CycleButton_GetItemValue(HWND control, int state) {
    CMyCycleButton* cycle = Cycle(control);
    return cycle ? cycle->Value(state) : 0;
}

int WINAPI CheckBox_GetCheck(HWND control) {
    auto* box = ControlAs<CMyCheckBox>(control, {kClassCheckBox, kClassRadioButton});
    return box ? box->check() : 0;
}

// Answers 1 only for a real change, so 0 may also mean that the box was already in that state.
int WINAPI CheckBox_SetCheck(HWND control, int check) {
    auto* box = ControlAs<CMyCheckBox>(control, {kClassCheckBox, kClassRadioButton});
    return box && box->SetCheckState(check) ? 1 : 0;
}

}  // namespace bracken
