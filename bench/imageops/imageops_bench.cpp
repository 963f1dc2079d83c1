// ProcessImage for each menu operation on a generated 300-dpi A4 page, next
// to the same Lumenar calls made directly: the dispatcher should add nothing
// a page in size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>

#include "a4_bench.h"
#include "docketeer/store/imageops/dispatcher.h"

namespace {

using docketeer::imageio::TImageRec;
using docketeer::imageops::ImageProcessSettings;
using Direct = std::function<DibHandle(DibHandle, int w, int h, int bits)>;

// Times each menu operation twice on the same page, once by name through ProcessImage and once
// through a hand-written equivalent from DirectCalls, so the difference is the dispatcher's cost.
// Register pairs the two at 1 and 24 bits during static initialisation. Both sides take their page
// from A4 and free only the result, so an operation must leave its input intact for the next run.
// Selection, angle and other parameters have to agree on both sides, or the timings compare
// different work.
const PageRect kSelection{400, 500, 2000, 3000};
const ImageProcessSettings kSettings;

// The calls each row makes, by hand.
const std::map<std::string, Direct>& DirectCalls() {
    // Built once and kept for the whole run, so references to its entries stay valid. All entries
    // share one signature, and those that need no size or depth ignore it.
    static const std::map<std::string, Direct> calls = {
        {"MN_IMAGE_MIRROR", [](DibHandle p, int, int, int) { return Mirror(p); }},
        {"MN_IMAGE_FLIP", [](DibHandle p, int, int, int) { return Flip(p); }},
        {"MN_IMAGE_INVERSE", [](DibHandle p, int, int, int) { return Invert(p); }},
        {"MN_IMAGE_DESPECLE_SMALL", [](DibHandle p, int, int, int) { return Denoise(p, 3); }},
        {"MN_IMAGE_DESPECLE_MEDIUM", [](DibHandle p, int, int, int) { return Denoise(p, 5); }},
        {"MN_IMAGE_DESPECLE_LARGE", [](DibHandle p, int, int, int) { return Denoise(p, 7); }},
        {"MN_IMAGE_REMOVEBLACKBORDER", [](DibHandle p, int, int, int) { return RemoveBorder(p, 80, 0, 0); }},
        {"MN_IMAGE_CROP",
         [](DibHandle p, int, int, int) {
             // The call takes a pointer to a mutable rectangle, so it gets a copy and the shared
             // constant stays unchanged.
             PageRect r = kSelection;
             return Crop(p, &r, 0, 0);
         }},
        {"MN_IMAGE_AUTOCROP",
         [](DibHandle p, int, int, int) {
             PageRect r{0, 0, 0, 0};
             return Crop(p, &r, 2, 100);
         }},
        {"MN_IMAGE_ROTATE_L90", [](DibHandle p, int, int, int) { return RotateExpand(p, -90, 0, 0, 0); }},
        {"MN_IMAGE_ROTATE_R90", [](DibHandle p, int, int, int) { return RotateExpand(p, 90, 0, 0, 0); }},
        {"MN_IMAGE_ROTATE_180", [](DibHandle p, int, int, int) { return RotateExpand(p, 180, 0, 0, 0); }},
        {"MN_IMAGE_ROTATE_CUSTOM", [](DibHandle p, int w, int h, int) { return Rotate(p, 2.0, w / 2, h / 2, 1); }},
        {"MN_FILE_DELETE",
         [](DibHandle p, int, int, int) {
             PageRect r = kSelection;
             return Fill(p, &r, 255);
         }},
        {"MN_IMAGE_CLEARINSIDE",
         [](DibHandle p, int, int, int) {
             PageRect r = kSelection;
             return Fill(p, &r, 255);
         }},
        {"MN_IMAGE_CLEAROUTSIDE",
         [](DibHandle p, int, int, int) {
             PageRect r = kSelection;
             return FillOutside(p, &r, 255);
         }},
        {"MN_IMAGE_TEXTDARKER", [](DibHandle p, int, int, int) { return TextEffect(p, 1); }},
        {"MN_IMAGE_TEXTLIGHTER", [](DibHandle p, int, int, int) { return TextEffect(p, -1); }},
        {"MN_IMAGE_DESKEW",
         [](DibHandle p, int w, int h, int) -> DibHandle {
             const double a = GetObliquity(p);
             // Turns the page back about its centre, but only beyond 0.05 degrees: a measured 1.5
             // rotates by -1.5, while 0.04 returns null and costs just the measurement.
             return std::abs(a) > 0.05 ? Rotate(p, -a, w / 2, h / 2, 1) : nullptr;
         }},
        {"MN_IMAGE_REMOVEHOLE",
         [](DibHandle p, int, int, int) { return RemoveHole(p, -1, 0, -1, 0, 400, 2, 30, 30, 80, 0.65); }},
        {"MN_IMAGE_REDHEAD",
         [](DibHandle p, int, int, int bits) -> DibHandle {
             if (bits < 24) return nullptr;
             // The mask is made in steps: grey page, threshold taken from that grey, 1-bit black,
             // then back to 8 bits. Each intermediate is freed once the next exists, but p belongs
             // to the page cache and is not.
             DibHandle grey = ConvertMode(p, 8, 0);
             DibHandle black = ConvertMode(grey, 1, GetBinaryThresholdByRidCal(grey));
             GlobalFree(grey);
             DibHandle mask = ConvertMode(black, 8, 0);
             GlobalFree(black);
             DibHandle r = ConvertHongTou(p, mask, 255, 0, 0, 30);
             GlobalFree(mask);
             return r;
         }},
        {"MN_IMAGE_BEIJING",
         [](DibHandle p, int w, int h, int bits) -> DibHandle {
             if (bits == 1) return nullptr;
             // The clamp keeps the threshold within one byte's range, so -1 would become 0.
             const int t = std::clamp(GetBinaryThresholdByRidCal(p), 0, 255);
             DibHandle black = ConvertMode(p, 1, t);
             // Brought back to the page's own depth, so that ImageOr combines two bitmaps of equal
             // depth.
             DibHandle mask = ConvertMode(black, bits, 0);
             GlobalFree(black);
             DibHandle r = ImageOr(p, mask, 0, 0, 0, 0, w, h);
             GlobalFree(mask);
             return r;
         }},
        {"MN_IMAGE_SEARCHBLANKPAGE",
         [](DibHandle p, int, int, int) -> DibHandle {
             // The answer is a yes or no with no new page, so the comparison is kept alive here
             // and null is returned.
             benchmark::DoNotOptimize(IsBlankPage(p, 150) < 10);
             return nullptr;
         }},
    };
    return calls;
}

DibHandle A4(int bits) {
    // Indexed directly by bit depth, so 32 is the highest usable value. A page is drawn on first
    // request and then shared by every benchmark of that depth.
    static DibHandle pages[33] = {};
    if (!pages[bits]) pages[bits] = lumenar::bench::A4Scan(1.5).ToDib(bits);
    return pages[bits];
}

void Dispatched(benchmark::State& state, std::string op, int bits) {
    DibHandle page = A4(bits);
    for (auto _ : state) {
        TImageRec rec{300, 300, page};
        // The 2.0 is the custom rotation angle and must match the one in the
        // MN_IMAGE_ROTATE_CUSTOM row.
        DibHandle r = docketeer::imageops::ProcessImage(op, rec, kSelection, 2.0, kSettings);
        benchmark::DoNotOptimize(r);
        GlobalFree(r);
    }
}

void Called(benchmark::State& state, std::string op, int bits) {
    DibHandle page = A4(bits);
    // Looked up before the loop, so the map search is not timed. A name without a row makes at()
    // throw, so a new operation needs an entry in DirectCalls.
    const Direct& call = DirectCalls().at(op);
    for (auto _ : state) {
        DibHandle r = call(page, lumenar::bench::kA4Width, lumenar::bench::kA4Height, bits);
        benchmark::DoNotOptimize(r);
        GlobalFree(r);
    }
}

int Register() {
    for (int bits : {1, 24}) {
        for (const char* op : docketeer::imageops::OperationNames()) {
            // The shared suffix lets the pair be matched in the results, as in
            // ProcessImage/MN_IMAGE_FLIP/24bit and Direct/MN_IMAGE_FLIP/24bit.
            const std::string suffix = std::string(op) + "/" + std::to_string(bits) + "bit";
            benchmark::RegisterBenchmark(("ProcessImage/" + suffix).c_str(), Dispatched, op, bits)
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.3);
            benchmark::RegisterBenchmark(("Direct/" + suffix).c_str(), Called, op, bits)
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.3);
        }
    }
    return 0;
}
// The value itself is not used; initialising it runs Register, so the benchmarks exist before they
// are run.
const int registered = Register();

}  // namespace
