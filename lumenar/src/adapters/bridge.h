// Bridge between packed DIBs and the image layer: views over locked handles,
// working copies, polarity and the result-handle rules every export follows.
#pragma once

#include <cstdint>

#include "ipl/ipl.h"
#include "lumenar/lumenar.h"
#include "platform/dib/dib.h"

namespace lumenar {

/// True when palette entry 0 is dark (blue byte at most 128). The one
/// polarity rule of the library.
bool PaletteZeroIsDark(const platform::DibView& dib);
/// Page background: 255 for 24/32-bit pages or when entry 0 is dark, else 0.
int PageBackground(const platform::DibView& dib);
/// Page foreground (black): the opposite of the background.
int PageForeground(const platform::DibView& dib);

/// A locked input handle with its checked DIB view and its IPL view (header
/// only; pixels borrowed). ok() is false for a dead handle, a malformed
/// header or a depth other than 1, 8, 24 and 32. Unlocks and frees the view
/// header on destruction.
class DibInput {
public:
    explicit DibInput(DibHandle h);
    ~DibInput();
    DibInput(const DibInput&) = delete;
    DibInput& operator=(const DibInput&) = delete;

    bool ok() const { return ipl_ != nullptr; }
    const platform::DibView& dib() const { return view_; }
    IplImage* ipl() const { return ipl_; }
    DibHandle handle() const { return h_; }
    size_t blockSize() const { return blockSize_; }
    /// Writable pixels (only for the one export that writes its input).
    uint8_t* mutableBits() const { return const_cast<uint8_t*>(view_.bits); }

private:
    DibHandle h_;
    platform::ScopedGlobalLock lock_;
    platform::DibView view_;
    size_t blockSize_ = 0;
    IplImage* ipl_ = nullptr;
};

/// IPL header over a locked DIB's pixels (no copy); null for unsupported depths.
IplImage* DibToIplHeader(const platform::DibView& dib);

/// New owned image with the layout of `like` (channels, alpha, depth) and the
/// given size, every sample set to `fill`. Null when memory is short.
IplImage* CreateImageLike(const IplImage* like, int width, int height, int fill);
/// New owned image of the given layout.
IplImage* CreateImage(int channels, int alpha, int depth, int width, int height, int fill);

/// Working copies of a region of a view (null region: the whole image); each
/// returns a new owned image or null.
IplImage* ToGrayImage(const IplImage* src, const IplROI* region, const platform::DibView& dib);
IplImage* ToColorImage(const IplImage* src, const IplROI* region, const platform::DibView& dib, int targetBitCount);
IplImage* ToBinaryImage(const IplImage* src, const IplROI* region, const platform::DibView& dib, int threshold);
/// The same conversions into an existing image of the region's size (an
/// 8-bit grey one; a 1-bit one; a colour one of 3 or 3+alpha samples), such
/// as a result handle's view. False when memory is short.
bool GrayInto(const IplImage* src, const IplROI* region, const platform::DibView& dib, IplImage* dst);
bool ColorInto(const IplImage* src, const IplROI* region, const platform::DibView& dib, IplImage* dst);
bool BinaryInto(const IplImage* src, const IplROI* region, const platform::DibView& dib, int threshold, IplImage* dst);

/// A PageRect (displayed pixels, top-down) as an IPL region (bottom-up rows),
/// clipped to the page. False when nothing of it lies on the page.
bool PageRectToRegion(const PageRect& rect, int pageWidth, int pageHeight, IplROI* out);

/// A result handle allocated before the work, with an IPL view over its
/// rows, so an operation writes straight into the handle (no output image and
/// no copy). Frees the handle unless released.
class ResultDib {
public:
    /// Fill for a result whose operation writes every byte of its rows (a
    /// turn or copy with FillAroundRegion around it): the block is not
    /// cleared first, a whole-page pass less.
    static constexpr int kUnfilled = -1;
    /// Same size and depth as the input: input block size, header and colour
    /// table copied, biSizeImage kept; every sample set to `fill`.
    static ResultDib SameSize(const DibInput& in, int fill);
    /// Another size, same depth; header and colour table from `headerFrom`.
    static ResultDib Resized(const platform::DibView& headerFrom, int width, int height, int fill);
    /// Another depth (1 or 8) with the given colour table.
    static ResultDib WithDepth(const platform::DibView& headerFrom, int width, int height, int bitCount,
                               const RGBQUAD* palette, uint32_t entries, int fill);

    ResultDib(ResultDib&& o) noexcept;
    ResultDib& operator=(ResultDib&&) = delete;
    ResultDib(const ResultDib&) = delete;
    ~ResultDib();

    bool ok() const { return ipl_ != nullptr; }
    IplImage* ipl() const { return ipl_; }
    /// Unlocks and hands over the handle (null when not ok).
    DibHandle release();

private:
    ResultDib() = default;
    static ResultDib Make(const void* header, size_t headerBytes, size_t blockSize, const BITMAPINFOHEADER& patch,
                          bool patchSizes, int fill);
    DibHandle h_ = nullptr;
    uint8_t* p_ = nullptr;
    platform::DibView view_;
    IplImage* ipl_ = nullptr;
};

/// Everything outside `placed` set as ResultDib's fill `value` would have
/// set it: pixels, row padding and the unused bits of 1-bit rows. Writing the
/// canvas once where a page lands and once around it spares a whole-canvas
/// pass (and, with ResultDib::kUnfilled, the clearing of the block).
void FillAroundRegion(IplImage* canvas, const IplRect& placed, int value);

/// Owns an IplImage (owned pixels) for a scope.
struct IplImageDeleter {
    void operator()(IplImage* p) const { iplDeallocateImage(p); }
};

/// RoundToInt64: half away from zero. MakeRect: PageRect from left, top, width, height.
int64_t RoundToInt64(double x);
PageRect MakeRect(int left, int top, int width, int height);

}  // namespace lumenar
