#include "platform/win32/global_memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

struct Block {
    void* data;
    SIZE_T size;
    UINT flags;
    LONG locks;
};

// Every live handle is in this table, so a stale or foreign handle is refused
// instead of being written through.
struct Table {
    std::mutex lock;
    std::unordered_map<HGLOBAL, Block> blocks;
};

Table& table() {
    static Table* t = new Table;  // never destroyed: handles may be freed at exit
    return *t;
}

void reportBadHandle(const char* op, HGLOBAL h) {
    std::fprintf(stderr, "%s: handle %p is not a live global-memory handle\n", op, h);
}

}  // namespace

extern "C" {

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    if ((flags & ~(GMEM_MOVEABLE | GMEM_ZEROINIT)) != 0) return nullptr;
    // One byte at least so that every handle has a distinct address.
    void* data = (flags & GMEM_ZEROINIT) ? std::calloc(bytes ? bytes : 1, 1) : std::malloc(bytes ? bytes : 1);
    if (data == nullptr) return nullptr;
    HGLOBAL handle = data;
    Block* moveableId = nullptr;
    if (flags & GMEM_MOVEABLE) {
        // A moveable handle is not the address: give it an identity of its own.
        moveableId = new (std::nothrow) Block{};
        if (moveableId == nullptr) {
            std::free(data);
            return nullptr;
        }
        handle = moveableId;
    }
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    try {
        t.blocks.emplace(handle, Block{data, bytes, flags, 0});
    } catch (...) {
        std::free(data);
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
    std::free(b.data);
    if (b.flags & GMEM_MOVEABLE) delete static_cast<Block*>(h);
    return nullptr;
}

SIZE_T GlobalLiveCount(void) {
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    return t.blocks.size();
}

}  // extern "C"
