// A dialog from a resource template, modal (DoModal) or modeless (Create),
// with control helpers and a one-way-or-the-other data exchange.
#pragma once

#include <windows.h>

#include <string>

namespace winapp {

class Dialog;

/// Binds members to controls; UpdateData(true) reads the controls into the
/// members, UpdateData(false) puts the members into the controls.
class DataExchange {
public:
    DataExchange(Dialog& dialog, bool save) : dialog_(dialog), save_(save) {}
    /// The selected index of a combo box (-1 for none).
    void ComboIndex(int id, int& value);

private:
    Dialog& dialog_;
    bool save_;
};

class Dialog {
public:
    explicit Dialog(UINT templateId) : templateId_(templateId) {}
    virtual ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    INT_PTR DoModal(HWND owner = nullptr);
    /// Modeless: the window lives until EndDialog or the object's end.
    HWND Create(HWND owner = nullptr);
    void EndDialog(INT_PTR result);
    HWND hwnd() const { return hwnd_; }

    HWND Item(int id) const { return GetDlgItem(hwnd_, id); }
    std::wstring ItemText(int id) const;
    void SetItemText(int id, const std::wstring& text);
    void EnableItem(int id, bool enabled);
    bool IsItemEnabled(int id) const;
    bool IsChecked(int id) const;
    void SetCheck(int id, bool checked);
    void AddComboItem(int id, const std::wstring& text);
    int ComboSelection(int id) const;
    void SetComboSelection(int id, int index);

    bool UpdateData(bool save);

protected:
    virtual BOOL OnInitDialog() { return TRUE; }
    /// WM_COMMAND; true when handled. The default closes on IDOK and IDCANCEL.
    virtual bool OnCommand(int id, int code);
    /// Any other message; true when handled, with `result` the dialog's answer.
    virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) { return false; }
    virtual void DoDataExchange(DataExchange& dx) {}

    /// The icon of a minimised dialog, drawn centred (for WM_PAINT).
    bool PaintIconWhenMinimised(HICON icon);

private:
    static INT_PTR CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    UINT templateId_;
    HWND hwnd_ = nullptr;
    bool modeless_ = false;
};

}  // namespace winapp
