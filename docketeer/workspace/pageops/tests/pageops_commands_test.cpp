// The merge, divide, page-order and make-book commands and the About box in
// the running main window: dialogs answered as an operator would, the
// messages, a failing disk, and the settings the dialogs keep.
#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "docketeer/store/pagelist/thumbnails.h"
#include "docketeer/workspace/bookmarkpanel/tfrm_shuqian_gl.h"
#include "docketeer/workspace/pageops/pageop_dialogs.h"
#include "docketeer/workspace/pageops/pageops_binding.h"
#include "docketeer/workspace/pageops/tests/workspace_fixture.h"
#include "docketeer/workspace/shells/forms.h"
#include "platform/fs/testing/failing_steps.h"
#include "platform/ini/ini_file.h"
#include "platform/testing/temp_dir.h"

namespace docketeer::pageops {
namespace {

class PageOpsCommandsTest : public testing::WorkspaceTest {
protected:
    PageOpsCommands& C() { return Commands<PageOpsCommands>("PageOpsCommands"); }
    /// Answers the next option dialog: shown (so it loads its settings),
    /// item `type` of its first group and `option` of its second chosen
    /// (-1: as loaded), then OK.
    void Answer(int type, int option) {
        C().runDialog = [this, type, option](QDialog& d) {
            d.show();
            const auto groups = d.findChildren<QButtonGroup*>();
            shownChecked.clear();
            for (QButtonGroup* g : groups) shownChecked.push_back(g->checkedId());
            if (type >= 0) groups[0]->button(type)->click();
            if (option >= 0 && groups.size() > 1) groups[1]->button(option)->click();
            QPushButton* ok = d.findChild<QPushButton*>("btn_Ok");
            if (!ok) ok = d.findChild<QPushButton*>("OKBtn");
            ok->click();
            return d.result() == QDialog::Accepted;
        };
    }
    void Run(const char* command) { Form().Action(command)->trigger(); }
    std::vector<int> shownChecked;
};

TEST_F(PageOpsCommandsTest, MergeWithTheDefaultsKeepsThemAndSelectsTheNewPage) {
    MakePages({20, 60, 100, 140});
    Select({1, 2});
    ASSERT_TRUE(Form().Action("MN_IMAGE_MERGE")->isEnabled());
    Answer(-1, -1);
    Run("MN_IMAGE_MERGE");
    // "长边合并" and "删除原始图像" until something else is kept.
    EXPECT_EQ(shownChecked, (std::vector<int>{2, 0}));
    EXPECT_EQ(Names().size(), 3u);
    EXPECT_EQ(List().Count(), 3);
    EXPECT_EQ(List().SelectedIndices(), std::vector<int>{1});
    EXPECT_TRUE(ui_->boxes.empty());
    const platform::IniFile ini = platform::IniFile::Load(ws_->Paths().SettingsPath());
    EXPECT_EQ(ini.ReadInteger("MergeSettings", "MergeType", -1), 2);
    EXPECT_EQ(ini.ReadInteger("MergeSettings", "FileOption", -1), 0);
}

TEST_F(PageOpsCommandsTest, DivideKeepsItsChoiceForNextTime) {
    MakePages({20, 60});
    Select({0});
    Answer(0, 1);
    Run("MN_IMAGE_DIVIDE");
    EXPECT_EQ(Names().size(), 4u);
    EXPECT_EQ(List().SelectedIndices(), (std::vector<int>{0, 1}));
    Select({3});
    Answer(-1, 2);
    Run("MN_IMAGE_DIVIDE");
    EXPECT_EQ(shownChecked, (std::vector<int>{0, 1}));
    EXPECT_EQ(Names().size(), 6u);
}

// "保留原始图像，新生成图像置于文件末尾": afterwards exactly the new pages at
// the file's end are selected, never pages the operator did not choose, so
// a Delete that follows takes only them.
TEST_F(PageOpsCommandsTest, PagesPutAtTheEndAreTheSelectionAfterwards) {
    MakePages({20, 60, 100, 140});
    Select({1, 2});
    Answer(0, 2);
    Run("MN_IMAGE_MERGE");
    ASSERT_EQ(List().Count(), 5);
    EXPECT_EQ(List().SelectedIndices(), std::vector<int>{4});
    Select({0});
    Answer(0, 2);
    Run("MN_IMAGE_DIVIDE");
    ASSERT_EQ(List().Count(), 7);
    EXPECT_EQ(List().SelectedIndices(), (std::vector<int>{5, 6}));
    EXPECT_EQ(Form().findChild<QLabel*>("StatusPanel1")->text(), "选定2个页面");
    EXPECT_TRUE(ui_->boxes.empty());
}

TEST_F(PageOpsCommandsTest, CancelChangesNothing) {
    MakePages({20, 60});
    Select({0, 1});
    const auto before = platform::testing::Listing(Dir());
    C().runDialog = [](QDialog&) { return false; };
    Run("MN_IMAGE_MERGE");
    Run("MN_IMAGE_DIVIDE");
    Run("MN_EDIT_ORDER");
    EXPECT_EQ(platform::testing::Listing(Dir()), before);
}

TEST_F(PageOpsCommandsTest, AFailingDiskKeepsThePagesAndSaysWhichOnce) {
    MakePages({20, 60, 100});
    Select({0, 1, 2});
    const auto before = platform::testing::Listing(Dir());
    platform::fs::testing::FailingSteps full(platform::fs::testing::FailingSteps::Step::kCreate);
    C().steps = &full;
    Answer(0, 0);
    Run("MN_IMAGE_DIVIDE");
    C().steps = &platform::fs::SystemFileSteps();
    EXPECT_EQ(platform::testing::Listing(Dir()), before);
    ASSERT_EQ(ui_->boxes.size(), 1u);
    EXPECT_EQ(ui_->boxes[0].caption, "错误");
    EXPECT_NE(ui_->boxes[0].text.find("1、2、3"), std::string::npos);
    EXPECT_EQ(List().Count(), 3);
}

TEST_F(PageOpsCommandsTest, OrderReversesTheShownFile) {
    MakePages({20, 60, 100});
    Answer(0, -1);
    Run("MN_EDIT_ORDER");
    ASSERT_EQ(Names().size(), 3u);
    imageio::TImageRec rec;
    ASSERT_GT(imageio::LoadFile(Dir() + Names()[0], &rec, 0), 0);
    {
        platform::ScopedGlobalLock lock(rec.Dib);
        platform::DibView v;
        ASSERT_TRUE(v.Open(lock.get(), lock.size()));
        EXPECT_NEAR(v.palette[v.Row(0)[0]].rgbBlue, 100, 3);
    }
    GlobalFree(rec.Dib);
    EXPECT_TRUE(List().SelectedIndices().empty());
}

// What a picture shows of a page: its width over its height and the grey
// level a quarter in from its top left.
struct Look {
    double aspect = 0;
    int level = -1;
};

Look LookOf(const pagelist::Bitmap& b, int left, int top, int right, int bottom) {
    if (right <= left || bottom <= top) return {};
    const uint32_t at = b.At(left + (right - left) / 4, top + (bottom - top) / 4);
    return {static_cast<double>(right - left) / (bottom - top), static_cast<int>((at >> 16) & 0xFF)};
}

// The page as stored.
Look PageLook(const std::string& path) {
    imageio::TImageRec rec;
    if (imageio::LoadFile(path, &rec, 0) <= 0) return {};
    platform::ScopedGlobal page(rec.Dib);
    pagelist::Bitmap b;
    if (!pagelist::DibToBitmap(rec.Dib, b)) return {};
    return LookOf(b, 0, 0, b.width, b.height);
}

// The thumbnail as framed: the picture is what differs from the canvas
// inside the border.
Look ThumbnailLook(const pagelist::Bitmap& framed) {
    const int edge = pagelist::kFrameBorderPx;
    int left = framed.width, top = framed.height, right = 0, bottom = 0;
    for (int y = edge; y < framed.height - edge; ++y)
        for (int x = edge; x < framed.width - edge; ++x)
            if (framed.At(x, y) != pagelist::kFrameFill) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x + 1);
                bottom = std::max(bottom, y + 1);
            }
    return LookOf(framed, left, top, right, bottom);
}

// Every page an operation writes or renames shows its own picture at once,
// not the one its item had before: pages of one level and shape each, their
// thumbnails drawn before the operation, compared after it with the files.
TEST_F(PageOpsCommandsTest, EveryItemShowsItsOwnPageAfterAnOperation) {
    struct Row {
        const char* what;
        std::vector<PageSpec> pages;
        std::vector<int> selected;
        std::function<void()> run;
    };
    const Row rows[] = {
        {"merge",
         {{20, 60, 40}, {100, 60, 40}, {200, 30, 40}},
         {0, 1},
         [this] {
             Answer(0, 0);
             Run("MN_IMAGE_MERGE");
         }},
        {"divide",
         {{20, 60, 40}, {200, 30, 40}},
         {0},
         [this] {
             Answer(0, 0);
             Run("MN_IMAGE_DIVIDE");
         }},
        {"make book", {{20, 60, 40}, {200, 60, 40}}, {}, [this] { Run("MN_EDIT_MAKEBOOK"); }},
        {"page order",
         {{20, 60, 40}, {100, 30, 40}, {200, 60, 20}},
         {},
         [this] {
             Answer(0, -1);
             Run("MN_EDIT_ORDER");
         }},
        {"paste",
         {{20, 60, 40}, {100, 30, 40}, {200, 60, 20}},
         {0},
         [this] {
             Run("MN_EDIT_CUT");
             Form().ApplicationIdle();
             Run("MN_EDIT_PASTE");
         }},
    };
    QWidget* viewport = Form().ListView1->viewport();
    for (const Row& r : rows) {
        MakeShapedPages(r.pages);
        viewport->repaint();  // every page has its picture
        for (int i = 0; i < List().Count(); ++i) ASSERT_GE(List().Item(i).ImageIndex, 0) << r.what;
        Select(r.selected);
        Form().ApplicationIdle();
        r.run();
        ASSERT_TRUE(ui_->boxes.empty()) << r.what << ": " << ui_->boxes.front().text;
        viewport->repaint();
        for (int i = 0; i < List().Count(); ++i) {
            const int image = List().Item(i).ImageIndex;
            ASSERT_GE(image, 0) << r.what << " item " << i;
            const Look page = PageLook(Form().FImageManager()->PagePath(i));
            const Look shown = ThumbnailLook(List().Image(image));
            EXPECT_NEAR(shown.aspect, page.aspect, 0.05 * page.aspect) << r.what << " item " << i;
            EXPECT_NEAR(shown.level, page.level, 6) << r.what << " item " << i;
        }
    }
}

// Counts the times a widget is shown.
class ShowCounter : public QObject {
public:
    explicit ShowCounter(QWidget* w) : w_(w) { w_->installEventFilter(this); }
    ~ShowCounter() override { w_->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Show) ++shown;
        return false;
    }
    int shown = 0;

private:
    QWidget* w_;
};

// The odd count is refused before the job starts: the message comes without
// the job's frame (its stop button never shows).
TEST_F(PageOpsCommandsTest, MakeBookRefusesAnOddCountAndDividesEveryPageOtherwise) {
    MakePages({20, 60, 100});
    const auto before = platform::testing::Listing(Dir());
    ASSERT_TRUE(Form().Action("MN_EDIT_MAKEBOOK")->isEnabled());
    ShowCounter jobFrame(Form().StopButton);
    Run("MN_EDIT_MAKEBOOK");
    ASSERT_EQ(ui_->boxes.size(), 1u);
    EXPECT_EQ(ui_->boxes[0].text, "无法完成操作，文件内总页数应为双数!");
    EXPECT_EQ(ui_->boxes[0].caption, "错误");
    EXPECT_EQ(ui_->boxes[0].icon, common::MessageIcon::Error);
    EXPECT_EQ(platform::testing::Listing(Dir()), before);
    EXPECT_EQ(jobFrame.shown, 0);

    MakePages({20, 60});
    Select({1});
    Run("PMN_EDIT_MAKEBOOK");
    EXPECT_EQ(Names().size(), 4u);
    EXPECT_EQ(List().Count(), 4);
    EXPECT_GT(jobFrame.shown, 0);
}

// The bookmark panel has the shown file open: its tree follows the merge.
TEST_F(PageOpsCommandsTest, MergedPagesTakeTheirBookmarksAlong) {
    MakePages({20, 60, 100});
    auto* panel = ws_->frmShuqianGL();
    ASSERT_TRUE(panel);
    panel->LoadFileBookmarks(file_);
    for (int page : {1, 2, 3}) {
        Select({page - 1});
        panel->MN_EDIT_ADDBOOKMARKClick("b" + std::to_string(page), false);
    }
    Select({1, 2});
    Answer(0, 0);
    Run("MN_IMAGE_MERGE");
    std::string targets;
    for (const bookmarks::BookmarkNode* n : panel->Model().Tree().InTreeOrder())
        targets += n->Title() + "=" + n->Target() + " ";
    EXPECT_EQ(targets, "b1=P0000001 b2=P0000002 b3=P0000002 ");
}

TEST_F(PageOpsCommandsTest, AboutBoxShowsTheEditionAndOpensItsLinks) {
    std::vector<QString> opened;
    C().openLink = [&](const QUrl& url) {
        opened.push_back(url.toString());
        return true;
    };
    QString version;
    C().runDialog = [&](QDialog& d) {
        auto& box = static_cast<workspace::shells::TFormFlash&>(d);
        d.show();
        version = box.Label2->text();
        QTest::mouseClick(box.Label5, Qt::LeftButton);
        QTest::mouseClick(box.Label3, Qt::LeftButton);
        d.accept();
        return true;
    };
    Run("MN_HELP_ABOUT");
    EXPECT_EQ(version, QString::fromUtf8("版本：  4.4.1 标准版"));
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], QString(workspace::shells::kMakerWeb));
    EXPECT_EQ(opened[1], QString("mailto:") + workspace::shells::kMakerMail);
}

}  // namespace
}  // namespace docketeer::pageops
