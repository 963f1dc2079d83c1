/*
 * Tests how PdfExporter turns page files into one or more PDFs, with size-limited parts, contents
 * pages, an outline and a recognised text layer. Most tests run it over RecordingPdfApi and
 * compare the ordered list of calls as text; the others use StreamingPdfApi and read the finished
 * file with pdftotext and qpdf. The fixture puts page files and an optional bookmark file into a
 * temporary directory, while small fakes stand in for recognition and for the operator's progress
 * window. Page files must exist before the export, since their sizes decide where parts end.
 */
#include "docketeer/indexing/export/pdf_export.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "docketeer/indexing/pdf/pdf_document.h"
#include "docketeer/indexing/pdf/testing/page_files.h"
#include "docketeer/indexing/pdf/testing/recording_pdf_api.h"
#include "platform/codepage/codepage.h"
#include "platform/testing/temp_dir.h"

namespace docketeer::indexing::exporter {
namespace {

using platform::testing::TempDir;
using platform::testing::WriteText;
using testing::RecordingPdfApi;

// Counts Step calls, which the exporter makes once for each page it writes. StopRequested and
// KeepAlive keep the base class's behaviour here; the two structs below override them.
class CountingProgress : public pages::Progress {
public:
    void Reset(int) override {}
    void SetMaximum(int) override {}
    void Step() override { ++steps; }
    void Show() override {}
    void Hide() override {}
    int steps = 0;
};

// Pages are recognised on worker threads: the fake records under a lock.
class FakeOcr : public TextLayerSource {
public:
    // Keyed by the exact path the exporter passes, so tests fill it from the same strings as the
    // page list. A path with no entry gives no layer.
    std::map<std::string, OcrPage> pages;
    std::vector<std::string> asked;
    std::set<std::thread::id> threads;
    int delayMs = 0;
    std::optional<OcrPage> Recognize(const std::string& path, int language, const std::atomic<bool>*) override {
        // The delay comes before the lock so that recognitions overlap; sleeping under the lock
        // would make the workers take turns.
        if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        std::lock_guard<std::mutex> g(m);
        asked.push_back(path + " " + std::to_string(language));
        threads.insert(std::this_thread::get_id());
        auto it = pages.find(path);
        if (it == pages.end()) return std::nullopt;
        return it->second;
    }
    std::mutex m;
};

// A recogniser that, like tesseract, watches its cancel flag while a page
// takes long: it gives up at once when the flag is set, and otherwise runs
// its 15 seconds.
class SlowOcr : public TextLayerSource {
public:
    // Atomic because several workers count at once. A recognition adds to cancelled only when it
    // leaves through the flag, so once all have returned, equal counts mean that none ran to its
    // end.
    std::atomic<int> started{0}, cancelled{0};
    std::optional<OcrPage> Recognize(const std::string&, int, const std::atomic<bool>* cancel) override {
        ++started;
        for (int i = 0; i < 1500; ++i) {
            // The flag is read before each 10 ms sleep, so a set flag ends the call within about
            // one sleep. With a null flag the call cannot be cancelled.
            if (cancel != nullptr && *cancel) {
                ++cancelled;
                return std::nullopt;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }
};

// The operator presses stop while the window is kept alive, after `after` calls.
struct StopWhileWaiting : CountingProgress {
    explicit StopWhileWaiting(int n) : after(n) {}
    void KeepAlive() override { ++keptAlive; }
    bool StopRequested() const override { return keptAlive >= after; }
    int after;
    int keptAlive = 0;
};

// Stops the job once `after` pages were written.
struct StopAfter : CountingProgress {
    explicit StopAfter(int n) : after(n) {}
    // Turns true once the given number of pages is written. A number above the page count never
    // stops the job and leaves keptAlive as a plain count.
    bool StopRequested() const override { return steps >= after; }
    void KeepAlive() override { ++keptAlive; }
    int after;
    int keptAlive = 0;
};

using FilePages = std::vector<std::pair<std::string, std::vector<std::string>>>;

class PdfExportTest : public ::testing::Test {
protected:
    TempDir dir{"pdfexport"};
    RecordingPdfApi api;
    std::string pageDir() const { return dir.path + "images/T/F/file/"; }
    // Later parts take this name with the number of pages already handled before the extension:
    // tmppdf3.pdf starts at page 4.
    std::string temp() const { return dir.path + "temp/tmppdf.pdf"; }

    /// Page files P0000001.jpg .. of the given sizes in bytes.
    std::vector<std::string> MakePages(const std::vector<int>& sizes) {
        std::vector<std::string> paths;
        for (size_t i = 0; i < sizes.size(); ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "P%07zu.jpg", i + 1);
            paths.push_back(pageDir() + name);
            // Filler of the wanted length, not an image: enough for tests about sizes, names and
            // order. Tests over the real writer save real pages instead.
            WriteText(paths.back(), std::string(static_cast<size_t>(sizes[i]), 'j'));
        }
        std::filesystem::create_directories(dir.path + "temp");
        return paths;
    }
    /// "bookmark.dat" beside the pages from title/target line pairs.
    void Bookmarks(const std::vector<std::string>& lines) {
        // Tabs before a title give its depth. ExportPdf is not told this path: it finds the file
        // in the directory of the pages, so name and place matter.
        bookmarks::TMyTntTreeStrings s;
        s.Lines() = lines;
        s.SaveToFile(pageDir() + "bookmark.dat");
    }
    /// Per opened file, the page numbers of the images placed in it.
    FilePages Files() const {
        FilePages files;
        for (const std::string& c : api.calls) {
            if (c.rfind("Open ", 0) == 0) files.push_back({std::filesystem::path(c.substr(5)).filename().string(), {}});
            // From the stem P0000010, substr(6) keeps 10, the last two digits, which tells up to
            // 99 pages apart. Images before the first Open are left out.
            if (c.rfind("Image ", 0) == 0 && !files.empty())
                files.back().second.push_back(std::filesystem::path(c.substr(6)).stem().string().substr(6));
        }
        return files;
    }
};

std::vector<std::string> Names(const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    for (const std::string& p : paths) out.push_back(std::filesystem::path(p).filename().string());
    return out;
}

TEST_F(PdfExportTest, PartsEndBeforeThePageThatWouldPassTheLimit) {
    // Each page has 307,200 bytes. Three make 921,600, below the limit of 1,048,576; a fourth
    // would make 1,228,800, so parts close after three pages and page 10 is left alone.
    const std::vector<std::string> pages = MakePages(std::vector<int>(10, 300 * 1024));
    std::vector<std::string> parts;
    CountingProgress progress;
    PdfExporter x(api, nullptr);
    // After the page list come the part list, whether bookmarks are used, the recognition language
    // (-1 for none), the size limit in bytes and the progress object. The empty second argument is
    // the single page path, used when there is no page list.
    const PdfExportResult r = x.ExportPdf(temp(), "", 10, &pages, &parts, false, -1, 1 << 20, &progress);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(Files(), (FilePages{{"tmppdf.pdf", {"01", "02", "03"}},
                                  {"tmppdf3.pdf", {"04", "05", "06"}},
                                  {"tmppdf6.pdf", {"07", "08", "09"}},
                                  {"tmppdf9.pdf", {"10"}}}));
    EXPECT_EQ(Names(parts), (std::vector<std::string>{"tmppdf.pdf", "tmppdf3.pdf", "tmppdf6.pdf", "tmppdf9.pdf"}));
    EXPECT_EQ(progress.steps, 10);
    EXPECT_EQ(r.pagesWritten, 10);
}

TEST_F(PdfExportTest, NoSplitWithoutALimitOrAPartList) {
    const std::vector<std::string> pages = MakePages(std::vector<int>(4, 300 * 1024));
    struct Case {
        bool partList;
        int64_t maxSize;
    };
    // Four pages make 1,228,800 bytes, more than 1 << 20. The second case shows that a limit does
    // nothing without a list to report parts in; zero and negative limits both mean no limit.
    for (const Case& c : {Case{true, 0}, Case{false, 1 << 20}, Case{true, -5}}) {
        api.calls.clear();
        std::vector<std::string> parts;
        PdfExporter x(api, nullptr);
        EXPECT_TRUE(
            x.ExportPdf(temp(), "", 4, &pages, c.partList ? &parts : nullptr, false, -1, c.maxSize, nullptr).ok);
        EXPECT_EQ(Files(), (FilePages{{"tmppdf.pdf", {"01", "02", "03", "04"}}}));
        // An export that was not split leaves the list empty; the caller then has just the file
        // name it passed in.
        EXPECT_TRUE(parts.empty());
    }
}

TEST_F(PdfExportTest, APageLargerThanTheLimitStandsAlone) {
    // Page 2 alone is over the limit of 1000. It is still written whole, and leaves no room in its
    // file for page 3.
    const std::vector<std::string> pages = MakePages({100, 5000, 100});
    std::vector<std::string> parts;
    PdfExporter x(api, nullptr);
    EXPECT_TRUE(x.ExportPdf(temp(), "", 3, &pages, &parts, false, -1, 1000, nullptr).ok);
    EXPECT_EQ(Files(), (FilePages{{"tmppdf.pdf", {"01"}}, {"tmppdf1.pdf", {"02"}}, {"tmppdf2.pdf", {"03"}}}));
}

TEST_F(PdfExportTest, PartsFollowTopLevelBookmarks) {
    const std::vector<std::string> pages = MakePages(std::vector<int>(10, 300 * 1024));
    // Top-level targets are pages 1, 4 and 8; the tabbed entry at page 2 is nested and starts no
    // part. Three pages fit the limit, so pages 4 to 7 are cut again after page 6.
    Bookmarks({"一", "P0000001", "\t一.1", "P0000002", "二", "P0000004", "三", "P0000008"});
    std::vector<std::string> parts;
    PdfExporter x(api, nullptr);
    EXPECT_TRUE(x.ExportPdf(temp(), "", 10, &pages, &parts, true, -1, 1 << 20, nullptr).ok);
    // Planned ends: before page 4 (the last top-level target in range), then
    // at page 8 (the next target after the range, but the size check ends
    // that part first), then the rest.
    EXPECT_EQ(Files(), (FilePages{{"tmppdf.pdf", {"01", "02", "03"}},
                                  {"tmppdf3.pdf", {"04", "05", "06"}},
                                  {"tmppdf6.pdf", {"07"}},
                                  {"tmppdf7.pdf", {"08", "09", "10"}}}));
    // Every part gets the full contents.
    EXPECT_EQ(api.Calls("BeginPageEx").size(), 4u);
}

TEST_F(PdfExportTest, ContentsLinesLeadersAndPositions) {
    std::vector<std::string> lines = {"第一章",   "P0000001", "\tabc", "P0000012", std::string(38, 'L'),
                                      "P0000003", "无页",     "",      "坏",       "Pxyz"};
    PdfExporter x(api, nullptr);
    const pdf::PdfHandle h = api.OpenPDF(dir.path + "c.pdf");
    EXPECT_EQ(x.WritePdfContents(h, lines), 1);
    // Leaders fill a title up to 38 characters, counted as characters and not bytes: 第一章 has 3 and
    // gets 35, a space and abc make 4 and get 34, and 38 L's get none. The page number follows
    // without the zeros of its target.
    std::string leaders34;
    for (int i = 0; i < 34; ++i) leaders34 += "…";
    // The heading's wide character spacing is set back to 0 before the lines, which go down from
    // 690 by 24 points each. A tab becomes one space, and a missing or unreadable target leaves
    // the title without leaders or number.
    EXPECT_EQ(api.calls, (std::vector<std::string>{
                             "Open " + dir.path + "c.pdf",
                             "BeginPageEx 585 842",
                             "Font STSong-Light GB-EUC-H 28",
                             "CharSpacing 28",
                             "Text 目录 @230,750",
                             "CharSpacing 0",
                             "Font STSong-Light GB-EUC-H 12",
                             "Text 第一章" + leaders34 + "…1 @50,690",
                             "Text  abc" + leaders34 + "12 @50,666",
                             "Text " + std::string(38, 'L') + "3 @50,642",
                             "Text 无页 @50,618",
                             "Text 坏 @50,594",
                             "ClosePage",
                         }));
    api.calls.clear();
    // Without a complete pair of title and target there is no contents page: the result is 0 and
    // not even the heading is drawn.
    EXPECT_EQ(x.WritePdfContents(h, {}), 0);
    EXPECT_EQ(x.WritePdfContents(h, {"odd"}), 0);
    EXPECT_TRUE(api.calls.empty());
}

TEST_F(PdfExportTest, ThirtyBookmarksTakeTwoContentsPagesAndShiftTheOutline) {
    const std::vector<std::string> pages = MakePages(std::vector<int>(30, 10));
    std::vector<std::string> lines;
    for (int i = 1; i <= 30; ++i) {
        char target[16];
        std::snprintf(target, sizeof target, "P%07d", i);
        lines.push_back("B" + std::to_string(i));
        lines.push_back(target);
    }
    Bookmarks(lines);
    PdfExporter x(api, nullptr);
    EXPECT_TRUE(x.ExportPdf(temp(), "", 30, &pages, nullptr, true, -1, 0, nullptr).ok);
    const auto texts = api.Calls("Text ");
    // One heading and 30 lines, so page 2 repeats no heading. This must be an ASSERT, since the
    // next lines index into the list. Index 0 is the heading, which makes texts[26] the 26th
    // bookmark, at 690 - 25 x 24 = 90.
    ASSERT_EQ(texts.size(), 31u);
    EXPECT_NE(texts[26].find("@50,90"), std::string::npos) << texts[26];   // 26th line, last of page 1
    EXPECT_NE(texts[27].find("@50,670"), std::string::npos) << texts[27];  // first of page 2
    EXPECT_EQ(api.Calls("BeginPageEx").size(), 2u);
    const auto marks = api.Calls("Bookmark ");
    ASSERT_EQ(marks.size(), 30u);
    // Two contents pages come before the images, so page 1 lands on 3 and page 30 on 32.
    EXPECT_EQ(marks[0], "Bookmark B1 | destination={type fitwindow page 3}");
    EXPECT_EQ(marks[29], "Bookmark B30 | destination={type fitwindow page 32}");
}

TEST_F(PdfExportTest, OutlineNestingAndDroppedLines) {
    const std::vector<std::string> pages = MakePages(std::vector<int>(6, 10));
    Bookmarks({
        "A", "P0000001",        // 1: top
        "\tA1", "P0000002",     // 2: child of A
        "\t\t\tX", "P0000002",  // dropped: more than one level under A1
        "\tA2", "",             // 3: child of A, no target
        "B", "P0000004",        // 4: top
        "\t\tY", "P0000005",    // dropped: two levels under B
        "\tB1", "P0000005",     // 5: child of B
        "C", "Pxyz",            // 6: top, target not a number
    });
    // In the expected calls, parent is the number of an earlier outline entry, counted from 1 as
    // entries are made. Dropped lines take no number: B is the fourth entry made, so B1 has
    // parent=4. Entries without a usable page are kept with an empty destname.
    PdfExporter x(api, nullptr);
    x.ExportPdf(temp(), "", 6, &pages, nullptr, true, -1, 0, nullptr);
    // One contents page: destinations are shifted by 1.
    EXPECT_EQ(api.Calls("Bookmark "), (std::vector<std::string>{
                                          "Bookmark A | destination={type fitwindow page 2}",
                                          "Bookmark A1 | destination={type fitwindow page 3} parent=1",
                                          "Bookmark A2 | destname={} parent=1",
                                          "Bookmark B | destination={type fitwindow page 5}",
                                          "Bookmark B1 | destination={type fitwindow page 6} parent=4",
                                          "Bookmark C | destname={}",
                                      }));
}

TEST_F(PdfExportTest, OutlineOfALaterPart) {
    MakePages(std::vector<int>(6, 10));
    Bookmarks({"A", "P0000001", "\tA1", "P0000002", "\tA2", "P0000005", "B", "P0000006", "\tB0", "", "Z", "P0000002",
               "\tZ1", "P0000004"});
    PdfExporter x(api, nullptr);
    // WritePdfOutline is called directly, without ExportPdf, so the test loads the bookmark tree
    // itself.
    x.FTreeStrings.LoadFromFile(pageDir() + "bookmark.dat");
    const pdf::PdfHandle h = api.OpenPDF(dir.path + "o.pdf");
    // Pages 4..6 with no contents pages: A and A1 began before the part and
    // their next entries of the same level (B, A2) lie beyond page 4, so
    // both continue into it at its first page. Z has no later top-level
    // entry, so Z and its child stay out.
    x.WritePdfOutline(h, pageDir() + "bookmark.dat", 4, 6, 0);
    // Pages are numbered from the part's start: A2 at page 5 becomes 5 - 4 + 1 = 2, and B at page
    // 6 becomes 3. Z1 is left out with Z although its own target, page 4, lies in the part.
    EXPECT_EQ(api.Calls("Bookmark "), (std::vector<std::string>{
                                          "Bookmark A | destination={type fitwindow page 1}",
                                          "Bookmark A1 | destination={type fitwindow page 1} parent=1",
                                          "Bookmark A2 | destination={type fitwindow page 2} parent=1",
                                          "Bookmark B | destination={type fitwindow page 3}",
                                          "Bookmark B0 | destname={} parent=4",
                                      }));
    api.calls.clear();
    // Although the tree was loaded above, the path of a missing bookmark file gives no outline.
    x.WritePdfOutline(h, pageDir() + "missing.dat", 1, 6, 0);
    EXPECT_TRUE(api.calls.empty());
}

TEST_F(PdfExportTest, TextLayerCoordinatesFontsAndLanguages) {
    const std::vector<std::string> pages = MakePages({10});
    FakeOcr ocr;
    OcrPage page;
    page.heightPx = 3000;
    page.dpi = 300;
    // Fields are text, left, top, right, bottom and font size. At 300 dpi a pixel is 72 / 300 =
    // 0.24 points: due starts at 660 x 0.24 = 158.4 and is (780 - 660) x 0.24 = 28.8 wide.
    page.words = {{"Total", 300, 600, 600, 660, 12}, {"due", 660, 600, 780, 660, 12.5}, {"now", 800, 600, 900, 660, 0}};
    ocr.pages[pages[0]] = page;
    struct Case {
        int language;
        std::vector<std::string> expected;
    };
    // y = (3000 - 1 - 660) * 72 / 300 = 561.36; a word without font gets
    // (660 - 600) * 72 / 300 = 14.4 -> 14 + 1.
    const std::vector<Case> cases = {
        {kOcrEnglish,
         {"Font Helvetica winansi 12", "TextEx Total @72,561.36 w72 r0", "TextEx due @158.4,561.36 w28.8 r0",
          "Font Helvetica winansi 15", "TextEx now @192,561.36 w24 r0"}},
        {kOcrChinese,
         {"Font STSong-Light GB-EUC-H 12", "TextEx Total @72,561.36 w72 r0", "TextEx due @158.4,561.36 w28.8 r0",
          "Font STSong-Light GB-EUC-H 15", "TextEx now @192,561.36 w24 r0"}},
    };
    for (const Case& c : cases) {
        api.calls.clear();
        PdfExporter x(api, &ocr);
        x.ExportPdf(temp(), "", 1, &pages, nullptr, false, c.language, 0, nullptr);
        // A Font call is made only when the size changes: due, at 12.5, comes out as the same 12
        // as Total and needs none. The language picks the font but leaves the positions alone.
        std::vector<std::string> layer;
        for (const std::string& call : api.calls)
            if (call.rfind("Font", 0) == 0 || call.rfind("Text", 0) == 0) layer.push_back(call);
        EXPECT_EQ(layer, c.expected);
    }
    // Without an engine or with no language there is no layer.
    api.calls.clear();
    ocr.asked.clear();
    PdfExporter(api, &ocr).ExportPdf(temp(), "", 1, &pages, nullptr, false, -1, 0, nullptr);
    PdfExporter(api, nullptr).ExportPdf(temp(), "", 1, &pages, nullptr, false, kOcrChinese, 0, nullptr);
    EXPECT_TRUE(ocr.asked.empty());
    EXPECT_TRUE(api.Calls("Font").empty());
}

TEST_F(PdfExportTest, PagesAreRecognisedOnSeveralThreadsAndWrittenInPageOrder) {
    const std::vector<std::string> pages = MakePages(std::vector<int>(8, 10));
    FakeOcr ocr;
    // The delay keeps one worker busy long enough for others to take pages, so more than one
    // thread id is recorded and results may be ready out of page order.
    ocr.delayMs = 20;
    for (size_t i = 0; i < pages.size(); ++i) {
        OcrPage p;
        p.heightPx = 100;
        p.dpi = 72;
        p.words = {{"w" + std::to_string(i + 1), 0, 0, 10, 10, 10}};
        ocr.pages[pages[i]] = p;
    }
    PdfExporter x(api, &ocr);
    x.SetOcrThreads(4);
    // Eight pages never reach 100, so this does not stop the job. The type is used because it
    // counts the KeepAlive calls made while the exporter waits for recognition.
    StopAfter progress(100);
    const PdfExportResult r = x.ExportPdf(temp(), "", 8, &pages, nullptr, false, kOcrEnglish, 0, &progress);
    EXPECT_TRUE(r.ok) << r.error;
    std::vector<std::string> words;
    for (const std::string& call : api.Calls("TextEx ")) words.push_back(call.substr(7, 2));
    EXPECT_EQ(words, (std::vector<std::string>{"w1", "w2", "w3", "w4", "w5", "w6", "w7", "w8"}));
    EXPECT_GT(ocr.threads.size(), 1u);
    EXPECT_GT(progress.keptAlive, 0);
}

TEST_F(PdfExportTest, AStopEndsTheFileBeforeTheNextPageAndSaysSo) {
    const std::vector<std::string> pages = MakePages(std::vector<int>(8, 10));
    FakeOcr ocr;
    PdfExporter x(api, &ocr);
    x.SetOcrThreads(3);
    // The fake has no pages, so each page is written without a text layer and still counts as a
    // step. After the third step the stop is seen before the image of page 4 is placed.
    StopAfter progress(3);
    const PdfExportResult r = x.ExportPdf(temp(), "", 8, &pages, nullptr, false, kOcrChinese, 0, &progress);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.pagesWritten, 3);
    EXPECT_EQ(Files(), (FilePages{{"tmppdf.pdf", {"01", "02", "03"}}}));
    EXPECT_EQ(api.calls.back(), "Close");  // the file is closed for its caller to remove
}

// A stop while pages are being recognised cancels them: the export ends
// without waiting for any of them to run to its end.
TEST_F(PdfExportTest, AStopCancelsThePagesUnderRecognition) {
    const std::vector<std::string> pages = MakePages(std::vector<int>(8, 10));
    SlowOcr ocr;
    PdfExporter x(api, &ocr);
    x.SetOcrThreads(3);
    StopWhileWaiting progress(20);  // while the first page is waited for
    const auto began = std::chrono::steady_clock::now();
    const PdfExportResult r = x.ExportPdf(temp(), "", 8, &pages, nullptr, false, kOcrChinese, 0, &progress);
    const auto took = std::chrono::steady_clock::now() - began;
    EXPECT_TRUE(r.stopped);
    // Pages are written in order and the first is still being recognised when the stop comes, so
    // none has been written.
    EXPECT_EQ(r.pagesWritten, 0);
    EXPECT_GE(ocr.started, 1);
    // Compared right after the return, so the workers must have finished by then. They use ocr, a
    // local of this test, and must not outlive the export.
    EXPECT_EQ(ocr.cancelled, ocr.started);
    // Ten seconds is less than the 15 that one uncancelled page takes, so waiting for even one
    // would fail here.
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_EQ(api.calls.back(), "Close");
}

// A line whose word boxes end at slightly different heights reads back as
// one line of separate words from the Chinese-mode layer.
TEST_F(PdfExportTest, ChineseLayerLineOfUnevenWordsReadsAsOneLine) {
    // The real writer needs a page it can read, so an image is saved in place of the filler from
    // MakePages. Its height and resolution match the OcrPage below.
    std::filesystem::create_directories(pageDir());
    std::filesystem::create_directories(dir.path + "temp");
    const std::vector<std::string> pages{pageDir() + "P0000001.jpg"};
    ASSERT_TRUE(testing::SavePage(pages[0], 1800, 400, 8, 300));
    FakeOcr ocr;
    OcrPage page;
    page.heightPx = 400;
    page.dpi = 300;
    const char* words[] = {"Invoice", "total", "due", "HT-2024", "发票"};
    const int lefts[] = {100, 400, 600, 760, 1100};
    const int rights[] = {380, 585, 745, 1085, 1200};
    // Bottoms differ by up to 4 pixels, 4 x 72 / 300 = 0.96 points, and gaps between words are 15
    // to 20 pixels. The extracted text has to bridge the first and keep the second as spaces.
    const int bottoms[] = {200, 204, 200, 204, 202};
    for (int i = 0; i < 5; ++i) page.words.push_back({words[i], lefts[i], bottoms[i] - 40, rights[i], bottoms[i], 0});
    ocr.pages[pages[0]] = page;
    pdf::StreamingPdfApi real;
    PdfExporter x(real, &ocr);
    ASSERT_TRUE(x.ExportPdf(temp(), "", 1, &pages, nullptr, false, kOcrChinese, 0, nullptr).ok);
    const std::string text = testing::RunTool("pdftotext -enc UTF-8 '" + temp() + "' -").out;
    EXPECT_NE(text.find("Invoice total due HT-2024 发票\n"), std::string::npos) << text;
}

TEST_F(PdfExportTest, TextLayerEstimateSplitsEarlier) {
    // Limit 1 000 000, pages of 330 000 bytes (330 100 on disk each): the
    // third page fits with 1.01 (660 200 + 333 300) but not with 1.08
    // (660 200 + 356 400).
    const std::vector<std::string> pages = MakePages(std::vector<int>(4, 330000));
    // No page is registered in the fake, so it adds no text. The larger factor applies because an
    // engine and a language are both given, not because words were found; the first export passes
    // the language without an engine and gets the smaller one.
    FakeOcr ocr;
    std::vector<std::string> parts;
    PdfExporter(api, nullptr).ExportPdf(temp(), "", 4, &pages, &parts, false, kOcrEnglish, 1000000, nullptr);
    EXPECT_EQ(Files(), (FilePages{{"tmppdf.pdf", {"01", "02", "03"}}, {"tmppdf3.pdf", {"04"}}}));
    api.calls.clear();
    parts.clear();
    PdfExporter(api, &ocr).ExportPdf(temp(), "", 4, &pages, &parts, false, kOcrEnglish, 1000000, nullptr);
    EXPECT_EQ(Files(), (FilePages{{"tmppdf.pdf", {"01", "02"}}, {"tmppdf2.pdf", {"03", "04"}}}));
}

TEST_F(PdfExportTest, OnePagePdfUsesThePageText) {
    MakePages({10});
    PdfExporter x(api, nullptr);
    const std::string page = pageDir() + "P0000001.jpg";
    // The output cannot be opened, so the result carries an error text. The entry is removed
    // before the second try, and the calls are cleared so that Files() sees just that one.
    api.failOpen.insert(dir.path + "out/tmppdf.pdf");
    const PdfExportResult failed =
        x.ExportPdf(dir.path + "out/tmppdf.pdf", page, 1, nullptr, nullptr, false, -1, 0, nullptr);
    EXPECT_FALSE(failed.ok);
    EXPECT_FALSE(failed.error.empty());
    api.failOpen.clear();
    std::filesystem::create_directories(dir.path + "out");
    api.calls.clear();
    EXPECT_TRUE(x.ExportPdf(dir.path + "out/tmppdf.pdf", page, 1, nullptr, nullptr, false, -1, 0, nullptr).ok);
    EXPECT_EQ(Files(), (FilePages{{"tmppdf.pdf", {"01"}}}));
}

TEST_F(PdfExportTest, FailuresStopTheExportAndListOnlyCreatedParts) {
    const std::vector<std::string> pages = MakePages(std::vector<int>(6, 300 * 1024));
    // A part file left by an earlier run must not be handed on. The
    // unreadable page adds nothing, so the first part holds four pages.
    WriteText(dir.path + "temp/tmppdf4.pdf", "stale");
    // Pages 1, 3 and 4 make 921,600 bytes and page 5 would pass the limit, so the next part is
    // named after the 4 pages handled and fails to open.
    api.failOpen.insert(dir.path + "temp/tmppdf4.pdf");
    api.failImage.insert(pages[1]);
    std::vector<std::string> parts;
    PdfExporter x(api, nullptr);
    const PdfExportResult r = x.ExportPdf(temp(), "", 6, &pages, &parts, false, -1, 1 << 20, nullptr);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("tmppdf4.pdf"), std::string::npos) << r.error;
    EXPECT_EQ(Names(parts), (std::vector<std::string>{"tmppdf.pdf"}));
    // The unreadable page is reported but does not stop the export, and it counts as written:
    // pages 1 to 4 give 4.
    EXPECT_EQ(r.unreadablePages, (std::vector<std::string>{pages[1]}));
    EXPECT_EQ(r.pagesWritten, 4);

    // A page that cannot be written ends the export, and the file is closed.
    RecordingPdfApi full;
    // Two pages can be closed and the third fails. A page counts as written only once its
    // ClosePage has succeeded, hence 2.
    full.failClosePageAfter = 2;
    std::vector<std::string> none;
    const PdfExportResult f = PdfExporter(full, nullptr).ExportPdf(temp(), "", 6, &pages, &none, false, -1, 0, nullptr);
    EXPECT_FALSE(f.ok);
    EXPECT_EQ(f.pagesWritten, 2);
    EXPECT_EQ(full.calls.back(), "Close");
}

// The logic over the real writer: the pages, contents and outline a reader sees.
TEST_F(PdfExportTest, RealWriterGivesAValidBookmarkedFile) {
    std::filesystem::create_directories(pageDir());
    std::filesystem::create_directories(dir.path + "temp");
    std::vector<std::string> pages;
    for (int i = 1; i <= 3; ++i) {
        pages.push_back(pageDir() + "P000000" + std::to_string(i) + ".tif");
        ASSERT_TRUE(testing::SaveG4Tiff(pages.back(), 300, 200, 100, 0));
    }
    Bookmarks({"封面", "P0000001", "\t正文", "P0000003"});
    pdf::StreamingPdfApi real;
    PdfExporter x(real, nullptr);
    ASSERT_TRUE(x.ExportPdf(temp(), "", 3, &pages, nullptr, true, -1, 0, nullptr).ok);
    EXPECT_EQ(testing::RunTool("qpdf --check '" + temp() + "'").status, 0);
    // Three images follow one contents page, which makes 4 pages and shifts the targets 1 and 3 to
    // 2 and 4.
    EXPECT_EQ(testing::PdfInfoValue(temp(), "Pages"), "4");
    // The option -l 1 ends the extraction after the first page, so the title has to come from the
    // contents page.
    const std::string text = testing::RunTool("pdftotext -enc UTF-8 -l 1 '" + temp() + "' -").out;
    EXPECT_NE(text.find("封面"), std::string::npos) << text;
    const std::string json = testing::RunTool("qpdf --json --json-key=outlines '" + temp() + "'").out;
    EXPECT_NE(json.find("\"destpageposfrom1\": 2"), std::string::npos) << json;
    EXPECT_NE(json.find("\"destpageposfrom1\": 4"), std::string::npos) << json;
    EXPECT_NE(json.find("\"title\": \"正文\""), std::string::npos) << json;
}

// A search of the exported file for the contents title finds it: the title
// reads back as one word, however widely its characters are set.
TEST_F(PdfExportTest, ContentsTitleReadsBackAsOneWord) {
    std::filesystem::create_directories(dir.path + "temp");
    pdf::StreamingPdfApi real;
    PdfExporter x(real, nullptr);
    const pdf::PdfHandle h = real.OpenPDF(temp());
    ASSERT_NE(h, 0);
    EXPECT_EQ(x.WritePdfContents(h, {"封面", "P0000001", "正文", "P0000002"}), 1);
    // The file must be closed before pdftotext reads it, since the page tree and cross-reference
    // are written at the end.
    ASSERT_TRUE(real.ClosePDF(h));
    const std::string text = testing::RunTool("pdftotext -enc UTF-8 '" + temp() + "' -").out;
    EXPECT_NE(text.find("目录"), std::string::npos) << text;
    EXPECT_NE(text.find("封面"), std::string::npos) << text;
    // The title keeps its place and its width: its second character stands
    // where the two spaces after the first put it.
    const std::string box = testing::RunTool("pdftotext -enc UTF-8 -bbox '" + temp() + "' -").out;
    // The box is 314 - 230 = 84 points wide: two characters of 28 and a gap of 28. pdftotext
    // measures y from the top, so the baseline at 750 on a page 842 high lies at 92, lower on the
    // page than this yMin.
    EXPECT_NE(box.find("xMin=\"230.000000\" yMin=\"67.360000\" xMax=\"314.000000\""), std::string::npos) << box;
}

// What a part writes at its end (page tree, outline, text map and cross-
// reference) counts against the limit: no part passes it.
TEST_F(PdfExportTest, PartsWithAThousandBookmarksStayWithinATightLimit) {
    std::filesystem::create_directories(pageDir());
    std::filesystem::create_directories(dir.path + "temp");
    std::vector<std::string> pages;
    constexpr int kPages = 100;
    for (int i = 1; i <= kPages; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "P%07d.jpg", i);
        pages.push_back(pageDir() + name);
        ASSERT_TRUE(testing::SavePage(pages.back(), 200, 150, 8, 50, static_cast<uint32_t>(i)));
    }
    std::vector<std::string> lines;
    for (int b = 0; b < 1000; ++b) {
        char target[16];
        std::snprintf(target, sizeof target, "P%07d", b / 10 + 1);
        // Ten bookmarks share a page. The first of each ten has no tab and is top-level, and the
        // other nine are nested under it, so each page is the target of one top-level entry.
        lines.push_back(std::string(b % 10 == 0 ? "" : "\t") + "第" + std::to_string(b + 1) + "节 合同附件说明 Annex");
        lines.push_back(target);
    }
    Bookmarks(lines);
    pdf::StreamingPdfApi real;
    PdfExporter whole(real, nullptr);
    ASSERT_TRUE(whole.ExportPdf(temp(), "", kPages, &pages, nullptr, true, -1, 0, nullptr).ok);
    const int64_t wholeSize = static_cast<int64_t>(std::filesystem::file_size(temp()));
    std::filesystem::remove(temp());

    // Taken from a measured unsplit file, so the limit stays tight in proportion if the writer's
    // output changes size.
    const int64_t limit = wholeSize / 4;
    std::vector<std::string> parts;
    PdfExporter x(real, nullptr);
    const PdfExportResult r = x.ExportPdf(temp(), "", kPages, &pages, &parts, true, -1, limit, nullptr);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.pagesWritten, kPages);
    // An unsplit export would leave the list empty, and the loop below would then check nothing.
    ASSERT_GE(parts.size(), 2u);
    for (const std::string& part : parts) {
        EXPECT_LE(static_cast<int64_t>(std::filesystem::file_size(part)), limit) << part << " of " << wholeSize;
        EXPECT_EQ(testing::RunTool("qpdf --check '" + part + "'").status, 0) << part;
    }
}

// A Chinese text layer with many distinct characters makes each part's
// text map large; what it adds at the part's end counts against the limit.
TEST_F(PdfExportTest, PartsWithManyDistinctChineseCharactersStayWithinATightLimit) {
    std::filesystem::create_directories(pageDir());
    std::filesystem::create_directories(dir.path + "temp");
    // GB 2312's characters from row 16 on, each once over the whole export.
    std::vector<std::string> chars;
    // 72 lead bytes by 94 trail bytes give 6768 codes. The few unassigned ones are skipped, which
    // leaves enough for the 40 x 10 x 15 = 6000 characters used below.
    for (unsigned lead = 0xB0; lead <= 0xF7; ++lead)
        for (unsigned trail = 0xA1; trail <= 0xFE; ++trail) {
            const char gbk[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            try {
                chars.push_back(platform::codepage::GbkToUtf8(std::string_view(gbk, 2)));
            } catch (const std::exception&) {
                // a code the table leaves unassigned
            }
        }
    constexpr int kPages = 40, kWordsPerPage = 10, kCharsPerWord = 15;
    // The page loop indexes chars without a bounds check, so too short a list must end the test
    // here.
    ASSERT_GE(chars.size(), static_cast<size_t>(kPages * kWordsPerPage * kCharsPerWord));
    FakeOcr ocr;
    std::vector<std::string> pages;
    size_t next = 0;
    for (int i = 1; i <= kPages; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "P%07d.jpg", i);
        pages.push_back(pageDir() + name);
        ASSERT_TRUE(testing::SavePage(pages.back(), 200, 150, 8, 50, static_cast<uint32_t>(i)));
        OcrPage page;
        page.heightPx = 150;
        page.dpi = 100;
        for (int w = 0; w < kWordsPerPage; ++w) {
            std::string word;
            // next runs on across words and pages, so no character is used twice.
            for (int k = 0; k < kCharsPerWord; ++k) word += chars[next++];
            // Ten lines, 14 pixels apart: the last, w = 9, runs from 131 to 143 and stays inside
            // the page height of 150.
            page.words.push_back({word, 5, 5 + 14 * w, 195, 17 + 14 * w, 8});
        }
        ocr.pages[pages.back()] = page;
    }
    pdf::StreamingPdfApi real;
    ASSERT_TRUE(
        PdfExporter(real, &ocr).ExportPdf(temp(), "", kPages, &pages, nullptr, false, kOcrChinese, 0, nullptr).ok);
    const int64_t wholeSize = static_cast<int64_t>(std::filesystem::file_size(temp()));
    // The first part takes this same name, so the unsplit file is removed to make sure that a new
    // file is measured.
    std::filesystem::remove(temp());

    for (const int64_t limit : {wholeSize / 3, wholeSize / 5}) {
        std::vector<std::string> parts;
        const PdfExportResult r =
            PdfExporter(real, &ocr).ExportPdf(temp(), "", kPages, &pages, &parts, false, kOcrChinese, limit, nullptr);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.pagesWritten, kPages);
        ASSERT_GE(parts.size(), 3u) << limit;
        for (const std::string& part : parts) {
            EXPECT_LE(static_cast<int64_t>(std::filesystem::file_size(part)), limit) << part << " of " << wholeSize;
            EXPECT_EQ(testing::RunTool("qpdf --check '" + part + "'").status, 0) << part;
            // Removed only after both checks. Part names can repeat between the two limits, so the
            // next run starts without files from this one.
            std::filesystem::remove(part);
        }
    }
}

}  // namespace
}  // namespace docketeer::indexing::exporter
