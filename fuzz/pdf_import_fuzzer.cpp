// A PDF file to import, in any bytes. Rules: opening answers yes or no;
// the first pages of an opened document each become a 24-bit page of some
// size within the pixel budget and the size announced before rendering, or
// nothing; never a crash, a hang or a page without pixels.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "docketeer/store/import/pdf_renderer.h"
#include "fuzz/fuzz_support.h"
#include "platform/dib/dib.h"

// Pages are drawn into few pixels, so the time goes to parsing the input
// rather than to filling a full-size page; every drawing operator still runs.
constexpr int64_t kFuzzPagePixels = 128 * 128;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::MemoryFile file;
    file.Set(data, size);
    auto renderer = docketeer::import::MakePopplerRenderer(kFuzzPagePixels);
    if (!renderer->Open(file.path())) return 0;
    const int pages = renderer->PageCount();
    if (pages < 0) fuzz::Broken("an opened PDF has a negative page count");
    for (int i = 0; i < std::min(pages, 2); ++i) {
        const int64_t announced = renderer->PagePixels(i);
        DibHandle dib = renderer->RenderPage(i);
        if (!dib) continue;
        BITMAPINFOHEADER h{};
        {
            platform::ScopedGlobalLock lock(dib);
            if (lock.size() < sizeof h) fuzz::Broken("a rendered page without a header");
            std::memcpy(&h, lock.get(), sizeof h);
        }
        GlobalFree(dib);
        if (h.biBitCount != 24 || h.biWidth <= 0 || h.biHeight <= 0) fuzz::Broken("a rendered page is not 24-bit");
        if (int64_t{h.biWidth} * h.biHeight > std::min(announced, kFuzzPagePixels))
            fuzz::Broken("a rendered page is larger than announced or than its budget");
        if (h.biXPelsPerMeter <= 0 || h.biYPelsPerMeter <= 0) fuzz::Broken("a rendered page has no resolution");
    }
    return 0;
}
