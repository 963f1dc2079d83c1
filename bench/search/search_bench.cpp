// Search over a large archive: 100 file types x 100 folders x 100 files
// (1,000,000 files), five text fields per type, every file indexed with
// values drawn from a small vocabulary. Built once per run, straight into
// SQLite in one transaction. Aims: a two-word keyword search at the root
// within 3x of a bare SQLite scan of the same INFO rows with the same
// conditions; the first grid rows of a 10,000-hit row under 100 ms. A second
// archive has one type of 501 folders x 100 files, past SQLite's 500 selects
// in one compound statement: its folder counts and grid within the same aims.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "bench/common/bench_archive.h"
#include "docketeer/indexing/search/search_engine.h"
#include "docketeer/store/archive/catalog.h"
#include "docketeer/store/database/sign_in.h"
#ifdef DK_BENCH_GRID
#include <QCoreApplication>

#include "docketeer/workspace/fields/search_form.h"
#endif

namespace {

namespace db = docketeer::database;
namespace ar = docketeer::archive;
namespace se = docketeer::search;

constexpr int kTypes = 100;
constexpr int kFoldersPerType = 100;
constexpr int kFilesPerFolder = 100;
constexpr int kFields = 5;
const char* const kWords[] = {"合同", "发票", "收据", "报告", "申请", "批复", "通知", "会议", "纪要", "预算",
                              "决算", "审计", "人事", "档案", "项目", "采购", "工程", "设备", "租赁", "保险"};
constexpr int kWordCount = sizeof(kWords) / sizeof(kWords[0]);
const char* const kKeywords = "合同 预算";

struct SearchArchive {
    SearchArchive(int types, int foldersPerType, int filesPerFolder, const char* name) : archive{name} {
        db::Connection& c = archive.db;
        bench::Exec(c.Handle(), "PRAGMA journal_mode=MEMORY");
        std::mt19937 rng(7);
        db::Transaction tx(c);
        for (int t = 1; t <= types; ++t) {
            const std::string info = "INFO" + std::to_string(t);
            c.Execute("INSERT INTO APP VALUES(?1, ?2, 0, ?1)", {int64_t{t}, "类型" + std::to_string(t)});
            c.Execute(db::FileNameFieldInsert(t));
            std::string cols = "BATCHID INTEGER, IMAGEID INTEGER";
            for (int f = 1; f <= kFields; ++f) {
                cols += ", F" + std::to_string(f) + " TEXT";
                c.Execute(
                    "INSERT INTO FIELDDEFINE(APPID,INNAME,OUTNAME,FIELDTYPE,FIELDLENGTH,ISREQUIRED,FIELDORDER,"
                    "RecogModule,RecogType,FLeft,FTop,FRight,FBottom) VALUES(?1,?2,?3,0,50,0,?4,0,0,0,0,0,0)",
                    {int64_t{t}, "F" + std::to_string(f), "字段" + std::to_string(f), int64_t{f}});
            }
            c.Execute("CREATE TABLE " + info + "(" + cols + ")");
            sqlite3_stmt* row = nullptr;
            sqlite3_prepare_v2(c.Handle(), ("INSERT INTO " + info + " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)").c_str(), -1,
                               &row, nullptr);
            for (int f = 1; f <= foldersPerType; ++f) {
                const int id = (t - 1) * foldersPerType + f;
                c.Execute("INSERT INTO BATCH(APPID, BATCHID, BATCHNAME, BATCHORDER, STATUS) VALUES(?1, ?2, ?3, ?2, 1)",
                          {int64_t{t}, int64_t{id}, "文件夹" + std::to_string(f)});
                const std::string table = "IMG" + std::to_string(t) + "_" + std::to_string(id);
                c.Execute("Create Table " + table +
                          " (IMAGEID INTEGER PRIMARY KEY, IMAGENAME CHAR(50), IMAGEORDER INTEGER)");
                sqlite3_stmt* file = nullptr;
                sqlite3_prepare_v2(c.Handle(), ("INSERT INTO " + table + " VALUES(?1, ?2, ?1)").c_str(), -1, &file,
                                   nullptr);
                for (int i = 1; i <= filesPerFolder; ++i) {
                    const std::string name = "文件" + std::to_string(i);
                    sqlite3_bind_int(file, 1, i);
                    sqlite3_bind_text(file, 2, name.c_str(), -1, SQLITE_TRANSIENT);
                    sqlite3_step(file);
                    sqlite3_reset(file);
                    sqlite3_bind_int(row, 1, id);
                    sqlite3_bind_int(row, 2, i);
                    for (int v = 0; v < kFields; ++v) {
                        // Two or three words per value, one in five files has none of them.
                        std::string value = std::string(kWords[rng() % kWordCount]) + " " + kWords[rng() % kWordCount] +
                                            " 第" + std::to_string(rng() % 1000) + "号";
                        sqlite3_bind_text(row, 3 + v, value.c_str(), -1, SQLITE_TRANSIENT);
                    }
                    sqlite3_step(row);
                    sqlite3_reset(row);
                }
                sqlite3_finalize(file);
            }
            sqlite3_finalize(row);
        }
        tx.Commit();
        bench::Exec(c.Handle(), "PRAGMA journal_mode=DELETE");
        catalog = std::make_unique<ar::Catalog>(tree, c, archive.sink, archive.paths.archiveRoot);
        catalog->LoadTree("0,1,2,3,4,5,6");
        engine = std::make_unique<se::SearchEngine>(*catalog);
    }
    bench::FreshArchive archive;
    ar::ArchiveTree tree;
    std::unique_ptr<ar::Catalog> catalog;
    std::unique_ptr<se::SearchEngine> engine;
};

SearchArchive& Archive() {
    static SearchArchive a(kTypes, kFoldersPerType, kFilesPerFolder, "dk_search_bench");
    return a;
}

constexpr int kManyFolders = 501;
SearchArchive& ManyFolders() {
    static SearchArchive a(1, kManyFolders, kFilesPerFolder, "dk_search_bench_folders");
    return a;
}

se::SearchCondition Keywords() { return {se::SearchCondition::Mode::Keyword, se::SplitKeywords(kKeywords), {}}; }

// The search panel's root search: hit counts per type.
void BM_RootKeywordSearch(benchmark::State& state) {
    SearchArchive& a = Archive();
    int64_t hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (const se::HitRow& r : a.engine->SearchAll(Keywords())) hits += r.count;
    }
    state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_RootKeywordSearch)->Unit(benchmark::kMillisecond)->Iterations(3);

// The peer: SQLite counting the same INFO rows with the same conditions,
// one statement per type, without the folders' file tables.
void BM_BareSqliteScan(benchmark::State& state) {
    SearchArchive& a = Archive();
    ar::FieldList fields;
    a.catalog->LoadFieldDefs(1, fields, false);
    const se::Where where = se::BuildWhere(Keywords(), fields);
    int64_t hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (int t = 1; t <= kTypes; ++t) {
            db::Query q(a.archive.db);
            q.Open("Select Count(*) From INFO" + std::to_string(t) + " As I Where " + where.sql, where.params);
            hits += q.Fields(0).AsInteger();
        }
    }
    state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_BareSqliteScan)->Unit(benchmark::kMillisecond)->Iterations(3);

// Folder counts of a type with 501 folders, against the same bare scan of its INFO rows.
void BM_ManyFolders_TypeKeywordSearch(benchmark::State& state) {
    SearchArchive& a = ManyFolders();
    int64_t hits = 0;
    size_t rows = 0;
    for (auto _ : state) {
        hits = 0;
        const auto found = a.engine->SearchType(1, Keywords());
        rows = found.size();
        for (const se::HitRow& r : found) hits += r.count;
    }
    state.counters["hits"] = static_cast<double>(hits);
    state.counters["folders"] = static_cast<double>(rows);
}
BENCHMARK(BM_ManyFolders_TypeKeywordSearch)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ManyFolders_BareSqliteScan(benchmark::State& state) {
    SearchArchive& a = ManyFolders();
    ar::FieldList fields;
    a.catalog->LoadFieldDefs(1, fields, false);
    const se::Where where = se::BuildWhere(Keywords(), fields);
    int64_t hits = 0;
    for (auto _ : state) {
        db::Query q(a.archive.db);
        q.Open("Select Count(*) From INFO1 As I Where " + where.sql, where.params);
        hits = q.Fields(0).AsInteger();
    }
    state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_ManyFolders_BareSqliteScan)->Unit(benchmark::kMillisecond)->Iterations(3);

#ifdef DK_BENCH_GRID
// The grid's first rows for a type row of 10,000 hits (an empty search).
void BM_GridFirstRows_10000Hits(benchmark::State& state) {
    SearchArchive& a = Archive();
    const se::SearchCondition all{se::SearchCondition::Mode::Keyword, {}, {}};
    const se::HitRow row{"类型1", kFoldersPerType * kFilesPerFolder, 1, -1};
    docketeer::workspace::fields::HitGridModel grid;
    for (auto _ : state) {
        grid.Open(a.archive.db, a.engine->HitQuery(row, all), {});
        benchmark::DoNotOptimize(grid.rowCount());
    }
    state.counters["rows"] = grid.rowCount();
}
BENCHMARK(BM_GridFirstRows_10000Hits)->Unit(benchmark::kMillisecond)->Iterations(10);

// The grid's first rows of the 501-folder type's keyword hits.
void BM_ManyFolders_GridFirstRows(benchmark::State& state) {
    SearchArchive& a = ManyFolders();
    const se::HitRow row{"类型1", 0, 1, -1};
    docketeer::workspace::fields::HitGridModel grid;
    for (auto _ : state) {
        grid.Open(a.archive.db, a.engine->HitQuery(row, Keywords()), {});
        benchmark::DoNotOptimize(grid.rowCount());
    }
    state.counters["rows"] = grid.rowCount();
}
BENCHMARK(BM_ManyFolders_GridFirstRows)->Unit(benchmark::kMillisecond)->Iterations(10);
#endif

}  // namespace
