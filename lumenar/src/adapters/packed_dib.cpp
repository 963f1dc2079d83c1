/*
 * Gives checked access to a packed DIB whose memory is copied, locked in place or borrowed from
 * another view. Fill and Attach drop the previous page first, then set block_ and open view_ over
 * it, ending empty if that check fails. Clear tells the three kinds of memory apart by attached_
 * and owned_.
 */
#include "adapters/packed_dib.h"

#include <cstdlib>
#include <cstring>

namespace lumenar {

CPackedDib::CPackedDib(const platform::DibView& page) {
    if (page.header == nullptr) return;
    // Neither attached_ nor owned_ is set, so Clear leaves this memory to its holder.
    block_ = {const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(page.header)),
              platform::DibPixelOffset(*page.header) + page.pixelBytes};
    view_ = page;
}

CPackedDib::~CPackedDib() { Clear(); }

void CPackedDib::Clear() {
    if (attached_ != nullptr) {
        GlobalUnlock(attached_);
        attached_ = nullptr;
    } else if (owned_) {
        std::free(block_.data);
    }
    owned_ = false;
    block_ = {};
    view_ = {};
}

bool CPackedDib::Fill(DibHandle h) {
    Clear();
    platform::ScopedGlobalLock lock(h);
    if (lock.get() == nullptr) return false;
    const size_t size = lock.size();
    // malloc(0) may return null, which would look like a failed allocation.
    auto* copy = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (copy == nullptr) return false;
    std::memcpy(copy, lock.get(), size);
    block_ = {copy, size};
    owned_ = true;
    if (!view_.Open(block_.data, block_.size)) {
        Clear();
        return false;
    }
    return true;
}

bool CPackedDib::Attach(DibHandle h) {
    Clear();
    auto* p = h != nullptr ? static_cast<uint8_t*>(GlobalLock(h)) : nullptr;
    if (p == nullptr) return false;
    // Recorded before Open, so that Clear unlocks the handle if the check fails.
    attached_ = h;
    block_ = {p, GlobalSize(h)};
    if (!view_.Open(block_.data, block_.size)) {
        Clear();
        return false;
    }
    return true;
}

DibSize CPackedDib::GetSize() const { return IsEmpty() ? DibSize{} : DibSize{view_.width, view_.height}; }
const uint8_t* CPackedDib::GetBits() const { return view_.bits; }
const RGBQUAD* CPackedDib::GetPalette() const { return view_.palette; }
uint32_t CPackedDib::GetPaletteEntries() const { return view_.paletteEntries; }
int CPackedDib::GetBitCount() const { return view_.bitCount; }

}  // namespace lumenar
