// The main window at scale, under the offscreen platform. Aims: start-up
// (paths, sign-in, the ten forms, tree load, first show with the scan panel
// docked) on an archive of 10,000 files under 1 s, in process and as a whole
// process from exec to the first painted window; selecting a folder of
// 1,000 pages whose thumbnails are cached, until the visible thumbnails are
// painted, under 300 ms.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/bench_archive.h"
#include "docketeer/store/database/sign_in.h"
#include "docketeer/store/pagelist/page_list_model.h"
#include "docketeer/store/pagelist/thumbnails.h"
#include "docketeer/workspace/mainwindow/page_list_widget.h"
#include "docketeer/workspace/mainwindow/tform1.h"
#include "docketeer/workspace/startup/workspace.h"
#include "platform/dib/dib.h"

namespace {

namespace fs = std::filesystem;
namespace db = docketeer::database;
namespace ar = docketeer::archive;
namespace ws = docketeer::workspace;

constexpr int kTreeFolders = 10;
constexpr int kFilesPerFolder = 1000;  // 10,000 files in the tree
constexpr int kPageFiles = 10;
constexpr int kPagesPerFile = 100;  // 1,000 pages in the shown folder
constexpr int kProbeTimeoutMs = 60000;

class NoOpener : public ws::mainwindow::DocumentOpener {
public:
    void Open(const std::string&, std::function<void(bool)> done) override { done(true); }
};

// The cached thumbnail of a blank A4 page (made once through the thumbnail
// code, then copied).
void CacheThumbnail(const std::string& path) {
    static std::string made;
    std::error_code ec;
    if (!made.empty()) {
        fs::copy_file(made, path, fs::copy_options::overwrite_existing, ec);
        return;
    }
    BITMAPINFOHEADER h{};
    h.biWidth = 620;
    h.biHeight = 877;
    h.biBitCount = 24;
    DibHandle page = platform::AllocDib(h, nullptr, 0);
    docketeer::pagelist::MakeThumbnail("", path, page, 736, 736, "");
    GlobalFree(page);
    made = path;
}

// A program folder that is its own archive: one type with ten folders of
// 1,000 files each, and a folder of ten files of 100 pages with cached
// thumbnails.
struct Archive {
    Archive() : fresh("dk_workspace_bench"), base(fresh.dir) {
        {
            ar::ArchiveTree tree;
            docketeer::pagelist::PageListModel list;
            ar::TImageManager mgr(tree, list, fresh.db, fresh.sink, fresh.paths);
            mgr.LoadTree("");
            ar::TreeNode* type = mgr.NewFileType(true);
            for (int f = 0; f < kTreeFolders; ++f) {
                ar::TreeNode* folder = mgr.NewFolder(type, "folder" + std::to_string(f), true);
                const std::string table =
                    "IMG" + std::to_string(type->Data()->Id) + "_" + std::to_string(folder->Data()->Id);
                db::Transaction t(fresh.db);
                for (int i = 1; i <= kFilesPerFolder; ++i)
                    fresh.db.Execute("INSERT INTO " + table + " (IMAGEID, IMAGENAME, IMAGEORDER) VALUES(?1, ?2, ?1)",
                                     {int64_t{i}, "file" + std::to_string(i)});
                t.Commit();
            }
            ar::TreeNode* pages = mgr.NewFolder(type, "pages", true);
            for (int f = 0; f < kPageFiles; ++f) {
                ar::TreeNode* file = mgr.NewFile(pages, "doc" + std::to_string(f), true, true);
                const std::string d = mgr.NodeDir(file, true) + "/";
                for (int p = 1; p <= kPagesPerFile; ++p) {
                    const std::string page = d + mgr.PageFileName(p) + ".jpg";
                    std::ofstream(page) << 'x';  // never decoded: its thumbnail is cached
                    CacheThumbnail(mgr.ThumbnailPath(page));
                }
            }
        }
        // The program opens the archive on its own connection.
        fresh.db.Close();
    }
    ~Archive() { ::unsetenv("DOCKETEER_APPDIR"); }
    bench::FreshArchive fresh;  // the program folder, removed at the end
    fs::path base;
};

Archive& Shared() {
    static Archive a;
    return a;
}

// One run of the program in this process: its own workspace on the archive.
struct Program {
    Program() : ws(ws::startup::WorkspaceServices{&sink, &opener, ws::startup::DefaultComponentFactories()}) {}
    bool Start() {
        report = ws::startup::RunStartup(ws, sink);
        if (report.outcome != ws::startup::StartupOutcome::Ready) return false;
        Form1()->resize(1280, 1000);
        Form1()->show();
        QCoreApplication::processEvents();  // the posted docking of the scan panel
        return true;
    }
    void Stop() {
        if (Form1()) Form1()->close();
        ws::startup::DestroyForms(ws, report.formsCreated);
        report.formsCreated = 0;
    }
    ws::mainwindow::TForm1* Form1() const { return ws.Form1(); }
    bench::QuietSink sink;
    NoOpener opener;
    ws::startup::Workspace ws;
    ws::startup::StartupReport report;
};

void BM_StartupOn10000Files(benchmark::State& state) {
    Shared();
    int nodes = 0;
    for (auto _ : state) {
        Program p;
        if (!p.Start()) {
            state.SkipWithError("start-up failed");
            break;
        }
        nodes = p.Form1()->Tree().Count();
        state.PauseTiming();
        p.Stop();
        state.ResumeTiming();
    }
    state.counters["tree_nodes"] = nodes;
}
BENCHMARK(BM_StartupOn10000Files)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SelectFolderOf1000Pages(benchmark::State& state) {
    Shared();
    Program p;
    if (!p.Start()) {
        state.SkipWithError("start-up failed");
        return;
    }
    ar::TreeNode* type = p.Form1()->Tree().Root()->Item(0);
    ar::TreeNode* pages = type->Item(type->Count() - 1);
    int items = 0, drawn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        p.Form1()->SelectNode(type);  // empties the list
        state.ResumeTiming();
        p.Form1()->SelectNode(pages);
        p.Form1()->ListView1->viewport()->repaint();
        items = p.Form1()->PageList()->Count();
        drawn = p.Form1()->PageList()->ImageCount();
    }
    state.counters["items"] = items;
    state.counters["thumbnails_drawn"] = drawn;
    p.Stop();
}
BENCHMARK(BM_SelectFolderOf1000Pages)->Unit(benchmark::kMillisecond);

// The whole program from exec to its first painted main window: loading,
// Qt, paths, sign-in, the forms, the tree of 10,000 files, the first paint.
void BM_ProcessStartToFirstPaint(benchmark::State& state) {
    Archive& a = Shared();
    for (auto _ : state) {
        int fds[2];
        if (::pipe(fds) != 0) {
            state.SkipWithError("pipe failed");
            break;
        }
        const std::string fdText = "DOCKETEER_PROBE_FD=" + std::to_string(fds[1]);
        const std::string appText = "DOCKETEER_APPDIR=" + a.base.string() + "/";
        std::vector<std::string> env = {fdText, appText, "QT_QPA_PLATFORM=offscreen"};
        for (char** e = environ; *e; ++e) {
            const std::string v = *e;
            if (v.rfind("DOCKETEER_", 0) != 0 && v.rfind("QT_QPA_PLATFORM=", 0) != 0) env.push_back(v);
        }
        std::vector<char*> envp;
        for (std::string& v : env) envp.push_back(v.data());
        envp.push_back(nullptr);
        char probe[] = DK_FIRST_PAINT_PROBE;
        char* argv[] = {probe, nullptr};
        pid_t pid = 0;
        if (::posix_spawn(&pid, probe, nullptr, nullptr, argv, envp.data()) != 0) {
            ::close(fds[0]);
            ::close(fds[1]);
            state.SkipWithError("cannot start the program");
            break;
        }
        ::close(fds[1]);
        // A program that never paints is stopped rather than waited for.
        pollfd ready{fds[0], POLLIN, 0};
        char byte = 0;
        const bool painted = ::poll(&ready, 1, kProbeTimeoutMs) == 1 && ::read(fds[0], &byte, 1) == 1;
        state.PauseTiming();
        ::close(fds[0]);
        if (!painted) ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        state.ResumeTiming();
        if (!painted || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the program did not paint its window and exit cleanly");
            break;
        }
    }
}
BENCHMARK(BM_ProcessStartToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

// The application lives for the whole run and goes before Qt's own globals
// (a function-local static one would be destroyed after them).
int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
