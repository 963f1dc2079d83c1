// Page files and the page list at scale. Aims: renumbering a file of 10,000
// pages after its first page was deleted (every page moves, with its
// thumbnail) under 2 s; showing a folder of 100 files x 100 pages and
// drawing the screenful in view from cached thumbnails without decoding any
// page image; the first showing of a screenful of A4 scans (each page
// decoded, scaled, written to the cache and framed), timed against
// Leptonica doing the same decode, scale and BMP write.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/common/bench_archive.h"
#include "docketeer/store/archive/image_manager.h"
#include "docketeer/store/database/sign_in.h"
#include "docketeer/store/imageio/imageio.h"
#include "docketeer/store/pagelist/page_list_model.h"
#include "docketeer/store/pagelist/thumbnails.h"
#include "docketeer/store/pages/page_files.h"
#include "platform/dib/dib.h"

#include <leptonica/allheaders.h>

namespace {

namespace fs = std::filesystem;
namespace db = docketeer::database;
namespace ar = docketeer::archive;
namespace pl = docketeer::pagelist;

constexpr int kBigFilePages = 10000;
constexpr int kFolderFiles = 100;
constexpr int kPagesPerFile = 100;
constexpr int kScanPages = 25;  // one screenful: 5 rows of 5 at 200 x 200 on 1280 x 1024

void Touch(const std::string& path) { std::ofstream(path, std::ios::binary) << 'x'; }

// A 736 x 520 colour thumbnail, as the cache holds them for A4 pages.
void WriteThumbnail(const std::string& path) {
    BITMAPINFOHEADER h{};
    h.biWidth = 520;
    h.biHeight = 736;
    h.biBitCount = 24;
    docketeer::imageio::TImageRec rec{300, 300, platform::AllocDib(h, nullptr, 0)};
    {
        platform::ScopedGlobalLock lock(rec.Dib);
        auto* p = static_cast<uint8_t*>(lock.get());
        for (size_t i = 40; i < lock.size(); ++i) p[i] = static_cast<uint8_t>(i * 7);
    }
    docketeer::imageio::SaveBMP(&rec, path);
    GlobalFree(rec.Dib);
}

// An A4 colour scan at 300 dpi as JPEG: paper, text-like rows of dark
// strokes and a coloured block, so the coder has real work.
void WriteScan(const std::string& path) {
    BITMAPINFOHEADER h{};
    h.biWidth = 2480;
    h.biHeight = 3508;
    h.biBitCount = 24;
    h.biXPelsPerMeter = h.biYPelsPerMeter = 11811;
    docketeer::imageio::TImageRec rec{300, 300, platform::AllocDib(h, nullptr, 0)};
    {
        platform::ScopedGlobalLock lock(rec.Dib);
        auto* bits = static_cast<uint8_t*>(lock.get()) + platform::DibPixelOffset(h);
        const auto stride = platform::DibStride(24, h.biWidth);
        for (int y = 0; y < h.biHeight; ++y) {
            uint8_t* row = bits + static_cast<size_t>(y) * stride;
            const bool textRow = (y / 40) % 2 == 0 && y > 300 && y < 3200;
            for (int x = 0; x < h.biWidth; ++x) {
                uint8_t v = static_cast<uint8_t>(236 + (x * 7 + y * 3) % 13);
                if (textRow && x > 250 && x < 2230 && ((x / 9) * 31 + y / 40) % 5 < 2 && (x + y) % 7 < 4) v = 30;
                row[3 * x] = v;
                row[3 * x + 1] = v;
                row[3 * x + 2] = (x > 1600 && x < 2200 && y > 2800 && y < 3300) ? 200 : v;
            }
        }
    }
    docketeer::imageio::SaveImage(&rec, path);
    GlobalFree(rec.Dib);
}

struct Archive {
    Archive() {
        list.SetIconSize(200, 200);
        list.SetClientSize(1280, 1024);
        mgr = std::make_unique<ar::TImageManager>(tree, list, archive.db, archive.sink, archive.paths);
        mgr->LoadTree("");
        type = mgr->NewFileType(true);
        folder = mgr->NewFolder(type, "folder", true);
        bigFolder = mgr->NewFolder(type, "big", true);
        bigFile = mgr->NewFile(bigFolder, "file", true, true);
        scans = mgr->NewFile(mgr->NewFolder(type, "scans", true), "scan", true, true);
        const std::string scanDir = mgr->NodeDir(scans, true) + "/";
        WriteScan(scanDir + mgr->PageFileName(1) + ".jpg");
        for (int p = 2; p <= kScanPages; ++p)
            fs::copy_file(scanDir + mgr->PageFileName(1) + ".jpg", scanDir + mgr->PageFileName(p) + ".jpg");
        // Every decode is counted: the cached benchmark must decode no page.
        mgr->Pages().SetPageLoader([this](const std::string& path, docketeer::imageio::TImageRec* rec) {
            ++decodes;
            if (path.rfind(mgr->ImagesRoot(), 0) == 0) ++pageDecodes;
            return pl::LoadPage(path, rec);
        });
        // The state right after page 1 was deleted: pages 2 .. n + 1.
        const std::string dir = mgr->NodeDir(bigFile, true) + "/";
        for (int p = 2; p <= kBigFilePages + 1; ++p) {
            const std::string page = dir + mgr->PageFileName(p) + ".tif";
            Touch(page);
            Touch(mgr->ThumbnailPath(page));
        }
        for (int f = 0; f < kFolderFiles; ++f) {
            ar::TreeNode* file = mgr->NewFile(folder, "file" + std::to_string(f), true, true);
            const std::string d = mgr->NodeDir(file, true) + "/";
            for (int p = 1; p <= kPagesPerFile; ++p) {
                const std::string page = d + mgr->PageFileName(p) + ".jpg";
                Touch(page);  // not an image: decoding one would show as a fallback
                if (f == 0 && p <= 30) WriteThumbnail(mgr->ThumbnailPath(page));
            }
        }
    }
    ~Archive() { mgr.reset(); }
    bench::FreshArchive archive{"dk_pages_bench"};
    ar::ArchiveTree tree;
    pl::PageListModel list;
    std::unique_ptr<ar::TImageManager> mgr;
    ar::TreeNode* type = nullptr;
    ar::TreeNode* folder = nullptr;
    ar::TreeNode* bigFolder = nullptr;
    ar::TreeNode* bigFile = nullptr;
    ar::TreeNode* scans = nullptr;
    int decodes = 0;
    int pageDecodes = 0;
};

// Every item's picture dropped, as a newly shown list has none.
void ForgetPictures(Archive& a) {
    a.list.ClearImages();
    for (int i = 0; i < a.list.Count(); ++i)
        if (a.list.Item(i).ImageIndex != pl::kImageNone)
            a.list.Change(i, [](pl::PageItem& it) { it.ImageIndex = pl::kImageNone; });
}

// Draws the items in view, as the list view asks for them; how many got a picture.
int DrawInView(Archive& a) {
    int drawn = 0;
    for (int i = 0; i < a.list.Count() && a.list.IconRect(i).top < a.list.ClientHeight(); ++i)
        drawn += a.mgr->DrawThumbnailItem(i) ? 1 : 0;
    return drawn;
}

Archive& Shared() {
    static Archive a;
    return a;
}

void BM_RenumberAfterDeletingPageOne(benchmark::State& state) {
    Archive& a = Shared();
    a.mgr->ShowNode(a.bigFile, nullptr);
    const std::string rel = a.mgr->NodeDir(a.bigFile, false);
    const std::string dir = a.mgr->ImagesRoot() + rel + "/";
    for (auto _ : state) {
        state.PauseTiming();
        a.mgr->DeletePage(dir + a.mgr->PageFileName(1) + ".tif");
        state.ResumeTiming();
        if (!a.mgr->RenumberPages(rel, nullptr, true, nullptr)) state.SkipWithError("renumbering failed");
    }
    state.counters["pages"] = static_cast<double>(a.list.Count());
}
BENCHMARK(BM_RenumberAfterDeletingPageOne)->Unit(benchmark::kMillisecond)->Iterations(5);

// A folder of 10,000 pages shown and its screenful drawn from cached
// thumbnails: the thumbnails are read, the pages never.
void BM_ShowCachedFolderOf10000Pages(benchmark::State& state) {
    Archive& a = Shared();
    int drawn = 0;
    a.decodes = a.pageDecodes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        a.mgr->ShowNode(a.type, nullptr);
        state.ResumeTiming();
        a.mgr->ShowNode(a.folder, nullptr);
        drawn = DrawInView(a);
    }
    if (a.pageDecodes != 0) state.SkipWithError("a page was decoded although its thumbnail is cached");
    state.counters["items"] = static_cast<double>(a.list.Count());
    state.counters["drawn"] = drawn;
    state.counters["thumbnails_read"] = benchmark::Counter(a.decodes, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ShowCachedFolderOf10000Pages)->Unit(benchmark::kMillisecond);

// The first showing of a screenful of A4 scans: each page decoded, scaled to
// 736 x 736, written to the cache, scaled to its icon and framed.
void BM_ThumbnailMiss(benchmark::State& state) {
    Archive& a = Shared();
    a.mgr->ShowNode(a.type, nullptr);
    a.mgr->ShowNode(a.scans, nullptr);
    const std::string thumbDir = a.mgr->ThumbMirror(a.mgr->NodeDir(a.scans, true) + "/");
    int drawn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ForgetPictures(a);
        fs::remove_all(thumbDir);
        fs::create_directories(thumbDir);
        state.ResumeTiming();
        drawn = DrawInView(a);
    }
    if (drawn != kScanPages) state.SkipWithError("not every page of the screenful was drawn");
    state.counters["pages"] = drawn;
    state.SetItemsProcessed(state.iterations() * drawn);
}
BENCHMARK(BM_ThumbnailMiss)->Unit(benchmark::kMillisecond);

// Leptonica's peer of the same work per page: read, scale to fit 736 x 736
// (area mapping), write BMP, scale that to the icon.
void BM_ThumbnailMissLeptonica(benchmark::State& state) {
    Archive& a = Shared();
    const std::string dir = a.mgr->NodeDir(a.scans, true) + "/";
    const std::string out = (a.archive.dir / "lept-thumb.bmp").string();
    for (auto _ : state) {
        for (int p = 1; p <= kScanPages; ++p) {
            PIX* page = pixRead((dir + a.mgr->PageFileName(p) + ".jpg").c_str());
            if (!page) {
                state.SkipWithError("Leptonica cannot read the page");
                return;
            }
            const float f = std::min(736.0f / pixGetWidth(page), 736.0f / pixGetHeight(page));
            PIX* thumb = pixScaleAreaMap(page, f, f);
            pixWrite(out.c_str(), thumb, IFF_BMP);
            const float g = std::min(184.0f / pixGetWidth(thumb), 184.0f / pixGetHeight(thumb));
            PIX* icon = pixScaleAreaMap(thumb, g, g);
            benchmark::DoNotOptimize(icon);
            pixDestroy(&icon);
            pixDestroy(&thumb);
            pixDestroy(&page);
        }
    }
    state.SetItemsProcessed(state.iterations() * kScanPages);
}
BENCHMARK(BM_ThumbnailMissLeptonica)->Unit(benchmark::kMillisecond);

}  // namespace
