/*
 * Exercises the field definitions of a file type and the index values stored under them, against a
 * real database. The fixture builds one file type, folder and file, and the tests then take a
 * definition list, edit it, hand it whole to ApplyFieldDefs and compare both the stored
 * definitions and the columns of the type's INFO table. Values go through WriteIndexValues and
 * ReadIndexValues, which pair a string vector with the definition list by position, entry 0 being
 * the file name. Refused changes must leave table, definitions and values as they were.
 */
#include <gtest/gtest.h>

#include "docketeer/store/archive/image_manager.h"
#include "docketeer/store/archive/tests/archive_fixture.h"

namespace {

using docketeer::archive::FieldList;
using docketeer::archive::FieldRecord;
using docketeer::archive::TreeNode;
using docketeer::testing::ArchiveTest;

// Fields not set here keep FieldRecord's defaults. A length matters for type 0, which becomes
// CHAR(n); the tests pass 0 for types 1, 2 and 3, which become INTEGER, DOUBLE and MEMO TEXT.
FieldRecord Field(const char* in, const char* out, int type, int length, int order = 0) {
    FieldRecord f;
    f.InName = in;
    f.OutName = out;
    f.FieldType = type;
    f.FieldLength = length;
    f.FieldOrder = order;
    return f;
}

class FieldDefsTest : public ArchiveTest {
protected:
    void SetUp() override {
        // Must come first: the lines below already use the inherited mgr_.
        ArchiveTest::SetUp();
        TreeNode* t = mgr_->NewFileType(true);
        TreeNode* f = mgr_->NewFolder(t, "F", true);
        file_ = mgr_->NewFile(f, "Doc", true, true);
        tid_ = t->Data()->Id;
        fid_ = f->Data()->Id;
    }
    // "name:type" of the INFO table's columns after the two keys.
    std::string Columns() {
        std::string s;
        docketeer::database::Query q(Db());
        q.Open("SELECT name, type FROM pragma_table_info(?1)", {"INFO" + std::to_string(tid_)});
        for (; !q.Eof(); q.Next())
            if (q.Fields(0).AsString() != "BATCHID" && q.Fields(0).AsString() != "IMAGEID")
                s += (s.empty() ? "" : " ") + q.Fields(0).AsString() + ":" + q.Fields(1).AsString();
        return s;
    }
    // "inner/caption/order" of the definitions in field order.
    std::string Defs() {
        FieldList l;
        mgr_->LoadFieldDefs(tid_, l, true);
        std::string s;
        for (const FieldRecord& f : l)
            s += (s.empty() ? "" : " ") + f.InName + "/" + f.OutName + "/" + std::to_string(f.FieldOrder);
        return s;
    }
    // Starts from an empty list on each call, so a comparison sees what was stored and not a list
    // the test has edited.
    FieldList Loaded() {
        FieldList l;
        mgr_->LoadFieldDefs(tid_, l, true);
        return l;
    }
    TreeNode* file_ = nullptr;
    // tid_ also names the value table: type 7 keeps its values in INFO7.
    int32_t tid_ = 0, fid_ = 0;
};

TEST_F(FieldDefsTest, AddReorderChangeAndDrop) {
    FieldList l = Loaded();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].OutName, "文件名称");
    EXPECT_EQ(l[0].FieldLength, 200);
    l.push_back(Field("F1", "编号", 0, 20, 1));
    l.push_back(Field("F2", "页数", 1, 0, 2));
    // The apostrophe in the caption would end an SQL literal if the text were pasted into a
    // statement unquoted.
    l.push_back(Field("F3", "备注'说明", 3, 0, 3));
    l[3].RecogModule = 1;
    // A right edge alone, with the other edges left at their defaults, is enough for HasArea.
    l[3].FRight = 40;
    ASSERT_TRUE(mgr_->ApplyFieldDefs(tid_, l));
    EXPECT_EQ(Columns(), "F1:CHAR(20) F2:INTEGER F3:MEMO TEXT");
    EXPECT_EQ(Defs(), "ImageName/文件名称/0 F1/编号/1 F2/页数/2 F3/备注'说明/3");
    EXPECT_EQ(Loaded()[3].FRight, 40);
    EXPECT_TRUE(Loaded()[3].HasArea());

    // With the last argument false the built-in ImageName entry is left out, so three of the four
    // definitions remain.
    FieldList without;
    mgr_->LoadFieldDefs(tid_, without, false);
    EXPECT_EQ(without.size(), 3u);

    // Reorder: orders follow the list, no column changes.
    l = Loaded();
    // The swapped records still carry FieldOrder 2 and 1. The stored orders come out as 1 and 2,
    // so list position decides and the passed numbers do not.
    std::swap(l[1], l[2]);
    ASSERT_TRUE(mgr_->ApplyFieldDefs(tid_, l));
    EXPECT_EQ(Defs(), "ImageName/文件名称/0 F2/页数/1 F1/编号/2 F3/备注'说明/3");
    EXPECT_EQ(Columns(), "F1:CHAR(20) F2:INTEGER F3:MEMO TEXT");

    // Length and type changes alter the columns; a dropped field loses its column.
    l = Loaded();
    // The list is now ImageName, F2, F1, F3, so index 2 is F1 and index 3 is F3. The erase of F2
    // comes last because it shifts these indexes.
    l[2].FieldLength = 30;
    l[3].FieldType = 0;
    l[3].FieldLength = 10;
    l.erase(l.begin() + 1);
    ASSERT_TRUE(mgr_->ApplyFieldDefs(tid_, l));
    EXPECT_EQ(Columns(), "F1:CHAR(30) F3:CHAR(10)");
    EXPECT_EQ(Defs(), "ImageName/文件名称/0 F1/编号/1 F3/备注'说明/2");
    EXPECT_TRUE(ui_.boxes.empty());
}

TEST_F(FieldDefsTest, FailedConversionRollsBackAndIsReported) {
    FieldList l = Loaded();
    l.push_back(Field("F1", "编号", 0, 20, 1));
    l.push_back(Field("F2", "金额", 2, 0, 2));
    ASSERT_TRUE(mgr_->ApplyFieldDefs(tid_, l));
    ASSERT_TRUE(mgr_->WriteIndexValues(Loaded(), {"Doc", "A-17", "2.5"}, tid_, fid_, file_->Data()->Id));

    // One call combines a rename, an impossible conversion, an added F3 and a dropped F2. The
    // conversion fails, so none of the four may remain, and the single message names the field by
    // its new caption.
    l = Loaded();
    l[1].OutName = "新编号";
    l[1].FieldType = 1;  // "A-17" is no integer
    l.push_back(Field("F3", "新字段", 0, 5, 3));
    l.erase(l.begin() + 2);
    EXPECT_FALSE(mgr_->ApplyFieldDefs(tid_, l));
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_EQ(ui_.boxes[0].text, "修改字段新编号不成功！");
    EXPECT_EQ(ui_.boxes[0].caption, "提示");
    EXPECT_EQ(Columns(), "F1:CHAR(20) F2:DOUBLE");
    EXPECT_EQ(Defs(), "ImageName/文件名称/0 F1/编号/1 F2/金额/2");
    std::vector<std::string> v;
    mgr_->ReadIndexValues(Loaded(), v, tid_, fid_, file_->Data()->Id);
    EXPECT_EQ(v, (std::vector<std::string>{"Doc", "A-17", "2.5"}));

    // A generated inner name is required: anything else is refused.
    ui_.boxes.clear();
    l = Loaded();
    l.push_back(Field("F9 int); DROP TABLE APP; --", "坏", 0, 5, 3));
    EXPECT_FALSE(mgr_->ApplyFieldDefs(tid_, l));
    EXPECT_EQ(ui_.boxes.at(0).text, "增加字段坏不成功！");
    EXPECT_TRUE(Db().TableExists("APP"));
}

// A definition row edited outside the program: its inner name never reaches
// SQL text, whichever path reads or writes the field.
TEST_F(FieldDefsTest, StoredInnerNameWithSqlStaysOutOfTheSql) {
    FieldList l = Loaded();
    l.push_back(Field("F1", "编号", 0, 20, 1));
    ASSERT_TRUE(mgr_->ApplyFieldDefs(tid_, l));
    const std::string hostile = "F1; DROP--";  // the column holds ten characters
    // Only the definition row changes; the INFO table still has its column F1, so definition and
    // column no longer match.
    Db().Execute("UPDATE FIELDDEFINE SET INNAME=?1 WHERE INNAME='F1'", {hostile});
    const int32_t id = file_->Data()->Id;
    ASSERT_EQ(Loaded().at(1).InName, hostile);

    std::vector<std::string> v;
    mgr_->ReadIndexValues(Loaded(), v, tid_, fid_, id);
    // The field with the unusable name is skipped and gets no empty placeholder: two definitions
    // give one value.
    EXPECT_EQ(v, (std::vector<std::string>{"Doc"}));
    EXPECT_FALSE(mgr_->WriteIndexValues(Loaded(), {"", "x"}, tid_, fid_, id));
    FieldList changed = Loaded();
    changed[1].FieldLength = 30;  // an altered column
    EXPECT_FALSE(mgr_->ApplyFieldDefs(tid_, changed));
    // Removing the definition would mean dropping a column under the stored name, so this is
    // refused too and the definition stays.
    FieldList dropped = Loaded();
    dropped.pop_back();
    EXPECT_FALSE(mgr_->ApplyFieldDefs(tid_, dropped));
    EXPECT_TRUE(Db().TableExists("APP"));
    EXPECT_EQ(Columns(), "F1:CHAR(20)");
    EXPECT_EQ(Loaded().at(1).InName, hostile);
}

TEST_F(FieldDefsTest, IndexValuesRoundTrip) {
    FieldList l = Loaded();
    l.push_back(Field("F1", "编号", 0, 10, 1));
    l.push_back(Field("F2", "页数", 1, 0, 2));
    l.push_back(Field("F3", "金额", 2, 0, 3));
    l.push_back(Field("F4", "备注", 3, 0, 4));
    ASSERT_TRUE(mgr_->ApplyFieldDefs(tid_, l));
    l = Loaded();
    const int32_t id = file_->Data()->Id;
    // The leftover entry shows that reading replaces the vector's contents and does not append to
    // them.
    std::vector<std::string> v{"stale"};

    mgr_->ReadIndexValues(l, v, tid_, fid_, id);  // no row yet
    EXPECT_EQ(v, (std::vector<std::string>{"Doc", "", "", "", ""}));

    struct Case {
        std::vector<std::string> in;
        bool ok;
        std::vector<std::string> out;
    };
    // The cases share one row and run in order, so a refused write expects the values of the last
    // accepted one. Accepted text is trimmed (" 12 " reads back as "12"). With F1 ten characters
    // long, the eleven of "01234567890" are refused, not cut.
    const Case cases[] = {
        {{"ignored", "O'Neil", "", "", "007"}, true, {"Doc", "O'Neil", "", "", "007"}},  // appended
        {{"", " 12 ", "-3", "1.25", "  line \n"}, true, {"Doc", "12", "-3", "1.25", "line"}},
        {{"", "x", "abc", "", ""}, false, {"Doc", "12", "-3", "1.25", "line"}},  // not a number
        {{"", "x", "", "1,5", ""}, false, {"Doc", "12", "-3", "1.25", "line"}},
        {{"", "01234567890", "", "", ""}, false, {"Doc", "12", "-3", "1.25", "line"}},  // too long
        {{"", "x", "99999999999", "", ""}, false, {"Doc", "12", "-3", "1.25", "line"}},
        {{"", "档案", "", "", "'"}, true, {"Doc", "档案", "", "", "'"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mgr_->WriteIndexValues(l, c.in, tid_, fid_, id), c.ok) << c.in[1];
        mgr_->ReadIndexValues(l, v, tid_, fid_, id);
        EXPECT_EQ(v, c.out) << c.in[1];
    }
    // Three accepted writes leave one row: the first inserts it and the later ones update it.
    EXPECT_EQ(One("SELECT count(*) FROM INFO" + std::to_string(tid_)), "1");
    // The last accepted case gave F2 an empty string, which is stored as NULL and not as 0 or
    // empty text.
    EXPECT_EQ(One("SELECT typeof(F2) FROM INFO" + std::to_string(tid_)), "null");
    // The file name is never written here.
    EXPECT_EQ(file_->Text(), "Doc");

    // Only the file name: nothing to write.
    FieldList nameOnly(l.begin(), l.begin() + 1);
    EXPECT_TRUE(mgr_->WriteIndexValues(nameOnly, {"x"}, tid_, fid_, id));
    // The file name query failing reaches the caller.
    EXPECT_THROW(mgr_->ReadIndexValues(l, v, tid_, 999, id), docketeer::database::DbError);
}

}  // namespace
