// Tooltips of controls: one tooltip window per top-level window (made on
// first use), tools registered per control window with their text asked by
// callback, and the answer to the text request.
#pragma once

#include <windows.h>

#include "core/records.h"

namespace bracken {

/// Element `index` of the tooltip array of `desc` (NULL without an array).
/// Compound controls give their parts elements 1, 2, ... whether or not the
/// control has a tip of its own: the array is read by index, the host's
/// length is that of the kind.
inline const TooltipDesc* TooltipAt(const ControlDesc& desc, int index) {
    return desc.tooltips ? desc.tooltips[index] : nullptr;
}

/// Elements a scroll bar reads: its own, its thumb's and its two arrows'.
/// A bar made as a part gets an array this long, only its own tip set.
constexpr int kScrollBarTooltips = 4;

/// A tooltip window owned by the top-level window of `window`; NULL (the
/// failure reported) when it cannot be made.
HWND MakeTooltipWindow(HWND window, HINSTANCE instance);
/// Registers the control of `record` with its top-level window's tooltip
/// window (made on first use; a failure is reported and the control goes
/// without tooltip). False when no tool was added.
bool AddControlTool(ControlWindowRecord* record);
/// Registers an item of a pop-up with the pop-up's own tooltip window
/// (`*tooltipWindow`, made on first use, owner `popup`); sets the record's
/// item-tooltip flag.
bool AddItemTool(ControlWindowRecord* record, HWND popup, HWND* tooltipWindow);
/// Removes the control's tool (the owner and id pair that registered it).
void RemoveControlTool(ControlWindowRecord* record);
/// Answers a WM_NOTIFY: the text request of a tooltip (code -520) is filled
/// from the tool window's record and answered 1; any other code answers 0
/// and sets *handled false.
LRESULT HandleTooltipNotify(const NMHDR* header, bool* handled);

}  // namespace bracken
