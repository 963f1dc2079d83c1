#include "docketeer/store/import/import_files.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "docketeer/store/import/tests/test_pdf.h"
#include "docketeer/store/pagelist/tests/pages_fixture.h"
#include "docketeer/store/pages/page_names.h"
#include "platform/fs/testing/created_files.h"
#include "platform/fs/testing/failing_steps.h"

namespace docketeer::import {
namespace {

using platform::testing::Listing;
using platform::testing::ReadText;
using platform::testing::WriteText;

class ImportTest : public docketeer::testing::PagesTest {
protected:
    void SetUp() override {
        PagesTest::SetUp();
        if (HasFatalFailure()) return;
        folder_ = Folder("F");
        file_ = File(folder_, "Doc");
        src_ = tmp_.rootDir + "src/";
        std::filesystem::create_directories(src_);
        importer_ = std::make_unique<FileImporter>(mgr_->Archive(), mgr_->Pages(), ui_);
    }
    int Import(const std::vector<std::string>& sources) {
        return importer_->ImportFiles(sources, type_->Text(), "F", "Doc", file_->Data()->Order);
    }
    std::vector<std::string> Questions() {
        std::vector<std::string> q;
        for (const auto& b : ui_.boxes) q.push_back(b.text);
        return q;
    }
    void Bits(const std::string& path, int bits) {
        imageio::TImageRec rec{300, 300, docketeer::testing::MakePage(40, 30, 24, 200)};
        if (bits < 8) {
            DibHandle low = imageio::DecreaseBit(rec.Dib, bits);
            GlobalFree(rec.Dib);
            rec.Dib = low;
        }
        ASSERT_EQ(imageio::SaveImage(&rec, path), 1);
        GlobalFree(rec.Dib);
    }
    // Two sources of two pages each: "multi.tif" and "doc.pdf".
    void TwoPageSources() {
        imageio::TImageRec rec{300, 300, docketeer::testing::MakePage(40, 30, 24, 10)};
        ASSERT_EQ(imageio::SaveTIF(&rec, src_ + "multi.tif", 0, 1), 1);
        ASSERT_EQ(imageio::SaveTIF(&rec, src_ + "multi.tif", 0, 1), 1);
        GlobalFree(rec.Dib);
        WriteText(src_ + "doc.pdf", import::testing::MakePdf({{true}, {true}}));
    }

    archive::TreeNode* folder_ = nullptr;
    archive::TreeNode* file_ = nullptr;
    std::string src_;
    std::unique_ptr<FileImporter> importer_;
};

TEST_F(ImportTest, NumbersFromTheHighestPageAndCopiesSingleImagesByteForByte) {
    Pages(file_, {"P0000001.tif", "P0000004.JPG"});
    docketeer::testing::WriteImage(src_ + "colour.bmp", 40, 30, 100);
    Bits(src_ + "bw.tif", 1);
    WriteText(src_ + "notes.txt", "not an image");
    EXPECT_EQ(Import({src_ + "colour.bmp", src_ + "notes.txt", src_ + "bw.tif"}), -1);  // not on show
    EXPECT_EQ(Names(file_), (std::vector<std::string>{"P0000001.tif", "P0000004.JPG", "P0000005.jpg", "P0000006.tif"}));
    EXPECT_EQ(ReadText(Dir(file_) + "P0000005.jpg"), ReadText(src_ + "colour.bmp"));  // as it was: a BMP
    EXPECT_TRUE(ui_.boxes.empty());
}

TEST_F(ImportTest, MultiPageTiffIsWrittenPageByPage) {
    Bits(src_ + "three.tif", 1);
    imageio::TImageRec rec{300, 300, docketeer::testing::MakePage(40, 30, 24, 10)};
    ASSERT_EQ(imageio::SaveTIF(&rec, src_ + "three.tif", 0, 1), 1);
    ASSERT_EQ(imageio::SaveTIF(&rec, src_ + "three.tif", 0, 1), 1);
    GlobalFree(rec.Dib);
    Import({src_ + "three.tif"});
    EXPECT_EQ(Names(file_), (std::vector<std::string>{"P0000001.tif", "P0000002.jpg", "P0000003.jpg"}));
}

// The pages of a multi-page TIFF keep their depth's extension and the
// resolution they were scanned at.
TEST_F(ImportTest, MultiPageTiffPagesKeepTheirResolution) {
    struct Case {
        int bits;
        const char* ext;
    } cases[] = {{1, ".tif"}, {8, ".jpg"}, {24, ".jpg"}};
    for (const Case& c : cases) {
        const std::string tif = src_ + "two" + std::to_string(c.bits) + ".tif";
        imageio::TImageRec rec{150, 150, docketeer::testing::MakePage(40, 30, c.bits == 1 ? 8 : c.bits, 90)};
        if (c.bits == 1) {
            DibHandle bilevel = imageio::DecreaseBit(rec.Dib, 1);
            GlobalFree(rec.Dib);
            rec.Dib = bilevel;
        }
        ASSERT_EQ(imageio::SaveTIF(&rec, tif, 0, 1), 1);
        ASSERT_EQ(imageio::SaveTIF(&rec, tif, 0, 1), 1);
        GlobalFree(rec.Dib);
        auto* file = File(folder_, "T" + std::to_string(c.bits));
        importer_->ImportFiles({tif}, type_->Text(), "F", file->Text(), file->Data()->Order);
        const std::vector<std::string> want = {std::string("P0000001") + c.ext, std::string("P0000002") + c.ext};
        ASSERT_EQ(Names(file), want) << c.bits;
        for (const std::string& name : want) {
            imageio::TImageRec page;
            ASSERT_GE(imageio::LoadFile(Dir(file) + name, &page, 0), 1) << name;
            GlobalFree(page.Dib);
            EXPECT_EQ(page.XDpi, 150) << c.bits << " " << name;
            EXPECT_EQ(page.YDpi, 150) << c.bits << " " << name;
        }
    }
    EXPECT_TRUE(ui_.boxes.empty());
}

// A PDF page that cannot be stored costs only itself: "Yes" goes on with the
// document's next page, then the next source.
TEST_F(ImportTest, YesAfterAFailedPdfPageGoesOnWithTheNextPage) {
    struct FailingPage : PdfRenderer {
        std::unique_ptr<PdfRenderer> real = MakePopplerRenderer();
        bool Open(const std::string& path) override { return real->Open(path); }
        bool Locked() const override { return real->Locked(); }
        int PageCount() const override { return real->PageCount(); }
        int64_t PagePixels(int index) override { return real->PagePixels(index); }
        DibHandle RenderPage(int index) override { return index == 1 ? nullptr : real->RenderPage(index); }
    };
    importer_ = std::make_unique<FileImporter>(mgr_->Archive(), mgr_->Pages(), ui_,
                                               [] { return std::make_unique<FailingPage>(); });
    WriteText(src_ + "doc.pdf", import::testing::MakePdf({{true}, {true}, {true}}));
    Bits(src_ + "after.tif", 1);
    ui_.answers = {true};
    Import({src_ + "doc.pdf", src_ + "after.tif"});
    EXPECT_EQ(Questions(), std::vector<std::string>{"无法识别的图像格式: " + src_ + "doc.pdf (第2页),是否继续?"});
    EXPECT_EQ(Names(file_), (std::vector<std::string>{"P0000001.jpg", "P0000002.jpg", "P0000003.tif"}));
}

// An oversized page is stored at the lower resolution that fits the pixel
// budget, with its size on paper, and the pages after it follow.
TEST_F(ImportTest, OversizedPdfPageIsStoredWithinTheBudget) {
    constexpr int64_t kBudget = 4000000;
    importer_ = std::make_unique<FileImporter>(mgr_->Archive(), mgr_->Pages(), ui_,
                                               [] { return MakePopplerRenderer(kBudget); });
    WriteText(src_ + "doc.pdf", import::testing::MakePdf({{true}, {true, 6800, 6800}, {true}}));
    Bits(src_ + "after.tif", 1);
    Import({src_ + "doc.pdf", src_ + "after.tif"});
    EXPECT_TRUE(ui_.boxes.empty());
    ASSERT_EQ(Names(file_), (std::vector<std::string>{"P0000001.jpg", "P0000002.jpg", "P0000003.jpg", "P0000004.tif"}));
    imageio::TImageRec big;
    ASSERT_GE(imageio::LoadFile(Dir(file_) + "P0000002.jpg", &big, 0), 1);
    platform::ScopedGlobal owned(big.Dib);
    platform::ScopedGlobalLock lock(big.Dib);
    const auto* h = static_cast<const BITMAPINFOHEADER*>(lock.get());
    EXPECT_LE(int64_t{h->biWidth} * h->biHeight, kBudget);
    ASSERT_GT(big.XDpi, 0);
    EXPECT_LT(big.XDpi, PdfRenderer::kDpi);
    EXPECT_NEAR(h->biWidth * 72.0 / big.XDpi, 6800, 72.0 / big.XDpi);
}

TEST_F(ImportTest, LockedPdfSaysItIsProtected) {
    WriteText(src_ + "locked.pdf", import::testing::MakePdf({{true}}, /*locked=*/true));
    docketeer::testing::WriteImage(src_ + "a.jpg", 40, 30, 100);
    ui_.answers = {true};
    Import({src_ + "locked.pdf", src_ + "a.jpg"});
    EXPECT_EQ(Questions(),
              std::vector<std::string>{"无法识别的图像格式: " + src_ + "locked.pdf (文档受密码保护),是否继续?"});
    EXPECT_EQ(Names(file_).size(), 1u);
}

TEST_F(ImportTest, UnreadableSourcesAskAndNoStopsKeepingWhatWasStored) {
    docketeer::testing::WriteImage(src_ + "a.jpg", 40, 30, 100);
    WriteText(src_ + "broken.jpg", "garbage");
    docketeer::testing::WriteImage(src_ + "b.jpg", 40, 30, 100);
    ui_.answers = {true};
    Import({src_ + "a.jpg", src_ + "broken.jpg", src_ + "b.jpg"});
    EXPECT_EQ(Questions(), std::vector<std::string>{"无法识别的图像格式: " + src_ + "broken.jpg,是否继续?"});
    EXPECT_EQ(Names(file_).size(), 2u);
    ui_.answers = {false};
    Import({src_ + "broken.jpg", src_ + "b.jpg"});
    EXPECT_EQ(Names(file_).size(), 2u);
}

// A page that cannot be written (a full disk) is told as such, with why,
// not taken for a source in an unknown format; nothing is left half made
// and the file's page is as it was.
TEST_F(ImportTest, APageThatCannotBeWrittenSaysWhy) {
    docketeer::testing::WriteImage(src_ + "single.jpg", 40, 30, 100);
    TwoPageSources();
    if (HasFatalFailure()) return;
    const struct {
        const char* source;
        std::string asked;
    } cases[] = {
        {"single.jpg", src_ + "single.jpg"},
        {"multi.tif", src_ + "multi.tif (第1页)"},
        {"doc.pdf", src_ + "doc.pdf (第1页)"},
    };
    using platform::fs::testing::FailingSteps;
    FailingSteps noCreate(FailingSteps::Step::kCreate), noRename(FailingSteps::Step::kRename);
    platform::fs::testing::FullUnder full(Dir(folder_));
    int n = 0;
    const struct {
        const char* name;
        const platform::fs::FileSteps& steps;
    } disks[] = {{"no create", noCreate}, {"no rename", noRename}, {"full", full}};
    for (const auto& disk : disks)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.source) + ", " + disk.name);
            auto* file = File(folder_, "W" + std::to_string(n++));
            Pages(file, {"P0000001.tif"});
            const std::string page = ReadText(Dir(file) + "P0000001.tif");
            FileImporter importer(
                mgr_->Archive(), mgr_->Pages(), ui_, [] { return MakePopplerRenderer(); }, disk.steps);
            ui_.boxes.clear();
            importer.ImportFiles({src_ + c.source}, type_->Text(), "F", file->Text(), file->Data()->Order);
            EXPECT_EQ(Questions(), std::vector<std::string>{"无法写入页面: " + c.asked + " (" + std::strerror(ENOSPC) +
                                                            "),是否继续?"});
            EXPECT_EQ(Listing(Dir(file)), std::vector<std::string>{"P0000001.tif"});
            EXPECT_EQ(ReadText(Dir(file) + "P0000001.tif"), page);
        }
}

// Each page a multi-page source gives, and a PDF page's thumbnail, is
// written once, under the import's one work name made through its file
// steps and renamed into place: nothing else is made beside the pages and
// thumbnails.
TEST_F(ImportTest, PagesAreWrittenOnceUnderTheirWorkNames) {
    TwoPageSources();
    if (HasFatalFailure()) return;
    const struct {
        const char* source;
        size_t made;  // through the steps
    } cases[] = {{"multi.tif", 2}, {"doc.pdf", 4}};
    for (const auto& c : cases) {
        const std::string source = c.source;
        SCOPED_TRACE(source);
        auto* file = File(folder_, "O" + source);
        const std::string thumbs =
            std::filesystem::path(mgr_->ThumbnailPath(Dir(file) + "P")).parent_path().string() + "/";
        std::filesystem::create_directories(thumbs);
        platform::fs::testing::CountingSteps steps;
        platform::fs::testing::CreatedFiles made({Dir(file), thumbs});
        ASSERT_TRUE(made.Watching(2));
        FileImporter importer(
            mgr_->Archive(), mgr_->Pages(), ui_, [] { return MakePopplerRenderer(); }, steps);
        importer.ImportFiles({src_ + source}, type_->Text(), "F", file->Text(), file->Data()->Order);
        EXPECT_EQ(importer.StoredPages(), 2);
        std::vector<std::string> throughSteps = steps.Created(Dir(file));
        for (const std::string& t : steps.Created(thumbs)) throughSteps.push_back(t);
        // Encoded on worker threads: in any order.
        std::vector<std::string> seen = made.Take();
        std::sort(seen.begin(), seen.end());
        std::sort(throughSteps.begin(), throughSteps.end());
        EXPECT_EQ(throughSteps.size(), c.made);
        EXPECT_EQ(seen, throughSteps);
        EXPECT_EQ(Names(file).size(), 2u);
    }
}

TEST_F(ImportTest, PdfDropsOnlyItsLeadingBlankPages) {
    using import::testing::TestPage;
    struct Case {
        std::vector<TestPage> pages;
        size_t stored;
    } cases[] = {
        {{{false}, {false}, {true}, {true}, {false}}, 3},  // blank at 1, 2 and 5
        {{{true}, {false}}, 2},
        {{{false}}, 0},
    };
    int n = 0;
    // Workers finish pages in any order; the verdict is the same.
    for (int threads : {1, 3})
        for (const Case& c : cases) {
            auto* file = File(folder_, "P" + std::to_string(n++));
            const std::string pdf = src_ + "doc.pdf";
            WriteText(pdf, import::testing::MakePdf(c.pages));
            importer_->SetThreads(threads);
            importer_->ImportFiles({pdf}, type_->Text(), "F", file->Text(), file->Data()->Order);
            EXPECT_EQ(Names(file).size(), c.stored) << threads << " threads, file " << file->Text();
            // Each page comes with its thumbnail, made from the rendered page;
            // no work file stays beside the pages or the thumbnails.
            for (const std::string& name : Names(file)) {
                const std::string thumb = mgr_->ThumbnailPath(Dir(file) + name);
                EXPECT_TRUE(std::filesystem::is_regular_file(thumb)) << thumb;
                for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(thumb).parent_path()))
                    EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
            }
            for (const auto& e : std::filesystem::directory_iterator(Dir(file)))
                EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
        }
    EXPECT_TRUE(ui_.boxes.empty());
    auto* file = File(folder_, "bad");
    WriteText(src_ + "bad.pdf", "%PDF-1.4 truncated");
    ui_.answers = {true};
    importer_->ImportFiles({src_ + "bad.pdf"}, type_->Text(), "F", "bad", file->Data()->Order);
    EXPECT_EQ(Questions(), std::vector<std::string>{"无法识别的图像格式: " + src_ + "bad.pdf,是否继续?"});
}

// Counts the work files made beside the pages and beside their thumbnails.
class CountingSteps : public platform::fs::FileSteps {
public:
    int CreateTemp(const std::string& path) const override {
        if (path.rfind(pageDir, 0) == 0) ++pages;
        if (path.rfind(thumbDir, 0) == 0) ++thumbs;
        return FileSteps::CreateTemp(path);
    }
    std::string pageDir, thumbDir;
    mutable std::atomic<int> pages{0}, thumbs{0};
};

// A leading blank page is dropped as soon as it is found blank: it is never
// encoded, nor its thumbnail made. A blank page after one with content is
// a page like any other.
TEST_F(ImportTest, LeadingBlankPdfPagesAreDroppedBeforeTheyAreEncoded) {
    using import::testing::TestPage;
    const std::vector<TestPage> pages = {{false}, {false}, {false}, {true}, {false}, {true}};
    WriteText(src_ + "doc.pdf", import::testing::MakePdf(pages));
    int n = 0;
    for (int threads : {1, 3}) {
        auto* file = File(folder_, "B" + std::to_string(n++));
        CountingSteps steps;
        steps.pageDir = Dir(file);
        steps.thumbDir = pages::DirectoryOf(mgr_->ThumbnailPath(Dir(file) + "P0000001.jpg"));
        FileImporter importer(
            mgr_->Archive(), mgr_->Pages(), ui_, [] { return MakePopplerRenderer(); }, steps);
        importer.SetThreads(threads);
        importer.ImportFiles({src_ + "doc.pdf"}, type_->Text(), "F", file->Text(), file->Data()->Order);
        EXPECT_EQ(Names(file).size(), 3u) << threads;
        EXPECT_EQ(steps.pages.load(), 3) << threads;
        EXPECT_EQ(steps.thumbs.load(), 3) << threads;
    }
    // A blank page found before the page with content ahead of it: stored
    // whole and listed all the same, with its thumbnail.
    struct ContentLast : PdfRenderer {
        explicit ContentLast(std::shared_ptr<std::atomic<bool>> blankDone) : blankDone(std::move(blankDone)) {}
        std::unique_ptr<PdfRenderer> real = MakePopplerRenderer();
        std::shared_ptr<std::atomic<bool>> blankDone;
        bool Open(const std::string& path) override { return real->Open(path); }
        bool Locked() const override { return real->Locked(); }
        int PageCount() const override { return real->PageCount(); }
        int64_t PagePixels(int index) override { return real->PagePixels(index); }
        DibHandle RenderPage(int index) override {
            if (index == 0)
                for (int i = 0; i < 400 && !*blankDone; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            DibHandle page = real->RenderPage(index);
            if (index == 1) *blankDone = true;
            return page;
        }
    };
    WriteText(src_ + "late.pdf", import::testing::MakePdf({{true}, {false}, {true}}));
    auto* file = File(folder_, "late");
    auto blankDone = std::make_shared<std::atomic<bool>>(false);
    FileImporter importer(mgr_->Archive(), mgr_->Pages(), ui_,
                          [blankDone] { return std::make_unique<ContentLast>(blankDone); });
    importer.SetThreads(2);
    importer.ImportFiles({src_ + "late.pdf"}, type_->Text(), "F", file->Text(), file->Data()->Order);
    EXPECT_TRUE(blankDone->load());
    EXPECT_EQ(Names(file), (std::vector<std::string>{"P0000001.jpg", "P0000002.jpg", "P0000003.jpg"}));
    for (const std::string& name : Names(file))
        EXPECT_TRUE(std::filesystem::is_regular_file(mgr_->ThumbnailPath(Dir(file) + name))) << name;
    EXPECT_TRUE(ui_.boxes.empty());
}

// Workers share one pixel budget: pages that each take the whole of it
// are rendered one at a time whatever the worker count, while pages that
// fit it together may be rendered at once, never above it.
TEST_F(ImportTest, PdfPagesInFlightStayWithinOnePixelBudget) {
    struct Watch {
        std::mutex m;
        int64_t inFlight = 0, peak = 0;
    };
    // Claims `pixels` for every page and holds them for a while when rendering.
    struct Claiming : PdfRenderer {
        Claiming(std::shared_ptr<Watch> watch, int64_t pixels) : watch(std::move(watch)), pixels(pixels) {}
        std::unique_ptr<PdfRenderer> real = MakePopplerRenderer();
        std::shared_ptr<Watch> watch;
        int64_t pixels;
        bool Open(const std::string& path) override { return real->Open(path); }
        bool Locked() const override { return real->Locked(); }
        int PageCount() const override { return real->PageCount(); }
        int64_t PagePixels(int) override { return pixels; }
        DibHandle RenderPage(int index) override {
            {
                std::lock_guard<std::mutex> g(watch->m);
                watch->inFlight += pixels;
                watch->peak = std::max(watch->peak, watch->inFlight);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            DibHandle page = real->RenderPage(index);
            std::lock_guard<std::mutex> g(watch->m);
            watch->inFlight -= pixels;
            return page;
        }
    };
    WriteText(src_ + "doc.pdf", import::testing::MakePdf(std::vector<import::testing::TestPage>(8)));
    int n = 0;
    for (const int64_t pixels : {PdfRenderer::kMaxPagePixels, PdfRenderer::kMaxPagePixels / 3}) {
        auto watch = std::make_shared<Watch>();
        auto* file = File(folder_, "W" + std::to_string(n++));
        FileImporter importer(mgr_->Archive(), mgr_->Pages(), ui_,
                              [watch, pixels] { return std::make_unique<Claiming>(watch, pixels); });
        importer.SetThreads(8);
        importer.ImportFiles({src_ + "doc.pdf"}, type_->Text(), "F", file->Text(), file->Data()->Order);
        EXPECT_EQ(Names(file).size(), 8u) << pixels;
        EXPECT_GE(watch->peak, pixels);
        EXPECT_LE(watch->peak, PdfRenderer::kMaxPagePixels) << pixels;
    }
    EXPECT_TRUE(ui_.boxes.empty());
}

#if !defined(__SANITIZE_ADDRESS__)
/// Resident memory of this process, in MB.
double ResidentMb() {
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == "VmRSS:") {
            double kb = 0;
            in >> kb;
            return kb / 1024;
        }
        in.ignore(1 << 12, '\n');
    }
    return 0;
}

// The memory an import's workers freed goes back to the system when the
// import ends, however many workers rendered pages: what the heap could
// still hand back afterwards is little.
TEST_F(ImportTest, AnImportHandsItsFreedMemoryBack) {
    WriteText(src_ + "doc.pdf", import::testing::MakePdf(std::vector<import::testing::TestPage>(16)));
    importer_->SetThreads(4);
    Import({src_ + "doc.pdf"});
    EXPECT_EQ(Names(file_).size(), 16u);
    const double after = ResidentMb();
    malloc_trim(0);
    EXPECT_LT(after - ResidentMb(), 10) << after;
}

// Once an import on many workers has ended the program holds about what it
// held before: each worker's heap gives back its free top too, which
// trimming from the calling thread leaves alone.
TEST_F(ImportTest, AnImportOnManyWorkersEndsWhereItStarted) {
    WriteText(src_ + "doc.pdf", import::testing::MakePdf(std::vector<import::testing::TestPage>(48)));
    // What the first import loads for good (the font set-up) is not counted.
    importer_->SetThreads(1);
    Import({src_ + "doc.pdf"});
    for (int round = 0; round < 3; ++round) {
        auto* file = File(folder_, "M" + std::to_string(round));
        FileImporter importer(mgr_->Archive(), mgr_->Pages(), ui_);
        importer.SetThreads(8);
        const double start = ResidentMb();
        importer.ImportFiles({src_ + "doc.pdf"}, type_->Text(), "F", file->Text(), file->Data()->Order);
        EXPECT_EQ(Names(file).size(), 48u);
        EXPECT_LT(ResidentMb() - start, 10) << round;
    }
}
#endif

TEST_F(ImportTest, ShownFileGetsItsItemsInsertedAndSelected) {
    Pages(file_, {"P0000001.tif", "P0000002.tif"});
    mgr_->ShowNode(file_, nullptr);
    ASSERT_EQ(list_.Count(), 2);
    docketeer::testing::WriteImage(src_ + "a.jpg", 40, 30, 100);
    EXPECT_EQ(Import({src_ + "a.jpg", src_ + "a.jpg"}), 2);
    ASSERT_EQ(list_.Count(), 4);
    EXPECT_EQ(list_.Item(2).Sub(1), "3");
    EXPECT_EQ(list_.Item(3).Sub(3), ".jpg");
    EXPECT_EQ(list_.SelectedIndices(), (std::vector<int>{2, 3}));
}

TEST_F(ImportTest, ProgressCountsSourcesAndPdfPagesAndIsHiddenAtTheEnd) {
    struct Bar : pages::Progress {
        void Reset(int m) override { log += "reset " + std::to_string(m) + ";"; }
        void SetMaximum(int m) override { log += "max " + std::to_string(m) + ";"; }
        void Step() override { log += "step;"; }
        void Show() override { log += "show;"; }
        void Hide() override { log += "hide;"; }
        void SetMoreToCome(bool more) override { log += more ? "more;" : "all;"; }
        std::string log;
    } bar;
    importer_->SetProgress(&bar);
    // Units are pages: a file counts as one until it is opened, and the
    // total is a least one while files are left unopened.
    docketeer::testing::WriteImage(src_ + "a.jpg", 40, 30, 100);
    WriteText(src_ + "doc.pdf", import::testing::MakePdf({{true}, {true}}));
    Import({src_ + "a.jpg", src_ + "doc.pdf"});
    EXPECT_EQ(bar.log, "reset 2;more;show;step;max 3;all;step;step;hide;");
    EXPECT_EQ(Names(file_).size(), 3u);
    // A three-page TIFF; a path that is not imported counts nothing.
    Bits(src_ + "three.tif", 1);
    imageio::TImageRec rec{300, 300, docketeer::testing::MakePage(40, 30, 24, 10)};
    ASSERT_EQ(imageio::SaveTIF(&rec, src_ + "three.tif", 0, 1), 1);
    ASSERT_EQ(imageio::SaveTIF(&rec, src_ + "three.tif", 0, 1), 1);
    GlobalFree(rec.Dib);
    WriteText(src_ + "notes.txt", "not an image");
    bar.log.clear();
    Import({src_ + "three.tif", src_ + "notes.txt", src_ + "a.jpg"});
    EXPECT_EQ(bar.log, "reset 2;more;show;max 4;step;step;step;all;step;hide;");
    // An import that ends early hides the bar too.
    bar.log.clear();
    WriteText(src_ + "broken.jpg", "garbage");
    Import({src_ + "broken.jpg", src_ + "a.jpg"});
    EXPECT_EQ(bar.log, "reset 2;more;show;step;hide;");
}

// Each page takes its place in the list as it is stored, not only when the
// import has ended.
TEST_F(ImportTest, ImportedItemsAreLaidOutAsTheyCome) {
    Pages(file_, {"P0000001.tif", "P0000002.tif"});
    mgr_->ShowNode(file_, nullptr);
    docketeer::testing::WriteImage(src_ + "a.jpg", 40, 30, 100);
    std::vector<std::vector<pagelist::Point>> seen;
    struct Bar : pages::Progress {
        void Reset(int) override {}
        void SetMaximum(int) override {}
        void Step() override { step(); }
        void Show() override {}
        void Hide() override {}
        std::function<void()> step;
    } bar;
    bar.step = [&] {
        std::vector<pagelist::Point> at;
        for (int i = 0; i < list_.Count(); ++i) at.push_back(list_.Item(i).Position);
        seen.push_back(at);
    };
    importer_->SetProgress(&bar);
    Import({src_ + "a.jpg", src_ + "a.jpg", src_ + "a.jpg", src_ + "a.jpg", src_ + "a.jpg"});
    ASSERT_EQ(seen.size(), 5u);
    for (const std::vector<pagelist::Point>& at : seen) {
        std::vector<bool> starts(at.size(), false);
        starts[0] = true;
        EXPECT_EQ(at, pagelist::ArrangeIcons(starts, at, 0, list_.IconWidth(), list_.IconHeight(), list_.ClientWidth()))
            << at.size() << " items";
    }
}

}  // namespace
}  // namespace docketeer::import
