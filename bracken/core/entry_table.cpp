#include "controls/control_entries.h"
#include "core/attach.h"
#include "core/control_window.h"
#include "windows/main_window.h"

namespace bracken {

// Every slot but 0, which the attach sets last.
void FillEntryTable(ControlEntryTable* table) {
    table->Control_IsEnabledAndVisible = Control_IsEnabledAndVisible;
    table->Control_Enable = Control_Enable;
    table->Control_Show = Control_Show;
    table->Control_Destroy = Control_Destroy;
    table->Control_GetRect = Control_GetRect;
    table->Button_GetState = Button_GetState;
    table->Button_SetState = Button_SetState;
    table->CheckBox_GetCheck = CheckBox_GetCheck;
    table->CheckBox_SetCheck = CheckBox_SetCheck;
    table->RadioButton_GetSelection = RadioButton_GetSelection;
    table->RadioButton_GetItemCheck = RadioButton_GetItemCheck;
    table->RadioButton_SetSelection = RadioButton_SetSelection;
    table->RadioButton_SetItemState = RadioButton_SetItemState;
    table->RadioButton_GetItemState = RadioButton_GetItemState;
    table->Menu_GetSelection = Menu_GetSelection;
    table->Menu_SetSelection = Menu_SetSelection;
    table->Menu_DisableItem = Menu_DisableItem;
    table->Menu_HideItem = Menu_HideItem;
    table->ScrollBar_SetPos = ScrollBar_SetPos;
    table->ScrollBar_SetRange = ScrollBar_SetRange;
    table->ScrollBar_GetPos = ScrollBar_GetPos;
    table->ScrollBar_GetRange = ScrollBar_GetRange;
    table->ComboBox_AddString = ComboBox_AddString;
    table->ComboBox_InsertString = ComboBox_InsertString;
    table->ComboBox_DeleteString = ComboBox_DeleteString;
    table->ComboBox_FindStringExact = ComboBox_FindStringExact;
    table->ComboBox_GetCurSel = ComboBox_GetCurSel;
    table->ComboBox_SetCurSel = ComboBox_SetCurSel;
    table->ComboBox_GetCount = ComboBox_GetCount;
    table->ComboBox_GetTextLength = ComboBox_GetTextLength;
    table->ComboBox_GetText = ComboBox_GetText;
    table->ComboBox_SelectString = ComboBox_SelectString;
    table->ComboBox_SetItemData = ComboBox_SetItemData;
    table->ComboBox_GetItemData = ComboBox_GetItemData;
    table->EditBox_SetTextLimit = EditBox_SetTextLimit;
    table->EditBox_GetTextLimit = EditBox_GetTextLimit;
    table->EditBox_SetIntRange = EditBox_SetIntRange;
    table->EditBox_GetIntRange = EditBox_GetIntRange;
    table->EditBox_SetFloatRange = EditBox_SetFloatRange;
    table->EditBox_GetFloatRange = EditBox_GetFloatRange;
    table->EditBox_GetText = EditBox_GetText;
    table->EditBox_GetInt = EditBox_GetInt;
    table->EditBox_GetFloat = EditBox_GetFloat;
    table->EditBox_SetText = EditBox_SetText;
    table->EditBox_SetInt = EditBox_SetInt;
    table->EditBox_SetFloat = EditBox_SetFloat;
    table->EditBox_SetFocus = EditBox_SetFocus;
    table->ListBox_AddString = ListBox_AddString;
    table->ListBox_InsertString = ListBox_InsertString;
    table->ListBox_DeleteString = ListBox_DeleteString;
    table->ListBox_FindStringExact = ListBox_FindStringExact;
    table->ListBox_GetCount = ListBox_GetCount;
    table->ListBox_GetCurSel = ListBox_GetCurSel;
    table->ListBox_SetCurSel = ListBox_SetCurSel;
    table->ListBox_GetSel = ListBox_GetSel;
    table->ListBox_SetSel = ListBox_SetSel;
    table->ListBox_GetSelCount = ListBox_GetSelCount;
    table->ListBox_GetSelItems = ListBox_GetSelItems;
    table->ListBox_GetTextLen = ListBox_GetTextLen;
    table->ListBox_GetText = ListBox_GetText;
    table->ListBox_SelectString = ListBox_SelectString;
    table->ListBox_SetItemData = ListBox_SetItemData;
    table->ListBox_GetItemData = ListBox_GetItemData;
    table->Spin_GetValue = Spin_GetValue;
    table->Spin_SetValue = Spin_SetValue;
    table->Spin_GetRange = Spin_GetRange;
    table->Spin_SetRange = Spin_SetRange;
    table->Spin_SetFocus = Spin_SetFocus;
    table->Tab_AddPageControl = Tab_AddPageControl;
    table->Tab_RemovePageControl = Tab_RemovePageControl;
    table->Tab_EnablePage = Tab_EnablePage;
    table->Tab_GetCurSel = Tab_GetCurSel;
    table->Tab_SetCurSel = Tab_SetCurSel;
    table->Tab_SetPageImages = Tab_SetPageImages;
    table->Progress_StepBy = Progress_StepBy;
    table->Text_SetText = Text_SetText;
    table->MovingObj_SetRange = MovingObj_SetRange;
    table->Animation_GetFrame = Animation_GetFrame;
    table->Animation_SetFrame = Animation_SetFrame;
    table->CycleButton_GetState = CycleButton_GetState;
    table->CycleButton_SetState = CycleButton_SetState;
    table->CycleButton_SetItemValue = CycleButton_SetItemValue;
    table->CycleButton_GetItemValue = CycleButton_GetItemValue;
    table->ScrollFrame_AddChild = ScrollFrame_AddChild;
    table->ScrollFrame_RemoveChild = ScrollFrame_RemoveChild;
    table->ScrollFrame_SetScrollPos = ScrollFrame_SetScrollPos;
    table->ScrollFrame_GetScrollPos = ScrollFrame_GetScrollPos;
    table->ScrollFrame_GetScrollRange = ScrollFrame_GetScrollRange;
    table->ScrollFrame_Reserved = ScrollFrame_Reserved;
    table->Library_CheckVersion = Library_CheckVersion;
    table->TraceStub = TraceStub;
    table->Window_CreateSkinned = Window_CreateSkinned;
    table->Window_CreateCustom = Window_CreateCustom;
    table->Control_Create = Control_Create;
    table->IsWindowEnabled = ::IsWindowEnabled;
    table->EnableWindow = ::EnableWindow;
    table->Window_Show = Window_Show;
    table->Window_Destroy = Window_Destroy;
    table->Picture_LayoutStrip = Picture_LayoutStrip;
    table->Window_GetScale = Window_GetScale;
    table->Window_MeasureShape = Window_MeasureShape;
    table->Control_GetId = Control_GetId;
    table->StubZero2 = StubZero2;
}

}  // namespace bracken
