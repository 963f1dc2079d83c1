// LoadFile on any bytes: TIFF, JPEG, BMP and GIF are told by content, so one
// target reaches every reader. Rules: no crash, no leak, no handle without a
// page count, and every page handed out is a DIB the page code can read.
#include <cstdint>

#include "docketeer/store/imageio/imageio.h"
#include "fuzz/fuzz_support.h"
#include "platform/dib/dib.h"

namespace {

using docketeer::imageio::LoadFile;
using docketeer::imageio::TImageRec;

void LoadAndCheck(const std::string& path, int pageIndex, int* count) {
    const size_t liveBefore = GlobalLiveCount();
    TImageRec rec{-1, -1, nullptr};
    *count = LoadFile(path, &rec, pageIndex);
    if (*count < 1) {
        if (rec.Dib != nullptr || rec.XDpi != -1 || rec.YDpi != -1) fuzz::Broken("a failed load changed the record");
    } else {
        if (rec.Dib == nullptr) fuzz::Broken("a page count without a page");
        platform::ScopedGlobal page(rec.Dib);
        platform::ScopedGlobalLock lock(page.get());
        platform::DibView view;
        if (!view.Open(lock.get(), lock.size())) fuzz::Broken("a loaded page is no readable DIB");
        switch (view.bitCount) {
            case 1:
            case 4:
            case 8:
            case 24:
            case 32:
                break;
            default:
                fuzz::Broken("a loaded page of a depth the program does not handle");
        }
    }
    if (GlobalLiveCount() != liveBefore) fuzz::Broken("a load left a handle behind");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::MemoryFile file;
    file.Set(data, size);
    int count = 0;
    LoadAndCheck(file.path(), 0, &count);
    // Multi-page files: the last page too, and one past it.
    if (count > 1) {
        int again = 0;
        LoadAndCheck(file.path(), count - 1, &again);
        LoadAndCheck(file.path(), count, &again);
        if (again > 0) fuzz::Broken("a page past the last one loaded");
    }
    return 0;
}
