/*
 * Drives ExportOptions without a window: a test sets the state of a named control through C(),
 * calls the handler the dialog would call, and reads the states back. Setting a state runs no
 * handler, so the order of assignments and handler calls matters, and a result counts as that of
 * the last handler called. Choices() then turns the states into the values an export takes, and
 * SaveExportSettings() and LoadExportSettings() carry them through an INI file. Fresh objects
 * start as a multi-page PDF export, which is why the tests of single-page rules first switch the
 * type.
 */
#include "docketeer/indexing/export/export_options.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/testing/temp_dir.h"

namespace docketeer::indexing::exporter {
namespace {

using platform::testing::ReadText;
using platform::testing::TempDir;
using platform::testing::WriteText;

// The digit count is a least width, not a limit: 12345 with 4 digits keeps its five digits, since
// cutting it would give two pages one name. A count of 0 adds no zeros, and the value 0 still
// gives "0" rather than an empty string.
TEST(FormatSerialTest, ZeroPadsToTheDigitCount) {
    struct Case {
        int value, digits;
        const char* expected;
    };
    for (const Case& c : {Case{3, 4, "0003"}, Case{0, 0, "0"}, Case{12, 0, "12"}, Case{12345, 4, "12345"},
                          Case{7, 1, "7"}, Case{1, 8, "00000001"}}) {
        EXPECT_EQ(FormatSerial(c.value, c.digits), c.expected) << c.value << " " << c.digits;
    }
}

// One row per situation: what the export type (and the folder-structure and
// custom-name options) make of the controls.
TEST(ExportOptionsTest, TypeRulesDecisionTable) {
    struct Row {
        int type;
        bool exportDir, custom;
        bool shuqian, compress, fileTypes, perFileEnabled, perFileChecked, naming, prefix;
        int fileType;  // shown file type of every list (-1: kept)
    };
    // The third row shows the folder structure locking the per-file folder on (checked but
    // disabled); in the last row the same option has no such effect, because a multi-page type
    // unchecks it. A custom name likewise enables the prefix field for single pages alone.
    const std::vector<Row> rows = {
        // type        dir    custom | shuqian compress types  perFileEn perFileChk naming prefix  fileType
        {kSinglePages, false, false, false, true, true, true, true, true, false, -1},
        {kSinglePages, false, true, false, true, true, true, true, true, true, -1},
        {kSinglePages, true, false, false, true, true, false, true, true, false, -1},
        {kMultiPageTiff, false, true, false, true, false, false, false, false, false, kFileTiff},
        {kMultiPagePdf, false, false, true, false, false, false, false, false, false, kFilePdf},
        {kMultiPagePdf, true, true, true, false, false, false, false, false, false, kFilePdf},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE(i);
        ExportOptions o;
        // A new object stands on multi-page PDF with the naming controls disabled. Going through
        // single pages first enables them, so that the row's type has something to change.
        o.C("RGExportType").itemIndex = kSinglePages;
        o.RGExportTypeClick();
        // The two radio buttons are independent states here, so both are set, as a click in the
        // dialog would leave them.
        o.C("RBZDY").checked = r.custom;
        o.C("RBWJM").checked = !r.custom;
        o.RBZDYClick();
        // No handler is called for this box; RGExportTypeClick() below reads it, so it must be set
        // before that call.
        o.C("chkExportDir").checked = r.exportDir;
        o.C("RGExportType").itemIndex = r.type;
        o.RGExportTypeClick();
        EXPECT_EQ(o.C("chkShuqian").enabled, r.shuqian);
        EXPECT_EQ(o.C("CBFileType2").enabled, r.fileTypes);
        EXPECT_EQ(o.C("CBCompressType2").enabled, r.compress);
        EXPECT_EQ(o.C("chkCreateFilePath").enabled, r.perFileEnabled);
        EXPECT_EQ(o.C("chkCreateFilePath").checked, r.perFileChecked);
        for (const char* n : {"RBWJM", "RBZDY", "spinedtWS", "spinBegin"}) EXPECT_EQ(o.C(n).enabled, r.naming) << n;
        EXPECT_EQ(o.C("edtFileName").enabled, r.prefix);
        if (r.fileType >= 0) {
            for (const char* n : {"CBFileType2", "CBFileType8", "CBFileType24"})
                EXPECT_EQ(o.C(n).itemIndex, r.fileType);
        }
        // Without a per-file folder, pages are named by the file name.
        if (!r.perFileChecked) {
            EXPECT_TRUE(o.C("RBWJM").checked);
        }
    }
}

TEST(ExportOptionsTest, FileTypeDecidesTheCompressionList) {
    struct Row {
        int fileType;
        bool enabled;
        int index1, index8, index24;  // -1: not checked
        const char* editText;
    };
    for (const Row& r : {Row{kFileTiff, true, 1, 2, 3, ""}, Row{kFileBmp, false, 0, 0, 0, ""},
                         Row{kFileJpg, false, -1, -1, -1, "JPEG"}, Row{kFilePdf, false, -1, -1, -1, "默认"}}) {
        SCOPED_TRACE(r.fileType);
        ExportOptions o;
        o.C("RGExportType").itemIndex = kSinglePages;
        o.RGExportTypeClick();
        const char* types[] = {"CBFileType2", "CBFileType8", "CBFileType24"};
        const char* lists[] = {"CBCompressType2", "CBCompressType8", "CBCompressType24"};
        const int want[] = {r.index1, r.index8, r.index24};
        for (int d = 0; d < 3; ++d) {
            // Starting from entry 0 makes the 1, 2 and 3 expected for TIFF the work of the
            // handler, not the defaults left standing.
            o.C(lists[d]).itemIndex = 0;
            o.C(types[d]).itemIndex = r.fileType;
            // The cast relies on DepthList counting 0, 1, 2 in the order of the two name arrays:
            // 1, 8 and 24 bits.
            o.CBFileTypeChange(static_cast<DepthList>(d));
            EXPECT_EQ(o.C(lists[d]).enabled, r.enabled);
            EXPECT_EQ(o.C(lists[d]).editText, r.editText);
            if (want[d] >= 0) {
                EXPECT_EQ(o.C(lists[d]).itemIndex, want[d]);
            }
        }
    }
    // Switching to a multi-page type and back keeps the forced file type.
    ExportOptions o;
    o.C("RGExportType").itemIndex = kMultiPagePdf;
    o.RGExportTypeClick();
    o.C("RGExportType").itemIndex = kSinglePages;
    o.RGExportTypeClick();
    EXPECT_EQ(o.C("CBFileType8").itemIndex, kFilePdf);
    EXPECT_TRUE(o.C("CBFileType8").enabled);
}

TEST(ExportOptionsTest, ShowAndChoices) {
    ExportOptions o;
    o.FormShow({true, false, "类型/文件夹", true});
    EXPECT_TRUE(o.C("chkTextPdf").visible);
    EXPECT_FALSE(o.C("chkTextPdf").enabled);
    EXPECT_EQ(o.lblExporttype, "导出文件夹");
    EXPECT_EQ(o.C("edtSourceFiles").text, "类型/文件夹");
    EXPECT_FALSE(o.btnOkEnabled);
    o.FolderChosen("/out");
    EXPECT_TRUE(o.btnOkEnabled);
    o.FormShow({false, true, "a/b/c", false});
    EXPECT_FALSE(o.C("chkTextPdf").visible);
    EXPECT_EQ(o.lblExporttype, "导出文件");
    // The folder chosen after the first showing still counts at the second, so OK stays enabled
    // without a new choice.
    EXPECT_TRUE(o.btnOkEnabled);

    o.C("chkMaxFileSize").checked = true;
    o.chkMaxFileSizeClick();
    EXPECT_TRUE(o.C("SpinMaxFileSize").enabled);
    o.C("SpinMaxFileSize").value = 5000;
    ExportChoices c = o.Choices(9);
    // 5000 MB is 5000 * 1024 * 1024 = 5242880000 bytes, more than a 32-bit int holds, so the
    // product has to be formed in 64 bits.
    EXPECT_EQ(c.maxFileSize, 5242880000LL);
    EXPECT_EQ(c.ocrLanguage, 9);
    o.C("chkTextPdf").checked = false;
    o.C("chkMaxFileSize").checked = false;
    c = o.Choices(9);
    // Unchecking the boxes gives the values that switch the features off in ExportPdf(): a
    // language below 1 means no text layer, a size of 0 means no limit.
    EXPECT_EQ(c.ocrLanguage, -1);
    EXPECT_EQ(c.maxFileSize, 0);
    // This is a compression code and not the list position: the 1-bit list stands at its default
    // entry 1, and that entry yields 4.
    EXPECT_EQ(c.compression[kDepth1], 4);
}

TEST(ExportOptionsTest, PrefixCheck) {
    ExportOptions o;
    o.C("edtFileName").enabled = true;
    for (const char* bad : {"a?b", "a\\b", "x/y", "c:", "*", "<", ">", "|"}) {
        o.C("edtFileName").text = bad;
        EXPECT_FALSE(o.PrefixValid()) << bad;
    }
    for (const char* good : {"", "Img", "页 面"}) {
        o.C("edtFileName").text = good;
        EXPECT_TRUE(o.PrefixValid()) << good;
    }
    // A prefix that was refused above passes once its field is disabled, because it then takes no
    // part in the file names.
    o.C("edtFileName").text = "a?b";
    o.C("edtFileName").enabled = false;
    EXPECT_TRUE(o.PrefixValid());
}

// Compared byte for byte, so section order, key order and the plain \n line ends are part of the
// format. A control appears under [Enabled] and again in the sections for the kinds of state it
// has.
constexpr const char* kDefaultIni =
    "[Enabled]\n"
    "RGIndex=1\nedtSourceFiles=1\nedtExportPath=1\nchkExportDir=1\nRGExportType=1\nCBCompressType2=1\n"
    "CBCompressType24=1\nCBCompressType8=1\nCBFileType2=1\nCBFileType8=1\nCBFileType24=1\nedtFileName=0\n"
    "RBZDY=0\nRBWJM=0\nspinBegin=1\nspinedtWS=1\nchkCreateFilePath=1\nchkShuqian=0\nchkTextPdf=1\n"
    "SpinMaxFileSize=0\nchkMaxFileSize=1\n"
    "[ItemIndex]\n"
    "RGIndex=0\nRGExportType=2\nCBCompressType2=1\nCBCompressType24=3\nCBCompressType8=3\nCBFileType2=0\n"
    "CBFileType8=0\nCBFileType24=0\n"
    "[Text]\n"
    "edtSourceFiles=\nedtExportPath=\nedtFileName=Img\n"
    "[Checked]\n"
    "chkExportDir=0\nRBZDY=0\nRBWJM=1\nchkCreateFilePath=1\nchkShuqian=1\nchkTextPdf=1\nchkMaxFileSize=0\n"
    "[Value]\n"
    "spinBegin=1\nspinedtWS=4\nSpinMaxFileSize=4\n";

TEST(ExportOptionsTest, ExportIniGoldenFileAndRoundTrip) {
    TempDir dir("exportini");
    const std::string path = dir.path + "Export.ini";
    ExportOptions o;
    ASSERT_TRUE(o.SaveExportSettings(path));
    EXPECT_EQ(ReadText(path), kDefaultIni);

    o.C("edtExportPath").text = "/home/op/导出";
    o.C("RGIndex").itemIndex = kIndexXml;
    o.C("spinedtWS").value = 0;
    o.C("chkExportDir").checked = true;
    // The enabled flag is set directly, against its default of 0, to show that [Enabled] is read
    // back and not worked out from the other controls.
    o.C("SpinMaxFileSize").enabled = true;
    ASSERT_TRUE(o.SaveExportSettings(path));
    ExportOptions back;
    ASSERT_TRUE(back.LoadExportSettings(path));
    // The controls are paired by position, which holds because both objects list them in the same
    // order.
    for (size_t i = 0; i < o.Controls().size(); ++i) {
        const ControlState &a = o.Controls()[i], &b = back.Controls()[i];
        SCOPED_TRACE(a.name);
        EXPECT_EQ(a.enabled, b.enabled);
        EXPECT_EQ(a.checked, b.checked);
        EXPECT_EQ(a.itemIndex, b.itemIndex);
        EXPECT_EQ(a.text, b.text);
        EXPECT_EQ(a.value, b.value);
    }
}

TEST(ExportOptionsTest, ReadingKeepsDefaultsForMissingAndOutOfRangeValues) {
    TempDir dir("exportini");
    const std::string path = dir.path + "Export.ini";
    WriteText(path,
              "[Checked]\nchkExportDir=2\nchkTextPdf=0\n[ItemIndex]\nRGExportType=7\nRGIndex=1\n"
              "[Value]\nspinedtWS=300\nspinBegin=abc\nSpinMaxFileSize=20\n");
    ExportOptions o;
    ASSERT_TRUE(o.LoadExportSettings(path));
    EXPECT_TRUE(o.C("chkExportDir").checked);  // anything but 0
    EXPECT_FALSE(o.C("chkTextPdf").checked);
    EXPECT_EQ(o.C("RGExportType").itemIndex, kMultiPagePdf);  // 7 is no item
    EXPECT_EQ(o.C("RGIndex").itemIndex, kIndexText);
    // An out-of-range number is dropped, not clamped: 300 gives the default 4 and not the highest
    // allowed value. Text that is no number, as for spinBegin, is treated the same way.
    EXPECT_EQ(o.C("spinedtWS").value, 4);
    EXPECT_EQ(o.C("spinBegin").value, 1);
    EXPECT_EQ(o.C("SpinMaxFileSize").value, 20);
    // A missing file changes nothing and is no error.
    ExportOptions fresh;
    EXPECT_TRUE(fresh.LoadExportSettings(dir.path + "none.ini"));
    EXPECT_EQ(fresh.C("RGExportType").itemIndex, kMultiPagePdf);
}

}  // namespace
}  // namespace docketeer::indexing::exporter
