// Entries of list boxes (slots 48 to 63).
#include <cstring>

#include "controls/control_entries.h"
#include "controls/list_box.h"
#include "core/records.h"

namespace bracken {

namespace {

// Shared lookup of the list entries: null unless the handle is a list box of class kClassListBox
// with an item list attached. An entry that has tested the result can therefore use items()
// without checking it again.
CMyListBox* List(HWND control) {
    auto* list = ControlAs<CMyListBox>(control, {kClassListBox});
    return list && list->items() ? list : nullptr;
}

}  // namespace

// The index comes from AddSorted, not from the host. It is passed on to ItemsChanged because rows
// behind the new one move down by one: a current item at 2 has to become 3 after an insertion at
// 1.
int WINAPI ListBox_AddString(HWND control, LPCSTR text, int) {
    CMyListBox* list = List(control);
    if (!list) return -1;
    int index = list->items()->AddSorted(text);
    if (index >= 0) list->ItemsChanged(index, false);
    return index;
}

int WINAPI ListBox_InsertString(HWND control, LPCSTR text, int index, int) {
    CMyListBox* list = List(control);
    if (!list) return -1;
    int at = list->items()->InsertAt(text, index);
    if (at >= 0) list->ItemsChanged(at, false);
    return at;
}

// Passing true for `cleared` drops the current item after a successful deletion, whichever row
// went. A failed deletion changes nothing and is not repainted.
int WINAPI ListBox_DeleteString(HWND control, int index, int) {
    CMyListBox* list = List(control);
    if (!list || !list->items()->Delete(index)) return 0;
    list->ItemsChanged(-1, true);
    return 1;
}

int WINAPI ListBox_FindStringExact(HWND control, int start, LPCSTR text) {
    CMyListBox* list = List(control);
    return list ? list->items()->FindFrom(start, text) : -1;
}

int WINAPI ListBox_GetCount(HWND control) {
    CMyListBox* list = List(control);
    return list ? list->items()->count() : 0;
}

// A list with multiple selection answers -1 even though it keeps a current index of its own; its
// state is read through GetSel and GetSelItems.
int WINAPI ListBox_GetCurSel(HWND control) {
    CMyListBox* list = List(control);
    return list && list->single() ? list->current() : -1;
}

int WINAPI ListBox_SetCurSel(HWND control, int index) {
    CMyListBox* list = List(control);
    return list && list->SetCurrent(index) ? 1 : 0;
}

int WINAPI ListBox_GetSel(HWND control, int index) {
    CMyListBox* list = List(control);
    return list ? list->items()->Mark(index) : 0;
}

// For multiple selection only. With single selection the mark and the current item change together
// in SetCurrent, so marking a row here would separate them.
int WINAPI ListBox_SetSel(HWND control, int index, int select) {
    CMyListBox* list = List(control);
    if (!list || list->single() || !list->items()->SetMark(index, select)) return 0;
    list->Repaint();
    return 1;
}

int WINAPI ListBox_GetSelCount(HWND control) {
    CMyListBox* list = List(control);
    return list && !list->single() ? list->items()->MarkedCount() : 0;
}

// The host gets the marked indexes followed by -1 and owns the block, as no copy of the handle is
// kept here. GMEM_FIXED makes the handle usable as a pointer without locking. Rows 2 and 5 marked
// give 2, 5, -1 in 12 bytes; nothing marked gives null, not a block holding only -1.
HGLOBAL WINAPI ListBox_GetSelItems(HWND control) {
    CMyListBox* list = List(control);
    if (!list || list->single()) return nullptr;
    std::vector<int> marked = list->items()->Marked();
    if (marked.empty()) return nullptr;
    HGLOBAL block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, (marked.size() + 1) * sizeof(int32_t));
    if (!block) return nullptr;
    auto* words = static_cast<int32_t*>(static_cast<void*>(block));
    for (size_t i = 0; i < marked.size(); ++i) words[i] = marked[i];
    words[marked.size()] = -1;
    return block;
}

// Counts the terminating zero, so "abc" gives 4 and an empty text 1; 0 means there is no such row.
int WINAPI ListBox_GetTextLen(HWND control, int index) {
    CMyListBox* list = List(control);
    const char* text = list ? list->items()->Text(index) : nullptr;
    return text ? static_cast<int>(std::strlen(text)) + 1 : 0;
}

int WINAPI ListBox_GetText(HWND control, int index, LPSTR buffer) {
    CMyListBox* list = List(control);
    const char* text = list ? list->items()->Text(index) : nullptr;
    if (!text || !buffer) return 0;
    std::strcpy(buffer, text);  // the host's buffer holds ListBox_GetTextLen bytes
    return 1;
}

// Returns the row found, or -1. Single selection moves the current item to it, while multiple
// selection adds a mark and leaves the current item alone.
int WINAPI ListBox_SelectString(HWND control, int start, LPCSTR text) {
    CMyListBox* list = List(control);
    if (!list) return -1;
    int found = list->items()->FindFrom(start, text);
    if (found == -1 || found == list->current()) return found;
    if (list->single()) {
        list->SetCurrent(found);
    } else {
        list->items()->SetMark(found, 1);
        list->Repaint();
    }
    return found;
}

int WINAPI ListBox_SetItemData(HWND control, int index, LONG_PTR data) {
    CMyListBox* list = List(control);
    return list && list->items()->SetData(index, data) ? 1 : 0;
}

// 0 is also the answer for an unusable handle, so a host that stores 0 as data cannot tell the two
// apart.
LONG_PTR WINAPI ListBox_GetItemData(HWND control, int index) {
    CMyListBox* list = List(control);
    return list ? list->items()->Data(index) : 0;
}

}  // namespace bracken

// ---- menus (slots 15 to 18) ----

#include "controls/menu.h"

namespace bracken {

namespace {

CMyMenu* Menu(HWND control) { return ControlAs<CMyMenu>(control, {kClassMenu}); }

}  // namespace

// A handle that is no menu gives 0, which is also the index of the first item.
int WINAPI Menu_GetSelection(HWND control) {
    CMyMenu* menu = Menu(control);
    return menu ? menu->current() : 0;
}

int WINAPI Menu_SetSelection(HWND control, int index) {
    CMyMenu* menu = Menu(control);
    return menu ? menu->SetSelection(index) : 0;
}

// Changes the stored flag only. Item windows copy it when the pop-up is built, so a pop-up already
// open keeps its state until the next opening.
int WINAPI Menu_DisableItem(HWND control, int index, int) {
    CMyMenu* menu = Menu(control);
    return menu && menu->SetItemFlag(index, kFlagEnabled, false) ? 1 : 0;
}

// A hidden item gets no window and no cell in the next pop-up, but keeps its index, so the numbers
// of the other items do not shift.
int WINAPI Menu_HideItem(HWND control, int index, int) {
    CMyMenu* menu = Menu(control);
    return menu && menu->SetItemFlag(index, kFlagHidden, true) ? 1 : 0;
}

}  // namespace bracken
