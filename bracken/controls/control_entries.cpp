// Entries of control families whose controls the library does not make yet:
// no window can be of their family, so each gives its failure answer.
#include "controls/control_entries.h"

namespace bracken {

int WINAPI ComboBox_AddString(HWND control, LPCSTR text) { return -1; }
int WINAPI ComboBox_InsertString(HWND control, LPCSTR text, int index) { return -1; }
int WINAPI ComboBox_DeleteString(HWND control, int index) { return 0; }
int WINAPI ComboBox_FindStringExact(HWND control, int start, LPCSTR text) { return -1; }
int WINAPI ComboBox_GetCurSel(HWND control) { return -1; }
int WINAPI ComboBox_SetCurSel(HWND control, int index) { return 0; }
int WINAPI ComboBox_GetCount(HWND control) { return 0; }
int WINAPI ComboBox_GetTextLength(HWND control, int unused) { return 0; }
int WINAPI ComboBox_GetText(HWND control, int index, LPSTR buffer) { return 0; }
int WINAPI ComboBox_SelectString(HWND control, int start, LPCSTR text) { return -1; }
int WINAPI ComboBox_SetItemData(HWND control, int index, LONG_PTR data) { return 0; }
LONG_PTR WINAPI ComboBox_GetItemData(HWND control, int index) { return 0; }
int WINAPI Spin_GetValue(HWND control) { return 0; }
int WINAPI Spin_SetValue(HWND control, int value) { return 0; }
IntRange* WINAPI Spin_GetRange(HWND control) { return nullptr; }
void WINAPI Spin_SetRange(HWND control, const IntRange* range) {}
void WINAPI Spin_SetFocus(HWND control) {}

}  // namespace bracken
