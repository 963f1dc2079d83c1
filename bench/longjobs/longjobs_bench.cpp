// Long jobs in the main window (offscreen), measured as the operator feels
// them: the longest gap between two handled events of the window's event
// loop while a 300-page PDF is imported and while 100 pages are exported as
// a PDF with the text layer (aim: under 100 ms), with the rate of each job;
// the rates against pdftoppm and tesseract are bench/pagerates. Give the
// load average (uptime) beside the figures.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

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

constexpr int kImportPages = 300;
constexpr int kExportPages = 100;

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
            if (last_ >= 0) longest_ = std::max(longest_, now - last_);
            last_ = now;
            ++ticks_;
        });
        clock_.start();
        timer_.start();
    }
    double LongestMs() const { return longest_ / 1e6; }
    int Ticks() const { return ticks_; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = -1, longest_ = 0;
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

void BM_ImportPdf300InWindow(benchmark::State& state) {
    Program& p = Shared();
    double gapMs = 0, rate = 0;
    int pages = 0, ticks = 0;
    for (auto _ : state) {
        GapMeter gaps;
        const auto t0 = std::chrono::steady_clock::now();
        pages = p.Import(p.bigPdf, "import" + std::to_string(++p.serial));
        rate = pages / Seconds(t0);
        gapMs = gaps.LongestMs();
        ticks = gaps.Ticks();
    }
    if (pages != kImportPages) state.SkipWithError("not every page was imported");
    state.counters["pages"] = pages;
    state.counters["pages_per_s"] = rate;
    state.counters["longest_gap_ms"] = gapMs;
    state.counters["loop_ticks"] = ticks;
    state.counters["threads"] = docketeer::pages::IdleCores();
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
    double gapMs = 0, rate = 0;
    for (auto _ : state) {
        const std::string out = p.w.appDir + "out" + std::to_string(++p.serial);
        dialog->Options().C("edtExportPath").text = out;
        GapMeter gaps;
        const auto t0 = std::chrono::steady_clock::now();
        StartedWorkspace::WhenModal<ex::TFormExport>(
            [](ex::TFormExport* d) { d->findChild<QPushButton*>("btn_Ok")->click(); });
        p.w.form->Action("MN_FILE_EXPORT")->trigger();
        rate = pages / Seconds(t0);
        gapMs = gaps.LongestMs();
        if (dialog->FExportedFiles().size() != 1) state.SkipWithError("the PDF was not written");
    }
    state.counters["pages"] = pages;
    state.counters["pages_per_s"] = rate;
    state.counters["longest_gap_ms"] = gapMs;
    state.counters["threads"] = docketeer::pages::IdleCores();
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
