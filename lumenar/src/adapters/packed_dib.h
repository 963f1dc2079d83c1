// CPackedDib: a DibHandle's memory for the analysis exports that measure a
// page without going through the IPL layer: a private whole copy (Fill), the
// handle itself locked for reading (Attach, or the handle constructor) where
// a copy would only cost a page-sized pass, or a page another view already
// holds locked.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dib/dib.h"

namespace lumenar {

struct CMemBlock {
    uint8_t* data = nullptr;
    size_t size = 0;
};

struct DibSize {
    int width = 0;
    int height = 0;
};

class CPackedDib {
public:
    CPackedDib() = default;
    /// Attached to the handle (see Attach); ok() tells whether it opened.
    explicit CPackedDib(DibHandle h) { Attach(h); }
    /// Over a page that is already locked and checked; borrows its memory.
    explicit CPackedDib(const platform::DibView& page);
    ~CPackedDib();
    CPackedDib(const CPackedDib&) = delete;
    CPackedDib& operator=(const CPackedDib&) = delete;

    /// Copies GlobalSize bytes of the handle. False (and empty) when the handle
    /// is not live, the copy cannot be allocated, or the block is not a
    /// well-formed packed DIB (the accessors then never read out of bounds).
    bool Fill(DibHandle h);
    /// The same checks and view as Fill, over the handle's own memory, which
    /// stays locked until this object is cleared. Read only.
    bool Attach(DibHandle h);
    bool IsEmpty() const { return block_.data == nullptr; }
    bool ok() const { return !IsEmpty(); }

    DibSize GetSize() const;
    const uint8_t* GetBits() const;
    const RGBQUAD* GetPalette() const;
    uint32_t GetPaletteEntries() const;
    int GetBitCount() const;
    int64_t GetStride() const { return view_.stride; }
    const platform::DibView& View() const { return view_; }

private:
    void Clear();
    CMemBlock block_;
    DibHandle attached_ = nullptr;  // locked, not owned; block_ points into it
    bool owned_ = false;            // block_ is a copy of our own
    platform::DibView view_;
};

}  // namespace lumenar
