// The library's process-wide state: what attaching sets up and detaching
// takes down. The host uses the library from one thread, so none of it is
// locked.
#pragma once

#include <windows.h>

#include <vector>

#include "bracken/bracken.h"
#include "core/outside.h"

namespace bracken {

class CTextHelper;
struct MainWindowRecord;

/// Push-button repeat delays.
constexpr UINT kRepeatDelayMs = 400;
constexpr UINT kRepeatIntervalMs = 50;

inline constexpr char kControlClass[] = "GraphicBasedControl";
inline constexpr char kSkinnedClass[] = "KorvaneGraphicWindow";
inline constexpr char kCustomClass[] = "CustomBaseMainWindow";
inline constexpr char kOwnerDrawClass[] = "GraphicBasedControlOwnerDraw";
inline constexpr char kPrivateMessageName[] = "InterProcessCommunicationMsg";

struct LibraryState {
    HINSTANCE module = nullptr;
    UINT repeatDelayMs = 0;
    UINT repeatIntervalMs = 0;
    UINT privateMessage = 0;  ///< "InterProcessCommunicationMsg"
    ATOM controlAtom = 0, skinnedAtom = 0, customAtom = 0, ownerDrawAtom = 0;
    HMODULE helperLibrary = nullptr;
    const VyFunctionTable* helper = nullptr;
    HMODULE serviceLibrary = nullptr;
    const CommonServiceTable* service = nullptr;
    CTextHelper* textHelper = nullptr;
    /// The static buffer a tooltip callback's text is copied into.
    char tooltipText[256] = {};
    /// Records of the top-level windows alive, to tell them from foreign data.
    std::vector<MainWindowRecord*> mainRecords;
};

LibraryState& Library();

/// The common-service table, or NULL before a successful attach.
inline const CommonServiceTable* Services() { return Library().service; }

}  // namespace bracken
