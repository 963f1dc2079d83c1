#include "docketeer/store/import/import_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "docketeer/store/import/tests/test_pdf.h"
#include "docketeer/store/pagelist/tests/pages_fixture.h"

namespace docketeer::import {
namespace {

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
    for (const Case& c : cases) {
        auto* file = File(folder_, "P" + std::to_string(n++));
        const std::string pdf = src_ + "doc.pdf";
        WriteText(pdf, import::testing::MakePdf(c.pages));
        importer_->ImportFiles({pdf}, type_->Text(), "F", file->Text(), file->Data()->Order);
        EXPECT_EQ(Names(file).size(), c.stored);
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
        std::string log;
    } bar;
    importer_->SetProgress(&bar);
    docketeer::testing::WriteImage(src_ + "a.jpg", 40, 30, 100);
    WriteText(src_ + "doc.pdf", import::testing::MakePdf({{true}, {true}}));
    Import({src_ + "a.jpg", src_ + "doc.pdf"});
    EXPECT_EQ(bar.log, "reset 2;show;step;step;max 4;step;step;hide;");
    EXPECT_EQ(Names(file_).size(), 3u);
    // An import that ends early hides the bar too.
    bar.log.clear();
    WriteText(src_ + "broken.jpg", "garbage");
    Import({src_ + "broken.jpg", src_ + "a.jpg"});
    EXPECT_EQ(bar.log, "reset 2;show;step;hide;");
}

}  // namespace
}  // namespace docketeer::import
