// Geometry exports on a generated 300-dpi A4 page (2480 x 3508) at 1, 8 and
// 24 bits. The pages/s counter is the figure to watch.
#include <cstring>
#include <random>

#include "a4_bench.h"
#include "page_builder.h"

namespace {

using lumenar::bench::kA4Height;
using lumenar::bench::kA4Width;
using lumenar::testing::PageHolder;

// Text-like content: dark strokes on light paper, so no operation meets a
// flat page.
DibHandle A4Page(int bits) {
    DibHandle h = lumenar::testing::MakePage(bits, kA4Width, kA4Height);
    uint8_t* p = lumenar::testing::Lock(h);
    BITMAPINFOHEADER hdr;
    std::memcpy(&hdr, p, sizeof hdr);
    uint8_t* rows = p + platform::DibPixelOffset(hdr);
    const int64_t stride = platform::DibStride(bits, kA4Width);
    // The fixed seed gives the same page on every run, so timings can be compared between runs.
    std::mt19937 rng(7);
    for (int y = 0; y < kA4Height; ++y) {
        uint8_t* r = rows + y * stride;
        // Rows alternate in bands of 40: rows 0 to 39 carry strokes, rows 40 to 79 are blank, and
        // so on.
        const bool textLine = (y / 40) % 2 == 0;
        // The loop fills bytes, not pixels, padding included, so at 24 bits the three channels of
        // a pixel vary independently.
        for (int64_t i = 0; i < stride; ++i) {
            const unsigned v = rng();
            // Shift binds tighter than &, so this is v & (v >> 8), which leaves about one bit in
            // four set.
            r[i] = bits == 1 ? static_cast<uint8_t>(textLine ? (v & v >> 8) : 0xFF)
                             : static_cast<uint8_t>(textLine && (v & 7) == 0 ? 20 : 235);
        }
    }
    GlobalUnlock(h);
    return h;
}

template <class Op>
void Run(benchmark::State& state, Op op) {
    // Building the page here keeps it outside the timed loop.
    PageHolder page(A4Page(static_cast<int>(state.range(0))));
    // RunOnPage frees each handle op returns and passes the same page again, so op must return a
    // new block and leave its input intact.
    lumenar::bench::RunOnPage(state, page, op);
}

void BM_RotateExpand90(benchmark::State& s) {
    Run(s, [](DibHandle h) { return RotateExpand(h, 90, 0, 0, 0); });
}
void BM_RotateSmallAngle(benchmark::State& s) {
    Run(s, [](DibHandle h) { return Rotate(h, 0.7, kA4Width / 2, kA4Height / 2, 1); });
}
void BM_Thumbnail(benchmark::State& s) {
    Run(s, [](DibHandle h) { return Thumbnail(h, 200, 200); });
}
void BM_Mirror(benchmark::State& s) {
    Run(s, [](DibHandle h) { return Mirror(h); });
}
void BM_Combine(benchmark::State& s) {
    Run(s, [](DibHandle h) { return Combine(h, h, TRUE); });
}

// Arg is the bit depth that Run reads through state.range(0).
BENCHMARK(BM_RotateExpand90)->Arg(1)->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RotateSmallAngle)->Arg(1)->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Thumbnail)->Arg(1)->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mirror)->Arg(1)->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Combine)->Arg(1)->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond);

}  // namespace
