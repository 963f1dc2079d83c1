// Long jobs in the main window (offscreen), measured as the operator feels
// them: the longest gap between two handled events of the window's event
// loop while a 300-page PDF is imported and while 100 pages are exported as
// a PDF with the text layer (aim: under 100 ms), with the rate of each job;
// the rates against pdftoppm and tesseract are bench/pagerates. Give the
// load average (uptime) beside the figures.
//
// Counters: longest_gap_ms; gap_cpu_ms, the window thread's processor time
// within that gap (well below the gap: it waited for a core, the machine
// was busy); step_cpu_ms, the most processor time it spent between two
// handled events (its longest step of work); threads, the worker threads
// the job started with; pages_per_s.
// A quick run: LONGJOBS_IMPORT_PAGES=60 LONGJOBS_EXPORT_PAGES=20
//   longjobs_bench --benchmark_filter=InWindow
// LONGJOBS_TRACE_MS=N prints the window thread's stack (raw addresses, for
// addr2line) in every step of work longer than N ms of processor time.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <execinfo.h>
#include <pthread.h>
#include <unistd.h>

#include "bench/common/text_pdf.h"
#include "docketeer/store/pagelist/page_list_model.h"
#include "docketeer/store/pages/ordered_work.h"
#include "docketeer/store/pages/page_files.h"
#include "docketeer/workspace/exporting/export_dialog.h"
#include "docketeer/workspace/imageops/settings_dialog.h"
#include "docketeer/workspace/mainwindow/tform1.h"
#include "docketeer/workspace/pagecmds/command_services.h"
#include "docketeer/workspace/testing/started_workspace.h"

namespace {

namespace fs = std::filesystem;
namespace ar = docketeer::archive;
namespace ex = docketeer::indexing::exporter;
using docketeer::workspace::testing::StartedWorkspace;

int PagesFromEnv(const char* name, int fallback) {
    const char* v = std::getenv(name);
    const int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : fallback;
}
const int kImportPages = PagesFromEnv("LONGJOBS_IMPORT_PAGES", 300);
const int kExportPages = PagesFromEnv("LONGJOBS_EXPORT_PAGES", 100);

// The longest time the window's event loop went without handling an event:
// a timer asks to be handled every millisecond; the longest interval
// between two of its calls is the longest the loop was kept from it.
class GapMeter {
public:
    GapMeter() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            const qint64 cpu = ThreadCpuNs();
            if (last_ >= 0 && now - last_ > longest_) {
                longest_ = now - last_;
                longestCpu_ = cpu - lastCpu_;
            }
            if (last_ >= 0) mostCpu_ = std::max(mostCpu_, cpu - lastCpu_);
            last_ = now;
            lastCpu_ = cpu;
            lastTickCpu_.store(cpu);
            lastTick_.store(now);
            ++ticks_;
        });
        clock_.start();
        timer_.start();
        if (const char* trace = std::getenv("LONGJOBS_TRACE_MS")) StartWatchdog(std::atoi(trace));
    }
    ~GapMeter() {
        watching_.store(false);
        if (watchdog_.joinable()) watchdog_.join();
    }
    double LongestMs() const { return longest_ / 1e6; }
    /// Processor time the window's thread had within that gap.
    double LongestCpuMs() const { return longestCpu_ / 1e6; }
    /// The most processor time the window's thread spent between two
    /// handled events: its longest single step of work.
    double LongestStepCpuMs() const { return mostCpu_ / 1e6; }
    int Ticks() const { return ticks_; }

private:
    static qint64 ThreadCpuNs() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return t.tv_sec * 1000000000LL + t.tv_nsec;
    }
    static void DumpStack(int) {
        void* frames[64];
        const int n = backtrace(frames, 64);
        backtrace_symbols_fd(frames, n, 2);
        const char end[] = "----\n";
        (void)!write(2, end, sizeof end - 1);
    }
    // Samples the window thread's stack when it has worked `thresholdMs` of
    // processor time since it last handled an event (a step of work too
    // long), and again for every further threshold of that step.
    void StartWatchdog(int thresholdMs) {
        if (thresholdMs <= 0) return;
        std::signal(SIGPROF, &GapMeter::DumpStack);
        const pthread_t window = pthread_self();
        clockid_t windowCpu{};
        if (pthread_getcpuclockid(window, &windowCpu) != 0) return;
        watching_.store(true);
        watchdog_ = std::thread([this, window, windowCpu, thresholdMs] {
            qint64 traced = -1, samples = 0;
            while (watching_.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                const qint64 last = lastTick_.load();
                if (last < 0) continue;
                if (last != traced) samples = 0;
                timespec t{};
                clock_gettime(windowCpu, &t);
                const qint64 worked = t.tv_sec * 1000000000LL + t.tv_nsec - lastTickCpu_.load();
                if (worked > (samples + 1) * thresholdMs * 1000000LL) {
                    traced = last;
                    ++samples;
                    std::fprintf(stderr, "step of %.0f ms processor time since %.3f s:\n", worked / 1e6, last / 1e9);
                    pthread_kill(window, SIGPROF);
                }
            }
        });
    }

    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = -1, longest_ = 0, lastCpu_ = 0, longestCpu_ = 0, mostCpu_ = 0;
    std::atomic<qint64> lastTick_{-1}, lastTickCpu_{0};
    std::atomic<bool> watching_{false};
    std::thread watchdog_;
    int ticks_ = 0;
};

class ChosenFiles : public docketeer::database::FilePicker {
public:
    std::vector<std::string> Open(const std::string&, const std::string&, bool) override { return chosen; }
    std::string Save(const std::string&, const std::string&, const std::string&, const std::string&) override {
        return {};
    }
    std::vector<std::string> chosen;
};

// The program, started once for the run, with the two PDFs beside it.
struct Program {
    Program() : w("longjobs_bench") {
        if (!w.Start()) std::abort();
        w.form->resize(1280, 1000);
        auto files = std::make_unique<ChosenFiles>();
        picker = files.get();
        docketeer::pagecmds::CommandServices::Of(*w.form).files = std::move(files);
        bigPdf = w.appDir + "big.pdf";
        smallPdf = w.appDir + "small.pdf";
        std::ofstream(bigPdf, std::ios::binary) << bench::TextPdf(kImportPages);
        std::ofstream(smallPdf, std::ios::binary) << bench::TextPdf(kExportPages);
        // The text layer in English, the peer's language too.
        w.ws->FormImgProcSetting()->Settings().SetOcrLanguageIndex(1);
    }
    ar::TImageManager& Manager() { return *w.ws->ImageManager(); }
    /// A new empty file of the starter folder, shown.
    ar::TreeNode* NewShownFile(const std::string& name) {
        ar::TreeNode* folder = Manager().Tree().Root()->Item(0)->Item(0);
        ar::TreeNode* file = Manager().NewFile(folder, name, true, true);
        fs::create_directories(Manager().NodeDir(file, true));
        w.form->SelectNode(file);
        QCoreApplication::processEvents();
        return file;
    }
    /// Imports `pdf` through the menu into a new shown file; its page count.
    int Import(const std::string& pdf, const std::string& name) {
        ar::TreeNode* file = NewShownFile(name);
        picker->chosen = {pdf};
        w.form->Action("MN_FILE_AppendImport")->trigger();
        return static_cast<int>(docketeer::pages::CollectPages(Manager().NodeDir(file, true) + "/", "P").size());
    }
    StartedWorkspace w;
    ChosenFiles* picker = nullptr;
    std::string bigPdf, smallPdf;
    int serial = 0;
};

// Made at first use, freed before the application goes.
Program* shared = nullptr;
Program& Shared() {
    if (!shared) shared = new Program;
    return *shared;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// What one job in the window showed: its rate, the window's longest gap
// and step, and the worker threads it started with.
struct JobFigures {
    int pages = 0, threads = 0;
    double rate = 0, gapMs = 0, gapCpuMs = 0, stepCpuMs = 0;

    void Take(const GapMeter& gaps, int jobPages, double seconds, int jobThreads) {
        pages = jobPages;
        threads = jobThreads;
        rate = jobPages / seconds;
        gapMs = gaps.LongestMs();
        gapCpuMs = gaps.LongestCpuMs();
        stepCpuMs = gaps.LongestStepCpuMs();
    }
    void Report(benchmark::State& state) const {
        state.counters["pages"] = pages;
        state.counters["pages_per_s"] = rate;
        state.counters["longest_gap_ms"] = gapMs;
        state.counters["gap_cpu_ms"] = gapCpuMs;
        state.counters["step_cpu_ms"] = stepCpuMs;
        state.counters["threads"] = threads;
    }
};

void BM_ImportPdf300InWindow(benchmark::State& state) {
    Program& p = Shared();
    JobFigures figures;
    int ticks = 0;
    for (auto _ : state) {
        // The job sizes its pool by the idle cores as it starts.
        const int threads = docketeer::pages::IdleCores();
        GapMeter gaps;
        const auto t0 = std::chrono::steady_clock::now();
        const int pages = p.Import(p.bigPdf, "import" + std::to_string(++p.serial));
        figures.Take(gaps, pages, Seconds(t0), threads);
        ticks = gaps.Ticks();
    }
    if (figures.pages != kImportPages) state.SkipWithError("not every page was imported");
    figures.Report(state);
    state.counters["loop_ticks"] = ticks;
}
BENCHMARK(BM_ImportPdf300InWindow)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_ExportPdf100WithTextLayerInWindow(benchmark::State& state) {
    Program& p = Shared();
    if (!p.w.ws->Components().ocrDocument) {
        state.SkipWithError("no OCR engine (tesseract models) on this machine");
        return;
    }
    const int pages = p.Import(p.smallPdf, "export" + std::to_string(++p.serial));
    ex::TFormExport* dialog = p.w.ws->FormExport();
    JobFigures figures;
    for (auto _ : state) {
        const std::string out = p.w.appDir + "out" + std::to_string(++p.serial);
        dialog->Options().C("edtExportPath").text = out;
        const int threads = docketeer::pages::IdleCores();
        GapMeter gaps;
        const auto t0 = std::chrono::steady_clock::now();
        p.w.WhenModal<ex::TFormExport>([](ex::TFormExport* d) { d->findChild<QPushButton*>("btn_Ok")->click(); });
        p.w.form->Action("MN_FILE_EXPORT")->trigger();
        figures.Take(gaps, pages, Seconds(t0), threads);
        if (dialog->FExportedFiles().size() != 1) state.SkipWithError("the PDF was not written");
    }
    figures.Report(state);
}
BENCHMARK(BM_ExportPdf100WithTextLayerInWindow)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete shared;
    return 0;
}
