// Deskew accuracy on real pages: pages of installed PDF manuals rendered by
// pdftoppm in mono, grey and colour at 150 to 600 dpi, turned by OpenCV
// across -45..45 degrees on white and dark grounds, canvas cut to the sheet
// or grown to hold it, measured with GetObliquity. Pages that must give 0
// (blank, specks, a photo at 1, 8 and 24 bits, a ruled grid, a checkerboard,
// a barcode sheet) are measured upright. Prints one table row per group and
// every miss; pages whose PDF is not installed are left out.
//
//   lumenar_deskew_table [--dpi 150,300] [--angles quick] [--threads N] [--misses]
//                        [--page KIND | --page zero]
//   lumenar_deskew_table --case KIND DPI mono|grey|colour white|dark cut|grown ANGLE
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "platform/win32/global_memory.h"
#include "real_pages.h"

namespace {

using namespace lumenar::bench;

constexpr double kFullAngles[] = {-45, -44,  -42.5, -40, -38,  -35.5, -33,  -30, -25, -20,  -15, -11, -7.5,
                                  -5,  -3.2, -2,    -1,  -0.5, -0.2,  0.2,  0.5, 1,   2,    3.4, 5,   7,
                                  10,  13.5, 18,    24,  29,   34,    36.5, 39,  40,  41.5, 43,  44,  45};
constexpr double kQuickAngles[] = {-45, -40, -33, -20, -5, -2, -0.5, 0.2, 1, 3.4, 10, 29, 36.5, 41.5, 44, 45};

struct Case {
    const RealPage* page;
    int dpi;
    Depth depth;
    bool dark, grown;
    double angle;
};

struct Result {
    Case c;
    double found;
};

/// A tally of cases: within 0.1, 0.5 and 1 degree, 0 though turned, wrong sign.
struct Tally {
    int n = 0, tenth = 0, half = 0, one = 0, zero = 0, sign = 0;
    void Add(double angle, double found) {
        // A turn of exactly -45 degrees comes back as its match, 45.
        if (angle == -45) angle = 45;
        const double err = std::fabs(found - angle);
        ++n;
        tenth += err <= 0.1;
        half += err <= 0.5;
        one += err <= 1.0;
        zero += angle != 0 && found == 0;
        sign += angle != 0 && found != 0 && (angle > 0) != (found > 0);
    }
    void Print(const std::string& name) const {
        auto pc = [&](int k) { return n ? 100.0 * k / n : 0.0; };
        std::printf("%-28s %6d  %6.1f%% %6.1f%% %6.1f%%  %5d %5d\n", name.c_str(), n, pc(tenth), pc(half), pc(one),
                    zero, sign);
    }
};

double Measure(const Image& img, int bits) {
    DibHandle h = ToDib(img, bits);
    const double a = GetObliquity(h);
    GlobalFree(h);
    return a;
}

/// A grey JPEG or colour JPEG file.
bool ReadJpeg(const char* path, Image* out) {
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    out->width = static_cast<int>(cinfo.output_width);
    out->height = static_cast<int>(cinfo.output_height);
    out->channels = cinfo.output_components == 3 ? 3 : 1;
    out->px.resize(static_cast<size_t>(out->width) * out->height * out->channels);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out->Row(static_cast<int>(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(f);
    return true;
}

Image Blank(int w, int h, uint8_t grey, int channels = 1) {
    Image img;
    img.width = w, img.height = h, img.channels = channels;
    img.px.assign(static_cast<size_t>(w) * h * channels, grey);
    return img;
}

void Fill(Image& img, int x0, int y0, int x1, int y1, uint8_t grey) {
    for (int y = std::max(0, y0); y < std::min(img.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(img.width, x1); ++x) img.Row(y)[x] = grey;
}

/// Upright pages that hold no text lines, each with the depths it is
/// measured at: the result must be 0.
void MustGiveZero() {
    const int w = 2480, h = 3508;  // A4 at 300 dpi
    struct Zero {
        std::string name;
        Image img;
    };
    std::vector<Zero> pages;
    pages.push_back({"blank", Blank(w, h, 255)});
    {
        Image specks = Blank(w, h, 250);
        uint32_t s = 3;
        for (int i = 0; i < 4000; ++i) {
            s = s * 1664525u + 1013904223u;
            const int x = static_cast<int>((s >> 8) % w);
            s = s * 1664525u + 1013904223u;
            const int y = static_cast<int>((s >> 8) % h), k = 1 + static_cast<int>(s % 4);
            Fill(specks, x, y, x + k, y + k, static_cast<uint8_t>(s >> 24) / 2);
        }
        pages.push_back({"noisy-blank", std::move(specks)});
    }
    {
        Image grid = Blank(w, h, 255);
        for (int y = 118; y < h - 118; y += 118) Fill(grid, 118, y, w - 118, y + 3, 40);
        for (int x = 118; x < w - 118; x += 118) Fill(grid, x, 118, x + 3, h - 118, 40);
        pages.push_back({"ruled-grid", std::move(grid)});
        Image board = Blank(w, h, 255);
        for (int j = 0; j < 28; ++j)
            for (int i = 0; i < 20; ++i)
                if ((i + j) % 2 == 0)
                    Fill(board, 60 + i * 118, 100 + j * 118, 60 + (i + 1) * 118, 100 + (j + 1) * 118, 0);
        pages.push_back({"checkerboard", std::move(board)});
        Image bars = Blank(w, h, 255);
        uint32_t s = 9;
        for (int row = 0; row < 8; ++row) {
            int x = 300;
            const int top = 250 + row * 400;
            while (x < w - 300) {
                s = s * 1664525u + 1013904223u;
                const int bar = 4 + static_cast<int>((s >> 10) % 3) * 6, gap = 4 + static_cast<int>((s >> 20) % 3) * 6;
                Fill(bars, x, top, x + bar, top + 260, 0);
                x += bar + gap;
            }
        }
        pages.push_back({"barcode-sheet", std::move(bars)});
    }
    Image photo;
    if (ReadJpeg("/usr/share/doc/libleptonica-dev/aneurisms8.jpg", &photo)) {
        // The photo scaled to the whole page, in colour (a tint through its
        // greys), and the same thresholded at half.
        Image page = Blank(w, h, 0, 3);
        cv::Mat grey;
        cv::resize(photo.Mat(), grey, cv::Size(w, h), 0, 0, cv::INTER_CUBIC);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int g = grey.at<uint8_t>(y, x);
                uint8_t* p = page.Row(y) + 3 * x;
                p[0] = static_cast<uint8_t>(std::min(255, g + 30)), p[1] = static_cast<uint8_t>(g),
                p[2] = static_cast<uint8_t>(g * 3 / 4);
            }
        pages.push_back({"photo", std::move(page)});
    }
    std::printf("\nPages that must give 0 (A4, 300 dpi, upright)\n");
    for (Zero& z : pages)
        for (int bits : {1, 8, 24}) std::printf("  %-14s %2d bits: %.4f\n", z.name.c_str(), bits, Measure(z.img, bits));
}

std::vector<int> ParseList(const char* s) {
    std::vector<int> v;
    for (const char* p = s; *p;) {
        v.push_back(std::atoi(p));
        while (*p && *p != ',') ++p;
        if (*p == ',') ++p;
    }
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> dpis{150, 200, 300, 600};
    std::vector<double> angles(std::begin(kFullAngles), std::end(kFullAngles));
    int threads = 2;
    bool misses = false;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--dpi") && i + 1 < argc) dpis = ParseList(argv[++i]);
        if (!std::strcmp(argv[i], "--angles") && i + 1 < argc && !std::strcmp(argv[++i], "quick"))
            angles.assign(std::begin(kQuickAngles), std::end(kQuickAngles));
        if (!std::strcmp(argv[i], "--threads") && i + 1 < argc) threads = std::max(1, std::atoi(argv[++i]));
        if (!std::strcmp(argv[i], "--page") && i + 1 < argc) only = argv[++i];
        if (!std::strcmp(argv[i], "--misses")) misses = true;
        if (!std::strcmp(argv[i], "--case") && i + 6 < argc) {
            // --case KIND DPI mono|grey|colour white|dark cut|grown ANGLE: one measure.
            for (const RealPage& p : RealPages()) {
                if (std::strcmp(p.kind, argv[i + 1])) continue;
                const Depth d = !std::strcmp(argv[i + 3], "mono")   ? Depth::Mono
                                : !std::strcmp(argv[i + 3], "grey") ? Depth::Grey
                                                                    : Depth::Colour;
                Image sheet;
                if (!Render(p, std::atoi(argv[i + 2]), d, &sheet)) return 1;
                const Image turned = Turned(sheet, std::atof(argv[i + 6]), !std::strcmp(argv[i + 5], "grown"),
                                            !std::strcmp(argv[i + 4], "dark") ? 24 : 255, d == Depth::Mono);
                std::printf("%.4f\n", Measure(turned, DepthBits(d)));
            }
            return 0;
        }
    }
    std::vector<const RealPage*> pages;
    for (const RealPage& p : RealPages())
        if (FileExists(p.pdf) && (only.empty() || only == p.kind)) pages.push_back(&p);
    if (only == "zero") {
        MustGiveZero();
        return 0;
    }
    if (pages.empty() || !FileExists("/usr/bin/pdftoppm")) {
        std::printf("no installed PDF manual or no pdftoppm: nothing measured\n");
        MustGiveZero();
        return 0;
    }
    // One rendered sheet per page, resolution and depth; the turns of one
    // sheet run on one thread.
    struct Sheet {
        const RealPage* page;
        int dpi;
        Depth depth;
    };
    std::vector<Sheet> sheets;
    for (int dpi : dpis)
        for (const RealPage* p : pages)
            for (Depth d : {Depth::Mono, Depth::Grey, Depth::Colour}) sheets.push_back({p, dpi, d});
    std::vector<Result> results;
    std::mutex lock;
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next++) < sheets.size();) {
            const Sheet& s = sheets[i];
            Image sheet;
            if (!Render(*s.page, s.dpi, s.depth, &sheet)) continue;
            std::vector<Result> mine;
            for (bool dark : {false, true})
                for (bool grown : {false, true})
                    for (double a : angles) {
                        const Image turned = Turned(sheet, a, grown, dark ? 24 : 255, s.depth == Depth::Mono);
                        mine.push_back({{s.page, s.dpi, s.depth, dark, grown, a}, Measure(turned, DepthBits(s.depth))});
                    }
            std::lock_guard<std::mutex> g(lock);
            results.insert(results.end(), mine.begin(), mine.end());
        }
    };
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) pool.emplace_back(work);
    for (std::thread& t : pool) t.join();

    std::map<std::string, Tally> byKind, byDpi, byDepth, byGround;
    Tally all;
    for (const Result& r : results) {
        byKind[r.c.page->kind].Add(r.c.angle, r.found);
        byDpi[std::to_string(r.c.dpi) + " dpi"].Add(r.c.angle, r.found);
        byDepth[DepthName(r.c.depth)].Add(r.c.angle, r.found);
        byGround[std::string(r.c.dark ? "dark" : "white") + (r.c.grown ? " grown" : " cut")].Add(r.c.angle, r.found);
        all.Add(r.c.angle, r.found);
    }
    std::printf("%-28s %6s  %7s %7s %7s  %5s %5s\n", "group", "cases", "<=0.1", "<=0.5", "<=1", "zero", "sign");
    for (auto* table : {&byKind, &byDpi, &byDepth, &byGround}) {
        for (auto& [name, t] : *table) t.Print(name);
        std::printf("\n");
    }
    all.Print("all");
    if (misses) {
        std::sort(results.begin(), results.end(), [](const Result& a, const Result& b) {
            return std::tie(a.c.page->kind, a.c.dpi, a.c.depth, a.c.dark, a.c.grown, a.c.angle) <
                   std::tie(b.c.page->kind, b.c.dpi, b.c.depth, b.c.dark, b.c.grown, b.c.angle);
        });
        for (const Result& r : results)
            if (std::fabs(r.found - (r.c.angle == -45 ? 45 : r.c.angle)) > 0.1)
                std::printf("miss %-16s %3d dpi %-6s %-5s %-5s %6.1f -> %8.3f\n", r.c.page->kind, r.c.dpi,
                            DepthName(r.c.depth), r.c.dark ? "dark" : "white", r.c.grown ? "grown" : "cut", r.c.angle,
                            r.found);
    }
    MustGiveZero();
    return 0;
}
