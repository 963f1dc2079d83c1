#include "docketeer/store/capture/sane/sane_frame.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/dib/dib.h"

namespace docketeer::capture {

std::string StatusText(SANE_Status st, const std::string& words) {
    return std::string("扫描出错: ") + (words.empty() ? sane_strstatus(st) : words);
}

namespace {

constexpr const char* kMsgCutShort = "扫描中断，图像不完整";

// Reads a frame to its end, handing each whole line to `take` with its
// number from the top. The lines read; -1 with `error` set when a read
// failed, -1 with `error` empty when `cancel` was set meanwhile.
int64_t ReadLines(const FrameRead& read, size_t lineBytes, const std::atomic<bool>& cancel, std::string& error,
                  const std::function<void(const uint8_t* line, int64_t y)>& take) {
    std::vector<uint8_t> buf(64 * 1024);
    std::vector<uint8_t> line(lineBytes);
    size_t filled = 0;
    int64_t y = 0;
    for (bool answered = false;; answered = true) {
        // Dropped only once the device has answered a read of the frame:
        // SANE's test device ends its reader thread outright on a cancel,
        // and one ended while it is still setting up hangs the device.
        if (cancel && answered) {
            error.clear();
            return -1;
        }
        SANE_Int got = 0;
        const SANE_Status st = read(buf.data(), static_cast<SANE_Int>(buf.size()), &got);
        if (st == SANE_STATUS_EOF) return y;
        if (st != SANE_STATUS_GOOD) {
            error = StatusText(st);
            return -1;
        }
        for (SANE_Int i = 0; i < got;) {
            const size_t n = std::min(lineBytes - filled, static_cast<size_t>(got - i));
            std::memcpy(line.data() + filled, buf.data() + i, n);
            filled += n;
            i += static_cast<SANE_Int>(n);
            if (filled < lineBytes) continue;
            filled = 0;
            take(line.data(), y++);
        }
    }
}

int Channel(SANE_Frame f) {
    switch (f) {
        case SANE_FRAME_RED:
            return 0;
        case SANE_FRAME_GREEN:
            return 1;
        case SANE_FRAME_BLUE:
            return 2;
        default:
            return -1;
    }
}

// A three-pass sheet: one frame for each colour, 8 bits a sample, each of
// the same size, in the device's order; together one 24-bit page.
DibHandle ThreePassToDib(SANE_Parameters p, const FrameRead& read, const NextFrame& next, double xDpi, double yDpi,
                         const std::atomic<bool>& cancel, std::string& error) {
    const int width = p.pixels_per_line;
    std::vector<uint8_t> planes[3];
    int64_t height = -1;
    for (;;) {
        const int c = Channel(p.format);
        if (c < 0 || p.depth != 8 || width <= 0 || width > platform::kMaxDibSide || p.pixels_per_line != width ||
            p.bytes_per_line < width || p.lines > platform::kMaxDibSide || !planes[c].empty() ||
            (!p.last_frame && !next)) {
            error = kMsgBadFrame;
            return nullptr;
        }
        std::vector<uint8_t>& plane = planes[c];
        if (p.lines > 0) plane.reserve(static_cast<size_t>(width) * static_cast<size_t>(p.lines));
        const int64_t lines =
            ReadLines(read, static_cast<size_t>(p.bytes_per_line), cancel, error, [&](const uint8_t* line, int64_t y) {
                if (p.lines <= 0 || y < p.lines) plane.insert(plane.end(), line, line + width);
            });
        if (lines < 0) return nullptr;
        const int64_t rows = p.lines > 0 ? std::min<int64_t>(lines, p.lines) : lines;
        if (rows == 0 || (p.lines > 0 && rows < p.lines)) {
            error = kMsgCutShort;
            return nullptr;
        }
        if (height >= 0 && rows != height) {
            error = kMsgBadFrame;
            return nullptr;
        }
        height = rows;
        if (p.last_frame) break;
        if (cancel) {
            error.clear();
            return nullptr;
        }
        const SANE_Status st = next(&p);
        if (st != SANE_STATUS_GOOD) {
            error = StatusText(st);
            return nullptr;
        }
    }
    if (planes[0].empty() || planes[1].empty() || planes[2].empty()) {
        error = kMsgBadFrame;
        return nullptr;
    }
    BITMAPINFOHEADER hdr{};
    hdr.biWidth = width;
    hdr.biHeight = static_cast<LONG>(height);
    hdr.biBitCount = 24;
    hdr.biPlanes = 1;
    hdr.biXPelsPerMeter = platform::DpiToPpm(xDpi);
    hdr.biYPelsPerMeter = platform::DpiToPpm(yDpi);
    platform::ScopedGlobal dib(platform::AllocDib(hdr, nullptr, 0, false));
    if (!dib) {
        error = "内存不足";
        return nullptr;
    }
    platform::ScopedGlobalLock lock(dib.get());
    uint8_t* pixels = static_cast<uint8_t*>(lock.get()) + 40;
    const int64_t stride = platform::DibStride(24, width);
    for (int64_t y = 0; y < height; ++y) {
        uint8_t* dst = pixels + (height - 1 - y) * stride;
        std::memset(dst + 3 * static_cast<size_t>(width), 0, static_cast<size_t>(stride) - 3 * width);
        const size_t at = static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int x = 0; x < width; ++x) {
            dst[3 * x] = planes[2][at + x];
            dst[3 * x + 1] = planes[1][at + x];
            dst[3 * x + 2] = planes[0][at + x];
        }
    }
    return dib.release();
}

}  // namespace

DibHandle FrameToDib(const SANE_Parameters& p, const FrameRead& read, double xDpi, double yDpi,
                     const std::atomic<bool>& cancel, std::string& error, const NextFrame& next) {
    if (Channel(p.format) >= 0) return ThreePassToDib(p, read, next, xDpi, yDpi, cancel, error);
    int bits = 0;
    if (p.format == SANE_FRAME_GRAY && p.depth == 1)
        bits = 1;
    else if (p.format == SANE_FRAME_GRAY && p.depth == 8)
        bits = 8;
    else if (p.format == SANE_FRAME_RGB && p.depth == 8)
        bits = 24;
    if (bits == 0 || !p.last_frame || p.pixels_per_line <= 0 || p.bytes_per_line <= 0) {
        error = kMsgBadFrame;
        return nullptr;
    }
    const int width = p.pixels_per_line;
    const size_t lineBytes = static_cast<size_t>(p.bytes_per_line);
    const size_t need = bits == 1 ? (static_cast<size_t>(width) + 7) / 8 : static_cast<size_t>(width) * bits / 8;
    if (lineBytes < need) {
        error = kMsgBadFrame;
        return nullptr;
    }

    // Rows as they come; with a known height they go straight into the DIB.
    std::vector<uint8_t> rows;
    const int knownHeight = p.lines > 0 ? p.lines : 0;

    BITMAPINFOHEADER hdr{};
    hdr.biWidth = width;
    hdr.biBitCount = static_cast<WORD>(bits);
    hdr.biPlanes = 1;
    hdr.biXPelsPerMeter = platform::DpiToPpm(xDpi);
    hdr.biYPelsPerMeter = platform::DpiToPpm(yDpi);
    RGBQUAD pal[256];
    const uint32_t entries = platform::StandardPalette(bits, pal);
    platform::ScopedGlobal dib;
    uint8_t* pixels = nullptr;
    int64_t stride = platform::DibStride(bits, width);
    if (knownHeight) {
        hdr.biHeight = knownHeight;
        dib.reset(platform::AllocDib(hdr, pal, entries, false));
        if (!dib) {
            error = "内存不足";
            return nullptr;
        }
        pixels = static_cast<uint8_t*>(GlobalLock(dib.get())) + 40 + 4 * entries;
    }
    // Each row is written whole, its padding too: the rows are not zeroed first.
    const size_t rowBytes = bits == 24 ? static_cast<size_t>(width) * 3 : need;
    auto put = [&](const uint8_t* src, uint8_t* dst) {
        std::memset(dst + rowBytes, 0, static_cast<size_t>(stride) - rowBytes);
        switch (bits) {
            case 1:  // SANE: 1 is black; ours: entry 0 is black
                for (size_t i = 0; i < need; ++i) dst[i] = static_cast<uint8_t>(~src[i]);
                break;
            case 8:
                std::memcpy(dst, src, need);
                break;
            default:
                for (int x = 0; x < width; ++x) {
                    dst[3 * x] = src[3 * x + 2];
                    dst[3 * x + 1] = src[3 * x + 1];
                    dst[3 * x + 2] = src[3 * x];
                }
        }
    };
    const int64_t y = ReadLines(read, lineBytes, cancel, error, [&](const uint8_t* line, int64_t row) {
        if (!knownHeight)
            rows.insert(rows.end(), line, line + lineBytes);
        else if (row < knownHeight)
            put(line, pixels + static_cast<size_t>(knownHeight - 1 - row) * stride);
    });
    if (pixels) GlobalUnlock(dib.get());
    if (y < 0) return nullptr;
    if (knownHeight ? y < knownHeight : y == 0) {
        // A frame cut short (device gone mid-page) is not a page.
        error = kMsgCutShort;
        return nullptr;
    }
    if (!knownHeight) {
        hdr.biHeight = static_cast<LONG>(y);
        dib.reset(platform::AllocDib(hdr, pal, entries, false));
        if (!dib) {
            error = "内存不足";
            return nullptr;
        }
        uint8_t* px = static_cast<uint8_t*>(GlobalLock(dib.get())) + 40 + 4 * entries;
        for (int64_t r = 0; r < y; ++r) put(rows.data() + r * lineBytes, px + static_cast<size_t>(y - 1 - r) * stride);
        GlobalUnlock(dib.get());
    }
    return dib.release();
}

}  // namespace docketeer::capture
