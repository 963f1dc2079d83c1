// Long jobs in the main window (offscreen), measured as the operator feels
// them: the longest gap between two handled events of the window's event
// loop while a 300-page PDF is imported and while 100 pages are exported as
// a PDF with the text layer (aim: under 100 ms), and the rate of each job
// against its peer timed in the same run: pdftoppm -r 200 -jpeg for the
// import, tesseract's own one-page rate times the cores for the text layer.
// Give the load average (uptime) beside the figures.
#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "docketeer/store/import/import_files.h"
#include "docketeer/store/ocr/tesseract/tesseract_ocr.h"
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

// A PDF of A4 pages of typed English text (Helvetica, 11 pt, 46 lines),
// each page's words drawn at random from a fixed list.
std::string TextPdf(int pages) {
    static const char* const kWords[] = {"archive", "ledger",  "invoice", "contract", "page",   "scanner", "record",
                                         "account", "payment", "total",   "number",   "date",   "office",  "binder",
                                         "folder",  "letter",  "signed",  "copy",     "annual", "report"};
    std::mt19937 rng(7);
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    std::string kids;
    for (int p = 0; p < pages; ++p) {
        const int page = static_cast<int>(objects.size()) + 1;
        kids += std::to_string(page) + " 0 R ";
        objects.push_back(
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> "
            ">> /Contents " +
            std::to_string(page + 1) + " 0 R >>");
        std::string content = "BT /F1 11 Tf 14 TL 56 790 Td\n";
        for (int line = 0; line < 46; ++line) {
            std::string text;
            for (int w = 0; w < 11; ++w) text += std::string(w ? " " : "") + kWords[rng() % 20];
            content += "(" + text + ") '\n";
        }
        content += "ET\n0 0 0 RG 56 40 483 1 re f\n";
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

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
        std::ofstream(bigPdf, std::ios::binary) << TextPdf(kImportPages);
        std::ofstream(smallPdf, std::ios::binary) << TextPdf(kExportPages);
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

// The same pages on one worker thread, outside the window: the single-core
// rate, to set beside pdftoppm's.
void BM_ImportPdf300OneCore(benchmark::State& state) {
    Program& p = Shared();
    double rate = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ar::TreeNode* file = p.NewShownFile("core" + std::to_string(++p.serial));
        p.w.form->SelectNode(file->Parent()->Parent());  // not on show: the list is left alone
        state.ResumeTiming();
        docketeer::import::FileImporter importer(p.Manager().Archive(), p.Manager().Pages(), p.w.ui);
        importer.SetThreads(1);
        const auto t0 = std::chrono::steady_clock::now();
        importer.ImportFiles({p.bigPdf}, file->Parent()->Parent()->Text(), file->Parent()->Text(), file->Text(),
                             file->Data()->Order);
        rate = importer.StoredPages() / Seconds(t0);
    }
    state.counters["pages_per_s"] = rate;
}
BENCHMARK(BM_ImportPdf300OneCore)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The peer: pdftoppm -r 200 -jpeg over the same document.
void BM_PdftoppmPdf300(benchmark::State& state) {
    Program& p = Shared();
    const std::string out = p.w.appDir + "pdftoppm/";
    double rate = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        fs::create_directories(out);
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        if (std::system(("pdftoppm -r 200 -jpeg '" + p.bigPdf + "' '" + out + "p'").c_str()) != 0) {
            state.SkipWithError("pdftoppm failed");
            break;
        }
        rate = kImportPages / Seconds(t0);
    }
    state.counters["pages_per_s"] = rate;
}
BENCHMARK(BM_PdftoppmPdf300)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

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

// The peer: tesseract itself (its own API, English, one thread) on pages
// of the export; the aim is 0.8 x cores x this rate.
void BM_TesseractOnePagePeer(benchmark::State& state) {
    Program& p = Shared();
    const std::string dir = p.w.appDir + "peer/";
    fs::create_directories(dir);
    const std::string page = dir + "page.jpg";
    if (std::system(("pdftoppm -r 200 -jpeg -singlefile -f 2 -l 2 '" + p.smallPdf + "' '" + dir + "page'").c_str()) !=
        0) {
        state.SkipWithError("pdftoppm failed");
        return;
    }
    const std::string tessdata = docketeer::ocr::FindTessdata();
    tesseract::TessBaseAPI api;
    if (api.Init(tessdata.c_str(), "eng", tesseract::OEM_LSTM_ONLY) != 0) {
        state.SkipWithError("tesseract cannot start");
        return;
    }
    Pix* pix = pixRead(page.c_str());
    double seconds = 0;
    int n = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        api.SetImage(pix);
        api.SetSourceResolution(200);
        api.Recognize(nullptr);
        api.Clear();
        seconds += Seconds(t0);
        ++n;
    }
    pixDestroy(&pix);
    api.End();
    const double rate = n / seconds;
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    state.counters["pages_per_s"] = rate;
    state.counters["aim_pages_per_s"] = 0.8 * cores * rate;
}
BENCHMARK(BM_TesseractOnePagePeer)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // tesseract's own thread teams would only compete with the pages' threads.
    ::setenv("OMP_THREAD_LIMIT", "1", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete shared;
    return 0;
}
