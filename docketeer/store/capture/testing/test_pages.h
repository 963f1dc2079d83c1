// Generated pages for the capture and barcode tests and benchmarks: white
// pages of a given depth with black boxes and text-like lines drawn on them,
// addressed in displayed pixels (row 0 on top).
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/dib/dib.h"

namespace docketeer::capture::testing {

/// A white page; 1-bit pages have entry 0 black and entry 1 white.
inline DibHandle MakePage(int width, int height, int bits, int dpi = 300) {
    BITMAPINFOHEADER h{};
    h.biWidth = width;
    h.biHeight = height;
    h.biBitCount = static_cast<WORD>(bits);
    h.biPlanes = 1;
    h.biXPelsPerMeter = h.biYPelsPerMeter = platform::DpiToPpm(dpi);
    RGBQUAD pal[256];
    const uint32_t entries = platform::StandardPalette(bits, pal);
    DibHandle d = platform::AllocDib(h, pal, entries, false);
    platform::ScopedGlobalLock lock(d);
    auto* p = static_cast<uint8_t*>(lock.get());
    std::memset(p + platform::DibPixelOffset(*reinterpret_cast<BITMAPINFOHEADER*>(p)), 0xFF,
                static_cast<size_t>(platform::DibStride(bits, width)) * height);
    return d;
}

/// Paints the box [x0, x1) x [y0, y1) black (or the given grey / BGR colour).
inline void FillBox(DibHandle d, int x0, int y0, int x1, int y1, uint8_t b = 0, uint8_t g = 0, uint8_t r = 0) {
    platform::ScopedGlobalLock lock(d);
    platform::DibView v;
    v.Open(lock.get(), lock.size());
    auto* bits = const_cast<uint8_t*>(v.bits);
    for (int y = y0 < 0 ? 0 : y0; y < y1 && y < v.height; ++y) {
        uint8_t* row = bits + static_cast<size_t>(v.height - 1 - y) * v.stride;
        for (int x = x0 < 0 ? 0 : x0; x < x1 && x < v.width; ++x) {
            switch (v.bitCount) {
                case 1: {
                    const uint8_t m = uint8_t(0x80 >> (x & 7));
                    if (b < 128)
                        row[x >> 3] &= uint8_t(~m);
                    else
                        row[x >> 3] |= m;
                    break;
                }
                case 8:
                    row[x] = b;
                    break;
                case 24:
                    row[3 * x] = b;
                    row[3 * x + 1] = g;
                    row[3 * x + 2] = r;
                    break;
                case 32:
                    row[4 * x] = b;
                    row[4 * x + 1] = g;
                    row[4 * x + 2] = r;
                    break;
            }
        }
    }
}

/// Rows of short dark strokes over the middle of the page, like lines of text.
inline void DrawTextLines(DibHandle d, int width, int height, int lineEvery = 60) {
    for (int y = height / 8; y + 20 < height * 7 / 8; y += lineEvery)
        for (int x = width / 10; x + 30 < width * 9 / 10; x += 45) FillBox(d, x, y, x + 30, y + 20);
}

}  // namespace docketeer::capture::testing
