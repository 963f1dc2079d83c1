#include "docketeer/store/pagelist/thumbnails.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>

#include "docketeer/store/imageio/imageio.h"
#include "docketeer/store/pagelist/tests/pages_fixture.h"
#include "docketeer/store/pages/tests/temp_dir.h"

namespace docketeer::pagelist {
namespace {

using testing::MakePage;
using testing::TempDir;
using testing::WriteImage;

TEST(FrameThumbnail, CentresOnTheCanvasWithTheBorder) {
    Bitmap pic(4, 2, Rgb(1, 2, 3));
    Bitmap f = FrameThumbnail(pic, 10, 9);
    ASSERT_EQ(f.width, 10);
    ASSERT_EQ(f.height, 9);
    // offsets (10 - 4) / 2 = 3 and (9 - 2) / 2 = 3
    EXPECT_EQ(f.At(3, 3), Rgb(1, 2, 3));
    EXPECT_EQ(f.At(6, 4), Rgb(1, 2, 3));
    EXPECT_EQ(f.At(7, 4), kFrameFill);
    EXPECT_EQ(f.At(3, 5), kFrameFill);
    EXPECT_EQ(f.At(2, 2), kFrameFill);
    struct Px {
        int x, y;
        uint32_t want;
    } border[] = {{0, 0, kFrameLight}, {1, 1, kFrameLight}, {5, 1, kFrameLight}, {1, 5, kFrameLight},
                  {9, 0, kFrameDark},  {8, 4, kFrameDark},  {0, 8, kFrameDark},  {4, 7, kFrameDark},
                  {9, 8, kFrameDark},  {2, 4, kFrameFill}};
    for (const Px& p : border) EXPECT_EQ(f.At(p.x, p.y), p.want) << p.x << "," << p.y;
    EXPECT_EQ(kFrameFill, 0xFFA0A0A4u);
}

TEST(FrameThumbnail, KeepsAPictureOfTheFrameSizeAndCutsALargerOne) {
    Bitmap same(6, 6, Rgb(9, 9, 9));
    EXPECT_EQ(FrameThumbnail(same, 6, 6).pixels, same.pixels);
    Bitmap big(20, 4, Rgb(5, 5, 5));
    Bitmap f = FrameThumbnail(big, 10, 10);
    EXPECT_EQ(f.At(5, 4), Rgb(5, 5, 5));  // offset -5, 3
    EXPECT_EQ(f.At(5, 2), kFrameFill);
}

TEST(DibToBitmap, PaletteAndColourPages) {
    DibHandle grey = MakePage(3, 2, 8, 77);
    Bitmap b;
    ASSERT_TRUE(DibToBitmap(grey, b));
    EXPECT_EQ(b.width, 3);
    EXPECT_EQ(b.At(2, 1), Rgb(77, 77, 77));
    GlobalFree(grey);
    DibHandle colour = MakePage(2, 2, 24, 200);
    ASSERT_TRUE(DibToBitmap(colour, b));
    EXPECT_EQ(b.At(0, 0), Rgb(200, 200, 200));
    GlobalFree(colour);
    EXPECT_FALSE(DibToBitmap(nullptr, b));
}

TEST(DibToBitmap, ColourPixelsKeepTheirChannelsAndPlaces) {
    // Rows are stored bottom up, pixels blue-green-red (and a fourth byte).
    for (int bits : {24, 32}) {
        SCOPED_TRACE(bits);
        DibHandle dib = MakePage(3, 2, bits, 0);
        {
            platform::ScopedGlobalLock lock(dib);
            auto* p = static_cast<uint8_t*>(lock.get());
            const auto& h = *reinterpret_cast<BITMAPINFOHEADER*>(p);
            uint8_t* bits0 = p + platform::DibPixelOffset(h);
            const int64_t stride = platform::DibStride(bits, 3);
            const int step = bits / 8;
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 3; ++x) {
                    uint8_t* px = bits0 + stride * y + x * step;
                    px[0] = static_cast<uint8_t>(10 * x + y);        // blue
                    px[1] = static_cast<uint8_t>(100 + 10 * x + y);  // green
                    px[2] = static_cast<uint8_t>(200 + 10 * x + y);  // red
                }
        }
        Bitmap b;
        ASSERT_TRUE(DibToBitmap(dib, b));
        GlobalFree(dib);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                const int stored = 1 - y;  // top row of the picture is the last stored row
                EXPECT_EQ(b.At(x, y),
                          Rgb(static_cast<uint8_t>(200 + 10 * x + stored), static_cast<uint8_t>(100 + 10 * x + stored),
                              static_cast<uint8_t>(10 * x + stored)))
                    << x << "," << y;
            }
    }
}

TEST(MakeThumbnail, WritesTheScaledPageAndReportsFailureHonestly) {
    TempDir t;
    const std::string fallback = t.path + "unknown-file.bmp";
    WriteImage(fallback, 8, 8, 10);
    WriteImage(t.path + "page.jpg", 1600, 800, 128);
    const size_t liveBefore = GlobalLiveCount();

    ASSERT_TRUE(MakeThumbnail(t.path + "page.jpg", t.path + "thumb.bmp", nullptr, 736, 736, fallback));
    imageio::TImageRec rec;
    ASSERT_EQ(imageio::LoadFile(t.path + "thumb.bmp", &rec, 0), 1);
    Bitmap b;
    ASSERT_TRUE(DibToBitmap(rec.Dib, b));
    EXPECT_EQ(b.width, 736);
    EXPECT_EQ(b.height, 368);
    EXPECT_EQ(rec.XDpi, 300);
    GlobalFree(rec.Dib);

    // A given image is used and left to its owner.
    DibHandle dib = MakePage(50, 100, 8, 0);
    EXPECT_TRUE(MakeThumbnail("", t.path + "given.bmp", dib, 20, 20, fallback));
    EXPECT_EQ(GlobalSize(dib) > 0, true);
    GlobalFree(dib);

    // An unreadable page: false, and the cache holds the fallback picture.
    testing::TempArchive::WriteFile(t.path + "broken.tif", "not an image");
    EXPECT_FALSE(MakeThumbnail(t.path + "broken.tif", t.path + "broken.bmp", nullptr, 736, 736, fallback));
    EXPECT_EQ(testing::ReadText(t.path + "broken.bmp"), testing::ReadText(fallback));
    EXPECT_FALSE(MakeThumbnail(t.path + "missing.tif", t.path + "none.bmp", nullptr, 736, 736, ""));
    EXPECT_FALSE(std::filesystem::exists(t.path + "none.bmp"));
    // A thumbnail that cannot be written is a failure too.
    EXPECT_FALSE(MakeThumbnail(t.path + "page.jpg", t.path + "no/such/dir.bmp", nullptr, 736, 736, ""));
    EXPECT_EQ(GlobalLiveCount(), liveBefore);
}

// A 16-colour page, w x h: its left half colour 1 (red), its right half
// colour 2 (blue).
DibHandle SixteenColourPage(int w, int h) {
    BITMAPINFOHEADER hdr{};
    hdr.biWidth = w;
    hdr.biHeight = h;
    hdr.biBitCount = 4;
    hdr.biXPelsPerMeter = hdr.biYPelsPerMeter = 11811;
    RGBQUAD pal[16] = {};
    pal[1] = {0, 0, 200, 0};
    pal[2] = {200, 0, 0, 0};
    DibHandle dib = platform::AllocDib(hdr, pal, 16);
    platform::ScopedGlobalLock lock(dib);
    auto* rows = static_cast<uint8_t*>(lock.get()) + platform::DibPixelOffset(hdr);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            rows[platform::DibStride(4, w) * y + x / 2] |= static_cast<uint8_t>((x < w / 2 ? 1 : 2) << (x % 2 ? 0 : 4));
    return dib;
}

// The same page as a run-length (RLE4) BMP file.
std::string SixteenColourRle(int w, int h) {
    std::string runs;
    for (int y = 0; y < h; ++y) {
        runs += {static_cast<char>(w / 2), static_cast<char>(0x11), static_cast<char>(w / 2), static_cast<char>(0x22)};
        runs += {0, 0};  // end of row
    }
    runs += {0, 1};  // end of picture
    BITMAPINFOHEADER hdr{};
    hdr.biSize = sizeof hdr;
    hdr.biWidth = w;
    hdr.biHeight = h;
    hdr.biPlanes = 1;
    hdr.biBitCount = 4;
    hdr.biCompression = BI_RLE4;
    hdr.biSizeImage = static_cast<DWORD>(runs.size());
    RGBQUAD pal[16] = {};
    pal[1] = {0, 0, 200, 0};
    pal[2] = {200, 0, 0, 0};
    const uint32_t offBits = 14 + sizeof hdr + sizeof pal;
    std::string file = "BM";
    auto le32 = [&file](uint32_t v) {
        for (int i = 0; i < 4; ++i) file += static_cast<char>(v >> (8 * i));
    };
    le32(offBits + static_cast<uint32_t>(runs.size()));
    le32(0);
    le32(offBits);
    file.append(reinterpret_cast<const char*>(&hdr), sizeof hdr);
    file.append(reinterpret_cast<const char*>(pal), sizeof pal);
    return file + runs;
}

// A page the program stores as it is (16 colours, plain or run-length BMP,
// TIFF) gets its own thumbnail, in its colours, not the fallback.
TEST(MakeThumbnail, SixteenColourPagesShowTheirColours) {
    TempDir t;
    const std::string fallback = t.path + "unknown-file.bmp";
    WriteImage(fallback, 8, 8, 10);
    const int w = 400, h = 200;
    DibHandle page = SixteenColourPage(w, h);
    const imageio::TImageRec rec{300, 300, page};
    ASSERT_EQ(imageio::SaveBMP(&rec, t.path + "plain.bmp"), 1);
    ASSERT_EQ(imageio::SaveImage(&rec, t.path + "page.tif"), 1);
    GlobalFree(page);
    testing::TempArchive::WriteFile(t.path + "rle.bmp", SixteenColourRle(w, h));
    for (const char* name : {"plain.bmp", "rle.bmp", "page.tif"}) {
        SCOPED_TRACE(name);
        imageio::TImageRec stored;
        ASSERT_EQ(imageio::LoadFile(t.path + name, &stored, 0), 1);
        EXPECT_EQ(imageio::DibBitCount(stored.Dib), 4);
        GlobalFree(stored.Dib);

        const std::string thumb = t.path + name + ".thumb.bmp";
        EXPECT_TRUE(MakeThumbnail(t.path + name, thumb, nullptr, 100, 100, fallback));
        Bitmap b;
        ASSERT_TRUE(LoadPicture(thumb, b));
        ASSERT_EQ(b.width, 100);
        ASSERT_EQ(b.height, 50);
        EXPECT_EQ(b.At(10, 25), Rgb(200, 0, 0));
        EXPECT_EQ(b.At(90, 25), Rgb(0, 0, 200));
        // Scaled straight from the page too.
        ASSERT_TRUE(LoadPicture(t.path + name, b, 40, 40));
        ASSERT_EQ(b.width, 40);
        EXPECT_EQ(b.At(5, 10), Rgb(200, 0, 0));
    }
}

// A disk with no room for the next new file; later ones fit (a small
// file where a large one did not, or space freed since).
class FullForOneFile : public platform::fs::FileSteps {
public:
    int CreateTemp(const std::string& path) const override {
        if (!full_.exchange(false)) return FileSteps::CreateTemp(path);
        errno = ENOSPC;
        return -1;
    }

private:
    mutable std::atomic<bool> full_{true};
};

// A thumbnail that could not be written leaves no file under its name, not
// even the fallback picture, so the page is drawn again once there is room.
TEST(MakeThumbnail, AFailedWriteLeavesNothingUnderTheThumbnailName) {
    TempDir t;
    const std::string fallback = t.path + "unknown-file.bmp";
    WriteImage(fallback, 8, 8, 10);
    WriteImage(t.path + "page.jpg", 1600, 800, 128);
    const std::string thumb = t.path + "thumb.bmp";

    FullForOneFile full;
    EXPECT_FALSE(MakeThumbnail(t.path + "page.jpg", thumb, nullptr, 736, 736, fallback, full));
    EXPECT_FALSE(std::filesystem::exists(thumb));
    // The list still shows the page itself meanwhile.
    FullForOneFile fullAgain;
    Bitmap shown;
    EXPECT_TRUE(
        MakeThumbnailAndPicture(t.path + "page.jpg", thumb, 736, 736, 100, 100, shown, fallback, fullAgain, LoadPage));
    EXPECT_FALSE(std::filesystem::exists(thumb));
    EXPECT_EQ(shown.width, 100);
    EXPECT_EQ(shown.height, 50);

    // Room again: the next showing writes the page's own thumbnail.
    ASSERT_TRUE(MakeThumbnail(t.path + "page.jpg", thumb, nullptr, 736, 736, fallback));
    imageio::TImageRec rec;
    ASSERT_EQ(imageio::LoadFile(thumb, &rec, 0), 1);
    platform::ScopedGlobal owned(rec.Dib);
    Bitmap b;
    ASSERT_TRUE(DibToBitmap(rec.Dib, b));
    EXPECT_EQ(b.width, 736);
    EXPECT_EQ(b.height, 368);
}

}  // namespace
}  // namespace docketeer::pagelist
