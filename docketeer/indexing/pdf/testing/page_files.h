// Page files made in code for the PDF and export tests and benchmarks, and
// the poppler and qpdf tools that check what the writer made.
#pragma once

#include <sys/wait.h>
#include <tiffio.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "docketeer/store/imageio/imageio.h"
#include "platform/dib/dib.h"

namespace docketeer::indexing::testing {

/// A page of `bits` (1, 8 or 24) with dark blocks on white, the blocks
/// placed by `seed`; the caller frees it.
inline DibHandle MakeDocumentPage(int width, int height, int bits, int dpi, uint32_t seed = 1) {
    BITMAPINFOHEADER h{};
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bits);
    h.biXPelsPerMeter = h.biYPelsPerMeter = platform::DpiToPpm(dpi);
    std::vector<RGBQUAD> palette;
    if (bits == 1) palette = {RGBQUAD{255, 255, 255, 0}, RGBQUAD{0, 0, 0, 0}};
    if (bits == 8)
        for (int i = 0; i < 256; ++i)
            palette.push_back(RGBQUAD{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0});
    DibHandle dib = platform::AllocDib(h, palette.data(), static_cast<uint32_t>(palette.size()));
    platform::ScopedGlobalLock lock(dib);
    platform::DibView v;
    v.Open(lock.get(), lock.size());
    auto* bitsOut = const_cast<uint8_t*>(v.bits);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bitsOut + static_cast<size_t>(v.stride) * y;
        for (int x = 0; x < width; ++x) {
            // "Text lines": short dark runs on every third band of 12 rows.
            uint32_t c = static_cast<uint32_t>(x / 9) * 2654435761u ^ static_cast<uint32_t>(y / 12) * 40503u ^ seed;
            c ^= c >> 11;
            const bool dark = (y / 12) % 3 == 1 && (c & 3) != 0 && x > width / 10 && x < width * 9 / 10;
            switch (bits) {
                case 1:
                    if (dark) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
                    break;
                case 8:
                    row[x] = dark ? 30 : 250;
                    break;
                default:
                    row[3 * x] = dark ? 40 : 245;
                    row[3 * x + 1] = dark ? 30 : 240;
                    row[3 * x + 2] = dark ? 120 : 235;
            }
        }
    }
    return dib;
}

/// Saves a page made by MakeDocumentPage through the image library
/// (".jpg", ".bmp" or ".tif" by the name; TIFF as `compression`).
inline bool SavePage(const std::string& path, int width, int height, int bits, int dpi, uint32_t seed = 1,
                     int compression = imageio::kTiffDefault) {
    imageio::TImageRec rec;
    rec.XDpi = rec.YDpi = dpi;
    rec.Dib = MakeDocumentPage(width, height, bits, dpi, seed);
    platform::ScopedGlobal owner(rec.Dib);
    const std::string ext = path.size() >= 4 ? path.substr(path.size() - 4) : "";
    if (ext == ".jpg") return imageio::SaveJPG(&rec, path) == 1;
    if (ext == ".bmp") return imageio::SaveBMP(&rec, path) == 1;
    return imageio::SaveTIF(&rec, path, compression, 0) == 1;
}

/// A 1-bit G4 TIFF written by libtiff with `rowsPerStrip` rows per strip
/// (0: one strip) and the given photometric interpretation.
inline bool SaveG4Tiff(const std::string& path, int width, int height, int dpi, int rowsPerStrip,
                       uint16_t photometric = PHOTOMETRIC_MINISWHITE, uint32_t seed = 1) {
    DibHandle dib = MakeDocumentPage(width, height, 1, dpi, seed);
    platform::ScopedGlobal owner(dib);
    platform::ScopedGlobalLock lock(dib);
    platform::DibView v;
    v.Open(lock.get(), lock.size());
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t) return false;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip > 0 ? rowsPerStrip : height);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, static_cast<float>(dpi));
    TIFFSetField(t, TIFFTAG_YRESOLUTION, static_cast<float>(dpi));
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    std::vector<uint8_t> row(static_cast<size_t>((width + 7) / 8));
    bool ok = true;
    for (int y = 0; y < height && ok; ++y) {
        const uint8_t* src = v.Row(height - 1 - y);  // DIB bit 1 = black
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = photometric == PHOTOMETRIC_MINISWHITE ? src[i] : static_cast<uint8_t>(~src[i]);
        ok = TIFFWriteScanline(t, row.data(), static_cast<uint32_t>(y), 0) >= 0;
    }
    TIFFClose(t);
    return ok;
}

struct ToolResult {
    int status = -1;
    std::string out;
};

/// Runs a shell command (stdout only) and waits for it.
inline ToolResult RunTool(const std::string& command) {
    ToolResult r;
    FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

/// The value after "key:" in pdfinfo's output ("" when missing).
inline std::string PdfInfoValue(const std::string& pdf, const std::string& key, const std::string& extra = "") {
    const std::string out = RunTool("pdfinfo " + extra + " '" + pdf + "'").out;
    const size_t at = out.find("\n" + key + ":");
    const size_t start = at == std::string::npos ? out.rfind(key + ":", 0) : at + 1;
    if (start == std::string::npos) return {};
    size_t v = start + key.size() + 1;
    while (v < out.size() && out[v] == ' ') ++v;
    return out.substr(v, out.find('\n', v) - v);
}

}  // namespace docketeer::indexing::testing
