// CBaseControl: the base of every control object. A control window's record
// holds one; the window procedures call its operations, in the slot order
// below, and the final destroy of the window deletes it.
#pragma once

#include <windows.h>

#include <initializer_list>

#include "bracken/bracken.h"
#include "core/records.h"

namespace bracken {

class CBaseControl {
public:
    CBaseControl() = default;
    CBaseControl(const CBaseControl&) = delete;
    CBaseControl& operator=(const CBaseControl&) = delete;

    // ---- the 18 slots, in order ----
    /// Slot 0. Forgets the control where its window still points at it (the
    /// window's active control).
    virtual ~CBaseControl();
    /// Slot 1. Stores window, owner, host, flags (library state bits cleared)
    /// and NotifyProc; disables the window when the enabled bit is clear.
    /// Answers 1; a class answers 0 to fail the creation.
    virtual int Create(ControlWindowRecord* record, const ControlDesc& desc);
    /// Slot 2. Draws into `dc` (BeginPaint's for WM_PAINT, the caller's for
    /// WM_PRINTCLIENT). Nonzero: painted; 0: default painting.
    virtual int OnPaint(ControlWindowRecord* record, HDC dc);
    /// Slot 3. No class overrides it.
    virtual int OnEraseBkgnd(HDC dc);
    /// Slot 4. Enabled bit set and hidden bit clear.
    virtual int IsEnabledAndVisible();
    /// Slot 5. Sets or clears the enabled bit and enables or disables the window.
    virtual void Enable(int enable);
    /// Slot 6. Clears or sets the hidden bit, shows or hides and updates the window.
    virtual void Show(int show);
    /// Slot 7. Destroys the control window (compound controls their parts
    /// first). The object is deleted on the way: touch nothing afterwards.
    virtual void Destroy();
    /// Slot 8. Nonzero: the control answered the cursor query itself.
    virtual int OnSetCursor();
    /// Slot 9. The top-level window lost the focus: end a press or hover.
    virtual int CancelMode();
    /// Slots 10 to 12: nonzero when handled. Points in client coordinates.
    virtual int OnLButtonDown(ControlWindowRecord* record, POINT point);
    virtual int OnLButtonUp(ControlWindowRecord* record, POINT point);
    virtual int OnMouseMove(ControlWindowRecord* record, WPARAM keys, POINT point);
    /// Slot 13. The registered message "InterProcessCommunicationMsg".
    virtual LRESULT OnPrivateMessage(ControlWindowRecord* record, WPARAM wparam, LPARAM lparam);
    /// Slot 14. Every other message; nonzero when handled.
    virtual int OnMessage(UINT message, WPARAM wparam, LPARAM lparam);
    /// Slot 15. Window rectangle: in screen coordinates with `screen`, else in
    /// the parent's client coordinates. 0 without a rectangle.
    virtual int GetRect(RECT* rect, int screen);
    /// Slot 16. Never called.
    virtual void Reserved16(LONG_PTR word1, LONG_PTR word2);
    /// Slot 17.
    virtual void OnTimer(UINT_PTR id);

    // ---- helpers for every class ----
    DWORD flags() const { return flags_; }
    HWND window() const { return window_; }
    HWND owner() const { return owner_; }
    HWND host() const { return host_; }
    ControlWindowRecord* record() const { return ControlRecordOf(window_); }
    MainWindowRecord* mainRecord() const;

    /// Places the window on `rect` (design units, scaled by the window's factor
    /// when it is not 1); with `popup` the point is taken from the host's client
    /// coordinates to the screen. Z-order kept. `rect` becomes the client
    /// rectangle (0, 0, width, height).
    void MoveControl(RECT* rect, bool popup);
    /// True when `point` (client coordinates) is on the control: inside the
    /// window region when it has one, else inside the client rectangle.
    bool HitTest(POINT point) const;

    /// Result of a notification. A NotifyProc may destroy the control (or its
    /// window): when `alive` is false the caller touches nothing of it.
    struct Notified {
        bool sent;   ///< there is a NotifyProc
        bool alive;  ///< the control still exists
        int answer;  ///< the NotifyProc's answer (0 when not sent)
    };
    /// Calls the NotifyProc with code and value, the control's window and
    /// notification id (or `sender` when given).
    Notified Notify(int code, LONG_PTR value, HWND sender = nullptr);

    /// Watches a control across calls that may destroy it.
    class LifeGuard {
    public:
        explicit LifeGuard(CBaseControl* control);
        ~LifeGuard();
        LifeGuard(const LifeGuard&) = delete;
        LifeGuard& operator=(const LifeGuard&) = delete;
        bool alive() const { return control_ != nullptr; }

    private:
        friend class CBaseControl;
        CBaseControl* control_;
        LifeGuard* next_;
    };

protected:
    DWORD flags_ = 0;
    HWND window_ = nullptr;
    HWND owner_ = nullptr;
    HWND host_ = nullptr;
    NotifyProc notify_ = nullptr;
    NotifyRecord notifyRecord_ = {};
    LONG_PTR spare_ = 0;

private:
    LifeGuard* guards_ = nullptr;
};

/// The control of `window` as T when its class id is one of `ids`, else NULL.
/// Entries of a family use it so that a window of another family fails.
template <class T>
T* ControlAs(HWND window, std::initializer_list<int> ids) {
    return static_cast<T*>(ControlOfClass(window, ids));
}

}  // namespace bracken
