// The archive model on a large archive: 100 file types x 100 folders x 100
// files (1,000,000 file nodes in 10,000 folder tables), plus one folder of
// 10,000 files. The archive is built once per run, straight into SQLite in
// one transaction. Aim: LoadTree under 2 s and under 300 MB.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/common/bench_archive.h"
#include "docketeer/store/archive/catalog.h"
#include "docketeer/store/database/sign_in.h"

namespace {

namespace fs = std::filesystem;
namespace db = docketeer::database;
namespace ar = docketeer::archive;

// Builds one synthetic archive and times three catalog operations on it: loading the whole tree,
// making a unique file name and creating files in the big folder. Archive() builds it at the first
// call, ahead of the timing loop of whichever benchmark asks first, and the benchmarks then share
// its database and tree. State therefore carries over from one to the next: BigFolder uses the
// tree an earlier run left behind, and whatever NewFile changes is there for what runs later.
constexpr int kTypes = 100;
constexpr int kFoldersPerType = 100;
constexpr int kFilesPerFolder = 100;
constexpr int kBigFolderFiles = 10000;
constexpr int kBigFolderId = kTypes * kFoldersPerType + 1;

void FillFolder(db::Connection& c, const std::string& table, int files) {
    c.Execute("Create Table " + table + " (IMAGEID INTEGER PRIMARY KEY, IMAGENAME CHAR(50), IMAGEORDER INTEGER)");
    sqlite3_stmt* st = nullptr;
    // Prepared once per table and reset after each row, so the SQL is parsed once for up to 10,000
    // inserts. ?1 fills both IMAGEID and IMAGEORDER, which makes the order follow the ids.
    sqlite3_prepare_v2(c.Handle(), ("INSERT INTO " + table + " VALUES(?1, ?2, ?1)").c_str(), -1, &st, nullptr);
    for (int i = 1; i <= files; ++i) {
        std::string name = std::string(ar::kDefaultFileName) + "(" + std::to_string(i) + ")";
        sqlite3_bind_int(st, 1, i);
        sqlite3_bind_text(st, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
}

struct BigArchive {
    BigArchive() {
        db::Connection& c = archive.db;
        // SQLite cannot change the journal mode to or from these values inside a transaction, so
        // this comes before tx opens, and the switch back waits for the commit.
        bench::Exec(c.Handle(), "PRAGMA journal_mode=MEMORY");
        db::Transaction tx(c);
        for (int t = 1; t <= kTypes; ++t) {
            c.Execute("INSERT INTO APP VALUES(?1, ?2, 0, ?1)", {int64_t{t}, "类型" + std::to_string(t)});
            c.Execute(db::FileNameFieldInsert(t));
            c.Execute("CREATE TABLE INFO" + std::to_string(t) + "(BATCHID INTEGER, IMAGEID INTEGER)");
            for (int f = 1; f <= kFoldersPerType; ++f) {
                // Ids run on across the types: type 2, folder 1 gives 1 * 100 + 1 = 101, and type
                // 100, folder 100 gives 10,000. kBigFolderId, 10,001, is thus the first one free.
                int id = (t - 1) * kFoldersPerType + f;
                c.Execute("INSERT INTO BATCH(APPID, BATCHID, BATCHNAME, BATCHORDER, STATUS) VALUES(?1, ?2, ?3, ?2, 1)",
                          {int64_t{t}, int64_t{id}, "文件夹" + std::to_string(f)});
                FillFolder(c, "IMG" + std::to_string(t) + "_" + std::to_string(id), kFilesPerFolder);
            }
        }
        c.Execute("INSERT INTO BATCH(APPID, BATCHID, BATCHNAME, BATCHORDER, STATUS) VALUES(1, ?1, 'big', ?1, 1)",
                  {int64_t{kBigFolderId}});
        FillFolder(c, "IMG1_" + std::to_string(kBigFolderId), kBigFolderFiles);
        tx.Commit();
        bench::Exec(c.Handle(), "PRAGMA journal_mode=DELETE");
        manager = std::make_unique<ar::Catalog>(tree, c, archive.sink, archive.paths.archiveRoot);
    }
    // The catalog was given the tree, connection and sink, so it goes before them; manager must
    // stay the last member for the same reason.
    ~BigArchive() { manager.reset(); }
    bench::FreshArchive archive{"dk_archive_bench"};
    ar::ArchiveTree tree;
    std::unique_ptr<ar::Catalog> manager;
};

BigArchive& Archive() {
    static BigArchive archive;
    return archive;
}

// Bytes in use according to glibc; blocks that malloc maps separately are counted in hblkhd, not
// here.
size_t HeapInUse() { return mallinfo2().uordblks; }

void BM_LoadTree(benchmark::State& state) {
    BigArchive& a = Archive();
    double heapMb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        a.tree.Clear();
        // Taken after Clear, so the difference covers what LoadTree leaves allocated. The counter
        // reports the last iteration, not a mean.
        size_t before = HeapInUse();
        state.ResumeTiming();
        a.manager->LoadTree("0,1,2,3,4,5,6");
        state.PauseTiming();
        heapMb = static_cast<double>(HeapInUse() - before) / (1 << 20);
        state.ResumeTiming();
    }
    state.counters["nodes"] = a.tree.Count();
    state.counters["tree_heap_MB"] = heapMb;
}
BENCHMARK(BM_LoadTree)->Unit(benchmark::kMillisecond)->Iterations(3);

ar::TreeNode* BigFolder(BigArchive& a) {
    // Loads the tree when this benchmark runs alone, as under a filter that skips BM_LoadTree.
    if (!a.tree.Root() || a.tree.Root()->Count() == 0) a.manager->LoadTree("");
    return a.manager->FindChildById(a.manager->FindChildById(a.tree.Root(), 1), kBigFolderId);
}

void BM_MakeUniqueName_10000Files(benchmark::State& state) {
    BigArchive& a = Archive();
    const std::string table = "IMG1_" + std::to_string(kBigFolderId);
    std::string out;
    // The table already holds the default name with (1) to (10000), so the call works against
    // 10,000 similar names.
    for (auto _ : state) a.manager->MakeUniqueName(ar::kDefaultFileName, table, "IMAGENAME", "", "", false, "", out);
    state.SetLabel(out);
}
BENCHMARK(BM_MakeUniqueName_10000Files)->Unit(benchmark::kMillisecond);

void BM_NewFile_10000Files(benchmark::State& state) {
    BigArchive& a = Archive();
    ar::TreeNode* folder = BigFolder(a);
    for (auto _ : state) benchmark::DoNotOptimize(a.manager->NewFile(folder, "", true, false));
    state.counters["files"] = folder->Count();
}
// A fixed count keeps the library from choosing its own, which would make the number of calls on
// the shared folder vary from run to run.
BENCHMARK(BM_NewFile_10000Files)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
