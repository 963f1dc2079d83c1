// Control windows: their window procedures, the factory entry and the
// entries that work on any control.
#pragma once

#include <windows.h>

#include "bracken/bracken.h"
#include "core/records.h"

namespace bracken {

LRESULT CALLBACK ControlWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK OwnerDrawWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

/// Makes the control window of `desc` as a child of `parent` (or, with
/// `popupOwner`, a hidden pop-up window owned by it), with the record made
/// at creation. The window of a part or pop-up of a compound control is made
/// here too. Does not create the control object. NULL on failure.
HWND CreateControlWindow(const ControlDesc& desc, HWND parent, DWORD style, DWORD exStyle = 0);

/// Runs the kinds table's factory for `desc` on a window made by
/// CreateControlWindow; destroys the window and answers NULL when no object
/// results. Used by Control_Create and by compound controls for their parts.
HWND MakeControl(const ControlDesc& desc, HWND window);

// Slots 1 to 5, 90, 91, 94, 102, 103.
int WINAPI Control_IsEnabledAndVisible(HWND control);
void WINAPI Control_Enable(HWND control, int enable);
void WINAPI Control_Show(HWND control, int show);
void WINAPI Control_Destroy(HWND control);
int WINAPI Control_GetRect(HWND control, RECT* rect, int screen);
int WINAPI Library_CheckVersion(const WORD* version);
void WINAPI TraceStub();
HWND WINAPI Control_Create(const ControlDesc* desc);
int WINAPI Control_GetId(HWND control);
int WINAPI StubZero2(LONG_PTR word1, LONG_PTR word2);

}  // namespace bracken
