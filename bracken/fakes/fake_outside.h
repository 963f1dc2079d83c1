// The fake outside libraries of the tests and the benchmark: "VyCommonLib.dll"
// (registry helper) and "KvCommonService.dll" (common services). Each works
// (BMP files, scaling, conversions, a modeless dialog, resource images made
// from their id), logs every call with its arguments, lists the DIBs and
// bitmaps it hands out, and takes switches that make a step fail.
//
// Tests load both DLLs themselves before the library, from the "fakes"
// folder beside the test program, so switches and logs outlive the library's
// unloading (and the library finds them loaded by name).
#pragma once

#include <windows.h>

#include "bracken/bracken.h"

namespace bracken::fakes {

/// Every switch and result of one fake; exported as FakeVyControl and
/// FakeServiceControl. Reset() restores the defaults and clears the log.
struct FakeControl {
    // ---- switches ----
    int nullTable;             ///< the table export answers NULL
    int refuseKey;             ///< VyCommonLib: OpenRegistryKey answers 2
    int refuseValue;           ///< VyCommonLib: QueryRegistryString answers 0
    int refuseVersion;         ///< service: CheckVersion answers 1
    int failScaleDibAt;        ///< service: the n-th ScaleDib since Reset answers NULL (0: none)
    int failDialog;            ///< service: CreateSkinnedDialog answers NULL
    char registryValue[1024];  ///< VyCommonLib: the "Common Library" value
    ScreenInfo screen;         ///< service: what ScreenInfo points to (default 1024 x 768)
    // ---- results ----
    int scaleDibCalls;
    void(WINAPI* Reset)(void);
    /// The log, one "Name(arguments)" line per call; answers the length of the
    /// whole log (copies at most size - 1 bytes and a zero).
    int(WINAPI* ReadLog)(char* buffer, int size);
    void(WINAPI* ClearLog)(void);
    /// Handed-out DIBs still allocated, bitmaps still alive.
    int(WINAPI* LiveDibs)(void);
    int(WINAPI* LiveBitmaps)(void);
};

typedef FakeControl*(WINAPI* FakeControlProc)(void);

inline constexpr char kFakeHelperName[] = "VyCommonLib.dll";
inline constexpr char kFakeServiceName[] = "KvCommonService.dll";
/// A common-service library without its export.
inline constexpr char kFakeNoServiceName[] = "KvNoService.dll";
/// The folder of a "VyCommonLib.dll" without its export.
inline constexpr char kFakeNoExportFolder[] = "noexport";

/// Resource image ids of the fake: a 24-bit image of width x height in one
/// colour (1 to 255).
constexpr int FakeResourceId(int width, int height, int colour) { return (width << 20) | (height << 8) | colour; }
/// The colour of the fake's resource images, as COLORREF.
constexpr COLORREF FakeResourceColour(int colour) { return RGB(colour, 255 - colour, (colour * 37) & 0xFF); }

}  // namespace bracken::fakes
