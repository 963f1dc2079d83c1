// The export command in the running main window: a file of the archive is
// exported through the menu item and the dialog, and the PDF is checked
// with the tools a user would trust.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <filesystem>

#include "docketeer/indexing/pdf/testing/page_files.h"
#include "docketeer/store/ocr/fake/fake_ocr.h"
#include "docketeer/workspace/bookmarkpanel/tfrm_shuqian_gl.h"
#include "docketeer/workspace/exporting/export_dialog.h"
#include "docketeer/workspace/imageops/settings_dialog.h"
#include "docketeer/workspace/testing/started_workspace.h"

namespace docketeer::workspace::exporting {
namespace {

namespace fs = std::filesystem;
namespace ex = indexing::exporter;
using testing::StartedWorkspace;

// The program's components with a fake recogniser that finds one word on
// every page, taking `delayMs` for it.
startup::ComponentFactories WithFakeOcr(ocr::FakeOcr** engine, int delayMs = 0) {
    startup::ComponentFactories factories = startup::DefaultComponentFactories();
    // This runs when the program builds its components, not when WithFakeOcr returns. `engine` is
    // copied into the lambda as an address, so the caller's pointer variable must still exist
    // then, and it stays null until then.
    factories.ocrDocument = [engine, delayMs] {
        auto fake = std::make_unique<ocr::FakeOcr>();
        ocr::Word word;
        word.text = "Docketeer";
        word.left = 100;
        word.top = 100;
        word.right = 500;
        word.bottom = 150;
        // The size agrees with the box: 150 - 100 = 50 pixels high, and 50 pixels at 100 per inch
        // are 50 * 72 / 100 = 36 points.
        word.fontSizePx = 50;
        word.fontSizePt = 36;
        fake->words = {word};
        fake->wordsDelayMs = delayMs;
        *engine = fake.get();
        // The raw pointer has to be taken before this move, which empties `fake`. From here on the
        // OcrDocument owns the recogniser, so the test may use its pointer only while that object
        // lives.
        return std::make_unique<startup::OcrDocument>(std::move(fake));
    };
    return factories;
}

// The starter file and two more ("B", "C") of six G4 pages each, the folder
// shown with all 18 pages.
std::vector<archive::TreeNode*> ShowThreeFilesOfSixPages(StartedWorkspace& w) {
    archive::TImageManager& manager = *w.ws->ImageManager();
    archive::TreeNode* first = manager.Tree().Selected();
    archive::TreeNode* folder = first->Parent();
    std::vector<archive::TreeNode*> files = {first, manager.NewFile(folder, "B", true, true),
                                             manager.NewFile(folder, "C", true, true)};
    for (archive::TreeNode* f : files) {
        const std::string dir = manager.NodeDir(f, true) + "/";
        fs::create_directories(dir);
        for (int p = 1; p <= 6; ++p) {
            char name[32];
            // Page 1 becomes "P0000001.tif": 12 characters and the terminator, well within the 32
            // of the buffer.
            std::snprintf(name, sizeof name, "P%07d.tif", p);
            // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void
            // and this one returns the files.
            EXPECT_TRUE(indexing::testing::SaveG4Tiff(dir + name, 850, 1100, 100, static_cast<uint32_t>(p)));
        }
    }
    // Selected last, when all pages are on disk, so that the page list can take them in; callers
    // then expect 3 * 6 = 18 pages.
    w.form->SelectNode(folder);
    return files;
}

// The names are sorted because a directory iterator gives no fixed order. With the error code, a
// missing directory yields an empty list instead of an exception.
std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ExportCommandTest, ExportsTheShownFileAsPdfThroughTheMenu) {
    StartedWorkspace w("exportcmd");
    ASSERT_TRUE(w.Start());
    archive::TImageManager& manager = *w.ws->ImageManager();
    archive::TreeNode* file = manager.Tree().Selected();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->Level(), 3);
    // Three pages: two G4 TIFFs and a JPEG, with a bookmark on page 2.
    const std::string dir = manager.NodeDir(file, true) + "/";
    ASSERT_TRUE(indexing::testing::SaveG4Tiff(dir + "P0000001.tif", 850, 1100, 100, 0));
    ASSERT_TRUE(indexing::testing::SavePage(dir + "P0000002.jpg", 850, 1100, 24, 100));
    ASSERT_TRUE(indexing::testing::SaveG4Tiff(dir + "P0000003.tif", 850, 1100, 100, 0));
    std::ofstream bookmarks(dir + "bookmark.dat", std::ios::binary);
    // UTF-16 with a byte order mark: a title line, then the page's file name without its
    // extension, each ended by CR LF. P0000002 is therefore the JPEG.
    const char16_t text[] = u"\uFEFF第二页\r\nP0000002\r\n";
    // The terminator must stay out of the file: the array holds 1 + 3 + 2 + 8 + 2 = 16 characters
    // and the terminator, 34 bytes, of which 32 are written.
    bookmarks.write(reinterpret_cast<const char*>(text), sizeof text - sizeof(char16_t));
    // Closed before the file is selected again, so that the bookmarks are no longer in the
    // stream's buffer when the program reads them.
    bookmarks.close();
    // The file was already selected before its pages existed. Going to the folder and back has it
    // shown afresh, which the page count then confirms.
    w.form->SelectNode(file->Parent());
    w.form->SelectNode(file);
    ASSERT_EQ(manager.PageList().Count(), 3);

    ex::TFormExport* dialog = w.ws->FormExport();
    ASSERT_NE(dialog, nullptr);
    const std::string out = (w.base / "out").string();
    dialog->Options().C("edtExportPath").text = out;
    QAction* item = w.form->Action("MN_FILE_EXPORT");
    w.form->ApplicationIdle();
    ASSERT_TRUE(item->isEnabled());
    bool shown = false;
    // Registered before the menu item is triggered, because the modal dialog holds up the test
    // function until it closes. `shown` proves afterwards that this callback ran.
    w.WhenModal<ex::TFormExport>([&](ex::TFormExport* d) {
        shown = true;
        // The dialog was prepared for the shown file: PDF, ready to export.
        EXPECT_EQ(d->Options().C("edtSourceFiles").text, manager.Shown().FShownNodeDir);
        EXPECT_EQ(d->Options().C("RGExportType").itemIndex, ex::kMultiPagePdf);
        auto* ok = d->findChild<QPushButton*>("btn_Ok");
        // A failed ASSERT leaves only this lambda: the click is skipped, but the test function
        // itself goes on.
        ASSERT_TRUE(ok && ok->isEnabled());
        ok->click();
    });
    item->trigger();
    ASSERT_TRUE(shown);
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(w.ui.boxes.empty()) << w.ui.boxes.front().text;

    const std::string pdf = out + "/" + file->Text() + ".pdf";
    ASSERT_TRUE(fs::is_regular_file(pdf));
    EXPECT_EQ(indexing::testing::RunTool("qpdf --check '" + pdf + "'").status, 0);
    // One contents page before the three pages; the outline names page 2.
    EXPECT_EQ(indexing::testing::PdfInfoValue(pdf, "Pages"), "4");
    EXPECT_EQ(dialog->FExportedFiles(), std::vector<std::string>{pdf});
    // Limited to page 1, so the title has to be found on the contents page itself; the final "-"
    // sends the text to standard output.
    EXPECT_EQ(indexing::testing::RunTool("pdftotext -f 1 -l 1 '" + pdf + "' -").out.find("第二页") != std::string::npos,
              true);
    // Nothing was left in the archive's work folder.
    for (const auto& e : fs::directory_iterator(w.ws->Paths().TempDir()))
        EXPECT_EQ(e.path().filename().string().find("tmppdf"), std::string::npos) << e.path();
}

// Bookmarks of the shown file that cannot be saved (a folder where the file
// belongs): the export says so and asks whether to go on with the bookmarks
// on disk; No exports nothing, Yes exports, and the edits stay pending.
TEST(ExportCommandTest, AnExportAfterAFailedBookmarkSaveAsksFirst) {
    StartedWorkspace w("exportunsaved");
    ASSERT_TRUE(w.Start());
    archive::TImageManager& manager = *w.ws->ImageManager();
    archive::TreeNode* file = manager.Tree().Selected();
    const std::string dir = manager.NodeDir(file, true) + "/";
    ASSERT_TRUE(indexing::testing::SaveG4Tiff(dir + "P0000001.tif", 850, 1100, 100, 0));
    ASSERT_TRUE(indexing::testing::SaveG4Tiff(dir + "P0000002.tif", 850, 1100, 100, 0));
    w.form->SelectNode(file->Parent());
    w.form->SelectNode(file);
    ASSERT_EQ(manager.PageList().Count(), 2);
    bookmarks::BookmarkPanelModel& panel = w.ws->frmShuqianGL()->Model();
    ASSERT_NE(panel.AddBookmark("二", false), nullptr);
    ASSERT_TRUE(panel.Modified());
    // Created only after the file was selected and the bookmark added, so that the folder gets in
    // the way of the save and not of the earlier load.
    fs::create_directory(dir + "bookmark.dat");

    ex::TFormExport* dialog = w.ws->FormExport();
    const std::string out = (w.base / "out").string();
    dialog->Options().C("edtExportPath").text = out;
    const std::string pdf = out + "/" + file->Text() + ".pdf";
    int shown = 0;
    // Registered once for both rounds. In the No round no dialog opens, so the callback is still
    // waiting when the Yes round needs it, and `shown` goes from 0 to 1.
    w.WhenModal<ex::TFormExport>([&](ex::TFormExport* d) {
        ++shown;
        d->findChild<QPushButton*>("btn_Ok")->click();
    });
    // No has to come first: the PDF and the count of `shown` carry over, so after a Yes round the
    // checks for No would fail.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        // Emptied in each round so that boxes[0] is this round's question and not the one before.
        w.ui.boxes.clear();
        w.ui.answers = {yes};
        w.form->Action("MN_FILE_EXPORT")->trigger();
        ASSERT_FALSE(w.ui.boxes.empty());
        EXPECT_EQ(w.ui.boxes[0].icon, common::MessageIcon::Question) << w.ui.boxes[0].text;
        EXPECT_NE(w.ui.boxes[0].text.find("书签保存失败"), std::string::npos) << w.ui.boxes[0].text;
        EXPECT_NE(w.ui.boxes[0].text.find("磁盘上的书签"), std::string::npos) << w.ui.boxes[0].text;
        EXPECT_EQ(shown, yes ? 1 : 0);
        EXPECT_EQ(fs::exists(pdf), yes);
        EXPECT_TRUE(panel.Modified());
    }
    // Removes the empty directory, so the bookmark path is free again before `w` is destroyed with
    // the edits still pending.
    fs::remove(dir + "bookmark.dat");
}

TEST(ExportCommandTest, TheOcrEngineGivesThePdfItsTextLayer) {
    StartedWorkspace w("exportocr");
    ocr::FakeOcr* engine = nullptr;
    ASSERT_TRUE(w.Start(WithFakeOcr(&engine)));
    // Start has run the component factory by now; a null pointer would mean that the fake
    // recogniser was not used at all.
    ASSERT_NE(engine, nullptr);
    archive::TImageManager& manager = *w.ws->ImageManager();
    archive::TreeNode* file = manager.Tree().Selected();
    const std::string dir = manager.NodeDir(file, true) + "/";
    ASSERT_TRUE(indexing::testing::SaveG4Tiff(dir + "P0000001.tif", 850, 1100, 100, 0));
    w.form->SelectNode(file->Parent());
    w.form->SelectNode(file);
    // English in the image-processing settings reaches the recogniser.
    w.ws->FormImgProcSetting()->Settings().SetOcrLanguageIndex(1);

    ex::TFormExport* dialog = w.ws->FormExport();
    const std::string out = (w.base / "out").string();
    dialog->Options().C("edtExportPath").text = out;
    w.WhenModal<ex::TFormExport>([](ex::TFormExport* d) {
        // With an OCR engine the two-layer option is offered and on.
        auto* text = d->Control("chkTextPdf");
        // isVisibleTo asks whether the box would show once the dialog does, so the answer doesn't
        // depend on the dialog being on screen already.
        EXPECT_TRUE(text->isVisibleTo(d));
        EXPECT_TRUE(text->isEnabled());
        d->findChild<QPushButton*>("btn_Ok")->click();
    });
    w.form->Action("MN_FILE_EXPORT")->trigger();

    const std::string pdf = out + "/" + file->Text() + ".pdf";
    ASSERT_TRUE(fs::is_regular_file(pdf));
    EXPECT_EQ(engine->lastLanguage, ex::kOcrEnglish);
    EXPECT_EQ(indexing::testing::RunTool("qpdf --check '" + pdf + "'").status, 0);
    // pdftotext reads text and not pictures, so finding the word shows that the recogniser's
    // result went into the PDF.
    EXPECT_NE(indexing::testing::RunTool("pdftotext '" + pdf + "' -").out.find("Docketeer"), std::string::npos);
}

TEST(ExportCommandTest, AStoppedExportKeepsTheFilesWrittenWholeAndLeavesNoPartialPdf) {
    StartedWorkspace w("exportstop");
    ocr::FakeOcr* engine = nullptr;
    // With 30 ms a page, six pages take at least 180 ms. That leaves the 2 ms timer below ample
    // time to act while the second file is still being made.
    ASSERT_TRUE(w.Start(WithFakeOcr(&engine, 30)));
    archive::TImageManager& manager = *w.ws->ImageManager();
    const std::vector<archive::TreeNode*> files = ShowThreeFilesOfSixPages(w);
    ASSERT_EQ(manager.PageList().Count(), 18);
    archive::TreeNode* first = files[0];

    ex::TFormExport* dialog = w.ws->FormExport();
    const std::string out = (w.base / "out").string();
    dialog->Options().C("edtExportPath").text = out;
    const std::string firstPdf = out + "/" + first->Text() + ".pdf";
    bool stopped = false;
    QTimer tick;
    tick.setInterval(2);
    // The export runs inside the OK button's click(), so this fires only because events are
    // handled while pages are being exported. It does nothing until the first PDF exists under its
    // final name.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // Once the first file is in place, the stop button ends the export
        // inside the second file.
        if (stopped || !dialog->Running() || !fs::exists(firstPdf)) return;
        auto* stop = dialog->findChild<QPushButton*>("btn_Stop");
        ASSERT_TRUE(stop && stop->isVisible());
        // Set before the click, so that a tick arriving while click() is at work returns at once
        // and doesn't stop a second time.
        stopped = true;
        stop->click();
    });
    w.WhenModal<ex::TFormExport>([&](ex::TFormExport* d) {
        // Started before the click, because click() comes back only when the export has ended.
        tick.start();
        d->findChild<QPushButton*>("btn_Ok")->click();
    });
    w.form->Action("MN_FILE_EXPORT")->trigger();
    tick.stop();
    ASSERT_TRUE(stopped);

    // The first file whole, nothing of the second or third, no work file.
    EXPECT_EQ(FilesIn(out), std::vector<std::string>{first->Text() + ".pdf"});
    EXPECT_EQ(indexing::testing::RunTool("qpdf --check '" + firstPdf + "'").status, 0);
    // Six and not seven: this file has no bookmarks, so no contents page is put in front.
    EXPECT_EQ(indexing::testing::PdfInfoValue(firstPdf, "Pages"), "6");
    for (const auto& e : fs::directory_iterator(w.ws->Paths().TempDir()))
        EXPECT_EQ(e.path().filename().string().find("tmppdf"), std::string::npos) << e.path();
    // A single box, the report with the finished file: unlike Esc or closing, the stop button
    // doesn't ask first.
    ASSERT_EQ(w.ui.boxes.size(), 1u);
    EXPECT_NE(w.ui.boxes[0].text.find("导出已停止"), std::string::npos);
    EXPECT_NE(w.ui.boxes[0].text.find(firstPdf), std::string::npos);
    EXPECT_FALSE(dialog->isVisible());
}

// Esc and the dialog's close button during an export ask whether to stop:
// No lets the export finish, Yes ends it as the stop button does.
TEST(ExportCommandTest, EscOrClosingDuringAnExportAsksWhetherToStop) {
    StartedWorkspace w("exportask");
    ocr::FakeOcr* engine = nullptr;
    ASSERT_TRUE(w.Start(WithFakeOcr(&engine, 30)));
    const std::vector<archive::TreeNode*> files = ShowThreeFilesOfSixPages(w);
    ASSERT_EQ(w.ws->ImageManager()->PageList().Count(), 18);
    ex::TFormExport* dialog = w.ws->FormExport();
    // `how` picks the way of leaving the dialog; `stop` is both the answer given to the question
    // and the outcome expected.
    struct Case {
        const char* how;
        bool stop;
    };
    // All four cases use one dialog, and a stopped export is followed by one that must finish
    // ("Esc" yes, then "close" no), so a stop request left over from the earlier run would show.
    const Case cases[] = {{"Esc", false}, {"Esc", true}, {"close", false}, {"close", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.how) + (c.stop ? " yes" : " no"));
        // Each case has a folder of its own, such as "out_Esc_no". In a shared one the first PDF
        // of an earlier case would set off the timer too early and spoil the file lists.
        const std::string out = (w.base / ("out_" + std::string(c.how) + (c.stop ? "_yes" : "_no"))).string();
        dialog->Options().C("edtExportPath").text = out;
        const std::string firstPdf = out + "/" + files[0]->Text() + ".pdf";
        w.ui.boxes.clear();
        w.ui.answers = {c.stop};
        bool asked = false;
        QTimer tick;
        tick.setInterval(2);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            if (asked || !dialog->Running() || !fs::exists(firstPdf)) return;
            // Set before the question is raised, so later ticks, even those during the question,
            // don't ask again.
            asked = true;
            if (std::string(c.how) == "Esc") {
                // sendEvent delivers at once and doesn't take the event over, so a local object
                // will do and the question has been answered when the call returns.
                QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(dialog, &esc);
            } else {
                // QDialog passes close() on to reject(), so this way meets the same question as
                // Esc; the close is dropped as long as the dialog stays visible.
                dialog->close();
            }
            // Asked, and still open until the export has ended; the text
            // beside the bar says when it is stopping.
            EXPECT_TRUE(dialog->isVisible());
            const auto* jobText = dialog->findChild<QLabel*>("JobText");
            ASSERT_NE(jobText, nullptr);
            EXPECT_TRUE(jobText->isVisible());
            const QString text = jobText->text();
            // The bar keeps its plain percentage whatever the answer, since the stopping text
            // belongs to the label.
            EXPECT_EQ(dialog->findChild<QProgressBar*>("ProgressBar1")->format(), QString("%p%"));
            // Compares two truth values: after Yes the label must show the stopping text, and
            // after No it must show anything else.
            EXPECT_EQ(text == QString::fromUtf8("正在停止……"), c.stop) << text.toStdString();
        });
        w.WhenModal<ex::TFormExport>([&](ex::TFormExport* d) {
            tick.start();
            d->findChild<QPushButton*>("btn_Ok")->click();
        });
        w.form->Action("MN_FILE_EXPORT")->trigger();
        tick.stop();
        ASSERT_TRUE(asked);
        EXPECT_FALSE(dialog->isVisible());
        ASSERT_GE(w.ui.boxes.size(), 1u);
        EXPECT_EQ(w.ui.boxes[0].icon, common::MessageIcon::Question);
        if (c.stop) {
            EXPECT_EQ(FilesIn(out), std::vector<std::string>{files[0]->Text() + ".pdf"});
            // Two boxes in order: the question, then the report that the export was stopped.
            ASSERT_EQ(w.ui.boxes.size(), 2u);
            EXPECT_NE(w.ui.boxes[1].text.find("导出已停止"), std::string::npos);
        } else {
            std::vector<std::string> all = {files[0]->Text() + ".pdf", "B.pdf", "C.pdf"};
            // The first file's name comes from the tree, so its place among "B.pdf" and "C.pdf" is
            // not known here; FilesIn returns sorted names, and the expected list must match.
            std::sort(all.begin(), all.end());
            EXPECT_EQ(FilesIn(out), all);
            // Only the question: an export that runs to its end adds no message.
            EXPECT_EQ(w.ui.boxes.size(), 1u);
            // C is the last file, so its six pages show that the export went on to the end after
            // the No.
            EXPECT_EQ(indexing::testing::PdfInfoValue(out + "/C.pdf", "Pages"), "6");
        }
        // Checked for both answers, since a finished export has to clear its work files just as a
        // stopped one does.
        for (const auto& e : fs::directory_iterator(w.ws->Paths().TempDir()))
            EXPECT_EQ(e.path().filename().string().find("tmppdf"), std::string::npos) << e.path();
    }
}

}  // namespace
}  // namespace docketeer::workspace::exporting
