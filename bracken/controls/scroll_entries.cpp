// Entries of scroll bars (slots 19 to 22).
#include "controls/control_entries.h"
#include "controls/scroll_bar.h"
#include "core/records.h"

namespace bracken {

namespace {

// The class ids let through more than bars, so the cast decides: a list's own window gives null
// here, and the entries below test for that.
CMyScrollBar* Bar(HWND control) {
    // A drop-down list's bar shares its family's id.
    return dynamic_cast<CMyScrollBar*>(ControlOfClass(control, {kClassScrollBar, kClassDropDownList}));
}

}  // namespace

// 0 means either that the handle is no bar or that the position lies outside the bar's range.
int WINAPI ScrollBar_SetPos(HWND control, int position) {
    CMyScrollBar* bar = Bar(control);
    return bar ? bar->SetPos(position) : 0;
}

void WINAPI ScrollBar_SetRange(HWND control, int min, int max, int position) {
    if (CMyScrollBar* bar = Bar(control)) bar->SetRange(min, max, position);
}

int WINAPI ScrollBar_GetPos(HWND control) {
    CMyScrollBar* bar = Bar(control);
    return bar ? bar->state().position : 0;
}

// Either pointer may be null, and neither is written when the answer is 0.
int WINAPI ScrollBar_GetRange(HWND control, int* min, int* max) {
    CMyScrollBar* bar = Bar(control);
    if (!bar) return 0;
    if (min) *min = bar->state().min;
    if (max) *max = bar->state().max;
    return 1;
}

}  // namespace bracken
