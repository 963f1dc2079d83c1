/*
 * Runs whole exports of a made-up archive with real page images, the real PDF writer and a real
 * directory tree, then checks the outcome, the messages and what lies on disk. AddFile() writes
 * and registers pages, Choices() gives the settings, and Run() builds a new ExportRun over the
 * fixture's shared archive, message sink and progress. Output is normally made under the archive's
 * temp folder and then put in place under out(), so many tests look at both. Failures are arranged
 * on the file system (a folder at a target's name, a file in place of temp/, a link to /dev/full)
 * or by file steps that fail or go dead.
 */
#include "docketeer/indexing/export/export_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <thread>

#include "docketeer/indexing/pdf/pdf_document.h"
#include "docketeer/indexing/pdf/testing/page_files.h"
#include "platform/codepage/codepage.h"
#include "platform/fs/testing/failing_steps.h"
#include "platform/fs/testing/writing_threads.h"
#include "platform/testing/temp_dir.h"
#include "platform/xml/xml_document.h"

namespace docketeer::indexing::exporter {
namespace {

namespace fs = std::filesystem;
using platform::testing::Listing;
using platform::testing::ReadText;
using platform::testing::TempDir;
using platform::testing::WriteText;

// Stands in for the archive with plain members that a test fills before the run. Pages are one
// flat list in export order; the name, index and id carried by a page tell which file it belongs
// to.
class FakeArchive : public ExportArchive {
public:
    std::vector<ExportPage> pages;
    std::vector<std::string> captions;
    std::map<int, std::vector<std::string>> values;
    std::string root;
    std::string folderDir = "类型/文件夹";
    int PageCount() const override { return static_cast<int>(pages.size()); }
    // No range check: `item` must lie in 0..PageCount()-1.
    ExportPage Page(int item) const override { return pages[static_cast<size_t>(item)]; }
    std::vector<std::string> FieldCaptions() override { return captions; }
    // operator[] gives an empty list for an id without values, so tests that write no index need
    // not fill the map.
    std::vector<std::string> IndexValues(int fileId) override { return values[fileId]; }
    std::string ArchiveRoot() const override { return root; }
    std::string FolderDir() const override { return folderDir; }
};

// Reset() takes a new maximum but leaves `steps` alone, so the count runs on over several exports
// with one object. A test that loops over cases and checks the count has to set it to 0 itself.
struct CountingProgress : pages::Progress {
    void Reset(int m) override { maximum = m; }
    void SetMaximum(int m) override { maximum = m; }
    void Step() override { ++steps; }
    void Show() override { shown = true; }
    void Hide() override { shown = false; }
    int maximum = 0, steps = 0;
    bool shown = false;
};

// Asks the export to stop once `after` pages were written.
struct StopAfter : CountingProgress {
    explicit StopAfter(int n) : after(n) {}
    // Compares with the steps counted so far. With files of three pages and `after` = 4, the
    // answer turns true after the first page of the second file, and it stays true from then on.
    bool StopRequested() const override { return steps >= after; }
    int after;
};

class ExportRunTest : public ::testing::Test {
protected:
    // Declared first and so destroyed last: the directory outlives the other members that work in
    // it.
    TempDir dir{"exportrun"};
    FakeArchive archive;
    // Must stand before `pdf`, which keeps a reference to it.
    pdf::StreamingPdfApi api;
    // Without an OCR source no text layer is written, so page counts and sizes depend on the
    // images alone.
    PdfExporter pdf{api, nullptr};
    common::RecordingMessageSink ui;
    CountingProgress progress;
    std::string out() const { return dir.path + "out"; }

    // The root ends in a slash because paths are formed by appending "images/..." or "temp" to it;
    // out() has none, which Rel() allows for.
    void SetUp() override { archive.root = dir.path + "archive/"; }

    /// Adds `n` pages of `bits` to file `name` (id and index given).
    void AddFile(const std::string& name, int index, int id, int n, int bits, const char* ext = ".tif",
                 int width = 200) {
        for (int p = 1; p <= n; ++p) {
            char page[16];
            // The letter, seven digits and the closing zero take 9 of the 16 bytes; page 12
            // becomes "P0000012".
            std::snprintf(page, sizeof page, "P%07d", p);
            const std::string path = archive.root + "images/T/F/" + name + "/" + page + ext;
            fs::create_directories(fs::path(path).parent_path());
            // A failed ASSERT leaves this helper, not the test that called it; the page is then
            // not registered and the test goes on with fewer pages.
            ASSERT_TRUE(testing::SavePage(path, width, 150, bits, 200, static_cast<uint32_t>(p)));
            archive.pages.push_back({name, index, id, path});
        }
    }
    // Settings that suit `type` and need no index, folder structure or size limit; tests change
    // single fields from here. The compression codes are libtiff's own: 4 is CCITT Group 4 for
    // 1-bit pages, 5 is LZW for the deeper ones.
    ExportChoices Choices(int type) const {
        ExportChoices c;
        c.exportPath = out();
        c.exportType = type;
        c.fileType[0] = c.fileType[1] = c.fileType[2] = type == kMultiPagePdf ? kFilePdf : kFileTiff;
        c.compression[kDepth1] = 4;
        c.compression[kDepth8] = 5;
        c.compression[kDepth24] = 5;
        return c;
    }
    ExportOutcome Run(const ExportChoices& c, bool prefixValid = true) {
        // The ExportRun lives for one call, but `ui` and `progress` are the fixture's, so message
        // boxes and steps add up over repeated runs in one test.
        return ExportRun(archive, pdf, ui, &progress).Run(c, prefixValid);
    }
    /// Runs the export on file steps dead from step `dead` on, as a kill
    /// there would leave it; true when it ran to its end.
    bool RunKilledAt(int dead, const ExportChoices& c) {
        // The output is emptied so that each killed run starts from the same export folder. The
        // temp folder is left as it is, which lets a test look at what the kill left there.
        fs::remove_all(out());
        platform::fs::testing::CountingSteps steps;
        steps.deadFrom = dead;
        ExportRun(archive, pdf, ui, &progress, steps).Run(c, true);
        // A run with fewer steps than `dead` never reaches the dead point. Callers raise `dead`
        // from 1 until this is true and so cover each step without knowing how many there are.
        return !steps.Dead();
    }
    /// The hidden work files under the export folder, or under `dir`.
    std::vector<fs::path> WorkFilesLeft(std::string dir = {}) const {
        std::vector<fs::path> found;
        if (dir.empty()) dir = out();
        std::error_code ec;
        // A run killed early may not have made the folder yet, and the directory iterator would
        // throw on a missing one.
        if (!fs::exists(dir, ec)) return found;
        for (const auto& e : fs::recursive_directory_iterator(dir))
            if (platform::fs::IsPendingName(e.path().filename().string())) found.push_back(e.path());
        return found;
    }
    std::vector<std::string> Rel(const std::vector<std::string>& paths) const {
        std::vector<std::string> r;
        // The 1 skips the slash after out(); the paths must therefore lie under the export folder.
        for (const std::string& p : paths) r.push_back(p.substr(out().size() + 1));
        return r;
    }
};

/// The Latin words of a message once its paths and the system's reasons
/// (strerror) are taken out: the words of ours that are not Chinese.
std::string OurLatinWords(std::string m) {
    std::vector<std::string> reasons;
    for (int e = 1; e < 134; ++e) reasons.push_back(std::strerror(e));
    // Longest first, because one reason can begin another: taking "No such device" out of "No such
    // device or address" would leave "or address" behind as if it were ours.
    std::sort(reasons.begin(), reasons.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& r : reasons)
        for (size_t at; (at = m.find(r)) != std::string::npos;) m.erase(at, r.size());
    // Paths go after the reasons. The other way round, "Input/output error" would lose "/output",
    // no longer match its reason and leave Latin words over. A path ends at white space or at the
    // Chinese punctuation the messages put around it.
    m = std::regex_replace(m, std::regex("/[^\\s：“”，]*"), "");
    std::string words;
    const std::regex latin("[A-Za-z]+");
    for (std::sregex_iterator it(m.begin(), m.end(), latin), end; it != end; ++it) words += it->str() + " ";
    return words;
}

/// The pid of a process that has ended: that of a killed export.
pid_t GonePid() {
    const pid_t pid = fork();
    // _exit() ends the child without running the exit handlers or flushing the buffers it shares
    // with the test process.
    if (pid == 0) _exit(0);
    // Without the wait the child would stay a zombie, whose pid still counts as an existing
    // process. When fork() fails the caller gets -1 and has to check for it.
    if (pid > 0) waitpid(pid, nullptr, 0);
    return pid;
}

// Gives -1 for a file that is missing or no TIFF, which matches no expected page count. The
// compression read is that of the first page, since opening makes that directory current and
// counting does not move it.
int TiffPages(const std::string& path, uint16_t* compression = nullptr) {
    TIFF* t = TIFFOpen(path.c_str(), "r");
    if (!t) return -1;
    const int n = TIFFNumberOfDirectories(t);
    if (compression) TIFFGetField(t, TIFFTAG_COMPRESSION, compression);
    TIFFClose(t);
    return n;
}

// Numbering starts again at `begin` for each file: with begin 9 and no padding, A gets 9 and 10
// and B gets 9 again. Names from the file name put an underscore before the number; a custom
// prefix is joined directly, so an empty one leaves bare numbers such as 00.
TEST_F(ExportRunTest, SinglePageNamesTable) {
    AddFile("A", 0, 1, 2, 1);
    AddFile("B", 1, 2, 1, 24, ".jpg");
    struct Case {
        bool perFile, custom;
        std::string prefix;
        int digits, begin;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {true, true, "Img", 4, 1, {"A/Img0001.tif", "A/Img0002.tif", "B/Img0001.tif"}},
        {true, false, "", 4, 1, {"A/A_0001.tif", "A/A_0002.tif", "B/B_0001.tif"}},
        {false, false, "", 4, 1, {"A_0001.tif", "A_0002.tif", "B_0001.tif"}},
        {false, false, "", 0, 9, {"A_9.tif", "A_10.tif", "B_9.tif"}},
        {true, true, "", 2, 0, {"A/00.tif", "A/01.tif", "B/00.tif"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected[0]);
        fs::remove_all(out());
        // CountingProgress does not clear its count, and each case expects exactly the three pages
        // of its own run.
        progress.steps = 0;
        ExportChoices ch = Choices(kSinglePages);
        ch.createFilePath = c.perFile;
        ch.customPrefix = c.custom;
        ch.prefix = c.prefix;
        ch.digits = c.digits;
        ch.begin = c.begin;
        const ExportOutcome o = Run(ch);
        EXPECT_TRUE(o.started);
        EXPECT_TRUE(o.failures.empty()) << ExportRun::FailureMessage(o);
        EXPECT_EQ(Rel(o.exportedFiles), c.expected);
        for (const std::string& f : o.exportedFiles) EXPECT_TRUE(fs::is_regular_file(f)) << f;
        EXPECT_EQ(progress.steps, 3);
        EXPECT_EQ(progress.maximum, 3);
        EXPECT_FALSE(progress.shown);
    }
}

// The type is chosen page by page from the depth of the image, not from the type of the source
// file: the 1-bit TIFF becomes a BMP and the 24-bit JPEG a PDF within one export.
TEST_F(ExportRunTest, SinglePageFileTypesByDepth) {
    AddFile("A", 0, 1, 1, 1);
    AddFile("B", 1, 2, 1, 8, ".jpg");
    AddFile("C", 2, 3, 1, 24, ".jpg");
    ExportChoices ch = Choices(kSinglePages);
    ch.createFilePath = false;
    ch.fileType[kDepth1] = kFileBmp;
    ch.fileType[kDepth8] = kFileJpg;
    ch.fileType[kDepth24] = kFilePdf;
    const ExportOutcome o = Run(ch);
    EXPECT_EQ(Rel(o.exportedFiles), (std::vector<std::string>{"A_0001.bmp", "B_0001.jpg", "C_0001.pdf"}));
    // qpdf returns 0 only when it finds neither errors nor warnings.
    EXPECT_EQ(testing::RunTool("qpdf --check '" + out() + "/C_0001.pdf'").status, 0);
    // Work files stay in the archive's temp folder and are gone afterwards.
    EXPECT_EQ(Listing(out()), (std::vector<std::string>{"A_0001.bmp", "B_0001.jpg", "C_0001.pdf"}));
    EXPECT_TRUE(Listing(archive.root + "temp").empty());
}

// Single pages are read and encoded on worker threads; the calling thread
// (the dialog's) only puts each finished file in place, in page order.
TEST_F(ExportRunTest, SinglePagesAreEncodedOffTheCallingThread) {
    AddFile("A", 0, 1, 4, 24, ".jpg");
    AddFile("B", 1, 2, 3, 1);
    ExportChoices ch = Choices(kSinglePages);
    ch.fileType[kDepth24] = kFileJpg;
    platform::fs::testing::WritingThreads steps;
    const ExportOutcome o = ExportRun(archive, pdf, ui, &progress, steps).Run(ch, true);
    EXPECT_TRUE(o.failures.empty()) << ExportRun::FailureMessage(o);
    EXPECT_EQ(Rel(o.exportedFiles),
              (std::vector<std::string>{"A/A_0001.jpg", "A/A_0002.jpg", "A/A_0003.jpg", "A/A_0004.jpg", "B/B_0001.tif",
                                        "B/B_0002.tif", "B/B_0003.tif"}));
    EXPECT_EQ(progress.steps, 7);
    // Checked first because the next line would also hold for an empty set, that is, if no writing
    // had been recorded at all.
    EXPECT_FALSE(steps.Threads().empty());
    EXPECT_EQ(steps.Threads().count(std::this_thread::get_id()), 0u);
}

TEST_F(ExportRunTest, MultiPageTiffOnePerFileReadBack) {
    AddFile("A", 0, 1, 3, 1);
    AddFile("B", 1, 2, 2, 24, ".jpg");
    const ExportOutcome o = Run(Choices(kMultiPageTiff));
    EXPECT_TRUE(o.failures.empty()) << ExportRun::FailureMessage(o);
    EXPECT_EQ(Rel(o.exportedFiles), (std::vector<std::string>{"A.tif", "B.tif"}));
    uint16_t comp = 0;
    EXPECT_EQ(TiffPages(out() + "/A.tif", &comp), 3);
    // Shows that the code chosen per depth reaches the file: code 4 for the 1-bit pages of A, code
    // 5 for the 24-bit pages of B.
    EXPECT_EQ(comp, COMPRESSION_CCITTFAX4);
    EXPECT_EQ(TiffPages(out() + "/B.tif", &comp), 2);
    EXPECT_EQ(comp, COMPRESSION_LZW);
    EXPECT_TRUE(o.overLimit.empty());
}

TEST_F(ExportRunTest, MultiPageTiffSplitsByTheEstimate) {
    // Each page file counts 11 times its size with LZW: a limit of 15 page
    // files' worth holds the first page and one more.
    AddFile("A", 0, 1, 5, 24, ".jpg");
    AddFile("B", 1, 2, 1, 24, ".jpg");
    const int64_t pageBytes = static_cast<int64_t>(fs::file_size(archive.pages[0].pagePath));
    ExportChoices ch = Choices(kMultiPageTiff);
    ch.maxFileSize = pageBytes * 15;
    const ExportOutcome o = Run(ch);
    EXPECT_TRUE(o.failures.empty()) << ExportRun::FailureMessage(o);
    // At least two parts of A and the one file of B. It is an ASSERT because the loop below counts
    // on B being the last entry.
    ASSERT_GE(o.exportedFiles.size(), 3u);
    EXPECT_EQ(Rel(o.exportedFiles)[0], "A.part1.tif");
    EXPECT_EQ(Rel(o.exportedFiles).back(), "B.tif");
    int pages = 0;
    // Stops before the last entry, which is B. B fits the limit in one piece and so carries no
    // part number.
    for (size_t k = 0; k + 1 < o.exportedFiles.size(); ++k) {
        EXPECT_EQ(Rel(o.exportedFiles)[k], "A.part" + std::to_string(k + 1) + ".tif");
        const int n = TiffPages(o.exportedFiles[k]);
        EXPECT_GE(n, 1);
        pages += n;
    }
    // The parts together hold A's five pages, so none is lost or written twice where one part ends
    // and the next begins.
    EXPECT_EQ(pages, 5);
    EXPECT_FALSE(fs::exists(out() + "/A.tif"));
}

TEST_F(ExportRunTest, MultiPagePdfWithPartsAndFinalNames) {
    AddFile("A", 0, 1, 4, 24, ".jpg", 400);
    AddFile("B", 1, 2, 2, 1);
    // Stale work files of an earlier run are never handed on.
    WriteText(archive.root + "temp/tmppdf2.pdf", "stale");
    const int64_t pageBytes = static_cast<int64_t>(fs::file_size(archive.pages[0].pagePath));
    ExportChoices ch = Choices(kMultiPagePdf);
    // Two and a half page files: two pages fit, a third would pass the limit, so A's four pages
    // fall into two parts of two. Multiplying before dividing keeps the half that 5 / 2 in
    // integers would drop.
    ch.maxFileSize = pageBytes * 5 / 2;
    const ExportOutcome o = Run(ch);
    EXPECT_TRUE(o.failures.empty()) << ExportRun::FailureMessage(o);
    EXPECT_EQ(Rel(o.exportedFiles), (std::vector<std::string>{"A.part1.pdf", "A.part2.pdf", "B.pdf"}));
    for (const std::string& f : o.exportedFiles) {
        EXPECT_EQ(testing::RunTool("qpdf --check '" + f + "'").status, 0) << f;
        EXPECT_EQ(testing::PdfInfoValue(f, "Pages"), "2") << f;
    }
    EXPECT_EQ(progress.steps, 6);
    EXPECT_EQ(Listing(out()), (std::vector<std::string>{"A.part1.pdf", "A.part2.pdf", "B.pdf"}));
}

TEST_F(ExportRunTest, IndexTextGoldenBytes) {
    AddFile("甲", 0, 1, 1, 1);
    // The index 2 shows that the serial number comes from the file's place in the archive plus one
    // (0003), not from its place in this export.
    AddFile("乙", 2, 2, 1, 1);
    archive.captions = {"案卷号", "备注"};
    archive.values[1] = {"A-1", "有,逗号"};
    archive.values[2] = {"B-2", ""};
    ExportChoices ch = Choices(kMultiPageTiff);
    ch.index = kIndexText;
    ch.exportDir = true;
    const ExportOutcome o = Run(ch);
    EXPECT_TRUE(o.failures.empty()) << ExportRun::FailureMessage(o);
    const std::string want =
        platform::codepage::Utf8ToGbk("文件名称,文件序号,案卷号,备注\r\n甲,0001,A-1,有,逗号\r\n乙,0003,B-2,\r\n");
    EXPECT_EQ(ReadText(out() + "/类型/文件夹/Index.txt"), want);
    EXPECT_EQ(Rel(o.exportedFiles), (std::vector<std::string>{"类型/文件夹/甲.tif", "类型/文件夹/乙.tif"}));
}

// Both runs write into the same folder, since the two index files have different names. An empty
// export is still a finished one: it leaves a header line or an empty root element, and the index
// file is not counted among the exported files.
TEST_F(ExportRunTest, EmptyPageListWritesOnlyTheIndexFrame) {
    archive.captions = {"号"};
    for (int kind : {kIndexText, kIndexXml}) {
        ExportChoices ch = Choices(kSinglePages);
        ch.index = kind;
        const ExportOutcome o = Run(ch);
        EXPECT_TRUE(o.exportedFiles.empty());
    }
    EXPECT_EQ(ReadText(out() + "/Index.txt"), platform::codepage::Utf8ToGbk("文件名称,文件序号,号\r\n"));
    const auto doc = platform::xml::Document::Load(out() + "/Index.xml");
    EXPECT_EQ(doc.Root().Name(), "Index");
    EXPECT_TRUE(doc.Root().Children().empty());
}

TEST_F(ExportRunTest, IndexXmlStructureAndCaptionsThatAreNoNames) {
    AddFile("甲", 0, 1, 1, 1);
    // Only the first caption can be an XML element name: the second starts with a digit and the
    // third has a space. Those two become 字段 elements with the caption in the 名称 attribute, so the
    // caption survives unchanged.
    archive.captions = {"案卷号", "1st field", "a b"};
    // The angle brackets have to be escaped on writing and come back as the same text when the
    // document is loaded.
    archive.values[1] = {"A<1>", "x", "y"};
    ExportChoices ch = Choices(kMultiPageTiff);
    ch.index = kIndexXml;
    Run(ch);
    const std::string bytes = ReadText(out() + "/Index.xml");
    EXPECT_NE(bytes.find("encoding=\"UTF-8\""), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("standalone=\"no\""), std::string::npos) << bytes;
    const auto doc = platform::xml::Document::Load(out() + "/Index.xml");
    const auto files = doc.Root().Children();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].Name(), "文件");
    EXPECT_EQ(files[0].AttrOr("名称"), "甲");
    EXPECT_EQ(files[0].AttrOr("序号"), "0001");
    const auto fields = files[0].Children();
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0].Name(), "案卷号");
    EXPECT_EQ(fields[0].Text(), "A<1>");
    EXPECT_EQ(fields[1].Name(), "字段");
    EXPECT_EQ(fields[1].AttrOr("名称"), "1st field");
    EXPECT_EQ(fields[1].Text(), "x");
    EXPECT_EQ(fields[2].AttrOr("名称"), "a b");
}

// The result of the prefix check is handed in by the caller; Run() only acts on it. Each refusal
// shows one box and leaves `started` false, and the boxes of both runs collect in the same sink,
// hence the count of 2 at the end.
TEST_F(ExportRunTest, RefusedStarts) {
    AddFile("A", 0, 1, 1, 1);
    ExportOutcome o = Run(Choices(kSinglePages), false);
    EXPECT_FALSE(o.started);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, kMsgBadPrefix);
    // The export folder lies below a file: it cannot be made.
    WriteText(dir.path + "file", "x");
    ExportChoices ch = Choices(kSinglePages);
    ch.exportPath = dir.path + "file/sub";
    o = Run(ch);
    EXPECT_FALSE(o.started);
    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_EQ(ui.boxes[1].text, kMsgExportDirFailed);
    EXPECT_EQ(ui.boxes[1].caption, "错误");
    EXPECT_EQ(ui.boxes[1].icon, common::MessageIcon::Error);
}

TEST_F(ExportRunTest, UnreadablePagesAreListedAndTheRestIsWritten) {
    AddFile("A", 0, 1, 3, 1);
    // Overwrites the second page after AddFile() registered it, so the archive still lists a page
    // that no image reader accepts.
    WriteText(archive.pages[1].pagePath, "not an image");
    for (int type : {kMultiPageTiff, kMultiPagePdf}) {
        SCOPED_TRACE(type);
        const ExportOutcome o = Run(Choices(type));
        EXPECT_EQ(o.unreadablePages, (std::vector<std::string>{archive.pages[1].pagePath}));
        ASSERT_EQ(o.exportedFiles.size(), 1u);
        const std::string msg = ExportRun::FailureMessage(o);
        EXPECT_NE(msg.find(archive.pages[1].pagePath), std::string::npos);
        // The message names the exported file along with the bad page: one unreadable page does
        // not make its file a failed one.
        EXPECT_NE(msg.find(o.exportedFiles[0]), std::string::npos);
    }
    // A multi-page TIFF leaves the unreadable page out, so three pages give two; the PDF keeps its
    // place and has three.
    EXPECT_EQ(TiffPages(out() + "/A.tif"), 2);
    // The unreadable page stays in the PDF as a blank page.
    EXPECT_EQ(testing::PdfInfoValue(out() + "/A.pdf", "Pages"), "3");
}

TEST_F(ExportRunTest, OverLimitListNamesTheLargeFiles) {
    AddFile("A", 0, 1, 1, 24, ".jpg", 400);
    AddFile("B", 1, 2, 1, 1, ".tif", 16);
    ExportChoices ch = Choices(kSinglePages);
    ch.createFilePath = false;
    // A single page cannot be split, so a file above the limit is written all the same and listed.
    // B's page is just 16 pixels wide and stays below 2000 bytes.
    ch.maxFileSize = 2000;
    const ExportOutcome o = Run(ch);
    EXPECT_EQ(Rel(o.overLimit), (std::vector<std::string>{"A_0001.tif"}));
}

TEST_F(ExportRunTest, AnExistingTargetIsReplacedWhole) {
    AddFile("A", 0, 1, 2, 1);
    fs::create_directories(out());
    WriteText(out() + "/A.tif", "old");
    const ExportOutcome o = Run(Choices(kMultiPageTiff));
    EXPECT_TRUE(o.failures.empty());
    // The old content was no TIFF, so a page count of 2 means that the new file took its place
    // completely.
    EXPECT_EQ(TiffPages(out() + "/A.tif"), 2);
}

TEST_F(ExportRunTest, AStoppedExportKeepsTheWholeFilesAndLeavesNoPartOfTheFileItWasWriting) {
    AddFile("A", 0, 1, 3, 1);
    AddFile("B", 1, 2, 3, 1);
    AddFile("C", 2, 3, 3, 1);
    archive.captions = {"编号"};
    archive.values = {{1, {"a1"}}, {2, {"b2"}}, {3, {"c3"}}};
    struct Case {
        int type;
        std::vector<std::string> written;
    };
    const Case cases[] = {
        {kMultiPageTiff, {"A.tif"}},
        {kMultiPagePdf, {"A.pdf"}},
        {kSinglePages, {"A/A_0001.tif", "A/A_0002.tif", "A/A_0003.tif", "B/B_0001.tif"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        fs::remove_all(out());
        // Three pages of A and the first of B make four steps. C is never started.
        StopAfter stop(4);  // inside B
        ExportChoices ch = Choices(c.type);
        ch.index = kIndexText;
        const ExportOutcome o = ExportRun(archive, pdf, ui, &stop).Run(ch, true);
        EXPECT_TRUE(o.stopped);
        EXPECT_EQ(o.stoppedAt, "B");
        EXPECT_TRUE(o.failures.empty()) << ExportRun::FailureMessage(o);
        EXPECT_EQ(Rel(o.exportedFiles), c.written);
        // On disk: the whole files and the index of the files written whole.
        std::vector<std::string> onDisk;
        for (const auto& e : fs::recursive_directory_iterator(out()))
            if (e.is_regular_file() || fs::is_empty(e.path()))
                onDisk.push_back(e.path().string().substr(out().size() + 1));
        std::sort(onDisk.begin(), onDisk.end());
        std::vector<std::string> expected = c.written;
        expected.push_back("Index.txt");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(onDisk, expected);
        // Compared without conversion: the two helper functions already return the bytes as they
        // stand in the file.
        EXPECT_EQ(ReadText(out() + "/Index.txt"), IndexTextHeader({"编号"}) + IndexTextLine("A", "0001", {"a1"}));
        if (c.type == kMultiPageTiff) {
            EXPECT_EQ(TiffPages(out() + "/A.tif"), 3);
        }
        if (c.type == kMultiPagePdf) {
            EXPECT_EQ(testing::PdfInfoValue(out() + "/A.pdf", "Pages"), "3");
        }
        EXPECT_EQ(Listing(archive.root + "temp"), std::vector<std::string>{});
        const std::string told = ExportRun::StoppedMessage(o);
        EXPECT_NE(told.find("“B”"), std::string::npos);
        EXPECT_NE(told.find(o.exportedFiles[0]), std::string::npos);
    }
}

TEST_F(ExportRunTest, AFailedPdfExportLeavesNoWorkFileInTemp) {
    AddFile("A", 0, 1, 2, 1);
    AddFile("B", 1, 2, 1, 1);
    // A folder where A's PDF would go: the finished work file cannot be put there.
    fs::create_directories(out() + "/A.pdf/inside");
    const ExportOutcome o = Run(Choices(kMultiPagePdf));
    ASSERT_EQ(o.failures.size(), 1u);
    EXPECT_NE(o.failures[0].find("A.pdf"), std::string::npos);
    EXPECT_EQ(Rel(o.exportedFiles), std::vector<std::string>{"B.pdf"});
    EXPECT_EQ(Listing(archive.root + "temp"), std::vector<std::string>{});
    // The same for a multi-page TIFF.
    fs::create_directories(out() + "/A.tif/inside");
    const ExportOutcome t = Run(Choices(kMultiPageTiff));
    ASSERT_EQ(t.failures.size(), 1u);
    EXPECT_EQ(Listing(archive.root + "temp"), std::vector<std::string>{});
}

// What failed is said in our words, with the system's reason after them:
// here the work folder temp/ is a file, so no work file can be made.
TEST_F(ExportRunTest, FailuresAreToldInOurWordsWithTheSystemsReason) {
    AddFile("A", 0, 1, 2, 1);
    AddFile("B", 1, 2, 1, 24, ".jpg");
    // Making anything below a plain file fails with ENOTDIR, the reason looked for in each
    // message.
    WriteText(archive.root + "temp", "a file where the work folder belongs");
    ExportChoices singlePdf = Choices(kSinglePages);
    // Just B has a 24-bit page, so this run mixes TIFF work files for A with a PDF work file for
    // B.
    singlePdf.fileType[kDepth24] = kFilePdf;
    ExportChoices withIndex = Choices(kMultiPagePdf);
    withIndex.index = kIndexText;
    for (const ExportChoices& c : {Choices(kMultiPagePdf), Choices(kMultiPageTiff), singlePdf, withIndex}) {
        SCOPED_TRACE(c.exportType);
        const ExportOutcome o = Run(c);
        ASSERT_FALSE(o.failures.empty());
        const std::string told = ExportRun::FailureMessage(o);
        EXPECT_EQ(OurLatinWords(told), "") << told;
        EXPECT_NE(told.find(std::strerror(ENOTDIR)), std::string::npos) << told;
        // Without a work folder the index is still written, in place.
        EXPECT_EQ(fs::is_regular_file(out() + "/Index.txt"), c.index == kIndexText);
        // Otherwise a file of this run could be taken for output of the next.
        fs::remove_all(out());
    }
}

// A full disk: the page that could not be written is named as such, with
// the reason, and not as a page that could not be read.
TEST_F(ExportRunTest, APageThatCouldNotBeWrittenIsToldAsSuch) {
    // A first page larger than the writer buffers, so that its image is
    // refused as it is written; then one that is refused as its page ends.
    AddFile("A", 0, 1, 2, 24, ".jpg");
    // Page 1 is written again at 2400 x 2400, and the next line makes sure that the image really
    // is large enough to overflow the buffers.
    ASSERT_TRUE(testing::SavePage(archive.pages[0].pagePath, 2400, 2400, 24, 200));
    ASSERT_GT(fs::file_size(archive.pages[0].pagePath), 400000u);
    for (int small : {0, 1}) {
        SCOPED_TRACE(small);
        if (small) {
            // The pages are registered anew as small 1-bit TIFFs, so pages[0] below names the new
            // first page.
            archive.pages.clear();
            AddFile("A", 0, 1, 2, 1);
        }
        fs::create_directories(archive.root + "temp");
        // /dev/full opens normally and refuses each write with ENOSPC. The link has the name of
        // the PDF work file, so the exporter writes through it without noticing.
        fs::create_symlink("/dev/full", archive.root + "temp/tmppdf.pdf");
        const ExportOutcome o = Run(Choices(kMultiPagePdf));
        EXPECT_TRUE(o.unreadablePages.empty());
        const std::string told = ExportRun::FailureMessage(o);
        EXPECT_EQ(told.find("无法读取"), std::string::npos) << told;
        EXPECT_NE(told.find("无法写入页面“" + archive.pages[0].pagePath + "”"), std::string::npos) << told;
        EXPECT_NE(told.find(std::strerror(ENOSPC)), std::string::npos) << told;
        EXPECT_FALSE(fs::exists(out() + "/A.pdf"));
        // Takes away the link and not the device, and does nothing if the export has removed it
        // already. The second round could not create its link while this one existed.
        fs::remove(archive.root + "temp/tmppdf.pdf");
    }
}

// Stopped before the first file was whole: no index file, and the message
// says that nothing was exported.
TEST_F(ExportRunTest, AStopBeforeTheFirstFileWritesNoIndexAndSaysNothingWasExported) {
    AddFile("A", 0, 1, 3, 1);
    AddFile("B", 1, 2, 1, 1);
    archive.captions = {"编号"};
    for (int type : {kMultiPageTiff, kMultiPagePdf}) {
        for (int index : {kIndexText, kIndexXml}) {
            SCOPED_TRACE(std::to_string(type) + " " + std::to_string(index));
            fs::remove_all(out());
            // One step is A's first page; two more are outstanding, so no file is whole when the
            // stop is seen.
            StopAfter stop(1);  // inside A
            ExportChoices ch = Choices(type);
            ch.index = index;
            const ExportOutcome o = ExportRun(archive, pdf, ui, &stop).Run(ch, true);
            EXPECT_TRUE(o.stopped);
            EXPECT_TRUE(o.exportedFiles.empty());
            // Holds although an index was asked for: an index of no files would look like a
            // finished export. An empty page list differs, since there the run does reach its end.
            EXPECT_TRUE(Listing(out()).empty());
            const std::string told = ExportRun::StoppedMessage(o);
            EXPECT_NE(told.find("未导出任何文件"), std::string::npos) << told;
            // The message must not give a count of zero files beside the sentence that says so in
            // words.
            EXPECT_EQ(told.find("0个"), std::string::npos) << told;
        }
    }
}

// A file whose output failed is not in the index: the index and the
// message name the same files. temp/ a file or full, or a folder where a
// file's output belongs; its pages then go nowhere.
TEST_F(ExportRunTest, TheIndexListsOnlyTheFilesWrittenWhole) {
    AddFile("A", 0, 1, 2, 1);
    AddFile("B", 1, 2, 1, 1);
    archive.captions = {"编号", "名称"};
    archive.values = {{1, {"HT-0", "合同 客户"}}, {2, {"HT-1", "发票"}}};
    const std::string temp = archive.root + "temp";
    auto tempAFile = [&] { WriteText(temp, "a file where the work folder belongs"); };
    auto tempFull = [&] {
        fs::create_directories(temp);
        fs::create_symlink("/dev/full", temp + "/tmppdf.pdf");
    };
    auto folderAt = [&](const std::string& rel) {
        // `rel` is copied into the inner function, which is called long after folderAt() has
        // returned.
        return [this, rel] { fs::create_directories(out() + "/" + rel + "/x"); };
    };
    const struct {
        const char* name;
        int type;
        std::function<void()> arrange;
        std::vector<std::string> written;  // also the files in the index
    } cases[] = {
        {"temp/ a file, PDF", kMultiPagePdf, tempAFile, {}},
        {"temp/ a file, TIFF", kMultiPageTiff, tempAFile, {}},
        // The work file is removed after A's failure: B finds room.
        {"temp/ full, PDF", kMultiPagePdf, tempFull, {"B"}},
        {"A.pdf a folder", kMultiPagePdf, folderAt("A.pdf"), {"B"}},
        {"A.tif a folder", kMultiPageTiff, folderAt("A.tif"), {"B"}},
        {"a page of A a folder", kSinglePages, folderAt("A/A_0002.tif"), {"B"}},
    };
    for (const auto& c : cases) {
        for (int index : {kIndexText, kIndexXml}) {
            SCOPED_TRACE(std::string(c.name) + (index == kIndexText ? " text" : " XML"));
            // Both folders are cleared before arrange() runs, since it puts the obstacle into one
            // of them and would fail if that of the previous case were still there.
            fs::remove_all(out());
            fs::remove_all(temp);
            c.arrange();
            ExportChoices ch = Choices(c.type);
            ch.index = index;
            const ExportOutcome o = Run(ch);
            EXPECT_FALSE(o.failures.empty());
            std::vector<std::string> indexed;
            if (index == kIndexText) {
                const std::string text = ReadText(out() + "/Index.txt");
                std::string want = IndexTextHeader(archive.captions);
                for (const std::string& f : c.written)
                    want += IndexTextLine(f, f == "A" ? "0001" : "0002", archive.values[f == "A" ? 1 : 2]);
                // Both sides are turned into UTF-8 so that a difference is printed as readable
                // text.
                EXPECT_EQ(platform::codepage::GbkToUtf8(text), platform::codepage::GbkToUtf8(want));
            } else {
                std::vector<std::string> names;
                const auto doc = platform::xml::Document::Load(out() + "/Index.xml");
                for (const auto& e : doc.Root().Children()) names.push_back(e.AttrOr("名称"));
                EXPECT_EQ(names, c.written);
            }
            const std::string told = ExportRun::FailureMessage(o);
            EXPECT_EQ(told.find("未导出任何文件") != std::string::npos, c.written.empty() && c.type != kSinglePages)
                << told;
            // Each file the outcome lists exists and is named in the message, so the user can tell
            // what was written despite the failure.
            for (const std::string& f : o.exportedFiles) {
                EXPECT_TRUE(fs::is_regular_file(f)) << f;
                EXPECT_NE(told.find(f), std::string::npos) << told;
            }
        }
    }
}

// The index goes through temp/ like the pages; when temp/'s disk is full
// and the export folder's is not, it is written in place.
TEST_F(ExportRunTest, AFullTempDiskStillGivesTheIndex) {
    AddFile("A", 0, 1, 2, 1);
    archive.captions = {"编号"};
    archive.values = {{1, {"HT-0"}}};
    fs::create_directories(archive.root + "temp");
    // Steps that report a full disk for paths below temp/ and work normally elsewhere. They give
    // the case of two disks without needing a second one.
    platform::fs::testing::FullUnder full(archive.root + "temp/");
    for (int index : {kIndexText, kIndexXml}) {
        SCOPED_TRACE(index);
        ExportChoices ch = Choices(kMultiPageTiff);
        ch.index = index;
        const ExportOutcome o = ExportRun(archive, pdf, ui, &progress, full).Run(ch, true);
        EXPECT_TRUE(o.failures.empty()) << ExportRun::FailureMessage(o);
        // The run counts as free of failures, because the index reached its place by the other
        // way.
        EXPECT_EQ(Listing(out()), (std::vector<std::string>{"A.tif", index == kIndexText ? "Index.txt" : "Index.xml"}));
        EXPECT_EQ(Listing(archive.root + "temp"), std::vector<std::string>{});
        EXPECT_EQ(WorkFilesLeft(), std::vector<fs::path>{});
        fs::remove_all(out());
    }
}

// An index that cannot be put in place (a folder holds its name) is told
// as such, and its work file does not stay in temp/.
TEST_F(ExportRunTest, AFailedPlacementOfTheIndexLeavesNoWorkFileInTemp) {
    AddFile("A", 0, 1, 1, 1);
    for (int index : {kIndexText, kIndexXml}) {
        const std::string name = index == kIndexText ? "Index.txt" : "Index.xml";
        SCOPED_TRACE(name);
        fs::remove_all(out());
        // The folder takes the index's name and is not empty, so the finished index cannot be
        // renamed onto it. The page file is not affected, which leaves exactly one failure.
        fs::create_directories(out() + "/" + name + "/inside");
        ExportChoices ch = Choices(kMultiPageTiff);
        ch.index = index;
        const ExportOutcome o = Run(ch);
        ASSERT_EQ(o.failures.size(), 1u);
        EXPECT_NE(o.failures[0].find(out() + "/" + name), std::string::npos) << o.failures[0];
        EXPECT_EQ(Listing(archive.root + "temp"), std::vector<std::string>{});
    }
}

// An export killed at any file step leaves no hidden work file in the
// operator's folder: its index file and its pages, single pages of every
// file type included, are made in temp/.
TEST_F(ExportRunTest, AnExportKilledAtAnyStepLeavesNoWorkFileInTheExportFolder) {
    AddFile("A", 0, 1, 2, 1);
    AddFile("B", 1, 2, 1, 1);
    AddFile("C", 2, 3, 1, 8, ".jpg");
    AddFile("D", 3, 4, 1, 24, ".jpg");
    struct Case {
        int type, index;
        int fileType8, fileType24;
        bool perFile;
    };
    const Case cases[] = {
        {kMultiPageTiff, kIndexText, kFileTiff, kFileTiff, false},
        {kMultiPageTiff, kIndexXml, kFileTiff, kFileTiff, false},
        {kMultiPagePdf, kIndexText, kFilePdf, kFilePdf, false},
        {kMultiPagePdf, kIndexXml, kFilePdf, kFilePdf, false},
        {kSinglePages, kIndexText, kFileBmp, kFileJpg, true},
        {kSinglePages, kIndexXml, kFileJpg, kFilePdf, false},
    };
    for (const Case& c : cases) {
        ExportChoices ch = Choices(c.type);
        ch.index = c.index;
        ch.fileType[kDepth8] = c.fileType8;
        ch.fileType[kDepth24] = c.fileType24;
        ch.createFilePath = c.perFile;
        // Has no upper bound because an export has a finite number of steps: once `dead` lies
        // beyond the last one, the run finishes and the loop ends.
        for (int dead = 1;; ++dead) {
            SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.index) + " " + std::to_string(c.fileType8) +
                         " dead from " + std::to_string(dead));
            const bool finished = RunKilledAt(dead, ch);
            // Checked before the break, so the run that was not killed is held to the same rule.
            EXPECT_EQ(WorkFilesLeft(), std::vector<fs::path>{});
            if (finished) break;
        }
    }
}

// One copied onto another disk and killed there is removed at the next
// export into that folder, once its process is gone.
TEST_F(ExportRunTest, AnIndexWorkFileOfAGoneExportIsRemovedAtTheNextStart) {
    AddFile("A", 0, 1, 1, 1);
    const pid_t gone = GonePid();
    ASSERT_GT(gone, 0);
    fs::create_directories(out());
    // A work file's name holds the target's name and then the pid of the process that made it. The
    // pid is what tells an abandoned file from one still being written.
    const std::string left = "/.Index.txt.pending-" + std::to_string(gone) + "-0-1";
    // This one carries the test's own pid, which is alive, so it must be spared even though it
    // lies in the same folder and is meant for the same target.
    const std::string running = "/.Index.txt.pending-" + std::to_string(getpid()) + "-0-2";
    WriteText(out() + left, "half");
    WriteText(out() + running, "being written");
    Run(Choices(kMultiPageTiff));
    EXPECT_FALSE(fs::exists(out() + left));
    EXPECT_TRUE(fs::exists(out() + running));
}

// Bound for another disk than temp/'s, single pages are written beside
// their targets, still once each: a rename from temp/ could not place them.
TEST_F(ExportRunTest, SinglePagesForAnotherDiskAreWrittenBesideTheirTargets) {
    const std::string other = "/dev/shm/exportrun-" + std::to_string(getpid());
    struct stat a {
    }, b{};
    // Also makes the archive root, which stat() below needs to learn its device.
    fs::create_directories(archive.root + "temp");
    // The test means something only if the two folders are on different devices, since rename()
    // does not work across file systems. Without a second writable one it is skipped.
    if (::stat("/dev/shm", &a) != 0 || ::stat(archive.root.c_str(), &b) != 0 || a.st_dev == b.st_dev ||
        ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second file system to write to";
    AddFile("A", 0, 1, 2, 1);
    AddFile("B", 1, 2, 1, 24, ".jpg");
    ExportChoices ch = Choices(kSinglePages);
    ch.exportPath = other;
    ch.fileType[kDepth24] = kFileJpg;
    platform::fs::testing::CountingSteps steps;
    const ExportOutcome o = ExportRun(archive, pdf, ui, &progress, steps).Run(ch, true);
    EXPECT_TRUE(o.failures.empty()) << ExportRun::FailureMessage(o);
    EXPECT_EQ(o.exportedFiles.size(), 3u);
    int creates = 0;
    for (const std::string& step : steps.log) {
        // rfind() from position 0 tests for a beginning: entries of the log that are not creations
        // are passed over.
        if (step.rfind("create ", 0) != 0) continue;
        ++creates;
        EXPECT_EQ(step.rfind("create " + other + "/", 0), 0u) << step;
    }
    // Three creations for three pages, each under the other disk: no page was made in temp/ first
    // and then copied.
    EXPECT_EQ(creates, 3);
    for (const std::string& f : o.exportedFiles) EXPECT_TRUE(fs::is_regular_file(f)) << f;
    // This folder lies outside the fixture's TempDir, which would not remove it.
    fs::remove_all(other);
}

// Work files that an export killed at any step left in temp/ are removed
// at the next export.
TEST_F(ExportRunTest, WorkFilesOfAKilledSinglePageExportAreRemovedAtTheNextStart) {
    AddFile("A", 0, 1, 2, 1);
    const pid_t gone = GonePid();
    ASSERT_GT(gone, 0);
    // The kill is only simulated, so the work files bear the pid of this living process. The next
    // start would take them for files in use and keep them.
    const std::string ours = ".pending-" + std::to_string(getpid()) + "-";
    for (bool perFile : {true, false}) {
        ExportChoices ch = Choices(kSinglePages);
        ch.createFilePath = perFile;
        for (int dead = 1;; ++dead) {
            SCOPED_TRACE(std::to_string(perFile) + " dead from " + std::to_string(dead));
            const bool finished = RunKilledAt(dead, ch);
            // The killed process is gone: its work files name a pid no
            // process has.
            for (const fs::path& p : WorkFilesLeft(archive.root + "temp")) {
                std::string name = p.filename().string();
                // Gives the file the pid of a process that has ended and leaves the rest of its
                // name alone. The list was complete before the loop began, so renaming does not
                // disturb a directory walk.
                name.replace(name.find(ours), ours.size(), ".pending-" + std::to_string(gone) + "-");
                fs::rename(p, p.parent_path() / name);
            }
            // An ordinary run over the same archive, whose start clears away what the killed one
            // left. It also leaves temp/ free of work files for the next value of `dead`, as
            // RunKilledAt() empties just the export folder.
            Run(ch);
            EXPECT_EQ(WorkFilesLeft(), std::vector<fs::path>{});
            EXPECT_EQ(WorkFilesLeft(archive.root + "temp"), std::vector<fs::path>{});
            if (finished) break;
        }
    }
}

}  // namespace
}  // namespace docketeer::indexing::exporter
