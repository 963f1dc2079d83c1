// Long jobs in the real main window (offscreen): an import of a many-page
// PDF keeps the window alive, is stopped by the stop button or Esc at a page
// boundary and leaves every stored page whole, numbered and listed, with no
// work file behind; closing the window during a job asks first.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <functional>

#include "docketeer/store/imageio/imageio.h"
#include "docketeer/store/import/tests/test_pdf.h"
#include "docketeer/workspace/pagecmds/command_services.h"
#include "docketeer/workspace/pageops/pageops_binding.h"
#include "docketeer/workspace/pageops/tests/workspace_fixture.h"

namespace docketeer::pagecmds {
namespace {

namespace fs = std::filesystem;

class ChosenFiles : public database::FilePicker {
public:
    std::vector<std::string> Open(const std::string&, const std::string&, bool) override { return chosen; }
    std::string Save(const std::string&, const std::string&, const std::string&, const std::string&) override {
        return {};
    }
    std::vector<std::string> chosen;
};

// Files of a folder tree whose names start with a dot or hold ".pending":
// work files a job must not leave behind.
std::vector<std::string> WorkFilesUnder(const std::string& dir) {
    std::vector<std::string> left;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        if (it->is_regular_file() && (name[0] == '.' || name.find("pending") != std::string::npos))
            left.push_back(it->path().string());
    }
    return left;
}

class ChosenTarget : public TargetPicker {
public:
    int PickTargetNode(int, const std::string&) override { return index; }
    int PickMergeTarget(int, int&) override { return -1; }
    int index = -1;
};

class LongJobsTest : public docketeer::testing::WorkspaceTest {
protected:
    void SetUp() override {
        WorkspaceTest::SetUp();
        auto files = std::make_unique<ChosenFiles>();
        files_ = files.get();
        CommandServices::Of(Form()).files = std::move(files);
        MakePages({});
    }
    std::string TempDir() { return ws_->Paths().archiveRoot + "temp/"; }
    /// A PDF of `pages` inked A4 pages.
    std::string Pdf(int pages) {
        const std::string path = started_->appDir + "many.pdf";
        std::ofstream(path, std::ios::binary)
            << import::testing::MakePdf(std::vector<import::testing::TestPage>(static_cast<size_t>(pages)));
        return path;
    }
    /// Runs `command` while `during` is called every few milliseconds of
    /// the job (from the window's own event loop, as a click would come).
    void RunDuring(const char* command, const std::function<void()>& during) {
        QTimer tick;
        tick.setInterval(2);
        QObject::connect(&tick, &QTimer::timeout, during);
        tick.start();
        Form().Action(command)->trigger();
        tick.stop();
    }
    /// The stored pages: whole images, numbered 1..n without gaps, and the
    /// list showing exactly them in order.
    void ExpectWholeAndListed(int n, int bits = 24) {
        const std::vector<std::string> names = Names();
        ASSERT_EQ(static_cast<int>(names.size()), n);
        ASSERT_EQ(List().Count(), n);
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(names[static_cast<size_t>(i)], Form().FImageManager()->PageFileName(i + 1) + ".jpg");
            EXPECT_EQ(List().Item(i).Sub(pagelist::kSubPageNumber), std::to_string(i + 1));
            imageio::TImageRec rec;
            EXPECT_EQ(imageio::LoadFile(Dir() + names[static_cast<size_t>(i)], &rec, 0), 1) << names[i];
            if (rec.Dib) {
                EXPECT_EQ(imageio::DibBitCount(rec.Dib), bits);
                GlobalFree(rec.Dib);
            }
        }
        EXPECT_EQ(WorkFilesUnder(Dir()), std::vector<std::string>{});
        EXPECT_EQ(WorkFilesUnder(TempDir()), std::vector<std::string>{});
    }

    ChosenFiles* files_ = nullptr;
};

TEST_F(LongJobsTest, AStoppedImportKeepsWholeNumberedListedPagesAndNothingElse) {
    struct Case {
        const char* how;
        std::function<void(workspace::mainwindow::TForm1&)> stop;
    };
    const Case cases[] = {
        {"stop button", [](workspace::mainwindow::TForm1& f) { f.StopButton->click(); }},
        {"Esc", [](workspace::mainwindow::TForm1& f) { QTest::keyClick(f.ListView1, Qt::Key_Escape); }},
    };
    const int total = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        MakePages({});
        files_->chosen = {Pdf(total)};
        bool stopped = false, sawJob = false;
        RunDuring("MN_FILE_AppendImport", [&] {
            if (!Form().JobRunning() || stopped) return;
            // The window lives: pages show as they are stored, the job says
            // where it is, and nothing that changes files can be started.
            sawJob = true;
            EXPECT_FALSE(Form().TreeView1->isEnabled());
            EXPECT_FALSE(Form().Action("MN_FILE_DELETE")->isEnabled());
            EXPECT_FALSE(Form().Action("MN_IMAGE_MERGE")->isEnabled());
            EXPECT_TRUE(Form().StopButton->isVisible());
            if (List().Count() >= 3) {
                EXPECT_NE(Form().JobText->text().toStdString().find("导入 many.pdf：第 "), std::string::npos);
                stopped = true;
                c.stop(Form());
            }
        });
        ASSERT_TRUE(sawJob);
        ASSERT_TRUE(stopped);
        const int n = static_cast<int>(Names().size());
        EXPECT_GE(n, 3);
        EXPECT_LT(n, total);
        ExpectWholeAndListed(n);
        ASSERT_EQ(ui_->boxes.size(), 1u);
        EXPECT_EQ(ui_->boxes[0].text, "导入已停止，已存入 " + std::to_string(n) + " 个页面。");
        ui_->boxes.clear();
        EXPECT_FALSE(Form().JobRunning());
        EXPECT_TRUE(Form().TreeView1->isEnabled());
        EXPECT_FALSE(Form().StopButton->isVisible());
    }
}

// While an import runs each stored page shows in its own place, and the
// total counts the pages of the files opened so far: a least one while a
// file waits to be opened.
TEST_F(LongJobsTest, AnImportShowsEachPageInItsPlaceAndCountsThePagesKnown) {
    files_->chosen.clear();
    for (const char* name : {"first.pdf", "second.pdf"}) {
        files_->chosen.push_back(started_->appDir + name);
        std::ofstream(files_->chosen.back(), std::ios::binary)
            << import::testing::MakePdf(std::vector<import::testing::TestPage>(6));
    }
    std::vector<std::string> texts;
    int drawnWhileRunning = 0;
    RunDuring("MN_FILE_AppendImport", [&] {
        if (!Form().JobRunning()) return;
        texts.push_back(Form().JobText->text().toStdString());
        Form().ListView1->viewport()->repaint();
        std::vector<bool> starts;
        std::vector<pagelist::Point> at;
        int drawn = 0;
        for (int i = 0; i < List().Count(); ++i) {
            starts.push_back(List().Item(i).Sub(pagelist::kSubPageNumber) == "1");
            at.push_back(List().Item(i).Position);
            drawn += List().Item(i).ImageIndex >= 0;
        }
        ASSERT_EQ(at,
                  pagelist::ArrangeIcons(starts, at, 0, List().IconWidth(), List().IconHeight(), List().ClientWidth()))
            << at.size() << " items";
        if (drawn >= 2) ++drawnWhileRunning;
    });
    ExpectWholeAndListed(12);
    EXPECT_GT(drawnWhileRunning, 0);
    bool sawFirst = false, sawSecond = false;
    for (const std::string& t : texts) {
        if (t.find("first.pdf") != std::string::npos) {
            EXPECT_NE(t.find("/至少 "), std::string::npos) << t;
            sawFirst = sawFirst || t.find("/至少 7 页") != std::string::npos;
        }
        if (t.find("second.pdf") != std::string::npos) {
            EXPECT_NE(t.find("/12 页"), std::string::npos) << t;
            sawSecond = true;
        }
    }
    EXPECT_TRUE(sawFirst);
    EXPECT_TRUE(sawSecond);
}

// Paste and "copy pages to" copy pages in as an import does: as a job that
// shows where it is, keeps the window alive and stops at a page boundary.
TEST_F(LongJobsTest, AStoppedPasteOrCopyToKeepsWholeNumberedListedPages) {
    const int total = 30;
    auto targets = std::make_unique<ChosenTarget>();
    ChosenTarget* target = targets.get();
    CommandServices::Of(Form()).targets = std::move(targets);
    for (const char* command : {"MN_EDIT_PASTE", "MN_EDIT_COPYPAGETO"}) {
        SCOPED_TRACE(command);
        MakePages(std::vector<int>(static_cast<size_t>(total), 180), 1600, 1200);
        std::vector<int> all;
        for (int i = 0; i < total; ++i) all.push_back(i);
        Select(all);
        Form().Action("MN_EDIT_COPY")->trigger();
        Form().ApplicationIdle();
        target->index = Form().Tree().AbsoluteIndex(file_);
        ASSERT_TRUE(Form().Action(command)->isEnabled());
        bool stopped = false, sawJob = false;
        RunDuring(command, [&] {
            if (!Form().JobRunning() || stopped) return;
            sawJob = true;
            EXPECT_FALSE(Form().Action("MN_FILE_DELETE")->isEnabled());
            EXPECT_TRUE(Form().StopButton->isVisible());
            if (List().Count() >= total + 3) {
                EXPECT_NE(Form().JobText->text().toStdString().find("：第 "), std::string::npos);
                stopped = true;
                Form().StopButton->click();
            }
        });
        ASSERT_TRUE(sawJob);
        ASSERT_TRUE(stopped);
        const int n = static_cast<int>(Names().size());
        EXPECT_GE(n, total + 3);
        EXPECT_LT(n, 2 * total);
        ExpectWholeAndListed(n, 8);
        ASSERT_EQ(ui_->boxes.size(), 1u);
        EXPECT_EQ(ui_->boxes[0].text, "导入已停止，已存入 " + std::to_string(n - total) + " 个页面。");
        ui_->boxes.clear();
        EXPECT_FALSE(Form().JobRunning());
    }
}

TEST_F(LongJobsTest, ClosingTheWindowDuringAJobAsksAndNoLetsTheJobFinish) {
    files_->chosen = {Pdf(12)};
    bool asked = false;
    ui_->answers = {false};
    RunDuring("MN_FILE_AppendImport", [&] {
        if (!Form().JobRunning() || asked || List().Count() < 2) return;
        asked = true;
        Form().close();
        EXPECT_TRUE(Form().isVisible());
    });
    ASSERT_TRUE(asked);
    ASSERT_EQ(ui_->boxes.size(), 1u);
    EXPECT_EQ(ui_->boxes[0].icon, common::MessageIcon::Question);
    ExpectWholeAndListed(12);
    EXPECT_TRUE(Form().isVisible());
}

TEST_F(LongJobsTest, AStoppedDivideKeepsTheDividedPagesAndTheRestAsTheyWereNumberedInOrder) {
    // More pages than the workers may run ahead of the window (twice their
    // number, at most four of them), so a stop early on leaves some whole.
    const int total = 24;
    MakePages(std::vector<int>(static_cast<size_t>(total), 180), 1600, 1200);
    Select([&] {
        std::vector<int> all;
        for (int i = 0; i < total; ++i) all.push_back(i);
        return all;
    }());
    // The divide dialog as it opens (long edge, originals deleted), then OK.
    Commands<pageops::PageOpsCommands>("PageOpsCommands").runDialog = [](QDialog& d) {
        d.show();
        QPushButton* ok = d.findChild<QPushButton*>("btn_Ok");
        ok->click();
        return d.result() == QDialog::Accepted;
    };
    bool stopped = false;
    RunDuring("MN_IMAGE_DIVIDE", [&] {
        if (stopped || !Form().JobRunning() || Form().ProgressBar1->value() < 2) return;
        stopped = true;
        Form().StopButton->click();
    });
    ASSERT_TRUE(stopped);
    // Each divided page became two halves in its place; the others stayed.
    const int n = static_cast<int>(Names().size());
    EXPECT_GT(n, total);
    EXPECT_LT(n, 2 * total);
    ExpectWholeAndListed(n, 8);
    ASSERT_EQ(ui_->boxes.size(), 1u);
    EXPECT_NE(ui_->boxes[0].text.find("操作已停止"), std::string::npos);
}

// Yes to the question on closing stops the job at its next page boundary
// and then closes the window; a window of its own, as it does not come back.
TEST(LongJobsOwnWindow, ClosingWithYesDuringAJobStopsItAtAPageBoundaryAndCloses) {
    workspace::testing::StartedWorkspace w("closejob");
    ASSERT_TRUE(w.Start());
    auto files = std::make_unique<ChosenFiles>();
    ChosenFiles* chosen = files.get();
    CommandServices::Of(*w.form).files = std::move(files);
    archive::TImageManager& manager = *w.form->FImageManager();
    const std::string dir = manager.NodeDir(manager.Tree().Selected(), true) + "/";
    const int total = 30;
    chosen->chosen = {w.appDir + "many.pdf"};
    std::ofstream(chosen->chosen[0], std::ios::binary)
        << import::testing::MakePdf(std::vector<import::testing::TestPage>(static_cast<size_t>(total)));
    w.ui.answers = {true};
    bool asked = false;
    QTimer tick;
    tick.setInterval(2);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (asked || !w.form->JobRunning() || manager.PageList().Count() < 2) return;
        asked = true;
        EXPECT_FALSE(w.form->close());
        // The job ends first; the window stays until it has.
        EXPECT_TRUE(w.form->isVisible());
        EXPECT_TRUE(w.form->JobStopRequested());
    });
    tick.start();
    w.form->Action("MN_FILE_AppendImport")->trigger();
    tick.stop();
    ASSERT_TRUE(asked);
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.form->isVisible());
    ASSERT_GE(w.ui.boxes.size(), 1u);
    EXPECT_EQ(w.ui.boxes[0].icon, common::MessageIcon::Question);
    // What was stored stays whole and numbered; nothing else is left.
    const std::vector<std::string> names = pages::CollectPages(dir, "P");
    EXPECT_GE(names.size(), 2u);
    EXPECT_LT(names.size(), static_cast<size_t>(total));
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(names[i], manager.PageFileName(static_cast<int>(i) + 1) + ".jpg");
        imageio::TImageRec rec;
        EXPECT_EQ(imageio::LoadFile(dir + names[i], &rec, 0), 1) << names[i];
        if (rec.Dib) GlobalFree(rec.Dib);
    }
    EXPECT_EQ(WorkFilesUnder(dir), std::vector<std::string>{});
    EXPECT_EQ(WorkFilesUnder(w.ws->Paths().archiveRoot + "temp/"), std::vector<std::string>{});
}

}  // namespace
}  // namespace docketeer::pagecmds
