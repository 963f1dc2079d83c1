// Pages and files made in code for the image file tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>

#include "platform/dib/dib.h"

namespace docketeer::imageio::testing {

namespace fs = std::filesystem;

enum class Pal { kNone, kDarkFirst, kBrightFirst, kGrey, kColour };

/// A deterministic value for the 16x16 cell holding (x, y); cells keep JPEG's
/// blocks flat so lossy round trips stay close.
inline uint32_t Cell(int x, int y, uint32_t salt) {
    uint32_t v = static_cast<uint32_t>(x / 16) * 73856093u ^ static_cast<uint32_t>(y / 16) * 19349663u ^ salt;
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    return v ^ (v >> 15);
}

inline std::vector<RGBQUAD> MakePalette(int bits, Pal pal) {
    const uint32_t n = 1u << bits;
    std::vector<RGBQUAD> p(n);
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t v = static_cast<uint8_t>(n > 1 ? i * 255 / (n - 1) : 0);
        if (pal == Pal::kBrightFirst) v = static_cast<uint8_t>(255 - v);
        p[i] = RGBQUAD{v, v, v, 0};
        if (pal == Pal::kColour)
            p[i] = RGBQUAD{static_cast<uint8_t>(Cell(i * 16, 0, 1)), static_cast<uint8_t>(Cell(i * 16, 0, 2)),
                           static_cast<uint8_t>(Cell(i * 16, 0, 3)), 0};
    }
    return p;
}

/// A page of the given depth filled with a cell pattern; the caller frees it.
inline DibHandle MakePage(int width, int height, int bits, Pal pal) {
    BITMAPINFOHEADER h{};
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bits);
    const std::vector<RGBQUAD> palette = bits <= 8 ? MakePalette(bits, pal) : std::vector<RGBQUAD>{};
    DibHandle dib = platform::AllocDib(h, palette.data(), static_cast<uint32_t>(palette.size()));
    platform::ScopedGlobalLock lock(dib);
    platform::DibView v;
    v.Open(lock.get(), lock.size());
    auto* bitsOut = const_cast<uint8_t*>(v.bits);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bitsOut + static_cast<size_t>(v.stride) * y;
        for (int x = 0; x < width; ++x) {
            const uint32_t c = Cell(x, y, static_cast<uint32_t>(bits));
            switch (bits) {
                case 1:
                    if (c & 1) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
                    break;
                case 4:
                    row[x >> 1] |= static_cast<uint8_t>((x & 1) ? (c & 15) : (c & 15) << 4);
                    break;
                case 8:
                    row[x] = static_cast<uint8_t>(c);
                    break;
                default: {
                    uint8_t* p = row + x * (bits / 8);
                    p[0] = static_cast<uint8_t>(c);
                    p[1] = static_cast<uint8_t>(c >> 8);
                    p[2] = static_cast<uint8_t>(c >> 16);
                    if (bits == 32) p[3] = static_cast<uint8_t>(c >> 24);
                }
            }
        }
    }
    return dib;
}

/// The colour shown at (x, y) counted from the top row, as blue, green, red.
inline RGBQUAD Shown(const platform::DibView& v, int x, int topY) {
    const uint8_t* row = v.Row(v.height - 1 - topY);
    uint32_t i = 0;
    switch (v.bitCount) {
        case 1:
            i = (row[x >> 3] >> (7 - (x & 7))) & 1;
            break;
        case 4:
            i = (x & 1) ? (row[x >> 1] & 15) : (row[x >> 1] >> 4);
            break;
        case 8:
            i = row[x];
            break;
        default: {
            const uint8_t* p = row + x * (v.bitCount / 8);
            return RGBQUAD{p[0], p[1], p[2], 0};
        }
    }
    return i < v.paletteEntries ? v.palette[i] : RGBQUAD{0, 0, 0, 0};
}

struct Difference {
    int maxError = 0;
    double meanError = 0;
    bool sameSize = false;
};

/// How far the shown colours of two pages lie apart.
inline Difference Compare(DibHandle a, DibHandle b) {
    platform::ScopedGlobalLock la(a), lb(b);
    platform::DibView va, vb;
    Difference d;
    if (!va.Open(la.get(), la.size()) || !vb.Open(lb.get(), lb.size())) return d;
    d.sameSize = va.width == vb.width && va.height == vb.height;
    if (!d.sameSize) return d;
    uint64_t sum = 0;
    for (int y = 0; y < va.height; ++y)
        for (int x = 0; x < va.width; ++x) {
            const RGBQUAD p = Shown(va, x, y), q = Shown(vb, x, y);
            for (int e :
                 {std::abs(p.rgbBlue - q.rgbBlue), std::abs(p.rgbGreen - q.rgbGreen), std::abs(p.rgbRed - q.rgbRed)}) {
                d.maxError = std::max(d.maxError, e);
                sum += static_cast<uint64_t>(e);
            }
        }
    d.meanError = static_cast<double>(sum) / (3.0 * va.width * va.height);
    return d;
}

inline int BitCountOf(DibHandle dib) {
    platform::ScopedGlobalLock l(dib);
    return static_cast<const BITMAPINFOHEADER*>(l.get())->biBitCount;
}

inline std::vector<uint8_t> ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

/// A little-endian baseline TIFF with one strip of `data` and the given tags.
struct TiffTag {
    uint16_t tag;
    uint16_t type;  // 3 SHORT, 4 LONG
    uint32_t value;
};
inline std::vector<uint8_t> HandMadeTiff(std::vector<TiffTag> tags, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> f = {'I', 'I', 42, 0};
    auto put32 = [&f](uint32_t v) {
        for (int i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto put16 = [&f](uint16_t v) {
        f.push_back(static_cast<uint8_t>(v));
        f.push_back(static_cast<uint8_t>(v >> 8));
    };
    const uint32_t dataAt = 8;
    const uint32_t ifdAt = dataAt + static_cast<uint32_t>(data.size());
    put32(ifdAt);
    f.insert(f.end(), data.begin(), data.end());
    tags.push_back({273, 4, dataAt});                              // StripOffsets
    tags.push_back({279, 4, static_cast<uint32_t>(data.size())});  // StripByteCounts
    std::sort(tags.begin(), tags.end(), [](const TiffTag& a, const TiffTag& b) { return a.tag < b.tag; });
    put16(static_cast<uint16_t>(tags.size()));
    for (const TiffTag& t : tags) {
        put16(t.tag);
        put16(t.type);
        put32(1);
        if (t.type == 3) {
            put16(static_cast<uint16_t>(t.value));
            put16(0);
        } else {
            put32(t.value);
        }
    }
    put32(0);
    return f;
}

/// A GIF of two 6x4 frames of four colours, the second interlaced, written to
/// `path`; its bytes.
inline std::vector<uint8_t> TwoFrameGif(const fs::path& path) {
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {255, 255, 255}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    EGifPutScreenDesc(gif, 6, 4, 2, 0, map);
    for (int frame = 0; frame < 2; ++frame) {
        EGifPutImageDesc(gif, 0, 0, 6, 4, frame == 1, nullptr);
        // Interlaced rows go out in pass order: 0, then 2, then 1 and 3.
        const int order[2][4] = {{0, 1, 2, 3}, {0, 2, 1, 3}};
        for (int i = 0; i < 4; ++i) {
            const int y = order[frame][i];
            GifPixelType line[6];
            for (int x = 0; x < 6; ++x) line[x] = static_cast<GifPixelType>((x + y + frame) % 4);
            EGifPutLine(gif, line, 6);
        }
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return ReadBytes(path);
}

/// The file's SOF0 frame made to declare `width` x `height` and its data cut
/// `keep` bytes into the scan, then ended by `tail`.
inline std::vector<uint8_t> BaselineDeclaring(std::vector<uint8_t> b, uint16_t width, uint16_t height, size_t keep,
                                              std::vector<uint8_t> tail = {}) {
    for (size_t i = 2; i + 9 < b.size(); ++i) {
        if (b[i] == 0xFF && b[i + 1] == 0xC0) {
            b[i + 5] = static_cast<uint8_t>(height >> 8);
            b[i + 6] = static_cast<uint8_t>(height);
            b[i + 7] = static_cast<uint8_t>(width >> 8);
            b[i + 8] = static_cast<uint8_t>(width);
        }
        if (b[i] == 0xFF && b[i + 1] == 0xDA) {
            b.resize(std::min(b.size(), i + 2 + ((b[i + 2] << 8) | b[i + 3]) + keep));
            break;
        }
    }
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

/// A BMP of nothing but its two headers (54 bytes), declaring any size.
inline std::vector<uint8_t> BmpHeaderOnly(int32_t width, int32_t height, uint16_t bits) {
    std::vector<uint8_t> f(54, 0);
    auto put = [&f](size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    f[0] = 'B';
    f[1] = 'M';
    put(2, 54, 4);   // file size
    put(10, 54, 4);  // pixels at
    put(14, 40, 4);  // header size
    put(18, static_cast<uint32_t>(width), 4);
    put(22, static_cast<uint32_t>(height), 4);
    put(26, 1, 2);
    put(28, bits, 2);
    return f;
}

/// A progressive JPEG of a `width` x `height` cell pattern, grey or colour
/// with every component at full resolution.
inline std::vector<uint8_t> ProgressiveJpeg(int width, int height, bool colour) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = colour ? 3 : 1;
    c.in_color_space = colour ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    for (int i = 0; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> line(static_cast<size_t>(width) * c.input_components);
    for (int y = 0; y < height; ++y) {
        for (size_t i = 0; i < line.size(); ++i) line[i] = static_cast<uint8_t>(Cell(static_cast<int>(i), y, 5));
        JSAMPROW row = line.data();
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<uint8_t> bytes(mem, mem + size);
    free(mem);
    return bytes;
}

/// A colour progressive JPEG declaring `width` x `height` and cut a few bytes
/// into its first scan: every header is whole, the coefficients are missing.
inline std::vector<uint8_t> TruncatedProgressiveJpeg(uint16_t width, uint16_t height) {
    std::vector<uint8_t> b = ProgressiveJpeg(16, 16, /*colour=*/true);
    for (size_t i = 2; i + 9 < b.size(); ++i) {
        if (b[i] == 0xFF && b[i + 1] == 0xC2) {  // frame: length, precision, height, width
            b[i + 5] = static_cast<uint8_t>(height >> 8);
            b[i + 6] = static_cast<uint8_t>(height);
            b[i + 7] = static_cast<uint8_t>(width >> 8);
            b[i + 8] = static_cast<uint8_t>(width);
        }
        if (b[i] == 0xFF && b[i + 1] == 0xDA) {  // first scan
            b.resize(std::min(b.size(), i + 2 + ((b[i + 2] << 8) | b[i + 3]) + 8));
            break;
        }
    }
    return b;
}

}  // namespace docketeer::imageio::testing
