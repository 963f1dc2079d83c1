// The page viewer on 300-dpi A4 pages (1-bit G4 TIFF, 24-bit JPEG): open,
// fit and first paint; zoom steps; a repaint while scrolling; one step of
// the brightness and contrast preview; orientation of one page by OCR.
// Qt's own JPEG reader with a scaled draw is timed beside the JPEG open.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFont>
#include <QImageReader>
#include <QPainter>
#include <cstring>
#include <filesystem>
#include <vector>

#include "a4_bench.h"
#include "docketeer/store/imageio/imageio.h"
#include "docketeer/store/ocr/tesseract/tesseract_ocr.h"
#include "docketeer/workspace/viewer/image_view.h"
#include "platform/dib/dib.h"

namespace {

using docketeer::imageio::TImageRec;
using docketeer::workspace::viewer::ImageView;

// Paints pages through one shared ImageView into an image in memory. PageFile writes each test
// page on first use, and the benchmarks load it, hand its DIB to the view with setHDIB, set a zoom
// and call Paint. The DIB stays the benchmark's own, so setHDIB(nullptr) has to come before it is
// freed. Because the view is shared, a benchmark must also set the zoom it needs and remove any
// callback it installed.
constexpr int kViewW = 1024, kViewH = 708;

std::string Dir() {
    static std::string dir = [] {
        auto d = std::filesystem::temp_directory_path() / "viewer_bench";
        std::filesystem::create_directories(d);
        return d.string() + "/";
    }();
    return dir;
}

// The generated scan written once as a G4 TIFF and as a JPEG.
const std::string& PageFile(int bits) {
    // An empty entry means the page has not been written in this run. Depth 1 uses the first slot,
    // and any other depth shares the second, the JPEG.
    static std::string files[2];
    std::string& f = files[bits == 1 ? 0 : 1];
    if (f.empty()) {
        DibHandle dib = lumenar::bench::A4Scan(0.5).ToDib(bits);
        TImageRec rec{300, 300, dib};
        f = Dir() + (bits == 1 ? "page.tif" : "page.jpg");
        docketeer::imageio::SaveImage(&rec, f);
        GlobalFree(dib);
    }
    return f;
}

ImageView& View() {
    // The view is made on the first call, which must come after main has built the QApplication.
    // It is held by pointer because a static object would be destroyed after that application had
    // gone.
    static ImageView* view = [] {
        auto* v = new ImageView();
        v->resize(kViewW + 4, kViewH + 4);
        v->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        v->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        return v;
    }();
    return *view;
}

void Paint(ImageView& v, QImage& target) {
    // The painter ends with this function, so the drawing is finished when Paint returns and
    // `target` is free for the next painter.
    QPainter p(&target);
    v.PaintTo(p, QRect(0, 0, target.width(), target.height()));
}

void OpenFitPaint(benchmark::State& state, int bits) {
    const std::string& file = PageFile(bits);
    ImageView& v = View();
    QImage target(kViewW, kViewH, QImage::Format_RGB32);
    for (auto _ : state) {
        TImageRec rec;
        docketeer::imageio::LoadFile(file, &rec, 0);
        v.setHDIB(rec.Dib);
        v.fitTo(0);
        Paint(v, target);
        // The view has to let go of the handle before the next line frees it.
        v.setHDIB(nullptr);
        GlobalFree(rec.Dib);
    }
}
BENCHMARK_CAPTURE(OpenFitPaint, g4_1bit, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OpenFitPaint, jpeg_24bit, 24)->Unit(benchmark::kMillisecond);

// Peer: Qt reading the same JPEG and drawing it scaled to the view.
void QtOpenScalePaint(benchmark::State& state) {
    const std::string& file = PageFile(24);
    QImage target(kViewW, kViewH, QImage::Format_RGB32);
    for (auto _ : state) {
        QImage img(QString::fromStdString(file));
        QPainter p(&target);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The smaller ratio keeps the whole page in view. For 2480 x 3508 pixels the ratios are
        // 0.413 and 0.202, so the page is drawn about 500 x 708.
        const double s = std::min(double(kViewW) / img.width(), double(kViewH) / img.height());
        p.drawImage(QRectF(0, 0, img.width() * s, img.height() * s), img);
    }
}
BENCHMARK(QtOpenScalePaint)->Unit(benchmark::kMillisecond);

struct Loaded {
    explicit Loaded(int bits) { docketeer::imageio::LoadFile(PageFile(bits), &rec, 0); }
    // Runs when the benchmark function returns, which is after its closing setHDIB(nullptr), so
    // the view no longer refers to the DIB.
    ~Loaded() { GlobalFree(rec.Dib); }
    TImageRec rec;
};

// Zoom steps through `zooms`, each repainted; above 100 % only what is on
// screen is scaled.
void ZoomSteps(benchmark::State& state, int bits, std::vector<double> zooms) {
    Loaded page(bits);
    ImageView& v = View();
    v.setHDIB(page.rec.Dib);
    QImage target(kViewW, kViewH, QImage::Format_RGB32);
    size_t i = 0;
    for (auto _ : state) {
        // The zooms are taken in turn: with four of them the fifth iteration is back at the first.
        // The reported time is thus an average over the list, which must not be empty.
        v.setZoom(zooms[i++ % zooms.size()]);
        Paint(v, target);
    }
    v.setHDIB(nullptr);
}
BENCHMARK_CAPTURE(ZoomSteps, 1bit, 1, {25, 50, 100, 200})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ZoomSteps, 24bit, 24, {25, 50, 100, 200})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ZoomSteps, 24bit_above100, 24, {125, 150, 200, 300, 400})->Unit(benchmark::kMillisecond);

void ScrollRepaint(benchmark::State& state, int bits, double zoom) {
    Loaded page(bits);
    ImageView& v = View();
    v.setHDIB(page.rec.Dib);
    v.setZoom(zoom);
    QImage target(kViewW, kViewH, QImage::Format_RGB32);
    int y = 0;
    for (auto _ : state) {
        // Runs 40, 80 up to 1960 and then back to 0, so the position differs from the last one in
        // each of the 50 steps of a cycle.
        y = (y + 40) % 2000;
        v.SetScrollPosition(300, y);
        Paint(v, target);
    }
    v.setHDIB(nullptr);
}
BENCHMARK_CAPTURE(ScrollRepaint, 1bit_100, 1, 100.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ScrollRepaint, 24bit_100, 24, 100.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ScrollRepaint, 24bit_300, 24, 300.0)->Unit(benchmark::kMillisecond);

// One move of a bar: the display copy at the fit zoom rebuilt with the
// adjustment, then painted.
void BrightContrastPreview(benchmark::State& state) {
    Loaded page(24);
    ImageView& v = View();
    int brightness = 40;
    // The view passes its display copy by reference. The adjusted DIB takes its place and the old
    // one is freed here; if the adjustment returns null, the copy stays as it was. `brightness` is
    // captured by reference, so a change in the loop takes effect at the next rebuild.
    v.onDisplayDibChanged = [&](DibHandle& d) {
        DibHandle n = AdjustBrightnessAndContrast(d, brightness, 20);
        if (n) {
            GlobalFree(d);
            d = n;
        }
    };
    v.setHDIB(page.rec.Dib);
    v.fitTo(0);
    QImage target(kViewW, kViewH, QImage::Format_RGB32);
    for (auto _ : state) {
        // Alternating between 40 and 41 gives each rebuild a value different from the one before.
        brightness = brightness == 40 ? 41 : 40;
        v.setHDIB(v.hDIB());
        Paint(v, target);
    }
    // The lambda refers to a local variable of this function, so it must be off the shared view
    // before the function returns.
    v.onDisplayDibChanged = nullptr;
    v.setHDIB(nullptr);
}
BENCHMARK(BrightContrastPreview)->Unit(benchmark::kMillisecond);

// A 300-dpi A4 page of printed text, turned a quarter.
DibHandle TextPage() {
    QImage img(lumenar::bench::kA4Width, lumenar::bench::kA4Height, QImage::Format_Grayscale8);
    img.fill(255);
    {
        QPainter p(&img);
        QFont f("DejaVu Serif");
        f.setPixelSize(42);
        p.setFont(f);
        for (int i = 0; i < 50; ++i)
            p.drawText(250, 300 + i * 60, "Invoices, letters and contracts are scanned and kept in the archive.");
    }
    BITMAPINFOHEADER h{};
    h.biWidth = img.width();
    h.biHeight = img.height();
    h.biPlanes = 1;
    h.biBitCount = 8;
    h.biXPelsPerMeter = h.biYPelsPerMeter = 11811;
    RGBQUAD ramp[256];
    // Palette entry i is grey level i, so the image's grey bytes can be copied as indexes without
    // conversion.
    for (int i = 0; i < 256; ++i) ramp[i] = RGBQUAD{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    DibHandle dib = platform::AllocDib(h, ramp, 256);
    {
        platform::ScopedGlobalLock lock(dib);
        // The pixels follow the 40-byte header and the palette of 256 entries of 4 bytes, which is
        // 1024.
        auto* bits = static_cast<uint8_t*>(lock.get()) + 40 + 1024;
        const int64_t stride = platform::DibStride(8, img.width());
        // A DIB with positive height stores its bottom row first, so image row 0 goes to the last
        // row. Only the pixels are copied, since the two formats may pad their rows differently.
        for (int y = 0; y < img.height(); ++y)
            std::memcpy(bits + (img.height() - 1 - y) * stride, img.constScanLine(y), img.width());
    }
    // The turned page is a second DIB. The upright one is freed here, and the caller frees the one
    // returned.
    DibHandle turned = RotateExpand(dib, 90, 0, 0, 0);
    GlobalFree(dib);
    return turned;
}

void OcrOrientation(benchmark::State& state) {
    auto engine = docketeer::ocr::CreateTesseractOcr();
    if (!engine) {
        state.SkipWithError("tesseract models missing");
        return;
    }
    DibHandle page = TextPage();
    engine->UprightTurn(page, 9);  // models loaded once per run
    for (auto _ : state) benchmark::DoNotOptimize(engine->UprightTurn(page, 9));
    GlobalFree(page);
}
BENCHMARK(OcrOrientation)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    // Qt chooses its platform while the QApplication is constructed, so this has to come first. It
    // replaces any value already in the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
