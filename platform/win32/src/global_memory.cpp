#include "platform/win32/global_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)  // clang's way of saying it
#define DK_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(DK_ASAN)
#include <sanitizer/asan_interface.h>
#define DK_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define DK_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define DK_POISON(p, n) ((void)(p), (void)(n))
#define DK_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

struct Block {
    void* data;
    SIZE_T size;
    UINT flags;
    LONG locks;
    SIZE_T mapped;  // length of the block's own mapping; 0 for a heap block
};

// Blocks of page size come straight from the kernel, in huge pages where it
// offers them, and a few freed ones are kept for the next ones: a scanned
// page goes through several steps that each make a new page-sized block, and
// first touches of fresh small pages cost more than the work done on them.
constexpr SIZE_T kMappedFrom = SIZE_T{1} << 20;
constexpr SIZE_T kHugePage = SIZE_T{2} << 20;
constexpr int kKeptBlocks = 4;
constexpr SIZE_T kKeptBytes = SIZE_T{256} << 20;

struct Kept {
    void* data;
    SIZE_T mapped;
};

// Every live handle is in this table, so a stale or foreign handle is refused
// instead of being written through.
struct Table {
    std::mutex lock;
    std::unordered_map<HGLOBAL, Block> blocks;
    Kept kept[kKeptBlocks] = {};  // most recently freed last
    int keptCount = 0;
    SIZE_T keptBytes = 0;
};

Table& table() {
    static Table* t = new Table;  // never destroyed: handles may be freed at exit
    return *t;
}

void reportBadHandle(const char* op, HGLOBAL h) {
    std::fprintf(stderr, "%s: handle %p is not a live global-memory handle\n", op, h);
}

// Mapped blocks go back to the kernel unpoisoned: the address may come back
// in a fresh mapping.
void Unmap(void* data, SIZE_T mapped) {
    DK_UNPOISON(data, mapped);
    ::munmap(data, mapped);
}

// The smallest kept block that holds `bytes` without wasting more than it
// holds (the most recently freed of equal ones, its pages likeliest still in
// cache), taken out of the list; {} when there is none.
Kept TakeKept(SIZE_T bytes) {
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    int best = -1;
    for (int i = 0; i < t.keptCount; ++i) {
        const SIZE_T m = t.kept[i].mapped;
        if (m >= bytes && m - bytes <= bytes && (best < 0 || m <= t.kept[best].mapped)) best = i;
    }
    if (best < 0) return {};
    const Kept k = t.kept[best];
    for (int i = best; i + 1 < t.keptCount; ++i) t.kept[i] = t.kept[i + 1];
    --t.keptCount;
    t.keptBytes -= k.mapped;
    return k;
}

// A fresh mapping of whole huge pages, aligned so the kernel can back it with
// them (one fault per huge page instead of one per small page).
Kept MapFresh(SIZE_T bytes) {
    if (bytes > SIZE_T(-1) / 2) return {};  // no such memory; the rounding below would wrap
    const SIZE_T mapped = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    const SIZE_T span = mapped + kHugePage;
    auto* p = static_cast<char*>(::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (p == MAP_FAILED) return {};
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    char* aligned = p + ((kHugePage - at % kHugePage) % kHugePage);
    if (aligned > p) ::munmap(p, static_cast<size_t>(aligned - p));
    if (aligned + mapped < p + span) ::munmap(aligned + mapped, static_cast<size_t>(p + span - (aligned + mapped)));
    ::madvise(aligned, mapped, MADV_HUGEPAGE);  // a hint: without it small pages serve as well
    DK_UNPOISON(aligned, mapped);               // a mapping gone elsewhere may have left its marks
    return {aligned, mapped};
}

// Keeps a freed mapping for reuse, dropping the oldest kept ones when the
// limits say so; unmaps it at once when it alone is over the limit.
void KeepOrUnmap(void* data, SIZE_T mapped) {
    Kept dropped[kKeptBlocks + 1];
    int nDropped = 0;
    {
        Table& t = table();
        std::lock_guard<std::mutex> g(t.lock);
        if (mapped > kKeptBytes) {
            dropped[nDropped++] = {data, mapped};
        } else {
            while (t.keptCount > 0 && (t.keptCount == kKeptBlocks || t.keptBytes + mapped > kKeptBytes)) {
                dropped[nDropped++] = t.kept[0];
                t.keptBytes -= t.kept[0].mapped;
                for (int i = 0; i + 1 < t.keptCount; ++i) t.kept[i] = t.kept[i + 1];
                --t.keptCount;
            }
            DK_POISON(data, mapped);  // a stale pointer into a kept block is caught
            t.kept[t.keptCount++] = {data, mapped};
            t.keptBytes += mapped;
        }
    }
    for (int i = 0; i < nDropped; ++i) Unmap(dropped[i].data, dropped[i].mapped);
}

// A block of `bytes` from a kept mapping or a fresh one; zeroed on request.
Kept MapBlock(SIZE_T bytes, bool zero) {
    Kept k = TakeKept(bytes);
    if (k.data != nullptr) {
        DK_UNPOISON(k.data, bytes);
        if (zero) std::memset(k.data, 0, bytes);
    } else {
        k = MapFresh(bytes);  // fresh pages read as 0
        if (k.data == nullptr) return k;
    }
    DK_POISON(static_cast<char*>(k.data) + bytes, k.mapped - bytes);  // past the asked size is not the caller's
    return k;
}

}  // namespace

extern "C" {

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    if ((flags & ~(GMEM_MOVEABLE | GMEM_ZEROINIT)) != 0) return nullptr;
    const bool zero = (flags & GMEM_ZEROINIT) != 0;
    void* data = nullptr;
    SIZE_T mapped = 0;
    if (bytes >= kMappedFrom) {
        const Kept k = MapBlock(bytes, zero);
        data = k.data;
        mapped = k.mapped;
    } else {
        // One byte at least so that every handle has a distinct address.
        data = zero ? std::calloc(bytes ? bytes : 1, 1) : std::malloc(bytes ? bytes : 1);
    }
    if (data == nullptr) return nullptr;
    auto release = [&] {
        if (mapped != 0)
            Unmap(data, mapped);
        else
            std::free(data);
    };
    HGLOBAL handle = data;
    Block* moveableId = nullptr;
    if (flags & GMEM_MOVEABLE) {
        // A moveable handle is not the address: give it an identity of its own.
        moveableId = new (std::nothrow) Block{};
        if (moveableId == nullptr) {
            release();
            return nullptr;
        }
        handle = moveableId;
    }
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    try {
        t.blocks.emplace(handle, Block{data, bytes, flags, 0, mapped});
    } catch (...) {
        release();
        delete moveableId;
        return nullptr;
    }
    return handle;
}

LPVOID GlobalLock(HGLOBAL h) {
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.blocks.find(h);
    if (it == t.blocks.end()) {
        if (h != nullptr) reportBadHandle("GlobalLock", h);
        return nullptr;
    }
    if (it->second.flags & GMEM_MOVEABLE) ++it->second.locks;
    return it->second.data;
}

BOOL GlobalUnlock(HGLOBAL h) {
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.blocks.find(h);
    if (it == t.blocks.end()) return FALSE;
    if (it->second.locks > 0) --it->second.locks;
    return it->second.locks > 0 ? TRUE : FALSE;
}

SIZE_T GlobalSize(HGLOBAL h) {
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.blocks.find(h);
    return it == t.blocks.end() ? 0 : it->second.size;
}

HGLOBAL GlobalFree(HGLOBAL h) {
    if (h == nullptr) return nullptr;
    Block b;
    {
        Table& t = table();
        std::lock_guard<std::mutex> g(t.lock);
        auto it = t.blocks.find(h);
        if (it == t.blocks.end()) {
            reportBadHandle("GlobalFree", h);
            return h;
        }
        b = it->second;
        t.blocks.erase(it);
    }
    if (b.mapped != 0)
        KeepOrUnmap(b.data, b.mapped);
    else
        std::free(b.data);
    if (b.flags & GMEM_MOVEABLE) delete static_cast<Block*>(h);
    return nullptr;
}

SIZE_T GlobalLiveCount(void) {
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    return t.blocks.size();
}

SIZE_T GlobalTrim(void) {
    Kept dropped[kKeptBlocks];
    int n = 0;
    {
        Table& t = table();
        std::lock_guard<std::mutex> g(t.lock);
        for (; n < t.keptCount; ++n) dropped[n] = t.kept[n];
        t.keptCount = 0;
        t.keptBytes = 0;
    }
    SIZE_T bytes = 0;
    for (int i = 0; i < n; ++i) {
        bytes += dropped[i].mapped;
        Unmap(dropped[i].data, dropped[i].mapped);
    }
    return bytes;
}

}  // extern "C"
