/*
 * Joins two arrows and an integer edit box into one control that steps or takes a typed number.
 * The spin object is itself the up arrow; Build adds the down arrow and the edit box as sibling
 * windows. Both arrows act on spinState_, and a step returns to the spin's window as kScrollApply
 * and ends in SetValue. A typed value goes through SpinEditNotify to Committed, which tells the
 * host before storing it. The current value is held twice, in spinState_.position and
 * range_.value, and the methods here write both.
 */
#include "controls/spin.h"

#include <algorithm>
#include <memory>

#include "controls/control_entries.h"
#include "controls/edit_box.h"
#include "core/control_window.h"
#include "core/kinds.h"
#include "windows/main_window_record.h"
#include "windows/tooltips.h"

namespace bracken {

namespace {

int WINAPI SpinEditNotify(NotifyRecord* note) {
    if (note->code != kNotifyEditCommit) return 1;
    ControlWindowRecord* record = ControlRecordOf(note->control);
    auto* spin = record ? dynamic_cast<CMySpin*>(ControlOf(record->ownerControl)) : nullptr;
    if (spin) spin->Committed(static_cast<int>(note->value));
    return 1;
}

}  // namespace

CMySpin::~CMySpin() = default;

int CMySpin::Create(ControlWindowRecord* record, const ControlDesc& desc) {
    if (Build(record, desc)) return 1;
    DestroyParts();
    return 0;
}

bool CMySpin::Build(ControlWindowRecord* record, const ControlDesc& desc) {
    const auto* sub = static_cast<const SpinDesc*>(desc.sub);
    if (!sub || !sub->up || !sub->down || !sub->edit || sub->edit->mode != kEditInteger) return false;
    range_ = sub->edit->intRange;
    spinState_.notify = desc.notify;
    spinState_.window = record->window;
    spinState_.max = range_.max;
    spinState_.position = range_.value;
    spinState_.min = range_.min;
    spinState_.paging = 2;
    // Configure has to come before Create. Both arrows keep a pointer to spinState_, so the down
    // arrow must not outlive the spin.
    Configure(&spinState_, sub->up, sub->step, true, true, 5);
    if (!CMyScrollBarLine::Create(record, desc)) return false;
    HWND parent = GetParent(window_);
    // The parts start hidden and are shown at the end of Build, once all exist and only if the
    // spin itself is visible.
    DWORD partFlags = (flags_ & (kFlagEnabled | kFlagUnscaledImages)) | kFlagHidden;

    // Tooltip 1 of the spin belongs to the down arrow and tooltip 2 to the edit box; each becomes
    // entry 0 of its part's own list.
    const TooltipDesc* downTip = TooltipAt(desc, 1);
    const TooltipDesc* downTips[1] = {downTip};
    ControlDesc downDesc = {};
    downDesc.owner = owner_;
    downDesc.tooltips = downTip ? downTips : nullptr;
    downDesc.flags = partFlags;
    downDesc.host = parent;
    downDesc.ownerControl = window_;
    downWindow_ = CreateControlWindow(downDesc, parent, WS_CHILD);
    ControlWindowRecord* downRecord = ControlRecordOf(downWindow_);
    auto down = std::make_unique<CMyScrollBarLine>();
    down->Configure(&spinState_, sub->down, sub->step, false, true, 6);
    CMyScrollBarLine* madeDown = down.get();
    if (!downRecord || !InstallObject(downRecord, downDesc, std::move(down), kClassScrollArrow)) return false;
    down_ = madeDown;
    downRecord->notifyId = record->notifyId;

    const TooltipDesc* editTip = TooltipAt(desc, 2);
    const TooltipDesc* editTips[1] = {editTip};
    ControlDesc editDesc = {};
    editDesc.id = desc.id;
    editDesc.owner = owner_;
    editDesc.tooltips = editTip ? editTips : nullptr;
    editDesc.flags = partFlags;
    editDesc.kind = kKindEditBox;
    editDesc.notify = SpinEditNotify;
    editDesc.sub = sub->edit;
    editDesc.host = parent;
    editDesc.ownerControl = window_;
    editWindow_ = CreateControlWindow(editDesc, parent, WS_CHILD | WS_TABSTOP);
    ControlWindowRecord* editRecord = ControlRecordOf(editWindow_);
    auto edit = std::make_unique<CMyEditBox>();
    CMyEditBox* madeEdit = edit.get();
    if (!editRecord || !InstallObject(editRecord, editDesc, std::move(edit), kClassEditBox)) return false;
    edit_ = madeEdit;
    for (ControlWindowRecord* part : {downRecord, editRecord}) {
        if (part->tooltipKind) AddControlTool(part);
    }
    UpdateArrows();
    if (!(flags_ & kFlagHidden)) {
        down_->Show(1);
        edit_->Show(1);
    }
    return true;
}

// Build's failure path and Destroy both come here, so a part may be missing or its window already
// gone.
void CMySpin::DestroyParts() {
    for (HWND* part : {&editWindow_, &downWindow_}) {
        if (*part && IsWindow(*part)) DestroyWindow(*part);
        *part = nullptr;
    }
    edit_ = nullptr;
    down_ = nullptr;
}

void CMySpin::Destroy() {
    DestroyParts();
    CBaseControl::Destroy();
}

void CMySpin::UpdateArrows() {
    // Asks the window and not flags_, because SetUsable changes the enabled flag to grey an arrow
    // while the window stays enabled. With a range of 0 to 10 and the value 10, the up arrow is
    // greyed and the down arrow stays usable.
    bool enabled = IsWindowEnabled(window_) != FALSE;
    SetUsable(enabled && spinState_.position != spinState_.max);
    if (down_) down_->SetUsable(enabled && spinState_.position != spinState_.min);
}

bool CMySpin::SetValue(int value) {
    // A value the edit box refuses (outside its range) changes nothing.
    if (!edit_ || !edit_->SetInt(value)) return false;
    spinState_.position = value;
    range_.value = value;
    UpdateArrows();
    return true;
}

// Reads the text as it stands in the edit box, committed or not, and takes it over as the current
// value. The clamp comes before the cast, so a parsed 3000000000 becomes 2147483647 and does not
// wrap to a negative number.
int CMySpin::Value() {
    if (!edit_) return range_.value;
    int value = static_cast<int>(std::clamp<long long>(edit_->ParseInt(), INT_MIN, INT_MAX));
    spinState_.position = value;
    range_.value = value;
    return value;
}

void CMySpin::SetRange(const IntRange& range) {
    range_ = range;
    if (edit_) edit_->SetIntRange(range);
    spinState_.max = range.max;
    spinState_.min = range.min;
    spinState_.position = range.value;
    UpdateArrows();
}

void CMySpin::Committed(int value) {
    // The host may destroy the spin inside its NotifyProc, so no member may be read after the call
    // until the guard has been asked.
    LifeGuard guard(this);
    if (spinState_.notify) {
        ControlWindowRecord* own = record();
        NotifyRecord note = {window_, own ? own->notifyId : 0, kNotifyEditCommit, value};
        spinState_.notify(&note);
        if (!guard.alive()) return;
    }
    // The host hears of every commit, but only values in range are stored: with 0 to 100, a commit
    // of 150 is reported and the position stays.
    if (value >= spinState_.min && value <= spinState_.max) {
        spinState_.position = value;
        range_.value = value;
        UpdateArrows();
    }
}

LRESULT CMySpin::OnPrivateMessage(ControlWindowRecord* record, WPARAM wparam, LPARAM lparam) {
    // Steps of either arrow arrive here with the position to apply; 0 tells that the edit box
    // refused it. Other messages, such as repeat ticks, go to the arrow's own handler.
    if (wparam == kScrollApply) return SetValue(static_cast<int>(lparam)) ? 1 : 0;
    return CMyScrollBarLine::OnPrivateMessage(record, wparam, lparam);
}

void CMySpin::Enable(int enable) {
    // Has to come first, since UpdateArrows reads the window's enabled state.
    EnableWindow(window_, enable ? TRUE : FALSE);
    if (enable) {
        UpdateArrows();
    } else {
        SetUsable(false);
        if (down_) down_->SetUsable(false);
    }
    if (edit_) edit_->Enable(enable);
}

void CMySpin::Show(int show) {
    CBaseControl::Show(show);
    if (down_) down_->Show(show);
    if (edit_) edit_->Show(show);
}

int CMySpin::GetRect(RECT* rect, int screen) {
    if (!rect) return 0;
    RECT all;
    GetWindowRect(window_, &all);
    // The spin's rectangle spans all three windows. They are joined in screen coordinates and
    // converted to the parent's only at the end, unless the caller wants the screen.
    for (HWND part : {downWindow_, editWindow_}) {
        RECT r;
        if (part && GetWindowRect(part, &r)) UnionRect(&all, &all, &r);
    }
    *rect = all;
    if (!screen) MapWindowPoints(nullptr, GetParent(window_), reinterpret_cast<POINT*>(rect), 2);
    return 1;
}

CBaseControl* MakeSpin(ControlWindowRecord* record, const ControlDesc& desc) {
    if (!desc.sub) return nullptr;
    return MakeObject<CMySpin, kClassSpin>(record, desc);
}

// ---- entries (slots 64 to 68) ----

namespace {

CMySpin* Spin(HWND control) { return ControlAs<CMySpin>(control, {kClassSpin}); }

}  // namespace

int WINAPI Spin_GetValue(HWND control) {
    CMySpin* spin = Spin(control);
    return spin ? spin->Value() : 0;
}

int WINAPI Spin_SetValue(HWND control, int value) {
    CMySpin* spin = Spin(control);
    return spin && spin->SetValue(value) ? 1 : 0;
}

IntRange* WINAPI Spin_GetRange(HWND control) {
    CMySpin* spin = Spin(control);
    return spin ? spin->range() : nullptr;
}

void WINAPI Spin_SetRange(HWND control, const IntRange* range) {
    CMySpin* spin = Spin(control);
    if (spin && range) spin->SetRange(*range);
}

void WINAPI Spin_SetFocus(HWND control) {
    CMySpin* spin = Spin(control);
    // The spin's own window is the up arrow, so the focus goes to the edit box.
    if (spin && spin->editWindow()) SetFocus(spin->editWindow());
}

}  // namespace bracken
