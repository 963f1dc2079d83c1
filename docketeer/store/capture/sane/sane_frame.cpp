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

constexpr const char* kMsgNoMemory = "内存不足";

// The bytes after each row's pixels, which the rows as read leave as the
// memory held them: a saved page would carry them.
void ZeroRowEnds(uint8_t* pixels, int rows, int64_t stride, size_t used) {
    for (int r = 0; r < rows; ++r) std::memset(pixels + r * stride + used, 0, static_cast<size_t>(stride) - used);
}

}  // namespace

DibHandle FrameToDib(const SANE_Parameters& p, const FrameRead& read, double xDpi, double yDpi,
                     const std::atomic<bool>& cancel, std::string& error) {
    SANE_Status st = SANE_STATUS_GOOD;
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
    std::vector<uint8_t> buf(64 * 1024);
    std::vector<uint8_t> line(lineBytes);
    size_t filled = 0;
    int y = 0;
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
            error = kMsgNoMemory;
            return nullptr;
        }
        pixels = static_cast<uint8_t*>(GlobalLock(dib.get())) + 40 + 4 * entries;
    }
    auto put = [&](const uint8_t* src, uint8_t* dst) {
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
    for (bool answered = false;; answered = true) {
        // Dropped only once the device has answered a read of the frame:
        // SANE's test device ends its reader thread outright on a cancel,
        // and one ended while it is still setting up hangs the device.
        if (cancel && answered) {
            error.clear();
            if (pixels) GlobalUnlock(dib.get());
            return nullptr;
        }
        SANE_Int got = 0;
        st = read(buf.data(), static_cast<SANE_Int>(buf.size()), &got);
        if (st == SANE_STATUS_EOF) break;
        if (st != SANE_STATUS_GOOD) {
            error = StatusText(st);
            if (pixels) GlobalUnlock(dib.get());
            return nullptr;
        }
        for (SANE_Int i = 0; i < got;) {
            const size_t take = std::min(lineBytes - filled, static_cast<size_t>(got - i));
            std::memcpy(line.data() + filled, buf.data() + i, take);
            filled += take;
            i += static_cast<SANE_Int>(take);
            if (filled < lineBytes) continue;
            filled = 0;
            if (knownHeight) {
                if (y < knownHeight) put(line.data(), pixels + static_cast<size_t>(knownHeight - 1 - y) * stride);
            } else {
                rows.insert(rows.end(), line.begin(), line.end());
            }
            ++y;
        }
    }
    if (pixels) {
        // Once the frame is read: the reads keep their pace, which SANE's
        // test device, ending its reader thread asynchronously, is sensitive to.
        ZeroRowEnds(pixels, knownHeight, stride, need);
        GlobalUnlock(dib.get());
    }
    if (knownHeight ? y < knownHeight : y == 0) {
        // A frame cut short (device gone mid-page) is not a page.
        error = "扫描中断，图像不完整";
        return nullptr;
    }
    if (!knownHeight) {
        hdr.biHeight = y;
        dib.reset(platform::AllocDib(hdr, pal, entries, false));
        if (!dib) {
            error = kMsgNoMemory;
            return nullptr;
        }
        uint8_t* px = static_cast<uint8_t*>(GlobalLock(dib.get())) + 40 + 4 * entries;
        for (int r = 0; r < y; ++r) put(rows.data() + r * lineBytes, px + static_cast<size_t>(y - 1 - r) * stride);
        ZeroRowEnds(px, y, stride, need);
        GlobalUnlock(dib.get());
    }
    return dib.release();
}

bool IsThreePassFrame(SANE_Frame format) {
    return format == SANE_FRAME_RED || format == SANE_FRAME_GREEN || format == SANE_FRAME_BLUE;
}

DibHandle ThreePassToDib(const SANE_Parameters& first, const FrameRead& read, const NextFrame& next, double xDpi,
                         double yDpi, const std::atomic<bool>& cancel, std::string& error) {
    // Each colour is read as a grey frame through the one-frame reader, and
    // kept by its place in a BGR pixel.
    platform::ScopedGlobal planes[3];
    SANE_Parameters p = first;
    for (;;) {
        const int at = p.format == SANE_FRAME_BLUE ? 0 : p.format == SANE_FRAME_GREEN ? 1 : 2;
        if (!IsThreePassFrame(p.format) || p.depth != 8 || planes[at]) {
            error = kMsgBadFrame;
            return nullptr;
        }
        SANE_Parameters grey = p;
        grey.format = SANE_FRAME_GRAY;
        grey.last_frame = SANE_TRUE;
        planes[at].reset(FrameToDib(grey, read, xDpi, yDpi, cancel, error));
        if (!planes[at]) return nullptr;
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
    platform::ScopedGlobalLock b(planes[0].get()), g(planes[1].get()), r(planes[2].get());
    platform::DibView v[3];
    if (!v[0].Open(b.get(), b.size()) || !v[1].Open(g.get(), g.size()) || !v[2].Open(r.get(), r.size()) ||
        v[1].width != v[0].width || v[2].width != v[0].width || v[1].height != v[0].height ||
        v[2].height != v[0].height) {
        error = kMsgBadFrame;  // a colour missing, or frames of two sizes
        return nullptr;
    }
    const int width = v[0].width, height = v[0].height;
    BITMAPINFOHEADER hdr = *v[0].header;  // its size and resolution
    hdr.biBitCount = 24;
    platform::ScopedGlobal dib(platform::AllocDib(hdr, nullptr, 0, false));
    if (!dib) {
        error = kMsgNoMemory;
        return nullptr;
    }
    platform::ScopedGlobalLock lock(dib.get());
    auto* pixels = static_cast<uint8_t*>(lock.get()) + 40;
    const int64_t stride = platform::DibStride(24, width);
    for (int y = 0; y < height; ++y) {
        uint8_t* dst = pixels + y * stride;
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) dst[3 * x + c] = v[c].Row(y)[x];
    }
    ZeroRowEnds(pixels, height, stride, 3 * static_cast<size_t>(width));
    return dib.release();
}

}  // namespace docketeer::capture
