// Page throughput of the image file library on an A4 page at 300 dpi.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "docketeer/store/imageio/imageio.h"
#include "platform/dib/dib.h"

namespace {

using namespace docketeer::imageio;

// Times saving and loading of one synthetic page, as a 1-bit G4 TIFF and as a 24-bit JPEG. MakeA4
// draws the page in memory. SaveLoop then writes it repeatedly to one temporary file, while
// LoadLoop writes it once and reads it back repeatedly. Drawing the page and removing the file
// stay outside the timed loops.
constexpr int kWidth = 2480;
constexpr int kHeight = 3508;

// A page with text-like strokes: runs of ink on a white ground.
DibHandle MakeA4(int bits) {
    BITMAPINFOHEADER h{};
    h.biWidth = kWidth;
    h.biHeight = kHeight;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bits);
    const RGBQUAD bw[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    // At 1 bit, palette entry 0 is black and 1 is white, so a set bit means paper.
    DibHandle dib = platform::AllocDib(h, bits == 1 ? bw : nullptr, bits == 1 ? 2 : 0);
    platform::ScopedGlobalLock lock(dib);
    platform::DibView v;
    v.Open(lock.get(), lock.size());
    auto* bitsOut = const_cast<uint8_t*>(v.bits);
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* row = bitsOut + static_cast<size_t>(v.stride) * y;
        for (int x = 0; x < kWidth; ++x) {
            // Bands of 40 rows alternate between strokes and blank paper. Within a band the
            // strokes slant and repeat about every 8 pixels: at y = 0, x = 205 gives 1435 / 11 =
            // 130, a multiple of 5, so ink; x = 206 gives 131, paper.
            const bool ink = (y / 40) % 2 == 0 && ((x * 7 + y * 3) / 11) % 5 == 0 && x > 200 && x < 2280;
            if (bits == 1) {
                // Only paper is written, so ink relies on the bits from AllocDib starting at zero.
                // The leftmost pixel is the high bit: x = 10 sets 0x20 in byte 1.
                if (!ink) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
            } else {
                uint8_t* p = row + 3 * x;
                // The first channel varies from 235 to 254, so the paper is not one flat colour.
                p[0] = ink ? 30 : static_cast<uint8_t>(235 + (x + y) % 20);
                p[1] = ink ? 30 : 240;
                p[2] = ink ? 30 : 245;
            }
        }
    }
    return dib;
}

std::string TempPath(const char* name) {
    return (std::filesystem::temp_directory_path() / (std::string("imageio_bench_") + name)).string();
}

void CountPages(benchmark::State& state) {
    state.counters["pages/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Saves one page over and over: `save` is SaveJPG or a TIFF save.
template <typename Save>
void SaveLoop(benchmark::State& state, int bits, const char* name, Save save) {
    TImageRec rec{300, 300, MakeA4(bits)};
    const std::string path = TempPath(name);
    for (auto _ : state) benchmark::DoNotOptimize(save(&rec, path));
    CountPages(state);
    GlobalFree(rec.Dib);
    std::remove(path.c_str());
}

// Loads one page, written once by `save`, over and over.
template <typename Save>
void LoadLoop(benchmark::State& state, int bits, const char* name, Save save) {
    TImageRec rec{300, 300, MakeA4(bits)};
    const std::string path = TempPath(name);
    save(&rec, path);
    GlobalFree(rec.Dib);
    for (auto _ : state) {
        TImageRec back{};
        benchmark::DoNotOptimize(LoadFile(path, &back, 0));
        // Each load yields a new bitmap; freeing it here keeps memory level, and its cost counts
        // in the timing.
        GlobalFree(back.Dib);
    }
    CountPages(state);
    std::remove(path.c_str());
}

// Fixes the compression arguments so both savers can be called as save(rec, path).
int SaveG4(const TImageRec* rec, const std::string& path) { return SaveTIF(rec, path, kTiffG4, 0); }
int SaveJpeg(const TImageRec* rec, const std::string& path) { return SaveJPG(rec, path); }

void SaveTifG4(benchmark::State& state) { SaveLoop(state, 1, "g4.tif", SaveG4); }
void LoadTifG4(benchmark::State& state) { LoadLoop(state, 1, "g4load.tif", SaveG4); }
void SaveJpg24(benchmark::State& state) { SaveLoop(state, 24, "page.jpg", SaveJpeg); }
void LoadJpg24(benchmark::State& state) { LoadLoop(state, 24, "load.jpg", SaveJpeg); }

BENCHMARK(SaveTifG4)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadTifG4)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveJpg24)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadJpg24)->Unit(benchmark::kMillisecond);

}  // namespace
