/*
 * Checks the designer and entry-panel rules at two levels. The plain tests call the naming,
 * key-filter, barcode-flag and geometry helpers with fixed numbers. The fixture tests run both
 * models on a catalogue holding one type, one folder and one file, and read the result back
 * through the catalogue or a second model, so that a value held only in memory cannot pass. The
 * message sink they share records the boxes shown and supplies the answers to questions.
 */
#include <gtest/gtest.h>

#include "docketeer/indexing/fields/catalog_stores.h"
#include "docketeer/indexing/fields/field_designer.h"
#include "docketeer/indexing/fields/field_input.h"
#include "docketeer/store/archive/tests/archive_fixture.h"

namespace docketeer::fields {
namespace {

using archive::FieldList;
using archive::FieldRecord;
using V = std::vector<std::string>;

TEST(FieldNames, CaptionsAndInnerNames) {
    EXPECT_EQ(NewFieldCaption({}), "新建字段1");
    // Captions fill the first gap, so 2 is given although 3 is in use.
    EXPECT_EQ(NewFieldCaption({"新建字段1", "新建字段3"}), "新建字段2");
    EXPECT_EQ(NewFieldInName({"ImageName"}), "F1");
    // Inner names go past the largest number instead: 10 gives F11 although F1 is unused, and
    // "Fx", which has no number, does not disturb the result.
    EXPECT_EQ(NewFieldInName({"ImageName", "F2", "BZ", "F10", "Fx"}), "F11");
}

TEST(KeyFilter, ByFieldType) {
    struct Case {
        int type;
        char32_t key;
        bool accepted;
    } cases[] = {
        {archive::kFieldInteger, U'1', true}, {archive::kFieldInteger, U'a', false},
        {archive::kFieldInteger, U'-', true}, {archive::kFieldInteger, U'.', false},
        {archive::kFieldInteger, 8, false},  // Backspace beeps, as it always has
        {archive::kFieldReal, U'.', true},    {archive::kFieldReal, 8, false},
        {archive::kFieldText, U'中', true},   {archive::kFieldMemo, 8, true},
    };
    for (const Case& c : cases) EXPECT_EQ(AcceptsKey(c.type, c.key), c.accepted) << c.type << " " << int(c.key);
    bool refused = false;
    // The sign, digits and point pass; 元 and x are both dropped, and one flag reports them.
    EXPECT_EQ(FilterPasted(archive::kFieldReal, "-3.5元x", refused), "-3.5");
    EXPECT_TRUE(refused);
    EXPECT_EQ(FilterPasted(archive::kFieldText, "任何", refused), "任何");
    EXPECT_FALSE(refused);
}

TEST(BarcodeFlags, OnlyWithAReader) {
    FieldList fields(3);
    // A required barcode field in row 2 sets all three flags at once.
    fields[2].RecogModule = 1;
    fields[2].IsRequired = 1;
    BarcodeFlags f = BarcodeFlagsOf(fields, true);
    EXPECT_TRUE(f.hasBarcodeField && f.barcodeFieldNotFirst && f.barcodeFieldRequired);
    f = BarcodeFlagsOf(fields, false);
    EXPECT_FALSE(f.hasBarcodeField || f.barcodeFieldNotFirst || f.barcodeFieldRequired);
    // Row 2 is still required but no longer read from a barcode, so it must not set the required
    // flag; row 0 alone sets only the first one.
    fields[2].RecogModule = 0;
    fields[0].RecogModule = 1;
    f = BarcodeFlagsOf(fields, true);
    EXPECT_TRUE(f.hasBarcodeField);
    EXPECT_FALSE(f.barcodeFieldNotFirst);
    EXPECT_FALSE(f.barcodeFieldRequired);
}

TEST(DesignerGeometry, MappingCursorBandsAndZoom) {
    // The image is drawn at half size, 500 by 1000, in a view of 700 by 800, scrolled down by 100.
    // Across, the spare 200 pixels are split into margins of 100; down, the image is taller than
    // the view and has no margin.
    ViewMapping m{1000, 2000, 500, 1000, 700, 800, 0, 100};
    EXPECT_EQ(m.OffsetX(), 100);
    EXPECT_EQ(m.OffsetY(), 0);
    // 200 halves to 100, and the margin of 100 brings it back to 200.
    EXPECT_EQ(m.ToViewX(200), 200);
    // 400 halves to 200, less the scroll of 100.
    EXPECT_EQ(m.ToViewY(400), 100);
    EXPECT_EQ(m.ToImageX(m.ToViewX(200)), 200);
    EXPECT_EQ(m.ToImageY(m.ToViewY(400)), 400);
    FieldRecord a;
    a.FLeft = 100, a.FTop = 100, a.FRight = 300, a.FBottom = 200;
    // Zoom 100: tolerance 6 pixels.
    EXPECT_EQ(CursorAt(a, 103, 150, 100), AreaCursor::SizeHor);
    EXPECT_EQ(CursorAt(a, 200, 205, 100), AreaCursor::SizeVer);
    // One pixel outside both the left and the top edge still counts as the corner; the right and
    // top edges give the other diagonal.
    EXPECT_EQ(CursorAt(a, 99, 99, 100), AreaCursor::SizeNwSe);
    EXPECT_EQ(CursorAt(a, 301, 99, 100), AreaCursor::SizeNeSw);
    EXPECT_EQ(CursorAt(a, 200, 150, 100), AreaCursor::Cross);
    // 10 pixels left of the edge is beyond the band of 6.
    EXPECT_EQ(CursorAt(a, 90, 150, 100), AreaCursor::Cross);
    // Zoom 1: tolerance 501 pixels.
    EXPECT_EQ(CursorAt(a, -300, 150, 1), AreaCursor::SizeNwSe);
    // At -300 the left edge is 400 pixels away, inside the band; at -600 it is 700 away, outside.
    // At y 150 the top and bottom edges are both in reach, and the cursor expected above is that
    // of the top-left corner.
    EXPECT_EQ(CursorAt(a, -600, 150, 1), AreaCursor::Cross);
    double z = 100;
    // Five steps lead from 100 to 759.375; a sixth would pass 1000, so the remaining calls change
    // nothing.
    for (int i = 0; i < 10; ++i) z = ZoomIn(z);
    EXPECT_LE(z, 1000);
    EXPECT_GT(z * 1.5, 1000);
    // Sixteen steps down end near 1.16, where another division by 1.5 would fall below 1; the rest
    // of the 30 calls have no effect.
    for (int i = 0; i < 30; ++i) z = ZoomOut(z);
    EXPECT_GE(z, 1);
    EXPECT_LT(z / 1.5, 1);
}

// The designer and the entry panel against the real catalogue.
class FieldsArchiveTest : public testing::ArchiveTest {
protected:
    void SetUp() override {
        // The base fixture goes first because the calls below need its mgr_. Type, folder and file
        // are then made in that order, each under the one before.
        ArchiveTest::SetUp();
        auto* t = mgr_->NewFileType(true);
        auto* f = mgr_->NewFolder(t, "F", true);
        file_ = mgr_->NewFile(f, "Doc", true, true);
        type_ = t->Data()->Id;
        folder_ = f->Data()->Id;
        store_ = std::make_unique<CatalogStore>(*mgr_);
    }
    archive::TreeNode* file_ = nullptr;
    int32_t type_ = 0, folder_ = 0;
    std::unique_ptr<CatalogStore> store_;
};

TEST_F(FieldsArchiveTest, DesignerAddsRenamesTypesAndSaves) {
    FieldDesignerModel d(*store_, ui_, type_);
    d.Show();
    ASSERT_EQ(d.Rows().size(), 1u);  // the file name
    EXPECT_FALSE(d.CanRename(0));
    EXPECT_EQ(ui_.boxes.back().text, "此项不能重命名或删除。");
    EXPECT_EQ(d.AddField(false), 1);
    EXPECT_EQ(d.AddField(false), 2);
    EXPECT_EQ(d.Rows()[2].InName, "F2");
    d.DeleteField(2);
    EXPECT_EQ(d.Rows()[d.AddField(false)].InName, "F3");  // a freed number is not given again
    d.Select(1);
    d.SetType(archive::kFieldInteger);
    // An integer field has no length; going back to text restores the default of 50.
    EXPECT_EQ(d.Rows()[1].FieldLength, 0);
    EXPECT_FALSE(d.LengthVisible(1));
    EXPECT_FALSE(d.ModuleVisible(1));
    d.SetType(archive::kFieldText);
    EXPECT_EQ(d.Rows()[1].FieldLength, 50);
    d.SetLength(300);
    // Both ends of the length range: 300 is cut to 255, and 0 is raised to 1.
    EXPECT_EQ(d.Rows()[1].FieldLength, 255);
    d.SetLength(0);
    EXPECT_EQ(d.Rows()[1].FieldLength, 1);
    d.Select(0);
    d.SetType(archive::kFieldInteger);  // the file name keeps its type
    EXPECT_EQ(d.Rows()[0].FieldType, archive::kFieldText);
    // The outer spaces are trimmed, while the bracket and quotes belong to the caption and must
    // come back from the catalogue unchanged.
    ASSERT_TRUE(d.Rename(1, "  金额 ]'\" "));
    ASSERT_TRUE(d.Save());
    EXPECT_FALSE(d.Modified());
    EXPECT_EQ(ui_.boxes.back().text, "索引字段定义成功，完成数据库修改操作");
    FieldList stored;
    mgr_->LoadFieldDefs(type_, stored, true);
    // The file name, F1 and F3; the deleted F2 is not stored.
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[1].OutName, "金额 ]'\"");
    d.Close();  // nothing to ask after a save
    EXPECT_NE(ui_.boxes.back().icon, common::MessageIcon::Question);
}

TEST_F(FieldsArchiveTest, DesignerRefusesBadCaptionsAndKeepsTheEdits) {
    FieldDesignerModel d(*store_, ui_, type_);
    d.Show();
    d.AddField(false);
    // One character more than the caption column holds. The refusal comes before anything is
    // applied, so the catalogue still has just the file-name row.
    d.Rename(1, std::string(51, 'x'));
    EXPECT_FALSE(d.Save());
    EXPECT_TRUE(d.Modified());
    FieldList stored;
    mgr_->LoadFieldDefs(type_, stored, true);
    EXPECT_EQ(stored.size(), 1u);
}

TEST_F(FieldsArchiveTest, AreasIgnoreSmallOnesAskBeforeReplacingAndClamp) {
    FieldDesignerModel d(*store_, ui_, type_);
    d.Show();
    d.Select(FieldDesignerModel::kNone);
    EXPECT_FALSE(d.DrawArea(0, 0, 20, 20, 100, 100));
    EXPECT_EQ(ui_.boxes.back().text, "请先选择要设置区域的字段。");
    d.Select(d.AddField(false));
    EXPECT_FALSE(d.DrawArea(0, 0, 9, 11, 100, 100));  // 99 square pixels
    // The corners are put in order first; the 10 by 10 result is exactly 100 square pixels, the
    // smallest size taken. The field has no area yet, so no answer is needed.
    EXPECT_TRUE(d.DrawArea(10, 10, 0, 0, 100, 100));  // reversed corners
    EXPECT_EQ(AreaLabel(d.Rows()[1]), "字段区域: 0,0,10,10");
    ui_.answers = {false};
    // The field now has an area, so drawing asks first; a No makes the call return false.
    EXPECT_FALSE(d.DrawArea(50, 50, 200, 80, 100, 100));
    ui_.answers = {true};
    EXPECT_TRUE(d.DrawArea(50, 50, 200, 80, 100, 100));
    // The right edge at 200 is clamped to the image width of 100.
    EXPECT_EQ(AreaLabel(d.Rows()[1]), "字段区域: 50,50,100,80");
    ui_.answers = {true};
    EXPECT_TRUE(d.DeleteArea());
    EXPECT_EQ(AreaLabel(d.Rows()[1]), "字段区域: 全图");
}

TEST_F(FieldsArchiveTest, EntryPanelSavesChecksAndSkipsDeletedFiles) {
    FieldDesignerModel d(*store_, ui_, type_);
    d.Show();
    // Builds row 1 as an integer and row 2 as text of at most 3 characters; the panel below reads
    // these definitions from the catalogue.
    d.Select(d.AddField(false));
    d.SetType(archive::kFieldInteger);
    d.Select(d.AddField(false));
    d.SetLength(3);
    ASSERT_TRUE(d.Save());

    FieldInputModel panel(*store_, ui_, true);
    panel.Refresh(type_, folder_, file_->Data()->Id, true);
    ASSERT_EQ(panel.Values().size(), 3u);
    EXPECT_EQ(panel.Values()[0], "Doc");
    EXPECT_FALSE(panel.Editable(0));
    EXPECT_EQ(panel.MaxLength(2), 3);
    panel.SetValue(1, "12x");
    EXPECT_FALSE(panel.SavePending());
    EXPECT_TRUE(panel.Pending());  // refused: the edit stays pending
    panel.SetValue(1, "12");
    // Exactly three characters, so it just fits.
    panel.SetValue(2, "abc");
    EXPECT_TRUE(panel.SavePending());
    EXPECT_FALSE(panel.Pending());
    // A second panel has no values of its own, so what it shows was really written.
    FieldInputModel again(*store_, ui_, true);
    again.Refresh(type_, folder_, file_->Data()->Id, true);
    EXPECT_EQ(again.Values(), (V{"Doc", "12", "abc"}));

    // The file is deleted while an edit is pending: nothing is written.
    panel.SetValue(2, "new");
    ASSERT_TRUE(mgr_->DeleteFile(type_, folder_, file_->Data()->Id, file_, true));
    // "new" would fit its field; the save returns false only because the file is gone.
    EXPECT_FALSE(panel.SavePending());
    auto* other =
        mgr_->NewFile(mgr_->FindChildById(mgr_->FindChildById(tree_.Root(), type_), folder_), "Doc2", true, true);
    FieldInputModel fresh(*store_, ui_, true);
    fresh.Refresh(type_, folder_, other->Data()->Id, true);
    // A new file in the same folder must start empty, without the value meant for the deleted one.
    EXPECT_EQ(fresh.Values()[2], "");
}

}  // namespace
}  // namespace docketeer::fields
