// The barcode reader on generated A4 scans: one Code 128 or Code 39 symbol
// (0.33-mm modules) per page, turned by up to 5 degrees either way, at
// different places, with grain and specks; 8-bit grey pages and the same
// pages thresholded to 1 bit. Arguments: dpi, bits, format (128 or 39).
// Counters: read% (the right text), wrong (pages with any other text) and
// ms/page (decoding only, this thread's processor time, so that a loaded
// machine does not count). Aim: >= 99.5% read from 150 to 600 dpi, never a
// wrong text, <= 30 ms for a 300-dpi page.
#include <benchmark/benchmark.h>

#include <time.h>

#include "docketeer/store/barcode/barcode_reader.h"
#include "docketeer/store/barcode/testing/barcode_pages.h"

namespace {

using docketeer::barcode::BarcodeResults;
using docketeer::barcode::testing::BarcodeScan;

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void BM_ReadBarcodes(benchmark::State& state) {
    const int dpi = static_cast<int>(state.range(0));
    const int bits = static_cast<int>(state.range(1));
    const auto format = state.range(2) == 39 ? ZXing::BarcodeFormat::Code39 : ZXing::BarcodeFormat::Code128;
    const int pages = dpi >= 400 ? 10 : 20;
    const auto reader = docketeer::barcode::MakeBarcodeReader(docketeer::barcode::ReaderSettings{});
    int read = 0, wrong = 0, total = 0;
    double seconds = 0;
    for (auto _ : state) {
        for (int i = 0; i < pages; ++i) {
            state.PauseTiming();
            BarcodeScan s;
            s.format = format;
            s.text = docketeer::barcode::testing::BarcodeText(format, static_cast<uint32_t>(i));
            s.dpi = dpi;
            s.bits = bits;
            s.angleDeg = -5.0 + 10.0 * i / (pages - 1);
            s.widthMm = 210;
            s.heightMm = 297;
            s.xMm = 20 + (i * 37) % 100;
            s.yMm = 30 + (i * 53) % 220;
            s.seed = static_cast<uint32_t>(i + 1);
            DibHandle page = docketeer::barcode::testing::MakeBarcodeScan(s);
            state.ResumeTiming();
            const double start = ThreadSeconds();
            const BarcodeResults r = reader->Read(page);
            seconds += ThreadSeconds() - start;
            state.PauseTiming();
            bool right = false, other = false;
            for (const auto& b : r) (b.text == s.text ? right : other) = true;
            read += right;
            wrong += other;
            ++total;
            GlobalFree(page);
            state.ResumeTiming();
        }
    }
    state.counters["read%"] = 100.0 * read / total;
    state.counters["wrong"] = wrong;
    state.counters["ms/page"] = 1000.0 * seconds / total;
}

BENCHMARK(BM_ReadBarcodes)
    ->ArgsProduct({{150, 200, 300, 400, 600}, {1, 8}, {128, 39}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
