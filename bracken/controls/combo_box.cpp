/*
 * Builds a combo box out of an edit box, a sibling drop button and a pop-up list whose window
 * exists only while it is open. Build makes the first two and prepares the list's description;
 * OpenList and CloseList then make and destroy the list from it. The button reaches its combo by a
 * private message, the list and edit parts by notify procedures. The items belong to the combo and
 * are lent to the open list, so changes to their number close it first or right after. current_,
 * the item marks and the shown text have to move together.
 */
#include "controls/combo_box.h"

#include <cstring>

#include "controls/control_entries.h"
#include "controls/list_box.h"
#include "core/control_window.h"
#include "core/kinds.h"
#include "core/library.h"
#include "windows/main_window_record.h"
#include "windows/tooltips.h"

namespace bracken {

namespace {

constexpr int kMinLimit = 80, kMaxLimit = 255;

CMyComboBox* ComboOf(HWND window) { return dynamic_cast<CMyComboBox*>(ControlOf(window)); }

// The combo is itself the edit box, so the note's window leads straight to it. A window that is no
// combo gets 1, the same answer OnEditNote gives.
int WINAPI ComboEditNotify(NotifyRecord* note) {
    CMyComboBox* combo = ComboOf(note->control);
    return combo ? combo->OnEditNote(*note) : 1;
}

// Here the note comes from the list's own window, and the combo is found through the ownerControl
// that Build put in listDesc_.
int WINAPI ComboListNotify(NotifyRecord* note) {
    ControlWindowRecord* record = ControlRecordOf(note->control);
    CMyComboBox* combo = record ? ComboOf(record->ownerControl) : nullptr;
    return combo ? combo->OnListNote(*note) : 0;
}

}  // namespace

// ---- drop button ----

int CMyPullDown::Create(ControlWindowRecord* record, const ControlDesc& desc) {
    if (!CMyButton::Create(record, desc)) return 0;
    if (MainWindowRecord* main = mainRecord()) cursorWord_ = main->cursorWords[9];
    return 1;
}

int CMyPullDown::OnLButtonDown(ControlWindowRecord* record, POINT point) {
    CMyButton::OnLButtonDown(record, point);
    ControlWindowRecord* own = this->record();
    // Sent and not posted, so the list has opened or closed by the time the press handler returns.
    if (own && own->ownerControl) SendMessageA(own->ownerControl, Library().privateMessage, kToggleDropDown, 0);
    return 1;
}

// ---- combo ----

CMyComboBox::~CMyComboBox() {
    // The list was given a pointer to items_, so its window has to go before the members are
    // destroyed.
    if (listWindow_ && IsWindow(listWindow_)) DestroyWindow(listWindow_);
    items_.LinkBar(nullptr, 0);
}

// Build may fail after the button window exists, for example when a scroll bar picture does not
// load. The button is a sibling of the edit part and would not go away with it, so it is destroyed
// here.
int CMyComboBox::Create(ControlWindowRecord* record, const ControlDesc& desc) {
    if (Build(record, desc)) return 1;
    if (buttonWindow_ && IsWindow(buttonWindow_)) DestroyWindow(buttonWindow_);
    buttonWindow_ = nullptr;
    button_ = nullptr;
    return 0;
}

bool CMyComboBox::Build(ControlWindowRecord* record, const ControlDesc& desc) {
    const auto* sub = static_cast<const ComboDesc*>(desc.sub);
    if (!sub || !sub->edit || !sub->button || !sub->list) return false;
    editable_ = sub->editable != 0;
    // The host's edit record stays as given: the combo's settings go into a copy.
    EditDesc edit = *sub->edit;
    edit.mode = kEditText;
    edit.alignment = 2;
    edit.text = "";
    edit.readOnly = editable_ ? 0 : 1;
    // A limit out of range falls back to the minimum and is not clamped to the nearer end: 300
    // gives 80, not 255.
    if (edit.limit < kMinLimit || edit.limit > kMaxLimit) edit.limit = kMinLimit;
    // The host's procedure is set aside and the edit part reports to the combo instead. The host
    // is called from OnListNote alone, so typing does not reach it.
    hostNotify_ = desc.notify;
    ControlDesc editDesc = desc;
    editDesc.kind = kKindEditBox;
    editDesc.sub = &edit;
    editDesc.notify = ComboEditNotify;
    if (!CMyEditBox::Create(record, editDesc)) return false;
    MainWindowRecord* main = mainRecord();
    if (!main || !main->helper) return false;

    // The drop button, a sibling of the edit part.
    ButtonDesc button = {sub->button};
    const TooltipDesc* buttonTip = TooltipAt(desc, 1);
    const TooltipDesc* buttonTips[1] = {buttonTip};
    ControlDesc buttonDesc = {};
    buttonDesc.owner = owner_;
    buttonDesc.tooltips = buttonTip ? buttonTips : nullptr;
    // Hidden is forced on whatever the combo's own state, so the button does not appear before its
    // object is installed. Show reveals it below if the combo itself is visible.
    buttonDesc.flags = (flags_ & (kFlagEnabled | kFlagHidden | kFlagUnscaledImages)) | kFlagHidden;
    buttonDesc.kind = kKindButton;
    buttonDesc.sub = &button;
    buttonDesc.host = host_;
    buttonDesc.ownerControl = window_;
    buttonWindow_ = CreateControlWindow(buttonDesc, host_, WS_CHILD);
    ControlWindowRecord* buttonRecord = ControlRecordOf(buttonWindow_);
    auto pullDown = std::make_unique<CMyPullDown>();
    // The plain pointer is taken before ownership moves into InstallObject. button_ does not own
    // the object and is set only once the installation has succeeded.
    CMyPullDown* made = pullDown.get();
    if (!buttonRecord || !InstallObject(buttonRecord, buttonDesc, std::move(pullDown), kClassPullDown)) return false;
    button_ = made;
    if (buttonRecord->tooltipKind) AddControlTool(buttonRecord);
    if (!(flags_ & kFlagHidden)) button_->Show(1);

    // The drop-down list's description: a copy of the combo's own.
    listCopy_ = *sub->list;
    listCopy_.background = BackgroundColours(sub->list->background);
    listDesc_ = desc;
    listDesc_.id = 0;
    listDesc_.flags = kFlagEnabled | (flags_ & kFlagUnscaledImages);
    listDesc_.kind = kKindListBox;
    listDesc_.notify = ComboListNotify;
    listDesc_.sub = &listCopy_;
    listDesc_.host = desc.host ? desc.host : desc.owner;
    listDesc_.ownerControl = window_;
    listDesc_.tooltips = nullptr;
    bool allTips = true;  // elements 2 to 6, all five or none
    // Stops at the first gap: if element 4 is missing, the list gets no tooltips even though 2, 3,
    // 5 and 6 are there.
    for (int i = 2; allTips && i < 7; ++i) allTips = TooltipAt(desc, i) != nullptr;
    if (allTips) {
        for (int i = 0; i < 5; ++i) {
            listTips_[i] = *desc.tooltips[i + 2];
            listTipPointers_[i] = &listTips_[i];
        }
        listDesc_.tooltips = listTipPointers_;
    }
    if (const ListScrollLayout* layout = sub->list->scrollBar) {
        // This order has to match the barCopies_ indexes assigned to layout_ below. The pictures
        // are loaded once here and kept for all later openings.
        const PictureDesc* given[4] = {layout->track, layout->thumb, layout->down, layout->up};
        for (int i = 0; i < 4; ++i) {
            barPictures_[i] = std::make_unique<PreparedPicture>();
            if (!given[i] || !main->helper->LoadPictureDibs(*given[i], main->resourceModule, barPictures_[i].get())) {
                return false;
            }
            barCopies_[i] = barPictures_[i]->picture();
        }
        layout_ = *layout;
        layout_.track = &barCopies_[0];
        layout_.thumb = &barCopies_[1];
        layout_.down = &barCopies_[2];
        layout_.up = &barCopies_[3];
        // Until here the copy still pointed to the host's layout; now the list uses the combo's
        // own pictures.
        listCopy_.scrollBar = &layout_;
    }
    return true;
}

void CMyComboBox::OpenList() {
    // A combo without items does not open, and a second call while the list is open changes
    // nothing.
    if (list_ || items_.count() == 0) return;
    // The list lays its copies out afresh each time: the prepared pictures stay as made.
    for (int i = 0; i < 4; ++i) {
        if (barPictures_[i]) barCopies_[i] = barPictures_[i]->picture();
    }
    // Made before its window: a failure then leaves no window behind.
    auto list = std::make_unique<CMyListBox>();
    CMyListBox* made = list.get();
    // A pop-up is not clipped to the host window as a child would be, and the tool window style
    // keeps it off the taskbar.
    HWND window = CreateControlWindow(listDesc_, listDesc_.host, WS_POPUP, WS_EX_TOOLWINDOW);
    ControlWindowRecord* record = ControlRecordOf(window);
    if (!record || !InstallObject(record, listDesc_, std::move(list), kClassDropDownList)) {
        if (window) DestroyWindow(window);
        return;
    }
    // Set only after the installation succeeded, so a non-null list_ means the list is open. A
    // failed opening leaves the combo closed and ready for another try.
    listWindow_ = window;
    list_ = made;
    // Attached before the window is shown, so the first paint already has the items and the
    // current one.
    list_->AttachItems(&items_, current_);
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    UpdateWindow(window);
}

void CMyComboBox::CloseList() {
    if (!list_) return;
    HWND window = listWindow_;
    // Both members are cleared before DestroyWindow: a call that comes back here while the window
    // is being destroyed finds list_ null and returns.
    list_ = nullptr;
    listWindow_ = nullptr;
    items_.LinkBar(nullptr, 0);
    if (IsWindow(window)) DestroyWindow(window);
}

// Moves the mark, current_ and the text together. An index without an item is refused before
// anything changes. Choosing the item that is already current succeeds but leaves the text alone,
// even if another `shown` is given.
bool CMyComboBox::SetCurrent(int index, const char* shown) {
    if (index == -1) {
        if (current_ != -1) items_.SetMark(current_, 0);
        current_ = -1;
        SetText("");
        return true;
    }
    if (index == current_) return true;
    if (!items_.Has(index)) return false;
    if (current_ != -1) items_.SetMark(current_, 0);
    items_.SetMark(index, 1);
    current_ = index;
    SetText(shown ? shown : items_.Text(index));
    return true;
}

void CMyComboBox::Inserted(int index) {
    CloseList();
    // Expects the item to be in place already. With item 3 current, an insertion at 3 makes it 4,
    // while one at 4 leaves it at 3.
    if (index >= 0 && current_ != -1 && index <= current_) ++current_;
}

// The effect on current_ is worked out before the items go, because afterwards the old indexes and
// marks can no longer be read. With item 5 current, Delete(2) counts one item before it and
// current_ becomes 4. Index -1 takes the current item along wherever it is, and -2 goes by the
// marked items. If the deletion fails, current_ and the text stay, but the list is closed all the
// same.
bool CMyComboBox::Delete(int index) {
    CloseList();
    int before = 0;  // items going before the current one
    bool currentGoes = false;
    if (current_ != -1) {
        if (index == -1) {
            currentGoes = true;
        } else if (index == -2) {
            for (int i : items_.Marked()) {
                if (i < current_) ++before;
                currentGoes = currentGoes || i == current_;
            }
        } else {
            currentGoes = index == current_;
            before = index >= 0 && index < current_ ? 1 : 0;
        }
    }
    if (!items_.Delete(index)) return false;
    if (currentGoes) {
        current_ = -1;
        SetText("");
    } else if (current_ != -1) {
        current_ -= before;
    }
    return true;
}

int CMyComboBox::OnListNote(const NotifyRecord& note) {
    // Answers the measure query with the height of the edit part's text area.
    if (note.code == kNotifyMeasure) return textRect_.bottom - textRect_.top;
    if (note.code != kNotifySelChanged) return 0;
    int chosen = static_cast<int>(note.value);
    if (chosen == -1 || chosen == current_ || !items_.Has(chosen)) return 0;
    current_ = chosen;
    SetText(items_.Text(chosen));
    if (hostNotify_) {
        ControlWindowRecord* own = record();
        NotifyRecord host = {window_, own ? own->notifyId : 0, kNotifySelChanged, chosen};
        // Called last, so a host that asks for the current item or text from inside its procedure
        // gets the new one. Its answer is not used.
        hostNotify_(&host);
    }
    return 0;
}

int CMyComboBox::OnEditNote(const NotifyRecord& note) {
    if (note.code == kNotifyEditChanged) {
        // The typed text selects the item it matches exactly. With "red" as item 0, typing "re"
        // gives -1 and "red" gives 0. SetCurrent is not used because it would rewrite the text
        // during typing, and empty it when nothing matches.
        int found = items_.FindExact(text());
        if (found != current_) {
            if (current_ != -1) items_.SetMark(current_, 0);
            if (found != -1) items_.SetMark(found, 1);
            current_ = found;
        }
    }
    return 1;  // commits are accepted
}

// When typing is not allowed, a press on the text works like the drop button.
int CMyComboBox::OnLButtonDown(ControlWindowRecord* record, POINT point) {
    if (editable_) return CMyEditBox::OnLButtonDown(record, point);
    if (list_) {
        CloseList();
    } else {
        OpenList();
    }
    return 1;
}

int CMyComboBox::OnLButtonUp(ControlWindowRecord* record, POINT point) {
    return editable_ ? CMyEditBox::OnLButtonUp(record, point) : 1;
}

int CMyComboBox::OnMouseMove(ControlWindowRecord* record, WPARAM keys, POINT point) {
    return editable_ ? CMyEditBox::OnMouseMove(record, keys, point) : 1;
}

int CMyComboBox::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_KEYDOWN:
        case WM_CHAR:
        case WM_IME_STARTCOMPOSITION:
        case WM_IME_ENDCOMPOSITION:
        case WM_IME_COMPOSITION:
        case WM_IME_CHAR:
        case WM_LBUTTONDBLCLK:
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            // A combo that cannot be typed in shows no caret and takes no keys.
            if (!editable_) return 1;
            return CMyEditBox::OnMessage(message, wparam, lparam);
        default:
            return CMyEditBox::OnMessage(message, wparam, lparam);
    }
}

LRESULT CMyComboBox::OnPrivateMessage(ControlWindowRecord*, WPARAM wparam, LPARAM) {
    // Closing is one-way and harmless to repeat, while the toggle depends on whether the list is
    // open. Other values change nothing and still get 1.
    if (wparam == kCloseDropDown) {
        CloseList();
    } else if (wparam == kToggleDropDown) {
        if (list_) {
            CloseList();
        } else {
            OpenList();
        }
    }
    return 1;
}

void CMyComboBox::Enable(int enable) {
    CMyEditBox::Enable(enable);
    // button_ is null until Build has installed the button, and again after Destroy.
    if (button_) button_->Enable(enable);
}

void CMyComboBox::Show(int show) {
    CMyEditBox::Show(show);
    if (button_) button_->Show(show);
}

void CMyComboBox::Destroy() {
    CloseList();
    if (buttonWindow_ && IsWindow(buttonWindow_)) DestroyWindow(buttonWindow_);
    buttonWindow_ = nullptr;
    button_ = nullptr;
    CMyEditBox::Destroy();
}

int CMyComboBox::GetRect(RECT* rect, int screen) {
    if (!rect || !buttonWindow_) return CBaseControl::GetRect(rect, screen);
    // The rectangle spans from the list's left edge to the button's right, with the top of the
    // edit part and the bottom of the button. The list need not be open, since its left edge comes
    // from the description.
    RECT list = listCopy_.background.rect;
    MainWindowRecord* main = mainRecord();
    POINT left = {main && main->helper ? main->helper->Scale(list.left) : list.left, 0};
    // The scaled left edge is relative to the host's client area: 10 in a host whose client area
    // starts at screen x 100 gives 110.
    ClientToScreen(listDesc_.host, &left);
    RECT own, button;
    GetWindowRect(window_, &own);
    GetWindowRect(buttonWindow_, &button);
    *rect = {left.x, own.top, button.right, button.bottom};
    // A RECT is passed as two points, its top left and bottom right corners; the null window
    // stands for the screen.
    if (!screen) MapWindowPoints(nullptr, GetParent(window_), reinterpret_cast<POINT*>(rect), 2);
    return 1;
}

CBaseControl* MakeComboBox(ControlWindowRecord* record, const ControlDesc& desc) {
    if (!desc.sub) return nullptr;
    return MakeObject<CMyComboBox, kClassComboBox>(record, desc);
}

// ---- entries (slots 23 to 34) ----

namespace {

CMyComboBox* Combo(HWND control) { return ControlAs<CMyComboBox>(control, {kClassComboBox}); }

}  // namespace

int WINAPI ComboBox_AddString(HWND control, LPCSTR text) {
    CMyComboBox* combo = Combo(control);
    if (!combo) return -1;
    int index = combo->items().AddSorted(text);
    // Runs after the item is in, with the index it really got, as Inserted expects.
    if (index >= 0) combo->Inserted(index);
    return index;
}

int WINAPI ComboBox_InsertString(HWND control, LPCSTR text, int index) {
    CMyComboBox* combo = Combo(control);
    if (!combo) return -1;
    int at = combo->items().InsertAt(text, index);
    if (at >= 0) combo->Inserted(at);
    return at;
}

int WINAPI ComboBox_DeleteString(HWND control, int index) {
    CMyComboBox* combo = Combo(control);
    return combo && combo->Delete(index) ? 1 : 0;
}

int WINAPI ComboBox_FindStringExact(HWND control, int start, LPCSTR text) {
    CMyComboBox* combo = Combo(control);
    return combo ? combo->items().FindFrom(start, text) : -1;
}

int WINAPI ComboBox_GetCurSel(HWND control) {
    CMyComboBox* combo = Combo(control);
    return combo ? combo->current() : -1;
}

int WINAPI ComboBox_SetCurSel(HWND control, int index) {
    CMyComboBox* combo = Combo(control);
    return combo && combo->SetCurrent(index) ? 1 : 0;
}

int WINAPI ComboBox_GetCount(HWND control) {
    CMyComboBox* combo = Combo(control);
    return combo ? combo->items().count() : 0;
}

int WINAPI ComboBox_GetTextLength(HWND control, int) {
    CMyComboBox* combo = Combo(control);
    return combo ? static_cast<int>(std::strlen(combo->text())) : 0;
}

int WINAPI ComboBox_GetText(HWND control, int index, LPSTR buffer) {
    CMyComboBox* combo = Combo(control);
    if (!combo || !buffer) return 0;
    // Index -1 reads the edit part, which may hold typed text that matches no item.
    const char* text = index == -1 ? combo->text() : combo->items().Text(index);
    if (!text) return 0;
    size_t length = std::strlen(text);
    std::memcpy(buffer, text, length + 1);  // the host's buffer holds the text and its zero
    return static_cast<int>(length);
}

int WINAPI ComboBox_SelectString(HWND control, int start, LPCSTR text) {
    CMyComboBox* combo = Combo(control);
    if (!combo) return -1;
    int found = combo->items().FindFrom(start, text);
    // The caller's own string is shown in place of the stored one. If the match is already
    // current, the shown text stays as it is.
    if (found != -1 && found != combo->current()) combo->SetCurrent(found, text);
    return found;
}

int WINAPI ComboBox_SetItemData(HWND control, int index, LONG_PTR data) {
    CMyComboBox* combo = Combo(control);
    return combo && combo->items().SetData(index, data) ? 1 : 0;
}

LONG_PTR WINAPI ComboBox_GetItemData(HWND control, int index) {
    CMyComboBox* combo = Combo(control);
    return combo ? combo->items().Data(index) : 0;
}

}  // namespace bracken
