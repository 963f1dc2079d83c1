// Clean-up exports on a generated 300-dpi A4 scan (2480 x 3508): text lines,
// a dark scanner border on two sides, two punch holes on the left and a
// scatter of small specks; at 1 and 24 bits.
#include <benchmark/benchmark.h>

#include "lumenar/lumenar.h"
#include "synthetic_page.h"

namespace {

using lumenar::testing::PageHolder;
using lumenar::testing::SyntheticPage;

constexpr int kA4Width = 2480, kA4Height = 3508;

const SyntheticPage& ScanPage() {
    static const SyntheticPage page = [] {
        SyntheticPage p(kA4Width, kA4Height);
        p.AddTextLines(0.4, SyntheticPage::TextBlock{300, 250, kA4Width - 220, kA4Height - 250, 32, 80});
        p.FillRect(0, 0, 30, kA4Height, 20);  // scanner edges
        p.FillRect(0, kA4Height - 25, kA4Width, kA4Height, 20);
        p.FillDisc(120, 900, 45, 10);  // punch holes
        p.FillDisc(120, 2600, 45, 10);
        uint32_t state = 7;
        for (int i = 0; i < 400; ++i) {  // specks of 1 to 3 pixels
            state = state * 1664525u + 1013904223u;
            const int x = 60 + static_cast<int>((state >> 8) % (kA4Width - 120));
            state = state * 1664525u + 1013904223u;
            const int y = 60 + static_cast<int>((state >> 8) % (kA4Height - 120));
            const int k = 1 + static_cast<int>(state % 3);
            p.FillRect(x, y, x + k, y + k, 0);
        }
        return p;
    }();
    return page;
}

template <class Op>
void Run(benchmark::State& state, Op op) {
    PageHolder page(ScanPage().ToDib(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        auto result = op(page.get());
        benchmark::DoNotOptimize(result);
        if constexpr (std::is_pointer_v<decltype(result)>) GlobalFree(result);
    }
    state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}

void BM_RemoveBorder(benchmark::State& s) { Run(s, [](DibHandle h) { return RemoveBorder(h, 128, 0, 0); }); }
void BM_IsBlankPage(benchmark::State& s) { Run(s, [](DibHandle h) { return IsBlankPage(h, 128); }); }
void BM_CropContent(benchmark::State& s) {
    Run(s, [](DibHandle h) {
        PageRect r{};
        return Crop(h, &r, 2, 100);
    });
}
void BM_Denoise(benchmark::State& s) { Run(s, [](DibHandle h) { return Denoise(h, 3); }); }
void BM_RemoveHole(benchmark::State& s) {
    Run(s, [](DibHandle h) { return RemoveHole(h, TRUE, FALSE, TRUE, FALSE, 400, 2, 30, 30, 120, 0.65); });
}

BENCHMARK(BM_RemoveBorder)->Arg(1)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IsBlankPage)->Arg(1)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CropContent)->Arg(1)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Denoise)->Arg(1)->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveHole)->Arg(1)->Arg(24)->Unit(benchmark::kMillisecond);

}  // namespace
