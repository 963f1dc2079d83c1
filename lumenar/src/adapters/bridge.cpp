// DIB handles <-> image layer: checked views, working copies and the result
// rules shared by every export.
#include "adapters/bridge.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "ipl/bits.h"

namespace lumenar {

// A page without a palette counts as dark at entry 0. Only the blue byte is looked at: 128 still
// counts as dark, 129 as light.
bool PaletteZeroIsDark(const platform::DibView& dib) {
    return dib.paletteEntries == 0 || dib.palette[0].rgbBlue <= 128;
}

// The depth test comes first, so a palette carried by a 24- or 32-bit page has no say. An 8-bit
// page whose entry 0 has blue 255 gets background 0.
int PageBackground(const platform::DibView& dib) { return dib.bitCount >= 24 || PaletteZeroIsDark(dib) ? 255 : 0; }

int PageForeground(const platform::DibView& dib) { return 255 - PageBackground(dib); }

// Each early return leaves ipl_ null, which is what ok() reports. The view points into the locked
// block, so it is valid only while lock_ lives.
DibInput::DibInput(DibHandle h) : h_(h), lock_(h) {
    if (lock_.get() == nullptr) return;
    blockSize_ = lock_.size();
    if (!view_.Open(lock_.get(), blockSize_)) return;
    ipl_ = DibToIplHeader(view_);
}

// The body runs before the members are destroyed, so the header goes while the pixels it points to
// are still locked.
DibInput::~DibInput() { iplDeallocate(ipl_, IPL_IMAGE_HEADER); }

// Rows are described as bottom-up and padded to 4 bytes, as a DIB stores them: 10 pixels at 24
// bits take 30 bytes and a step of 32. The returned header belongs to the caller and must not
// outlive the lock on the pixels.
IplImage* DibToIplHeader(const platform::DibView& dib) {
    IplImage* img = nullptr;
    switch (dib.bitCount) {
        case 1:
            img = iplCreateImageHeader(1, 0, 1, "GRAY", "GRAY", 0, 1, 4, dib.width, dib.height);
            break;
        case 8:
            img = iplCreateImageHeader(1, 0, 8, "GRAY", "GRAY", 0, 1, 4, dib.width, dib.height);
            break;
        case 24:
            img = iplCreateImageHeader(3, 0, 8, "RGB", "BGR", 0, 1, 4, dib.width, dib.height);
            break;
        case 32:
            img = iplCreateImageHeader(3, 1, 8, "RGB", "BGR", 0, 1, 4, dib.width, dib.height);
            break;
        default:
            return nullptr;
    }
    if (img == nullptr) return nullptr;
    if (img->widthStep != dib.stride) {  // cannot happen for a checked view; never read past it
        iplDeallocate(img, IPL_IMAGE_HEADER);
        return nullptr;
    }
    // The cast lets one function serve both input pages and result blocks, which are written
    // through this header. Treat a header over an input as read-only.
    img->imageData = const_cast<uint8_t*>(dib.bits);
    img->ownsData = false;
    return img;
}

// Uses the same origin, channel order and alignment as DibToIplHeader, so rows of a working copy
// and of a DIB have the same layout. If the pixels cannot be allocated, the header is freed here
// and the caller gets null.
IplImage* CreateImage(int channels, int alpha, int depth, int width, int height, int fill) {
    const bool colour = channels >= 3;
    IplImage* img = iplCreateImageHeader(channels, alpha, depth, colour ? "RGB" : "GRAY", colour ? "BGR" : "GRAY", 0, 1,
                                         4, width, height);
    if (img == nullptr) return nullptr;
    if (!iplAllocateImage(img, 1, fill)) {
        iplDeallocate(img, IPL_IMAGE_HEADER);
        return nullptr;
    }
    return img;
}

IplImage* CreateImageLike(const IplImage* like, int width, int height, int fill) {
    return CreateImage(like->nChannels, like->alphaChannel, like->depth, width, height, fill);
}

namespace {

// A header copy of src with the given region (or none); borrows the pixels.
IplImage WithRegion(const IplImage* src, const IplROI* region) {
    // Only the header is copied, so the caller's image keeps its own region. A null region also
    // drops one already set on src, which selects the whole image. The region must outlive the
    // returned copy.
    IplImage v = *src;
    v.roi = const_cast<IplROI*>(region);
    v.ownsData = false;
    return v;
}

// Measures the clipped region, so that a working copy is sized by what lies on the image and not
// by what was asked for.
void RegionSize(const IplImage* src, const IplROI* region, int* w, int* h) {
    IplImage v = WithRegion(src, region);
    const IplRect r = ClippedRegion(&v);
    *w = r.width;
    *h = r.height;
}

using ImagePtr = std::unique_ptr<IplImage, IplImageDeleter>;

}  // namespace

// Needs no allocation; false means only that the depth is not handled. The palette matters for
// 1-bit pages alone: 8-bit samples are copied as stored.
bool GrayInto(const IplImage* src, const IplROI* region, const platform::DibView& dib, IplImage* dst) {
    const IplImage v = WithRegion(src, region);
    switch (dib.bitCount) {
        case 1:
            // Always black ink on white, whatever the palette's order.
            if (PaletteZeroIsDark(dib))
                iplBitonalToGray(&v, dst, 0, 255);
            else
                iplBitonalToGray(&v, dst, 255, 0);
            return true;
        case 8:
            iplCopy(&v, dst);
            return true;
        case 24:
        case 32:
            iplColorToGray(&v, dst);
            return true;
        default:
            return false;
    }
}

// The smart pointer frees the image when the conversion fails; release() passes ownership to the
// caller on success.
IplImage* ToGrayImage(const IplImage* src, const IplROI* region, const platform::DibView& dib) {
    int w, h;
    RegionSize(src, region, &w, &h);
    ImagePtr out(CreateImage(1, 0, 8, w, h, 0));
    if (!out || !GrayInto(src, region, dib, out.get())) return nullptr;
    return out.release();
}

// Colour pages are converted directly, while 1-bit and 8-bit pages go through a temporary grey
// image of the region, the one step here that can run out of memory.
bool ColorInto(const IplImage* src, const IplROI* region, const platform::DibView& dib, IplImage* dst) {
    if (dib.bitCount == 24 || dib.bitCount == 32) {
        const IplImage v = WithRegion(src, region);
        if (src->SamplesPerPixel() == dst->SamplesPerPixel()) {
            iplCopy(&v, dst);
        } else {  // 24 <-> 32: the colour samples, alpha left 0
            iplUserProcessPixel(&v, dst, [](const uint8_t* s, uint8_t* d) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
            });
        }
        return true;
    }
    ImagePtr grey(ToGrayImage(src, region, dib));
    if (!grey) return false;
    // Weights of 1.0 put the grey value unchanged into each colour sample: 200 becomes 200, 200,
    // 200.
    iplGrayToColor(grey.get(), dst, 1.0f, 1.0f, 1.0f);
    return true;
}

IplImage* ToColorImage(const IplImage* src, const IplROI* region, const platform::DibView& dib, int targetBitCount) {
    int w, h;
    RegionSize(src, region, &w, &h);
    // The image starts at 0, which is what leaves alpha at 0 when a 24-bit page is converted to 32
    // bits.
    ImagePtr out(CreateImage(3, targetBitCount == 32 ? 1 : 0, 8, w, h, 0));
    if (!out || !ColorInto(src, region, dib, out.get())) return nullptr;
    return out.release();
}

bool BinaryInto(const IplImage* src, const IplROI* region, const platform::DibView& dib, int threshold, IplImage* dst) {
    // A 1-bit page is copied bit for bit: the threshold is ignored and the palette's polarity is
    // not evened out.
    if (dib.bitCount == 1) {
        const IplImage v = WithRegion(src, region);
        iplCopy(&v, dst);
        return true;
    }
    const IplImage v = WithRegion(src, region);
    if (dib.bitCount == 8) {  // the grey copy would be the page itself
        iplThreshold(&v, dst, threshold);
        return true;
    }
    // Colour pages through grey strips, each thresholded into its rows.
    const IplRect r = ClippedRegion(&v);
    constexpr int kStripBytes = 256 * 1024;
    // A region 2480 wide gives 262144 / 2480 = 105 rows a strip, so 3508 rows take 33 full strips
    // and one of 43. The inner max avoids dividing by zero for an empty region, the outer one
    // keeps the loop advancing when a row is wider than a strip.
    const int stripRows = std::max(1, kStripBytes / std::max(r.width, 1));
    ImagePtr grey(CreateImage(1, 0, 8, r.width, std::min(stripRows, r.height), 0));
    if (!grey) return false;
    for (int y0 = 0; y0 < r.height; y0 += stripRows) {
        const int n = std::min(stripRows, r.height - y0);
        // The grey image is reused, so its region is cut to n rows; otherwise a short last strip
        // would carry rows left from the strip before.
        IplROI from{0, r.x, r.y + y0, r.width, n}, part{0, 0, 0, r.width, n};
        IplImage s = v;
        s.roi = &from;
        grey->roi = &part;
        iplColorToGray(&s, grey.get());
        IplROI to{0, 0, y0, r.width, n};
        IplROI* saved = dst->roi;
        IplROI target = to;
        // When dst already has a region, strips are placed relative to that region's corner, not
        // the image's.
        if (saved != nullptr) target = IplROI{0, saved->xOffset, saved->yOffset + y0, r.width, n};
        dst->roi = &target;
        iplThreshold(grey.get(), dst, threshold);
        // Both regions are locals of this pass, so they must come off the headers before it ends.
        dst->roi = saved;
        grey->roi = nullptr;
    }
    return true;
}

IplImage* ToBinaryImage(const IplImage* src, const IplROI* region, const platform::DibView& dib, int threshold) {
    int w, h;
    RegionSize(src, region, &w, &h);
    ImagePtr out(CreateImage(1, 0, 1, w, h, 1));
    if (!out || !BinaryInto(src, region, dib, threshold, out.get())) return nullptr;
    return out.release();
}

// Edges are half-open, and out may be null when only the answer matters. On a page 1000 high, top
// 100 and bottom 300 become yOffset 1000 - 300 = 700 and height 200, because region rows count
// from the bottom.
bool PageRectToRegion(const PageRect& rect, int pageWidth, int pageHeight, IplROI* out) {
    // Rectangles dragged up or to the left arrive inverted: the same area.
    int64_t left = rect.left, right = rect.right, top = rect.top, bottom = rect.bottom;
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    if (right > pageWidth) right = pageWidth;
    if (bottom > pageHeight) bottom = pageHeight;
    if (left >= right || top >= bottom) {
        if (out != nullptr) *out = IplROI{0, 0, 0, 0, 0};
        return false;
    }
    if (out != nullptr)
        *out = IplROI{0, static_cast<int>(left), static_cast<int>(pageHeight - bottom), static_cast<int>(right - left),
                      static_cast<int>(bottom - top)};
    return true;
}

namespace {

// Returns the block locked, with its address in *p; the caller must unlock and free it. Without
// cleared the contents are undefined.
DibHandle NewBlock(size_t size, bool cleared, uint8_t** p) {
    DibHandle h = GlobalAlloc(cleared ? GHND : GMEM_MOVEABLE, size);
    if (h == nullptr) return nullptr;
    *p = static_cast<uint8_t*>(GlobalLock(h));
    if (*p == nullptr) {
        GlobalFree(h);
        return nullptr;
    }
    return h;
}

}  // namespace

// On failure the result comes back with ipl_ null, and its destructor frees whatever block was
// allocated.
ResultDib ResultDib::Make(const void* header, size_t headerBytes, size_t blockSize, const BITMAPINFOHEADER& patch,
                          bool patchSizes, int fill) {
    ResultDib r;
    r.h_ = NewBlock(blockSize, fill != kUnfilled, &r.p_);
    if (r.h_ == nullptr) return r;
    // The header has to be in place before Open, which reads the layout from it.
    std::memcpy(r.p_, header, headerBytes);
    // Only the first 40 bytes are replaced, so the colour table copied above stays.
    if (patchSizes) std::memcpy(r.p_, &patch, 40);
    if (!r.view_.Open(r.p_, blockSize) || (r.ipl_ = DibToIplHeader(r.view_)) == nullptr) return r;
    // A fill of 0 is already done by the cleared allocation. For 1-bit pages any other fill sets
    // all bits; for other depths it is clamped, so 300 becomes 255. Row padding is filled too.
    if (fill != 0 && fill != kUnfilled) {
        const int byte = r.view_.bitCount == 1 ? 0xFF : std::clamp(fill, 0, 255);
        std::memset(const_cast<uint8_t*>(r.view_.bits), byte, r.view_.pixelBytes);
    }
    return r;
}

ResultDib ResultDib::SameSize(const DibInput& in, int fill) {
    if (!in.ok()) return ResultDib();
    return Make(in.dib().header, platform::DibPixelOffset(*in.dib().header), in.blockSize(), *in.dib().header, false,
                fill);
}

namespace {
// The header of a result of the given size and depth; false when the size is
// out of range.
bool ResultHeader(const platform::DibView& from, int width, int height, int bitCount, BITMAPINFOHEADER* hdr) {
    if (width <= 0 || height <= 0 || width > platform::kMaxDibSide || height > platform::kMaxDibSide) return false;
    // Computed in 64 bits because the product can exceed the 32-bit biSizeImage, and a wrapped
    // size would give too small a block.
    const uint64_t image = static_cast<uint64_t>(platform::DibStride(bitCount, width)) * static_cast<uint64_t>(height);
    if (image > 0xFFFFFFFFull) return false;
    std::memcpy(hdr, from.header, 40);
    hdr->biWidth = width;
    hdr->biHeight = height;
    hdr->biBitCount = static_cast<WORD>(bitCount);
    hdr->biSizeImage = static_cast<DWORD>(image);
    return true;
}
}  // namespace

ResultDib ResultDib::Resized(const platform::DibView& headerFrom, int width, int height, int fill) {
    BITMAPINFOHEADER hdr;
    if (!ResultHeader(headerFrom, width, height, headerFrom.bitCount, &hdr)) return ResultDib();
    const size_t offset = platform::DibPixelOffset(*headerFrom.header);
    // A 1-bit page with a 40-byte header and two palette entries has offset 48; at 100 by 50 its
    // rows take 16 bytes, so the block is 48 + 800 = 848 bytes.
    return Make(headerFrom.header, offset, offset + hdr.biSizeImage, hdr, true, fill);
}

ResultDib ResultDib::WithDepth(const platform::DibView& headerFrom, int width, int height, int bitCount,
                               const RGBQUAD* palette, uint32_t entries, int fill) {
    BITMAPINFOHEADER hdr;
    if (entries > 256 || !ResultHeader(headerFrom, width, height, bitCount, &hdr)) return ResultDib();
    hdr.biClrUsed = entries;
    // The vector starts zeroed, so a null palette gives black entries. With 256 entries the pixels
    // start at 40 + 1024 = 1064.
    std::vector<uint8_t> head(40 + 4u * entries);
    std::memcpy(head.data(), &hdr, 40);
    if (entries != 0 && palette != nullptr) std::memcpy(head.data() + 40, palette, 4u * entries);
    return Make(head.data(), head.size(), head.size() + hdr.biSizeImage, hdr, false, fill);
}

// The source is emptied so that only one object frees the block. The copied view stays valid
// because the block remains locked at the same address.
ResultDib::ResultDib(ResultDib&& o) noexcept : h_(o.h_), p_(o.p_), view_(o.view_), ipl_(o.ipl_) {
    o.h_ = nullptr;
    o.p_ = nullptr;
    o.ipl_ = nullptr;
}

ResultDib::~ResultDib() {
    iplDeallocate(ipl_, IPL_IMAGE_HEADER);
    if (h_ != nullptr) {
        GlobalUnlock(h_);
        GlobalFree(h_);
    }
}

// When not ok, the block stays here for the destructor. Otherwise the handle leaves unlocked, a
// second call returns null, and pointers taken from ipl() are dead.
DibHandle ResultDib::release() {
    if (ipl_ == nullptr) return nullptr;
    iplDeallocate(ipl_, IPL_IMAGE_HEADER);
    ipl_ = nullptr;
    GlobalUnlock(h_);
    DibHandle h = h_;
    h_ = nullptr;
    return h;
}

// The cast truncates toward zero, so 2.5 becomes 3 and -2.5 becomes -3. x must fit in 64 bits.
int64_t RoundToInt64(double x) { return static_cast<int64_t>(x >= 0 ? x + 0.5 : x - 0.5); }

PageRect MakeRect(int left, int top, int width, int height) { return PageRect{left, top, left + width, top + height}; }

// Works in stored rows and ignores any region set on the canvas.
void FillAroundRegion(IplImage* canvas, const IplRect& placed, int value) {
    const bool bit = canvas->depth == 1;
    const uint8_t byte = bit ? (value != 0 ? 0xFF : 0) : static_cast<uint8_t>(std::clamp(value, 0, 255));
    // Positions in bits for 1-bit rows, in bytes otherwise.
    const int64_t unit = bit ? 1 : canvas->SamplesPerPixel();
    // The row ends at the step, not the width, so padding is covered. A 1-bit canvas 100 wide has
    // 128 bits a row; with x 10 and width 50 placed, bits 0 to 9 and 60 to 127 are set.
    const int64_t rowEnd = bit ? canvas->widthStep * 8 : canvas->widthStep;
    const int64_t x0 = std::clamp<int64_t>(placed.x, 0, canvas->width) * unit;
    const int64_t x1 = std::clamp<int64_t>(int64_t{placed.x} + placed.width, 0, canvas->width) * unit;
    auto set = [&](uint8_t* row, int64_t from, int64_t to) {
        if (from >= to) return;
        if (bit)
            bits::SetBits(row, from, to - from, value != 0);
        else
            std::memset(row + from, byte, static_cast<size_t>(to - from));
    };
    for (int y = 0; y < canvas->height; ++y) {
        uint8_t* row = canvas->Row(y);
        // Rows above or below the placed area are filled whole, as are all rows when its width
        // falls off the canvas.
        if (y < placed.y || y >= int64_t{placed.y} + placed.height || x0 >= x1) {
            std::memset(row, byte, static_cast<size_t>(canvas->widthStep));
            continue;
        }
        set(row, 0, x0);
        set(row, x1, rowEnd);
    }
}

}  // namespace lumenar
