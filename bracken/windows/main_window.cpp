/*
 * Creates top-level windows from a WindowDesc and answers their messages until they are destroyed.
 * The create functions pass the description through window creation, and WM_CREATE or
 * WM_INITDIALOG turns it into a MainWindowRecord whose pointer is stored in the window itself.
 * Later messages find that record through TopLevelRecordOf, and WM_NCDESTROY frees it. Custom
 * windows also offer their messages to the caller's messageProc. The description is read during
 * creation and again when the window is shown, so it must stay valid until the create call
 * returns.
 */
#include "windows/main_window.h"

#include <algorithm>
#include <cstdint>

#include "core/base_control.h"
#include "core/control_window.h"
#include "core/guard.h"
#include "core/library.h"
#include "core/records.h"
#include "core/seams.h"
#include "windows/main_window_record.h"
#include "windows/scale_helper.h"
#include "windows/tooltips.h"

namespace bracken {

namespace {

// Where the record pointer lives: the window's own extra bytes, or a dialog's DWLP_USER slot. The
// choice must match the window class, because TopLevelRecordOf picks the slot to read from the
// class atom.
enum class Store { WindowWord, DialogUser };

// Windows XP and later: the version that makes an activated skinned window
// start a caption drag.
bool ActivationDrags() {
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!GetVersionExA(&version)) return false;
#pragma GCC diagnostic pop
    // Windows 2000 is 5.0 and fails both tests; XP is 5.1 and passes the second; Vista is 6.0 and
    // passes the first.
    return version.dwMajorVersion >= 6 ||
           (version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMinorVersion != 0);
}

// Factor that fits the design rectangle to the screen.
double FitFactor(const ScreenInfo& screen, int designWidth, int designHeight) {
    // Takes the smaller of the two ratios so that both sides fit. For 800x600 on 1920x1080,
    // 800*1080 = 864000 is below 600*1920 = 1152000, so the height decides: 1080/600 = 1.8. The
    // cross products are 64-bit so that they cannot overflow an int.
    int64_t w = designWidth, h = designHeight, sw = screen.width, sh = screen.height;
    if (w * sh < h * sw) return double(sh) / double(h);
    return double(sw) / double(w);
}

// CreateMainWindowRecord: the record of a top-level window from its
// description, stored where the window's kind keeps it. NULL when the window
// cannot have one (the creation then fails).
MainWindowRecord* CreateMainWindowRecord(HWND window, const WindowDesc* desc, Store store, bool scaled,
                                         bool backgroundOptional) {
    const CommonServiceTable* service = Services();
    if (!desc || !service || !service->screenInfo) return nullptr;
    // The design size only scales; a window that is not scaled may have none.
    if (scaled && (desc->designWidth <= 0 || desc->designHeight <= 0)) return nullptr;
    const ScreenInfo& screen = *service->screenInfo;
    // Held by unique_ptr until the end, so an early return frees whatever has been built so far.
    // The destructor copes with a record that was never listed.
    auto record = std::make_unique<MainWindowRecord>();
    record->scale = scaled ? FitFactor(screen, desc->designWidth, desc->designHeight) : 1.0;
    record->helper = std::make_unique<CScaleHelper>(record->scale, desc->imageFolder);
    record->closeProc = desc->closeProc;
    record->charProc = desc->charProc;
    record->instance = desc->instance;
    record->resourceModule = desc->resourceModule;
    record->stringModule = desc->stringModule;
    record->parent = desc->parent;
    record->window = window;
    std::copy(std::begin(desc->classCursorWords), std::end(desc->classCursorWords), record->cursorWords);
    record->firstControlId = desc->firstControlId;

    switch (desc->backgroundSource) {
        case kImageResource:
        case kImageFile:
        case kImageFileAlt:
        case kImageCallerDib:
        case kImageCallerBitmap:
            // An image that cannot be loaded leaves the window without background.
            record->background =
                record->helper->LoadBitmap(desc->backgroundSource, desc->background, desc->resourceModule);
            break;
        default:
            // With any other source there is no image to load. That fails a skinned window or
            // dialog, while a custom window simply goes without a background.
            if (!backgroundOptional) return nullptr;
            break;
    }

    PlacedShape shape = record->helper->PlaceShape(desc->shape, true, kShapeEllipse);
    // Without a region the window keeps the size and place it was created with. The messages
    // SetWindowPos sends here arrive before the record is stored, so the window procedures treat
    // them as having no record.
    if (shape.region) {
        int width = shape.bounds.right - shape.bounds.left;
        int height = shape.bounds.bottom - shape.bounds.top;
        if (desc->centre) {
            // Centres by halving what is left over: a width of 800 on a 1920 screen gives x = 560.
            // A window larger than the screen gets a negative origin.
            POINT at = {(screen.width - width) / 2, (screen.height - height) / 2};
            HWND parent = desc->parent;
            if (parent && !(GetWindowLongA(window, GWL_STYLE) & WS_POPUP)) ScreenToClient(parent, &at);
            SetWindowPos(window, nullptr, at.x, at.y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
        } else {
            SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        // The window owns the region from here on.
        if (!SetWindowRgn(window, shape.region, TRUE)) DeleteObject(shape.region);
    }

    CurrentSeams().recordSteps->Making(window);
    // Listed first, released after: a failed listing frees the record whole.
    Library().mainRecords.push_back(record.get());
    MainWindowRecord* made = record.release();
    // Lookups succeed only once the pointer is both in the live list and in the window, so the
    // record becomes visible with this store.
    if (store == Store::WindowWord) {
        SetWindowLongPtrA(window, kMainRecordOffset, reinterpret_cast<LONG_PTR>(made));
    } else {
        SetWindowLongPtrA(window, DWLP_USER, reinterpret_cast<LONG_PTR>(made));
    }
    return made;
}

void FreeMainWindowRecord(HWND window, Store store) {
    // The record is looked up before the slot is cleared, since the slot is the only way from the
    // window to it. Clearing before the delete means messages sent during destruction find no
    // record. A null record is harmless to delete.
    MainWindowRecord* record = TopLevelRecordOf(window);
    SetWindowLongPtrA(window, store == Store::WindowWord ? kMainRecordOffset : DWLP_USER, 0);
    delete record;
}

void DrawBackground(const MainWindowRecord* record, HDC dc) {
    if (record && record->background && dc) CScaleHelper::Blit(dc, record->background);
}

void CancelActiveControl(MainWindowRecord* record) {
    if (!record || !record->activeControl) return;
    CBaseControl* active = record->activeControl;
    active->CancelMode();
    // Forgetting the control keeps a second loss of focus from cancelling it again.
    record->activeControl = nullptr;
}

// MAKEPOINTS reads signed 16-bit coordinates, so points left of or above the origin stay negative.
void StartDrag(HWND window, LPARAM point) { CurrentSeams().dragStarter->StartDrag(window, MAKEPOINTS(point)); }

// Shared by the skinned window and the custom main window.
HWND CreateTopLevel(const WindowDesc* desc, const char* cls, DWORD exStyle) {
    // The description travels as the creation parameter and comes back in
    // CREATESTRUCT::lpCreateParams during WM_CREATE. The cast only satisfies the API's non-const
    // pointer; the procedures here read it as const again.
    HWND window = CreateWindowExA(exStyle, cls, desc->caption, desc->style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, desc->parent, nullptr, desc->instance, const_cast<WindowDesc*>(desc));
    return window;
}

HWND ShowCreated(HWND window, const WindowDesc* desc) {
    if (!window) return nullptr;
    ShowWindow(window, (desc->flags & kWindowCreateHidden) ? SW_HIDE : SW_SHOW);
    UpdateWindow(window);
    return window;
}

// Rejects a bad description before any window exists. CreateMainWindowRecord repeats the size
// check and also needs the screen information.
bool UsableDesc(const WindowDesc* desc, bool scaled) {
    return desc && (!scaled || (desc->designWidth > 0 && desc->designHeight > 0)) && Services();
}

}  // namespace

LRESULT CALLBACK SkinnedWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_CREATE) {
        auto* create = reinterpret_cast<const CREATESTRUCTA*>(lparam);
        auto* desc = static_cast<const WindowDesc*>(create->lpCreateParams);
        // Returning -1 makes Windows destroy the window and CreateWindowExA return NULL.
        return CreateMainWindowRecord(window, desc, Store::WindowWord, true, false) ? 0 : -1;
    }
    MainWindowRecord* record = TopLevelRecordOf(window);
    // Covers messages that come before WM_CREATE, such as WM_NCCREATE, as well as those sent while
    // the record is being built.
    if (!record) return DefWindowProcA(window, message, wparam, lparam);
    switch (message) {
        case WM_ACTIVATE:
            // WA_ACTIVE excludes activation by a mouse click, which arrives as WA_CLICKACTIVE.
            if (LOWORD(wparam) == WA_ACTIVE && ActivationDrags()) StartDrag(window, 0);
            break;
        case WM_KILLFOCUS:
            CancelActiveControl(record);
            break;
        case WM_CLOSE:
            // A closeProc that returns zero keeps the window open. Otherwise DefWindowProcA goes
            // on to destroy it.
            if (record->closeProc && !record->closeProc(window)) return 0;
            break;
        case WM_ERASEBKGND:
            DrawBackground(record, reinterpret_cast<HDC>(wparam));
            return 0;
        case WM_NOTIFY: {
            bool handled = false;
            LRESULT answer = HandleTooltipNotify(reinterpret_cast<const NMHDR*>(lparam), &handled);
            if (handled) return answer;
            break;
        }
        case WM_GETICON: {
            HICON icon = nullptr;
            if (wparam == ICON_SMALL || wparam == ICON_BIG) icon = record->icons[wparam];
            // ICON_SMALL2 falls back to the ICON_SMALL icon when it has none of its own. If no
            // icon is found, the default procedure answers.
            if (wparam == ICON_SMALL2) icon = record->icons[2] ? record->icons[2] : record->icons[ICON_SMALL];
            if (icon) return reinterpret_cast<LRESULT>(icon);
            break;
        }
        case WM_SETICON:
            // The bound keeps wparam within slots 0 to 2; a larger value is ignored.
            if (wparam <= ICON_SMALL2) record->icons[wparam] = reinterpret_cast<HICON>(lparam);
            return 0;
        case WM_NCDESTROY:
            // WM_NCDESTROY is the last message a window gets. The local record pointer dangles
            // after this call and must not be used below.
            FreeMainWindowRecord(window, Store::WindowWord);
            break;
        case WM_CHAR:
            if (record->charProc && record->charProc(window, wparam, lparam)) return 0;
            break;
        case WM_LBUTTONDOWN:
            StartDrag(window, lparam);
            return 0;
        default:
            break;
    }
    // A callback may have destroyed the window while handling the message, so the handle is
    // checked before the default procedure gets it.
    if (!IsWindow(window)) return 0;
    return DefWindowProcA(window, message, wparam, lparam);
}

LRESULT CALLBACK CustomMainWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_CREATE) {
        auto* create = reinterpret_cast<const CREATESTRUCTA*>(lparam);
        auto* desc = static_cast<const WindowDesc*>(create->lpCreateParams);
        if (!CreateMainWindowRecord(window, desc, Store::WindowWord, false, true)) return -1;
        // The callback gets WM_CREATE directly, with the record already in place, and its answer
        // is ignored. It is stored only afterwards, so messages sent during creation do not reach
        // it through this procedure.
        if (desc->messageProc) desc->messageProc(window, message, wparam, lparam);
        if (IsWindow(window)) {
            SetWindowLongPtrA(window, kControlRecordOffset, reinterpret_cast<LONG_PTR>(desc->messageProc));
        }
        return 0;
    }
    auto proc = reinterpret_cast<MessageProc>(GetWindowLongPtrA(window, kControlRecordOffset));
    if (message == WM_NCDESTROY) {
        // The callback runs first so that it can still use the record, for example through
        // Window_GetScale. Its answer does not stop the cleanup or the default handling.
        if (proc) proc(window, message, wparam, lparam);
        if (TopLevelRecordOf(window)) FreeMainWindowRecord(window, Store::WindowWord);
        return DefWindowProcA(window, message, wparam, lparam);
    }
    // Nonzero means handled and the window then answers 0, so the callback cannot pass back a
    // result of its own.
    if (proc && proc(window, message, wparam, lparam)) return 0;
    if (!IsWindow(window)) return 0;
    return DefWindowProcA(window, message, wparam, lparam);
}

INT_PTR CALLBACK SkinnedDlgProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_INITDIALOG) {
        auto* desc = reinterpret_cast<const WindowDesc*>(lparam);
        if (CreateMainWindowRecord(window, desc, Store::DialogUser, true, false)) return TRUE;
        // FALSE from WM_INITDIALOG does not cancel the dialog. The empty slot is how
        // Window_CreateSkinned recognises the failure and destroys the window.
        SetWindowLongPtrA(window, DWLP_USER, 0);
        return FALSE;
    }
    MainWindowRecord* record = TopLevelRecordOf(window);
    if (!record) return FALSE;
    switch (message) {
        case WM_CLOSE:
            // In a dialog procedure TRUE means handled, so a refusal by closeProc returns TRUE and
            // stops the default close.
            return record->closeProc && !record->closeProc(window) ? TRUE : FALSE;
        case WM_ERASEBKGND:
            DrawBackground(record, reinterpret_cast<HDC>(wparam));
            return TRUE;
        case WM_NOTIFY: {
            bool handled = false;
            LRESULT answer = HandleTooltipNotify(reinterpret_cast<const NMHDR*>(lparam), &handled);
            if (!handled) return FALSE;
            // A dialog procedure's return value only says whether the message was handled; the
            // real answer goes through DWLP_MSGRESULT. It is set last because nested messages
            // could overwrite it.
            SetWindowLongPtrA(window, DWLP_MSGRESULT, answer);
            return TRUE;
        }
        case WM_NCDESTROY:
            FreeMainWindowRecord(window, Store::DialogUser);
            return FALSE;
        case WM_LBUTTONDOWN:
            StartDrag(window, lparam);
            return TRUE;
        default:
            return FALSE;
    }
}

HWND WINAPI Window_CreateSkinned(const WindowDesc* desc) {
    if (!UsableDesc(desc, true)) return nullptr;
    HWND window;
    if (desc->dialogTemplate) {
        window = Services()->CreateSkinnedDialog(desc->instance, desc->resourceModule, desc->dialogTemplate,
                                                 desc->parent, GuardedDialogProc<SkinnedDlgProc>, desc, 0);
        // A dialog whose record could not be made is no window of ours.
        if (window && !TopLevelRecordOf(window)) {
            DestroyWindow(window);
            window = nullptr;
        }
    } else {
        // A captioned window gets WS_EX_APPWINDOW, which gives it a taskbar button while it is
        // visible.
        bool caption = desc->caption && *desc->caption;
        window = CreateTopLevel(desc, kSkinnedClass, caption ? WS_EX_APPWINDOW : 0);
    }
    return ShowCreated(window, desc);
}

HWND WINAPI Window_CreateCustom(const WindowDesc* desc) {
    if (!UsableDesc(desc, false)) return nullptr;
    return ShowCreated(CreateTopLevel(desc, kCustomClass, 0), desc);
}

BOOL WINAPI Window_Show(HWND window, int show) {
    if (!TopLevelRecordOf(window) && !ControlRecordOf(window)) return FALSE;
    ShowWindow(window, show ? SW_SHOW : SW_HIDE);
    // The result is that of UpdateWindow, not the earlier visibility that ShowWindow reports.
    return UpdateWindow(window);
}

BOOL WINAPI Window_Destroy(HWND window) {
    if (!TopLevelRecordOf(window)) {
        CBaseControl* control = ControlOf(window);
        if (!control) return FALSE;
        control->Destroy();
        // Success is judged by whether the handle is gone after Destroy.
        return !IsWindow(window);
    }
    HWND parent = GetParent(window);
    // The detour below is needed only when a foreground window has a parent or owner that should
    // come forward next.
    if (!parent || GetForegroundWindow() != window) return DestroyWindow(window);
    // Keeps the parent in front while its child goes, then gives it back its
    // own place: a parent that was topmost stays topmost.
    bool wasTopmost = (GetWindowLongA(parent, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    SetWindowPos(parent, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    BOOL destroyed = DestroyWindow(window);
    if (!wasTopmost) {
        SetWindowPos(parent, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    return destroyed;
}

void WINAPI Window_GetScale(HWND window, double* scale) {
    MainWindowRecord* record = TopLevelRecordOf(window);
    // For a window without a record the output is left untouched, so callers should set it
    // beforehand. Custom windows report 1.0.
    if (record && scale) *scale = record->scale;
}

int WINAPI Window_MeasureShape(HWND window, const ShapeDesc* shape, SIZE* size) {
    MainWindowRecord* record = TopLevelRecordOf(window);
    if (!record || !shape || !size) return 0;
    return record->helper->MeasureShape(*shape, size);
}

}  // namespace bracken
