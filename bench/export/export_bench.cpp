// Export of a 500-page archive file of A4 pages at 300 dpi to PDF (JPEG
// colour pages, G4 pages as the image library writes them and as one-strip
// files, G4 pages with a text layer) and to a multi-page TIFF, against
// img2pdf on the same pages. Counters: pages per second, output size over
// the sum of the page files, peak resident memory of the process.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "docketeer/indexing/export/export_run.h"
#include "docketeer/indexing/export/pdf_export.h"
#include "docketeer/indexing/pdf/pdf_document.h"
#include "docketeer/indexing/pdf/testing/page_files.h"
#include "platform/testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace docketeer::indexing;

// Times the export of generated page files to PDF and multi-page TIFF, and runs the img2pdf tool
// on the same PDF inputs for comparison. Pages makes each set of files before the timing loop
// starts and caches its paths, so later benchmarks of the same kind and count reuse them.
// ExportPdf hands the paths straight to the exporter, while ExportTiff goes through BenchArchive,
// which presents them as one archive file. Page sets and outputs share the temporary folder from
// Dir(), and each run overwrites the output of the one before, so sizes are read after the loop
// from the last output.
constexpr int kWidth = 2480;
// A4 is 210 x 297 mm: 210 / 25.4 * 300 is about 2480 pixels and 297 / 25.4 * 300 about 3508.
constexpr int kHeight = 3508;
constexpr int kDpi = 300;
constexpr int kDistinctPages = 8;

// The values index the first dimension of the cache in Pages, so a new kind needs a larger array
// there as well as a folder tag and a way to make its files.
enum class Kind { kJpeg, kG4Strips, kG4OneStrip };

platform::testing::TempDir& Dir() {
    static platform::testing::TempDir dir("export_bench");
    return dir;
}

/// `count` page paths of a kind; a few distinct pages made once, the rest
/// hard links to them (the writer reads each file as if it were new).
const std::vector<std::string>& Pages(Kind kind, int count) {
    // The second index only tells counts up to 500 from larger ones. The registered runs use 500
    // and 1000, so each has its own list. The lists are static, so the references handed out stay
    // valid while the benchmarks run.
    static std::vector<std::string> cache[3][2];
    std::vector<std::string>& pages = cache[static_cast<int>(kind)][count > 500 ? 1 : 0];
    if (!pages.empty()) return pages;
    const char* tag = kind == Kind::kJpeg ? "jpg" : kind == Kind::kG4Strips ? "g4" : "g4one";
    const std::string dir = Dir().path + tag + std::to_string(count) + "/";
    fs::create_directories(dir);
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "P%07d.%s", i + 1, kind == Kind::kJpeg ? "jpg" : "tif");
        const std::string path = dir + name;
        if (i < kDistinctPages) {
            const auto seed = static_cast<uint32_t>(i + 1);
            if (kind == Kind::kJpeg)
                testing::SavePage(path, kWidth, kHeight, 24, kDpi, seed);
            else if (kind == Kind::kG4Strips)
                testing::SavePage(path, kWidth, kHeight, 1, kDpi, seed, 4);
            else
                testing::SaveG4Tiff(path, kWidth, kHeight, kDpi, 0, 0, seed);
        } else {
            // The first eight paths are already in the list when linking starts: page index 8
            // links to entry 0, and index 499 to entry 499 % 8 = 3. A 500-page set thus stores 8
            // files and 492 links.
            fs::create_hard_link(pages[static_cast<size_t>(i % kDistinctPages)], path);
        }
        pages.push_back(path);
    }
    return pages;
}

// A hard link counts at its full size each time, so the sum is what an exporter has to read, not
// the disk space used.
int64_t SumOfSizes(const std::vector<std::string>& paths) {
    int64_t sum = 0;
    for (const std::string& p : paths) sum += static_cast<int64_t>(fs::file_size(p));
    return sum;
}

// Linux gives ru_maxrss in kilobytes. It is the highest value since the process started and never
// falls, so a benchmark also shows the peak of those run before it. RUSAGE_SELF leaves out child
// processes.
double PeakRssMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

/// About 250 words per page, as OCR of a typed A4 page gives.
class FakeWords : public exporter::TextLayerSource {
public:
    // Ignores the page file and returns the same words each time, so the timing covers writing the
    // text layer but no recognition. The 25 lines of 10 words stay inside the page: the last word
    // of a line ends at 380 + 9 * 210 = 2270 of 2480 pixels, and the last line at 350 + 24 * 120 =
    // 3230 of 3508.
    std::optional<exporter::OcrPage> Recognize(const std::string&, int, const std::atomic<bool>*) override {
        exporter::OcrPage page;
        page.heightPx = kHeight;
        page.dpi = kDpi;
        for (int line = 0; line < 25; ++line)
            for (int w = 0; w < 10; ++w)
                page.words.push_back(
                    {"word" + std::to_string(w), 200 + w * 210, 300 + line * 120, 380 + w * 210, 350 + line * 120, 0});
        return page;
    }
};

void ExportPdf(benchmark::State& state, Kind kind, bool textLayer) {
    const int count = static_cast<int>(state.range(0));
    const std::vector<std::string>& pages = Pages(kind, count);
    const std::string out = Dir().path + "out.pdf";
    FakeWords words;
    for (auto _ : state) {
        // Each iteration starts with a new API object and exporter, so no state of theirs passes
        // from one document to the next.
        pdf::StreamingPdfApi api;
        exporter::PdfExporter x(api, textLayer ? &words : nullptr);
        // The text layer needs both the word source given to the exporter and a language here;
        // textLayer switches the two together, with -1 for none.
        const exporter::PdfExportResult r =
            x.ExportPdf(out, "", count, &pages, nullptr, false, textLayer ? exporter::kOcrEnglish : -1, 0, nullptr);
        if (!r.ok) state.SkipWithError(r.error.c_str());
    }
    // The library divides the total by the elapsed time, which is wall time because the runs use
    // UseRealTime: two iterations of 500 pages taking 10 s would show 100 pages/s.
    state.counters["pages/s"] =
        benchmark::Counter(static_cast<double>(count) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["size_ratio"] = static_cast<double>(fs::file_size(out)) / static_cast<double>(SumOfSizes(pages));
    state.counters["peak_rss_MB"] = PeakRssMb();
    state.counters["page_kB"] = static_cast<double>(SumOfSizes(pages)) / count / 1024.0;
}

void Img2pdf(benchmark::State& state, Kind kind) {
    const int count = static_cast<int>(state.range(0));
    const std::vector<std::string>& pages = Pages(kind, count);
    const std::string out = Dir().path + "img2pdf.pdf";
    // Built once outside the loop, with each path in single quotes for the shell; the temporary
    // folder's path must therefore hold no single quote.
    std::string command = "img2pdf -o '" + out + "'";
    for (const std::string& p : pages) command += " '" + p + "'";
    for (auto _ : state) {
        if (testing::RunTool(command).status != 0) state.SkipWithError("img2pdf failed");
    }
    state.counters["pages/s"] =
        benchmark::Counter(static_cast<double>(count) * state.iterations(), benchmark::Counter::kIsRate);
    // With the error code, a missing output gives a ratio of 0 instead of an exception that would
    // end the whole program when the tool fails.
    std::error_code ec;
    const auto size = fs::file_size(out, ec);
    state.counters["size_ratio"] = ec ? 0 : static_cast<double>(size) / static_cast<double>(SumOfSizes(pages));
}

class BenchArchive : public exporter::ExportArchive {
public:
    // Keeps a reference, so the list must outlive the archive; the static cache in Pages sees to
    // that.
    explicit BenchArchive(const std::vector<std::string>& pages) : pages_(pages) {}
    int PageCount() const override { return static_cast<int>(pages_.size()); }
    // Every page carries the name "file", which puts them all in one document; ExportTiff later
    // looks for file.tif to measure its size.
    exporter::ExportPage Page(int item) const override { return {"file", 0, 1, pages_[static_cast<size_t>(item)]}; }
    std::vector<std::string> FieldCaptions() override { return {}; }
    std::vector<std::string> IndexValues(int) override { return {}; }
    std::string ArchiveRoot() const override { return Dir().path; }
    std::string FolderDir() const override { return "t/f"; }

private:
    const std::vector<std::string>& pages_;
};

class Quiet : public docketeer::common::MessageSink {
public:
    void Show(docketeer::common::MessageIcon, const std::string&, const std::string&) override {}
    bool Ask(const std::string&, const std::string&) override { return false; }
};

void ExportTiff(benchmark::State& state, Kind kind) {
    const int count = static_cast<int>(state.range(0));
    const std::vector<std::string>& pages = Pages(kind, count);
    BenchArchive archive(pages);
    pdf::StreamingPdfApi api;
    exporter::PdfExporter pdf(api, nullptr);
    Quiet ui;
    exporter::ExportChoices c;
    c.exportPath = Dir().path + "tiffout";
    c.exportType = exporter::kMultiPageTiff;
    // Both depths are set because the same choices serve the 24-bit JPEG pages and the 1-bit G4
    // pages.
    c.compression[exporter::kDepth1] = 4;
    c.compression[exporter::kDepth24] = 7;
    for (auto _ : state) {
        // A new ExportRun for each iteration, but the API object and PDF exporter are shared,
        // unlike in ExportPdf.
        const exporter::ExportOutcome o = exporter::ExportRun(archive, pdf, ui, nullptr).Run(c, true);
        if (!o.failures.empty()) state.SkipWithError(o.failures[0].c_str());
    }
    state.counters["pages/s"] =
        benchmark::Counter(static_cast<double>(count) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["size_ratio"] =
        static_cast<double>(fs::file_size(c.exportPath + "/file.tif")) / static_cast<double>(SumOfSizes(pages));
    state.counters["peak_rss_MB"] = PeakRssMb();
}

BENCHMARK_CAPTURE(ExportPdf, jpeg, Kind::kJpeg, false)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
// The tool's work falls outside this process's own processor time, so only real time makes its
// figures comparable with ExportPdf.
BENCHMARK_CAPTURE(Img2pdf, jpeg, Kind::kJpeg)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_CAPTURE(ExportPdf, g4_one_strip, Kind::kG4OneStrip, false)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK_CAPTURE(Img2pdf, g4_one_strip, Kind::kG4OneStrip)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK_CAPTURE(ExportPdf, g4_strips, Kind::kG4Strips, false)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK_CAPTURE(Img2pdf, g4_strips, Kind::kG4Strips)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK_CAPTURE(ExportPdf, g4_one_strip_text_layer, Kind::kG4OneStrip, true)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK_CAPTURE(ExportTiff, jpeg, Kind::kJpeg)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(ExportTiff, g4_strips, Kind::kG4Strips)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
// Memory stays flat with the page count: compare peak_rss_MB with the 500-page runs.
BENCHMARK_CAPTURE(ExportPdf, jpeg_1000, Kind::kJpeg, false)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
