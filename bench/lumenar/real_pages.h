// Real document pages for the Lumenar benchmarks: pages of PDF manuals that
// Debian packages install, rendered by pdftoppm in mono, grey or colour, and
// turned by OpenCV as a sheet laid askew on a scanner. Header-only; a page
// whose PDF is missing is skipped by the caller (Render returns false).
#pragma once

#include <sys/stat.h>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "lumenar/lumenar.h"
#include "page_builder.h"

namespace lumenar::bench {

/// How pdftoppm renders a page: 1-bit, 8-bit grey or 24-bit colour.
enum class Depth { Mono, Grey, Colour };

inline const char* DepthName(Depth d) { return d == Depth::Mono ? "mono" : d == Depth::Grey ? "grey" : "colour"; }
inline int DepthBits(Depth d) { return d == Depth::Mono ? 1 : d == Depth::Grey ? 8 : 24; }

/// One page of an installed PDF and what kind of page it is.
struct RealPage {
    const char* kind;
    const char* doc;  // short name of the document, for the tables
    const char* pdf;  // may be gzip-compressed (.pdf.gz)
    int page;         // 1-based
};

constexpr const char* kTasn1Pdf = "/usr/share/doc/libtasn1-doc/libtasn1.pdf";
constexpr const char* kMimePdf = "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf";
constexpr const char* kBzip2Pdf = "/usr/share/doc/bzip2/manual.pdf.gz";               // bzip2-doc
constexpr const char* kCrcPaperPdf = "/usr/share/doc/zlib1g-dev/crc-doc.1.0.pdf.gz";  // zlib1g-dev
constexpr const char* kGlpkPdf = "/usr/share/doc/glpk-doc/glpk.pdf";                  // glpk-doc
constexpr const char* kGlpkGraphsPdf = "/usr/share/doc/glpk-doc/graphs.pdf";
constexpr const char* kCnfsatPdf = "/usr/share/doc/glpk-doc/cnfsat.pdf";

/// Pages of every kind a scanner meets in manuals and papers: title pages,
/// a copyright block in the lower third, contents and indexes with dot
/// leaders, running text, code listings, reference lists, tables, figures.
/// The kinds the peer benchmark picks (text, code, dense-text,
/// function-index) name one page each.
inline const std::vector<RealPage>& RealPages() {
    static const std::vector<RealPage> pages = {
        {"title", "tasn1", kTasn1Pdf, 1},
        {"copyright", "tasn1", kTasn1Pdf, 2},
        {"contents", "tasn1", kTasn1Pdf, 3},
        {"text", "tasn1", kTasn1Pdf, 4},
        {"code", "tasn1", kTasn1Pdf, 7},
        {"api-reference", "tasn1", kTasn1Pdf, 15},
        {"dense-text", "tasn1", kTasn1Pdf, 31},
        {"concept-index", "tasn1", kTasn1Pdf, 35},
        {"function-index", "tasn1", kTasn1Pdf, 36},
        {"spec-title", "mime", kMimePdf, 1},
        {"spec-code", "mime", kMimePdf, 7},
        {"spec-hexdump", "mime", kMimePdf, 10},
        {"spec-table", "mime", kMimePdf, 12},
        {"title", "bzip2", kBzip2Pdf, 1},
        {"licence", "bzip2", kBzip2Pdf, 2},
        {"contents", "bzip2", kBzip2Pdf, 3},
        {"api-text", "bzip2", kBzip2Pdf, 20},
        {"paper-title", "crc", kCrcPaperPdf, 1},
        {"paper-code", "crc", kCrcPaperPdf, 8},
        {"references", "crc", kCrcPaperPdf, 24},
        {"tables", "crc", kCrcPaperPdf, 25},
        {"title", "glpk-graphs", kGlpkGraphsPdf, 1},
        {"copyright", "glpk-graphs", kGlpkGraphsPdf, 2},
        {"figure", "glpk-graphs", kGlpkGraphsPdf, 21},
        {"figure", "glpk-graphs", kGlpkGraphsPdf, 36},
        {"figure", "glpk", kGlpkPdf, 122},
        {"paper-title", "cnfsat", kCnfsatPdf, 1},
    };
    return pages;
}

inline bool FileExists(const char* path) {
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

/// An 8-bit image: one channel (grey; mono pages hold 0 and 255) or three
/// (red, green, blue).
struct Image {
    int width = 0, height = 0, channels = 1;
    std::vector<uint8_t> px;
    uint8_t* Row(int y) { return px.data() + static_cast<size_t>(y) * width * channels; }
    const uint8_t* Row(int y) const { return px.data() + static_cast<size_t>(y) * width * channels; }
    cv::Mat Mat() { return cv::Mat(height, width, channels == 1 ? CV_8UC1 : CV_8UC3, px.data()); }
};

namespace detail {
inline bool ReadToken(FILE* f, int* value) {
    int c = std::fgetc(f);
    while (c == '#' || (c != EOF && std::isspace(c))) {
        if (c == '#')
            while (c != '\n' && c != EOF) c = std::fgetc(f);
        c = std::fgetc(f);
    }
    if (c == EOF || !std::isdigit(c)) return false;
    *value = 0;
    while (c != EOF && std::isdigit(c)) *value = *value * 10 + (c - '0'), c = std::fgetc(f);
    return true;  // the one white-space byte after the token is consumed
}
}  // namespace detail

/// Reads a binary netpbm stream (P4, P5 or P6).
inline bool ReadNetpbm(FILE* f, Image* out) {
    char magic[2];
    int w = 0, h = 0, maxval = 1;
    if (std::fread(magic, 1, 2, f) != 2 || magic[0] != 'P' || magic[1] < '4' || magic[1] > '6') return false;
    if (!detail::ReadToken(f, &w) || !detail::ReadToken(f, &h)) return false;
    if (magic[1] != '4' && (!detail::ReadToken(f, &maxval) || maxval != 255)) return false;
    out->width = w, out->height = h, out->channels = magic[1] == '6' ? 3 : 1;
    out->px.resize(static_cast<size_t>(w) * h * out->channels);  // every byte is read or set below
    if (magic[1] == '4') {
        std::vector<uint8_t> row((w + 7) / 8);
        for (int y = 0; y < h; ++y) {
            if (std::fread(row.data(), 1, row.size(), f) != row.size()) return false;
            uint8_t* o = out->Row(y);
            for (int x = 0; x < w; ++x) o[x] = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 0 : 255;
        }
        return true;
    }
    return std::fread(out->px.data(), 1, out->px.size(), f) == out->px.size();
}

/// The page rendered by pdftoppm at `dpi`. False when the PDF or pdftoppm
/// is missing.
inline bool Render(const RealPage& page, int dpi, Depth depth, Image* out) {
    if (!FileExists(page.pdf) || !FileExists("/usr/bin/pdftoppm")) return false;
    const size_t n = std::strlen(page.pdf);
    const bool gz = n > 3 && !std::strcmp(page.pdf + n - 3, ".gz");
    const char* mode = depth == Depth::Mono ? "-mono" : depth == Depth::Grey ? "-gray" : "";
    const std::string quoted = std::string("'") + page.pdf + "'";
    const std::string cmd = (gz ? "gzip -dc " + quoted + " | " : std::string()) + "/usr/bin/pdftoppm -q -r " +
                            std::to_string(dpi) + " " + mode + " -f " + std::to_string(page.page) + " -l " +
                            std::to_string(page.page) + " " + (gz ? std::string("-") : quoted);
    FILE* f = ::popen(cmd.c_str(), "r");
    if (f == nullptr) return false;
    const bool ok = ReadNetpbm(f, out);
    return ::pclose(f) == 0 && ok;
}

/// The sheet turned clockwise by angleDeg about its centre with OpenCV's
/// bilinear warp onto a canvas of the sheet's own size (cut) or one that
/// holds every corner (grown); `ground` where the sheet does not reach.
/// Mono pages are thresholded again at half, as a 1-bit scanner would.
/// `out` keeps its buffer from one turn to the next.
inline void TurnInto(Image& sheet, double angleDeg, bool grown, uint8_t ground, bool mono, Image* out) {
    const double r = angleDeg * CV_PI / 180;
    const int w =
        grown
            ? static_cast<int>(std::ceil(sheet.width * std::fabs(std::cos(r)) + sheet.height * std::fabs(std::sin(r))))
            : sheet.width;
    const int h =
        grown
            ? static_cast<int>(std::ceil(sheet.width * std::fabs(std::sin(r)) + sheet.height * std::fabs(std::cos(r))))
            : sheet.height;
    // OpenCV's positive angle turns counter-clockwise as displayed.
    cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(sheet.width / 2.0f, sheet.height / 2.0f), -angleDeg, 1.0);
    m.at<double>(0, 2) += (w - sheet.width) / 2.0;
    m.at<double>(1, 2) += (h - sheet.height) / 2.0;
    out->width = w, out->height = h, out->channels = sheet.channels;
    out->px.resize(static_cast<size_t>(w) * h * out->channels);
    cv::Mat dst = out->Mat();
    cv::warpAffine(sheet.Mat(), dst, m, dst.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(ground));
    if (mono) cv::threshold(dst, dst, 127, 255, cv::THRESH_BINARY);
}

inline Image Turned(Image& sheet, double angleDeg, bool grown, uint8_t ground, bool mono) {
    Image out;
    TurnInto(sheet, angleDeg, grown, ground, mono, &out);
    return out;
}

/// The image as a packed DIB: 1 bit (ink below half), 8-bit grey or 24-bit
/// colour (grey images in every channel). Every byte of the rows is written,
/// so the block is not zeroed first.
inline DibHandle ToDib(const Image& img, int bits) {
    BITMAPINFOHEADER proto{};
    proto.biWidth = img.width;
    proto.biHeight = img.height;
    proto.biBitCount = static_cast<WORD>(bits);
    proto.biXPelsPerMeter = proto.biYPelsPerMeter = 11811;
    RGBQUAD ramp[256];
    const uint32_t entries = bits <= 8 ? 1u << bits : 0u;
    for (uint32_t i = 0; i < entries; ++i) {
        const auto level = static_cast<BYTE>(i * 255u / (entries - 1));
        ramp[i] = RGBQUAD{level, level, level, 0};
    }
    DibHandle h = platform::AllocDib(proto, ramp, entries, false);
    if (h == nullptr) return nullptr;
    uint8_t* block = testing::Lock(h);
    uint8_t* pixels = testing::detail::Pixels(block);
    const int64_t stride = testing::Stride(bits, img.width);
    const int used = bits == 24 ? 3 * img.width : bits == 8 ? img.width : (img.width + 7) / 8;
    for (int y = 0; y < img.height; ++y) {
        uint8_t* row = pixels + (img.height - 1 - y) * stride;
        std::memset(row + used, 0, static_cast<size_t>(stride - used));
        const uint8_t* in = img.Row(y);
        if (bits == 24 && img.channels == 3) {
            cv::Mat src(1, img.width, CV_8UC3, const_cast<uint8_t*>(in)), dst(1, img.width, CV_8UC3, row);
            cv::cvtColor(src, dst, cv::COLOR_RGB2BGR);  // stored blue, green, red
        } else if (bits == 24) {
            for (int x = 0; x < img.width; ++x) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = in[x];
        } else if (bits == 8 && img.channels == 1) {
            std::memcpy(row, in, static_cast<size_t>(img.width));
        } else {
            if (bits == 1) std::memset(row, 0, static_cast<size_t>(used));
            for (int x = 0; x < img.width; ++x) {
                const uint8_t* p = in + x * img.channels;
                const uint8_t grey = img.channels == 1 ? p[0] : static_cast<uint8_t>((p[0] + 2 * p[1] + p[2]) / 4);
                if (bits == 8)
                    row[x] = grey;
                else if (grey >= 128)
                    row[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
            }
        }
    }
    GlobalUnlock(h);
    return h;
}

}  // namespace lumenar::bench
