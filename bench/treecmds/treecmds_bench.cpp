// The archive-tree and page-list commands' own work: renaming a shown
// folder of 100 files x 100 pages (no page file may be opened, so the time
// must not grow with the pages), cutting and pasting 1,000 G4 pages
// between two files with their thumbnails carried over, and importing a
// generated 200-page PDF against `pdftoppm -r 200 -jpeg` on the same file.
// Counters: pages per second, peak resident memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "bench/common/bench_archive.h"
#include "docketeer/store/archive/image_manager.h"
#include "docketeer/store/imageio/imageio.h"
#include "docketeer/store/import/import_files.h"
#include "docketeer/store/import/tests/test_pdf.h"
#include "docketeer/workspace/treecmds/tree_rename.h"
#include "platform/dib/dib.h"

namespace {

namespace fs = std::filesystem;
using namespace docketeer;

// Each benchmark prepares its data before the timed loop, and the loop then runs one whole
// operation per iteration. The archive ones build a Workspace, whose manager makes the nodes,
// while the page files are written straight to disk. Iterations depend on each other: the rename
// flips between two names, the paste sends the same pages back and forth between two files, and
// the import takes a new file each time. Counters are set once the loop has ended.
double PeakRssMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // Linux gives ru_maxrss in kilobytes, so 204800 becomes 200 MB. It is the high-water mark of
    // the whole process, so it never falls and includes the benchmarks run earlier.
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

/// An archive with its model and page list; pages are written as files.
struct Workspace {
    explicit Workspace(const std::string& name) : archive(name) {
        mgr = std::make_unique<archive::TImageManager>(tree, list, archive.db, archive.sink, archive.paths);
        mgr->LoadTree("");
        type = mgr->NewFileType(true);
    }
    // Pages are numbered from 1 with seven digits, so page 7 with ".tif" is P0000007.tif. An empty
    // `sample` writes a few bytes of text that no image reader could decode, which suits only work
    // that leaves the pages unopened.
    void Pages(archive::TreeNode* file, int count, const std::string& sample, const std::string& ext) {
        const std::string dir = mgr->NodeDir(file, true) + "/";
        fs::create_directories(dir);
        for (int p = 1; p <= count; ++p) {
            char name[32];
            std::snprintf(name, sizeof name, "P%07d%s", p, ext.c_str());
            if (sample.empty())
                std::ofstream(dir + name) << "page";
            else
                fs::copy_file(sample, dir + name);
        }
    }
    // Members are destroyed in reverse order, so the manager goes first and the archive, whose
    // database it was given, goes last. Keep `archive` at the top and `mgr` below the tree and the
    // list.
    bench::FreshArchive archive;
    archive::ArchiveTree tree;
    pagelist::PageListModel list;
    std::unique_ptr<archive::TImageManager> mgr;
    archive::TreeNode* type = nullptr;
};

void BM_RenameShownFolder(benchmark::State& state) {
    const int files = static_cast<int>(state.range(0)), pages = static_cast<int>(state.range(1));
    Workspace ws("treecmds_rename");
    archive::TreeNode* folder = ws.mgr->NewFolder(ws.type, "A", true);
    for (int f = 0; f < files; ++f)
        ws.Pages(ws.mgr->NewFile(folder, "D" + std::to_string(f), true, true), pages, "", ".tif");
    ws.mgr->ShowNode(folder, nullptr);
    treecmds::TreeRename rename(ws.mgr->Archive(), ws.archive.sink, "Docketeer");
    // The first iteration renames A to B and the second B to A, so each one asks for a name the
    // folder does not have yet.
    bool flip = false;
    for (auto _ : state) {
        // The old name is copied before the rename, because NodeRenamed needs it when the node
        // already carries the new one.
        const std::string old = folder->Text();
        const std::string name = flip ? "A" : "B";
        flip = !flip;
        if (rename.Rename(folder, name) != name) state.SkipWithError("rename refused");
        ws.mgr->Pages().NodeRenamed(folder, old);
    }
    state.counters["pages"] = files * pages;
}
// The two runs differ only in the number of files, 100 pages against 10,000, so their times can be
// compared directly.
BENCHMARK(BM_RenameShownFolder)->Args({1, 100})->Args({100, 100})->Unit(benchmark::kMillisecond);

void BM_CutPaste1000G4(benchmark::State& state) {
    Workspace ws("treecmds_paste");
    archive::TreeNode* folder = ws.mgr->NewFolder(ws.type, "F", true);
    archive::TreeNode* a = ws.mgr->NewFile(folder, "A", true, true);
    archive::TreeNode* b = ws.mgr->NewFile(folder, "B", true, true);
    // One A4 G4 page at 300 dpi, copied under every page name.
    const std::string sample = (ws.archive.dir / "sample.tif").string();
    {
        BITMAPINFOHEADER hdr{};
        hdr.biWidth = 2480;
        hdr.biHeight = 3508;
        hdr.biBitCount = 1;
        // 300 dpi is 300 / 0.0254 = 11811 pixels per metre, and 2480 x 3508 pixels at that density
        // are 210 x 297 mm.
        hdr.biXPelsPerMeter = hdr.biYPelsPerMeter = 11811;
        const RGBQUAD bw[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
        DibHandle dib = platform::AllocDib(hdr, bw, 2);
        imageio::TImageRec rec{300, 300, dib};
        imageio::SaveImage(&rec, sample);
        GlobalFree(dib);
    }
    ws.Pages(a, 1000, sample, ".tif");
    // Thumbnails exist for every page, as after the pages were shown once.
    for (const auto& e : fs::directory_iterator(ws.mgr->NodeDir(a, true))) {
        const std::string thumb = ws.mgr->ThumbnailPath(e.path().string());
        // An output stream does not create folders, so the thumbnail's folder has to exist before
        // the file is opened.
        fs::create_directories(fs::path(thumb).parent_path());
        std::ofstream(thumb) << "thumb";
    }
    bool toB = true;
    for (auto _ : state) {
        archive::TreeNode* from = toB ? a : b;
        archive::TreeNode* to = toB ? b : a;
        toB = !toB;
        std::vector<std::string> cut;
        for (const auto& e : fs::directory_iterator(ws.mgr->NodeDir(from, true))) cut.push_back(e.path().string());
        // A directory is listed in no fixed order. Sorting restores page order, because the
        // zero-padded numbers put P0000002 before P0000010. Listing and sorting are part of the
        // measured time.
        std::sort(cut.begin(), cut.end());
        ws.mgr->MovePagesToNode(to, &cut, 0);
        if (cut.size() != 1000) state.SkipWithError("not every page moved");
        // The emptied source file went with its node: make it again for the way back.
        if (from == a) a = ws.mgr->NewFile(folder, "A", true, true);
        if (from == b) b = ws.mgr->NewFile(folder, "B", true, true);
    }
    size_t carried = 0;
    // `toB` has already been flipped for a next round, so it names the file that received the last
    // pages. After four iterations it is true again and that file is A.
    archive::TreeNode* full = toB ? a : b;
    const std::string fullThumbs = ws.mgr->ThumbRoot() + ws.mgr->NodeDir(full, false);
    std::error_code ec;
    // With the error code, a thumbnail folder that does not exist counts as zero instead of
    // throwing.
    for (const auto& e : fs::directory_iterator(fullThumbs, ec)) carried += e.is_regular_file() ? 1 : 0;
    state.counters["thumbs_carried"] = static_cast<double>(carried);
    state.counters["pages/s"] = benchmark::Counter(1000.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CutPaste1000G4)->Unit(benchmark::kMillisecond)->Iterations(4);

constexpr int kPdfPages = 200;

void BM_ImportPdf200(benchmark::State& state) {
    Workspace ws("treecmds_import");
    archive::TreeNode* folder = ws.mgr->NewFolder(ws.type, "F", true);
    const std::string pdf = (ws.archive.dir / "doc.pdf").string();
    // The temporary stream is closed at the end of this statement, so the PDF is complete on disk
    // before the importer opens it.
    std::ofstream(pdf, std::ios::binary) << import::testing::MakePdf(std::vector<import::testing::TestPage>(kPdfPages));
    import::FileImporter importer(ws.mgr->Archive(), ws.mgr->Pages(), ws.archive.sink);
    importer.SetThreads(static_cast<int>(state.range(0)));  // 0: every idle core
    int n = 0;
    for (auto _ : state) {
        // A new file per iteration keeps one import's pages apart from the next one's. Its
        // creation is timed too.
        archive::TreeNode* file = ws.mgr->NewFile(folder, "D" + std::to_string(n++), true, true);
        importer.ImportFiles({pdf}, ws.type->Text(), "F", file->Text(), file->Data()->Order);
    }
    state.counters["pages/s"] = benchmark::Counter(double(kPdfPages) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = PeakRssMb();
}
// Wall-clock time is needed here: the CPU time of the benchmark thread would leave out what other
// import threads do.
BENCHMARK(BM_ImportPdf200)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The peer: the same document rendered by pdftoppm into JPEG files.
void BM_Pdftoppm200(benchmark::State& state) {
    const fs::path dir = bench::FreshProgramFolder("treecmds_pdftoppm");
    const std::string pdf = (dir / "doc.pdf").string();
    std::ofstream(pdf, std::ios::binary) << import::testing::MakePdf(std::vector<import::testing::TestPage>(kPdfPages));
    // The shell's own lookup decides whether the tool exists, so a machine without it reports a
    // skipped benchmark, not a failed one.
    if (std::system("command -v pdftoppm > /dev/null 2>&1") != 0) {
        state.SkipWithError("pdftoppm not installed");
        return;
    }
    const std::string cmd = "pdftoppm -r 200 -jpeg '" + pdf + "' '" + (dir / "out").string() + "'";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("pdftoppm failed");
    state.counters["pages/s"] = benchmark::Counter(double(kPdfPages) * state.iterations(), benchmark::Counter::kIsRate);
    fs::remove_all(dir);
}
// The rendering runs in a child process, whose work does not show in this thread's CPU time, hence
// the wall clock.
BENCHMARK(BM_Pdftoppm200)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
