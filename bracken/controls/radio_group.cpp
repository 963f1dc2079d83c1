// Radio groups: items are check boxes whose records chain them in order;
// the first item's window stands for the group.
#include <algorithm>

#include "controls/control_entries.h"
#include "controls/picture_controls.h"
#include "controls/text_controls.h"
#include "core/control_window.h"
#include "core/kinds.h"
#include "core/library.h"
#include "core/records.h"
#include "windows/main_window_record.h"
#include "windows/tooltips.h"

namespace bracken {

namespace {

// wparam of the chain message: towards the previous item, or (high word
// set) towards the next one.
constexpr WPARAM kChainBack = 2;
// The low word equals kChainBack; only the high word tells the directions apart, which is why
// OnPrivateMessage compares with 0xFFFF.
constexpr WPARAM kChainForward = 0x10002;
// The low ten bits of an item's flags, the part that SetItemState may replace and ItemState
// reports.
constexpr DWORD kItemStateMask = 0x3FF;

}  // namespace

// Serves two roles, told apart by index_. Index 0 is the head: it alone fills items_, makes the
// other items and answers for the group. A higher index is an item made by CreateItems, whose
// desc.sub is a CheckBoxDesc instead of a RadioDesc.
int CMyRadioButton::Create(ControlWindowRecord* record, const ControlDesc& desc) {
    if (!CBaseControl::Create(record, desc)) return 0;
    if (index_ > 0) {
        // An item made by its group: a check box of the group's kind.
        return CreateBox(desc, *static_cast<const CheckBoxDesc*>(desc.sub)) ? 1 : 0;
    }
    const auto* group = static_cast<const RadioDesc*>(desc.sub);
    if (!ValidCount(group->count, group->initial) || !group->pictures) return 0;
    count_ = group->count;
    items_.assign(static_cast<size_t>(count_), nullptr);
    items_[0] = window_;
    record->group = window_;
    SetCheck(group->initial == 0 ? 1 : 0);
    CheckBoxDesc box = {&group->pictures[0], group->labels ? &group->labels[0] : nullptr};
    if (!CreateBox(desc, box) || !CreateItems(desc, *group)) {
        // DestroyItems starts at index 1, so the head's own label has to be removed separately.
        DestroyItems();
        if (label_) DestroyWindow(label_);
        label_ = nullptr;
        return 0;
    }
    return 1;
}

// Works in two passes: the first makes the windows, the second links them, because nextItem needs
// the handle of an item made later. With three items, item 1 gets item 0 as ownerControl and item
// 2 as nextItem; both ends of the chain are null.
bool CMyRadioButton::CreateItems(const ControlDesc& desc, const RadioDesc& group) {
    ControlWindowRecord* first = record();
    for (int i = 1; i < count_; ++i) {
        ControlDesc item = desc;
        item.id = 0;
        item.tooltips = desc.tooltips ? desc.tooltips + i : nullptr;
        // The low byte is not inherited: it becomes 1 for the initial item and 0 for the others.
        // With group flags 0x301 and initial 2, item 1 gets 0x300 and item 2 gets 0x301.
        item.flags = (desc.flags & ~DWORD{0xFF}) | (i == group.initial ? 1 : 0);
        CheckBoxDesc box = {&group.pictures[i], group.labels ? &group.labels[i] : nullptr};
        item.sub = &box;
        // Made before its window: a failure then leaves no window behind.
        auto object = std::make_unique<CMyRadioButton>();
        object->count_ = count_;
        // The index must be set before the object is installed, since Create chooses its role by
        // it; left at 0, the item would read its description as a whole group.
        object->index_ = i;
        DWORD style = WS_CHILD | WS_TABSTOP;
        HWND window = CreateControlWindow(item, host_, style);
        ControlWindowRecord* record = ControlRecordOf(window);
        if (!record) {
            // The failing item cleans up its own window; the items finished earlier are in items_
            // and fall to DestroyItems, called by Create.
            if (window) DestroyWindow(window);
            return false;
        }
        record->group = window_;
        // Items have no id of their own and report under the first item's notifyId.
        record->notifyId = first->notifyId;
        if (!InstallObject(record, item, std::move(object), kClassRadioButton)) {
            DestroyWindow(window);
            return false;
        }
        items_[i] = window;
        if (record->tooltipKind) AddControlTool(record);
    }
    for (int i = 0; i < count_; ++i) {
        ControlWindowRecord* record = ControlRecordOf(items_[i]);
        record->ownerControl = i > 0 ? items_[i - 1] : nullptr;
        record->nextItem = i + 1 < count_ ? items_[i + 1] : nullptr;
        // The head's bounds grow to enclose every item.
        if (CMyRadioButton* item = Item(i)) UnionRect(&bounds_, &bounds_, &item->bounds());
        if (i > 0 && !(flags_ & kFlagHidden)) {
            ShowWindow(items_[i], SW_SHOW);
            UpdateWindow(items_[i]);
        }
    }
    return true;
}

void CMyRadioButton::DestroyItems() {
    for (int i = 1; i < static_cast<int>(items_.size()); ++i) {
        if (CMyRadioButton* item = Item(i)) item->CMyCheckBox::Destroy();
        items_[i] = nullptr;
    }
}

// Looks the object up from its window handle on each call, so a window that is gone or of another
// class gives null, and callers must check. On an item other than the head items_ is empty, so the
// result is null there too.
CMyRadioButton* CMyRadioButton::Item(int index) const {
    if (index < 0 || index >= static_cast<int>(items_.size())) return nullptr;
    return static_cast<CMyRadioButton*>(ControlOfClass(items_[index], {kClassRadioButton}));
}

// Asks the neighbours to clear the old check, backwards first and forwards only if nobody there
// answered. With item 1 checked and item 3 clicked, 3 asks 2, which passes the message to 1; that
// one clears itself and answers 1, so the forward send is skipped. Both neighbours are read before
// sending, because a handler may change or destroy the items.
void CMyRadioButton::Chain() {
    UINT message = Library().privateMessage;
    ControlWindowRecord* rec = record();
    HWND previous = rec->ownerControl, next = rec->nextItem;
    LRESULT done = previous ? SendMessageA(previous, message, kChainBack, 0) : 0;
    if (!done && next) SendMessageA(next, message, kChainForward, 0);
}

int CMyRadioButton::OnLButtonDown(ControlWindowRecord* rec, POINT) {
    if (Check()) return 1;  // the checked item stays as it is
    Press(rec, 0, true);
    LifeGuard guard(this);
    Chain();
    if (!guard.alive()) return 1;
    // The selection is complete on the press, so capture and pressed state are dropped at once
    // instead of waiting for the button to come up.
    if (GetCapture() == window_) ReleaseCapture();
    flags_ &= ~DWORD{kFlagPressed | kFlagInside};
    if (MainWindowRecord* main = mainRecord(); main && main->activeControl == this) main->activeControl = nullptr;
    // Sent under the group's window with the item's index, and last, so nothing here touches the
    // object after the handler has run.
    Notify(kNotifySelChanged, index_, rec->group);
    return 1;
}

// Handles a click on the item's label and the chain message sent by Chain. kLabelClicked has to
// differ from 2, the low word of both chain directions, or a chain message would be taken for a
// click.
LRESULT CMyRadioButton::OnPrivateMessage(ControlWindowRecord* rec, WPARAM wparam, LPARAM lparam) {
    if (LOWORD(wparam) == kLabelClicked) {
        if (Check()) return 1;
        Flip();
        LifeGuard guard(this);
        Chain();
        if (guard.alive()) Notify(kNotifySelChanged, index_, rec->group);
        return 0;
    }
    // Hidden, disabled and unchecked items hand the message on, so a check on a hidden or disabled
    // item survives; Selection ignores such items as well.
    bool passes = (flags_ & kFlagHidden) || !(flags_ & kFlagEnabled) || Check() == 0;
    if (passes) {
        HWND to = wparam > 0xFFFF ? rec->nextItem : rec->ownerControl;
        return to ? SendMessageA(to, Library().privateMessage, wparam, lparam) : 0;
    }
    // lparam is the new check state; Chain sends 0. Answering 1 ends the walk.
    SetCheck(static_cast<int>(lparam));
    RefreshImage();
    Repaint();
    return 1;
}

void CMyRadioButton::Enable(int enable) {
    for (int i = 1; i < static_cast<int>(items_.size()); ++i) {
        if (CMyRadioButton* item = Item(i)) item->CMyCheckBox::Enable(enable);
    }
    CMyCheckBox::Enable(enable);
}

void CMyRadioButton::Show(int show) {
    for (int i = 1; i < static_cast<int>(items_.size()); ++i) {
        if (CMyRadioButton* item = Item(i)) item->CMyCheckBox::Show(show);
    }
    CMyCheckBox::Show(show);
}

void CMyRadioButton::Destroy() {
    DestroyItems();
    CMyCheckBox::Destroy();
}

// For the head this is the union of all items, gathered in screen coordinates and mapped to the
// parent at the end; any other item answers for itself alone.
int CMyRadioButton::GetRect(RECT* rect, int screen) {
    if (items_.empty()) return CMyCheckBox::GetRect(rect, screen);
    if (!rect) return 0;
    RECT all = {};
    for (int i = 0; i < count_; ++i) {
        RECT one;
        // Item 0 is this very object, so an unqualified call would come back here and recurse
        // without end.
        if (CMyRadioButton* item = Item(i); item && item->CMyCheckBox::GetRect(&one, 1)) {
            UnionRect(&all, &all, &one);
        }
    }
    if (!screen) MapWindowPoints(nullptr, GetParent(window_), reinterpret_cast<POINT*>(&all), 2);
    *rect = all;
    return 1;
}

int CMyRadioButton::Selection() const {
    for (int i = 0; i < count_; ++i) {
        CMyRadioButton* item = Item(i);
        if (item && item->IsEnabledAndVisible() && item->Check()) return i;
    }
    // -10 means that no visible, enabled item is checked.
    return -10;
}

int CMyRadioButton::ItemCheck(int index) const {
    CMyRadioButton* item = Item(index);
    return item ? item->Check() : 0;
}

// Sets the checks directly, without the chain or a notification, so hidden and disabled items are
// updated too. Items already in the wanted state are not redrawn, and an index without an item
// changes nothing.
bool CMyRadioButton::SetSelection(int index) {
    if (!Item(index)) return false;
    for (int i = 0; i < count_; ++i) {
        CMyRadioButton* item = Item(i);
        int wanted = i == index ? 1 : 0;
        if (!item || item->Check() == wanted) continue;
        item->SetCheck(wanted);
        item->RefreshImage();
        item->Repaint();
    }
    return true;
}

void CMyRadioButton::SetItemState(int index, int state) {
    CMyRadioButton* item = Item(index);
    if (!item) return;
    // Flag bits above the mask are kept: flags 0x1403 with state 2 become 0x1402.
    item->flags_ = (item->flags_ & ~kItemStateMask) | (static_cast<DWORD>(state) & kItemStateMask);
    item->RefreshImage();
    HWND window = item->window_;
    if (item->flags_ & kFlagHidden) {
        ShowWindow(window, SW_HIDE);  // the label stays as it is
        return;
    }
    if (!IsWindowVisible(window)) ShowWindow(window, SW_SHOW);
    bool enabled = (item->flags_ & kFlagEnabled) != 0;
    EnableWindow(window, enabled);
    if (CBaseControl* label = ControlOf(item->label_)) label->Enable(enabled);
    item->Repaint();
}

int CMyRadioButton::ItemState(int index) const {
    CMyRadioButton* item = Item(index);
    return item ? static_cast<int>(item->flags_ & kItemStateMask) : 0;
}

CBaseControl* MakeRadioGroup(ControlWindowRecord* record, const ControlDesc& desc) {
    if (!desc.sub) return nullptr;
    return MakeObject<CMyRadioButton, kClassRadioButton>(record, desc);
}

// ---- entries ----

namespace {

// The group of any of its items' windows.
CMyRadioButton* Group(HWND control) {
    // Each item's record names the head's window, so the entries below accept any item of the
    // group; the fallback is the window itself.
    ControlWindowRecord* record = ControlRecordOf(control);
    if (!record || record->classId != kClassRadioButton) return nullptr;
    return ControlAs<CMyRadioButton>(record->group ? record->group : control, {kClassRadioButton});
}

}  // namespace

int WINAPI RadioButton_GetSelection(HWND control) {
    CMyRadioButton* group = Group(control);
    return group ? group->Selection() : -10;
}

int WINAPI RadioButton_GetItemCheck(HWND control, int index) {
    CMyRadioButton* group = Group(control);
    return group ? group->ItemCheck(index) : 0;
}

int WINAPI RadioButton_SetSelection(HWND control, int index) {
    CMyRadioButton* group = Group(control);
    return group && group->SetSelection(index) ? 1 : 0;
}

void WINAPI RadioButton_SetItemState(HWND control, int index, int state) {
    if (CMyRadioButton* group = Group(control)) group->SetItemState(index, state);
}

int WINAPI RadioButton_GetItemState(HWND control, int index) {
    CMyRadioButton* group = Group(control);
    return group ? group->ItemState(index) : 0;
}

}  // namespace bracken
