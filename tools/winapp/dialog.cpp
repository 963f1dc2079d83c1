/*
 * Ties a C++ object to a window built from a dialog template. DoModal and Create pass the object's
 * address as the creation parameter; Proc stores it in the window on WM_INITDIALOG and from then
 * on routes WM_COMMAND to OnCommand and other messages to OnMessage. hwnd_ is set from
 * WM_INITDIALOG until WM_NCDESTROY, so the item helpers are for use between those two.
 */
#include "winapp/dialog.h"

#include <vector>

namespace winapp {

void DataExchange::ComboIndex(int id, int& value) {
    if (save_) {
        value = dialog_.ComboSelection(id);
    } else {
        dialog_.SetComboSelection(id, value);
    }
}

Dialog::~Dialog() {
    // Messages sent during this call reach Dialog's own virtuals, because the derived part is
    // already destroyed.
    if (hwnd_ && modeless_) DestroyWindow(hwnd_);
}

INT_PTR Dialog::DoModal(HWND owner) {
    modeless_ = false;
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId_), owner, Proc,
                           reinterpret_cast<LPARAM>(this));
}

HWND Dialog::Create(HWND owner) {
    modeless_ = true;
    return CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId_), owner, Proc,
                              reinterpret_cast<LPARAM>(this));
}

void Dialog::EndDialog(INT_PTR result) {
    if (!hwnd_) return;
    // A modeless window has no modal loop to end, so it is destroyed and `result` is dropped. Proc
    // then clears hwnd_, which makes a second call return early.
    if (modeless_) {
        DestroyWindow(hwnd_);
    } else {
        ::EndDialog(hwnd_, result);
    }
}

std::wstring Dialog::ItemText(int id) const {
    int n = GetWindowTextLengthW(Item(id));
    // One extra element holds the terminator, so an empty control still gets a valid buffer.
    std::vector<wchar_t> text(n + 1);
    GetDlgItemTextW(hwnd_, id, text.data(), n + 1);
    return text.data();
}

void Dialog::SetItemText(int id, const std::wstring& text) { SetDlgItemTextW(hwnd_, id, text.c_str()); }

void Dialog::EnableItem(int id, bool enabled) { EnableWindow(Item(id), enabled); }

bool Dialog::IsItemEnabled(int id) const { return IsWindowEnabled(Item(id)) != FALSE; }

bool Dialog::IsChecked(int id) const { return IsDlgButtonChecked(hwnd_, id) == BST_CHECKED; }

void Dialog::SetCheck(int id, bool checked) { CheckDlgButton(hwnd_, id, checked ? BST_CHECKED : BST_UNCHECKED); }

void Dialog::AddComboItem(int id, const std::wstring& text) {
    SendDlgItemMessageW(hwnd_, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

int Dialog::ComboSelection(int id) const {
    return static_cast<int>(SendDlgItemMessageW(hwnd_, id, CB_GETCURSEL, 0, 0));
}

void Dialog::SetComboSelection(int id, int index) {
    // An index of -1 clears the selection, matching the -1 that ComboSelection returns for none.
    SendDlgItemMessageW(hwnd_, id, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

bool Dialog::UpdateData(bool save) {
    if (!hwnd_) return false;
    DataExchange dx(*this, save);
    DoDataExchange(dx);
    return true;
}

bool Dialog::OnCommand(int id, int code) {
    if (id == IDOK || id == IDCANCEL) {
        // The button id becomes DoModal's return value.
        EndDialog(id);
        return true;
    }
    return false;
}

bool Dialog::PaintIconWhenMinimised(HICON icon) {
    if (!IsIconic(hwnd_)) return false;
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd_, &paint);
    SendMessageW(hwnd_, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT client;
    GetClientRect(hwnd_, &client);
    // Centres the icon with rounding: a client width of 100 and an icon of 32 give (100 - 32 + 1)
    // / 2 = 34.
    int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
    int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
    DrawIcon(dc, x, y, icon);
    EndPaint(hwnd_, &paint);
    return true;
}

INT_PTR CALLBACK Dialog::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<Dialog*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (message == WM_INITDIALOG) {
        self = reinterpret_cast<Dialog*>(lParam);
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        self->hwnd_ = hwnd;
        return self->OnInitDialog();
    }
    // Some messages, such as WM_SETFONT, arrive before WM_INITDIALOG, when no object is stored
    // yet.
    if (!self) return FALSE;
    if (message == WM_NCDESTROY) {
        self->hwnd_ = nullptr;
        return FALSE;
    }
    if (message == WM_COMMAND) {
        return self->OnCommand(LOWORD(wParam), HIWORD(wParam)) ? TRUE : FALSE;
    }
    INT_PTR result = 0;
    if (self->OnMessage(message, wParam, lParam, result)) {
        // The few messages whose answer is the procedure's own return value.
        if (message == WM_QUERYDRAGICON) return result;
        // A dialog procedure's return value only says whether the message was handled; the answer
        // itself travels in DWLP_MSGRESULT.
        SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
        return TRUE;
    }
    return FALSE;
}

}  // namespace winapp
