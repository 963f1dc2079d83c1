// The entries of the control families (slots 6 to 89 of ControlEntryTable).
// Each family's entries look up the control of the window and answer their
// failure value for a window without record or of another family.
#pragma once

#include <windows.h>

#include "bracken/bracken.h"

namespace bracken {

int WINAPI Button_GetState(HWND control);                                                // 6
void WINAPI Button_SetState(HWND control, int image);                                    // 7
int WINAPI CheckBox_GetCheck(HWND control);                                              // 8
int WINAPI CheckBox_SetCheck(HWND control, int check);                                   // 9
int WINAPI RadioButton_GetSelection(HWND control);                                       // 10
int WINAPI RadioButton_GetItemCheck(HWND control, int index);                            // 11
int WINAPI RadioButton_SetSelection(HWND control, int index);                            // 12
void WINAPI RadioButton_SetItemState(HWND control, int index, int state);                // 13
int WINAPI RadioButton_GetItemState(HWND control, int index);                            // 14
int WINAPI Menu_GetSelection(HWND control);                                              // 15
int WINAPI Menu_SetSelection(HWND control, int index);                                   // 16
int WINAPI Menu_DisableItem(HWND control, int index, int unused);                        // 17
int WINAPI Menu_HideItem(HWND control, int index, int unused);                           // 18
int WINAPI ScrollBar_SetPos(HWND control, int position);                                 // 19
void WINAPI ScrollBar_SetRange(HWND control, int min, int max, int position);            // 20
int WINAPI ScrollBar_GetPos(HWND control);                                               // 21
int WINAPI ScrollBar_GetRange(HWND control, int* min, int* max);                         // 22
// Returns the index the string got in sorted order, which need not be the last, or -1 for a window
// that is no combo box. The chosen item stays chosen under its new number: with item 2 current, a
// string sorted in at 0 makes it 3.
int WINAPI ComboBox_AddString(HWND control, LPCSTR text);                                // 23
// Go by the returned index and not the one passed in, as the combo box itself does; a negative
// answer means nothing was inserted. A successful insertion closes an open drop-down list.
int WINAPI ComboBox_InsertString(HWND control, LPCSTR text, int index);                  // 24
// Items behind the deleted one move up a place, so delete several from the highest index down:
// after deleting 1, the item that was 5 is found at 4. If the current item goes, the text is
// emptied.
int WINAPI ComboBox_DeleteString(HWND control, int index);                               // 25
// Only searches: the current item, the text and an open list stay as they are. The answer -1 means
// no match or no combo box.
int WINAPI ComboBox_FindStringExact(HWND control, int start, LPCSTR text);               // 26
// A result of -1 does not mean the text is empty: in an editable combo box the user may have typed
// something that matches no item. ComboBox_GetText with index -1 reads it.
int WINAPI ComboBox_GetCurSel(HWND control);                                             // 27
// Index -1 clears the choice and the text and answers 1. An index without an item answers 0 and
// changes nothing. The host's notify procedure is not called for this; it hears of choices made in
// the list.
int WINAPI ComboBox_SetCurSel(HWND control, int index);                                  // 28
// Gives 0 both for an empty combo box and for a window that is none.
int WINAPI ComboBox_GetCount(HWND control);                                              // 29
// Measures the text now shown in the edit part, whatever the second argument is. The closing zero
// is not counted, so a buffer for that text needs one byte more.
int WINAPI ComboBox_GetTextLength(HWND control, int unused);                             // 30
// There is no size argument, so the buffer must have room for the whole text and its zero: "red"
// writes 4 bytes and returns 3. For an item other than the shown one, ComboBox_GetTextLength does
// not tell the size needed.
int WINAPI ComboBox_GetText(HWND control, int index, LPSTR buffer);                      // 31
// Searches as ComboBox_FindStringExact does and makes the match current. Returns its index, also
// when it was current before; -1 leaves the choice and text alone.
int WINAPI ComboBox_SelectString(HWND control, int start, LPCSTR text);                  // 32
// The index is the item's present place, so look it up again after inserting or deleting. Answers
// 1 when the value was stored, otherwise 0.
int WINAPI ComboBox_SetItemData(HWND control, int index, LONG_PTR data);                 // 33
// A window that is no combo box gives 0 too, so a host that stores 0 as a value cannot tell the
// two apart.
LONG_PTR WINAPI ComboBox_GetItemData(HWND control, int index);                           // 34
void WINAPI EditBox_SetTextLimit(HWND control, int limit);                               // 35
int WINAPI EditBox_GetTextLimit(HWND control);                                           // 36
void WINAPI EditBox_SetIntRange(HWND control, const IntRange* range);                    // 37
IntRange* WINAPI EditBox_GetIntRange(HWND control);                                      // 38
void WINAPI EditBox_SetFloatRange(HWND control, const FloatRange* range, int decimals);  // 39
FloatRange* WINAPI EditBox_GetFloatRange(HWND control);                                  // 40
int WINAPI EditBox_GetText(HWND control, LPSTR buffer, int size);                        // 41
int WINAPI EditBox_GetInt(HWND control);                                                 // 42
float WINAPI EditBox_GetFloat(HWND control);                                             // 43
int WINAPI EditBox_SetText(HWND control, LPCSTR text);                                   // 44
int WINAPI EditBox_SetInt(HWND control, int value);                                      // 45
int WINAPI EditBox_SetFloat(HWND control, float value);                                  // 46
void WINAPI EditBox_SetFocus(HWND control);                                              // 47
int WINAPI ListBox_AddString(HWND control, LPCSTR text, int unused);                     // 48
int WINAPI ListBox_InsertString(HWND control, LPCSTR text, int index, int unused);       // 49
int WINAPI ListBox_DeleteString(HWND control, int index, int unused);                    // 50
int WINAPI ListBox_FindStringExact(HWND control, int start, LPCSTR text);                // 51
int WINAPI ListBox_GetCount(HWND control);                                               // 52
int WINAPI ListBox_GetCurSel(HWND control);                                              // 53
int WINAPI ListBox_SetCurSel(HWND control, int index);                                   // 54
int WINAPI ListBox_GetSel(HWND control, int index);                                      // 55
int WINAPI ListBox_SetSel(HWND control, int index, int select);                          // 56
int WINAPI ListBox_GetSelCount(HWND control);                                            // 57
HGLOBAL WINAPI ListBox_GetSelItems(HWND control);                                        // 58
int WINAPI ListBox_GetTextLen(HWND control, int index);                                  // 59
int WINAPI ListBox_GetText(HWND control, int index, LPSTR buffer);                       // 60
int WINAPI ListBox_SelectString(HWND control, int start, LPCSTR text);                   // 61
int WINAPI ListBox_SetItemData(HWND control, int index, LONG_PTR data);                  // 62
LONG_PTR WINAPI ListBox_GetItemData(HWND control, int index);                            // 63
int WINAPI Spin_GetValue(HWND control);                                                  // 64
int WINAPI Spin_SetValue(HWND control, int value);                                       // 65
IntRange* WINAPI Spin_GetRange(HWND control);                                            // 66
void WINAPI Spin_SetRange(HWND control, const IntRange* range);                          // 67
void WINAPI Spin_SetFocus(HWND control);                                                 // 68
HWND WINAPI Tab_AddPageControl(HWND control, int page, const ControlDesc* desc);         // 69
void WINAPI Tab_RemovePageControl(HWND control, int page, HWND child);                   // 70
int WINAPI Tab_EnablePage(HWND control, int page, int enable);                           // 71
int WINAPI Tab_GetCurSel(HWND control);                                                  // 72
int WINAPI Tab_SetCurSel(HWND control, int page);                                        // 73
int WINAPI Tab_SetPageImages(HWND control, int page, const struct PageImageSet* set);    // 74
int WINAPI Progress_StepBy(HWND control, int count);                                     // 75
int WINAPI Text_SetText(HWND control, LPCSTR text);                                      // 76
void WINAPI MovingObj_SetRange(HWND control, const IntRange* range, int move);           // 77
// Gives 0 for the first frame and also for a window that is no animation. With a running timer the
// answer may be out of date by the next tick.
int WINAPI Animation_GetFrame(HWND control);                                             // 78
// Frames count from 0; one outside the range answers 0 and leaves the picture alone. The timer is
// not reset, so with 4 frames, setting 2 is followed by 3 at the next tick.
int WINAPI Animation_SetFrame(HWND control, int frame);                                  // 79
int WINAPI CycleButton_GetState(HWND control);                                           // 80
int WINAPI CycleButton_SetState(HWND control, int state);                                // 81
int WINAPI CycleButton_SetItemValue(HWND control, int state, LONG_PTR value);            // 82
LONG_PTR WINAPI CycleButton_GetItemValue(HWND control, int state);                       // 83
HWND WINAPI ScrollFrame_AddChild(HWND control, const ControlDesc* desc, int scrollTo);   // 84
void WINAPI ScrollFrame_RemoveChild(HWND control, HWND child);                           // 85
int WINAPI ScrollFrame_SetScrollPos(HWND control, int position, int vertical);           // 86
int WINAPI ScrollFrame_GetScrollPos(HWND control, int vertical);                         // 87
int WINAPI ScrollFrame_GetScrollRange(HWND control, int* min, int* max, int vertical);   // 88
int WINAPI ScrollFrame_Reserved(HWND control, LONG_PTR unused1, LONG_PTR unused2);       // 89

}  // namespace bracken
