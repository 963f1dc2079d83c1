// PDF pages as page images for import: each page rendered at 200 dpi, 24
// bits on white, straight into a packed DIB carrying that resolution. A
// page too large for that is rendered at the resolution that fits a fixed
// pixel budget, so memory stays bounded whatever the document declares. One
// page is in memory at a time and nothing is written to disk.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/global_memory.h"

namespace docketeer::import {

class PdfRenderer {
public:
    static constexpr int kDpi = 200;
    /// Most pixels of one rendered page (an A2 sheet at 200 dpi is about this).
    static constexpr int64_t kMaxPagePixels = int64_t{1} << 25;

    virtual ~PdfRenderer() = default;
    /// Opens a document. False for a file that is missing, corrupt,
    /// truncated past repair or locked by a password.
    virtual bool Open(const std::string& path) = 0;
    /// True when the last Open refused the document for its password.
    virtual bool Locked() const = 0;
    virtual int PageCount() const = 0;
    /// Pixels of page `index` as RenderPage makes it (each side may be a
    /// pixel less), known before any pixel is made; 0 when it cannot be
    /// rendered.
    virtual int64_t PagePixels(int index) = 0;
    /// Page `index` (from 0) as a new bottom-up 24-bit DIB, the caller's to
    /// free, of 200 dpi or of the lower whole dpi that keeps it within
    /// kMaxPagePixels (its header carries the dpi, so the page keeps its
    /// physical size); null when the page cannot be rendered.
    virtual DibHandle RenderPage(int index) = 0;
};

/// To call once a rendered page of `pixels` is gone. The renderer keeps
/// freed page-sized blocks in the heap of each thread that renders, for the
/// next page; after a page larger than an A3 sheet they go back to the
/// system, or every worker's heap would keep a large page's worth.
void ReturnLargePageMemory(int64_t pixels);

/// The memory an import's threads freed, handed back to the system when
/// the import ends. A thread's heap gives back its free top only when a
/// block of that heap is freed, which trimming from another thread does
/// not do; so each thread that rendered leaves a small block of its heap
/// here, freed at the end.
class ImportMemory {
public:
    ImportMemory() = default;
    /// The freed memory of every thread's heap and the kept page images
    /// return to the system, so the program holds no more than before the
    /// import. To go once the import's workers and documents are gone.
    ~ImportMemory();
    ImportMemory(const ImportMemory&) = delete;
    ImportMemory& operator=(const ImportMemory&) = delete;

    /// On a worker thread that rendered pages as it ends, when every page
    /// is handed out: the free page-sized blocks its heap kept return to
    /// the system, and the heaps keep no more of them from then on.
    void WorkerEnds();
    /// On a thread that rendered a page while the workers still render:
    /// its heap is trimmed when the import ends.
    void RenderedAside();

private:
    void KeepBlockOfThisThreadsHeap();

    std::mutex m_;
    std::vector<void*> blocks_;
    int asideBlocks_ = 0;
};

/// The renderer over poppler-cpp; `maxPagePixels` other than the default
/// only for tests.
std::unique_ptr<PdfRenderer> MakePopplerRenderer(int64_t maxPagePixels = PdfRenderer::kMaxPagePixels);

}  // namespace docketeer::import
