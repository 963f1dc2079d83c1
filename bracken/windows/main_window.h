// Top-level windows: skinned windows, custom main windows and service
// dialogs; their record is in windows/main_window_record.h.
#pragma once

#include <windows.h>

#include "bracken/bracken.h"

namespace bracken {

LRESULT CALLBACK SkinnedWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK CustomMainWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK SkinnedDlgProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Slots 92, 93, 97, 98, 100, 101.
HWND WINAPI Window_CreateSkinned(const WindowDesc* desc);
HWND WINAPI Window_CreateCustom(const WindowDesc* desc);
BOOL WINAPI Window_Show(HWND window, int show);
BOOL WINAPI Window_Destroy(HWND window);
void WINAPI Window_GetScale(HWND window, double* scale);
int WINAPI Window_MeasureShape(HWND window, const ShapeDesc* shape, SIZE* size);
// Slot 99.
int WINAPI Picture_LayoutStrip(const StripLayout* layout);

}  // namespace bracken
