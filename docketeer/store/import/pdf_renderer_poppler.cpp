#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "docketeer/store/imageio/imageio.h"
#include "docketeer/store/import/pdf_renderer.h"
#include "platform/dib/dib.h"

namespace docketeer::import {

namespace {

void QuietPoppler(const std::string&, void*) {}

// Pixels of a page of w x h inches at `dpi`.
double PixelsAt(double w, double h, int dpi) { return std::ceil(w * dpi) * std::ceil(h * dpi); }

// The whole dpi at which a page of w x h points renders: kDpi, or lower so
// that the page stays within the pixel budget and the side limit; 0 for a
// page that cannot be rendered at all.
int FittingDpi(double widthPt, double heightPt, int64_t maxPixels) {
    const double w = std::abs(widthPt) / 72.0, h = std::abs(heightPt) / 72.0;
    if (!(w > 0 && h > 0) || !std::isfinite(w * h)) return 0;
    auto pixels = [&](int dpi) { return PixelsAt(w, h, dpi); };
    auto fits = [&](int dpi) {
        return std::ceil(std::max(w, h) * dpi) <= static_cast<double>(platform::kMaxDibSide) &&
               pixels(dpi) <= static_cast<double>(maxPixels);
    };
    const double byArea = std::sqrt(static_cast<double>(maxPixels) / (w * h));
    const double bySide = static_cast<double>(platform::kMaxDibSide) / std::max(w, h);
    int dpi = static_cast<int>(std::min({byArea, bySide, static_cast<double>(PdfRenderer::kDpi)}));
    while (dpi > 0 && !fits(dpi)) --dpi;  // a step or two: each side is rounded up
    return dpi;
}

// The renderer allocates each page's bitmaps anew (some 30 MB at 200 dpi
// A4). With the heap's default policy a worker thread hands that memory
// back to the system after every page and faults it in again for the next,
// and workers rendering at once then spend more time zeroing pages and
// waiting on the process's page tables than rendering. While pages are
// rendered, blocks below 32 MB come from the heap and up to 128 MB of free
// heap stays with it; once they are done, the heap trims above the default
// threshold again (ReturnWorkerPageMemory, ReturnImportMemory).
constexpr int kKeptHeapBytes = 128 << 20;
constexpr int kTrimmedHeapBytes = 128 << 10;  // the heap's own default

void KeepPageSizedBlocks() {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, kKeptHeapBytes);
}

class PopplerRenderer : public PdfRenderer {
public:
    explicit PopplerRenderer(int64_t maxPixels) : maxPixels_(maxPixels) {
        poppler::set_debug_error_function(QuietPoppler, nullptr);
        KeepPageSizedBlocks();
    }

    bool Open(const std::string& path) override {
        doc_.reset(poppler::document::load_from_file(path));
        locked_ = doc_ && doc_->is_locked();
        if (locked_) doc_.reset();
        return doc_ != nullptr;
    }

    bool Locked() const override { return locked_; }

    int PageCount() const override { return doc_ ? doc_->pages() : 0; }

    int64_t PagePixels(int index) override {
        std::unique_ptr<poppler::page> page = Page(index);
        if (!page) return 0;
        const poppler::rectf box = page->page_rect(poppler::media_box);
        const int dpi = FittingDpi(box.width(), box.height(), maxPixels_);
        return dpi < 1
                   ? 0
                   : static_cast<int64_t>(PixelsAt(std::abs(box.width()) / 72.0, std::abs(box.height()) / 72.0, dpi));
    }

    DibHandle RenderPage(int index) override {
        std::unique_ptr<poppler::page> page = Page(index);
        if (!page) return nullptr;
        // The resolution is settled before any pixel is made.
        const poppler::rectf box = page->page_rect(poppler::media_box);
        const int dpi = FittingDpi(box.width(), box.height(), maxPixels_);
        if (dpi < 1) return nullptr;

        poppler::page_renderer renderer;
        renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
        renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
        renderer.set_paper_color(0xFFFFFFFF);
        renderer.set_image_format(poppler::image::format_bgr24);
        poppler::image img = renderer.render_page(page.get(), dpi, dpi);
        if (!img.is_valid() || img.width() <= 0 || img.height() <= 0 || img.format() != poppler::image::format_bgr24 ||
            static_cast<int64_t>(img.width()) * img.height() > maxPixels_)
            return nullptr;

        BITMAPINFOHEADER proto{};
        proto.biWidth = img.width();
        proto.biHeight = img.height();
        proto.biBitCount = 24;
        proto.biPlanes = 1;
        proto.biXPelsPerMeter = proto.biYPelsPerMeter = platform::DpiToPpm(dpi);
        DibHandle dib = platform::AllocDib(proto, nullptr, 0, false);
        if (!dib) return nullptr;
        auto* p = static_cast<uint8_t*>(GlobalLock(dib));
        const int64_t stride = platform::DibStride(24, img.width());
        const size_t rowBytes = static_cast<size_t>(img.width()) * 3;
        const char* src = img.const_data();
        for (int y = 0; y < img.height(); ++y) {
            uint8_t* row = p + 40 + static_cast<size_t>(img.height() - 1 - y) * stride;
            std::memcpy(row, src + static_cast<size_t>(y) * img.bytes_per_row(), rowBytes);
            std::memset(row + rowBytes, 0, stride - rowBytes);
        }
        GlobalUnlock(dib);
        return dib;
    }

private:
    std::unique_ptr<poppler::page> Page(int index) const {
        if (!doc_ || index < 0 || index >= doc_->pages()) return nullptr;
        return std::unique_ptr<poppler::page>(doc_->create_page(index));
    }

    const int64_t maxPixels_;
    std::unique_ptr<poppler::document> doc_;
    bool locked_ = false;
};

}  // namespace

void ReturnLargePageMemory(int64_t pixels) {
    if (pixels > PdfRenderer::kMaxPagePixels / 4) malloc_trim(0);
}

// A thread's own heap trims its free top only when a large block is freed
// in it and the threshold allows (malloc_trim leaves the tops of thread
// heaps alone): one is made and freed here, through a pointer the compiler
// must keep.
void TrimThisThreadsHeap() {
    void* volatile block = std::malloc(kTrimmedHeapBytes);
    std::free(block);
}

// A worker ends once every page is handed out, so what is rendered after
// is the last page of each worker: the heaps trim from here on.
void ImportMemory::WorkerEnds() {
    mallopt(M_TRIM_THRESHOLD, kTrimmedHeapBytes);
    TrimThisThreadsHeap();
    KeepBlockOfThisThreadsHeap();
}

// Threads aside come one after another and mostly take the heap the last
// one left, so a few blocks reach them all without holding one a page.
void ImportMemory::RenderedAside() {
    constexpr int kMostAsideBlocks = 4;
    {
        std::lock_guard<std::mutex> g(m_);
        if (asideBlocks_ >= kMostAsideBlocks) return;
        ++asideBlocks_;
    }
    KeepBlockOfThisThreadsHeap();
}

// Freeing a block of at least 64 KiB makes its heap gather its free
// neighbours and trim its top; below the mmap threshold, it comes from the
// heap of the thread that asks.
void ImportMemory::KeepBlockOfThisThreadsHeap() {
    constexpr size_t kBlockBytes = 64 << 10;
    void* block = std::malloc(kBlockBytes);
    if (!block) return;
    std::lock_guard<std::mutex> g(m_);
    blocks_.push_back(block);
}

// The documents closed on the caller's thread free into the workers'
// heaps, and trimming them all gathers their free blocks into the tops it
// leaves alone: the blocks the threads left trim those tops last.
ImportMemory::~ImportMemory() {
    mallopt(M_TRIM_THRESHOLD, kTrimmedHeapBytes);
    TrimThisThreadsHeap();
    malloc_trim(0);
    GlobalTrim();
    for (void* block : blocks_) std::free(block);
}

std::unique_ptr<PdfRenderer> MakePopplerRenderer(int64_t maxPagePixels) {
    return std::make_unique<PopplerRenderer>(maxPagePixels);
}

}  // namespace docketeer::import
