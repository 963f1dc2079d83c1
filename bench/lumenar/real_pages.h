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
    const char* pdf;
    int page;  // 1-based
};

constexpr const char* kTasn1Pdf = "/usr/share/doc/libtasn1-doc/libtasn1.pdf";
constexpr const char* kMimePdf = "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf";

/// Pages of every kind a scanner meets in a manual: a title page, a
/// copyright block in the lower third, contents and indexes with dot
/// leaders, running text, code listings, reference lists, tables.
inline const std::vector<RealPage>& RealPages() {
    static const std::vector<RealPage> pages = {
        {"title", kTasn1Pdf, 1},        {"copyright", kTasn1Pdf, 2},      {"contents", kTasn1Pdf, 3},
        {"text", kTasn1Pdf, 4},         {"code", kTasn1Pdf, 7},           {"reference", kTasn1Pdf, 15},
        {"dense-text", kTasn1Pdf, 31},  {"concept-index", kTasn1Pdf, 35}, {"function-index", kTasn1Pdf, 36},
        {"spec-title", kMimePdf, 1},    {"spec-code", kMimePdf, 7},       {"spec-table", kMimePdf, 12},
        {"spec-hexdump", kMimePdf, 10},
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
    out->px.assign(static_cast<size_t>(w) * h * out->channels, 0);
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
    const char* mode = depth == Depth::Mono ? "-mono" : depth == Depth::Grey ? "-gray" : "";
    const std::string cmd = "/usr/bin/pdftoppm -q -r " + std::to_string(dpi) + " " + mode + " -f " +
                            std::to_string(page.page) + " -l " + std::to_string(page.page) + " '" + page.pdf + "'";
    FILE* f = ::popen(cmd.c_str(), "r");
    if (f == nullptr) return false;
    const bool ok = ReadNetpbm(f, out);
    return ::pclose(f) == 0 && ok;
}

/// The sheet turned clockwise by angleDeg about its centre with OpenCV's
/// bilinear warp onto a canvas of the sheet's own size (cut) or one that
/// holds every corner (grown); `ground` where the sheet does not reach.
/// Mono pages are thresholded again at half, as a 1-bit scanner would.
inline Image Turned(Image& sheet, double angleDeg, bool grown, uint8_t ground, bool mono) {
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
    Image out;
    out.width = w, out.height = h, out.channels = sheet.channels;
    out.px.resize(static_cast<size_t>(w) * h * out.channels);
    cv::Mat dst = out.Mat();
    cv::warpAffine(sheet.Mat(), dst, m, dst.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(ground));
    if (mono) cv::threshold(dst, dst, 127, 255, cv::THRESH_BINARY);
    return out;
}

/// The image as a packed DIB: 1 bit (ink below half), 8-bit grey or 24-bit
/// colour (grey images in every channel).
inline DibHandle ToDib(const Image& img, int bits) {
    DibHandle h = testing::MakePage(bits, img.width, img.height);
    if (h == nullptr) return nullptr;
    uint8_t* block = testing::Lock(h);
    uint8_t* pixels = testing::detail::Pixels(block);
    const int64_t stride = testing::Stride(bits, img.width);
    for (int y = 0; y < img.height; ++y) {
        uint8_t* row = pixels + (img.height - 1 - y) * stride;
        const uint8_t* in = img.Row(y);
        for (int x = 0; x < img.width; ++x) {
            const uint8_t* p = in + x * img.channels;
            const uint8_t grey = img.channels == 1 ? p[0] : static_cast<uint8_t>((p[0] + 2 * p[1] + p[2]) / 4);
            const uint32_t rgb = img.channels == 1 ? grey * 0x010101u : (p[0] << 16) | (p[1] << 8) | p[2];
            if (bits == 1)
                testing::detail::Put(row, 1, x, grey < 128 ? 0u : 1u);
            else if (bits == 8)
                row[x] = grey;
            else
                testing::detail::Put(row, 24, x, rgb);
        }
    }
    GlobalUnlock(h);
    return h;
}

}  // namespace lumenar::bench
