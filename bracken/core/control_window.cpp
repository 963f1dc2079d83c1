/*
 * Connects window messages to control objects and ties the lifetimes of window, record and object
 * together. Creation has two stages: WM_NCCREATE hangs a record on the window, then the factory
 * for the kind builds an object and InstallObject enters it in the record. Messages in between
 * find no object and get default handling. Later ones go from window to record to object, until
 * WM_NCDESTROY frees both. Owner-drawn windows pass their messages to a host procedure instead.
 * Entries such as Control_Show look the object up first and do nothing for a window without one.
 */
#include "core/control_window.h"

#include <commctrl.h>

#include <memory>

#include "core/base_control.h"
#include "core/kinds.h"
#include "core/library.h"
#include "core/text_helper.h"
#include "windows/main_window_record.h"
#include "windows/tooltips.h"

namespace bracken {

namespace {

ATOM ClassAtom(HWND window) { return window ? static_cast<ATOM>(GetClassLongPtrA(window, GCW_ATOM)) : 0; }

// Guards the cast in ControlRecordOf: the extra bytes of another class would be read as a record
// pointer. Testing the atom itself keeps 0, the value for a null window, from matching a class
// that is not registered.
bool IsControlClass(ATOM atom) {
    const LibraryState& lib = Library();
    return atom && (atom == lib.controlAtom || atom == lib.ownerDrawAtom);
}

// Creation: the record of a control window, from the ControlDesc that
// Control_Create (or a compound control) passes as the creation parameter.
// NULL fails the creation, also when memory runs out: no exception may leave
// a window procedure.
ControlWindowRecord* MakeRecord(HWND window, const CREATESTRUCTA* create, bool withTooltip) try {
    auto* desc = static_cast<const ControlDesc*>(create->lpCreateParams);
    if (!desc) return nullptr;
    // Held by a unique_ptr because copying a tooltip text can throw. Once the pointer is stored in
    // the window, FreeRecord is what deletes it.
    auto record = std::make_unique<ControlWindowRecord>();
    record->id = desc->id;
    record->notifyId = desc->id;
    record->window = window;
    record->partCode = -1;
    record->main = MainRecordOf(desc->owner);
    record->ownerControl = desc->ownerControl;
    if (const TooltipDesc* given = withTooltip ? TooltipAt(*desc, 0) : nullptr) {
        const TooltipDesc& tip = *given;
        // These kinds carry a plain value, which is stored as it came. A text is copied, so the
        // caller's string may go away after the creation; a null text is taken as no tooltip.
        if (tip.kind == kTooltipProc || tip.kind == kTooltipStringId) {
            record->tooltipKind = tip.kind;
            record->tooltipValue = tip.value;
        } else if (tip.kind == kTooltipText && tip.value) {
            record->tooltipKind = tip.kind;
            record->tooltipValue = reinterpret_cast<ULONG_PTR>(
                CTextHelper::CopyString(reinterpret_cast<const char*>(tip.value)).release());
        }
    }
    SetWindowLongPtrA(window, kControlRecordOffset, reinterpret_cast<LONG_PTR>(record.get()));
    return record.release();
} catch (const std::bad_alloc&) {
    return nullptr;
}

void FreeRecord(HWND window, ControlWindowRecord* record) {
    if (!record->itemTooltip) {
        if (record->tooltipKind == kTooltipText) delete[] reinterpret_cast<char*>(record->tooltipValue);
        record->tooltipKind = 0;
        RemoveControlTool(record);
    }
    if (record->extraWindow) DestroyWindow(record->extraWindow);
    // The object still finds its record while it dies (its window's active
    // control is forgotten through it).
    delete record->object;
    record->object = nullptr;
    // Cleared before the record is deleted, so that a lookup during the rest of WM_NCDESTROY gets
    // null rather than freed memory.
    SetWindowLongPtrA(window, kControlRecordOffset, 0);
    delete record;
}

// MAKEPOINTS keeps the sign of both halves. With the mouse captured, a point 5 pixels left of the
// client area arrives as 0xFFFB in the low word and must come out as -5, not 65531.
POINT PointOf(LPARAM lparam) {
    POINTS p = MAKEPOINTS(lparam);
    return {p.x, p.y};
}

}  // namespace

ControlWindowRecord* ControlRecordOf(HWND window) {
    if (!window || !IsControlClass(ClassAtom(window))) return nullptr;
    return reinterpret_cast<ControlWindowRecord*>(GetWindowLongPtrA(window, kControlRecordOffset));
}

CBaseControl* ControlOf(HWND window) {
    ControlWindowRecord* record = ControlRecordOf(window);
    return record ? record->object : nullptr;
}

CBaseControl* ControlOfClass(HWND window, std::initializer_list<int> ids) {
    ControlWindowRecord* record = ControlRecordOf(window);
    if (!record || !record->object) return nullptr;
    // classId is what makes the caller's cast to a derived class valid, since the window class is
    // the same for controls of different kinds.
    for (int id : ids) {
        if (record->classId == id) return record->object;
    }
    return nullptr;
}

LRESULT CALLBACK ControlWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    ControlWindowRecord* record = ControlRecordOf(window);
    if (message == WM_NCCREATE) {
        if (!MakeRecord(window, reinterpret_cast<const CREATESTRUCTA*>(lparam), true)) return FALSE;
        return DefWindowProcA(window, message, wparam, lparam);
    }
    // privateMessage is 0 when its registration failed, and WM_NULL is 0 as well; the second test
    // keeps the two apart.
    if (message == Library().privateMessage && message != 0) {
        return record && record->object ? record->object->OnPrivateMessage(record, wparam, lparam) : 0;
    }
    // Some messages, such as WM_GETMINMAXINFO, can arrive before WM_NCCREATE has made the record.
    if (!record) return DefWindowProcA(window, message, wparam, lparam);
    CBaseControl* object = record->object;

    switch (message) {
        // Handled before the object is tested, so that a window whose control was never built
        // still frees its record.
        case WM_NCDESTROY:
            FreeRecord(window, record);
            return DefWindowProcA(window, message, wparam, lparam);
        case WM_NOTIFY: {
            bool handled = false;
            LRESULT answer = HandleTooltipNotify(reinterpret_cast<const NMHDR*>(lparam), &handled);
            if (handled) return answer;
            break;
        }
        case WM_CTLCOLORSTATIC:
            return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
        default:
            break;
    }
    if (!object) return DefWindowProcA(window, message, wparam, lparam);

    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            object->OnPaint(record, dc);
            EndPaint(window, &paint);
            return 0;
        }
        case WM_PRINTCLIENT:
            if (object->OnPaint(record, reinterpret_cast<HDC>(wparam))) return 0;
            break;
        case WM_ERASEBKGND:
            object->OnEraseBkgnd(reinterpret_cast<HDC>(wparam));
            return 0;
        case WM_SETCURSOR:
            if (object->OnSetCursor()) return 0;
            break;
        case WM_CHAR:
            if (object->OnMessage(message, wparam, lparam)) return 0;
            break;
        case WM_TIMER:
            object->OnTimer(wparam);
            return 0;
        case WM_MOUSEMOVE:
            if (object->OnMouseMove(record, wparam, PointOf(lparam))) return 0;
            break;
        case WM_LBUTTONDOWN: {
            // Taking the focus may end in the control's own destruction.
            CBaseControl::LifeGuard guard(object);
            SetFocus(window);
            if (!guard.alive()) return 0;
            if (object->OnLButtonDown(record, PointOf(lparam))) return 0;
            break;
        }
        case WM_LBUTTONUP:
            if (object->OnLButtonUp(record, PointOf(lparam))) return 0;
            break;
        default:
            if (object->OnMessage(message, wparam, lparam)) return 0;
            break;
    }
    // Any handler above may have destroyed the window.
    if (!IsWindow(window)) return 0;
    return DefWindowProcA(window, message, wparam, lparam);
}

LRESULT CALLBACK OwnerDrawWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    ControlWindowRecord* record = ControlRecordOf(window);
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<const CREATESTRUCTA*>(lparam);
        record = MakeRecord(window, create, false);
        if (!record) return FALSE;
        auto* desc = static_cast<const ControlDesc*>(create->lpCreateParams);
        // From here on, WM_NCCREATE included, messages go to this procedure and not to the
        // object's virtual methods.
        if (desc->sub) record->hostProc = static_cast<const OwnerDrawnDesc*>(desc->sub)->proc;
    }
    if (!record) return DefWindowProcA(window, message, wparam, lparam);
    // Copied out because FreeRecord deletes the record before WM_NCDESTROY is passed on. The host
    // procedure therefore finds no record for the window during that message.
    WNDPROC proc = record->hostProc;
    if (message == WM_NCDESTROY) {
        FreeRecord(window, record);
        return proc ? CallWindowProcA(proc, window, message, wparam, lparam)
                    : DefWindowProcA(window, message, wparam, lparam);
    }
    return proc ? CallWindowProcA(proc, window, message, wparam, lparam)
                : DefWindowProcA(window, message, wparam, lparam);
}

HWND CreateControlWindow(const ControlDesc& desc, HWND parent, DWORD style, DWORD exStyle) {
    const char* cls = desc.kind == kKindOwnerDrawn ? kOwnerDrawClass : kControlClass;
    // CreateWindowExA reads this argument as the control id for a child window but as a menu
    // handle for others, so a popup must pass null.
    HMENU id = (style & WS_CHILD) ? reinterpret_cast<HMENU>(static_cast<INT_PTR>(desc.id)) : nullptr;
    return CreateWindowExA(exStyle, cls, nullptr, style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                           parent, id, Library().module, const_cast<ControlDesc*>(&desc));
}

HWND MakeControl(const ControlDesc& desc, HWND window) {
    ControlWindowRecord* record = ControlRecordOf(window);
    ControlFactory make = FactoryFor(desc.kind);
    // On failure the window goes too, and FreeRecord takes the record with it. When InstallObject
    // has already destroyed the window, DestroyWindow only fails on the dead handle.
    if (!record || !make || !make(record, desc)) {
        DestroyWindow(window);
        return nullptr;
    }
    return window;
}

CBaseControl* InstallObject(ControlWindowRecord* record, const ControlDesc& desc, std::unique_ptr<CBaseControl> object,
                            int classId) {
    if (!object) return nullptr;
    record->classId = classId;
    // Set before Create so that lookups through the window handle already find the object. The
    // record only borrows it until the release at the end hands it over.
    record->object = object.get();
    int created = 0;
    try {
        created = object->Create(record, desc);
    } catch (...) {
        // Out of memory half-way: the parts made so far go, and so does the
        // window; its record must not free the object that `object` frees.
        record->object = nullptr;
        object->Destroy();
        return nullptr;
    }
    if (!created) {
        record->object = nullptr;
        return nullptr;  // `object` deletes it
    }
    return object.release();
}

CBaseControl* MakeOwnerDrawn(ControlWindowRecord* record, const ControlDesc& desc) {
    CBaseControl* object = InstallObject(record, desc, std::make_unique<CBaseControl>(), kClassOwnerDrawn);
    if (!object) return nullptr;
    // A copy, because MoveControl rewrites the rectangle it is given. Control_Create has already
    // refused a description whose sub is null.
    RECT rect = static_cast<const OwnerDrawnDesc*>(desc.sub)->rect;
    object->MoveControl(&rect, false);
    return object;
}

namespace {

// Control_Create without its guard; `*made` is the window as soon as it exists.
HWND CreateControl(const ControlDesc* desc, HWND* made) {
    if (!desc || !desc->sub || !FactoryFor(desc->kind)) return nullptr;
    if (!MainRecordOf(desc->owner)) return nullptr;  // the owner must be one of ours
    HWND parent = desc->host ? desc->host : desc->owner;
    DWORD style = WS_CHILD;
    if (desc->kind != kKindStatic && desc->kind != kKindProgress) style |= WS_TABSTOP;
    // *made is set before anything that can throw, which lets Control_Create destroy the window in
    // its handler.
    HWND window = *made = CreateControlWindow(*desc, parent, style);
    if (!window) return nullptr;
    if (!MakeControl(*desc, window)) return nullptr;
    ControlWindowRecord* record = ControlRecordOf(window);
    if (record->tooltipKind && desc->kind != kKindTab) AddControlTool(record);
    // The window is created without WS_VISIBLE and shown only when its object is in place, so it
    // is not seen half built.
    if (!(desc->flags & kFlagHidden)) {
        ShowWindow(window, SW_SHOW);
        UpdateWindow(window);
    }
    return window;
}

}  // namespace

// ---- entries ----

int WINAPI Control_IsEnabledAndVisible(HWND control) {
    CBaseControl* object = ControlOf(control);
    return object ? object->IsEnabledAndVisible() : 0;
}

void WINAPI Control_Enable(HWND control, int enable) {
    if (CBaseControl* object = ControlOf(control)) object->Enable(enable);
}

void WINAPI Control_Show(HWND control, int show) {
    if (CBaseControl* object = ControlOf(control)) object->Show(show);
}

void WINAPI Control_Destroy(HWND control) {
    if (CBaseControl* object = ControlOf(control)) object->Destroy();
}

int WINAPI Control_GetRect(HWND control, RECT* rect, int screen) {
    CBaseControl* object = ControlOf(control);
    return object && rect ? object->GetRect(rect, screen) : 0;
}

int WINAPI Library_CheckVersion(const WORD* version) {
    if (!version) return -1;
    // All four words have to be equal: a difference in the last one alone gives -1, just like a
    // different first word.
    for (int i = 0; i < 4; ++i) {
        if (version[i] != kLibraryVersion[i]) return -1;
    }
    return 0;
}

void WINAPI TraceStub() {}

HWND WINAPI Control_Create(const ControlDesc* desc) {
    HWND window = nullptr;
    try {
        return CreateControl(desc, &window);
    } catch (...) {
        // No exception crosses the entry: out of memory fails the creation.
        if (window && IsWindow(window)) DestroyWindow(window);
        return nullptr;
    }
}

int WINAPI Control_GetId(HWND control) {
    ControlWindowRecord* record = ControlRecordOf(control);
    // Needs only the record, not the object. An answer of 0 can mean no control or a control whose
    // id is 0, as labels have.
    return record ? record->id : 0;
}

int WINAPI StubZero2(LONG_PTR, LONG_PTR) { return 0; }

}  // namespace bracken
