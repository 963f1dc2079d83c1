/*
 * Drives the export dialog and the warning form through their real widgets and checks what they
 * show and write. The first test gives the dialog an in-memory archive with one generated TIFF
 * page, a PDF exporter and a recording message sink, clicks through the export types and runs an
 * export. It then lets the dialog go out of scope and reads the stored options back from the ini
 * file. The second test checks the text built from a list of two files. Each test creates its
 * QApplication first, so that it outlives every widget.
 */
#include "docketeer/workspace/exporting/export_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>

#include "docketeer/indexing/pdf/pdf_document.h"
#include "docketeer/indexing/pdf/testing/page_files.h"
#include "platform/testing/temp_dir.h"

namespace docketeer::indexing::exporter {
namespace {

namespace fs = std::filesystem;

// Answers from the two public members the test fills in. Page does no range check, so an item must
// be below PageCount(); captions and index values are empty.
class OneFileArchive : public ExportArchive {
public:
    std::vector<ExportPage> pages;
    std::string root;
    int PageCount() const override { return static_cast<int>(pages.size()); }
    ExportPage Page(int item) const override { return pages[static_cast<size_t>(item)]; }
    std::vector<std::string> FieldCaptions() override { return {}; }
    std::vector<std::string> IndexValues(int) override { return {}; }
    std::string ArchiveRoot() const override { return root; }
    std::string FolderDir() const override { return "T/F"; }
};

// QApplication keeps references to argc and argv, so they are globals that outlive it.
int argc = 1;
char arg0[] = "test";
char* argv[] = {arg0, nullptr};

TEST(ExportDialogTest, WidgetsFollowTheRulesAndTheExportRuns) {
    QApplication app(argc, argv);
    platform::testing::TempDir dir("exportdlg");
    const std::string ini = dir.path + "Export.ini";
    OneFileArchive archive;
    archive.root = dir.path + "archive/";
    const std::string page = archive.root + "images/T/F/A/P0000001.tif";
    fs::create_directories(fs::path(page).parent_path());
    // A fatal check: without the source page on disk the export further down has nothing to read.
    ASSERT_TRUE(testing::SaveG4Tiff(page, 200, 100, 100, 0));
    archive.pages = {{"A", 0, 1, page}};
    pdf::StreamingPdfApi api;
    PdfExporter pdf(api, nullptr);
    common::RecordingMessageSink ui;
    {
        // The form sits in an inner block because its destruction must come before the ini file is
        // read again.
        TFormExport form(ini);
        EXPECT_EQ(form.windowTitle().toStdString(), "文件导出");
        form.SetServices({&archive, &pdf, &ui,
                          [&](const std::string& title) {
                              EXPECT_EQ(title, "选择目录");
                              return dir.path + "out";
                          },
                          [] { return 9; }});
        form.Prepare({true, true, "T/F/A", false});
        auto* ok = static_cast<QPushButton*>(form.findChild<QPushButton*>("btn_Ok"));
        ASSERT_NE(ok, nullptr);
        // OK is disabled while no target directory has been picked; the click on SpeedButton1
        // below runs the picker and enables it.
        EXPECT_FALSE(ok->isEnabled());
        EXPECT_EQ(form.findChild<QLabel*>("lblExporttype")->text().toStdString(), "导出文件");
        // PDF by default: the file types show "PDF文件" and are locked.
        auto* type8 = static_cast<QComboBox*>(form.Control("CBFileType8"));
        EXPECT_EQ(type8->currentText().toStdString(), "PDF文件");
        EXPECT_FALSE(type8->isEnabled());
        // Single pages: a click on the radio button goes through the rules.
        auto* group = form.Control("RGExportType")->findChild<QButtonGroup*>();
        group->button(kSinglePages)->click();
        EXPECT_EQ(form.Options().C("RGExportType").itemIndex, kSinglePages);
        EXPECT_TRUE(type8->isEnabled());
        EXPECT_TRUE(static_cast<QCheckBox*>(form.Control("chkCreateFilePath"))->isChecked());
        static_cast<QRadioButton*>(form.Control("RBZDY"))->click();
        EXPECT_TRUE(form.Control("edtFileName")->isEnabled());
        // Back to multi-page TIFF and export.
        group->button(kMultiPageTiff)->click();
        form.findChild<QPushButton*>("SpeedButton1")->click();
        EXPECT_TRUE(ok->isEnabled());
        ok->click();
        // click() runs the export before it returns, so the sink, the dialog result and the files
        // can be checked at once.
        EXPECT_TRUE(ui.boxes.empty());
        EXPECT_EQ(form.result(), QDialog::Accepted);
        // Fatal on a mismatch, because the next line reads element 0.
        ASSERT_EQ(form.FExportedFiles().size(), 1u);
        EXPECT_EQ(form.FExportedFiles()[0], dir.path + "out/A.tif");
        EXPECT_TRUE(fs::is_regular_file(dir.path + "out/A.tif"));
    }
    // The options were stored when the form went away.
    ExportOptions back;
    ASSERT_TRUE(back.LoadExportSettings(ini));
    EXPECT_EQ(back.C("RGExportType").itemIndex, kMultiPageTiff);
    EXPECT_EQ(back.C("edtExportPath").text, dir.path + "out");
}

TEST(ExportDialogTest, WarnFormListsTheFiles) {
    QApplication app(argc, argv);
    TfrmExportWarn warn({"/a/x.pdf", "/a/y.pdf"});
    EXPECT_EQ(warn.Label1->text().toStdString(), "共有2个文件大小超过限制。");
    // Each path ends with a newline, the last one included.
    EXPECT_EQ(warn.Memo1->toPlainText().toStdString(), "/a/x.pdf\n/a/y.pdf\n");
}

}  // namespace
}  // namespace docketeer::indexing::exporter
