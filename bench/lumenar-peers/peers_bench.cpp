// Lumenar operations beside the peers that do the same work, on the same
// generated 300-dpi A4 scan (text turned 1.2 degrees, dark scanner edges,
// punch holes, specks) in one run, one thread. Each peer gets the page in
// its own layout, made before timing; each timed call makes its result
// anew, as the export does. Names read <operation>/<who>/<bits>.
//
//   ContentBox   Crop mode 2 with a 20-pixel margin | Leptonica
//                pixClipToForeground + pixAddBorder (1 bit); OpenCV grey,
//                threshold, boundingRect, copyMakeBorder (24 bits)
//   BlankTest    IsBlankPage | Leptonica pixCountPixelsInRect (1 bit);
//                OpenCV countNonZero of a threshold (8 bits)
//   Thumbnail    Thumbnail 200 x 200 of a 1-bit page | pixScaleToGray
//   RgbToGrey    ConvertMode to 8 bits | cvtColor; pixConvertRGBToLuminance
//   Binarise     ConvertMode to 1 bit at 128 | pixThresholdToBinary;
//                OpenCV threshold (8-bit result, no packing)
//   OtsuLevel    GetBinaryThresholdByOtsu | OpenCV threshold with Otsu
//                (8 bits; 24 bits through cvtColor first)
//   Deskew       GetObliquity over -45..45 | pixFindSkew (its default
//                search, -7..7 degrees), 1 bit; DeskewReal the same and
//                pixFindSkewSweepAndSearch over -45..45 on real pages
//   Rotate       Rotate by -1.2 degrees (8 and 24 bits: 0.3 to 7 degrees)
//                about the centre, linear | OpenCV warpAffine bilinear,
//                white border (8 and 24 bits); Leptonica pixRotateShear
//                about the centre (1 bit)
#include <leptonica/allheaders.h>
#include <malloc.h>

#include <cstring>
#include <iterator>
#include <map>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "a4_bench.h"
#include "real_pages.h"

namespace {

using lumenar::testing::PageHolder;

const lumenar::testing::SyntheticPage& Scan() {
    static const lumenar::testing::SyntheticPage page = lumenar::bench::A4Scan(1.2);
    return page;
}

/// The scan as a DIB of the given depth, made once per depth.
DibHandle Dib(int bits) {
    static PageHolder pages[33];
    if (!pages[bits]) pages[bits].reset(Scan().ToDib(bits));
    return pages[bits].get();
}

struct DibRows {
    uint8_t* bits;
    int width, height;
    int64_t stride;
};
DibRows RowsOf(DibHandle h) {
    auto* p = static_cast<uint8_t*>(GlobalLock(h));
    BITMAPINFOHEADER hdr;
    std::memcpy(&hdr, p, sizeof hdr);
    GlobalUnlock(h);  // the benchmark's pages are fixed blocks for the run
    const uint32_t n = platform::DibPaletteEntries(hdr);
    return {p + 40 + 4 * n, hdr.biWidth, hdr.biHeight, platform::DibStride(hdr.biBitCount, hdr.biWidth)};
}

/// OpenCV header over the DIB's rows (stored bottom-up; none of the timed
/// operations cares).
cv::Mat MatOf(DibHandle h, int type) {
    const DibRows r = RowsOf(h);
    return cv::Mat(r.height, r.width, type, r.bits, static_cast<size_t>(r.stride));
}

/// The page in Leptonica's layout: rows top-down in 32-bit words, 1 = black
/// for 1 bit; RGB pixels for 32 bits.
PIX* LeptonicaPix(int bits) {
    setMsgSeverity(L_SEVERITY_NONE);
    const auto& s = Scan();
    PIX* pix = pixCreate(s.width(), s.height(), bits);
    const int wpl = pixGetWpl(pix);
    l_uint32* data = pixGetData(pix);
    for (int y = 0; y < s.height(); ++y) {
        l_uint32* line = data + static_cast<size_t>(y) * wpl;
        for (int x = 0; x < s.width(); ++x) {
            const uint8_t g = s.at(x, y);
            if (bits == 1 && g < 128) SET_DATA_BIT(line, x);
            if (bits == 8) SET_DATA_BYTE(line, x, g);
            if (bits == 32) composeRGBPixel(g, g, g, line + x);
        }
    }
    return pix;
}

PIX* Lept(int bits) {
    static PIX* pix[33] = {};
    if (pix[bits] == nullptr) pix[bits] = LeptonicaPix(bits);
    return pix[bits];
}

template <class Op>
void Lumenar(benchmark::State& state, int bits, Op op) {
    lumenar::bench::RunOnPage(state, Dib(bits), op);
}

template <class Fn>
void Peer(benchmark::State& state, Fn fn) {
    for (auto _ : state) fn();
    state.counters["pages/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

constexpr int kMargin = 20;

// ---- content box ------------------------------------------------------------

void BM_ContentBox_Lumenar(benchmark::State& s) {
    Lumenar(s, static_cast<int>(s.range(0)), [](DibHandle h) {
        PageRect r{};
        return Crop(h, &r, 2, kMargin);
    });
}
void BM_ContentBox_Leptonica_1(benchmark::State& s) {
    PIX* page = Lept(1);
    Peer(s, [&] {
        PIX* clipped = nullptr;
        BOX* box = nullptr;
        pixClipToForeground(page, &clipped, &box);
        PIX* framed = pixAddBorder(clipped, kMargin, 0);
        benchmark::DoNotOptimize(framed);
        pixDestroy(&framed);
        pixDestroy(&clipped);
        boxDestroy(&box);
    });
}
void BM_ContentBox_OpenCV_24(benchmark::State& s) {
    const cv::Mat page = MatOf(Dib(24), CV_8UC3);
    Peer(s, [&] {
        cv::Mat grey, dark, framed;
        cv::cvtColor(page, grey, cv::COLOR_BGR2GRAY);
        cv::threshold(grey, dark, 126, 255, cv::THRESH_BINARY_INV);
        const cv::Rect box = cv::boundingRect(dark);
        cv::copyMakeBorder(page(box), framed, kMargin, kMargin, kMargin, kMargin, cv::BORDER_CONSTANT,
                           cv::Scalar::all(255));
        benchmark::DoNotOptimize(framed.data);
    });
}

// ---- blank test ---------------------------------------------------------------

constexpr int kBlankMargin = 40, kInkLevel = 128;

void BM_BlankTest_Lumenar(benchmark::State& s) {
    Lumenar(s, static_cast<int>(s.range(0)), [](DibHandle h) { return IsBlankPage(h, kInkLevel); });
}
void BM_BlankTest_Leptonica_1(benchmark::State& s) {
    PIX* page = Lept(1);
    BOX* box = boxCreate(kBlankMargin, 0, pixGetWidth(page) - kBlankMargin, pixGetHeight(page) - kBlankMargin);
    l_int32* tab = makePixelSumTab8();
    Peer(s, [&] {
        l_int32 count = 0;
        pixCountPixelsInRect(page, box, &count, tab);
        benchmark::DoNotOptimize(count);
    });
    LEPT_FREE(tab);
    boxDestroy(&box);
}
void BM_BlankTest_OpenCV_8(benchmark::State& s) {
    const cv::Mat page = MatOf(Dib(8), CV_8UC1);
    const cv::Mat region =
        page(cv::Rect(kBlankMargin, kBlankMargin, page.cols - kBlankMargin, page.rows - kBlankMargin));
    Peer(s, [&] {
        cv::Mat ink;
        cv::threshold(region, ink, kInkLevel - 1, 255, cv::THRESH_BINARY_INV);
        benchmark::DoNotOptimize(cv::countNonZero(ink));
    });
}

// ---- 1-bit thumbnail --------------------------------------------------------------

void BM_Thumbnail_Lumenar(benchmark::State& s) {
    Lumenar(s, 1, [](DibHandle h) { return Thumbnail(h, 200, 200); });
}
void BM_Thumbnail_Leptonica_1(benchmark::State& s) {
    PIX* page = Lept(1);
    const float factor = 200.0f / static_cast<float>(pixGetHeight(page));
    Peer(s, [&] {
        PIX* thumb = pixScaleToGray(page, factor);
        benchmark::DoNotOptimize(thumb);
        pixDestroy(&thumb);
    });
}

// ---- RGB to grey ----------------------------------------------------------------

void BM_RgbToGrey_Lumenar(benchmark::State& s) {
    Lumenar(s, 24, [](DibHandle h) { return ConvertMode(h, 8, 0); });
}
void BM_RgbToGrey_OpenCV_24(benchmark::State& s) {
    const cv::Mat page = MatOf(Dib(24), CV_8UC3);
    Peer(s, [&] {
        cv::Mat grey;
        cv::cvtColor(page, grey, cv::COLOR_BGR2GRAY);
        benchmark::DoNotOptimize(grey.data);
    });
}
void BM_RgbToGrey_Leptonica_32(benchmark::State& s) {
    PIX* page = Lept(32);
    Peer(s, [&] {
        PIX* grey = pixConvertRGBToLuminance(page);
        benchmark::DoNotOptimize(grey);
        pixDestroy(&grey);
    });
}

// ---- binarise at a level -----------------------------------------------------------

void BM_Binarise_Lumenar(benchmark::State& s) {
    Lumenar(s, static_cast<int>(s.range(0)), [](DibHandle h) { return ConvertMode(h, 1, kInkLevel); });
}
void BM_Binarise_Leptonica_8(benchmark::State& s) {
    PIX* page = Lept(8);
    Peer(s, [&] {
        PIX* bw = pixThresholdToBinary(page, kInkLevel);
        benchmark::DoNotOptimize(bw);
        pixDestroy(&bw);
    });
}
void BM_Binarise_OpenCV_8(benchmark::State& s) {
    const cv::Mat page = MatOf(Dib(8), CV_8UC1);
    Peer(s, [&] {
        cv::Mat bw;
        cv::threshold(page, bw, kInkLevel - 1, 255, cv::THRESH_BINARY);
        benchmark::DoNotOptimize(bw.data);
    });
}

// ---- Otsu level ------------------------------------------------------------------------

void BM_OtsuLevel_Lumenar(benchmark::State& s) {
    Lumenar(s, static_cast<int>(s.range(0)), [](DibHandle h) { return GetBinaryThresholdByOtsu(h); });
}
void BM_OtsuLevel_OpenCV(benchmark::State& s) {
    const int bits = static_cast<int>(s.range(0));
    const cv::Mat page = MatOf(Dib(bits), bits == 8 ? CV_8UC1 : CV_8UC3);
    Peer(s, [&] {
        cv::Mat grey, bw;
        if (bits == 8)
            grey = page;
        else
            cv::cvtColor(page, grey, cv::COLOR_BGR2GRAY);
        benchmark::DoNotOptimize(cv::threshold(grey, bw, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU));
    });
}

// ---- deskew ------------------------------------------------------------------------------

void BM_Deskew_Lumenar(benchmark::State& s) {
    Lumenar(s, 1, [](DibHandle h) { return GetObliquity(h); });
}
void BM_Deskew_Leptonica_1(benchmark::State& s) {
    PIX* page = Lept(1);
    Peer(s, [&] {
        l_float32 angle = 0, conf = 0;
        pixFindSkew(page, &angle, &conf);
        benchmark::DoNotOptimize(angle);
    });
}

// ---- deskew on real pages ------------------------------------------------------------
//
// Pages of an installed PDF manual (running text, code, a dense page, an
// index with dot leaders) rendered by pdftoppm at 150, 300 and 600 dpi,
// turned 1.2 degrees by OpenCV. Args: dpi, page (an index into
// kDeskewPages), and for Lumenar the depth. Skipped when the manual is not
// installed. Leptonica's sweep and search over +-45 degrees is the peer for
// the whole range GetObliquity searches.

constexpr const char* kDeskewPages[] = {"text", "code", "dense-text", "function-index"};

/// The page rendered in grey and turned, made once per resolution and page.
const lumenar::bench::Image* RealScan(int dpi, int page) {
    static std::map<std::pair<int, int>, lumenar::bench::Image> scans;
    auto it = scans.find({dpi, page});
    if (it != scans.end()) return it->second.width ? &it->second : nullptr;
    lumenar::bench::Image sheet, turned;
    for (const lumenar::bench::RealPage& p : lumenar::bench::RealPages())
        if (!std::strcmp(p.kind, kDeskewPages[page]) &&
            lumenar::bench::Render(p, dpi, lumenar::bench::Depth::Grey, &sheet))
            turned = lumenar::bench::Turned(sheet, 1.2, false, 255, false);
    it = scans.emplace(std::make_pair(dpi, page), std::move(turned)).first;
    return it->second.width ? &it->second : nullptr;
}

/// The real scan in Leptonica's 1-bit layout (1 = black), made once.
PIX* RealPix(int dpi, int page) {
    static std::map<std::pair<int, int>, PIX*> pixes;
    auto it = pixes.find({dpi, page});
    if (it != pixes.end()) return it->second;
    PIX* pix = nullptr;
    if (const lumenar::bench::Image* img = RealScan(dpi, page)) {
        pix = pixCreate(img->width, img->height, 1);
        const int wpl = pixGetWpl(pix);
        for (int y = 0; y < img->height; ++y) {
            l_uint32* line = pixGetData(pix) + static_cast<size_t>(y) * wpl;
            for (int x = 0; x < img->width; ++x)
                if (img->Row(y)[x] < 128) SET_DATA_BIT(line, x);
        }
    }
    return pixes.emplace(std::make_pair(dpi, page), pix).first->second;
}

void BM_DeskewReal_Lumenar(benchmark::State& s) {
    const lumenar::bench::Image* img = RealScan(static_cast<int>(s.range(0)), static_cast<int>(s.range(1)));
    if (img == nullptr) return s.SkipWithError("manual not installed");
    PageHolder page(lumenar::bench::ToDib(*img, static_cast<int>(s.range(2))));
    lumenar::bench::RunOnPage(s, page.get(), [](DibHandle h) { return GetObliquity(h); });
}
void BM_DeskewReal_Leptonica_1(benchmark::State& s) {
    PIX* pix = RealPix(static_cast<int>(s.range(0)), static_cast<int>(s.range(1)));
    if (pix == nullptr) return s.SkipWithError("manual not installed");
    Peer(s, [&] {
        l_float32 angle = 0, conf = 0;
        pixFindSkew(pix, &angle, &conf);
        benchmark::DoNotOptimize(angle);
    });
}
void BM_DeskewReal_LeptonicaSweep45_1(benchmark::State& s) {
    PIX* pix = RealPix(static_cast<int>(s.range(0)), static_cast<int>(s.range(1)));
    if (pix == nullptr) return s.SkipWithError("manual not installed");
    Peer(s, [&] {
        l_float32 angle = 0, conf = 0;
        // pixFindSkew's own reductions and steps, over the whole range.
        pixFindSkewSweepAndSearch(pix, &angle, &conf, 4, 2, 45.0f, 1.0f, 0.01f);
        benchmark::DoNotOptimize(angle);
    });
}

// ---- rotation by a small angle ------------------------------------------------------

constexpr double kTurn = -1.2;

// Args: bits, then the turn in tenths of a degree (clockwise as displayed).
double TurnOf(const benchmark::State& s) { return -static_cast<double>(s.range(1)) / 10; }

void BM_Rotate_Lumenar(benchmark::State& s) {
    const int bits = static_cast<int>(s.range(0));
    const double turn = TurnOf(s);
    Lumenar(s, bits, [turn](DibHandle h) {
        return Rotate(h, turn, lumenar::bench::kA4Width / 2, lumenar::bench::kA4Height / 2, 1);
    });
}
void BM_Rotate_OpenCV(benchmark::State& s) {
    const int bits = static_cast<int>(s.range(0));
    const cv::Mat page = MatOf(Dib(bits), bits == 8 ? CV_8UC1 : CV_8UC3);
    // Rows stored bottom-up: a turn of -a on the stored rows is a turn of a
    // as displayed.
    const cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(page.cols / 2.0f, page.rows / 2.0f), TurnOf(s), 1.0);
    Peer(s, [&] {
        cv::Mat turned;
        cv::warpAffine(page, turned, m, page.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(255));
        benchmark::DoNotOptimize(turned.data);
    });
}
void BM_Rotate_Leptonica_1(benchmark::State& s) {
    PIX* page = Lept(1);
    const float radians = static_cast<float>(kTurn * 3.14159265358979 / 180);
    Peer(s, [&] {
        PIX* turned = pixRotateShearCenter(page, radians, L_BRING_IN_WHITE);
        benchmark::DoNotOptimize(turned);
        pixDestroy(&turned);
    });
}

struct SingleThreaded {
    SingleThreaded() { cv::setNumThreads(0); }
} const singleThreaded;

// glibc moves its mmap and trim thresholds with the sizes freed so far, so
// one operation could run with its large buffers kept by the heap or with
// every one given back and faulted in afresh each call, by the order the
// benchmarks happen to run in (40 ms against 5 for one deskew). Fixed
// thresholds time every operation and peer as a long-running program that
// has already freed page-sized images sees them.
struct SteadyHeap {
    SteadyHeap() {
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 256 << 20);
    }
} const steadyHeap;

#define PEER_BENCH(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)
PEER_BENCH(BM_ContentBox_Lumenar)->Arg(1)->Arg(24);
PEER_BENCH(BM_ContentBox_Leptonica_1);
PEER_BENCH(BM_ContentBox_OpenCV_24);
PEER_BENCH(BM_BlankTest_Lumenar)->Arg(1)->Arg(8);
PEER_BENCH(BM_BlankTest_Leptonica_1);
PEER_BENCH(BM_BlankTest_OpenCV_8);
PEER_BENCH(BM_Thumbnail_Lumenar)->Arg(1);
PEER_BENCH(BM_Thumbnail_Leptonica_1);
PEER_BENCH(BM_RgbToGrey_Lumenar)->Arg(24);
PEER_BENCH(BM_RgbToGrey_OpenCV_24);
PEER_BENCH(BM_RgbToGrey_Leptonica_32);
PEER_BENCH(BM_Binarise_Lumenar)->Arg(8);
PEER_BENCH(BM_Binarise_Leptonica_8);
PEER_BENCH(BM_Binarise_OpenCV_8);
PEER_BENCH(BM_OtsuLevel_Lumenar)->Arg(8)->Arg(24);
PEER_BENCH(BM_OtsuLevel_OpenCV)->Arg(8)->Arg(24);
PEER_BENCH(BM_Deskew_Lumenar)->Arg(1);
PEER_BENCH(BM_Deskew_Leptonica_1);
void RealDeskewPages(benchmark::internal::Benchmark* b) {
    for (int dpi : {150, 300, 600})
        for (int page = 0; page < static_cast<int>(std::size(kDeskewPages)); ++page) b->Args({dpi, page});
}
PEER_BENCH(BM_DeskewReal_Lumenar)->Apply([](benchmark::internal::Benchmark* b) {
    for (int bits : {1, 8})
        for (int dpi : {150, 300, 600})
            for (int page = 0; page < static_cast<int>(std::size(kDeskewPages)); ++page) b->Args({dpi, page, bits});
});
PEER_BENCH(BM_DeskewReal_Leptonica_1)->Apply(RealDeskewPages);
PEER_BENCH(BM_DeskewReal_LeptonicaSweep45_1)->Apply(RealDeskewPages);
// Deskewed scans are turned back by up to about 7 degrees.
void SmallTurns(benchmark::internal::Benchmark* b) {
    for (int bits : {8, 24})
        for (int tenths : {3, 12, 20, 35, 50, 70}) b->Args({bits, tenths});
}
PEER_BENCH(BM_Rotate_Lumenar)->Args({1, 12})->Apply(SmallTurns);
PEER_BENCH(BM_Rotate_OpenCV)->Apply(SmallTurns);
PEER_BENCH(BM_Rotate_Leptonica_1);

}  // namespace
