/*
 * Creates tooltip windows, registers controls with them and supplies the tip text on demand.
 * AddControlTool uses the one tooltip window kept in the main record, while AddItemTool uses a
 * window held in the caller's slot for a pop-up. Both register a text callback instead of a
 * string, so the text is looked up in HandleTooltipNotify when a tip needs it. A main record is
 * used only after IsLiveMainRecord has confirmed it, since a control's pointer to it may be out of
 * date.
 */
#include "windows/tooltips.h"

#include <commctrl.h>

#include <cstring>

#include "core/base_control.h"
#include "core/library.h"
#include "core/seams.h"
#include "core/text_helper.h"
#include "windows/main_window_record.h"

namespace bracken {

namespace {

// Owner and control together identify a tool, so removal must pass the same pair as adding did.
// The V2 size leaves out the last reserved field, which common controls before version 6 do not
// accept.
TTTOOLINFOA ToolInfo(HWND owner, HWND control) {
    TTTOOLINFOA info = {};
    info.cbSize = TTTOOLINFOA_V2_SIZE;
    info.hwnd = owner;
    info.uId = reinterpret_cast<UINT_PTR>(control);
    return info;
}

// The tooltip window of `owner`, made on first use; a failure is reported.
HWND EnsureTooltipWindow(HWND* tooltipWindow, HWND owner, HINSTANCE instance) {
    // The stored handle may name a window already destroyed, for instance along with its owner; a
    // new one is made then.
    if (*tooltipWindow && IsWindow(*tooltipWindow)) return *tooltipWindow;
    *tooltipWindow = MakeTooltipWindow(owner, instance);
    return *tooltipWindow;
}

bool AddTool(HWND tooltipWindow, HWND owner, ControlWindowRecord* record) {
    TTTOOLINFOA info = ToolInfo(owner, record->window);
    // The id is a window handle, so the tool covers that whole window, and subclassing lets the
    // tooltip see its mouse messages without anyone relaying them.
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    if (record->classId != kClassTab && record->classId != kClassTabPage) info.uFlags |= TTF_CENTERTIP;
    info.lpszText = LPSTR_TEXTCALLBACKA;
    return SendMessageA(tooltipWindow, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info)) != 0;
}

}  // namespace

HWND MakeTooltipWindow(HWND window, HINSTANCE instance) {
    // A top-most pop-up: an ordinary window would be managed, shown behind
    // the window it explains or not at all, and take the activation from it.
    HWND tips =
        CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, GetAncestor(window, GA_ROOT), nullptr, instance, nullptr);
    if (!tips) CurrentSeams().reporter->ReportSystemError(GetLastError());
    return tips;
}

bool AddControlTool(ControlWindowRecord* record) {
    MainWindowRecord* main = record && IsLiveMainRecord(record->main) ? record->main : nullptr;
    if (!main) return false;
    HWND tooltipWindow = EnsureTooltipWindow(&main->tooltipWindow, main->window, main->instance);
    return tooltipWindow && AddTool(tooltipWindow, main->window, record);
}

// The tooltip window belongs to the pop-up and its handle to the caller's slot, so
// RemoveControlTool, which looks only at the main record's window, does not reach this tool.
bool AddItemTool(ControlWindowRecord* record, HWND popup, HWND* tooltipWindow) {
    MainWindowRecord* main = record && IsLiveMainRecord(record->main) ? record->main : nullptr;
    if (!main || !popup || !tooltipWindow) return false;
    if (!EnsureTooltipWindow(tooltipWindow, popup, main->instance)) return false;
    record->itemTooltip = true;
    return AddTool(*tooltipWindow, popup, record);
}

void RemoveControlTool(ControlWindowRecord* record) {
    MainWindowRecord* main = record && IsLiveMainRecord(record->main) ? record->main : nullptr;
    // With no tooltip window left there is no tool to remove, and none is created just for that.
    if (!main || !main->tooltipWindow || !IsWindow(main->tooltipWindow)) return;
    TTTOOLINFOA info = ToolInfo(main->window, record->window);
    SendMessageA(main->tooltipWindow, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&info));
}

LRESULT HandleTooltipNotify(const NMHDR* header, bool* handled) {
    *handled = false;
    if (!header || static_cast<int>(header->code) != kTooltipTextRequest) return 0;
    *handled = true;
    auto* info = reinterpret_cast<NMTTDISPINFOA*>(const_cast<NMHDR*>(header));
    // Long tips wrap at a third of the screen.
    SendMessageA(header->hwndFrom, TTM_SETMAXTIPWIDTH, 0, GetSystemMetrics(SM_CXFULLSCREEN) / 3);
    // The answer starts as an empty string in the structure's own buffer, so each path that finds
    // no text still returns a valid pointer.
    info->szText[0] = '\0';
    info->lpszText = info->szText;
    info->hinst = nullptr;

    // Tools over part of a window (the ears of tab pages) carry their control
    // window as id too; any other id names no record.
    auto control = reinterpret_cast<HWND>(header->idFrom);
    ControlWindowRecord* record = ControlRecordOf(control);
    if (!record) return 1;
    MainWindowRecord* main = IsLiveMainRecord(record->main) ? record->main : nullptr;
    HMODULE strings = main ? main->stringModule : nullptr;
    switch (record->tooltipKind) {
        case kTooltipProc: {
            // The callback sees only the low 8 bits of the flags, or 0 without an object. Part
            // codes -1 and 4 are both passed as 0, others unchanged.
            TooltipQuery query = {control, record->notifyId,
                                  record->object ? static_cast<int32_t>(record->object->flags() & 0xFF) : 0,
                                  record->partCode == -1 || record->partCode == 4 ? 0 : record->partCode};
            auto proc = reinterpret_cast<TooltipProc>(record->tooltipValue);
            // The callback may destroy the control: nothing of it is read afterwards.
            const TooltipAnswer* answer = proc ? proc(&query) : nullptr;
            if (!answer) break;
            // A string id is left for the tooltip to load from the string module; text is copied
            // instead.
            if (answer->kind == kTooltipStringId) {
                info->hinst = strings;
                info->lpszText = MAKEINTRESOURCEA(answer->value);
            } else if (const char* text = reinterpret_cast<const char*>(answer->value)) {
                // The library's buffer outlives this call, but all callback texts share it, so
                // each one overwrites the last. The limit is one byte short of its size to leave
                // room for the terminator.
                char* buffer = Library().tooltipText;
                size_t length = CTextHelper::FitBytes(text, sizeof Library().tooltipText - 1);
                std::memcpy(buffer, text, length);
                buffer[length] = '\0';
                info->lpszText = buffer;
            }
            break;
        }
        case kTooltipStringId:
            info->hinst = strings;
            info->lpszText = MAKEINTRESOURCEA(record->tooltipValue);
            break;
        case kTooltipText:
            // The pointer is passed on without a copy, so the string must stay valid for as long
            // as the control can show its tip.
            info->lpszText = reinterpret_cast<char*>(record->tooltipValue);
            break;
        default:
            break;
    }
    return 1;
}

}  // namespace bracken
