/*
 * Makes one module's heap calls fail on demand by overwriting its import table slots for malloc,
 * calloc and realloc with counting wrappers. The constructor looks up the runtime's own functions
 * before it patches, because the wrappers forward to them; the destructor writes them back. The
 * wrappers and the class share one global counter, so a second live instance would reset the first
 * one's state. FailAt arms the counter and Stop disarms it. The two sweeps drive that pair in a
 * loop, moving the failing position up by one until an attempt runs through unrefused.
 */
#include "tests/failing_heap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace bracken::testing {

namespace {

using Malloc = void*(__cdecl*)(size_t);
using Calloc = void*(__cdecl*)(size_t, size_t);
using Realloc = void*(__cdecl*)(void*, size_t);

// Global because the wrappers must have the runtime's plain signatures and so get no instance
// pointer.
struct Counter {
    long count = 0;
    long failAt = 0;  // 0: never
    bool onward = false;
    bool refused = false;
    Malloc malloc = nullptr;
    Calloc calloc = nullptr;
    Realloc realloc = nullptr;
};
Counter counter;

bool Refuse() {
    long n = ++counter.count;
    // With failAt 3, calls 1 and 2 pass and call 3 is refused; call 4 passes again unless onward
    // is set.
    bool refuse = counter.failAt > 0 && (n == counter.failAt || (counter.onward && n > counter.failAt));
    // Sticky: a later call that passes does not clear it.
    counter.refused |= refuse;
    return refuse;
}

void* __cdecl CountedMalloc(size_t size) { return Refuse() ? nullptr : counter.malloc(size); }
void* __cdecl CountedCalloc(size_t count, size_t size) { return Refuse() ? nullptr : counter.calloc(count, size); }
void* __cdecl CountedRealloc(void* block, size_t size) {
    // A realloc to nothing frees: no allocation to fail.
    if (block && size == 0) return counter.realloc(block, size);
    // A null block is a fresh allocation and counts like malloc. On refusal the old block is left
    // as it was, as realloc's contract has it.
    return Refuse() ? nullptr : counter.realloc(block, size);
}

// Replaces the import slots of the C runtime's heap functions in `module`;
// with `restore` puts the runtime's own back. Answers how many were found.
int Patch(HMODULE module, bool restore) {
    auto* base = reinterpret_cast<BYTE*>(module);
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!imports.VirtualAddress) return 0;
    struct Hook {
        const char* name;
        void* counted;
        void* real;
    } hooks[] = {
        {"malloc", reinterpret_cast<void*>(&CountedMalloc), reinterpret_cast<void*>(counter.malloc)},
        {"calloc", reinterpret_cast<void*>(&CountedCalloc), reinterpret_cast<void*>(counter.calloc)},
        {"realloc", reinterpret_cast<void*>(&CountedRealloc), reinterpret_cast<void*>(counter.realloc)},
    };
    int found = 0;
    for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); entry->Name;
         ++entry) {
        // The loader overwrites FirstThunk with addresses, so the names are read from the
        // untouched parallel array where there is one.
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(
            base + (entry->OriginalFirstThunk ? entry->OriginalFirstThunk : entry->FirstThunk));
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            for (const Hook& hook : hooks) {
                if (std::strcmp(reinterpret_cast<const char*>(byName->Name), hook.name) != 0) continue;
                DWORD old;
                // The slots may lie in a read-only page, so it is made writable for this one write
                // and then put back.
                VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old);
                slots->u1.Function = reinterpret_cast<ULONG_PTR>(restore ? hook.real : hook.counted);
                VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
                ++found;
            }
        }
    }
    return found;
}

}  // namespace

FailingHeap::FailingHeap(HMODULE module) : module_(module) {
    HMODULE runtime = GetModuleHandleA("msvcrt.dll");
    counter = Counter{};
    counter.malloc = reinterpret_cast<Malloc>(reinterpret_cast<void*>(GetProcAddress(runtime, "malloc")));
    counter.calloc = reinterpret_cast<Calloc>(reinterpret_cast<void*>(GetProcAddress(runtime, "calloc")));
    counter.realloc = reinterpret_cast<Realloc>(reinterpret_cast<void*>(GetProcAddress(runtime, "realloc")));
    // Patch runs last, once all three pointers are known, since a wrapper may be called as soon as
    // its slot is written. If any is null, routed_ stays false and the destructor leaves the
    // imports alone.
    routed_ = counter.malloc && counter.calloc && counter.realloc && module && Patch(module, false) > 0;
}

FailingHeap::~FailingHeap() {
    Stop();
    if (routed_) Patch(module_, true);
}

void FailingHeap::FailAt(long n, bool onward) {
    counter.count = 0;
    counter.refused = false;
    counter.onward = onward;
    counter.failAt = n;
}

// Leaves count and refused as they are, so both can still be read afterwards.
void FailingHeap::Stop() { counter.failAt = 0; }

long FailingHeap::count() const { return counter.count; }

bool FailingHeap::refused() const { return counter.refused; }

namespace {

void RunFailing(FailingHeap& heap, bool onward, const std::function<void()>& attempt,
                const std::function<void(long)>& check, const std::function<void()>& prepare) {
    // Unrouted, the first attempt would meet no refusal and the sweep would pass without testing
    // anything.
    ASSERT_TRUE(heap.routed());
    constexpr long kMostAllocations = 100000;
    for (long n = 1; n < kMostAllocations; ++n) {
        if (prepare) prepare();
        // A fatal assertion only leaves the callback it stands in, so the loop has to ask.
        if (::testing::Test::HasFatalFailure()) return;
        heap.FailAt(n, onward);
        attempt();
        heap.Stop();
        bool refused = heap.refused();
        check(n);
        // An attempt of three allocations runs four times: n = 1 to 3 are refused, and n = 4 is
        // checked as a full success and ends the loop.
        if (!refused || ::testing::Test::HasFatalFailure()) return;
    }
    ADD_FAILURE() << "still failing after " << kMostAllocations << " allocations";
}

}  // namespace

void SweepAllocations(FailingHeap& heap, const std::function<void()>& attempt, const std::function<void(long)>& check,
                      const std::function<void()>& prepare) {
    RunFailing(heap, false, attempt, check, prepare);
}

void ExhaustFromEachAllocation(FailingHeap& heap, const std::function<void()>& attempt,
                               const std::function<void(long)>& check) {
    RunFailing(heap, true, attempt, check, {});
}

}  // namespace bracken::testing
