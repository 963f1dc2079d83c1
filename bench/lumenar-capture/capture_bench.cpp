// The per-page capture sequence as the capture pipeline runs it on every
// scanned page: dark borders cut off, the blank test, auto-crop to the
// content, then deskew (angle measured, page turned back about its centre
// with linear interpolation). Generated 300-dpi A4 scans at 1 and 24 bits.
// Aims on one quiet core: at most 6 ms for a 1-bit page, 35 ms for 24 bits.
// The ms/<step> counters split each page's time between the steps; each page
// reuses the memory the previous one let go, as in a scanning session.
#include <chrono>

#include "a4_bench.h"

namespace {

using lumenar::testing::PageHolder;
using Clock = std::chrono::steady_clock;

constexpr int kBorderLevel = 128;
constexpr int kInkLevel = 128;
constexpr int kCropMargin = 20;

void BM_CaptureSequence(benchmark::State& state) {
    static const lumenar::testing::SyntheticPage scan = lumenar::bench::A4Scan(1.2);
    PageHolder page(scan.ToDib(static_cast<int>(state.range(0))));
    double seconds[5] = {};
    const char* const names[5] = {"ms/border", "ms/blank", "ms/crop", "ms/angle", "ms/rotate"};
    for (auto _ : state) {
        Clock::time_point t = Clock::now();
        auto lap = [&](int step) {
            const Clock::time_point now = Clock::now();
            seconds[step] += std::chrono::duration<double>(now - t).count();
            t = now;
        };
        // Each step's result replaces the page, as the pipeline keeps only
        // the latest version of a page.
        PageHolder current(RemoveBorder(page, kBorderLevel, 0, 0));
        lap(0);
        const int32_t ink = IsBlankPage(current, kInkLevel);
        benchmark::DoNotOptimize(ink);
        lap(1);
        PageRect kept{};
        current.reset(Crop(current, &kept, 2, kCropMargin));
        lap(2);
        const double angle = GetObliquity(current);
        lap(3);
        const BITMAPINFOHEADER hdr = lumenar::testing::Header(current);
        current.reset(Rotate(current, -angle, hdr.biWidth / 2, hdr.biHeight / 2, 1));
        benchmark::DoNotOptimize(current.get());
        lap(4);
        if (!current) state.SkipWithError("a step failed");
    }
    for (int i = 0; i < 5; ++i)
        state.counters[names[i]] = 1000.0 * seconds[i] / static_cast<double>(state.iterations());
    state.counters["pages/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_CaptureSequence)->Arg(1)->Arg(24)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
