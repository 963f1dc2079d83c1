/*
 * Finds the record behind a window handle and cleans up when a record dies; a pointer read from a
 * window counts only if it is also in the library's list of live records.
 */
#include "windows/main_window_record.h"

#include <algorithm>

#include "core/library.h"
#include "core/records.h"

namespace bracken {

namespace {

constexpr ATOM kDialogAtom = 32770;  // WC_DIALOG

ATOM ClassAtom(HWND window) {
    return window && IsWindow(window) ? static_cast<ATOM>(GetClassLongPtrA(window, GCW_ATOM)) : 0;
}

}  // namespace

MainWindowRecord::~MainWindowRecord() {
    auto& live = Library().mainRecords;
    // Delisting comes first, so messages sent while the tooltip is destroyed can no longer find
    // this record. Erasing a record that was never listed does nothing.
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    if (tooltipWindow && IsWindow(tooltipWindow)) DestroyWindow(tooltipWindow);
    if (background) DeleteObject(background);
}

bool IsLiveMainRecord(const MainWindowRecord* record) {
    // Compares addresses without dereferencing, so a stale or foreign value can be tested.
    const auto& live = Library().mainRecords;
    return record && std::find(live.begin(), live.end(), record) != live.end();
}

MainWindowRecord* TopLevelRecordOf(HWND window) {
    ATOM atom = ClassAtom(window);
    // A zero atom must stop here, or it would match a library atom that is itself zero.
    if (!atom) return nullptr;
    const LibraryState& lib = Library();
    LONG_PTR word = 0;
    if (atom == lib.skinnedAtom || atom == lib.customAtom) {
        word = GetWindowLongPtrA(window, kMainRecordOffset);
    } else if (atom == kDialogAtom) {
        // Every standard dialog shares this class, so the slot may hold another program part's
        // data; the live list check filters that out.
        word = GetWindowLongPtrA(window, DWLP_USER);
    }
    auto* record = reinterpret_cast<MainWindowRecord*>(word);
    return IsLiveMainRecord(record) ? record : nullptr;
}

MainWindowRecord* MainRecordOf(HWND window) {
    if (MainWindowRecord* record = TopLevelRecordOf(window)) return record;
    ATOM atom = ClassAtom(window);
    if (!atom || atom != Library().controlAtom) return nullptr;
    // A control standing in for its window (a tab) keeps the record in word 0.
    auto* record = reinterpret_cast<MainWindowRecord*>(GetWindowLongPtrA(window, kMainRecordOffset));
    return IsLiveMainRecord(record) ? record : nullptr;
}

}  // namespace bracken
