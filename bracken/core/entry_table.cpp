/*
 * Fills the host's function table slot by slot, putting a GuardedEntry wrapper between the host
 * and the library's own functions. A wrapper is instantiated on the function it calls, so it
 * carries that function's parameters and WINAPI convention and needs no state at run time. An
 * exception inside the entry ends in the wrapper, and the host sees an ordinary return value.
 * ENTRY and ENTRY_OR differ only in that value; both use one name for slot and function, so a new
 * entry needs a table member of the same name.
 */
#include "controls/control_entries.h"
#include "core/attach.h"
#include "core/control_window.h"
#include "core/guard.h"
#include "windows/main_window.h"

namespace bracken {

// Each entry answers its failure value, rather than let an exception out to
// the host; the failure values are those for a window that is no control of
// the entry's kind.
#define ENTRY(name) table->name = GuardedEntry<name>(name)
// The value travels as a template argument and is cast to the entry's return type; plain ENTRY
// leaves it at nullptr, for which the wrapper returns R(), so 0 for an int.
#define ENTRY_OR(name, failure) table->name = GuardedEntry<name, failure>(name)

// Every slot but 0, which the attach sets last.
void FillEntryTable(ControlEntryTable* table) {
    ENTRY(Control_IsEnabledAndVisible);
    ENTRY(Control_Enable);
    ENTRY(Control_Show);
    ENTRY(Control_Destroy);
    // Only the return value is replaced after a throw: whatever the entry had already written
    // through its pointer stays there.
    ENTRY(Control_GetRect);
    ENTRY(Button_GetState);
    ENTRY(Button_SetState);
    ENTRY(CheckBox_GetCheck);
    ENTRY(CheckBox_SetCheck);
    // The one entry that fails with -10; the other ENTRY_OR lines give -1.
    ENTRY_OR(RadioButton_GetSelection, -10);
    ENTRY(RadioButton_GetItemCheck);
    ENTRY(RadioButton_SetSelection);
    ENTRY(RadioButton_SetItemState);
    ENTRY(RadioButton_GetItemState);
    ENTRY(Menu_GetSelection);
    ENTRY(Menu_SetSelection);
    ENTRY(Menu_DisableItem);
    ENTRY(Menu_HideItem);
    ENTRY(ScrollBar_SetPos);
    ENTRY(ScrollBar_SetRange);
    ENTRY(ScrollBar_GetPos);
    ENTRY(ScrollBar_GetRange);
    ENTRY_OR(ComboBox_AddString, -1);
    ENTRY_OR(ComboBox_InsertString, -1);
    ENTRY(ComboBox_DeleteString);
    ENTRY_OR(ComboBox_FindStringExact, -1);
    ENTRY_OR(ComboBox_GetCurSel, -1);
    ENTRY(ComboBox_SetCurSel);
    ENTRY(ComboBox_GetCount);
    ENTRY(ComboBox_GetTextLength);
    ENTRY(ComboBox_GetText);
    ENTRY_OR(ComboBox_SelectString, -1);
    ENTRY(ComboBox_SetItemData);
    ENTRY(ComboBox_GetItemData);
    ENTRY(EditBox_SetTextLimit);
    ENTRY(EditBox_GetTextLimit);
    ENTRY(EditBox_SetIntRange);
    ENTRY(EditBox_GetIntRange);
    ENTRY(EditBox_SetFloatRange);
    ENTRY(EditBox_GetFloatRange);
    ENTRY(EditBox_GetText);
    ENTRY(EditBox_GetInt);
    ENTRY(EditBox_GetFloat);
    ENTRY(EditBox_SetText);
    ENTRY(EditBox_SetInt);
    ENTRY(EditBox_SetFloat);
    ENTRY(EditBox_SetFocus);
    ENTRY_OR(ListBox_AddString, -1);
    ENTRY_OR(ListBox_InsertString, -1);
    ENTRY(ListBox_DeleteString);
    ENTRY_OR(ListBox_FindStringExact, -1);
    ENTRY(ListBox_GetCount);
    ENTRY_OR(ListBox_GetCurSel, -1);
    ENTRY(ListBox_SetCurSel);
    ENTRY(ListBox_GetSel);
    ENTRY(ListBox_SetSel);
    ENTRY(ListBox_GetSelCount);
    ENTRY(ListBox_GetSelItems);
    ENTRY(ListBox_GetTextLen);
    ENTRY(ListBox_GetText);
    ENTRY_OR(ListBox_SelectString, -1);
    ENTRY(ListBox_SetItemData);
    ENTRY(ListBox_GetItemData);
    ENTRY(Spin_GetValue);
    ENTRY(Spin_SetValue);
    ENTRY(Spin_GetRange);
    ENTRY(Spin_SetRange);
    ENTRY(Spin_SetFocus);
    ENTRY(Tab_AddPageControl);
    ENTRY(Tab_RemovePageControl);
    ENTRY(Tab_EnablePage);
    ENTRY(Tab_GetCurSel);
    ENTRY(Tab_SetCurSel);
    ENTRY(Tab_SetPageImages);
    ENTRY(Progress_StepBy);
    ENTRY(Text_SetText);
    ENTRY(MovingObj_SetRange);
    ENTRY(Animation_GetFrame);
    ENTRY(Animation_SetFrame);
    ENTRY(CycleButton_GetState);
    ENTRY(CycleButton_SetState);
    ENTRY(CycleButton_SetItemValue);
    ENTRY(CycleButton_GetItemValue);
    ENTRY(ScrollFrame_AddChild);
    ENTRY(ScrollFrame_RemoveChild);
    ENTRY(ScrollFrame_SetScrollPos);
    ENTRY(ScrollFrame_GetScrollPos);
    ENTRY(ScrollFrame_GetScrollRange);
    ENTRY(ScrollFrame_Reserved);
    ENTRY_OR(Library_CheckVersion, -1);
    ENTRY(TraceStub);
    ENTRY(Window_CreateSkinned);
    ENTRY(Window_CreateCustom);
    // Returns HWND, so a caught exception gives NULL, the same answer as for a kind without a
    // factory.
    ENTRY(Control_Create);
    // These two go in unwrapped: they are user32's own functions and throw no C++ exception.
    table->IsWindowEnabled = ::IsWindowEnabled;
    table->EnableWindow = ::EnableWindow;
    ENTRY(Window_Show);
    ENTRY(Window_Destroy);
    ENTRY(Picture_LayoutStrip);
    ENTRY(Window_GetScale);
    ENTRY(Window_MeasureShape);
    ENTRY(Control_GetId);
    ENTRY(StubZero2);
}

#undef ENTRY
#undef ENTRY_OR

}  // namespace bracken
