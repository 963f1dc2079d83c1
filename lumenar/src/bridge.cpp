// DIB handles <-> image layer: checked views, working copies and the result
// rules shared by every export.
#include "bridge.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace lumenar {

// Only the blue byte of entry 0 is tested, and 128 still counts as dark: blue 128 gives true, blue
// 129 gives false. A page without a colour table counts as dark-first, so callers need no check of
// their own before asking.
bool PaletteZeroIsDark(const platform::DibView& dib) {
    return dib.paletteEntries == 0 || dib.palette[0].rgbBlue <= 128;
}

// Deep pages skip the palette test, so paper is 255 for them whatever colour table they carry. At
// 1 or 8 bits a light entry 0 turns the answer round: paper is then 0 and PageForeground gives
// 255.
int PageBackground(const platform::DibView& dib) {
    return dib.bitCount >= 24 || PaletteZeroIsDark(dib) ? 255 : 0;
}

int PageForeground(const platform::DibView& dib) { return 255 - PageBackground(dib); }

// Each step needs the one before it: the size comes from a live lock, and the view is checked
// against that size. An early return leaves the later members as they were initialised. The image
// built last borrows the locked pixels, so it must not be used after this object is gone.
DibInput::DibInput(DibHandle h) : h_(h), lock_(h) {
    if (lock_.get() == nullptr) return;
    blockSize_ = lock_.size();
    if (!view_.Open(lock_.get(), blockSize_)) return;
    ipl_ = DibToIplHeader(view_);
}

// Frees the header alone, since the pixels belong to the caller's block. The destructor body runs
// before members are destroyed, so the header goes while lock_ still exists.
DibInput::~DibInput() { iplDeallocate(ipl_, IPL_IMAGE_HEADER); }

// Wraps the page's pixels without copying them. The header is made bottom row first with rows
// aligned to 4 bytes, the layout of a packed DIB. Depths other than 1, 8, 24 and 32 give null.
IplImage* DibToIplHeader(const platform::DibView& dib) {
    IplImage* img = nullptr;
    switch (dib.bitCount) {
        case 1: img = iplCreateImageHeader(1, 0, 1, "GRAY", "GRAY", 0, 1, 4, dib.width, dib.height); break;
        case 8: img = iplCreateImageHeader(1, 0, 8, "GRAY", "GRAY", 0, 1, 4, dib.width, dib.height); break;
        case 24: img = iplCreateImageHeader(3, 0, 8, "RGB", "BGR", 0, 1, 4, dib.width, dib.height); break;
        case 32: img = iplCreateImageHeader(3, 1, 8, "RGB", "BGR", 0, 1, 4, dib.width, dib.height); break;
        default: return nullptr;
    }
    if (img == nullptr) return nullptr;
    if (img->widthStep != dib.stride) {  // cannot happen for a checked view; never read past it
        iplDeallocate(img, IPL_IMAGE_HEADER);
        return nullptr;
    }
    // The image shares the caller's bytes, and the cast drops their const: writing through this
    // image would change the source page.
    img->imageData = const_cast<uint8_t*>(dib.bits);
    // Marks the pixels as borrowed, because they live in the locked block and were not allocated
    // with the image.
    img->ownsData = false;
    return img;
}

// Builds an image with its own pixels, each sample set to fill, in the same row order and
// alignment as DibToIplHeader, so that rows can later be copied straight into a DIB. The caller
// owns the result; null means the header or the pixels could not be allocated.
IplImage* CreateImage(int channels, int alpha, int depth, int width, int height, int fill) {
    const bool colour = channels >= 3;
    IplImage* img = iplCreateImageHeader(channels, alpha, depth, colour ? "RGB" : "GRAY",
                                         colour ? "BGR" : "GRAY", 0, 1, 4, width, height);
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
    // A shallow copy lets a region be set without touching src, which may be shared. The copy
    // points at both the pixels and the region, so neither may go before it does.
    IplImage v = *src;
    v.roi = const_cast<IplROI*>(region);
    v.ownsData = false;
    return v;
}

// Results are sized from the clipped region, not the requested one, so a region reaching over the
// page edge does not yield an oversized image.
void RegionSize(const IplImage* src, const IplROI* region, int* w, int* h) {
    IplImage v = WithRegion(src, region);
    const IplRect r = ClippedRegion(&v);
    *w = r.width;
    *h = r.height;
}

using ImagePtr = std::unique_ptr<IplImage, IplImageDeleter>;

}  // namespace

// src must be the image of dib: the pixels come from src, but depth and palette order are read
// from dib. The result has the size of the clipped region and belongs to the caller.
IplImage* ToGrayImage(const IplImage* src, const IplROI* region, const platform::DibView& dib) {
    int w, h;
    RegionSize(src, region, &w, &h);
    IplImage* out = CreateImage(1, 0, 8, w, h, 0);
    if (out == nullptr) return nullptr;
    const IplImage v = WithRegion(src, region);
    switch (dib.bitCount) {
        case 1:
            // Always black ink on white, whatever the palette's order.
            if (PaletteZeroIsDark(dib)) iplBitonalToGray(&v, out, 0, 255);
            else iplBitonalToGray(&v, out, 255, 0);
            break;
        // Samples are copied as they stand; the colour table of an 8-bit page is not applied.
        case 8: iplCopy(&v, out); break;
        case 24:
        case 32: iplColorToGray(&v, out); break;
        default: iplDeallocateImage(out); return nullptr;
    }
    return out;
}

// A target of 32 gets an alpha sample; any other value yields 24-bit colour. Pages of 1 and 8 bits
// go through ToGrayImage first, so their result is colour in format only.
IplImage* ToColorImage(const IplImage* src, const IplROI* region, const platform::DibView& dib,
                       int targetBitCount) {
    int w, h;
    RegionSize(src, region, &w, &h);
    ImagePtr out(CreateImage(3, targetBitCount == 32 ? 1 : 0, 8, w, h, 0));
    if (!out) return nullptr;
    if (dib.bitCount == 24 || dib.bitCount == 32) {
        const IplImage v = WithRegion(src, region);
        if (src->SamplesPerPixel() == out->SamplesPerPixel()) {
            iplCopy(&v, out.get());
        } else {  // 24 <-> 32: the colour samples, alpha left 0
            // Going from 24 to 32 bits, d[3] keeps the 0 that CreateImage filled in; going from 32
            // to 24, the source alpha is dropped.
            iplUserProcessPixel(&v, out.get(), [](const uint8_t* s, uint8_t* d) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
            });
        }
        return out.release();
    }
    ImagePtr grey(ToGrayImage(src, region, dib));
    if (!grey) return nullptr;
    // Equal factors of 1 put the grey value unchanged into all three colour samples.
    iplGrayToColor(grey.get(), out.get(), 1.0f, 1.0f, 1.0f);
    return out.release();
}

IplImage* ToBinaryImage(const IplImage* src, const IplROI* region, const platform::DibView& dib,
                        int threshold) {
    int w, h;
    RegionSize(src, region, &w, &h);
    ImagePtr out(CreateImage(1, 0, 1, w, h, 1));
    if (!out) return nullptr;
    // A 1-bit page keeps its own bits and the threshold is ignored. Its palette order is not
    // evened out here, so the bits still need the page's own palette to be read correctly.
    if (dib.bitCount == 1) {
        const IplImage v = WithRegion(src, region);
        iplCopy(&v, out.get());
        return out.release();
    }
    ImagePtr grey(ToGrayImage(src, region, dib));
    if (!grey) return nullptr;
    iplThreshold(grey.get(), out.get(), threshold);
    return out.release();
}

// Turns a top-down page rectangle, right and bottom exclusive, into a bottom-up image region
// clipped to the page. Returns false when nothing is left; out may be null when only that answer
// is wanted.
bool PageRectToRegion(const PageRect& rect, int pageWidth, int pageHeight, IplROI* out) {
    // Rectangles dragged up or to the left arrive inverted: the same area.
    int64_t left = rect.left, right = rect.right, top = rect.top, bottom = rect.bottom;
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    if (right > pageWidth) right = pageWidth;
    if (bottom > pageHeight) bottom = pageHeight;
    // Catches empty rectangles and those wholly off the page: left 120, right 150 on a page 100
    // wide clips right to 100, which is below left.
    if (left >= right || top >= bottom) {
        if (out != nullptr) *out = IplROI{0, 0, 0, 0, 0};
        return false;
    }
    // The vertical offset counts from the bottom row: on a page 100 high, top 10 and bottom 30
    // give offset 70 and height 20.
    if (out != nullptr)
        *out = IplROI{0, static_cast<int>(left), static_cast<int>(pageHeight - bottom),
                      static_cast<int>(right - left), static_cast<int>(bottom - top)};
    return true;
}

namespace {

// Copies the rows of `pixels` after the colour table of a locked block.
void CopyRows(uint8_t* block, size_t blockSize, size_t offset, const IplImage* pixels, int64_t stride) {
    // The two row lengths may differ in padding; taking the shorter one keeps the read inside the
    // image row and the write inside the DIB row.
    const int64_t n = std::min<int64_t>(stride, pixels->widthStep);
    for (int y = 0; y < pixels->height; ++y) {
        const size_t at = offset + static_cast<size_t>(y) * static_cast<size_t>(stride);
        // Stops before a row that would run past the block; the rows left out keep the zeros from
        // NewBlock.
        if (at + static_cast<size_t>(n) > blockSize) break;
        std::memcpy(block + at, pixels->Row(y), static_cast<size_t>(n));
    }
}

// Returns the block locked, with p at its start, so the caller must unlock it before handing it
// out. GHND clears the memory, which the result makers rely on for padding and unset palette
// entries.
DibHandle NewBlock(size_t size, uint8_t** p) {
    DibHandle h = GlobalAlloc(GHND, size);
    if (h == nullptr) return nullptr;
    *p = static_cast<uint8_t*>(GlobalLock(h));
    if (*p == nullptr) {
        GlobalFree(h);
        return nullptr;
    }
    return h;
}

}  // namespace

// Header and colour table are taken over byte for byte, so the pixels must already have the page's
// depth: width and height are checked, depth is not.
DibHandle MakeSameSizeResult(const DibInput& in, const IplImage* pixels) {
    const platform::DibView& dib = in.dib();
    if (!in.ok() || pixels == nullptr || pixels->width != dib.width || pixels->height != dib.height)
        return nullptr;
    uint8_t* p;
    DibHandle h = NewBlock(in.blockSize(), &p);
    if (h == nullptr) return nullptr;
    const size_t offset = platform::DibPixelOffset(*dib.header);
    std::memcpy(p, dib.header, offset);
    CopyRows(p, in.blockSize(), offset, pixels, dib.stride);
    GlobalUnlock(h);
    return h;
}

DibHandle MakeResultWithDepth(const platform::DibView& headerFrom, const IplImage* pixels, int bitCount,
                              const RGBQUAD* palette, uint32_t entries) {
    if (pixels == nullptr || entries > 256) return nullptr;
    const int64_t stride = platform::DibStride(bitCount, pixels->width);
    const uint64_t image = static_cast<uint64_t>(stride) * static_cast<uint64_t>(pixels->height);
    // biSizeImage is a 32-bit field, so a larger image cannot be described and is refused.
    if (image > 0xFFFFFFFFull) return nullptr;
    // A 40-byte header plus 4 bytes per entry: 2 entries put the pixels at 48, 256 entries at
    // 1064.
    const size_t offset = 40 + 4u * entries;
    const size_t size = offset + static_cast<size_t>(image);
    uint8_t* p;
    DibHandle h = NewBlock(size, &p);
    if (h == nullptr) return nullptr;
    BITMAPINFOHEADER hdr;
    std::memcpy(&hdr, headerFrom.header, 40);
    hdr.biWidth = pixels->width;
    hdr.biHeight = pixels->height;
    hdr.biBitCount = static_cast<WORD>(bitCount);
    hdr.biClrUsed = entries;
    hdr.biSizeImage = static_cast<DWORD>(image);
    std::memcpy(p, &hdr, 40);
    // With entries but no palette, the table stays zeroed, which makes every entry black.
    if (entries != 0 && palette != nullptr) std::memcpy(p + 40, palette, 4u * entries);
    CopyRows(p, size, offset, pixels, stride);
    GlobalUnlock(h);
    return h;
}

// Keeps the depth and colour table of headerFrom and changes only the dimensions and image size,
// so pixels must have that same depth.
DibHandle MakeResizedResult(const platform::DibView& headerFrom, const IplImage* pixels) {
    if (pixels == nullptr) return nullptr;
    const int64_t stride = platform::DibStride(headerFrom.bitCount, pixels->width);
    const uint64_t image = static_cast<uint64_t>(stride) * static_cast<uint64_t>(pixels->height);
    if (image > 0xFFFFFFFFull) return nullptr;
    const size_t offset = platform::DibPixelOffset(*headerFrom.header);
    const size_t size = offset + static_cast<size_t>(image);
    uint8_t* p;
    DibHandle h = NewBlock(size, &p);
    if (h == nullptr) return nullptr;
    std::memcpy(p, headerFrom.header, offset);
    BITMAPINFOHEADER hdr;
    std::memcpy(&hdr, p, 40);
    hdr.biWidth = pixels->width;
    hdr.biHeight = pixels->height;
    hdr.biSizeImage = static_cast<DWORD>(image);
    std::memcpy(p, &hdr, 40);
    CopyRows(p, size, offset, pixels, stride);
    GlobalUnlock(h);
    return h;
}

// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3. The cast is only defined for finite
// values that fit 64 bits.
int64_t RoundToInt64(double x) {
    return static_cast<int64_t>(x >= 0 ? x + 0.5 : x - 0.5);
}

PageRect MakeRect(int left, int top, int width, int height) {
    return PageRect{left, top, left + width, top + height};
}

}  // namespace lumenar
