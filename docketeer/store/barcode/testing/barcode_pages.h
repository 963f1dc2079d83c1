// Generated scans carrying one barcode, for the reader's tests and
// benchmark: an A-series page at a given resolution with a few blocks of
// text-like strokes and a Code 128 or Code 39 symbol of a given module width
// (Code 39 with a given wide-to-narrow ratio), turned by a small angle, as a
// scanner delivers it: grey paper and ink with light noise (8 bits), or that
// grey page thresholded with a few specks left (1 bit).
#pragma once

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dib/dib.h"

namespace docketeer::barcode::testing {

struct BarcodeScan {
    ZXing::BarcodeFormat format = ZXing::BarcodeFormat::Code128;
    std::string text;
    int dpi = 300;
    int bits = 8;
    double angleDeg = 0;   // clockwise as displayed
    double widthMm = 105;  // the page; A6 by default
    double heightMm = 148;
    double xMm = 20, yMm = 60;  // the symbol's top-left corner before turning
    double moduleMm = 0.33;     // the narrow bar
    double wideRatio = 2;       // Code 39's wide elements to narrow ones (zxing's writer draws 2)
    double barHeightMm = 10;
    int paper = 232, ink = 40;  // grey levels before the grain
    int grain = 20;             // grey noise either way on every pixel
    bool symbol = true;         // false: the page as it would be without the symbol
    uint32_t seed = 1;
};

class Lcg {
public:
    explicit Lcg(uint32_t seed) : state_(seed * 2654435761u + 7) {}
    uint32_t Next() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
    double Between(double lo, double hi) { return lo + (hi - lo) * (Next() & 0xFFFF) / 65535.0; }

private:
    uint32_t state_;
};

/// The symbol's element edges in millimetres from its left end, bars and
/// spaces alternating from a bar: the writer's modules, Code 39's two-module
/// elements stretched to the wide ratio.
inline std::vector<double> SymbolEdgesMm(const BarcodeScan& s) {
    const ZXing::BitMatrix m = ZXing::MultiFormatWriter(s.format).setMargin(0).encode(s.text, 0, 1);
    std::vector<double> edges{0};
    const bool code39 = s.format == ZXing::BarcodeFormat::Code39;
    for (int x = 0; x < m.width();) {
        int run = 1;
        while (x + run < m.width() && m.get(x + run, 0) == m.get(x, 0)) ++run;
        const double modules = code39 && run == 2 ? s.wideRatio : run;
        edges.push_back(edges.back() + modules * s.moduleMm);
        x += run;
    }
    return edges;
}

inline double SymbolWidthMm(const BarcodeScan& s) { return SymbolEdgesMm(s).back(); }

/// The scan as a packed DIB (1-bit: entry 0 black).
inline DibHandle MakeBarcodeScan(const BarcodeScan& s) {
    const double px = s.dpi / 25.4;
    const int w = static_cast<int>(s.widthMm * px), h = static_cast<int>(s.heightMm * px);
    const double paper = s.paper, ink = s.ink;
    // One drawing buffer per thread: a benchmark draws hundreds of pages.
    static thread_local std::vector<uint8_t> grey;
    grey.assign(static_cast<size_t>(w) * h, static_cast<uint8_t>(paper));
    auto at = [&](int x, int y) -> uint8_t& { return grey[static_cast<size_t>(y) * w + x]; };
    Lcg rng(s.seed);

    // Text-like strokes above and below the symbol.
    const int lineH = std::max(2, static_cast<int>(2.5 * px)), lineGap = static_cast<int>(6 * px);
    for (int y = static_cast<int>(10 * px); y + lineH < h - static_cast<int>(10 * px); y += lineGap) {
        if (y > (s.yMm - 8) * px && y < (s.yMm + s.barHeightMm + 12) * px) continue;
        for (int x = static_cast<int>(10 * px); x < w - static_cast<int>(10 * px);) {
            const int len = static_cast<int>((3 + rng.Below(12)) * px);
            for (int yy = y; yy < y + lineH; ++yy)
                for (int xx = x; xx < std::min(x + len, w - static_cast<int>(10 * px)); ++xx)
                    at(xx, yy) = static_cast<uint8_t>(ink);
            x += len + static_cast<int>(2 * px);
        }
    }

    // The symbol, each pixel covered by 3 x 3 samples.
    std::vector<double> edges = s.symbol ? SymbolEdgesMm(s) : std::vector<double>{0};
    for (double& e : edges) e *= px;
    const double symW = edges.back(), symH = s.barHeightMm * px;
    auto dark = [&](double u) {
        const auto i = std::upper_bound(edges.begin(), edges.end(), u) - edges.begin();  // edge i-1 <= u
        return (i - 1) % 2 == 0;
    };
    const double a = s.angleDeg * 3.14159265358979323846 / 180, c = std::cos(a), sn = std::sin(a);
    const double ox = s.xMm * px, oy = s.yMm * px, cx = ox + symW / 2, cy = oy + symH / 2;
    const double reach = std::hypot(symW, symH) / 2 + 2;
    for (int y = std::max(0, static_cast<int>(cy - reach)); y < std::min(h, static_cast<int>(cy + reach)); ++y)
        for (int x = std::max(0, static_cast<int>(cx - reach)); x < std::min(w, static_cast<int>(cx + reach)); ++x) {
            int covered = 0;
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < 3; ++i) {
                    const double dx = x + (i + 0.5) / 3 - cx, dy = y + (j + 0.5) / 3 - cy;
                    const double u = dx * c + dy * sn + symW / 2, v = -dx * sn + dy * c + symH / 2;
                    if (u < 0 || v < 0 || u >= symW || v >= symH) continue;
                    covered += dark(u) ? 1 : 0;
                }
            if (covered) at(x, y) = static_cast<uint8_t>(std::lround(paper + (ink - paper) * covered / 9.0));
        }

    // Light noise: a few specks of dust here, grain on every pixel below.
    const int specks = static_cast<int>(s.widthMm * s.heightMm / 50);
    for (int i = 0; i < specks; ++i) {
        const int x = rng.Below(w), y = rng.Below(h), k = 1 + rng.Below(std::max(1, s.dpi / 150));
        for (int yy = y; yy < std::min(h, y + k); ++yy)
            for (int xx = x; xx < std::min(w, x + k); ++xx) at(xx, yy) = static_cast<uint8_t>(ink);
    }

    BITMAPINFOHEADER hdr{};
    hdr.biWidth = w;
    hdr.biHeight = h;
    hdr.biBitCount = static_cast<WORD>(s.bits);
    hdr.biPlanes = 1;
    hdr.biXPelsPerMeter = hdr.biYPelsPerMeter = platform::DpiToPpm(s.dpi);
    RGBQUAD pal[256];
    uint32_t entries = 0;
    if (s.bits == 1) {
        pal[0] = {0, 0, 0, 0};
        pal[1] = {255, 255, 255, 0};
        entries = 2;
    } else {
        for (int i = 0; i < 256; ++i) pal[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
        entries = 256;
    }
    DibHandle d = platform::AllocDib(hdr, pal, entries, false);
    platform::ScopedGlobalLock lock(d);
    platform::DibView v;
    v.Open(lock.get(), lock.size());
    auto* bits = const_cast<uint8_t*>(v.bits);
    const int level = (s.paper + s.ink) / 2;  // a scanner's threshold between paper and ink
    const uint32_t spread = static_cast<uint32_t>(2 * std::max(s.grain, 0) + 1);
    uint32_t noise = s.seed * 2246822519u + 1;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = bits + static_cast<size_t>(h - 1 - y) * v.stride;
        std::memset(row, 0, v.stride);
        const uint8_t* src = grey.data() + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
            const int g = std::clamp(src[x] + static_cast<int>(((noise & 0xFFFF) * spread) >> 16) - s.grain, 0, 255);
            if (s.bits == 1) {
                if (g >= level) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
            } else {
                row[x] = static_cast<uint8_t>(g);
            }
        }
    }
    return d;
}

/// A random text the format can carry: capitals, digits and '-' for Code 39,
/// letters of both cases and digits for Code 128.
inline std::string BarcodeText(ZXing::BarcodeFormat format, uint32_t seed, int length = 10) {
    const std::string code39 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-";
    const std::string code128 = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz0123456789";
    const std::string& alphabet = format == ZXing::BarcodeFormat::Code39 ? code39 : code128;
    Lcg rng(seed + 101);
    std::string t;
    for (int i = 0; i < length; ++i) t += alphabet[static_cast<size_t>(rng.Below(static_cast<int>(alphabet.size())))];
    return t;
}

}  // namespace docketeer::barcode::testing
