// JudgeColorMode and ConvertMode to 1 bit on a generated 300-dpi A4 page of
// 24 bits: off-white paper with lines of dark word blocks and a small red
// stamp, the kind of page the capture pipeline judges for every colour scan.
#include <cstdint>
#include <cstring>

#include "a4_bench.h"
#include "platform/dib/dib.h"

namespace {

using lumenar::bench::kA4Height;
using lumenar::bench::kA4Width;

DibHandle MakeScan() {
    BITMAPINFOHEADER proto{};
    proto.biWidth = kA4Width;
    proto.biHeight = kA4Height;
    proto.biBitCount = 24;
    proto.biXPelsPerMeter = proto.biYPelsPerMeter = 11811;
    DibHandle h = platform::AllocDib(proto, nullptr, 0);
    auto* block = static_cast<uint8_t*>(GlobalLock(h));
    uint8_t* bits = block + 40;
    const int64_t stride = platform::DibStride(24, kA4Width);
    uint32_t noise = 12345;
    for (int y = 0; y < kA4Height; ++y) {
        uint8_t* row = bits + y * stride;
        const int top = kA4Height - 1 - y;
        // Text lines every 50 rows, 30 rows high, between 200-pixel margins;
        // words of 40..120 pixels with 20-pixel gaps.
        const bool inLine = top >= 300 && top < kA4Height - 300 && (top % 50) < 30;
        for (int x = 0; x < kA4Width; ++x) {
            noise = noise * 1103515245u + 12345u;
            uint8_t v = static_cast<uint8_t>(240 + ((noise >> 16) & 7));
            if (inLine && x >= 200 && x < kA4Width - 200) {
                const int word = (x - 200) % (60 + (top / 50) % 60 + 20);
                if (word >= 20 && (x + top) % 3 != 0) v = static_cast<uint8_t>(20 + ((noise >> 20) & 15));
            }
            uint8_t* p = row + 3 * x;
            p[0] = p[1] = p[2] = v;
            // A 120-pixel red stamp near the top right.
            const int dx = x - 2100, dy = top - 250;
            if (dx * dx + dy * dy < 60 * 60 && dx * dx + dy * dy > 50 * 50) {
                p[0] = 40;
                p[1] = 40;
                p[2] = 210;
            }
        }
    }
    GlobalUnlock(h);
    return h;
}

/// The scan is made once; every benchmark times one export on it.
template <class Op>
void Run(benchmark::State& state, Op op) {
    static const DibHandle scan = MakeScan();
    lumenar::bench::RunOnPage(state, scan, op);
}

void BM_JudgeColorModeColourTest(benchmark::State& s) {
    Run(s, [](DibHandle h) { return JudgeColorMode(h, 5); });
}
void BM_JudgeColorModeGreyTest(benchmark::State& s) {
    Run(s, [](DibHandle h) { return JudgeColorMode(h, -1); });
}
void BM_ConvertModeTo1Bit(benchmark::State& s) {
    Run(s, [](DibHandle h) { return ConvertMode(h, 1, 128); });
}

BENCHMARK(BM_JudgeColorModeColourTest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JudgeColorModeGreyTest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertModeTo1Bit)->Unit(benchmark::kMillisecond);

}  // namespace
