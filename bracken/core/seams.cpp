/*
 * Forwards the library's desktop effects to Win32 and keeps the set of objects through which
 * callers reach them. Callers go through CurrentSeams, whose pointers start at the static System*
 * objects and change only in SetSeams. The set does not own what it points to, so an installed
 * object must outlive its use.
 */
#include "core/seams.h"

#include <imm.h>

#include <string>

namespace bracken {

// The system allocates the text, hence the pointer passed by address and the LocalFree. Inserts
// are ignored because no arguments are supplied. A code without a message leaves the pointer null
// and the box empty.
void SystemReporter::ReportSystemError(DWORD error) {
    char* text = nullptr;
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char*>(&text), 0, nullptr);
    MessageBoxA(nullptr, text ? text : "", "Error", MB_OK | MB_ICONINFORMATION);
    if (text) LocalFree(text);
}

void SystemReporter::Beep() { MessageBeep(MB_OK); }

// Without a callback the ticks arrive as WM_TIMER messages; starting an id already running on the
// window replaces that timer.
UINT_PTR SystemTimers::Start(HWND window, UINT_PTR id, UINT intervalMs) {
    return SetTimer(window, id, intervalMs, nullptr);
}

BOOL SystemTimers::Stop(HWND window, UINT_PTR id) { return KillTimer(window, id); }

void SystemTimers::Pause(UINT ms) { Sleep(ms); }

void SystemDragStarter::StartDrag(HWND window, POINTS point) {
    // The move loop runs until the button goes up: started without a button
    // down it would hold the window (and its caller) until the next click.
    // The physical state, as the loop sees it; mapped for swapped buttons.
    int button = GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
    if (!(GetAsyncKeyState(button) & 0x8000)) return;
    // MAKELPARAM keeps the low 16 bits of each coordinate, so a negative one survives: -5 travels
    // as 0xFFFB.
    SendMessageA(window, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(point.x, point.y));
}

std::string SystemInputQueries::ExecutableName() {
    char path[MAX_PATH] = {};
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string full(path, length);
    size_t slash = full.find_last_of("\\/");
    // For "C:\App\Mobrel.exe" the last separator is at 6, so the name starts at 7.
    return slash == std::string::npos ? full : full.substr(slash + 1);
}

bool SystemInputQueries::CompositionAt(HWND window) {
    HIMC context = window ? ImmGetContext(window) : nullptr;
    if (!context) return false;
    bool inside = false;
    if (HWND ime = ImmGetDefaultIMEWnd(window)) {
        COMPOSITIONFORM form = {};
        // Zero means the form was filled in; any other answer leaves the result false.
        if (SendMessageA(ime, WM_IME_CONTROL, IMC_GETCOMPOSITIONWINDOW, reinterpret_cast<LPARAM>(&form)) == 0) {
            const RECT& area = form.rcArea;
            inside = area.left <= 2400 && area.top <= 2400 && area.right <= 2400 && area.bottom <= 2400;
        }
    }
    // Reached on every path once a context was obtained, which must be released.
    ImmReleaseContext(window, context);
    return inside;
}

HFONT SystemFonts::Create(const LOGFONTA& font) { return CreateFontIndirectA(&font); }

namespace {

SystemReporter systemReporter;
SystemTimers systemTimers;
SystemDragStarter systemDragStarter;
SystemInputQueries systemInput;
SystemFonts systemFonts;
SystemRecordSteps systemRecordSteps;
Seams current = {&systemReporter, &systemTimers, &systemDragStarter, &systemInput, &systemFonts, &systemRecordSteps};

}  // namespace

Seams SystemSeams() {
    return {&systemReporter, &systemTimers, &systemDragStarter, &systemInput, &systemFonts, &systemRecordSteps};
}

const Seams& CurrentSeams() { return current; }

// A NULL member falls back to the real object, not to the one installed before. Passing the
// returned set back restores the earlier state.
Seams SetSeams(const Seams& seams) {
    Seams previous = current;
    Seams real = SystemSeams();
    current.reporter = seams.reporter ? seams.reporter : real.reporter;
    current.timers = seams.timers ? seams.timers : real.timers;
    current.dragStarter = seams.dragStarter ? seams.dragStarter : real.dragStarter;
    current.input = seams.input ? seams.input : real.input;
    current.fonts = seams.fonts ? seams.fonts : real.fonts;
    current.recordSteps = seams.recordSteps ? seams.recordSteps : real.recordSteps;
    return previous;
}

}  // namespace bracken
