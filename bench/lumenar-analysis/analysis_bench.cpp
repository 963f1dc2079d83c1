// Analysis exports on a generated 300-dpi A4 text page (2480 x 3508) turned
// by 2.3 degrees, at 1 and 24 bits (8 and 32 for comparison). GetObliquity
// on the 1-bit page is the figure to watch (aim: under 10 ms on one core).
#include "a4_bench.h"

namespace {

using lumenar::bench::kA4Height;
using lumenar::bench::kA4Width;
using lumenar::testing::PageHolder;
using lumenar::testing::SyntheticPage;

const SyntheticPage& TextPage() {
    static const SyntheticPage page = [] {
        SyntheticPage p(kA4Width, kA4Height);
        p.AddTextLines(2.3, SyntheticPage::TextBlock{220, 220, kA4Width - 220, kA4Height - 220, 32, 80});
        return p;
    }();
    return page;
}

template <class Op>
void Run(benchmark::State& state, Op op) {
    PageHolder page(TextPage().ToDib(static_cast<int>(state.range(0))));
    lumenar::bench::RunOnPage(state, page, op);
}

void BM_GetObliquity(benchmark::State& s) {
    Run(s, [](DibHandle h) { return GetObliquity(h); });
}
void BM_GetBinaryThresholdByRidCal(benchmark::State& s) {
    Run(s, [](DibHandle h) { return GetBinaryThresholdByRidCal(h); });
}
void BM_GetBinaryThresholdByOtsu(benchmark::State& s) {
    Run(s, [](DibHandle h) { return GetBinaryThresholdByOtsu(h); });
}

BENCHMARK(BM_GetObliquity)->Arg(1)->Arg(8)->Arg(24)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetBinaryThresholdByRidCal)->Arg(1)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetBinaryThresholdByOtsu)->Arg(1)->Arg(24)->Unit(benchmark::kMillisecond);

}  // namespace
