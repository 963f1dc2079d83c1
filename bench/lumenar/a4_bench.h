// Shared by the Lumenar benchmarks: the 300-dpi A4 page size, the generated
// capture scan and the loop that times one export on a page.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <type_traits>

#include "lumenar/lumenar.h"
#include "synthetic_page.h"

namespace lumenar::bench {

constexpr int kA4Width = 2480, kA4Height = 3508;

/// A 300-dpi A4 scan as it leaves the scanner: text lines turned by
/// `angle` degrees, a dark scanner border on two sides, two punch holes on
/// the left and a scatter of small specks.
inline testing::SyntheticPage A4Scan(double angle) {
    testing::SyntheticPage p(kA4Width, kA4Height);
    p.AddTextLines(angle, testing::SyntheticPage::TextBlock{300, 250, kA4Width - 220, kA4Height - 250, 32, 80});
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
}

/// Times op(page) and reports pages/s; handles op returns are freed.
template <class Op>
void RunOnPage(benchmark::State& state, DibHandle page, Op op) {
    for (auto _ : state) {
        auto result = op(page);
        benchmark::DoNotOptimize(result);
        if constexpr (std::is_pointer_v<decltype(result)>) GlobalFree(result);
    }
    state.counters["pages/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace lumenar::bench
