// No exception may leave the library: neither through an entry of the
// function table, which the host calls, nor through a window or dialog
// procedure, which the system calls (an exception crossing user32 ends the
// host, or leaves it spinning on the fault). Out of memory there answers
// the entry's failure value or fails the message.
#pragma once

#include <windows.h>

#include <cstddef>
#include <type_traits>

namespace bracken {

template <auto Entry, auto Failure, typename R, typename... Args>
R WINAPI GuardedEntryCall(Args... args) noexcept {
    try {
        return Entry(args...);
    } catch (...) {
        if constexpr (std::is_same_v<decltype(Failure), std::nullptr_t>) {
            return R();
        } else {
            return static_cast<R>(Failure);
        }
    }
}

/// `Entry` behind a catch-all answering `Failure`: the value the entry gives
/// for a window that is not one of its controls (zero, NULL or nothing
/// unless given).
template <auto Entry, auto Failure = nullptr, typename R, typename... Args>
constexpr auto GuardedEntry(R(WINAPI*)(Args...)) {
    return &GuardedEntryCall<Entry, Failure, R, Args...>;
}

/// `Proc` behind a catch-all: a creation message that fails fails the
/// creation, any other message gets the default handling (a paint is still
/// validated, so the system does not send it again and again).
template <LRESULT(CALLBACK* Proc)(HWND, UINT, WPARAM, LPARAM)>
LRESULT CALLBACK GuardedWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    try {
        return Proc(window, message, wparam, lparam);
    } catch (...) {
        if (message == WM_NCCREATE) return FALSE;
        if (message == WM_CREATE) return -1;
        return DefWindowProcA(window, message, wparam, lparam);
    }
}

/// `Proc` behind a catch-all: a message that fails is left to the dialog
/// manager.
template <INT_PTR(CALLBACK* Proc)(HWND, UINT, WPARAM, LPARAM)>
INT_PTR CALLBACK GuardedDialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    try {
        return Proc(window, message, wparam, lparam);
    } catch (...) {
        return FALSE;
    }
}

}  // namespace bracken
