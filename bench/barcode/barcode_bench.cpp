// The barcode reader on generated A4 scans, a few hundred per cell so that a
// read rate near 99.5% means something: one Code 128 or Code 39 symbol per
// page with random text (4 to 14 characters), module width (from about two
// pixels, or 0.25 mm, up to 0.5 mm), Code 39 wide-to-narrow ratio (2.2 to 3,
// the range the symbology asks for at these module widths), bar height (at
// least 15% of the length),
// place, turn (up to 5 degrees either way), paper and ink greys and grain,
// with specks and text-like strokes around it; 8-bit grey pages and the same
// pages thresholded to 1 bit. Symbology "392" is Code 39 at a 2:1 ratio and
// 0.33-mm modules, below that range, as zxing-cpp's own writer draws it.
// Symbology 0: the same pages without their symbol (a third as many), where
// read% counts the pages on which nothing was found and wrong the others.
// Arguments: dpi, bits, symbology (128, 39, 392 or 0).
// Counters: read% (pages whose symbol was read with its text), wrong (pages
// with any other text), ms/page (decoding only, this thread's processor
// time, so that a loaded machine does not count), pages; the same for the
// peer, zxing-cpp's ReadBarcode with its default options (one symbol) on
// the page's grey bytes (zx read%, zx wrong, zx ms/page).
// Aim: >= 99.5% read from 150 to 600 dpi, never a wrong text, <= 30 ms for a
// 300-dpi page. DOCKETEER_BARCODE_PAGES sets the pages per cell (300).
// Pages not read are listed on stderr.
#include <ZXing/ReadBarcode.h>
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <future>

#include "docketeer/store/barcode/barcode_reader.h"
#include "docketeer/store/barcode/testing/barcode_pages.h"

namespace {

using docketeer::barcode::BarcodeResults;
using docketeer::barcode::testing::BarcodeScan;
using docketeer::barcode::testing::Lcg;

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

int PagesPerCell() {
    const char* v = std::getenv("DOCKETEER_BARCODE_PAGES");
    const int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : 300;
}

BarcodeScan RandomScan(int dpi, int bits, int symbology, int page) {
    Lcg rng(static_cast<uint32_t>(dpi * 7919 + bits * 104729 + symbology * 31 + page * 1299709));
    BarcodeScan s;
    s.format = symbology == 128 ? ZXing::BarcodeFormat::Code128 : ZXing::BarcodeFormat::Code39;
    s.text = docketeer::barcode::testing::BarcodeText(s.format, rng.Next(), 4 + rng.Below(11));
    s.dpi = dpi;
    s.bits = bits;
    s.widthMm = 210;
    s.heightMm = 297;
    if (symbology == 392) {
        s.moduleMm = 0.33;
        s.wideRatio = 2;
    } else {
        s.moduleMm = rng.Between(std::max(0.25, 1.95 * 25.4 / dpi), 0.5);
        s.wideRatio = rng.Between(2.2, 3.0);
    }
    // Bars at least 15% of the symbol's length, as both symbologies ask: a
    // row across a symbol turned by 5 degrees then still meets every bar.
    const double symbolMm = docketeer::barcode::testing::SymbolWidthMm(s);
    s.barHeightMm = rng.Between(std::max(8.0, 0.15 * symbolMm), std::max(15.0, 0.15 * symbolMm + 5));
    s.angleDeg = rng.Between(-5, 5);
    s.xMm = rng.Between(15, std::max(15.0, s.widthMm - 15 - symbolMm));
    s.yMm = rng.Between(20, s.heightMm - 25 - s.barHeightMm);
    s.paper = 200 + rng.Below(46);
    s.ink = 15 + rng.Below(66);
    s.grain = 5 + rng.Below(26);
    s.seed = rng.Next();
    s.symbol = symbology != 0;
    return s;
}

// The page's grey bytes, top row first, for the peer.
std::vector<uint8_t> GreyBytes(DibHandle page, int& w, int& h) {
    platform::ScopedGlobalLock lock(page);
    platform::DibView v;
    v.Open(lock.get(), lock.size());
    w = v.width;
    h = v.height;
    std::vector<uint8_t> g(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = v.Row(h - 1 - y);
        uint8_t* dst = g.data() + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x)
            dst[x] = v.bitCount == 1 ? (((src[x >> 3] >> (7 - (x & 7))) & 1) ? 255 : 0) : src[x];
    }
    return g;
}

void BM_ReadBarcodes(benchmark::State& state) {
    const int dpi = static_cast<int>(state.range(0));
    const int bits = static_cast<int>(state.range(1));
    const int symbology = static_cast<int>(state.range(2));
    const int pages = symbology == 0 ? std::max(1, PagesPerCell() / 3) : PagesPerCell();
    const auto reader = docketeer::barcode::MakeBarcodeReader(docketeer::barcode::ReaderSettings{});
    ZXing::DecodeHints peerHints;
    peerHints.setFormats(ZXing::BarcodeFormat::Code128 | ZXing::BarcodeFormat::Code39);
    int read = 0, wrong = 0, peerRead = 0, peerWrong = 0;
    double seconds = 0, peerSeconds = 0;
    for (auto _ : state) {
        // Pages are drawn on other threads, a few ahead of the reading.
        std::deque<std::future<DibHandle>> ahead;
        auto draw = [&](int i) {
            ahead.push_back(std::async(std::launch::async, [=] {
                return docketeer::barcode::testing::MakeBarcodeScan(RandomScan(dpi, bits, symbology, i));
            }));
        };
        for (int i = 0; i < std::min(pages, 3); ++i) draw(i);
        for (int i = 0; i < pages; ++i) {
            DibHandle page = ahead.front().get();
            ahead.pop_front();
            if (i + 3 < pages) draw(i + 3);
            const BarcodeScan s = RandomScan(dpi, bits, symbology, i);

            double start = ThreadSeconds();
            const BarcodeResults r = reader->Read(page);
            seconds += ThreadSeconds() - start;
            bool right = !s.symbol && r.empty(), other = false;
            for (const auto& b : r) (s.symbol && b.text == s.text ? right : other) = true;
            read += right;
            wrong += other;
            if (!right || other) {
                std::fprintf(stderr, "%d dpi %d-bit %d page %d: %s%s, %.3f mm x %.2f, %.2f deg, paper %d ink %d\n", dpi,
                             bits, symbology, i, other ? "WRONG " : "missed ", s.text.c_str(), s.moduleMm, s.wideRatio,
                             s.angleDeg, s.paper, s.ink);
            }

            int w = 0, h = 0;
            const std::vector<uint8_t> grey = GreyBytes(page, w, h);
            start = ThreadSeconds();
            // One symbol per page: its multi-symbol search trips an assertion of its own in 1.4.
            const ZXing::Result peer =
                ZXing::ReadBarcode(ZXing::ImageView(grey.data(), w, h, ZXing::ImageFormat::Lum), peerHints);
            peerSeconds += ThreadSeconds() - start;
            const bool peerRight = s.symbol ? peer.isValid() && peer.text() == s.text : !peer.isValid();
            const bool peerOther = peer.isValid() && !(s.symbol && peer.text() == s.text);
            peerRead += peerRight;
            peerWrong += peerOther;
            GlobalFree(page);
        }
    }
    const double total = static_cast<double>(pages) * static_cast<double>(state.iterations());
    state.counters["read%"] = 100.0 * read / total;
    state.counters["wrong"] = wrong;
    state.counters["ms/page"] = 1000.0 * seconds / total;
    state.counters["pages"] = total;
    state.counters["zx read%"] = 100.0 * peerRead / total;
    state.counters["zx wrong"] = peerWrong;
    state.counters["zx ms/page"] = 1000.0 * peerSeconds / total;
}

BENCHMARK(BM_ReadBarcodes)
    ->ArgsProduct({{150, 200, 300, 400, 600}, {1, 8}, {128, 39, 392, 0}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
