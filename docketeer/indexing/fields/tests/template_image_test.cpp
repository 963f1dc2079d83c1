/*
 * Checks that the template file on disk follows the page shown, and that a refused change touches
 * neither. Each test works in its own temporary folder and builds pages of known size and depth.
 * Results are read back from the file by Magic and Reload rather than from the object under test.
 * The write test also watches the folder, to see which names are created on the way to the final
 * one.
 */
#include "docketeer/indexing/fields/template_image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "docketeer/store/capture/testing/test_pages.h"
#include "docketeer/store/imageio/imageio.h"
#include "platform/fs/atomic_write.h"
#include "platform/fs/testing/created_files.h"
#include "platform/testing/temp_dir.h"

namespace docketeer::fields {
namespace {

namespace fs = std::filesystem;
using capture::testing::MakePage;

// The buffer starts as zeros, so a missing or shorter file gives NUL characters and simply fails
// the comparison.
std::string Magic(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char b[2] = {};
    in.read(b, 2);
    return std::string(b, 2);
}

struct LoadedTemplate {
    int width = 0, height = 0, dpi = 0, bits = 0;
};
LoadedTemplate Reload(const std::string& path) {
    imageio::TImageRec rec;
    // An unreadable file comes back as all zeros, so the size checks in the tests fail instead of
    // reading a page that is not there.
    if (!imageio::LoadFile(path, &rec, 0)) return {};
    platform::ScopedGlobal dib(rec.Dib);
    const platform::DibShape shape = platform::ReadDibShape(rec.Dib).value_or(platform::DibShape{});
    return {shape.width, shape.height, rec.XDpi, shape.bitCount};
}

TEST(TemplateImageTest, ScansSaveAt200DpiAsJpegAboveEightBitsElseTiff) {
    platform::testing::TempDir dir("template");
    struct Case {
        int bits;
        const char* magic;
    } cases[] = {{24, "\xFF\xD8"}, {1, "II"}, {8, "II"}};
    // Each case uses the same id, so the second and third scans replace an existing template,
    // which here also means a change from JPEG to TIFF.
    for (const Case& c : cases) {
        TemplateImage t(dir.path, 7);
        std::string error;
        ASSERT_TRUE(t.TakeScan(MakePage(120, 80, c.bits, 300), error)) << error;
        EXPECT_EQ(t.Path(), dir.path + "AppPic/7.dat");
        EXPECT_EQ(Magic(t.Path()).substr(0, 2), std::string(c.magic, 2)) << c.bits;
        LoadedTemplate back = Reload(t.Path());
        EXPECT_EQ(back.width, 120);
        // The page was made at 300 dpi, so 200 shows that the save sets the resolution itself.
        EXPECT_EQ(back.dpi, 200) << c.bits;
        // No work file is left beside the template.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path + "AppPic"), fs::directory_iterator{}), 1);
    }
    TemplateImage none(dir.path, 8);
    std::string error;
    EXPECT_FALSE(none.TakeScan(nullptr, error));  // nothing scanned: nothing written
    EXPECT_FALSE(fs::exists(none.Path()));
}

// A scanned or turned template is written once, into its one work file,
// which is then renamed over the template: the codec makes no second one.
TEST(TemplateImageTest, TemplatesAreWrittenOnceUnderTheirWorkName) {
    platform::testing::TempDir dir("template");
    // Made beforehand so that the watcher has a folder to watch before the first save.
    fs::create_directories(dir.path + "AppPic");
    for (int bits : {24, 8, 1}) {
        SCOPED_TRACE(bits);
        TemplateImage t(dir.path, 9);
        platform::fs::testing::CreatedFiles made({dir.path + "AppPic"});
        ASSERT_TRUE(made.Watching(1));
        std::string error;
        ASSERT_TRUE(t.TakeScan(MakePage(120, 80, bits, 300), error)) << error;
        ASSERT_TRUE(t.Turn(90, error)) << error;
        const std::vector<std::string> files = made.Take();
        // One work file for the scan and one for the turn. The template's own name must not be
        // among them, since it is reached only by renaming.
        ASSERT_EQ(files.size(), 2u) << ::testing::PrintToString(files);
        for (const std::string& f : files)
            EXPECT_TRUE(platform::fs::IsPendingName(fs::path(f).filename().string())) << f;
        // The 120 by 80 page now stands upright, and its depth has survived two saves.
        EXPECT_EQ(Reload(t.Path()).width, 80);
        EXPECT_EQ(Reload(t.Path()).bits, bits);
    }
}

TEST(TemplateImageTest, QuarterTurnsSaveAtOnceAndFourComeBack) {
    platform::testing::TempDir dir("template");
    TemplateImage t(dir.path, 3);
    std::string error;
    ASSERT_TRUE(t.TakeScan(MakePage(120, 80, 24, 200), error));
    for (int degrees : {-90, 90}) {
        ASSERT_TRUE(t.Turn(degrees, error)) << error;
        EXPECT_EQ(Reload(t.Path()).width, 80) << degrees;
        EXPECT_EQ(Reload(t.Path()).height, 120);
        // The second turn in the same direction makes 180 degrees, so the page is 120 by 80 again
        // when the next direction starts.
        ASSERT_TRUE(t.Turn(degrees, error));
    }
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(t.Turn(90, error));
    EXPECT_EQ(t.Width(), 120);
    EXPECT_EQ(Reload(t.Path()).width, 120);
    // Only quarter turns are taken; 45 is refused although a page is shown.
    EXPECT_FALSE(t.Turn(45, error));
    TemplateImage empty(dir.path, 4);
    EXPECT_FALSE(empty.Turn(90, error));  // no image: nothing to turn
}

TEST(TemplateImageTest, ImportChecksTheFileFirstAndKeepsTheOldTemplate) {
    platform::testing::TempDir dir("template");
    const std::string good = dir.path + "page.tif";
    {
        // The page is freed at the end of this block; from here on the import has only the file to
        // work from.
        platform::ScopedGlobal page(MakePage(64, 48, 1, 300));
        imageio::TImageRec rec{300, 300, page.get()};
        ASSERT_EQ(imageio::SaveTIF(&rec, good, 0, 0), 1);
    }
    const std::string bad = dir.path + "broken.tif";
    // Begins like a TIFF but holds no image, so it has to be refused on reading, before the copy.
    std::ofstream(bad) << "II*\0 not really a tiff";

    TemplateImage t(dir.path, 5);
    EXPECT_FALSE(t.Load());  // no template yet: the view stays empty
    std::string error;
    ASSERT_TRUE(t.Import(good, error)) << error;  // the folder is made on the way
    EXPECT_EQ(t.Width(), 64);
    // The size on disk is compared after the failed import, to show that the file was kept as well
    // as the page in memory.
    const auto before = fs::file_size(t.Path());

    EXPECT_FALSE(t.Import(bad, error));
    EXPECT_NE(error.find("broken.tif"), std::string::npos);
    EXPECT_EQ(t.Width(), 64);
    EXPECT_EQ(fs::file_size(t.Path()), before);
    EXPECT_FALSE(t.Import(dir.path + "missing.tif", error));

    // A new object knows only the path, so its height of 48 comes from the imported file.
    TemplateImage again(dir.path, 5);
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(again.Height(), 48);
}

}  // namespace
}  // namespace docketeer::fields
