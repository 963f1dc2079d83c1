/*
 * Gives controls their default behaviour: it keeps the handles and flag bits taken from the
 * ControlDesc, answers 0 to input so that the window procedure goes on to default processing, and
 * places, hit-tests and notifies for derived classes. Because a notification can delete the object
 * in mid-call, LifeGuard objects hang in a list on the control, and the control's destructor
 * clears their pointers.
 */
#include "core/base_control.h"

#include "windows/main_window_record.h"

namespace bracken {

CBaseControl::~CBaseControl() {
    // The guards belong to callers still on the stack, so only their pointers are cleared; each
    // guard's destructor then sees null and leaves the dead list alone.
    for (LifeGuard* guard = guards_; guard; guard = guard->next_) guard->control_ = nullptr;
    if (MainWindowRecord* main = mainRecord(); main && main->activeControl == this) {
        main->activeControl = nullptr;
    }
}

int CBaseControl::Create(ControlWindowRecord* record, const ControlDesc& desc) {
    window_ = record->window;
    owner_ = desc.owner;
    host_ = desc.host ? desc.host : desc.owner;
    flags_ = desc.flags & ~static_cast<DWORD>(kFlagLibraryState);
    notify_ = desc.notify;
    if (!(flags_ & kFlagEnabled)) EnableWindow(window_, FALSE);
    return 1;
}

int CBaseControl::OnPaint(ControlWindowRecord*, HDC) { return 0; }
int CBaseControl::OnEraseBkgnd(HDC) { return 0; }

int CBaseControl::IsEnabledAndVisible() { return (flags_ & kFlagEnabled) && !(flags_ & kFlagHidden); }

void CBaseControl::Enable(int enable) {
    if (enable) {
        flags_ |= kFlagEnabled;
    } else {
        flags_ &= ~static_cast<DWORD>(kFlagEnabled);
    }
    // The flag changes first because EnableWindow sends WM_ENABLE before it returns, and code run
    // from there must find the new state.
    EnableWindow(window_, enable ? TRUE : FALSE);
}

void CBaseControl::Show(int show) {
    if (show) {
        flags_ &= ~static_cast<DWORD>(kFlagHidden);
    } else {
        flags_ |= kFlagHidden;
    }
    ShowWindow(window_, show ? SW_SHOW : SW_HIDE);
    UpdateWindow(window_);
}

void CBaseControl::Destroy() { DestroyWindow(window_); }

int CBaseControl::OnSetCursor() { return 0; }
int CBaseControl::CancelMode() { return 0; }
int CBaseControl::OnLButtonDown(ControlWindowRecord*, POINT) { return 0; }
int CBaseControl::OnLButtonUp(ControlWindowRecord*, POINT) { return 0; }
int CBaseControl::OnMouseMove(ControlWindowRecord*, WPARAM, POINT) { return 0; }
LRESULT CBaseControl::OnPrivateMessage(ControlWindowRecord*, WPARAM, LPARAM) { return 0; }
int CBaseControl::OnMessage(UINT, WPARAM, LPARAM) { return 0; }

int CBaseControl::GetRect(RECT* rect, int screen) {
    if (!rect || !GetWindowRect(window_, rect)) return 0;
    if (!screen) {
        MapWindowPoints(nullptr, GetParent(window_), reinterpret_cast<POINT*>(rect), 2);
    }
    return 1;
}

void CBaseControl::Reserved16(LONG_PTR, LONG_PTR) {}
void CBaseControl::OnTimer(UINT_PTR) {}

MainWindowRecord* CBaseControl::mainRecord() const {
    ControlWindowRecord* rec = record();
    // A control may outlive its owner window when its host is elsewhere.
    return rec && IsLiveMainRecord(rec->main) ? rec->main : nullptr;
}

// Width and height are scaled on their own, not as differences of scaled edges. Without scaling,
// {10, 20, 110, 50} gives position 10, 20 and size 100 by 30, and the rectangle comes back as {0,
// 0, 100, 30}.
void CBaseControl::MoveControl(RECT* rect, bool popup) {
    int x = rect->left, y = rect->top;
    int width = rect->right - rect->left, height = rect->bottom - rect->top;
    MainWindowRecord* main = mainRecord();
    if (main && main->helper && main->scale != 1.0) {
        x = main->helper->Scale(x);
        y = main->helper->Scale(y);
        width = main->helper->Scale(width);
        height = main->helper->Scale(height);
    }
    // The point is scaled before it is converted: the screen offset of the host is in pixels and
    // must not be scaled.
    if (popup) {
        POINT at = {x, y};
        ClientToScreen(host_, &at);
        x = at.x;
        y = at.y;
    }
    SetWindowPos(window_, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    *rect = {0, 0, width, height};
}

bool CBaseControl::HitTest(POINT point) const {
    // The window region, not ChildWindowFromPoint: Wine's ignores regions.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    // GetWindowRgn copies into an existing region and answers ERROR for a window that has none.
    // The copy stays ours to delete.
    int kind = region ? GetWindowRgn(window_, region) : ERROR;
    bool inside;
    if (kind != ERROR && kind != NULLREGION) {
        inside = PtInRegion(region, point.x, point.y) != FALSE;
    } else {
        RECT client;
        GetClientRect(window_, &client);
        inside = PtInRect(&client, point) != FALSE;
    }
    if (region) DeleteObject(region);
    return inside;
}

CBaseControl::Notified CBaseControl::Notify(int code, LONG_PTR value, HWND sender) {
    if (!notify_) return {false, true, 0};
    ControlWindowRecord* rec = record();
    // One record serves all notifications of the control, so its contents last only until the next
    // one.
    notifyRecord_.control = sender ? sender : window_;
    notifyRecord_.id = rec ? rec->notifyId : 0;
    notifyRecord_.code = code;
    notifyRecord_.value = value;
    LifeGuard guard(this);
    int answer = notify_(&notifyRecord_);
    // By now the object may be gone, so only the guard and locals are read here.
    return {true, guard.alive(), answer};
}

CBaseControl::LifeGuard::LifeGuard(CBaseControl* control) : control_(control), next_(nullptr) {
    if (control_) {
        next_ = control_->guards_;
        control_->guards_ = this;
    }
}

CBaseControl::LifeGuard::~LifeGuard() {
    if (!control_) return;
    for (LifeGuard** link = &control_->guards_; *link; link = &(*link)->next_) {
        if (*link == this) {
            *link = next_;
            break;
        }
    }
}

}  // namespace bracken
