// Page operations at scale. Aims: 1,000 pairs of 300-dpi 1-bit A4 pages
// merged side by side with the originals deleted, renumbering included, at
// 50 pairs per second or more; a 1,000-page file reversed in under 1 s. The
// merge is timed against Leptonica doing the image part of the same work
// (two G4 pages decoded, joined side by side, one G4 page written).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/common/bench_archive.h"
#include "docketeer/store/archive/image_manager.h"
#include "docketeer/store/imageio/imageio.h"
#include "docketeer/store/pagelist/page_list_model.h"
#include "docketeer/store/pages/page_files.h"
#include "docketeer/workspace/pageops/page_operations.h"
#include "platform/dib/dib.h"

#include <leptonica/allheaders.h>

namespace {

namespace fs = std::filesystem;
namespace ar = docketeer::archive;
namespace pl = docketeer::pagelist;
namespace po = docketeer::pageops;

constexpr int kPairs = 1000;
constexpr int kReversePages = 1000;
// Fewer pairs than kPairs are enough for the peer, because both benchmarks report a rate per pair.
constexpr int kPeerPairs = 50;

// An A4 page at 300 dpi, 1 bit: rows of text-like strokes on white.
void WriteBilevelScan(const std::string& path) {
    BITMAPINFOHEADER h{};
    h.biWidth = 2480;
    h.biHeight = 3508;
    h.biBitCount = 1;
    h.biXPelsPerMeter = h.biYPelsPerMeter = 11811;
    const RGBQUAD pal[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    docketeer::imageio::TImageRec rec{300, 300, platform::AllocDib(h, pal, 2)};
    {
        platform::ScopedGlobalLock lock(rec.Dib);
        auto* bits = static_cast<uint8_t*>(lock.get()) + platform::DibPixelOffset(h);
        const auto stride = platform::DibStride(1, h.biWidth);
        for (int y = 0; y < h.biHeight; ++y) {
            uint8_t* row = bits + static_cast<size_t>(y) * stride;
            const bool textRow = (y / 40) % 2 == 0 && y > 300 && y < 3200;
            for (int x = 0; x < h.biWidth; ++x) {
                // Ink needs a chosen 9-pixel column and a diagonal hatch. In row 320, x = 254
                // gives (28 * 31 + 8) % 5 = 1 and 574 % 7 = 0, so it is ink; x = 252 is in the
                // same column, but 572 % 7 = 5 leaves it white.
                const bool ink = textRow && x > 250 && x < 2230 && ((x / 9) * 31 + y / 40) % 5 < 2 && (x + y) % 7 < 4;
                // Only white is written, as palette entry 1; ink relies on the block starting at
                // zero. For x = 10 this sets 0x20 in byte 1.
                if (!ink) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
        }
    }
    docketeer::imageio::SaveTIF(&rec, path, docketeer::imageio::kTiffG4, 0);
    GlobalFree(rec.Dib);
}

struct Archive {
    Archive() {
        mgr = std::make_unique<ar::TImageManager>(tree, list, archive.db, archive.sink, archive.paths);
        mgr->LoadTree("");
        ar::TreeNode* type = mgr->NewFileType(true);
        ar::TreeNode* folder = mgr->NewFolder(type, "bench", true);
        merged = mgr->NewFile(folder, "merge", true, true);
        reversed = mgr->NewFile(folder, "reverse", true, true);
        sample = archive.dir.string() + "/sample.tif";
        WriteBilevelScan(sample);
    }
    // The manager was built on tree, list and parts of archive, so it goes while they still exist.
    ~Archive() { mgr.reset(); }
    std::string Dir(ar::TreeNode* file) { return mgr->NodeDir(file, true) + "/"; }
    // The file holds `count` pages (copies of one scan, or empty files) and is shown.
    void Fill(ar::TreeNode* file, int count, bool images) {
        const std::string dir = Dir(file);
        // Pages left by an earlier pass must go first: copy_file throws when its target exists,
        // and a leftover page would upset the count.
        for (const std::string& n : docketeer::pages::CollectPages(dir, "P")) fs::remove(dir + n);
        for (int p = 1; p <= count; ++p) {
            const std::string page = dir + mgr->PageFileName(p) + ".tif";
            if (images)
                fs::copy_file(sample, page);
            else
                std::ofstream(page, std::ios::binary) << p;
        }
        // The files were changed on disk and not through mgr, so the shown state is dropped and
        // the node shown again once all of them are in place. The benchmarks then work on the
        // shown file.
        mgr->Pages().ForgetShownType();
        mgr->ShowNode(file, nullptr);
    }
    // Members are built in this order, so archive, tree and list exist before mgr is made from
    // them.
    bench::FreshArchive archive{"dk_pageops_bench"};
    ar::ArchiveTree tree;
    pl::PageListModel list;
    std::unique_ptr<ar::TImageManager> mgr;
    ar::TreeNode* merged = nullptr;
    ar::TreeNode* reversed = nullptr;
    std::string sample;
};

Archive& Shared() {
    // Built on the first call and then shared by the benchmarks, which call it before their timed
    // loops, so the setup is not measured.
    static Archive a;
    return a;
}

void BM_Merge1000PairsDeletingOriginals(benchmark::State& state) {
    Archive& a = Shared();
    std::vector<int> all(2 * kPairs);
    // Selects every page by 0-based index, 0 to 1999, while Fill numbers the page files from 1.
    for (int i = 0; i < 2 * kPairs; ++i) all[i] = i;
    for (auto _ : state) {
        // A merge deletes its originals, so each pass needs a fresh set of 2000 pages, made with
        // the clock stopped.
        state.PauseTiming();
        a.Fill(a.merged, 2 * kPairs, true);
        state.ResumeTiming();
        po::PageOperations ops(*a.mgr);
        const po::PageOpReport r = ops.Merge(all, 0, po::FileOption::DeleteOriginals, nullptr);
        // Success means an empty report and 1000 pages left in the list from the 2000 put in.
        if (!po::ReportText(r).empty() || a.list.Count() != kPairs) state.SkipWithError("merge failed");
    }
    // The count is for one iteration and the library scales it by the iterations run: 1000 pairs
    // in 20 s shows as 50.
    state.counters["pairs_per_s"] = benchmark::Counter(kPairs, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Merge1000PairsDeletingOriginals)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The image part of one merge as Leptonica does it, per pair.
void BM_MergePairsLeptonica(benchmark::State& state) {
    Archive& a = Shared();
    const std::string out = a.archive.dir.string() + "/lept.tif";
    for (auto _ : state) {
        for (int i = 0; i < kPeerPairs; ++i) {
            // The same file is decoded twice on purpose, since a real pair costs two decodes.
            PIX* left = pixRead(a.sample.c_str());
            PIX* right = pixRead(a.sample.c_str());
            const l_int32 w = pixGetWidth(left), h = pixGetHeight(left);
            PIX* joined = pixCreate(2 * w, h, 1);
            pixSetResolution(joined, 300, 300);
            pixRasterop(joined, 0, 0, w, h, PIX_SRC, left, 0, 0);
            // The right page starts at column w: with 2480-pixel pages, left fills columns 0 to
            // 2479 and right 2480 to 4959.
            pixRasterop(joined, w, 0, w, h, PIX_SRC, right, 0, 0);
            pixWrite(out.c_str(), joined, IFF_TIFF_G4);
            pixDestroy(&left);
            pixDestroy(&right);
            pixDestroy(&joined);
        }
    }
    state.counters["pairs_per_s"] = benchmark::Counter(kPeerPairs, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MergePairsLeptonica)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_Reverse1000Pages(benchmark::State& state) {
    Archive& a = Shared();
    for (auto _ : state) {
        state.PauseTiming();
        a.Fill(a.reversed, kReversePages, false);
        state.ResumeTiming();
        po::PageOperations ops(*a.mgr);
        // Order is given no selection here; it works on the file that Fill has just shown.
        const po::OrderReport r = ops.Order(po::OrderMode::Reverse, nullptr);
        if (!r.completed || !r.renumbered) state.SkipWithError("order failed");
    }
}
BENCHMARK(BM_Reverse1000Pages)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
