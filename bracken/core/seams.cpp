#include "core/seams.h"

#include <string>

namespace bracken {

void SystemReporter::ReportSystemError(DWORD error) {
    char* text = nullptr;
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char*>(&text), 0, nullptr);
    MessageBoxA(nullptr, text ? text : "", "Error", MB_OK | MB_ICONINFORMATION);
    if (text) LocalFree(text);
}

void SystemReporter::Beep() { MessageBeep(MB_OK); }

UINT_PTR SystemTimers::Start(HWND window, UINT_PTR id, UINT intervalMs) {
    return SetTimer(window, id, intervalMs, nullptr);
}

BOOL SystemTimers::Stop(HWND window, UINT_PTR id) { return KillTimer(window, id); }

void SystemTimers::Pause(UINT ms) { Sleep(ms); }

void SystemDragStarter::StartDrag(HWND window, POINTS point) {
    SendMessageA(window, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(point.x, point.y));
}

namespace {

SystemReporter systemReporter;
SystemTimers systemTimers;
SystemDragStarter systemDragStarter;
Seams current = {&systemReporter, &systemTimers, &systemDragStarter};

}  // namespace

Seams SystemSeams() { return {&systemReporter, &systemTimers, &systemDragStarter}; }

const Seams& CurrentSeams() { return current; }

Seams SetSeams(const Seams& seams) {
    Seams previous = current;
    Seams real = SystemSeams();
    current.reporter = seams.reporter ? seams.reporter : real.reporter;
    current.timers = seams.timers ? seams.timers : real.timers;
    current.dragStarter = seams.dragStarter ? seams.dragStarter : real.dragStarter;
    return previous;
}

}  // namespace bracken
