// Page files and the page list at scale. Aims: renumbering a file of 10,000
// pages after its first page was deleted (every page moves, with its
// thumbnail) under 2 s; showing a folder of 100 files x 100 pages whose
// thumbnails are cached without decoding any page image; drawing the
// thumbnails of one screenful from the cache.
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
#include "docketeer/store/pages/page_files.h"
#include "platform/dib/dib.h"

namespace {

namespace fs = std::filesystem;
namespace db = docketeer::database;
namespace ar = docketeer::archive;
namespace pl = docketeer::pagelist;

constexpr int kBigFilePages = 10000;
constexpr int kFolderFiles = 100;
constexpr int kPagesPerFile = 100;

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
};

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

void BM_ShowFolderOf10000Pages(benchmark::State& state) {
    Archive& a = Shared();
    for (auto _ : state) {
        state.PauseTiming();
        a.mgr->ShowNode(a.type, nullptr);
        state.ResumeTiming();
        a.mgr->ShowNode(a.folder, nullptr);
    }
    state.counters["items"] = static_cast<double>(a.list.Count());
}
BENCHMARK(BM_ShowFolderOf10000Pages)->Unit(benchmark::kMillisecond);

void BM_DrawOneScreenful(benchmark::State& state) {
    Archive& a = Shared();
    a.mgr->ShowNode(a.type, nullptr);
    a.mgr->ShowNode(a.folder, nullptr);
    int drawn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        a.list.ClearImages();
        for (int i = 0; i < a.list.Count(); ++i)
            if (a.list.Item(i).ImageIndex != pl::kImageNone)
                a.list.Change(i, [](pl::PageItem& it) { it.ImageIndex = pl::kImageNone; });
        state.ResumeTiming();
        drawn = 0;
        for (int i = 0; i < 30; ++i) drawn += a.mgr->DrawThumbnailItem(i) ? 1 : 0;
    }
    state.counters["drawn"] = drawn;
}
BENCHMARK(BM_DrawOneScreenful)->Unit(benchmark::kMillisecond);

}  // namespace
