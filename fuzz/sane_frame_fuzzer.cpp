// A SANE frame as any backend may send it: parameters in any combination,
// then the bytes in chunks of any size, ending early or with an error.
// Rules: a frame is either refused with a message or becomes a DIB of the
// frame's width, its depth mapped as the scanner documents, and as many rows
// as the frame declares (or, when it declares none, as it delivered).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "docketeer/store/capture/sane/sane_frame.h"
#include "fuzz/fuzz_support.h"
#include "platform/dib/dib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    SANE_Parameters p{};
    p.format = in.PickValueInArray({SANE_FRAME_GRAY, SANE_FRAME_RGB, SANE_FRAME_RED});
    p.last_frame = in.ConsumeBool() ? SANE_TRUE : SANE_FALSE;
    p.depth = in.PickValueInArray({1, 8, 16, 0});
    // Pages of up to 4096 x 2048 pixels: every size rule is met well below that.
    p.pixels_per_line = in.ConsumeIntegralInRange<SANE_Int>(-2, 4096);
    p.bytes_per_line = in.ConsumeIntegralInRange<SANE_Int>(-2, 3 * 4096 + 8);
    p.lines = in.ConsumeIntegralInRange<SANE_Int>(-1, 2048);
    const size_t chunk = in.ConsumeIntegralInRange<size_t>(1, 8192);
    const SANE_Status last = in.ConsumeBool() ? SANE_STATUS_EOF : SANE_STATUS_IO_ERROR;
    const std::vector<uint8_t> stream = in.ConsumeRemainingBytes<uint8_t>();

    size_t at = 0;
    size_t delivered = 0;
    auto read = [&](SANE_Byte* dst, SANE_Int max, SANE_Int* got) {
        *got = 0;
        if (at >= stream.size()) return last;
        const size_t n = std::min({chunk, static_cast<size_t>(max), stream.size() - at});
        std::memcpy(dst, stream.data() + at, n);
        at += n;
        delivered += n;
        *got = static_cast<SANE_Int>(n);
        return SANE_STATUS_GOOD;
    };
    std::atomic<bool> cancel{false};
    std::string error;
    DibHandle dib = docketeer::capture::FrameToDib(p, read, 300, 300, cancel, error);
    if (!dib) {
        if (error.empty()) fuzz::Broken("a refused frame has no message");
        return 0;
    }
    if (!error.empty()) fuzz::Broken("a frame taken with an error message");
    BITMAPINFOHEADER h{};
    {
        platform::ScopedGlobalLock lock(dib);
        if (lock.size() < sizeof h) fuzz::Broken("a frame DIB without a header");
        std::memcpy(&h, lock.get(), sizeof h);
    }
    GlobalFree(dib);
    const int bits = p.format == SANE_FRAME_RGB ? 24 : p.depth;
    if (h.biBitCount != bits) fuzz::Broken("a frame became a DIB of another depth");
    if (h.biWidth != p.pixels_per_line) fuzz::Broken("a frame became a DIB of another width");
    const size_t rows = p.lines > 0 ? static_cast<size_t>(p.lines) : delivered / static_cast<size_t>(p.bytes_per_line);
    if (static_cast<size_t>(h.biHeight) != rows) fuzz::Broken("a frame became a DIB of another height");
    return 0;
}
