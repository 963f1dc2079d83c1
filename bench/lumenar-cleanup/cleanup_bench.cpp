// Clean-up exports on a generated 300-dpi A4 scan (2480 x 3508): text lines,
// a dark scanner border on two sides, two punch holes on the left and a
// scatter of small specks; at 1 and 24 bits.
#include "a4_bench.h"

namespace {

using lumenar::testing::PageHolder;

template <class Op>
void Run(benchmark::State& state, Op op) {
    static const lumenar::testing::SyntheticPage scan = lumenar::bench::A4Scan(0.4);
    PageHolder page(scan.ToDib(static_cast<int>(state.range(0))));
    lumenar::bench::RunOnPage(state, page, op);
}

void BM_RemoveBorder(benchmark::State& s) {
    Run(s, [](DibHandle h) { return RemoveBorder(h, 128, 0, 0); });
}
void BM_IsBlankPage(benchmark::State& s) {
    Run(s, [](DibHandle h) { return IsBlankPage(h, 128); });
}
void BM_CropContent(benchmark::State& s) {
    Run(s, [](DibHandle h) {
        PageRect r{};
        return Crop(h, &r, 2, 100);
    });
}
void BM_Denoise(benchmark::State& s) {
    Run(s, [](DibHandle h) { return Denoise(h, 3); });
}
void BM_RemoveHole(benchmark::State& s) {
    Run(s, [](DibHandle h) { return RemoveHole(h, TRUE, FALSE, TRUE, FALSE, 400, 2, 30, 30, 120, 0.65); });
}

// Stroke weight: a 5-pixel and a 21-pixel window (the filters' cost no
// longer grows with the window).
void BM_TextEffect(benchmark::State& s) {
    const int strength = static_cast<int>(s.range(1));
    Run(s, [strength](DibHandle h) { return TextEffect(h, strength); });
}

BENCHMARK(BM_RemoveBorder)->Arg(1)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IsBlankPage)->Arg(1)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CropContent)->Arg(1)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Denoise)->Arg(1)->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveHole)->Arg(1)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextEffect)->Args({1, 4})->Args({8, 4})->Args({8, 20})->Unit(benchmark::kMillisecond);

}  // namespace
