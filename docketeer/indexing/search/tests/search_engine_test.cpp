#include "docketeer/indexing/search/search_engine.h"

#include <gtest/gtest.h>

#include "docketeer/store/archive/tests/archive_fixture.h"

namespace docketeer::search {
namespace {

using archive::FieldList;
using archive::FieldRecord;
using archive::TreeNode;

FieldRecord Field(const char* in, const char* out, int order) {
    FieldRecord f;
    f.InName = in;
    f.OutName = out;
    f.FieldType = archive::kFieldText;
    f.FieldLength = 50;
    f.FieldOrder = order;
    return f;
}

class SearchTest : public testing::ArchiveTest {
protected:
    void SetUp() override {
        ArchiveTest::SetUp();
        // Type A: captions that would break SQL, and two fields of one caption.
        TreeNode* a = mgr_->NewFileType(true);
        typeA_ = a->Data()->Id;
        fields_ = {Field("F1", "名称 ]'x", 1), Field("F2", "备注", 2), Field("F3", "备注", 3)};
        ASSERT_TRUE(mgr_->ApplyFieldDefs(typeA_, fields_));
        TreeNode* f1 = mgr_->NewFolder(a, "一", true);
        TreeNode* f2 = mgr_->NewFolder(a, "二", true);
        folder1_ = f1->Data()->Id;
        Put(f1, "a", {"合同 100%", "x_y", ""});
        Put(f1, "b", {"It's", "", "合同"});
        mgr_->NewFile(f1, "never indexed", true, true);
        Put(f2, "c", {"100 percent", "xay", "]"});
        // Type B has no fields; type C matches again.
        mgr_->NewFileType(true);
        TreeNode* c = mgr_->NewFileType(true);
        ASSERT_TRUE(mgr_->ApplyFieldDefs(c->Data()->Id, {Field("G1", "G", 1)}));
        Put(mgr_->NewFolder(c, "三", true), "d", {"合同"});
        engine_ = std::make_unique<SearchEngine>(*mgr_);
    }
    void Put(TreeNode* folder, const char* name, std::vector<std::string> values) {
        TreeNode* file = mgr_->NewFile(folder, name, true, true);
        FieldList fields;
        mgr_->LoadFieldDefs(folder->Parent()->Data()->Id, fields, false);
        ASSERT_TRUE(
            mgr_->WriteIndexValues(fields, values, folder->Parent()->Data()->Id, folder->Data()->Id, file->Data()->Id));
    }
    SearchCondition Words(const std::string& text) { return {SearchCondition::Mode::Keyword, SplitKeywords(text), {}}; }
    std::string Rows(const std::vector<HitRow>& rows) {
        std::string s;
        for (const HitRow& r : rows) s += (s.empty() ? "" : " ") + r.title + "=" + std::to_string(r.count);
        return s;
    }
    // Files listed by a row's hit query, by IMAGEID order of insertion.
    int HitCount(const HitRow& row, const SearchCondition& c) {
        RowQuery q = engine_->HitQuery(row, c);
        database::Query query(Db());
        query.Open(q.sql, q.params);
        int n = 0;
        for (; !query.Eof(); query.Next()) ++n;
        return n;
    }

    int32_t typeA_ = 0, folder1_ = 0;
    FieldList fields_;
    std::unique_ptr<SearchEngine> engine_;
};

TEST_F(SearchTest, WordsAndValuesMatchLiterally) {
    struct Case {
        const char* keywords;
        const char* rows;
    } cases[] = {
        {"", "一=3 二=1"},                          // every file, indexed or not
        {"合同", "一=2"},  {"合同  100%", "一=1"},  // two words, both in the file
        {"100%", "一=1"},                           // "%" is no wildcard
        {"x_y", "一=1"},                            // "_" is no wildcard ("xay" stays out)
        {"It's", "一=1"},  {"]", "二=1"},          {"nothing", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Rows(engine_->SearchType(typeA_, Words(c.keywords))), c.rows) << c.keywords;
}

TEST_F(SearchTest, FolderRestrictionAndHitQueries) {
    auto rows = engine_->SearchType(typeA_, Words(""), folder1_);
    ASSERT_EQ(Rows(rows), "一=3");
    EXPECT_EQ(HitCount(rows[0], Words("")), 3);
    RowQuery q = engine_->HitQuery(rows[0], Words(""));
    EXPECT_EQ(q.titles, (std::vector<std::string>{"APPID", "BATCHID", "IMAGEID", "名称 ]'x", "备注", "备注"}));
    auto hits = engine_->SearchType(typeA_, Words("合同"));
    EXPECT_EQ(HitCount(hits[0], Words("合同")), 2);
}

TEST_F(SearchTest, AdvancedConditionPerFieldAndEmptyMatchesAll) {
    EXPECT_EQ(Rows(engine_->SearchType(typeA_, AdvancedCondition(fields_, {"", " ", ""}))), "一=3 二=1");
    auto c = AdvancedCondition(fields_, {"", "", " 合同 "});
    ASSERT_EQ(c.terms.size(), 1u);
    EXPECT_EQ(c.terms[0].caption, "备注");
    EXPECT_EQ(Rows(engine_->SearchType(typeA_, c)), "一=1");  // F3 only, not F2 of the same caption
}

TEST_F(SearchTest, AllTypesGoesOnPastATypeWithoutFields) {
    EXPECT_EQ(Rows(engine_->SearchAll(Words("合同"))), "新建文件类型(1)=2 新建文件类型(3)=1");
    EXPECT_TRUE(engine_->Skipped().empty());
    EXPECT_EQ(engine_->WithoutFields(), std::vector<std::string>{"新建文件类型(2)"});
    // A broken folder table is skipped and named; the rest is still counted.
    Db().Execute("DROP TABLE " + archive::Catalog::FolderTable(typeA_, folder1_));
    EXPECT_EQ(Rows(engine_->SearchType(typeA_, Words(""))), "二=1");
    EXPECT_EQ(engine_->Skipped(), std::vector<std::string>{"一"});
}

TEST_F(SearchTest, AnIndexRowLeftBehindByADeletedFileIsNotCounted) {
    const std::string before = Rows(engine_->SearchType(typeA_, Words("合同")));
    Db().Execute("INSERT INTO " + archive::Catalog::InfoTable(typeA_) + "(BATCHID, IMAGEID, F1) VALUES(?1, 9999, ?2)",
                 {int64_t{folder1_}, std::string("合同 orphan")});
    EXPECT_EQ(Rows(engine_->SearchType(typeA_, Words("orphan"))), "");
    EXPECT_EQ(Rows(engine_->SearchType(typeA_, Words("合同"))), before);
    EXPECT_EQ(Rows(engine_->SearchType(typeA_, Words(""))), "一=3 二=1");
}

// SQLite joins at most 500 selects in one compound: a type with more
// folders must still be counted and listed whole.
TEST_F(SearchTest, ATypeWithMoreThanFiveHundredFoldersIsCountedAndListedWhole) {
    TreeNode* d = mgr_->NewFileType(true);
    const int32_t typeD = d->Data()->Id;
    ASSERT_TRUE(mgr_->ApplyFieldDefs(typeD, {Field("G1", "G", 1)}));
    constexpr int kFolders = 501;
    // 1,500 small commits: this test's disk need not be safe.
    Db().Execute("PRAGMA synchronous=OFF");
    Db().Execute("PRAGMA journal_mode=MEMORY");
    for (int i = 0; i < kFolders; ++i) Put(mgr_->NewFolder(d, "f" + std::to_string(i), true), "x", {"合同"});
    for (const char* words : {"合同", ""}) {
        SCOPED_TRACE(words);
        const auto rows = engine_->SearchType(typeD, Words(words));
        EXPECT_EQ(rows.size(), static_cast<size_t>(kFolders));
        EXPECT_TRUE(engine_->Skipped().empty());
        EXPECT_EQ(HitCount({"D", kFolders, typeD, -1}, Words(words)), kFolders);
    }
    int64_t total = 0;
    for (const HitRow& r : engine_->SearchAll(Words("合同")))
        if (r.typeId == typeD) total = r.count;
    EXPECT_EQ(total, kFolders);
}

TEST(SearchKeywords, SplitAndSpans) {
    EXPECT_EQ(SplitKeywords("  a  b "), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(SplitKeywords("   ").empty());
    using Spans = std::vector<std::pair<size_t, size_t>>;
    EXPECT_EQ(HitSpans("abcabc", {"bc", "a"}), (Spans{{0, 1}, {1, 2}, {3, 1}, {4, 2}}));
    EXPECT_EQ(HitSpans("aaa", {"aa"}), (Spans{{0, 2}}));
    EXPECT_EQ(HitSpans("ABC", {"b"}), Spans{});  // exact, case-sensitive
}

TEST(SearchKeywords, UnderlinesFollowTheCellsAlignment) {
    // Ten pixels a byte; the cell spans x 100..199.
    auto width = [](const std::string& s) { return static_cast<int>(s.size()) * 10; };
    using X = std::vector<std::pair<int, int>>;
    struct Case {
        const char* text;
        std::vector<std::pair<size_t, size_t>> spans;
        bool right;
        X want;
    } cases[] = {
        {"abcd", {{1, 2}}, false, X{{112, 131}}},           // left: from cell left + 2
        {"abcd", {{1, 2}}, true, X{{167, 186}}},            // right: ends 2 before the cell's right
        {"abcdefghijkl", {{0, 2}}, true, X{{100, 100}}},    // wider than the cell: clamped to its left
        {"abcdefghijkl", {{10, 2}}, false, X{{199, 199}}},  // and to its right
        {"ab", {{5, 1}}, false, X{}},                       // outside the text: nothing
    };
    for (const Case& c : cases)
        EXPECT_EQ(UnderlineExtents(c.text, c.spans, c.right, 100, 199, width), c.want) << c.text << c.right;
}

}  // namespace
}  // namespace docketeer::search
