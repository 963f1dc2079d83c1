// JudgeColorMode and ConvertMode to 1 bit on a generated 300-dpi A4 page of
// 24 bits: off-white paper with lines of dark word blocks and a small red
// stamp, the kind of page the capture pipeline judges for every colour scan.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "lumenar/lumenar.h"
#include "platform/dib/dib.h"

namespace {

constexpr int kA4Width = 2480;
constexpr int kA4Height = 3508;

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
                if (word >= 20 && (x + top) % 3 != 0)
                    v = static_cast<uint8_t>(20 + ((noise >> 20) & 15));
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

class A4Scan : public benchmark::Fixture {
  public:
    void SetUp(const benchmark::State&) override {
        if (page_ == nullptr) page_ = MakeScan();
    }
    void TearDown(const benchmark::State&) override {}
    static DibHandle page_;
};
DibHandle A4Scan::page_ = nullptr;

BENCHMARK_DEFINE_F(A4Scan, JudgeColorModeColourTest)(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(JudgeColorMode(page_, 5));
}
BENCHMARK_REGISTER_F(A4Scan, JudgeColorModeColourTest)->Unit(benchmark::kMillisecond);

BENCHMARK_DEFINE_F(A4Scan, JudgeColorModeGreyTest)(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(JudgeColorMode(page_, -1));
}
BENCHMARK_REGISTER_F(A4Scan, JudgeColorModeGreyTest)->Unit(benchmark::kMillisecond);

BENCHMARK_DEFINE_F(A4Scan, ConvertModeTo1Bit)(benchmark::State& state) {
    for (auto _ : state) {
        DibHandle out = ConvertMode(page_, 1, 128);
        benchmark::DoNotOptimize(out);
        GlobalFree(out);
    }
}
BENCHMARK_REGISTER_F(A4Scan, ConvertModeTo1Bit)->Unit(benchmark::kMillisecond);

}  // namespace
