// Deskew accuracy on real pages: pages of installed PDF manuals and papers
// rendered by pdftoppm in mono, grey and colour at 150 to 600 dpi, turned
// across -45..45 degrees by two independent tools (OpenCV's bilinear warp and
// netpbm's pnmrotate, which turns by three shears) on white and dark
// grounds, the canvas grown to hold the sheet or cut back to its size, and
// measured with GetObliquity. Pages that must give 0 (blank, specks, real
// photos at 1, 8 and 24 bits and thresholded at half, a ruled grid, a
// checkerboard, a barcode sheet, a sheet of zxing-cpp's symbols, a blank
// ruled form) are measured upright, and the photos turned too. Prints the tables in Markdown and the worst misses;
// pages whose document is not installed are left out, and so is a turner
// that is not installed.
//
//   lumenar_deskew_table [--dpi 150,200,300,600] [--angles full|quick] [--turners opencv,netpbm]
//                        [--threads N] [--page KIND|DOC|DOC:PAGE] [--misses N|all] [--zero] [--save DIR]
//   lumenar_deskew_table --case KIND|DOC:PAGE DPI mono|grey|colour white|dark cut|grown ANGLE [opencv|netpbm]
//   lumenar_deskew_table --measure FILE.pnm      (a P4, P5 or P6 file at 1, 8 and 24 bits)
//   lumenar_deskew_table [--steps 2,3] [--blocks 16x2,...] --peaks KIND|DOC:PAGE DPI ... (as --case)
//
// --peaks tells whether a miss is the finest scale's evaluator's or its
// copy's: for the copy the search uses, the ~500-row one and any --steps, it
// prints the search's answer with its own finest energy and with an exact
// reference in its place (exact_energy.h), the peaks of both swept a
// hundredth of a degree apart about the turn, and the same with the finest
// energy made from the full-size page's edges, summed over blocks of the
// copy's step and, sheared at the search's answer, over each --blocks shape.
// --placed-on-page [--five-hundred] [--flat] [--blocks SXxSY] [--every N],
// with the table or --case, measures that experiment in place of
// GetObliquity: the search's peak placed again on the full-size page's
// sheared edges.
//
// Without --angles, OpenCV turns to 39 angles at 150 and 300 dpi and to the
// 16 quick ones at other resolutions; pnmrotate, some twenty times slower,
// to 4 angles at 150 dpi. With --angles, both turn every page to that set.
// --zero runs only the pages that must give 0; --save writes each turned
// photo that gives a wrong answer to DIR, for --measure.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <jpeglib.h>

#include "adapters/packed_dib.h"
#include "exact_energy.h"
#include "operations/gray_image.h"
#include "platform/win32/global_memory.h"
#include "real_pages.h"

namespace {

using namespace lumenar::bench;

constexpr double kFullAngles[] = {-45, -44,  -42.5, -40, -38,  -35.5, -33,  -30, -25, -20,  -15, -11, -7.5,
                                  -5,  -3.2, -2,    -1,  -0.5, -0.2,  0.2,  0.5, 1,   2,    3.4, 5,   7,
                                  10,  13.5, 18,    24,  29,   34,    36.5, 39,  40,  41.5, 43,  44,  45};
constexpr double kQuickAngles[] = {-45, -40, -33, -20, -5, -2, -0.5, 0.2, 1, 3.4, 10, 29, 36.5, 41.5, 44, 45};
constexpr uint8_t kDarkGround = 24;
constexpr const char* kPnmRotate = "/usr/bin/pnmrotate";

enum class Turner { OpenCv, Netpbm };
const char* TurnerName(Turner t) { return t == Turner::OpenCv ? "opencv" : "netpbm"; }

enum class AngleSet { Auto, Full, Quick };

/// pnmrotate takes some 4 s of processor time for one 300-dpi page: by
/// default it turns the pages to a few angles at 150 dpi only.
constexpr double kNetpbmAngles[] = {-40, -2, 0.2, 3.4};
constexpr int kNetpbmMaxDpi = 150;

std::vector<double> Angles(AngleSet set, Turner turner, int dpi) {
    if (set == AngleSet::Auto && turner == Turner::Netpbm)
        return dpi <= kNetpbmMaxDpi ? std::vector<double>(std::begin(kNetpbmAngles), std::end(kNetpbmAngles))
                                    : std::vector<double>();
    const bool full = set == AngleSet::Full || (set == AngleSet::Auto && (dpi == 150 || dpi == 300));
    return full ? std::vector<double>(std::begin(kFullAngles), std::end(kFullAngles))
                : std::vector<double>(std::begin(kQuickAngles), std::end(kQuickAngles));
}

/// Runs fn(0..n-1) on `threads` threads, each index once.
void ParallelFor(size_t n, int threads, const std::function<void(size_t)>& fn) {
    std::atomic<size_t> next{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (size_t i; (i = next++) < n;) fn(i);
        });
    for (std::thread& t : pool) t.join();
}

/// --placed-on-page: instead of GetObliquity, the search on the copy
/// GetObliquity uses (or, with --five-hundred, on the ~500-row copy), its
/// peak then placed again on the full-size page's row edges sheared at it
/// (ExactEnergy::OfFullPage; --flat: not sheared). An experiment, not the
/// export.
struct PlacedOnPage {
    bool on = false;
    int sx = 0, sy = 0;  // the blocks; 0: about 1750 rows high, 8 times as wide
    int every = 1;       // block columns kept
    bool fiveHundred = false, flat = false;
};
PlacedOnPage gPlaced;

/// The scales FindSkewAngle searches on `image`: halved copies made into
/// `copies`, their whole-row energies into `energies`, the finest level
/// last with `finest` (today's energy when null).
std::vector<lumenar::SkewLevel> SearchLevels(const lumenar::CGrayImage& image, lumenar::SkewEnergySource* finest,
                                             std::vector<lumenar::CGrayImage>& copies,
                                             std::vector<std::unique_ptr<lumenar::SkewEnergySource>>& energies) {
    using namespace lumenar;
    copies.clear();
    copies.reserve(16);
    for (const CGrayImage* from = &image; from->Height() >= 400;) {
        CGrayImage next;
        if (!next.Downsample(*from, PageRect{}, 2, 2) || next.Height() < 2) break;
        copies.push_back(std::move(next));
        from = &copies.back();
    }
    std::vector<SkewLevel> levels;
    for (size_t c = copies.size(); c-- > 0;) {
        energies.push_back(RowEdgeEnergy(copies[c], false));
        levels.push_back({energies.back().get(), SkewGridStepDeg(copies[c].Width())});
    }
    if (finest == nullptr) {
        energies.push_back(RowEdgeEnergy(image, true));
        finest = energies.back().get();
    }
    levels.push_back({finest, SkewGridStepDeg(image.Width())});
    return levels;
}

/// The best of `n` samples `step` apart about `centre`, moved on while
/// the best is at an end (at most four times), and the vertex of the
/// parabola through it and its neighbours.
double PlaceNear(lumenar::SkewEnergySource& e, double centre, double step, int n) {
    std::vector<double> v(static_cast<size_t>(n));
    int b = 0;
    for (int walk = 0; walk < 5; ++walk) {
        b = 0;
        for (int i = 0; i < n; ++i) {
            const double a = centre + (i - n / 2) * step;
            v[i] = std::fabs(a) <= 45.25 ? e.Energy(a) : -1;
            if (v[i] > v[b]) b = i;
        }
        if (b != 0 && b != n - 1) break;
        centre += (b - n / 2) * step;
    }
    double off = 0;
    if (b > 0 && b + 1 < n && v[b - 1] >= 0 && v[b + 1] >= 0) {
        const double d = v[b - 1] - 2 * v[b] + v[b + 1];
        if (d < 0) off = std::clamp(0.5 * (v[b - 1] - v[b + 1]) / d, -0.5, 0.5);
    }
    return centre + (b - n / 2 + off) * step;
}

double PlacedOnFullPage(DibHandle h) {
    using namespace lumenar;
    CPackedDib dib;
    if (!dib.Fill(h)) return 0.0;
    const int height = dib.GetSize().height;
    CGrayImage image, full;
    if (!image.LoadFromDibReduced(dib, gPlaced.fiveHundred ? SkewReductionStep(height) : SkewSearchStep(height)))
        return 0.0;
    std::vector<CGrayImage> copies;
    std::vector<std::unique_ptr<SkewEnergySource>> energies;
    double a0 = 0;
    if (!PlaceSkewPeak(SearchLevels(image, nullptr, copies, energies), &a0)) return 0.0;
    if (!full.LoadFromDib(dib)) return DecideSkewAngle(a0);
    const int sy = gPlaced.sy > 0 ? gPlaced.sy : std::max(1, (full.Height() + 875) / 1750);
    const int sx = gPlaced.sx > 0 ? gPlaced.sx : 8 * sy;
    bench::ExactEnergy page = bench::ExactEnergy::OfFullPage(full, gPlaced.flat ? 0.0 : a0, sx, sy, gPlaced.every);
    return DecideSkewAngle(PlaceNear(page, a0, 0.0125, 49));
}

double Measure(const Image& img, int bits) {
    DibHandle h = ToDib(img, bits);
    const double a = gPlaced.on ? PlacedOnFullPage(h) : GetObliquity(h);
    GlobalFree(h);
    return a;
}

/// The middle w x h of a grown canvas: the same turn with the canvas cut
/// back to the sheet's size. `out` keeps its buffer.
void CutInto(const Image& grown, int w, int h, Image* out) {
    out->width = w, out->height = h, out->channels = grown.channels;
    out->px.resize(static_cast<size_t>(w) * h * out->channels);
    const int x0 = (grown.width - w) / 2, y0 = (grown.height - h) / 2;
    for (int y = 0; y < h; ++y)
        std::memcpy(out->Row(y), grown.Row(y0 + y) + static_cast<size_t>(x0) * grown.channels,
                    static_cast<size_t>(w) * grown.channels);
}

Image Cut(const Image& grown, int w, int h) {
    Image out;
    CutInto(grown, w, h, &out);
    return out;
}

/// Writes the image as a binary netpbm file (P5 or P6).
bool WriteNetpbm(const Image& img, const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    std::fprintf(f, "P%c\n%d %d\n255\n", img.channels == 3 ? '6' : '5', img.width, img.height);
    const bool ok = std::fwrite(img.px.data(), 1, img.px.size(), f) == img.px.size();
    return std::fclose(f) == 0 && ok;
}

/// A sheet handed to pnmrotate through a temporary netpbm file, written once
/// and removed with the object.
class NetpbmSheet {
public:
    explicit NetpbmSheet(const Image& sheet) {
        const char* dir = std::getenv("TMPDIR");
        std::string path = std::string(dir && *dir ? dir : "/tmp") + "/lumenar-deskew-XXXXXX";
        const int fd = ::mkstemp(path.data());
        if (fd < 0) return;
        ::close(fd);
        path_ = path;
        ok_ = WriteNetpbm(sheet, path_);
    }
    ~NetpbmSheet() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    NetpbmSheet(const NetpbmSheet&) = delete;
    NetpbmSheet& operator=(const NetpbmSheet&) = delete;

    bool ok() const { return ok_; }

    /// The sheet turned clockwise by angleDeg onto a canvas that holds it,
    /// `ground` where the sheet does not reach; mono pages thresholded
    /// again at half. pnmrotate's positive angle turns counter-clockwise.
    bool Turn(double angleDeg, uint8_t ground, bool mono, Image* out) const {
        char cmd[512];
        std::snprintf(cmd, sizeof cmd, "%s -background=rgb:%02x/%02x/%02x %.4f '%s' 2>/dev/null", kPnmRotate, ground,
                      ground, ground, -angleDeg, path_.c_str());
        FILE* f = ::popen(cmd, "r");
        if (f == nullptr) return false;
        const bool read = ReadNetpbm(f, out);
        if (::pclose(f) != 0 || !read) return false;
        if (mono) {
            cv::Mat m = out->Mat();
            cv::threshold(m, m, 127, 255, cv::THRESH_BINARY);
        }
        return true;
    }

private:
    std::string path_;
    bool ok_ = false;
};

/// The sheet turned by `turner` onto a grown canvas.
bool TurnGrown(Turner turner, Image& sheet, const NetpbmSheet* pnm, double angleDeg, uint8_t ground, bool mono,
               Image* out) {
    if (turner == Turner::Netpbm) return pnm != nullptr && pnm->Turn(angleDeg, ground, mono, out);
    TurnInto(sheet, angleDeg, true, ground, mono, out);
    return true;
}

struct Case {
    std::string page;  // "kind doc:page"
    const char* kind;
    int dpi;
    Depth depth;
    Turner turner;
    bool dark, grown;
    double angle;
};

struct Result {
    Case c;
    double found;
    /// A page turned exactly 45 degrees either way is straightened by 45 or
    /// by -45 (one gives it upright, the other on its side, lines and long
    /// edges trading places); which one it is is counted apart.
    double Error() const {
        if (std::fabs(c.angle) == 45) return std::min(std::fabs(found - 45), std::fabs(found + 45));
        return std::fabs(found - c.angle);
    }
    /// A turn of 45 either way decided as -45: not the one way every page
    /// is decided.
    bool OtherWayAt45() const { return std::fabs(c.angle) == 45 && found < 0; }
};

/// A tally of cases: within 0.1, 0.5 and 1 degree, 0 though turned, wrong sign.
struct Tally {
    int n = 0, tenth = 0, half = 0, one = 0, zero = 0, sign = 0;
    void Add(const Result& r) {
        const double angle = r.c.angle, found = r.found, err = r.Error();
        ++n;
        tenth += err <= 0.1;
        half += err <= 0.5;
        one += err <= 1.0;
        zero += angle != 0 && found == 0;
        sign += angle != 0 && std::fabs(angle) != 45 && found != 0 && (angle > 0) != (found > 0);
    }
    void Print(const std::string& name) const {
        auto pc = [&](int k) { return n ? 100.0 * k / n : 0.0; };
        std::printf("| %s | %d | %.1f %% | %.1f %% | %.1f %% | %d | %d |\n", name.c_str(), n, pc(tenth), pc(half),
                    pc(one), zero, sign);
    }
};

void PrintTable(const char* title, const std::map<std::string, Tally>& rows) {
    std::printf("\n| %s | cases | <=0.1 deg | <=0.5 deg | <=1 deg | 0 though turned | wrong sign |\n", title);
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const auto& [name, t] : rows) t.Print(name);
}

std::string GroundName(bool dark, bool grown) {
    return std::string(dark ? "dark" : "white") + (grown ? " grown" : " cut");
}

void PrintMiss(const Result& r) {
    std::printf("| %s | %d | %s | %s | %s | %.1f | %.3f |\n", r.c.page.c_str(), r.c.dpi, DepthName(r.c.depth),
                GroundName(r.c.dark, r.c.grown).c_str(), TurnerName(r.c.turner), r.c.angle, r.found);
}

void Report(std::vector<Result>& results, int misses) {
    std::map<std::string, Tally> byKind, byPage, byDpi, byDepth, byGround, byTurner;
    Tally all;
    for (const Result& r : results) {
        byKind[r.c.kind].Add(r);
        byPage[r.c.page].Add(r);
        byDpi[(r.c.dpi < 1000 ? " " : "") + std::to_string(r.c.dpi) + " dpi"].Add(r);
        byDepth[DepthName(r.c.depth)].Add(r);
        byGround[GroundName(r.c.dark, r.c.grown)].Add(r);
        byTurner[TurnerName(r.c.turner)].Add(r);
        all.Add(r);
    }
    PrintTable("page kind", byKind);
    PrintTable("resolution", byDpi);
    PrintTable("depth", byDepth);
    PrintTable("ground", byGround);
    PrintTable("turned by", byTurner);
    PrintTable("page", byPage);
    std::printf("\n");
    all.Print("**all**");
    int at45 = 0, otherWay = 0;
    for (const Result& r : results) {
        at45 += std::fabs(r.c.angle) == 45;
        otherWay += r.OtherWayAt45();
    }
    std::printf("\nTurns of exactly 45 either way: %d of %d decided as -45 instead of 45\n", otherWay, at45);

    std::vector<const Result*> wrong;
    for (const Result& r : results)
        if (r.Error() > 0.1) wrong.push_back(&r);
    std::stable_sort(wrong.begin(), wrong.end(),
                     [](const Result* a, const Result* b) { return a->Error() > b->Error(); });
    const size_t shown = misses < 0 ? wrong.size() : std::min(wrong.size(), static_cast<size_t>(misses));
    std::printf("\nWorst misses (%zu of %zu off by more than 0.1 deg)\n\n", shown, wrong.size());
    std::printf("| page | dpi | depth | ground | turned by | turn | answer |\n|---|---|---|---|---|---|---|\n");
    for (size_t i = 0; i < shown; ++i) PrintMiss(*wrong[i]);
}

/// A grey or colour JPEG file.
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
        for (int x = std::max(0, x0); x < std::min(img.width, x1); ++x)
            std::memset(img.Row(y) + static_cast<size_t>(x) * img.channels, grey, img.channels);
}

/// Real photos that Debian packages install: a colour owl on a dim green
/// ground (libvips-doc), also cut to its upper half, which thresholded at
/// half is nearly all black with a few white blobs, a grey angiogram
/// (libleptonica-dev), shown in a tint so its colour page differs from its
/// grey one, and the nature photos of mate-backgrounds (a drop, leaves with
/// their veins, grass, flowers, a stormy road, wooden planks).
struct Photo {
    const char* name;
    const char* path;
    double keepHeight;  // the part of the photo's height kept, from its top
};
constexpr Photo kPhotos[] = {
    {"owl", "/usr/share/gtk-doc/html/libvips/owl.jpg", 1.0},
    {"owl-top", "/usr/share/gtk-doc/html/libvips/owl.jpg", 0.55},
    {"angiogram", "/usr/share/doc/libleptonica-dev/aneurisms8.jpg", 1.0},
    {"aqua", "/usr/share/backgrounds/mate/nature/Aqua.jpg", 1.0},
    {"leaf", "/usr/share/backgrounds/mate/nature/Blinds.jpg", 1.0},
    {"dune", "/usr/share/backgrounds/mate/nature/Dune.jpg", 1.0},
    {"fresh-flower", "/usr/share/backgrounds/mate/nature/FreshFlower.jpg", 1.0},
    {"garden", "/usr/share/backgrounds/mate/nature/Garden.jpg", 1.0},
    {"meadow", "/usr/share/backgrounds/mate/nature/GreenMeadow.jpg", 1.0},
    {"ladybird", "/usr/share/backgrounds/mate/nature/LadyBird.jpg", 1.0},
    {"raindrops", "/usr/share/backgrounds/mate/nature/RainDrops.jpg", 1.0},
    {"storm", "/usr/share/backgrounds/mate/nature/Storm.jpg", 1.0},
    {"two-wings", "/usr/share/backgrounds/mate/nature/TwoWings.jpg", 1.0},
    {"wood", "/usr/share/backgrounds/mate/nature/Wood.jpg", 1.0},
    {"yellow-flower", "/usr/share/backgrounds/mate/nature/YellowFlower.jpg", 1.0},
};

/// The photo scaled to w x h in colour.
Image PhotoPage(const Image& photo, int w, int h) {
    cv::Mat scaled;
    cv::Mat src = const_cast<Image&>(photo).Mat();
    cv::resize(src, scaled, cv::Size(w, h), 0, 0, cv::INTER_CUBIC);
    Image page = Blank(w, h, 0, 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = page.Row(y) + 3 * x;
            if (photo.channels == 3) {
                const cv::Vec3b v = scaled.at<cv::Vec3b>(y, x);
                p[0] = v[0], p[1] = v[1], p[2] = v[2];
            } else {
                const int g = scaled.at<uint8_t>(y, x);
                p[0] = static_cast<uint8_t>(std::min(255, g + 30)), p[1] = static_cast<uint8_t>(g),
                p[2] = static_cast<uint8_t>(g * 3 / 4);
            }
        }
    return page;
}

/// The colour page thresholded at half, as a 1-bit scanner would: 0 or 255
/// in one channel.
Image Thresholded(const Image& page) {
    Image out = Blank(page.width, page.height, 255);
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
            const uint8_t* p = page.Row(y) + 3 * x;
            out.Row(y)[x] = (p[0] + 2 * p[1] + p[2]) / 4 < 128 ? 0 : 255;
        }
    return out;
}

/// The symbols of the symbol sheet: 2D codes (squares on a grid, finder
/// patterns, PDF417's stacked rows) and linear ones.
std::vector<std::pair<ZXing::BarcodeFormat, std::string>> SheetSymbols() {
    using F = ZXing::BarcodeFormat;
    const std::string words = "Docketeer archive 2026-12-18 box 17 folder 4";
    return {{F::QRCode, words},        {F::DataMatrix, words},         {F::Aztec, words},
            {F::PDF417, words},        {F::Code128, "DK-000417-2026"}, {F::EAN13, "400638133393"},
            {F::Code39, "BOX17-F4"},   {F::QRCode, words + words},     {F::DataMatrix, "0417"},
            {F::ITF, "00012345678905"}};
}

/// A page that must give 0, drawn at a resolution on demand.
struct ZeroPage {
    std::string name;
    bool photo;  // also thresholded and turned
    std::function<Image(int dpi)> make;
};

/// Upright A4 pages that hold no text lines; photos only where installed.
std::vector<ZeroPage> ZeroPages() {
    struct A4 {
        double k;
        int w, h;
        explicit A4(int dpi) : k(dpi / 300.0), w(s(2480)), h(s(3508)) {}
        int s(double v) const { return static_cast<int>(std::lround(v * k)); }
    };
    std::vector<ZeroPage> pages;
    pages.push_back({"blank", false, [](int dpi) {
                         const A4 a(dpi);
                         return Blank(a.w, a.h, 255);
                     }});
    pages.push_back({"noisy-blank", false, [](int dpi) {
                         const A4 a(dpi);
                         Image specks = Blank(a.w, a.h, 250);
                         uint32_t r = 3;
                         for (int i = 0; i < 4000; ++i) {
                             r = r * 1664525u + 1013904223u;
                             const int x = static_cast<int>((r >> 8) % a.w);
                             r = r * 1664525u + 1013904223u;
                             const int y = static_cast<int>((r >> 8) % a.h);
                             const int d = std::max(1, a.s(1 + static_cast<int>(r % 4)));
                             Fill(specks, x, y, x + d, y + d, static_cast<uint8_t>(r >> 24) / 2);
                         }
                         return specks;
                     }});
    pages.push_back({"ruled-grid", false, [](int dpi) {
                         const A4 a(dpi);
                         Image grid = Blank(a.w, a.h, 255);
                         const int cell = a.s(118), line = std::max(1, a.s(3));
                         for (int y = cell; y < a.h - cell; y += cell) Fill(grid, cell, y, a.w - cell, y + line, 40);
                         for (int x = cell; x < a.w - cell; x += cell) Fill(grid, x, cell, x + line, a.h - cell, 40);
                         return grid;
                     }});
    pages.push_back({"checkerboard", false, [](int dpi) {
                         const A4 a(dpi);
                         Image board = Blank(a.w, a.h, 255);
                         for (int j = 0; j < 28; ++j)
                             for (int i = 0; i < 20; ++i)
                                 if ((i + j) % 2 == 0)
                                     Fill(board, a.s(60 + i * 118), a.s(100 + j * 118), a.s(178 + i * 118),
                                          a.s(218 + j * 118), 0);
                         return board;
                     }});
    pages.push_back({"barcode-sheet", false, [](int dpi) {
                         const A4 a(dpi);
                         Image bars = Blank(a.w, a.h, 255);
                         uint32_t r = 9;
                         for (int row = 0; row < 8; ++row) {
                             int x = a.s(300);
                             const int top = a.s(250 + row * 400);
                             while (x < a.w - a.s(300)) {
                                 r = r * 1664525u + 1013904223u;
                                 const int bar = a.s(4 + static_cast<int>((r >> 10) % 3) * 6);
                                 const int gap = a.s(4 + static_cast<int>((r >> 20) % 3) * 6);
                                 Fill(bars, x, top, x + bar, top + a.s(260), 0);
                                 x += bar + gap;
                             }
                         }
                         return bars;
                     }});
    pages.push_back({"symbol-sheet", false, [](int dpi) {
                         // Symbols zxing-cpp writes, 0.5 mm a module, in rows
                         // down the sheet until it is full.
                         const A4 a(dpi);
                         Image sheet = Blank(a.w, a.h, 255);
                         const double module = 0.5 / 25.4 * dpi;
                         int x = a.s(250), y = a.s(250), rowH = 0;
                         const auto symbols = SheetSymbols();
                         for (size_t k = 0; k < 4 * symbols.size(); ++k) {
                             const auto& [format, text] = symbols[k % symbols.size()];
                             const ZXing::BitMatrix m =
                                 ZXing::MultiFormatWriter(format).setMargin(0).encode(text, 0, 0);
                             const bool linear = m.height() == 1;
                             const int w = static_cast<int>(m.width() * module);
                             const int h = linear ? a.s(180) : static_cast<int>(m.height() * module);
                             if (x + w > a.w - a.s(250)) x = a.s(250), y += rowH + a.s(150), rowH = 0;
                             if (y + h > a.h - a.s(250)) break;
                             for (int j = 0; j < m.height(); ++j)
                                 for (int i = 0; i < m.width(); ++i)
                                     if (m.get(i, j))
                                         Fill(sheet, x + static_cast<int>(i * module), y + static_cast<int>(j * module),
                                              x + static_cast<int>((i + 1) * module),
                                              linear ? y + h : y + static_cast<int>((j + 1) * module), 0);
                             x += w + a.s(200);
                             rowH = std::max(rowH, h);
                         }
                         return sheet;
                     }});
    pages.push_back({"ruled-form", false, [](int dpi) {
                         // A blank form: a framed heading, field rules of many
                         // lengths, tick boxes, a ruled table, a signature rule.
                         const A4 a(dpi);
                         Image form = Blank(a.w, a.h, 255);
                         const int t = std::max(1, a.s(4)), thin = std::max(1, a.s(2));
                         auto frame = [&](int l, int top, int r, int b, int line) {
                             Fill(form, l, top, r, top + line, 0);
                             Fill(form, l, b - line, r, b, 0);
                             Fill(form, l, top, l + line, b, 0);
                             Fill(form, r - line, top, r, b, 0);
                         };
                         frame(a.s(200), a.s(200), a.s(2280), a.s(420), t);
                         for (int i = 0; i < 9; ++i) {
                             const int y = a.s(600 + i * 120), l = a.s(200 + (i % 3) * 300);
                             Fill(form, l, y, a.s(1200 + (i * 370) % 1080), y + thin, 40);
                             frame(a.s(1900), y - a.s(50), a.s(1950), y, thin);
                         }
                         for (int r = 0; r <= 12; ++r)
                             Fill(form, a.s(200), a.s(1800 + r * 110), a.s(2280), a.s(1800 + r * 110) + thin, 40);
                         for (int c : {200, 700, 1300, 1800, 2278})
                             Fill(form, a.s(c), a.s(1800), a.s(c) + thin, a.s(1800 + 12 * 110) + thin, 40);
                         Fill(form, a.s(1400), a.s(3250), a.s(2280), a.s(3250) + thin, 0);
                         return form;
                     }});
    for (const Photo& p : kPhotos) {
        if (!FileExists(p.path)) continue;
        auto load = [p] {
            Image photo;
            if (!ReadJpeg(p.path, &photo)) return photo;
            photo.height = static_cast<int>(photo.height * p.keepHeight);
            photo.px.resize(static_cast<size_t>(photo.width) * photo.height * photo.channels);
            return photo;
        };
        // The photo over the whole page, and the photo on white paper with
        // margins, so its long edges meet the paper.
        pages.push_back({std::string(p.name) + " photo", true, [load](int dpi) {
                             const A4 a(dpi);
                             return PhotoPage(load(), a.w, a.h);
                         }});
        pages.push_back({std::string(p.name) + " photo on paper", true, [load](int dpi) {
                             const A4 a(dpi);
                             Image framed = Blank(a.w, a.h, 255, 3);
                             const int mx = a.s(150), my = a.s(400);
                             const Image inner = PhotoPage(load(), a.w - 2 * mx, a.h - 2 * my);
                             for (int y = 0; y < inner.height; ++y)
                                 std::memcpy(framed.Row(my + y) + 3 * mx, inner.Row(y),
                                             static_cast<size_t>(inner.width) * 3);
                             return framed;
                         }});
    }
    return pages;
}

/// Pages that must give 0, measured upright at every resolution and depth;
/// then the photos thresholded at half and turned, on both grounds by each
/// turner, where 0 and the turn are both sound answers. Returns how many
/// answers were wrong.
int MustGiveZero(const std::vector<int>& dpis, const std::vector<Turner>& turners, int threads,
                 const std::string& saveDir) {
    const std::vector<ZeroPage> pages = ZeroPages();
    struct Row {
        std::string name;
        int dpi;
        double found[3];
    };
    std::vector<Row> rows;
    std::mutex lock;
    ParallelFor(dpis.size() * pages.size(), threads, [&](size_t i) {
        const ZeroPage& z = pages[i % pages.size()];
        const int dpi = dpis[i / pages.size()];
        const Image img = z.make(dpi);
        Row r{z.name, dpi, {}};
        const int bits[] = {1, 8, 24};
        for (int b = 0; b < 3; ++b) r.found[b] = Measure(img, bits[b]);
        std::lock_guard<std::mutex> g(lock);
        rows.push_back(r);
    });
    std::sort(rows.begin(), rows.end(),
              [](const Row& a, const Row& b) { return std::tie(a.name, a.dpi) < std::tie(b.name, b.dpi); });
    int wrong = 0;
    std::printf("\nPages that must give 0 (A4, upright; 1 bit is thresholded at half)\n\n");
    std::printf("| page | dpi | 1 bit | 8 bits | 24 bits |\n|---|---|---|---|---|\n");
    for (const Row& r : rows) {
        std::printf("| %s | %d | %.4f | %.4f | %.4f |\n", r.name.c_str(), r.dpi, r.found[0], r.found[1], r.found[2]);
        wrong += (r.found[0] != 0) + (r.found[1] != 0) + (r.found[2] != 0);
    }

    // The photos turned at 300 dpi: thresholded at half (1 bit) by each
    // turner, and in colour (8 and 24 bits) by OpenCV.
    constexpr double kPhotoTurns[] = {0, 0.5, -2, 7, -29, 34.5, 45};  // pnmrotate: 0, -2 and 45

    std::vector<const ZeroPage*> photos;
    for (const ZeroPage& z : pages)
        if (z.photo) photos.push_back(&z);
    struct Turn {
        std::string name;
        Turner turner;
        int bits;
        bool dark, grown;
        double angle, found;
        std::string saved;
        bool Sound() const {
            return found == 0 || (angle != 0 && std::fabs(found - (angle == -45 ? 45 : angle)) <= 0.5);
        }
    };
    std::vector<Turn> turns;
    ParallelFor(photos.size() * turners.size(), threads, [&](size_t i) {
        const ZeroPage& z = *photos[i / turners.size()];
        const Turner t = turners[i % turners.size()];
        Image colour = z.make(300), grown;
        Image page = Thresholded(colour);
        std::unique_ptr<NetpbmSheet> pnm;
        if (t == Turner::Netpbm) pnm = std::make_unique<NetpbmSheet>(page);
        std::vector<Turn> mine;
        for (bool mono : {true, false})
            for (bool dark : {false, true})
                for (double a : kPhotoTurns) {
                    if (t == Turner::Netpbm && (!mono || (a != 0 && a != -2 && a != 45))) continue;
                    Image& sheet = mono ? page : colour;
                    if (!TurnGrown(t, sheet, pnm.get(), a, dark ? kDarkGround : 255, mono, &grown)) continue;
                    for (bool cut : {false, true}) {
                        const Image img = cut ? Cut(grown, sheet.width, sheet.height) : grown;
                        for (int bits : mono ? std::vector<int>{1} : std::vector<int>{8, 24}) {
                            Turn r{z.name, t, bits, dark, !cut, a, Measure(img, bits), {}};
                            if (!r.Sound() && !saveDir.empty()) {
                                char name[160];
                                std::snprintf(name, sizeof name, "/%s-%s-%dbit-%s-%s-%g.%s", z.name.c_str(),
                                              TurnerName(t), bits, dark ? "dark" : "white", cut ? "cut" : "grown", a,
                                              img.channels == 3 ? "ppm" : "pgm");
                                r.saved = saveDir + name;
                                for (char& ch : r.saved)
                                    if (ch == ' ') ch = '_';
                                if (!WriteNetpbm(img, r.saved)) r.saved = "(not written)";
                            }
                            mine.push_back(r);
                        }
                    }
                }
        std::lock_guard<std::mutex> g(lock);
        turns.insert(turns.end(), mine.begin(), mine.end());
    });
    std::sort(turns.begin(), turns.end(), [](const Turn& a, const Turn& b) {
        return std::tie(a.name, a.turner, a.bits, a.dark, a.grown, a.angle) <
               std::tie(b.name, b.turner, b.bits, b.dark, b.grown, b.angle);
    });
    int odd = 0;
    std::printf("\nPhotos turned at 300 dpi, 1 bit thresholded at half (0 or the turn is sound)\n\n");
    std::printf("| photo | turned by | bits | ground | turn | answer | saved |\n|---|---|---|---|---|---|---|\n");
    for (const Turn& t : turns) {
        if (!t.Sound()) {
            ++odd;
            std::printf("| %s | %s | %d | %s | %.1f | **%.4f** | %s |\n", t.name.c_str(), TurnerName(t.turner), t.bits,
                        GroundName(t.dark, t.grown).c_str(), t.angle, t.found, t.saved.c_str());
        }
    }
    std::printf("\n%d of %zu turned photos gave neither 0 nor their turn (upright: must be 0)\n", odd, turns.size());
    return wrong + odd;
}

std::vector<std::string> Split(const char* s) {
    std::vector<std::string> v;
    std::string cur;
    for (const char* p = s;; ++p) {
        if (*p == ',' || *p == 0) {
            if (!cur.empty()) v.push_back(cur);
            cur.clear();
            if (*p == 0) break;
        } else {
            cur += *p;
        }
    }
    return v;
}

/// True when `sel` names the page: its kind, its document, or doc:page.
bool Selects(const RealPage& p, const std::string& sel) {
    return sel.empty() || sel == p.kind || sel == p.doc || sel == std::string(p.doc) + ":" + std::to_string(p.page);
}

std::string PageName(const RealPage& p) { return std::string(p.kind) + " " + p.doc + ":" + std::to_string(p.page); }

Depth ParseDepth(const char* s) {
    return !std::strcmp(s, "mono") ? Depth::Mono : !std::strcmp(s, "grey") ? Depth::Grey : Depth::Colour;
}

std::string LoadAverage() {
    char buf[128] = {};
    FILE* f = std::fopen("/proc/loadavg", "r");
    if (f == nullptr) return "?";
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    std::string s(buf, n);
    size_t end = 0;
    for (int i = 0; i < 3 && end != std::string::npos; ++i) end = s.find(' ', end + 1);
    return s.substr(0, end);
}

/// The turned page of a --case line (its six or seven arguments).
bool CaseImage(char** argv, Turner turner, Image* out, std::string* name) {
    for (const RealPage& p : RealPages()) {
        if (!Selects(p, argv[0])) continue;
        const Depth d = ParseDepth(argv[2]);
        Image sheet, grown;
        if (!Render(p, std::atoi(argv[1]), d, &sheet)) return false;
        std::unique_ptr<NetpbmSheet> pnm;
        if (turner == Turner::Netpbm) pnm = std::make_unique<NetpbmSheet>(sheet);
        if (!TurnGrown(turner, sheet, pnm.get(), std::atof(argv[5]), !std::strcmp(argv[3], "dark") ? kDarkGround : 255,
                       d == Depth::Mono, &grown))
            return false;
        *out = !std::strcmp(argv[4], "grown") ? std::move(grown) : Cut(grown, sheet.width, sheet.height);
        *name = PageName(p);
        return true;
    }
    return false;
}

/// --case: one measure, printed.
int OneCase(char** argv, Turner turner) {
    Image turned;
    std::string name;
    if (!CaseImage(argv, turner, &turned, &name)) return 1;
    std::printf("%s: %.4f\n", name.c_str(), Measure(turned, DepthBits(ParseDepth(argv[2]))));
    return 0;
}

/// The best of energies sampled `step` apart from `from`, and the vertex of
/// the parabola through it and its neighbours.
double SweepPeak(lumenar::SkewEnergySource& e, double from, double step, int n) {
    std::vector<double> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[i] = e.Energy(from + i * step);
    const int b = static_cast<int>(std::max_element(v.begin(), v.end()) - v.begin());
    double off = 0;
    if (b > 0 && b + 1 < n) {
        const double d = v[b - 1] - 2 * v[b] + v[b + 1];
        if (d < 0) off = std::clamp(0.5 * (v[b - 1] - v[b + 1]) / d, -0.5, 0.5);
    }
    return from + (b + off) * step;
}

/// --peaks: one case searched on copies reduced by each step (the search's
/// own, the ~500-row one, and any given with --steps), with the fast
/// finest-scale energy and with the exact reference in its place: the
/// search's answers and the peaks of both energies swept a hundredth of a
/// degree apart within half a degree of the turn.
int Peaks(char** argv, Turner turner, const std::vector<int>& extraSteps,
          const std::vector<std::pair<int, int>>& blocks) {
    using namespace lumenar;
    Image turned;
    std::string name;
    if (!CaseImage(argv, turner, &turned, &name)) return 1;
    const double angle = std::atof(argv[5]);
    DibHandle h = ToDib(turned, DepthBits(ParseDepth(argv[2])));
    CPackedDib dib;
    const bool filled = dib.Fill(h);
    GlobalFree(h);
    if (!filled) return 1;
    std::vector<int> steps{SkewSearchStep(turned.height), SkewReductionStep(turned.height)};
    steps.insert(steps.end(), extraSteps.begin(), extraSteps.end());
    for (size_t i = 0; i < steps.size(); ++i) {
        if (std::find(steps.begin(), steps.begin() + i, steps[i]) != steps.begin() + i) continue;
        CGrayImage image;
        if (!image.LoadFromDibReduced(dib, steps[i])) return 1;
        // The scales FindSkewAngle searches, the finest with either energy.
        std::vector<CGrayImage> copies;
        std::vector<std::unique_ptr<SkewEnergySource>> energies;
        std::vector<SkewLevel> levels = SearchLevels(image, nullptr, copies, energies);
        SkewEnergySource* fast = levels.back().energy;
        bench::ExactEnergy exact = bench::ExactEnergy::OfCopy(image);
        const double ours = SearchSkewAngle(levels);
        levels.back().energy = &exact;
        const double reference = SearchSkewAngle(levels);
        const double from = angle - 0.5;
        std::printf("%s %s %s %s %s %g: step %d (%d rows): search %.3f, exact %.3f; swept peak %.3f, exact %.3f\n",
                    name.c_str(), argv[1], argv[2], argv[3], argv[4], angle, steps[i], image.Height(), ours, reference,
                    SweepPeak(*fast, from, 0.01, 101), SweepPeak(exact, from, 0.01, 101));
        // The full-size page's edges summed over blocks of the copy's step
        // ("edges first"), then over each --blocks shape after shearing at
        // the search's answer.
        CGrayImage full;
        if (!full.LoadFromDib(dib)) continue;
        std::vector<std::pair<int, int>> shapes{{steps[i], steps[i]}};
        shapes.insert(shapes.end(), blocks.begin(), blocks.end());
        for (size_t k = 0; k < shapes.size(); ++k) {
            const double base = k == 0 ? 0.0 : ours;
            bench::ExactEnergy page = bench::ExactEnergy::OfFullPage(full, base, shapes[k].first, shapes[k].second);
            levels.back().energy = &page;
            std::printf("    full-size edges sheared at %.3f, blocks %d x %d: search %.3f, swept peak %.3f\n", base,
                        shapes[k].first, shapes[k].second, SearchSkewAngle(levels), SweepPeak(page, from, 0.01, 101));
        }
    }
    return 0;
}

/// --measure: a netpbm file measured at 1, 8 and 24 bits.
int MeasureFile(const char* path) {
    FILE* f = std::fopen(path, "rb");
    Image img;
    const bool ok = f != nullptr && ReadNetpbm(f, &img);
    if (f != nullptr) std::fclose(f);
    if (!ok) {
        std::fprintf(stderr, "not a binary netpbm file with 255 levels: %s\n", path);
        return 1;
    }
    for (int bits : {1, 8, 24}) std::printf("%2d bits: %.4f\n", bits, Measure(img, bits));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Every turn makes page-sized images: keep them on the heap rather than
    // mapping fresh pages from the kernel each time.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    std::vector<int> dpis{150, 200, 300, 600};
    std::vector<Turner> turners{Turner::OpenCv, Turner::Netpbm};
    AngleSet angleSet = AngleSet::Auto;
    int threads = 4, misses = 40;
    std::vector<int> steps;                   // --peaks: further reduction steps
    std::vector<std::pair<int, int>> blocks;  // --peaks, --placed-on-page: block shapes
    bool zeroOnly = false;
    std::string only, saveDir;
    for (int i = 1; i < argc; ++i) {
        const bool more = i + 1 < argc;
        if (!std::strcmp(argv[i], "--dpi") && more) {
            dpis.clear();
            for (const std::string& d : Split(argv[++i])) dpis.push_back(std::atoi(d.c_str()));
        } else if (!std::strcmp(argv[i], "--angles") && more) {
            ++i;
            angleSet = !std::strcmp(argv[i], "quick") ? AngleSet::Quick : AngleSet::Full;
        } else if (!std::strcmp(argv[i], "--turners") && more) {
            turners.clear();
            for (const std::string& t : Split(argv[++i]))
                turners.push_back(t == "netpbm" ? Turner::Netpbm : Turner::OpenCv);
        } else if (!std::strcmp(argv[i], "--threads") && more) {
            threads = std::max(1, std::atoi(argv[++i]));
        } else if (!std::strcmp(argv[i], "--page") && more) {
            only = argv[++i];
        } else if (!std::strcmp(argv[i], "--misses") && more) {
            ++i;
            misses = !std::strcmp(argv[i], "all") ? -1 : std::atoi(argv[i]);
        } else if (!std::strcmp(argv[i], "--save") && more) {
            saveDir = argv[++i];
        } else if (!std::strcmp(argv[i], "--zero")) {
            zeroOnly = true;
        } else if (!std::strcmp(argv[i], "--measure") && more) {
            return MeasureFile(argv[i + 1]);
        } else if (!std::strcmp(argv[i], "--placed-on-page")) {
            gPlaced.on = true;
        } else if (!std::strcmp(argv[i], "--every") && more) {
            gPlaced.every = std::max(1, std::atoi(argv[++i]));
        } else if (!std::strcmp(argv[i], "--five-hundred")) {
            gPlaced.fiveHundred = true;
        } else if (!std::strcmp(argv[i], "--flat")) {
            gPlaced.flat = true;
        } else if (!std::strcmp(argv[i], "--steps") && more) {
            for (const std::string& d : Split(argv[++i])) steps.push_back(std::atoi(d.c_str()));
        } else if (!std::strcmp(argv[i], "--blocks") && more) {
            blocks.clear();
            for (const std::string& b : Split(argv[++i])) {
                const size_t x = b.find('x');
                blocks.push_back({std::atoi(b.c_str()), x == std::string::npos ? 0 : std::atoi(b.c_str() + x + 1)});
            }
            if (blocks.size() == 1) gPlaced.sx = blocks[0].first, gPlaced.sy = blocks[0].second;
        } else if (!std::strcmp(argv[i], "--peaks") && i + 6 < argc) {
            const Turner t = i + 7 < argc && !std::strcmp(argv[i + 7], "netpbm") ? Turner::Netpbm : Turner::OpenCv;
            return Peaks(argv + i + 1, t, steps, blocks);
        } else if (!std::strcmp(argv[i], "--case") && i + 6 < argc) {
            const Turner t = i + 7 < argc && !std::strcmp(argv[i + 7], "netpbm") ? Turner::Netpbm : Turner::OpenCv;
            return OneCase(argv + i + 1, t);
        } else {
            std::fprintf(stderr, "unknown or incomplete option: %s\n", argv[i]);
            return 2;
        }
    }
    if (!FileExists(kPnmRotate)) {
        turners.erase(std::remove(turners.begin(), turners.end(), Turner::Netpbm), turners.end());
        std::printf("pnmrotate is not installed (package netpbm): turned by OpenCV only\n");
        if (turners.empty()) turners.push_back(Turner::OpenCv);
    }
    const auto start = std::chrono::steady_clock::now();
    std::printf("start: load average %s, %d threads\n", LoadAverage().c_str(), threads);
    if (zeroOnly) return MustGiveZero(dpis, turners, threads, saveDir) ? 1 : 0;

    std::vector<const RealPage*> pages;
    for (const RealPage& p : RealPages()) {
        if (!Selects(p, only)) continue;
        if (FileExists(p.pdf))
            pages.push_back(&p);
        else
            std::printf("not installed, left out: %s (%s)\n", PageName(p).c_str(), p.pdf);
    }
    std::vector<Result> results;
    if (!pages.empty() && FileExists("/usr/bin/pdftoppm")) {
        // One unit per page, resolution and depth, the largest first: the
        // sheet is rendered once and every turn of it runs on one thread.
        struct Sheet {
            const RealPage* page;
            int dpi;
            Depth depth;
        };
        std::vector<Sheet> sheets;
        std::sort(dpis.begin(), dpis.end(), std::greater<>());
        for (int dpi : dpis)
            for (Depth d : {Depth::Colour, Depth::Grey, Depth::Mono})
                for (const RealPage* p : pages) sheets.push_back({p, dpi, d});
        std::mutex lock;
        std::atomic<int> done{0};
        ParallelFor(sheets.size(), threads, [&](size_t i) {
            const Sheet& s = sheets[i];
            Image sheet;
            if (!Render(*s.page, s.dpi, s.depth, &sheet)) return;
            std::vector<Result> mine;
            Image grown, cut;  // reused from turn to turn
            for (Turner t : turners) {
                std::unique_ptr<NetpbmSheet> pnm;
                const std::vector<double> angles = Angles(angleSet, t, s.dpi);
                if (angles.empty()) continue;
                if (t == Turner::Netpbm && !(pnm = std::make_unique<NetpbmSheet>(sheet))->ok()) continue;
                for (bool dark : {false, true})
                    for (double a : angles) {
                        if (!TurnGrown(t, sheet, pnm.get(), a, dark ? kDarkGround : 255, s.depth == Depth::Mono,
                                       &grown))
                            continue;
                        const Case c{PageName(*s.page), s.page->kind, s.dpi, s.depth, t, dark, true, a};
                        mine.push_back({c, Measure(grown, DepthBits(s.depth))});
                        Case cutCase = c;
                        cutCase.grown = false;
                        CutInto(grown, sheet.width, sheet.height, &cut);
                        mine.push_back({cutCase, Measure(cut, DepthBits(s.depth))});
                    }
            }
            std::lock_guard<std::mutex> g(lock);
            results.insert(results.end(), mine.begin(), mine.end());
            const double at = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::fprintf(stderr, "[%d/%zu, %.0f s] %s %d dpi %s\n", ++done, sheets.size(), at,
                         PageName(*s.page).c_str(), s.dpi, DepthName(s.depth));
        });
    } else {
        std::printf("no installed PDF or no pdftoppm: no real page measured\n");
    }
    if (!results.empty()) Report(results, misses);
    MustGiveZero(dpis, turners, threads, saveDir);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("\n%zu cases in %.0f s; end: load average %s\n", results.size(), secs, LoadAverage().c_str());
    return 0;
}
