// The index forms over a temporary archive: fields defined in the designer,
// values typed into the entry panel and saved, found again by the search
// panel, and the barcode flags the capture pipeline reads.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPainter>
#include <QSplitter>
#include <QTest>
#include <filesystem>

#include "docketeer/store/archive/tests/archive_fixture.h"
#include "docketeer/store/capture/testing/test_pages.h"
#include "docketeer/store/pagelist/page_list_model.h"
#include "docketeer/workspace/fields/field_def_form.h"
#include "docketeer/workspace/fields/field_input_form.h"
#include "docketeer/workspace/fields/search_form.h"

namespace docketeer::workspace::fields {
namespace {

using archive::FieldList;
using archive::FieldRecord;
using archive::TreeNode;
namespace dkf = docketeer::fields;

// `length` counts for text fields only; the other types get FieldLength 0 even though the default
// is 50. Field("F3", "数量", 3, kFieldInteger) therefore has length 0, while Field("F1", "名称", 1)
// has 50.
FieldRecord Field(const char* in, const char* out, int order, int type = archive::kFieldText, int length = 50) {
    FieldRecord f;
    f.InName = in;
    f.OutName = out;
    f.FieldOrder = order;
    f.FieldType = type;
    f.FieldLength = type == archive::kFieldText ? length : 0;
    return f;
}

std::string Text(const QString& s) { return s.toStdString(); }

// Each test starts with one file type holding the folder "一月" and the file "合同甲". The service
// builders below hand the forms callbacks that capture `this` and record into the members, so a
// form must not outlive the fixture. The forms are locals of the test bodies, which keeps that
// rule.
class FieldFormsTest : public docketeer::testing::SignedInTest {
protected:
    void SetUp() override {
        SignIn();
        // A fatal assertion inside SignIn() returns from SignIn() only, so it is checked here
        // before a manager is built on an archive that did not open.
        if (HasFatalFailure()) return;
        mgr_ = std::make_unique<archive::TImageManager>(tree_, pages_, db_, ui_, paths_);
        mgr_->LoadTree("0,1,2,3,4,5,6");
        type_ = mgr_->NewFileType(true);
        folder_ = mgr_->NewFolder(type_, "一月", true);
        file_ = mgr_->NewFile(folder_, "合同甲", true, true);
    }
    // The manager was built on the tree, the page list, the database, the message sink and the
    // paths, so it goes while they still exist.
    void TearDown() override { mgr_.reset(); }
    int32_t TypeId() const { return type_->Data()->Id; }
    // Sets the node that the forms' selectedNode callback returns. It does not notify a form; the
    // tests call the form's refresh themselves and so control the order of the two.
    void Show(TreeNode* node) {
        mgr_->ShowNode(node, nullptr);
        selected_ = node;
    }
    FieldInputServices InputServices(bool reader = false) {
        FieldInputServices s;
        s.archive = mgr_.get();
        s.ui = &ui_;
        s.haveBarcodeReader = reader;
        s.selectedNode = [this] { return selected_; };
        s.flagsChanged = [this](const dkf::BarcodeFlags& f) { flags_ = f; };
        s.beep = [this] { ++beeps_; };
        return s;
    }
    SearchServices SearchWith(QWidget* pageArea = nullptr) {
        SearchServices s;
        s.archive = mgr_.get();
        s.selectedNode = [this] { return selected_; };
        // Going to a hit is only recorded: `selected_` stays as it was, so the search panel does
        // not see a new selection.
        s.selectNode = [this](TreeNode* n) { wentTo_ = n; };
        s.ui = &ui_;
        s.pageArea = pageArea;
        s.beep = [this] { ++beeps_; };
        return s;
    }
    FieldDefServices DesignerServices() {
        FieldDefServices s;
        s.archive = mgr_.get();
        s.ui = &ui_;
        s.appDir = paths_.appDir;
        // Hands the page over once and forgets it, so the form owns the handle and a second call
        // returns null, as when nothing was scanned.
        s.acquireSinglePage = [this]() -> DibHandle {
            DibHandle d = scanned_;
            scanned_ = nullptr;
            return d;
        };
        s.pickImageFile = [this](const std::string& filter) {
            EXPECT_EQ(filter, kImageFilter);
            return picked_;
        };
        return s;
    }
    /// The designer's list as "caption/type/length/required/module" rows.
    static std::string ListText(const TFormFieldDef& d) {
        std::string s;
        for (int i = 0; i < d.ListView1->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = d.ListView1->topLevelItem(i);
            s += (i ? " | " : "");
            // An empty column still gets its slash, so a text field that is not required and has
            // no module ends in "50//".
            for (int c = 0; c < 5; ++c) s += (c ? "/" : "") + Text(item->text(c));
        }
        return s;
    }
    // Yields "" when no box was shown, so a comparison fails cleanly instead of calling back() on
    // an empty vector.
    std::string LastBox() const { return ui_.boxes.empty() ? "" : ui_.boxes.back().text; }

    pagelist::PageListModel pages_;
    std::unique_ptr<archive::TImageManager> mgr_;
    TreeNode* type_ = nullptr;
    TreeNode* folder_ = nullptr;
    TreeNode* file_ = nullptr;
    TreeNode* selected_ = nullptr;
    TreeNode* wentTo_ = nullptr;
    dkf::BarcodeFlags flags_;
    int beeps_ = 0;
    DibHandle scanned_ = nullptr;
    std::string picked_;
};

// ---- Designer ------------------------------------------------------------------------------

TEST_F(FieldFormsTest, DesignerAddsTypesRenamesAndSavesThroughTheCatalogue) {
    Show(type_);
    TFormFieldDef d(DesignerServices(), "合同", TypeId());
    d.FormShow();
    EXPECT_EQ(Text(d.windowTitle()), "定制索引字段-合同");
    ASSERT_EQ(d.ListView1->topLevelItemCount(), 1);  // the file-name row only
    EXPECT_FALSE(d.ComboBox1->isEnabled());          // fixed for the file name

    d.btn_AddInsertFieldClick(false);
    d.btn_AddInsertFieldClick(false);
    // A new field becomes the current row: after two additions that is row 2, behind the file-name
    // row and the first new field.
    EXPECT_EQ(d.ListView1->currentItem(), d.ListView1->topLevelItem(2));
    // In-place rename, then the second new field becomes a required integer.
    d.ListView1->topLevelItem(1)->setText(0, "客户 名称]");
    d.ListView1->setCurrentItem(d.ListView1->topLevelItem(2));
    d.ComboBox1->setCurrentIndex(archive::kFieldInteger);
    EXPECT_TRUE(d.SpinEdit1->isHidden());
    EXPECT_TRUE(d.cmbRecogModule->isHidden());
    d.CheckBox1->setChecked(true);
    // The comparison starts at the first " | ", which leaves the file-name row out. The integer
    // row shows no length, hence the two slashes after "整数型".
    const std::string list = ListText(d);
    EXPECT_EQ(list.substr(list.find(" | ")), " | 客户 名称]/字符型/50// | 新建字段2/整数型//是/");
    // Back to text: the length comes back as 50.
    d.ComboBox1->setCurrentIndex(archive::kFieldText);
    EXPECT_EQ(d.SpinEdit1->value(), 50);
    EXPECT_FALSE(d.SpinEdit1->isHidden());
    // Integer again, because this is the type the save below is expected to store.
    d.ComboBox1->setCurrentIndex(archive::kFieldInteger);

    // The file-name row refuses rename and delete.
    d.ListView1->setCurrentItem(d.ListView1->topLevelItem(0));
    d.btn_DeleteFieldClick();
    EXPECT_EQ(LastBox(), "此项不能重命名或删除。");
    EXPECT_EQ(d.ListView1->topLevelItemCount(), 3);
    // Read from a barcode: the module shows and the symbology list appears.
    d.ListView1->setCurrentItem(d.ListView1->topLevelItem(1));
    EXPECT_TRUE(d.cmbRecogType->isHidden());
    // Index 1 is also the number stored: the saved field comes back with RecogModule 1.
    d.cmbRecogModule->setCurrentIndex(1);
    EXPECT_EQ(Text(d.ListView1->topLevelItem(1)->text(4)), "条码识别");
    EXPECT_FALSE(d.cmbRecogType->isHidden());

    d.btn_OKClick();
    EXPECT_EQ(LastBox(), "索引字段定义成功，完成数据库修改操作");
    EXPECT_FALSE(d.Model().Modified());
    FieldList saved;
    // With `false` the file-name row is left out, so the two new fields are saved[0] and saved[1].
    // The designer's list has them one row further down.
    mgr_->LoadFieldDefs(TypeId(), saved, false);
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].OutName, "客户 名称]");
    EXPECT_EQ(saved[0].InName, "F1");
    EXPECT_EQ(saved[0].RecogModule, 1);
    EXPECT_EQ(saved[1].FieldType, archive::kFieldInteger);
    EXPECT_EQ(saved[1].IsRequired, 1);

    // Closing after a save asks nothing; after an edit it asks, and No drops it.
    const size_t boxes = ui_.boxes.size();
    d.show();
    d.reject();
    EXPECT_EQ(ui_.boxes.size(), boxes);
    TFormFieldDef again(DesignerServices(), "合同", TypeId());
    again.FormShow();
    again.btn_AddInsertFieldClick(true);
    again.reject();
    EXPECT_EQ(LastBox(), "是否保存所作的修改？");
    saved.clear();
    // A third field was added but never saved, so the catalogue must still hold two.
    mgr_->LoadFieldDefs(TypeId(), saved, false);
    EXPECT_EQ(saved.size(), 2u);
}

// The stored value "abc" cannot become an integer, so the whole change has to be refused. The edit
// must survive in the designer while the catalogue keeps the text field, so the user can correct
// it without starting over.
TEST_F(FieldFormsTest, DesignerKeepsItsEditsWhenATypeChangeDoesNotFitTheStoredValues) {
    ASSERT_TRUE(mgr_->ApplyFieldDefs(TypeId(), {Field("F1", "编号", 1)}));
    FieldList fields;
    mgr_->LoadFieldDefs(TypeId(), fields, false);
    ASSERT_TRUE(mgr_->WriteIndexValues(fields, {"abc"}, TypeId(), folder_->Data()->Id, file_->Data()->Id));
    Show(type_);
    TFormFieldDef d(DesignerServices(), "合同", TypeId());
    d.FormShow();
    d.ListView1->setCurrentItem(d.ListView1->topLevelItem(1));
    d.ComboBox1->setCurrentIndex(archive::kFieldInteger);
    // Emptied so that the last box can only come from the OK click.
    ui_.boxes.clear();
    d.btn_OKClick();
    ASSERT_FALSE(ui_.boxes.empty());
    EXPECT_NE(LastBox(), "索引字段定义成功，完成数据库修改操作");  // the catalogue said why instead
    EXPECT_TRUE(d.Model().Modified());
    // Row 0 is the file name, which makes F1 row 1 here, whereas it is fields[0] in the list
    // loaded from the catalogue.
    EXPECT_EQ(d.Model().Rows()[1].FieldType, archive::kFieldInteger);
    fields.clear();
    mgr_->LoadFieldDefs(TypeId(), fields, false);
    EXPECT_EQ(fields[0].FieldType, archive::kFieldText);  // nothing applied
    d.Model().Show();
}

TEST_F(FieldFormsTest, DesignerAreasOnTheTemplateImportsScansAndTurns) {
    Show(type_);
    TFormFieldDef d(DesignerServices(), "合同", TypeId());
    // The view needs a real size before it is shown, since the cursor and paint checks further
    // down work in view pixels.
    d.resize(900, 600);
    d.FormShow();
    d.show();
    EXPECT_EQ(d.CursorAt({10, 10}), Qt::PointingHandCursor);  // no template yet
    // A failed import keeps the view empty and says why.
    picked_ = paths_.appDir + "none.tif";
    d.btn_importClick();
    EXPECT_NE(LastBox().find("none.tif"), std::string::npos);
    EXPECT_EQ(d.ImgView1->hDIB(), nullptr);

    scanned_ = capture::testing::MakePage(400, 300, 24, 300);
    d.btn_scanClick();
    ASSERT_NE(d.ImgView1->hDIB(), nullptr);
    // The scanned page is kept on disk under the type's id, so each type has its own template
    // file.
    EXPECT_TRUE(std::filesystem::exists(paths_.appDir + "AppPic/" + std::to_string(TypeId()) + ".dat"));
    d.btn_scanClick();  // nothing scanned: nothing changes
    EXPECT_EQ(d.Template().Width(), 400);

    d.btn_AddInsertFieldClick(false);
    // The area is 9 * 11 = 99, just under the limit, so the field stays without one and no
    // question is asked later about replacing it.
    d.ImgView1SelectionDrawn(10, 10, 19, 21);  // 9 x 11: below 100 square pixels
    EXPECT_FALSE(d.Model().Rows()[1].HasArea());
    d.ImgView1SelectionDrawn(350, 250, 10, 20);  // reversed corners
    // The corners are put in order before they are stored: left 10, top 20, right 350, bottom 250.
    EXPECT_EQ(Text(d.LabelArea->text()), "字段区域: 10,20,350,250");
    // The field has an area by now, so drawing another one asks first; the answer must be waiting
    // in `answers` before the call.
    ui_.answers = {false};
    d.ImgView1SelectionDrawn(0, 0, 500, 500);  // asks; No keeps the old area
    EXPECT_EQ(LastBox(), "确定要替换原字段区域吗？");
    EXPECT_EQ(d.Model().Rows()[1].FRight, 350);
    ui_.answers = {true};
    d.ImgView1SelectionDrawn(0, 0, 500, 500);  // clamped to the 400 x 300 page
    EXPECT_EQ(Text(d.LabelArea->text()), "字段区域: 0,0,400,300");

    // A quarter turn keeps the numbers; the file is rewritten turned.
    d.btn_RotateRightClick();
    EXPECT_EQ(d.Template().Width(), 300);
    // The page is now 300 wide, yet the area's right edge is still 400: turning changes the image
    // and not the stored coordinates.
    EXPECT_EQ(d.Model().Rows()[1].FRight, 400);
    // The view and the template share one handle. After a turn the view must hold the template's
    // current image, not the one from before.
    EXPECT_EQ(d.ImgView1->hDIB(), d.Template().Dib());

    // The cursor band along the selected area's edges, in view pixels.
    ui_.answers = {true};
    // A smaller area well inside the turned page, so that its edges, its corner and its middle can
    // be told apart by the cursor.
    d.ImgView1SelectionDrawn(50, 50, 200, 200);
    // The mapping is taken after the turn and stays valid for the paint check too, because the
    // zoom does not change until the end of the test.
    const dkf::ViewMapping m = d.Mapping();
    // The three points are the middle of the left edge (50, 120), the bottom right corner (200,
    // 200) and a point inside, far from every edge (120, 120).
    EXPECT_EQ(d.CursorAt({m.ToViewX(50), m.ToViewY(120)}), Qt::SizeHorCursor);
    EXPECT_EQ(d.CursorAt({m.ToViewX(200), m.ToViewY(200)}), Qt::SizeFDiagCursor);
    EXPECT_EQ(d.CursorAt({m.ToViewX(120), m.ToViewY(120)}), Qt::CrossCursor);

    // Painting outlines the selected area in red over the page.
    QImage canvas(d.ImgView1->viewport()->size(), QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        // The block ends the painter before the pixel is read, so its drawing is finished by then.
        QPainter p(&canvas);
        // Emitting the signal directly runs the form's drawing on the canvas without a paint
        // event. The canvas has the viewport's size, so view coordinates fit it.
        emit d.ImgView1->AfterDraw(&p);
    }
    EXPECT_EQ(canvas.pixelColor(m.ToViewX(50), m.ToViewY(120)), QColor(Qt::red));

    ui_.answers = {true};
    d.btn_DeleteRectClick();
    EXPECT_EQ(Text(d.LabelArea->text()), "字段区域: 全图");
    // Zoom stays within its limits.
    for (int i = 0; i < 20; ++i) d.btn_zoominClick();
    // Twenty steps are more than enough to reach the limit. The lower bound is one 1.5-fold step
    // below it, about 667: the zoom may stop short of 1000 only because another such step would
    // pass it.
    EXPECT_LE(d.ImgView1->zoom(), 1000);
    EXPECT_GT(d.ImgView1->zoom(), 1000 / 1.5);
    d.Model().Show();  // nothing to ask on the way out
}

// ---- Entry panel ------------------------------------------------------------------------------

TEST_F(FieldFormsTest, EntryPanelEditsSavesAndRefusesValuesThatDoNotFit) {
    // F1 and F2 share the caption "名称" on purpose: a panel that looked values up by caption would
    // mix them.
    ASSERT_TRUE(mgr_->ApplyFieldDefs(TypeId(), {Field("F1", "名称", 1, archive::kFieldText, 10), Field("F2", "名称", 2),
                                                Field("F3", "数量", 3, archive::kFieldInteger)}));
    TformFieldInput input(InputServices());
    Show(file_);
    input.RefreshFieldInput(file_);
    QTableWidget* grid = input.ValueListEditor1;
    // Four rows: the file name, which cannot be edited here, and the three defined fields. Field
    // F1 is therefore grid row 1.
    ASSERT_EQ(grid->rowCount(), 4);
    EXPECT_EQ(Text(grid->item(0, 1)->text()), "合同甲");
    EXPECT_FALSE(grid->item(0, 1)->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(input.btn_save->isEnabled());

    // Two fields of one caption keep their own values.
    grid->item(1, 1)->setText("甲方'一");
    grid->item(2, 1)->setText("乙方 100%");
    EXPECT_TRUE(input.btn_save->isEnabled());
    // Setting the item's text goes past the editor and its key filter, so it is the check at
    // saving that refuses "abc". The button stays enabled because the values are still unsaved.
    grid->item(3, 1)->setText("abc");  // not a number: refused, stays pending
    input.btn_save->click();
    EXPECT_NE(LastBox().find("数量"), std::string::npos);
    EXPECT_TRUE(input.btn_save->isEnabled());
    grid->item(3, 1)->setText("-12");
    input.SavePendingOnClose();  // the call an export makes first
    EXPECT_FALSE(input.btn_save->isEnabled());

    std::vector<std::string> values;
    FieldList fields;
    // With `true` the file name leads the fields, so the values read back line up with the grid's
    // rows and start with "合同甲".
    mgr_->LoadFieldDefs(TypeId(), fields, true);
    mgr_->ReadIndexValues(fields, values, TypeId(), folder_->Data()->Id, file_->Data()->Id);
    EXPECT_EQ(values, (std::vector<std::string>{"合同甲", "甲方'一", "乙方 100%", "-12"}));

    // A folder shows nothing; the file again shows its values.
    Show(folder_);
    input.RefreshFieldInput(folder_);
    EXPECT_EQ(grid->rowCount(), 0);
    Show(file_);
    // TabShow takes no node and has to ask the selectedNode service, which is why Show(file_)
    // comes first.
    input.TabShow();
    EXPECT_EQ(Text(grid->item(3, 1)->text()), "-12");
}

TEST_F(FieldFormsTest, PendingValuesGoToTheFileShownAndNeverToADeletedOne) {
    ASSERT_TRUE(mgr_->ApplyFieldDefs(TypeId(), {Field("F1", "名称", 1)}));
    TreeNode* second = mgr_->NewFile(folder_, "合同乙", true, true);
    TformFieldInput input(InputServices());
    auto valueOf = [&](TreeNode* file) {
        FieldList fields;
        std::vector<std::string> values;
        mgr_->LoadFieldDefs(TypeId(), fields, true);
        mgr_->ReadIndexValues(fields, values, TypeId(), folder_->Data()->Id, file->Data()->Id);
        return values.size() > 1 ? values[1] : std::string("<none>");
    };
    // The tree moves on: the main window saves first, then shows the next file.
    Show(file_);
    input.RefreshFieldInput(file_);
    input.ValueListEditor1->item(1, 1)->setText("甲的值");
    // The selection already points at the second file when the save runs. The pending text must
    // still go to the file it was typed for, so the panel has to remember that file and not ask
    // for the selected one.
    Show(second);
    input.SavePending();
    input.RefreshFieldInput(second);
    EXPECT_EQ(valueOf(file_), "甲的值");
    // Empty, not "甲的值": the save wrote nothing to the file that was merely selected.
    EXPECT_EQ(valueOf(second), "");
    EXPECT_EQ(Text(input.ValueListEditor1->item(0, 1)->text()), "合同乙");

    // The shown file is deleted while its values are pending: nothing is written,
    // so a new file taking its id does not inherit them.
    input.ValueListEditor1->item(1, 1)->setText("乙的值");
    // The id is copied first, because the node must not be used once its file is deleted.
    const int32_t id = second->Data()->Id;
    ASSERT_TRUE(mgr_->DeleteFile(TypeId(), folder_->Data()->Id, id, second, true));
    input.SavePendingOnClose();
    EXPECT_FALSE(input.btn_save->isEnabled());
    database::Query q(db_);
    // A late save would have left a row with this IMAGEID in the type's info table; a count of 0
    // proves that none was written.
    q.Open("Select Count(*) From " + archive::Catalog::InfoTable(TypeId()) + " Where IMAGEID=?1", {int64_t{id}});
    EXPECT_EQ(q.Fields(0).AsInteger(), 0);
}

TEST_F(FieldFormsTest, EntryPanelKeyFilterCoversTypingBackspaceAndPaste) {
    ASSERT_TRUE(mgr_->ApplyFieldDefs(
        TypeId(), {Field("F1", "编号", 1, archive::kFieldText, 10), Field("F2", "数量", 2, archive::kFieldInteger),
                   Field("F3", "金额", 3, archive::kFieldReal)}));
    TformFieldInput input(InputServices());
    // The panel gets a size and is shown so that the editors open as visible widgets for the
    // simulated keys.
    input.Panel1->resize(400, 300);
    input.Panel1->show();
    Show(file_);
    input.RefreshFieldInput(file_);
    QTableWidget* grid = input.ValueListEditor1;
    // Opens the value cell of a row and returns its editor, or null when no line edit opened; the
    // callers check for that.
    auto edit = [&](int row) -> QLineEdit* {
        grid->setCurrentCell(row, 1);
        grid->editItem(grid->item(row, 1));
        return qobject_cast<QLineEdit*>(grid->indexWidget(grid->model()->index(row, 1)));
    };
    struct Case {
        int row;
        const char* typed;
        const char* paste;
        const char* want;
        int beeps;
    } cases[] = {
        {2, "1a", "", "1", 1},                     // integer: the letter beeps
        {3, "-3.5", "", "-3.5", 0},                // real: accepted as typed
        {2, "7", "-3x元", "7-3", 1},               // pasted text is filtered too, one beep
        {1, "0123456789AB", "", "0123456789", 0},  // text: at most its length
    };
    // In the third case the paste goes in behind the typed 7. Characters are judged one by one and
    // not as a whole number, so the minus sign is kept in the middle while x and 元 are dropped. In
    // the last case the filter accepts all 12 characters and the editor's maximum length cuts them
    // to 10, hence no beep.
    for (const Case& c : cases) {
        beeps_ = 0;
        QLineEdit* editor = edit(c.row);
        ASSERT_NE(editor, nullptr);
        editor->clear();
        QTest::keyClicks(editor, QString::fromUtf8(c.typed));
        if (*c.paste) {
            QApplication::clipboard()->setText(QString::fromUtf8(c.paste));
            QTest::keySequence(editor, QKeySequence::Paste);
        }
        EXPECT_EQ(Text(editor->text()), c.want) << c.row << " " << c.typed;
        EXPECT_EQ(beeps_, c.beeps) << c.row << " " << c.typed;
        EXPECT_EQ(Text(grid->item(c.row, 1)->text()), c.want);  // reached the table at once
        grid->setCurrentCell(0, 0);                             // ends the edit
        // Runs what closing the editor left in the event queue before the next case opens another
        // one.
        QApplication::processEvents();
    }
    // Backspace in a numeric field beeps and does nothing.
    QLineEdit* editor = edit(2);
    ASSERT_NE(editor, nullptr);
    // setText does not pass through the key filter, so the cell starts with "5" and no beep is
    // counted for it.
    editor->setText("5");
    beeps_ = 0;
    QTest::keyClick(editor, Qt::Key_Backspace);
    EXPECT_EQ(Text(editor->text()), "5");
    EXPECT_EQ(beeps_, 1);
}

TEST_F(FieldFormsTest, BarcodeFlagsFollowTheTypeAndTheReader) {
    // Order 2 puts the barcode field behind "备注", which is what makes barcodeFieldNotFirst true.
    FieldRecord code = Field("F1", "条码", 2);
    code.RecogModule = 1;
    code.IsRequired = 1;
    ASSERT_TRUE(mgr_->ApplyFieldDefs(TypeId(), {Field("F2", "备注", 1), code}));
    // The reader comes first, so `flags_` holds three true values when the second pass starts.
    // That pass must report false for each, although the field definitions are the same.
    for (bool reader : {true, false}) {
        TformFieldInput input(InputServices(reader));
        Show(file_);
        input.RefreshFieldInput(file_);
        EXPECT_EQ(flags_.hasBarcodeField, reader);
        EXPECT_EQ(flags_.barcodeFieldNotFirst, reader);
        EXPECT_EQ(flags_.barcodeFieldRequired, reader);
        ASSERT_EQ(input.Fields().size(), 3u);  // the file name first, for the pipeline
        EXPECT_EQ(input.Fields()[0].InName, archive::kFileNameField);
    }
}

// ---- Search ---------------------------------------------------------------------------------------

TEST_F(FieldFormsTest, SearchFindsSavedValuesAndGoesToTheHit) {
    // The shared caption contains a bracket and an apostrophe, characters with a meaning in SQL,
    // so it must not end up unescaped in a query.
    ASSERT_TRUE(mgr_->ApplyFieldDefs(TypeId(), {Field("F1", "名称 ]'", 1), Field("F2", "名称 ]'", 2),
                                                Field("F3", "数量", 3, archive::kFieldInteger)}));
    FieldList fields;
    mgr_->LoadFieldDefs(TypeId(), fields, false);
    ASSERT_TRUE(
        mgr_->WriteIndexValues(fields, {"O'Brien 100%", "x_y", "5"}, TypeId(), folder_->Data()->Id, file_->Data()->Id));
    TreeNode* other = mgr_->NewFile(folder_, "合同乙", true, true);
    ASSERT_TRUE(
        mgr_->WriteIndexValues(fields, {"100 percent", "xay", "6"}, TypeId(), folder_->Data()->Id, other->Data()->Id));
    // This file has no index values at all; it can turn up only in a search without keywords.
    mgr_->NewFile(mgr_->NewFolder(type_, "二月", true), "never indexed", true, true);
    const std::string type2Name = mgr_->NewFileType(true)->Text();  // a type without fields

    TFormSearch search(SearchWith());
    Show(type_);
    search.TabShow();
    // The editor lists the three defined fields without a file-name row, unlike the entry panel,
    // so F1 is row 0 here.
    ASSERT_EQ(search.ValueListEditor1->rowCount(), 3);
    EXPECT_TRUE(search.btn_kpsearch->isEnabled());

    // "100%" must not match "100 percent", nor "x_y" match "xay": the SQL wildcards count as plain
    // characters. The double space separates two words and adds no empty one. "]" occurs in the
    // captions only, and captions are not searched.
    struct Case {
        const char* words;
        const char* hits;  // "folder=count ..."
    } cases[] = {
        {"O'Brien", "一月=1"}, {"100%", "一月=1"}, {"x_y", "一月=1"}, {"100  percent", "一月=1"}, {"]", ""},
        {"", "一月=2 二月=1"},  // an empty search lists every file, indexed or not
    };
    // Joins the hit list's rows in their order, so a case checks the names, the counts and the
    // order together.
    auto hits = [&] {
        std::string s;
        for (int i = 0; i < search.ListView1->topLevelItemCount(); ++i)
            s += (i ? " " : "") + Text(search.ListView1->topLevelItem(i)->text(0)) + "=" +
                 Text(search.ListView1->topLevelItem(i)->text(1));
        return s;
    };
    for (const Case& c : cases) {
        search.EdtKeyword->setText(QString::fromUtf8(c.words));
        search.btn_mhsearch->click();
        EXPECT_EQ(hits(), c.hits) << c.words;
    }
    EXPECT_EQ(Text(search.ListView1->headerItem()->text(0)), "文件夹");

    // The grid of the first row: ids hidden, captions as titles, values shown.
    search.EdtKeyword->setText("O'Brien");
    search.btn_mhsearch->click();
    ASSERT_EQ(search.Grid->rowCount(), 1);
    // The first three columns carry APPID, BATCHID and IMAGEID, which GoToHit needs but the user
    // does not see. Column 3 is the first visible field.
    EXPECT_TRUE(search.DBGrid1->isColumnHidden(0) && search.DBGrid1->isColumnHidden(2));
    EXPECT_FALSE(search.DBGrid1->isColumnHidden(3));
    EXPECT_EQ(Text(search.Grid->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString()), "名称 ]'");
    EXPECT_EQ(Text(search.Grid->index(0, 3).data().toString()), "O'Brien 100%");
    EXPECT_FALSE(search.isHidden());
    search.GoToHit(0);
    EXPECT_EQ(wentTo_, file_);

    // A hit whose file was deleted meanwhile selects nothing.
    wentTo_ = nullptr;
    // Deleted behind the panel's back: the grid still holds the row and its ids, so GoToHit has to
    // look for the node and find none.
    ASSERT_TRUE(mgr_->DeleteFile(TypeId(), folder_->Data()->Id, file_->Data()->Id, file_, true));
    search.GoToHit(0);
    EXPECT_EQ(wentTo_, nullptr);

    // Advanced: per field; only the matching column is marked, even under a shared caption.
    search.btn_gotokpClick();
    // Row 1 is F2. Only the second file has "xay" there, and it is the one file left in "一月".
    search.ValueListEditor1->item(1, 1)->setText("xay");
    search.btn_kpsearch->click();
    EXPECT_EQ(hits(), "一月=1");
    EXPECT_FALSE(search.btn_research->isHidden());
    ASSERT_EQ(search.Grid->rowCount(), 1);
    const QFontMetrics fm(search.DBGrid1->font());
    // Column 3 is F1 and column 4 is F2, both titled "名称 ]'". Marks chosen by title would appear
    // in both, so the column must be matched by its inner name.
    EXPECT_TRUE(search.HitMarks(search.Grid->index(0, 3), QRect(0, 0, 200, 20), fm).empty());
    EXPECT_EQ(search.HitMarks(search.Grid->index(0, 4), QRect(0, 0, 200, 20), fm).size(), 1u);
    search.btn_researchClick();
    EXPECT_EQ(search.ListView1->topLevelItemCount(), 0);

    // From the root: every type with hits, past the type without fields, which is named.
    selected_ = nullptr;
    search.RefreshSearchFields(nullptr);
    EXPECT_FALSE(search.btn_kpsearch->isEnabled());
    EXPECT_TRUE(search.btn_mhsearch->isEnabled());
    search.EdtKeyword->setText("percent");
    search.btn_mhsearch->click();
    EXPECT_EQ(Text(search.ListView1->headerItem()->text(0)), "文件类型");
    EXPECT_EQ(search.ListView1->topLevelItemCount(), 1);
    EXPECT_FALSE(search.LabelSkipped->isHidden());
    // The type without fields is named as such, never as a failed query.
    EXPECT_EQ(Text(search.LabelSkipped->text()), "没有索引字段，不参与关键字查询：" + type2Name);
}

// A hit list whose files can no longer be read says so instead of showing an
// empty grid.
TEST_F(FieldFormsTest, SearchGridThatCannotBeReadIsReported) {
    ASSERT_TRUE(mgr_->ApplyFieldDefs(TypeId(), {Field("F1", "名称", 1)}));
    FieldList fields;
    mgr_->LoadFieldDefs(TypeId(), fields, false);
    ASSERT_TRUE(mgr_->WriteIndexValues(fields, {"合同"}, TypeId(), folder_->Data()->Id, file_->Data()->Id));
    TFormSearch search(SearchWith());
    Show(type_);
    search.TabShow();
    search.EdtKeyword->setText("合同");
    search.btn_mhsearch->click();
    // The grid can be read at this point, so the failure below comes from the dropped table alone.
    ASSERT_EQ(search.Grid->rowCount(), 1);
    EXPECT_TRUE(ui_.boxes.empty());

    db_.Execute("DROP TABLE " + archive::Catalog::FolderTable(TypeId(), folder_->Data()->Id));
    // The hit list still has its row; loading it runs the row query again, now against a table
    // that is gone.
    search.LoadGrid(0);
    EXPECT_EQ(search.Grid->rowCount(), 0);
    // Exactly one box, so a failed read is not reported a second time. Its text carries the
    // database's own words, which name the cause.
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_EQ(ui_.boxes[0].caption, "错误");
    EXPECT_TRUE(ui_.boxes[0].text.starts_with("查询结果无法读取")) << ui_.boxes[0].text;
    EXPECT_NE(ui_.boxes[0].text.find("no such table"), std::string::npos) << ui_.boxes[0].text;
}

TEST_F(FieldFormsTest, SearchGridFetchesRowsAsTheyAreNeeded) {
    ASSERT_TRUE(mgr_->ApplyFieldDefs(TypeId(), {Field("F1", "名称", 1, archive::kFieldMemo)}));
    // The rows straight into the tables, in one transaction: the grid reads only them.
    const std::string memo(600, 'm');
    const std::string files = archive::Catalog::FolderTable(TypeId(), folder_->Data()->Id);
    const std::string info = archive::Catalog::InfoTable(TypeId());
    {
        database::Transaction t(db_);
        // Ids 1000 to 1448 are 449 files; with the fixture's "合同甲" the folder holds 450.
        for (int id = 1000; id < 1449; ++id) {
            // ?1 appears twice, so one bound value serves as both the id and the order.
            db_.Execute("INSERT INTO " + files + "(IMAGEID, IMAGENAME, IMAGEORDER) VALUES(?1, ?2, ?1)",
                        {database::Param(int64_t{id}), database::Param("f" + std::to_string(id))});
            db_.Execute(
                "INSERT INTO " + info + "(BATCHID, IMAGEID, F1) VALUES(?1, ?2, ?3)",
                {database::Param(int64_t{folder_->Data()->Id}), database::Param(int64_t{id}), database::Param(memo)});
        }
        // Committed and closed before the search opens, so the panel reads finished rows.
        t.Commit();
    }
    TFormSearch search(SearchWith());
    Show(type_);
    search.TabShow();
    search.EdtKeyword->setText("");
    search.btn_mhsearch->click();
    ASSERT_EQ(search.Hits().size(), 1u);
    EXPECT_EQ(search.Hits()[0].count, 450);
    // The hit list counts all 450 files, but the grid holds only the first page of 200 until the
    // view asks for more.
    EXPECT_EQ(search.Grid->rowCount(), HitGridModel::kFetchRows);
    EXPECT_EQ(search.DBGrid1->columnWidth(3), TFormSearch::kMaxColumnWidth);  // the memo's text, narrowed
    while (search.Grid->canFetchMore({})) search.Grid->fetchMore({});
    // Three pages: 200, 200 and 50. Each starts at the number of rows already held, so none is
    // repeated or skipped.
    EXPECT_EQ(search.Grid->rowCount(), 450);
}

TEST_F(FieldFormsTest, ResultFormDocksAtTheBottomOfThePageAreaOnly) {
    QSplitter window;
    auto* tree = new QWidget(&window);
    auto* pageArea = new QWidget(&window);
    window.addWidget(tree);
    window.addWidget(pageArea);
    // Declared after the window and so destroyed before it, while the page area still exists.
    TFormSearch search(SearchWith(pageArea));
    ASSERT_TRUE(search.PanelResult);
    // The dock site takes the page area's old place in the splitter and holds it as its central
    // widget, so the window's layout keeps its order.
    EXPECT_EQ(window.indexOf(search.PanelResult), 1);
    EXPECT_EQ(search.PanelResult->centralWidget(), pageArea);
    EXPECT_EQ(search.PanelResult->dockWidgetArea(&search), Qt::BottomDockWidgetArea);
    EXPECT_EQ(search.allowedAreas(), Qt::BottomDockWidgetArea);
    // Building the form must not show it; it appears once there are results.
    EXPECT_TRUE(search.isHidden());
}

TEST(QtFileFilterTest, PipesBecomeQtFilters) {
    // The parts between the pipes alternate between caption and patterns. Semicolons inside the
    // patterns become spaces, and the pairs are joined with ";;".
    EXPECT_EQ(Text(QtFileFilter("所有图像文件|*.tif;*.jpg|BMP文件|*.bmp")),
              "所有图像文件 (*.tif *.jpg);;BMP文件 (*.bmp)");
}

}  // namespace
}  // namespace docketeer::workspace::fields
