// One scanned page from frame to stored work page and thumbnail: generated
// 300-dpi A4 pages, 1-bit and 24-bit, through the capture pipeline as a scan
// runs it (plain, and with blank test, border removal and deskew), against
// Leptonica writing the same page (G4 TIFF or JPEG) and a thumbnail.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "docketeer/store/capture/capture_pipeline.h"
#include "docketeer/store/capture/testing/test_pages.h"
#include "platform/dib/dib.h"

#include <leptonica/allheaders.h>

namespace {

using namespace docketeer::capture;
namespace fs = std::filesystem;

constexpr int kA4Width = 2480, kA4Height = 3508;  // 300 dpi

DibHandle A4(int bits) {
    DibHandle d = testing::MakePage(kA4Width, kA4Height, bits, 300);
    testing::DrawTextLines(d, kA4Width, kA4Height, 60);
    return d;
}

DibHandle Copy(DibHandle src) {
    const SIZE_T n = GlobalSize(src);
    DibHandle d = GlobalAlloc(GMEM_MOVEABLE, n);
    std::memcpy(GlobalLock(d), GlobalLock(src), n);
    GlobalUnlock(d);
    GlobalUnlock(src);
    return d;
}

// Placement is the archive's business: here the work files are only removed.
class DiscardingSink : public CaptureSink {
public:
    explicit DiscardingSink(WorkFiles& work) : work_(work) {}
    void RemoveLastPage() override {}
    std::optional<FileRef> NewFile(const std::string&, const std::vector<std::string>*) override {
        return FileRef{1, 1, 1};
    }
    PlaceResult PlacePage(const PagePlacement& p) override {
        std::error_code ec;
        fs::remove(work_.PagePath(p.workNumber, p.bitsPerPixel), ec);
        fs::remove(work_.ThumbnailPath(p.workNumber), ec);
        ++placed;
        return {true, p.file};
    }
    int placed = 0;

private:
    WorkFiles& work_;
};

struct TempFolder {
    TempFolder() {
        path = (fs::temp_directory_path() / ("dk_capture_bench_" + std::to_string(::getpid()))).string() + "/";
        fs::create_directories(path);
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string path;
};

void Pipeline(benchmark::State& state, int bits, bool cleanup) {
    TempFolder dir;
    WorkFolder work(dir.path);
    DiscardingSink sink(work);
    PageImaging imaging;
    CapturePipeline pipeline(PipelineDeps{imaging, work, sink, nullptr, nullptr, nullptr, nullptr});
    PipelineOptions o;
    o.image = bits == 1 ? kImageBlackWhite : kImageColour;
    o.duplex = false;
    o.deleteBlank = cleanup;
    o.cropBlackBorder = cleanup;
    o.deskew = cleanup;
    pipeline.BeginAppend(FileRef{1, 1, 1}, 0, kCutManual, 0);
    pipeline.StartBatch(kCutManual, kRotateNone);
    DibHandle frame = A4(bits);
    for (auto _ : state) {
        state.PauseTiming();
        DibHandle copy = Copy(frame);  // the scanner's frame, handed over
        state.ResumeTiming();
        pipeline.Acquire(copy, o);
    }
    GlobalFree(frame);
    if (sink.placed != static_cast<int>(state.iterations())) state.SkipWithError("a page was not placed");
    state.SetItemsProcessed(state.iterations());
}

// The same storage with Leptonica: the page written (G4 TIFF for 1 bit, JPEG
// for colour) and a 736-pixel thumbnail written as BMP.
void Leptonica(benchmark::State& state, int bits) {
    TempFolder dir;
    PIX* pix = pixCreate(kA4Width, kA4Height, bits == 1 ? 1 : 32);
    if (bits == 1) {
        pixClearAll(pix);
        for (int y = kA4Height / 8; y + 20 < kA4Height * 7 / 8; y += 60)
            for (int x = kA4Width / 10; x + 30 < kA4Width * 9 / 10; x += 45)
                pixRasterop(pix, x, y, 30, 20, PIX_SET, nullptr, 0, 0);
    } else {
        pixSetAll(pix);
        for (int y = kA4Height / 8; y + 20 < kA4Height * 7 / 8; y += 60)
            for (int x = kA4Width / 10; x + 30 < kA4Width * 9 / 10; x += 45)
                pixRasterop(pix, x, y, 30, 20, PIX_CLR, nullptr, 0, 0);
    }
    pixSetResolution(pix, 300, 300);
    const std::string page = dir.path + (bits == 1 ? "p.tif" : "p.jpg");
    const std::string thumb = dir.path + "t.bmp";
    for (auto _ : state) {
        if (bits == 1)
            pixWriteTiff(page.c_str(), pix, IFF_TIFF_G4, "w");
        else
            pixWriteJpeg(page.c_str(), pix, 85, 0);
        PIX* t = pixScaleToSize(pix, 0, 736);
        pixWrite(thumb.c_str(), t, IFF_BMP);
        pixDestroy(&t);
    }
    pixDestroy(&pix);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(Pipeline, A4_1bit_plain, 1, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Pipeline, A4_1bit_cleanup, 1, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Pipeline, A4_24bit_plain, 24, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Pipeline, A4_24bit_cleanup, 24, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Leptonica, A4_1bit_store, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Leptonica, A4_24bit_store, 24)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
