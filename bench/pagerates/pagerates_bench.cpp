// Page throughput of PDF import and of the export's OCR text layer against
// their Debian peers, each pair timed back to back in one benchmark:
// - PDF import of 300 A4 text pages at 200 dpi on one worker against one
//   pdftoppm -r 200 -jpeg at the same JPEG quality (one file per page);
// - the same import on the idle cores against as many pdftoppm processes,
//   each over its own range of the pages (and against the one process);
//   each import's peak memory above its start and what it still holds
//   once it has ended, and the idle-core run's peak and rate against the
//   one worker's;
// - a PDF export with the text layer on the idle cores against tesseract's
//   own one-page rate on one thread (same page, same language); the aim is
//   0.8 x workers x that rate.
// - the peak memory of importing eight 6800 x 6800 pt pages (each rendered
//   at the pixel budget) on one worker and on eight, against pdftoppm
//   rendering them at the same resolution; each import runs in a process
//   of its own, and its peak is taken over its memory at the start.
// Counters: pages per second of ours and of the peer, their ratio, processor
// time per page, workers, the one-minute load average at the start, and for
// the text layer the most threads the process had and its peak memory (the
// engines are started before the timing, as the program keeps them).
// PAGERATES_WORKERS=n fixes the worker count (else the idle cores).
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <leptonica/allheaders.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tesseract/baseapi.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/bench_archive.h"
#include "bench/common/text_pdf.h"
#include "docketeer/indexing/export/ocr_text_layer.h"
#include "docketeer/indexing/export/pdf_export.h"
#include "docketeer/indexing/pdf/pdf_document.h"
#include "docketeer/store/archive/image_manager.h"
#include "docketeer/store/imageio/imageio.h"
#include "docketeer/store/import/import_files.h"
#include "docketeer/store/ocr/tesseract/tesseract_ocr.h"
#include "docketeer/store/pagelist/page_list_model.h"
#include "docketeer/store/pages/ordered_work.h"
#include "docketeer/store/pages/page_files.h"

namespace {

namespace fs = std::filesystem;
namespace ar = docketeer::archive;
namespace ex = docketeer::indexing::exporter;

constexpr int kImportPages = 300;
constexpr int kDpi = 200;
// A text-layer export gives each worker this many pages.
constexpr int kOcrPagesPerWorker = 3;
constexpr int kPeerOcrPages = 3;

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

double LoadAverage() {
    double load = 0;
    std::ifstream("/proc/loadavg") >> load;
    return load;
}

int Workers() {
    if (const char* n = std::getenv("PAGERATES_WORKERS"); n && std::atoi(n) > 0) return std::atoi(n);
    return docketeer::pages::IdleCores();
}

/// Processor seconds of this process (self) or of its finished children.
double CpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

/// A number of /proc/self/status ("Threads:", "VmRSS:" in kB); 0 when absent.
double StatusValue(const std::string& name) {
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == name) {
            double n = 0;
            in >> n;
            return n;
        }
        in.ignore(1 << 12, '\n');
    }
    return 0;
}

int ThreadsNow() { return static_cast<int>(StatusValue("Threads:")); }

double PeakRssMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

/// Starts the peak of resident memory (VmHWM) again from what is resident now.
void ResetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

/// Resident memory of this process now, and its peak since the last reset, in MB.
double RssNowMb() { return StatusValue("VmRSS:") / 1024.0; }
double RssPeakMb() { return StatusValue("VmHWM:") / 1024.0; }

/// The most threads the process had while it lived, sampled every 10 ms.
class ThreadPeak {
public:
    ThreadPeak()
        : sampler_([this] {
              while (!done_) {
                  peak_ = std::max(peak_.load(), ThreadsNow());
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              }
          }) {}
    ~ThreadPeak() { Stop(); }
    /// Less the sampler itself.
    int Stop() {
        done_ = true;
        if (sampler_.joinable()) sampler_.join();
        return peak_ - 1;
    }

private:
    std::atomic<bool> done_{false};
    std::atomic<int> peak_{0};
    std::thread sampler_;
};

struct Archive {
    Archive() {
        mgr = std::make_unique<ar::TImageManager>(tree, list, archive.db, archive.sink, archive.paths);
        mgr->LoadTree("");
        type = mgr->NewFileType(true);
        folder = mgr->NewFolder(type, "folder", true);
        pdf = archive.dir.string() + "/text.pdf";
        std::ofstream(pdf, std::ios::binary) << bench::TextPdf(kImportPages);
        // The text layer's pages: enough for every core.
        ocrPdf = archive.dir.string() + "/ocr.pdf";
        std::ofstream(ocrPdf, std::ios::binary)
            << bench::TextPdf(kOcrPagesPerWorker * static_cast<int>(std::thread::hardware_concurrency()));
    }
    ~Archive() { mgr.reset(); }
    /// A new empty archive file that is not on show.
    ar::TreeNode* NewFile() {
        ar::TreeNode* file = mgr->NewFile(folder, "file" + std::to_string(++serial), true, true);
        fs::create_directories(mgr->NodeDir(file, true));
        return file;
    }
    /// Imports `source` into a new file on `workers` threads; the pages stored.
    int Import(const std::string& source, ar::TreeNode* file, int workers) {
        docketeer::import::FileImporter importer(mgr->Archive(), mgr->Pages(), archive.sink);
        importer.SetThreads(workers);
        importer.ImportFiles({source}, type->Text(), folder->Text(), file->Text(), file->Data()->Order);
        return importer.StoredPages();
    }
    std::vector<std::string> PagePaths(ar::TreeNode* file) {
        const std::string dir = mgr->NodeDir(file, true) + "/";
        std::vector<std::string> paths;
        for (const std::string& name : docketeer::pages::CollectPages(dir, "P")) paths.push_back(dir + name);
        return paths;
    }
    std::string Scratch(const std::string& name) {
        const std::string dir = archive.dir.string() + "/" + name + "/";
        fs::remove_all(dir);
        fs::create_directories(dir);
        return dir;
    }

    bench::FreshArchive archive{"dk_pagerates_bench"};
    ar::ArchiveTree tree;
    docketeer::pagelist::PageListModel list;
    std::unique_ptr<ar::TImageManager> mgr;
    ar::TreeNode* type = nullptr;
    ar::TreeNode* folder = nullptr;
    std::string pdf, ocrPdf;
    int serial = 0;
};

Archive& Shared() {
    static Archive a;
    return a;
}

/// pdftoppm over the document's pages split into `processes` ranges, the
/// processes at once; false when one failed.
bool Pdftoppm(const std::string& pdf, const std::string& out, int processes) {
    std::vector<std::thread> runs;
    std::atomic<bool> ok{true};
    const int per = (kImportPages + processes - 1) / processes;
    for (int first = 1; first <= kImportPages; first += per) {
        const int last = std::min(kImportPages, first + per - 1);
        runs.emplace_back([&, first, last] {
            const std::string cmd = "pdftoppm -r " + std::to_string(kDpi) +
                                    " -jpeg -jpegopt quality=" + std::to_string(docketeer::imageio::kJpegQuality) +
                                    " -f " + std::to_string(first) + " -l " + std::to_string(last) + " '" + pdf +
                                    "' '" + out + "p'";
            if (std::system(cmd.c_str()) != 0) ok = false;
        });
    }
    for (std::thread& t : runs) t.join();
    return ok;
}

// One pdftoppm process's rate, and our one worker's rate and peak memory
// above its start, as the one-worker benchmark last measured them.
double onePdftoppm = 0, oneWorkerRate = 0, oneWorkerPeakMb = 0;

/// Our import on `workers` threads, then the peer on as many processes.
void ImportAgainstPdftoppm(benchmark::State& state, int workers) {
    Archive& a = Shared();
    const double load = LoadAverage();
    double ours = 0, peer = 0, oursCpu = 0, peerCpu = 0, startMb = 0, peakMb = 0, afterMb = 0;
    int stored = 0;
    for (auto _ : state) {
        ar::TreeNode* file = a.NewFile();
        ResetPeakRss();
        startMb = RssNowMb();
        double cpu0 = CpuSeconds(RUSAGE_SELF);
        Clock::time_point t0 = Clock::now();
        stored = a.Import(a.pdf, file, workers);
        ours = stored / Seconds(t0);
        oursCpu = CpuSeconds(RUSAGE_SELF) - cpu0;
        peakMb = RssPeakMb() - startMb;
        afterMb = RssNowMb() - startMb;

        const std::string out = a.Scratch("pdftoppm");
        cpu0 = CpuSeconds(RUSAGE_CHILDREN);
        t0 = Clock::now();
        if (!Pdftoppm(a.pdf, out, workers)) state.SkipWithError("pdftoppm failed");
        peer = kImportPages / Seconds(t0);
        peerCpu = CpuSeconds(RUSAGE_CHILDREN) - cpu0;
    }
    if (stored != kImportPages) state.SkipWithError("not every page was imported");
    state.counters["workers"] = workers;
    state.counters["pages_per_s"] = ours;
    state.counters["peer_pages_per_s"] = peer;
    state.counters["vs_peer"] = ours / peer;
    if (workers == 1) {
        onePdftoppm = peer;
        oneWorkerRate = ours;
        oneWorkerPeakMb = peakMb;
    }
    if (workers > 1 && onePdftoppm > 0) state.counters["vs_one_pdftoppm"] = ours / onePdftoppm;
    if (workers > 1 && oneWorkerRate > 0) state.counters["vs_one_worker"] = ours / oneWorkerRate;
    if (workers > 1 && oneWorkerPeakMb > 0) state.counters["peak_vs_one_worker"] = peakMb / oneWorkerPeakMb;
    state.counters["start_MB"] = startMb;
    state.counters["peak_MB"] = peakMb;
    state.counters["after_MB"] = afterMb;
    state.counters["cpu_ms_per_page"] = 1000 * oursCpu / kImportPages;
    state.counters["peer_cpu_ms_per_page"] = 1000 * peerCpu / kImportPages;
    state.counters["load1"] = load;
}

void BM_PdfImportOneCore(benchmark::State& state) { ImportAgainstPdftoppm(state, 1); }
BENCHMARK(BM_PdfImportOneCore)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_PdfImportIdleCores(benchmark::State& state) { ImportAgainstPdftoppm(state, Workers()); }
BENCHMARK(BM_PdfImportIdleCores)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

constexpr int kLargePages = 8;
constexpr double kLargePagePt = 6800;

/// What a child process measured of its import.
struct LargeImport {
    double startMb = 0, peakMb = 0;
    int stored = 0, dpi = 0;
};

/// Imports the large pages on `workers` threads in a child process of its
/// own, so its peak is its own.
LargeImport ImportLargePagesAside(const std::string& pdf, int workers) {
    LargeImport m;
    int fds[2];
    if (::pipe(fds) != 0) return m;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        {
            Archive a;
            ar::TreeNode* file = a.NewFile();
            m.startMb = RssNowMb();
            m.stored = a.Import(pdf, file, workers);
            m.peakMb = PeakRssMb();
            const std::vector<std::string> pages = a.PagePaths(file);
            docketeer::imageio::TImageRec first;
            if (!pages.empty() && docketeer::imageio::LoadFile(pages[0], &first, 0) >= 1) {
                m.dpi = first.XDpi;
                GlobalFree(first.Dib);
            }
        }
        const bool sent = ::write(fds[1], &m, sizeof m) == static_cast<ssize_t>(sizeof m);
        ::_exit(sent ? 0 : 1);
    }
    ::close(fds[1]);
    if (child < 0 || ::read(fds[0], &m, sizeof m) != static_cast<ssize_t>(sizeof m)) m = LargeImport();
    ::close(fds[0]);
    if (child > 0) ::waitpid(child, nullptr, 0);
    return m;
}

/// The peak memory of one pdftoppm over the document at `dpi`, in MB; 0
/// when it failed.
double PdftoppmPeakMb(const std::string& pdf, const std::string& out, int dpi) {
    const std::vector<std::string> args = {
        "pdftoppm", "-r",       std::to_string(dpi),
        "-jpeg",    "-jpegopt", "quality=" + std::to_string(docketeer::imageio::kJpegQuality),
        pdf,        out + "p"};
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (::posix_spawnp(&pid, "pdftoppm", nullptr, nullptr, argv.data(), environ) != 0) return 0;
    int status = 0;
    rusage u{};
    if (::wait4(pid, &status, 0, &u) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 0;
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

void BM_PdfImportLargePagesPeak(benchmark::State& state) {
    const int workers = static_cast<int>(state.range(0));
    const double load = LoadAverage();
    const std::string dir = (fs::temp_directory_path() / ("dk_pagerates_large_" + std::to_string(::getpid()))).string();
    fs::remove_all(dir);
    fs::create_directories(dir + "/out");
    const std::string pdf = dir + "/large.pdf";
    std::ofstream(pdf, std::ios::binary) << docketeer::import::testing::MakePdf(
        std::vector<docketeer::import::testing::TestPage>(kLargePages, {true, kLargePagePt, kLargePagePt}));
    LargeImport m;
    double peer = 0;
    for (auto _ : state) {
        m = ImportLargePagesAside(pdf, workers);
        if (m.stored != kLargePages) {
            state.SkipWithError("not every page was imported");
            break;
        }
        peer = PdftoppmPeakMb(pdf, dir + "/out/", m.dpi);
        if (peer <= 0) state.SkipWithError("pdftoppm failed");
    }
    fs::remove_all(dir);
    state.counters["workers"] = workers;
    state.counters["dpi"] = m.dpi;
    state.counters["peak_MB"] = m.peakMb - m.startMb;
    state.counters["peer_peak_MB"] = peer;
    state.counters["vs_peer"] = peer > 0 ? (m.peakMb - m.startMb) / peer : 0;
    state.counters["load1"] = load;
}
BENCHMARK(BM_PdfImportLargePagesPeak)
    ->Arg(1)
    ->Arg(kLargePages)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

/// Keeps the calling thread's parallel regions to itself, as the peer of
/// single-threaded pages.
void OneThreadHere() {
    if (auto set = reinterpret_cast<void (*)(int)>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"))) set(0);
}

/// tesseract's own rate on one thread: the same page file recognised
/// `kPeerOcrPages` times through its API after one warm-up; pages per second.
double TesseractOnePageRate(const std::string& page, const std::string& language) {
    double rate = 0;
    std::thread([&] {
        OneThreadHere();
        tesseract::TessBaseAPI api;
        if (api.Init(docketeer::ocr::FindTessdata().c_str(), language.c_str(), tesseract::OEM_LSTM_ONLY) != 0) return;
        api.SetVariable("debug_file", "/dev/null");
        Pix* pix = pixRead(page.c_str());
        if (!pix) return;
        for (int i = 0; i <= kPeerOcrPages; ++i) {
            const Clock::time_point t0 = Clock::now();
            api.SetImage(pix);
            api.SetSourceResolution(kDpi);
            api.Recognize(nullptr);
            api.Clear();
            if (i > 0) rate += Seconds(t0);
        }
        rate = kPeerOcrPages / rate;
        pixDestroy(&pix);
        api.End();
    }).join();
    return rate;
}

/// A PDF export with the text layer of workers x kOcrPagesPerWorker pages
/// imported from the document, against tesseract on one of those pages.
void TextLayerAgainstTesseract(benchmark::State& state, int languageId) {
    Archive& a = Shared();
    const double load = LoadAverage();
    const int workers = Workers();
    const std::unique_ptr<docketeer::ocr::OcrEngine> engine = docketeer::ocr::CreateTesseractOcr();
    if (!engine) {
        state.SkipWithError("no tesseract models on this machine");
        return;
    }
    ar::TreeNode* file = a.NewFile();
    a.Import(a.ocrPdf, file, 0);
    std::vector<std::string> pages = a.PagePaths(file);
    pages.resize(std::min(pages.size(), static_cast<size_t>(workers * kOcrPagesPerWorker)));
    const int count = static_cast<int>(pages.size());
    ex::OcrTextLayer layer(*engine);
    double ours = 0, peer = 0, cpu = 0;
    int peakThreads = 0, written = 0;
    const int ocrLanguage = languageId == docketeer::ocr::kLanguageEnglish ? ex::kOcrEnglish : ex::kOcrChinese;
    for (auto _ : state) {
        peer = TesseractOnePageRate(pages[1], docketeer::ocr::TesseractLanguage(languageId));
        docketeer::indexing::pdf::StreamingPdfApi api;
        ex::PdfExporter exporter(api, &layer);
        exporter.SetOcrThreads(workers);
        // The program keeps its engines for the run, as the peer's is
        // started before its timing: a first page for every worker starts them.
        exporter.ExportPdf(a.Scratch("warm") + "out.pdf", "", workers, &pages, nullptr, false, ocrLanguage, 0, nullptr);
        ThreadPeak threads;
        const double cpu0 = CpuSeconds(RUSAGE_SELF);
        const Clock::time_point t0 = Clock::now();
        const ex::PdfExportResult r = exporter.ExportPdf(a.Scratch("export") + "out.pdf", "", count, &pages, nullptr,
                                                         false, ocrLanguage, 0, nullptr);
        ours = count / Seconds(t0);
        cpu = CpuSeconds(RUSAGE_SELF) - cpu0;
        peakThreads = threads.Stop();
        written = r.pagesWritten;
        if (!r.ok) state.SkipWithError(r.error.c_str());
    }
    if (written != count) state.SkipWithError("not every page was written");
    const double aim = 0.8 * workers * peer;
    state.counters["workers"] = workers;
    state.counters["pages"] = count;
    state.counters["pages_per_s"] = ours;
    state.counters["peer_one_page_per_s"] = peer;
    state.counters["aim_pages_per_s"] = aim;
    state.counters["vs_aim"] = ours / aim;
    state.counters["cpu_s_per_page"] = cpu / count;
    // Processor time a page costs us over the peer's time for it: below
    // about 1.1 the workers lose nothing to each other, whatever the load.
    state.counters["cpu_per_page_vs_peer"] = cpu / count * peer;
    state.counters["peak_threads"] = peakThreads;
    state.counters["peak_rss_MB"] = PeakRssMb();
    state.counters["load1"] = load;
}

void BM_TextLayerIdleCores(benchmark::State& state, int languageId) { TextLayerAgainstTesseract(state, languageId); }
BENCHMARK_CAPTURE(BM_TextLayerIdleCores, eng, docketeer::ocr::kLanguageEnglish)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_TextLayerIdleCores, chi_sim, docketeer::ocr::kLanguageChinese)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
