/*
 * Exercises the image load and save functions by round trip: a page is built in memory, written to
 * a temporary folder, loaded again and compared for pixels, depth and resolution. Files made by
 * hand or directly with libtiff test the loader on layouts the savers do not produce, and libtiff
 * also inspects saved TIFFs, so that matching mistakes in saver and loader cannot cancel out.
 * Damaged input and refused saves are expected to leave records, existing files and the handle
 * count as they were. The tests share a fixture that owns the page handles and ends each test by
 * comparing the number of live global blocks with the number at its start.
 */
#include "docketeer/store/imageio/imageio.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <tiffio.h>

#include <sys/resource.h>

#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <random>

#include "docketeer/store/imageio/tests/fixtures.h"
#include "platform/testing/temp_dir.h"
#include "platform/win32/global_memory.h"

namespace docketeer::imageio {
namespace {

using namespace testing;  // NOLINT: the fixtures
namespace fs = std::filesystem;

// Handles from Page and Load are registered here already. One that a test gets straight from
// LoadFile or DecreaseBit has to go through Keep, or the count in TearDown no longer matches.
class ImageIoTest : public ::testing::Test {
protected:
    // The count covers the whole process, so the check compares it with this starting value
    // instead of expecting zero.
    void SetUp() override { liveBefore_ = GlobalLiveCount(); }
    void TearDown() override {
        // Freeing comes before the count, or the test's own pages would be reported as leaks. A
        // test must not free a kept handle itself, since it would be freed again here. Locks held
        // by locals of the test body are released by the time this runs.
        for (DibHandle h : owned_) GlobalFree(h);
        EXPECT_EQ(GlobalLiveCount(), liveBefore_) << "leaked handles";
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    // Null passes through unrecorded, so the result of a load that may fail can be wrapped without
    // a check first.
    DibHandle Keep(DibHandle h) {
        if (h) owned_.push_back(h);
        return h;
    }
    // The two resolutions differ so that swapped axes show up. The default width of 67 forces
    // padding in the stored rows: at 24 bits a row has 201 bytes of pixels and takes 204, at 1 bit
    // it needs 9 bytes and takes 12.
    TImageRec Page(int bits, Pal pal, int w = 67, int h = 45) {
        return TImageRec{300, 200, Keep(MakePage(w, h, bits, pal))};
    }
    /// Loads page `index`; the handle is freed at the end of the test.
    TImageRec Load(const std::string& path, int index = 0, int* count = nullptr) {
        // Zeroed first, so that a failed load leaves a null Dib, which Keep ignores and the caller
        // can test for.
        TImageRec r{};
        const int n = LoadFile(path, &r, index);
        if (count) *count = n;
        Keep(r.Dib);
        return r;
    }
    std::vector<std::string> Files() const { return platform::testing::Listing(tmp_.path); }

    platform::testing::TempDir tmp_{"imageio_test"};
    // Initialised from tmp_, so it has to be declared after it: members are built in order of
    // declaration.
    fs::path dir_{tmp_.path};
    size_t liveBefore_ = 0;
    std::vector<DibHandle> owned_;
};

// Looks at blue alone, which is enough to tell black from white. A block that cannot be opened as
// a DIB gives false, the same answer as a bright first entry, so callers check the handle
// beforehand.
bool EntryZeroDarkOf(DibHandle dib) {
    platform::ScopedGlobalLock l(dib);
    platform::DibView v;
    return v.Open(l.get(), l.size()) && v.palette[0].rgbBlue <= 128;
}

// ---------------------------------------------------------------- round trips

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    // Writes the low byte first whatever the host's byte order, as BMP fields need: 5906 (0x1712)
    // becomes 12 17 00 00. The four bytes from `at` must already exist, because the vector is not
    // grown here.
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

enum class Fmt { kTif, kBmp, kJpg };

struct RoundTrip {
    const char* name;
    Fmt format;
    int bits;
    Pal pal;
    int compression;  // TIFF only
    // Can differ from `bits`: a 32-bit page comes back from TIFF as 24, a bilevel one from JPEG as
    // 8 and a 16-colour one from JPEG as 24.
    int loadedBits;
    double maxMeanError;  // 0: every pixel exact
};

// GoogleTest finds this by argument lookup and prints the case's name in failure messages instead
// of a dump of the struct's bytes.
void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.name; }

class RoundTripTest : public ImageIoTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(RoundTripTest, PixelsAndResolutionComeBack) {
    const RoundTrip& c = GetParam();
    TImageRec src = Page(c.bits, c.pal);
    // The extension names no image format, so a successful load shows that the loader recognised
    // the content.
    const std::string path = Path("page.out");
    int saved = 0;
    switch (c.format) {
        case Fmt::kTif:
            // The last argument chooses between replacing the file (0) and appending a page to it
            // (1).
            saved = SaveTIF(&src, path, c.compression, 0);
            break;
        case Fmt::kBmp:
            saved = SaveBMP(&src, path);
            break;
        case Fmt::kJpg:
            saved = SaveJPG(&src, path);
            break;
    }
    ASSERT_EQ(saved, 1);
    int count = 0;
    TImageRec back = Load(path, 0, &count);
    ASSERT_EQ(count, 1);
    ASSERT_NE(back.Dib, nullptr);
    EXPECT_EQ(back.XDpi, 300);
    EXPECT_EQ(back.YDpi, 200);
    EXPECT_EQ(BitCountOf(back.Dib), c.loadedBits);
    const Difference d = Compare(src.Dib, back.Dib);
    ASSERT_TRUE(d.sameSize);
    // Lossless cases must match in the worst pixel. The JPEG ones are held to a mean error,
    // because lossy coding may move single pixels near sharp edges much further than the average.
    if (c.maxMeanError == 0) {
        EXPECT_EQ(d.maxError, 0);
    } else {
        EXPECT_LE(d.meanError, c.maxMeanError);
    }
    // A page with both its palette and its bits inverted shows the same colours, so the order of
    // the two entries gets a check of its own.
    if (c.loadedBits == 1) {
        EXPECT_EQ(EntryZeroDarkOf(back.Dib), c.pal == Pal::kDarkFirst);
    }
    EXPECT_EQ(Files(), std::vector<std::string>{"page.out"}) << "no temporary file is left";
}

// Several rows ask for a compression that does not suit the depth, and expect a lossless result
// all the same: Group 4 (4) on an 8-bit grey page, or JPEG (7) on bilevel and palette pages, still
// has to return exact pixels. JPEG inside TIFF gets a tolerance for grey, 24-bit and 32-bit pages.
const RoundTrip kRoundTrips[] = {
    {"Tif1DarkNone", Fmt::kTif, 1, Pal::kDarkFirst, 1, 1, 0},
    {"Tif1DarkG4", Fmt::kTif, 1, Pal::kDarkFirst, 4, 1, 0},
    {"Tif1BrightG4", Fmt::kTif, 1, Pal::kBrightFirst, 4, 1, 0},
    {"Tif1BrightDefault", Fmt::kTif, 1, Pal::kBrightFirst, 0, 1, 0},
    {"Tif1DarkLzw", Fmt::kTif, 1, Pal::kDarkFirst, 5, 1, 0},
    {"Tif1BrightPackBits", Fmt::kTif, 1, Pal::kBrightFirst, 32773, 1, 0},
    {"Tif1BrightJpegKeepsBits", Fmt::kTif, 1, Pal::kBrightFirst, 7, 1, 0},
    {"Tif4Lzw", Fmt::kTif, 4, Pal::kColour, 5, 4, 0},
    {"Tif4JpegKeepsPalette", Fmt::kTif, 4, Pal::kColour, 7, 4, 0},
    {"Tif8GreyNone", Fmt::kTif, 8, Pal::kGrey, 1, 8, 0},
    {"Tif8GreyG4MeansLzw", Fmt::kTif, 8, Pal::kGrey, 4, 8, 0},
    {"Tif8GreyPackBits", Fmt::kTif, 8, Pal::kGrey, 32773, 8, 0},
    {"Tif8GreyJpeg", Fmt::kTif, 8, Pal::kGrey, 7, 8, 4},
    {"Tif8PaletteLzw", Fmt::kTif, 8, Pal::kColour, 5, 8, 0},
    {"Tif8PaletteJpegKeepsPalette", Fmt::kTif, 8, Pal::kColour, 7, 8, 0},
    {"Tif24None", Fmt::kTif, 24, Pal::kNone, 1, 24, 0},
    {"Tif24Lzw", Fmt::kTif, 24, Pal::kNone, 5, 24, 0},
    {"Tif24PackBits", Fmt::kTif, 24, Pal::kNone, 32773, 24, 0},
    {"Tif24Jpeg", Fmt::kTif, 24, Pal::kNone, 7, 24, 8},
    {"Tif32Lzw", Fmt::kTif, 32, Pal::kNone, 5, 24, 0},
    {"Tif32Jpeg", Fmt::kTif, 32, Pal::kNone, 7, 24, 8},
    {"Bmp1Dark", Fmt::kBmp, 1, Pal::kDarkFirst, 0, 1, 0},
    {"Bmp1Bright", Fmt::kBmp, 1, Pal::kBrightFirst, 0, 1, 0},
    {"Bmp4", Fmt::kBmp, 4, Pal::kColour, 0, 4, 0},
    {"Bmp8Grey", Fmt::kBmp, 8, Pal::kGrey, 0, 8, 0},
    {"Bmp8Palette", Fmt::kBmp, 8, Pal::kColour, 0, 8, 0},
    {"Bmp24", Fmt::kBmp, 24, Pal::kNone, 0, 24, 0},
    {"Bmp32", Fmt::kBmp, 32, Pal::kNone, 0, 32, 0},
    {"Jpg1DarkAsGrey", Fmt::kJpg, 1, Pal::kDarkFirst, 0, 8, 6},
    {"Jpg1BrightAsGrey", Fmt::kJpg, 1, Pal::kBrightFirst, 0, 8, 6},
    {"Jpg4AsColour", Fmt::kJpg, 4, Pal::kColour, 0, 24, 8},
    {"Jpg8Grey", Fmt::kJpg, 8, Pal::kGrey, 0, 8, 4},
    {"Jpg8PaletteAsColour", Fmt::kJpg, 8, Pal::kColour, 0, 24, 8},
    {"Jpg24", Fmt::kJpg, 24, Pal::kNone, 0, 24, 8},
    {"Jpg32", Fmt::kJpg, 32, Pal::kNone, 0, 24, 8},
};

// The names become part of the test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Formats, RoundTripTest, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImageIoTest, BilevelTiffIsValidGroup4WithPolarityFromPalette) {
    for (Pal pal : {Pal::kDarkFirst, Pal::kBrightFirst}) {
        TImageRec src = Page(1, pal);
        const std::string path = Path("g4.tif");
        ASSERT_EQ(SaveTIF(&src, path, 4, 0), 1);
        // Read through libtiff itself, because LoadFile would hide a wrong tag that it happens to
        // interpret the same wrong way.
        TIFF* tif = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(tif, nullptr);
        uint16_t compression = 0, photometric = 0, fill = 0;
        TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
        // The fill order tag is optional. The defaulted getter supplies the standard's value when
        // the file leaves it out, where the plain getter would leave 0 here.
        TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fill);
        TIFFClose(tif);
        EXPECT_EQ(compression, COMPRESSION_CCITTFAX4);
        EXPECT_EQ(fill, FILLORDER_MSB2LSB);
        // A zero bit stands for palette entry 0. With a dark first entry the lowest value is
        // therefore black, with a bright first entry it is white.
        EXPECT_EQ(photometric, pal == Pal::kDarkFirst ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE);
    }
}

TEST_F(ImageIoTest, ResolutionInCentimetresIsReadAsDpi) {
    const std::string path = Path("cm.tif");
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    // TIFFSetField is variadic and cannot convert its arguments, hence the unsigned literals for
    // tags that take 32-bit unsigned values.
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 4u);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1u);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER);
    // 118.11 per centimetre times 2.54 is 299.9994 per inch, and 236.22 gives 599.9988. The loader
    // has to round, since cutting off the fraction would give 299 and 599.
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 118.11f);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 236.22f);
    uint8_t row[4] = {0, 85, 170, 255};
    TIFFWriteScanline(tif, row, 0, 0);
    TIFFClose(tif);
    TImageRec r = Load(path);
    ASSERT_NE(r.Dib, nullptr);
    EXPECT_EQ(r.XDpi, 300);
    EXPECT_EQ(r.YDpi, 600);
    platform::ScopedGlobalLock l(r.Dib);
    platform::DibView v;
    ASSERT_TRUE(v.Open(l.get(), l.size()));
    // Min-is-white grey becomes grey levels on a black-to-white ramp.
    EXPECT_EQ(v.bits[0], 255);
    // The stored 255 is black in a min-is-white file, so it loads as level 0, just as the stored 0
    // loads as 255 in the first pixel. The page has a single row, so the indexes into bits are
    // plain x positions.
    EXPECT_EQ(v.bits[3], 0);
    EXPECT_EQ(v.palette[255].rgbBlue, 255);
}

TEST_F(ImageIoTest, UnknownResolutionStaysZero) {
    TImageRec src = Page(24, Pal::kNone);
    // Zero stands for an unknown resolution. It has to survive the trip through each format
    // without turning into some default value.
    src.XDpi = src.YDpi = 0;
    for (const char* name : {"a.tif", "a.bmp", "a.jpg"}) {
        ASSERT_EQ(SaveImage(&src, Path(name)), 1) << name;
        TImageRec r = Load(Path(name));
        ASSERT_NE(r.Dib, nullptr) << name;
        EXPECT_EQ(r.XDpi, 0) << name;
        EXPECT_EQ(r.YDpi, 0) << name;
    }
}

TEST_F(ImageIoTest, UnknownCompressionWritesNothing) {
    TImageRec src = Page(24, Pal::kNone);
    // One refusal is tried in replace mode and one in append mode. The empty listing afterwards
    // shows that neither the target nor a temporary file was left.
    EXPECT_EQ(SaveTIF(&src, Path("x.tif"), 2, 0), 0);
    EXPECT_EQ(SaveTIF(&src, Path("x.tif"), 99, 1), 0);
    EXPECT_TRUE(Files().empty());
}

TEST_F(ImageIoTest, TopDownBmpLoadsBottomUp) {
    // 21 pixels of one byte are padded to a stride of 24, so the flip below has to move padded
    // rows, not bare pixels.
    TImageRec src = Page(8, Pal::kColour, 21, 9);
    ASSERT_EQ(SaveBMP(&src, Path("up.bmp")), 1);
    std::vector<uint8_t> b = ReadBytes(Path("up.bmp"));
    // Reverse the stored rows and mark the file top-down.
    const size_t offBits = 14 + 40 + 4 * 256, stride = 24, rows = 9;
    // Copies the headers and the full table of 256 entries: 14 + 40 + 1024 puts the first row at
    // byte 1078.
    std::vector<uint8_t> flipped(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(offBits));
    // Testing before the decrement runs r from 8 down to 0 and stops there, without the unsigned
    // index wrapping round inside the body.
    for (size_t r = rows; r-- > 0;)
        flipped.insert(flipped.end(), b.begin() + static_cast<std::ptrdiff_t>(offBits + r * stride),
                       b.begin() + static_cast<std::ptrdiff_t>(offBits + (r + 1) * stride));
    // Byte 22 is the height, 8 bytes into the info header that starts at 14. A negative height
    // marks rows stored from the top down.
    Put32(flipped, 22, static_cast<uint32_t>(-9));
    WriteBytes(Path("down.bmp"), flipped);
    TImageRec r = Load(Path("down.bmp"));
    ASSERT_NE(r.Dib, nullptr);
    EXPECT_EQ(Compare(src.Dib, r.Dib).maxError, 0);
}

// A hand-made BMP: a header of `infoSize` bytes (the masks inside it from
// 52 bytes on, else right after it), the colour table, then `rows` as stored.
std::vector<uint8_t> HandMadeBmp(uint32_t infoSize, int32_t width, int32_t height, uint16_t bits, uint32_t compression,
                                 const std::vector<uint32_t>& masks, const std::vector<uint32_t>& table,
                                 const std::vector<uint8_t>& rows) {
    // Starts zeroed, so that header fields not set below, such as the image size at 34, read as 0.
    // Offsets here count from the start of the file: 14 bytes of file header, then the info
    // header.
    std::vector<uint8_t> f(14 + infoSize, 0);
    f[0] = 'B';
    f[1] = 'M';
    Put32(f, 14, infoSize);
    Put32(f, 18, static_cast<uint32_t>(width));
    Put32(f, 22, static_cast<uint32_t>(height));
    f[26] = 1;
    // The depth is a 16-bit field. The depths used here fit in its low byte, and the high byte
    // stays 0.
    f[28] = static_cast<uint8_t>(bits);
    Put32(f, 30, compression);
    Put32(f, 38, 5906);  // 150 dpi
    Put32(f, 42, 5906);
    Put32(f, 46, static_cast<uint32_t>(table.size()));
    for (size_t c = 0; c < masks.size(); ++c) {
        // Headers of 52 bytes and more have room for the masks at 14 + 40 = 54. A 40-byte header
        // has none, so the masks are appended and push the colour table and the rows back.
        if (infoSize >= 52) {
            Put32(f, 54 + 4 * c, masks[c]);
        } else {
            f.resize(f.size() + 4);
            Put32(f, f.size() - 4, masks[c]);
        }
    }
    for (uint32_t colour : table) {
        f.resize(f.size() + 4);
        Put32(f, f.size() - 4, colour);
    }
    // The pixel offset can be filled in now, with masks and table in place and the rows still to
    // come. A 40-byte header with three masks and no table gives 14 + 40 + 12 = 66.
    Put32(f, 10, static_cast<uint32_t>(f.size()));
    f.insert(f.end(), rows.begin(), rows.end());
    // The total file size is known once the rows are in.
    Put32(f, 2, static_cast<uint32_t>(f.size()));
    return f;
}

// Pixels of `size` bytes each, little-endian, a row padded to four bytes.
std::vector<uint8_t> PackedRows(const std::vector<std::vector<uint32_t>>& rows, int size) {
    std::vector<uint8_t> out;
    // Padding by the total size works because each earlier row already ended on a multiple of
    // four. Three 2-byte pixels take 6 bytes and get 2 more. The rows go out in the order given,
    // so for a positive height the caller lists the bottom one first.
    for (const auto& row : rows) {
        for (uint32_t p : row)
            for (int i = 0; i < size; ++i) out.push_back(static_cast<uint8_t>(p >> (8 * i)));
        while (out.size() % 4) out.push_back(0);
    }
    return out;
}

// The BMP layouts common programs write, each against the colours it must
// show (0xRRGGBB, top row first).
TEST_F(ImageIoTest, BmpVariantsLoad) {
    // The table is written with the low byte first, as blue, green, red and a zero. Its numbers
    // can therefore be read as the 0xRRGGBB values used in `shown`.
    const std::vector<uint32_t> table = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x808080};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int bits;
        // Stored and shown rows run in opposite directions unless the height is negative. In the
        // first case the stored 0xFF332211 belongs to the bottom row; its low byte 0x11 is red and
        // 0x33 blue, so 0x112233 is expected in the second row here. In the 5-6-5 case the 5-bit
        // blue 0x10 is 16 of 31, which scales to 132, or 0x84.
        std::vector<std::vector<uint32_t>> shown;
    } cases[] = {
        // V4 header, 32-bit bit fields in red-green-blue-alpha byte order.
        {"v4_fields32",
         HandMadeBmp(108, 2, 2, 32, BI_BITFIELDS, {0x000000FF, 0x0000FF00, 0x00FF0000}, {},
                     PackedRows({{0xFF332211, 0x00000000}, {0x00FFFFFF, 0x0000FF00}}, 4)),
         24,
         {{0xFFFFFF, 0x00FF00}, {0x112233, 0x000000}}},
        // V5 header, 16-bit 5-6-5.
        {"v5_fields565",
         HandMadeBmp(124, 3, 1, 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, {},
                     PackedRows({{0xF800, 0x07E0, 0x0010}}, 2)),
         24,
         {{0xFF0000, 0x00FF00, 0x000084}}},
        // 40-byte header, masks after it, top-down rows of 5-5-5.
        {"fields555_top_down",
         HandMadeBmp(40, 1, -2, 16, BI_BITFIELDS, {0x7C00, 0x03E0, 0x001F}, {}, PackedRows({{0x7C00}, {0x001F}}, 2)),
         24,
         {{0xFF0000}, {0x0000FF}}},
        // Plain 16-bit rows are 5-5-5.
        {"plain16",
         HandMadeBmp(40, 2, 1, 16, BI_RGB, {}, {}, PackedRows({{0x03E0, 0x7FFF}}, 2)),
         24,
         {{0x00FF00, 0xFFFFFF}}},
        // RLE8: a run, a run then the line's end; literal pixels; a jump, a
        // run and the end of the bitmap (the jumped-over pixels stay 0).
        {"rle8",
         HandMadeBmp(40, 4, 3, 8, BI_RLE8, {}, table, {3, 1, 1, 2, 0, 0,          // bottom row: 1 1 1 2
                                                       0, 4, 3, 4, 5, 1, 0, 0,    // middle row: 3 4 5 1
                                                       0, 2, 2, 0, 2, 5, 0, 1}),  // top row: 0 0 5 5
         8,
         {{0x000000, 0x000000, 0x808080, 0x808080},
          {0x0000FF, 0xFFFFFF, 0x808080, 0xFF0000},
          {0xFF0000, 0xFF0000, 0xFF0000, 0x00FF00}}},
        // RLE4: a run of two alternating colours, then three literal pixels.
        {"rle4",
         HandMadeBmp(40, 5, 2, 4, BI_RLE4, {}, table,
                     {5, 0x12, 0, 0,             // bottom row: 1 2 1 2 1
                      0, 3, 0x34, 0x50, 0, 1}),  // top row: 3 4 5 0 0
         4,
         {{0x0000FF, 0xFFFFFF, 0x808080, 0x000000, 0x000000}, {0xFF0000, 0x00FF00, 0xFF0000, 0x00FF00, 0xFF0000}}},
    };
    for (const Case& c : cases) {
        WriteBytes(dir_ / (std::string(c.name) + ".bmp"), c.bytes);
        TImageRec r = Load(Path(std::string(c.name) + ".bmp"));
        ASSERT_NE(r.Dib, nullptr) << c.name;
        // HandMadeBmp stores 5906 pixels per metre; times 0.0254 that is 150.01, which rounds to
        // 150.
        EXPECT_EQ(r.XDpi, 150) << c.name;
        platform::ScopedGlobalLock lock(r.Dib);
        platform::DibView v;
        ASSERT_TRUE(v.Open(lock.get(), lock.size())) << c.name;
        // The 16-bit and bit-field pages come back widened to 24 bits, while the run-length ones
        // keep their 8 or 4 bits and their palette.
        EXPECT_EQ(v.bitCount, c.bits) << c.name;
        // Both sizes are asserted before the loops, because c.shown is indexed with the view's
        // width and height.
        ASSERT_EQ(v.height, static_cast<int>(c.shown.size())) << c.name;
        ASSERT_EQ(v.width, static_cast<int>(c.shown[0].size())) << c.name;
        for (int y = 0; y < v.height; ++y)
            for (int x = 0; x < v.width; ++x) {
                const RGBQUAD q = Shown(v, x, y);
                const uint32_t rgb = uint32_t{q.rgbRed} << 16 | uint32_t{q.rgbGreen} << 8 | q.rgbBlue;
                EXPECT_EQ(rgb, c.shown[y][x]) << c.name << " at " << x << "," << y;
            }
    }
}

// Layouts other programs write: tiles, 16-bit and 4-bit samples.
TEST_F(ImageIoTest, ForeignTiffLayoutsLoad) {
    struct Case {
        const char* name;
        uint16_t bps, spp;
        bool tiled;
        int loadedBits;
    };
    // Tiles do not change the depth of a page. 16-bit grey is expected back as a 24-bit page and
    // 4-bit grey as an 8-bit one.
    const Case cases[] = {{"tiled_rgb", 8, 3, true, 24}, {"grey16", 16, 1, false, 24}, {"grey4", 4, 1, false, 8}};
    // With 16 x 16 tiles, 40 x 36 makes a grid of 3 x 3 whose right and bottom tiles lie partly
    // outside the page. A loader that copied full tiles would overrun the rows.
    constexpr uint32_t kW = 40, kH = 36;
    // Gives a level from 0 to 15. Adding 50 moves the level by 2 modulo 16, so neighbouring
    // channels are at least 2 levels apart in each pixel and swapped colours cannot pass.
    auto sample = [](uint32_t x, uint32_t y, uint32_t c) { return (x * 5 + y * 3 + c * 50) % 16; };
    for (const Case& c : cases) {
        const std::string path = Path(std::string(c.name) + ".tif");
        TIFF* tif = TIFFOpen(path.c_str(), "w");
        ASSERT_NE(tif, nullptr);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kW);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kH);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, c.bps);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, c.spp);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, c.spp == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
        // Every sample holds a 4-bit level scaled to the sample size.
        auto level = [&](uint32_t x, uint32_t y, uint32_t ch) { return sample(x, y, ch) * ((1u << c.bps) - 1) / 15; };
        if (c.tiled) {
            TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16u);
            TIFFSetField(tif, TIFFTAG_TILELENGTH, 16u);
            std::vector<uint8_t> tile(16 * 16 * 3);
            // Edge tiles are filled beyond the page as well, because TIFFWriteTile takes whole
            // tiles. The surplus samples lie outside the declared size.
            for (uint32_t ty = 0; ty < kH; ty += 16)
                for (uint32_t tx = 0; tx < kW; tx += 16) {
                    for (uint32_t y = 0; y < 16; ++y)
                        for (uint32_t x = 0; x < 16; ++x)
                            for (uint32_t ch = 0; ch < 3; ++ch)
                                tile[(y * 16 + x) * 3 + ch] = static_cast<uint8_t>(level(tx + x, ty + y, ch));
                    TIFFWriteTile(tif, tile.data(), tx, ty, 0, 0);
                }
        } else {
            // The scanline size follows from the tags set above, so it must be asked for after
            // them: 80 bytes for 16-bit grey, 20 for 4-bit grey.
            std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize(tif)));
            for (uint32_t y = 0; y < kH; ++y) {
                // The 4-bit branch ORs two pixels into one byte, so whatever the previous row left
                // has to be cleared.
                std::fill(row.begin(), row.end(), 0);
                for (uint32_t x = 0; x < kW; ++x) {
                    // The scaling divides evenly: a level is multiplied by 4369 for 16-bit samples
                    // and stays as it is for 4-bit ones.
                    const uint32_t v = level(x, y, 0);
                    // libtiff takes 16-bit samples in the host's byte order, so writing the low
                    // byte first presumes a little-endian host.
                    if (c.bps == 16) {
                        row[2 * x] = static_cast<uint8_t>(v);
                        row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
                    } else {
                        // The pixel with the even x sits in the high half of the byte, the odd one
                        // in the low half.
                        row[x / 2] |= static_cast<uint8_t>((x & 1) ? v : v << 4);
                    }
                }
                TIFFWriteScanline(tif, row.data(), y, 0);
            }
        }
        // Closing writes the page's directory, without which the file could not be loaded below.
        TIFFClose(tif);

        TImageRec r = Load(path);
        ASSERT_NE(r.Dib, nullptr) << c.name;
        EXPECT_EQ(BitCountOf(r.Dib), c.loadedBits) << c.name;
        platform::ScopedGlobalLock l(r.Dib);
        platform::DibView v;
        ASSERT_TRUE(v.Open(l.get(), l.size()));
        // Mismatches are counted and reported once, since a wrong layout could otherwise print
        // thousands of failures for one page.
        int wrong = 0;
        for (uint32_t y = 0; y < kH; ++y)
            for (uint32_t x = 0; x < kW; ++x) {
                const RGBQUAD q = Shown(v, static_cast<int>(x), static_cast<int>(y));
                const uint32_t ch[3] = {2, 1, 0};  // blue, green, red
                for (int i = 0; i < 3; ++i) {
                    // Multiplying by 17 spreads 0 to 15 over 0 to 255, so level 9 becomes 153. A
                    // grey page must show channel 0 in blue, green and red alike.
                    const uint32_t want = sample(x, y, c.spp == 3 ? ch[i] : 0) * 17;
                    const uint8_t got = i == 0 ? q.rgbBlue : i == 1 ? q.rgbGreen : q.rgbRed;
                    // A difference of one is allowed for rounding when samples are scaled to 8
                    // bits.
                    if (std::abs(static_cast<int>(got) - static_cast<int>(want)) > 1) ++wrong;
                }
            }
        EXPECT_EQ(wrong, 0) << c.name;
    }
}

// ---------------------------------------------------------------- multi-page

TEST_F(ImageIoTest, AppendCreatesTheFileAndAddsPages) {
    // The pages differ in depth, size and, for the last, resolution, so a page returned for the
    // wrong index cannot match.
    TImageRec pages[] = {Page(1, Pal::kBrightFirst), Page(8, Pal::kGrey, 30, 20), Page(24, Pal::kNone, 50, 70)};
    pages[2].XDpi = 150;
    pages[2].YDpi = 150;
    const std::string path = Path("book.tif");
    ASSERT_FALSE(fs::exists(path));
    for (const TImageRec& p : pages) ASSERT_EQ(SaveTIF(&p, path, 5, 1), 1);
    for (int i = 0; i < 3; ++i) {
        int count = 0;
        TImageRec r = Load(path, i, &count);
        EXPECT_EQ(count, 3);
        ASSERT_NE(r.Dib, nullptr) << i;
        EXPECT_EQ(Compare(pages[i].Dib, r.Dib).maxError, 0) << i;
        EXPECT_EQ(r.XDpi, pages[i].XDpi);
    }
    // Starts at -1 so that a 0 must have come from LoadFile. Index 3 is one past the last of three
    // pages, and it yields 0 and not the page count.
    int count = -1;
    TImageRec past = Load(path, 3, &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(past.Dib, nullptr);
    EXPECT_EQ(LoadFile(path, &past, -1), 0);
}

TEST_F(ImageIoTest, ReplaceSaveStartsAFreshFile) {
    TImageRec a = Page(1, Pal::kDarkFirst), b = Page(24, Pal::kNone);
    const std::string path = Path("r.tif");
    // Two appended pages come first, so that a replacing save which kept old pages would show in
    // the count afterwards.
    ASSERT_EQ(SaveTIF(&a, path, 4, 1), 1);
    ASSERT_EQ(SaveTIF(&a, path, 4, 1), 1);
    ASSERT_EQ(SaveTIF(&b, path, 7, 0), 1);
    int count = 0;
    TImageRec r = Load(path, 0, &count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(BitCountOf(r.Dib), 24);
}

TEST_F(ImageIoTest, AppendNeverTouchesAFileThatIsNotTiff) {
    TImageRec page = Page(24, Pal::kNone);
    const std::string path = Path("other.tif");
    // The name says TIFF and the content is BMP. Appending has to go by the content and leave the
    // bytes as they are.
    ASSERT_EQ(SaveBMP(&page, path), 1);
    const auto before = ReadBytes(path);
    EXPECT_EQ(SaveTIF(&page, path, 5, 1), 0);
    EXPECT_EQ(ReadBytes(path), before);
}

TEST_F(ImageIoTest, FailedSavesLeaveOldFilesAndCreateNone) {
    TImageRec good = Page(8, Pal::kGrey);
    const std::string path = Path("keep.tif");
    ASSERT_EQ(SaveTIF(&good, path, 5, 0), 1);
    const auto before = ReadBytes(path);

    // A page whose header says more rows than its block holds.
    TImageRec broken = Page(24, Pal::kNone);
    {
        platform::ScopedGlobalLock l(broken.Dib);
        // The block holds 45 rows of 204 bytes, so a saver that believed the header would read far
        // past its end. The inner scope drops the lock before the savers get the page.
        static_cast<BITMAPINFOHEADER*>(l.get())->biHeight = 100000;
    }
    TImageRec none{300, 300, nullptr};
    // Both bad pages are tried over an existing file and under new names, in replace and append
    // mode. The checks after the loop then cover lost content as well as stray files.
    for (const TImageRec* rec : {&broken, &none}) {
        EXPECT_EQ(SaveTIF(rec, path, 5, 0), 0);
        EXPECT_EQ(SaveTIF(rec, path, 5, 1), 0);
        EXPECT_EQ(SaveBMP(rec, path), 0);
        EXPECT_EQ(SaveJPG(rec, path), 0);
        EXPECT_EQ(SaveTIF(rec, Path("new.tif"), 4, 1), 0);
        EXPECT_EQ(SaveJPG(rec, Path("new.jpg")), 0);
        EXPECT_EQ(SaveBMP(rec, Path("new.bmp")), 0);
    }
    EXPECT_EQ(SaveTIF(nullptr, path, 5, 0), 0);
    // The page is good here; the missing folder is the reason to fail, and it must not be created
    // on the way.
    EXPECT_EQ(SaveJPG(&good, Path("no/such/folder/x.jpg")), 0);
    EXPECT_EQ(SaveTIF(&good, dir_.string(), 5, 0), 0) << "a folder is not replaced";
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(Files(), std::vector<std::string>{"keep.tif"});
}

// ---------------------------------------------------------------- recognition

TEST_F(ImageIoTest, FormatIsToldByContentNotByName) {
    TImageRec bilevel = Page(1, Pal::kDarkFirst), colour = Page(24, Pal::kNone);
    ASSERT_EQ(SaveTIF(&bilevel, Path("tiff.jpg"), 4, 0), 1);
    ASSERT_EQ(SaveJPG(&colour, Path("jpeg.dat")), 1);
    ASSERT_EQ(SaveBMP(&colour, Path("bmp.tif")), 1);
    // Each file carries the extension of another format or an unknown one. The depth coming back
    // shows which decoder ran: 1 bit from the Group 4 file, 24 from the JPEG.
    EXPECT_EQ(BitCountOf(Load(Path("tiff.jpg")).Dib), 1);
    EXPECT_EQ(BitCountOf(Load(Path("jpeg.dat")).Dib), 24);
    EXPECT_EQ(Compare(colour.Dib, Load(Path("bmp.tif")).Dib).maxError, 0);
}

TEST_F(ImageIoTest, GifFramesArePagesWithTheirPalette) {
    TwoFrameGif(Path("anim.bmp"));
    for (int frame = 0; frame < 2; ++frame) {
        int count = 0;
        // The resolution starts at 77 so that the zeros expected below must have been written by
        // the load.
        TImageRec r{77, 77, nullptr};
        count = LoadFile(Path("anim.bmp"), &r, frame);
        // Kept before the first assertion, because a failing ASSERT leaves the test at once and
        // would otherwise leak the page.
        Keep(r.Dib);
        ASSERT_EQ(count, 2);
        EXPECT_EQ(r.XDpi, 0);
        EXPECT_EQ(r.YDpi, 0);
        ASSERT_EQ(BitCountOf(r.Dib), 8);
        platform::ScopedGlobalLock l(r.Dib);
        platform::DibView v;
        ASSERT_TRUE(v.Open(l.get(), l.size()));
        ASSERT_EQ(v.paletteEntries, 4u);
        EXPECT_EQ(v.palette[1].rgbRed, 255);
        EXPECT_EQ(v.palette[1].rgbBlue, 0);
        // DIB rows are stored bottom up, so row y from the top of a 4-row page is Row(3 - y). The
        // frame number shifts the pattern by one, which tells the two frames apart: the top left
        // pixel is 0 in the first and 1 in the second.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) EXPECT_EQ(v.Row(3 - y)[x], (x + y + frame) % 4) << frame << x << y;
    }
}

// ---------------------------------------------------------------- bad input

struct BadFile {
    std::string name;
    std::vector<uint8_t> bytes;  // empty name: a folder; "missing": no file
};

/// The file cut to `keep` bytes, and always short of its end.
std::vector<uint8_t> Truncated(std::vector<uint8_t> bytes, size_t keep) {
    // The cap at size minus one makes a small file fail too: 150 bytes cut to 200 become 149. The
    // input must not be empty, since its size minus one would wrap round and the resize would then
    // add bytes.
    bytes.resize(std::min(keep, bytes.size() - 1));
    return bytes;
}

TEST_F(ImageIoTest, BadFilesGiveNothingQuietly) {
    // Valid files of every format to cut and patch.
    TImageRec page = Page(24, Pal::kNone, 64, 48);
    TImageRec bilevel = Page(1, Pal::kDarkFirst, 64, 48);
    ASSERT_EQ(SaveTIF(&page, Path("v.tif"), 5, 0), 1);
    ASSERT_EQ(SaveTIF(&bilevel, Path("v4.tif"), 4, 0), 1);
    ASSERT_EQ(SaveJPG(&page, Path("v.jpg")), 1);
    ASSERT_EQ(SaveBMP(&page, Path("v.bmp")), 1);
    const auto tif = ReadBytes(Path("v.tif")), g4 = ReadBytes(Path("v4.tif")), jpg = ReadBytes(Path("v.jpg")),
               bmp = ReadBytes(Path("v.bmp")), gif = TwoFrameGif(Path("v.gif"));

    std::vector<BadFile> cases;
    cases.push_back({"empty", {}});
    // Three bytes end inside or just after the signature. Twenty end inside the info header of a
    // BMP, which spans bytes 14 to 54.
    for (size_t keep : {size_t{3}, size_t{20}, size_t{200}}) {
        const std::string k = std::to_string(keep);
        cases.push_back({"tif_" + k, Truncated(tif, keep)});
        cases.push_back({"jpg_" + k, Truncated(jpg, keep)});
        cases.push_back({"bmp_" + k, Truncated(bmp, keep)});
        cases.push_back({"gif_" + k, Truncated(gif, keep)});
    }
    cases.push_back({"tif_half", Truncated(tif, tif.size() / 2)});
    cases.push_back({"g4_half", Truncated(g4, g4.size() / 2)});
    cases.push_back({"jpg_half", Truncated(jpg, jpg.size() / 2)});
    // FF D9 is the JPEG end-of-image marker. A stream that is closed properly but lacks image data
    // has to fail like one that just stops.
    cases.push_back({"jpg_half_then_end", BaselineDeclaring(jpg, 64, 48, 40, {0xFF, 0xD9})});
    cases.push_back({"bmp_half", Truncated(bmp, bmp.size() / 2)});
    // Dropping the last 8 bytes must fail the load for index 0 as well, not just for the later
    // frame.
    cases.push_back({"gif_half", Truncated(gif, gif.size() - 8)});
    // The seed is fixed and the sequence of mt19937 is set by the C++ standard, so the noise is
    // the same in each run and on each platform.
    std::mt19937 rng(7);
    std::vector<uint8_t> noise(4096);
    for (auto& b : noise) b = static_cast<uint8_t>(rng());
    cases.push_back({"noise", noise});
    for (std::vector<uint8_t> magic :
         {std::vector<uint8_t>{'I', 'I', 42, 0}, std::vector<uint8_t>{0xFF, 0xD8, 0xFF}, std::vector<uint8_t>{'B', 'M'},
          std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a'}}) {
        std::vector<uint8_t> b = noise;
        std::copy(magic.begin(), magic.end(), b.begin());
        // The length of the signature makes the name, and so the file name, unique: 4, 3, 2 and 6.
        // Another signature of one of these lengths would overwrite an earlier case.
        cases.push_back({"noise_after_magic_" + std::to_string(magic.size()), b});
    }
    // Huge and zero declared sizes.
    auto tiffOfSize = [](uint32_t w, uint32_t h) {
        // Entries are tag, type and value, with type 4 for 32-bit and 3 for 16-bit numbers. They
        // declare an uncompressed 8-bit grey page in one strip. At 100000 x 100000 that is
        // 10,000,000,000 bytes, more than 32 bits can count, against 64 bytes present.
        return HandMadeTiff({{256, 4, w}, {257, 4, h}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1}, {277, 3, 1}, {278, 4, h}},
                            std::vector<uint8_t>(64, 0x80));
    };
    cases.push_back({"tif_huge", tiffOfSize(100000, 100000)});
    cases.push_back({"tif_zero", tiffOfSize(0, 10)});
    {
        std::vector<uint8_t> b = bmp;
        Put32(b, 18, 100000);
        Put32(b, 22, 100000);
        cases.push_back({"bmp_huge", b});
        // Just the width becomes zero. The height keeps the 100000 from the case before.
        Put32(b, 18, 0);
        cases.push_back({"bmp_zero", b});
        for (uint16_t bits : {1, 8, 24, 32}) {
            // These sides overflow careless size sums: at 32 bits the pixels take 4 x (2^31 - 1)^2
            // bytes, beyond a signed 64-bit number, and even at 1 bit rounding the row up passes
            // INT32_MAX. The negative height is -INT32_MAX because that value can still be
            // negated, unlike INT32_MIN.
            cases.push_back({"bmp_max_sides_" + std::to_string(bits), BmpHeaderOnly(INT32_MAX, INT32_MAX, bits)});
            cases.push_back({"bmp_max_top_down_" + std::to_string(bits), BmpHeaderOnly(INT32_MAX, -INT32_MAX, bits)});
        }
        // Goes back to the intact file, so that the patch below is the single thing wrong with it.
        // The file is 24-bit, a depth that RLE8 does not allow.
        b = bmp;
        Put32(b, 30, BI_RLE8);
        cases.push_back({"bmp_rle", b});
        b = bmp;
        b[28] = 12;  // 12 bits per pixel
        cases.push_back({"bmp_odd_depth", b});
        const std::vector<uint32_t> two = {0x000000, 0xFFFFFF};
        // The runs fill both rows of four pixels; what is missing is the 0, 1 pair that ends the
        // bitmap.
        cases.push_back({"bmp_rle8_without_end", HandMadeBmp(40, 4, 2, 8, BI_RLE8, {}, two, {4, 1, 0, 0, 4, 1})});
        // Announces nine literal pixels in a row of four and supplies two.
        cases.push_back({"bmp_rle8_cut_literal", HandMadeBmp(40, 4, 2, 8, BI_RLE8, {}, two, {0, 9, 1, 1})});
        // The stream itself is well formed, but the BMP format does not allow compressed rows to
        // be stored top down.
        cases.push_back({"bmp_rle_top_down", HandMadeBmp(40, 4, -2, 8, BI_RLE8, {}, two, {4, 1, 0, 1})});
        // The bits of 0xF0F0 are not contiguous, so no single shift and width describe that
        // channel.
        cases.push_back({"bmp_fields_split_mask",
                         HandMadeBmp(40, 1, 1, 32, BI_BITFIELDS, {0xF0F0, 0xFF0000, 0xFF}, {}, PackedRows({{0}}, 4))});
        // 64 x 64 pixels of four bytes need 16384 bytes, and the file brings 4.
        cases.push_back({"bmp_fields_cut_rows", HandMadeBmp(108, 64, 64, 32, BI_BITFIELDS, {0xFF0000, 0xFF00, 0xFF}, {},
                                                            PackedRows({{0}}, 4))});
    }
    {
        // Frame size in the SOF0 segment: FF C0, length, precision, height, width.
        std::vector<uint8_t> b = jpg;
        // Starts at 2 to skip the start-of-image marker. Height is at i + 5 and i + 6, width at i
        // + 7 and i + 8, so the first patch declares 65535 x 65535 and the second a height of 0
        // with the width still at 65535.
        for (size_t i = 2; i + 9 < b.size(); ++i)
            if (b[i] == 0xFF && b[i + 1] == 0xC0) {
                b[i + 5] = b[i + 6] = b[i + 7] = b[i + 8] = 0xFF;
                cases.push_back({"jpg_huge", b});
                b[i + 5] = b[i + 6] = 0;
                cases.push_back({"jpg_zero", b});
                break;
            }
    }
    {
        std::vector<uint8_t> b = gif;
        b[6] = b[7] = b[8] = b[9] = 0xFF;  // screen
        // Skips the 13 bytes of signature and screen descriptor and the colour table of 4 entries
        // with 3 bytes each, where a byte of 0x2C could be a colour and not a descriptor.
        for (size_t i = 13 + 12; i + 9 < b.size(); ++i)
            if (b[i] == 0x2C) {  // first image descriptor: left, top, width, height
                b[i + 5] = b[i + 6] = b[i + 7] = b[i + 8] = 0xFF;
                break;
            }
        cases.push_back({"gif_huge", b});
    }
    // Cut progressive files come in a huge and a small size, so the failure cannot rest on a size
    // limit alone.
    cases.push_back({"jpg_progressive_huge_cut", TruncatedProgressiveJpeg(21777, 16385)});
    cases.push_back({"jpg_progressive_cut", TruncatedProgressiveJpeg(64, 48)});
    fs::create_directories(dir_ / "folder.tif");

    ::testing::internal::CaptureStderr();
    // The prefix keeps these files apart from the valid v.* ones, of which v.tif is needed again
    // at the end.
    for (const BadFile& c : cases) WriteBytes(dir_ / ("bad_" + c.name), c.bytes);
    std::vector<std::string> paths;
    for (const BadFile& c : cases) paths.push_back(Path("bad_" + c.name));
    paths.push_back(Path("folder.tif"));
    paths.push_back(Path("missing.tif"));
    paths.push_back("");
    for (const std::string& path : paths) {
        // Counted for each path, so a leak is reported with the file that caused it; TearDown
        // could say no more than that something leaked.
        const size_t live = GlobalLiveCount();
        for (int index : {0, 1}) {
            // The odd starting values show that a failed load leaves the record as the caller set
            // it. Zeros could not be told from a reset.
            TImageRec r{-5, -6, nullptr};
            // Accepts 0 and negative results alike, so callers should test for less than 1 and not
            // for 0.
            EXPECT_LT(LoadFile(path, &r, index), 1) << path;
            EXPECT_EQ(r.Dib, nullptr) << path;
            EXPECT_EQ(r.XDpi, -5) << path;
            EXPECT_EQ(r.YDpi, -6) << path;
        }
        TImageRec r{};
        EXPECT_LT(LoadFileEx(path, &r, 0, 0), 1) << path;
        EXPECT_EQ(r.Dib, nullptr) << path;
        EXPECT_EQ(GlobalLiveCount(), live) << path;
    }
    // By default libtiff and libjpeg report errors on stderr, so an empty capture means their
    // messages were kept from the console for all these files.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // The file is valid, which leaves the null record as the reason for the 0.
    EXPECT_EQ(LoadFile(Path("v.tif"), nullptr, 0), 0);
}

TEST_F(ImageIoTest, CutFilesDeclaringHugePagesFailWithoutTakingThePagesMemory) {
    // The 21777 x 16385 colour page would take a gigabyte, a progressive
    // file's coefficients two more; the files hold a few hundred bytes.
    TImageRec page = Page(24, Pal::kNone, 64, 48);
    ASSERT_EQ(SaveJPG(&page, Path("v.jpg")), 1);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"progressive", TruncatedProgressiveJpeg(21777, 16385)},
        {"baseline", BaselineDeclaring(ReadBytes(Path("v.jpg")), 21777, 16385, 64)},
        // Its image data ended early by the end-of-image marker: as lost as a cut file.
        {"baseline ended", BaselineDeclaring(ReadBytes(Path("v.jpg")), 11008, 18761, 64, {0xFF, 0xD9})},
    };
    // 262144 kB is well below what even the smallest of these pages takes: 11008 x 18761 x 3 bytes
    // is about 605000 kB. Allocating a whole page and touching it would break the limit.
    constexpr long kMostGrowthKb = 256 * 1024;  // room for a sanitizer's shadow of the page
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(dir_ / "huge.jpg", c.bytes);
        const std::string path = Path("huge.jpg");
        // Ends the process instead of returning, as EXPECT_EXIT requires. The page count and the
        // growth of memory are folded into one exit code.
        auto loadAndExit = [&path] {
            rusage before{};
            rusage after{};
            getrusage(RUSAGE_SELF, &before);
            TImageRec r{};
            const int count = LoadFile(path, &r, 0);
            getrusage(RUSAGE_SELF, &after);
            // ru_maxrss is a high-water mark that does not fall when memory is freed, so the
            // difference also catches a buffer released before LoadFile returned. On Linux it is
            // counted in kilobytes.
            const long grownKb = after.ru_maxrss - before.ru_maxrss;
            std::fprintf(stderr, "pages %d, peak grew by %ld kB\n", count, grownKb);
            // _Exit skips static destructors and exit handlers, which belong to the parent's test
            // run.
            std::_Exit(count == 0 && grownKb < kMostGrowthKb ? 0 : 1);
        };
        // In a child of its own, so that the peak is this load's alone.
        EXPECT_EXIT(loadAndExit(), ::testing::ExitedWithCode(0), "");
    }
}

// ---------------------------------------------------------------- SaveImage and helpers

TEST_F(ImageIoTest, SaveImageAndSaveImageAsPickTheFormatByExtension) {
    TImageRec bilevel = Page(1, Pal::kDarkFirst), grey = Page(8, Pal::kGrey);
    struct Case {
        const char* name;
        const TImageRec* rec;
        int result;
        int compression;  // for TIFF, else 0
        std::vector<uint8_t> magic;
    };
    // Upper and lower case do not matter, but the longer spellings .jpeg and .tiff are refused. A
    // dot in a folder name must not count as an extension. For TIFF the depth picks the
    // compression: Group 4 for the bilevel page, LZW for the grey one.
    const Case cases[] = {
        {"a.TIF", &bilevel, 1, COMPRESSION_CCITTFAX4, {'I', 'I', 42, 0}},
        {"b.tif", &grey, 1, COMPRESSION_LZW, {'I', 'I', 42, 0}},
        {"c.Bmp", &grey, 1, 0, {'B', 'M'}},
        {"d.JPG", &grey, 1, 0, {0xFF, 0xD8, 0xFF}},
        {"e.png", &grey, 0, 0, {}},
        {"f.jpeg", &grey, 0, 0, {}},
        {"g.tiff", &grey, 0, 0, {}},
        {"noext", &grey, 0, 0, {}},
        {"dir.tif/name", &grey, 0, 0, {}},
    };
    for (const Case& c : cases) {
        // A copy of the record to compare with, since saving must not change the caller's handle
        // or resolution.
        const TImageRec before = *c.rec;
        EXPECT_EQ(SaveImage(c.rec, Path(c.name)), c.result) << c.name;
        EXPECT_EQ(c.rec->Dib, before.Dib);
        EXPECT_EQ(c.rec->XDpi, before.XDpi);
        if (c.result == 0) {
            EXPECT_FALSE(fs::exists(Path(c.name))) << c.name;
            // SaveImageAs takes the format from its last argument. The work name ends in .jpg
            // here, yet the unsupported final name makes the call fail and nothing is created.
            EXPECT_EQ(SaveImageAs(c.rec, Path("work.jpg"), Path(c.name)), 0) << c.name;
            EXPECT_FALSE(fs::exists(Path("work.jpg"))) << c.name;
            continue;
        }
        const auto bytes = ReadBytes(Path(c.name));
        // The comparison below reads as many bytes as the signature has, so the file must be at
        // least that long.
        ASSERT_GE(bytes.size(), c.magic.size());
        EXPECT_TRUE(std::equal(c.magic.begin(), c.magic.end(), bytes.begin())) << c.name;
        // A page written under a work name is the file its final name makes.
        EXPECT_EQ(SaveImageAs(c.rec, Path("work.pending"), Path(c.name)), 1) << c.name;
        // Equal bytes mean that the output depends on the page and the final name's extension, and
        // not on the name it is written under.
        EXPECT_EQ(ReadBytes(Path("work.pending")), bytes) << c.name;
        if (c.compression != 0) {
            TIFF* tif = TIFFOpen(Path(c.name).c_str(), "r");
            ASSERT_NE(tif, nullptr);
            uint16_t compression = 0;
            TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
            TIFFClose(tif);
            EXPECT_EQ(compression, c.compression) << c.name;
        }
    }
}

// A save in place writes the caller's own work file itself, once: the file
// keeps its inode and no other name appears beside it. A replacing save
// gives the path a new file.
TEST_F(ImageIoTest, ASaveInPlaceWritesThePathItselfAndNothingBesideIt) {
    TImageRec bilevel = Page(1, Pal::kDarkFirst), grey = Page(8, Pal::kGrey);
    const struct {
        const char* name;
        // Wraps three savers with different parameters in one signature, so that the loop can vary
        // just the path and the SaveTo mode.
        std::function<int(const std::string&, SaveTo)> save;
    } cases[] = {
        {"tif", [&](const std::string& p, SaveTo to) { return SaveTIF(&bilevel, p, kTiffG4, 0, to); }},
        {"bmp", [&](const std::string& p, SaveTo to) { return SaveBMP(&grey, p, to); }},
        {"jpg", [&](const std::string& p, SaveTo to) { return SaveJPG(&grey, p, to); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string work = Path(std::string(".work.") + c.name);
        // The file has to exist beforehand, or there would be no inode to compare with. Its old
        // content is no image, so the load below proves that it was overwritten.
        WriteBytes(work, {'o', 'l', 'd', ' ', 'c', 'o', 'n', 't', 'e', 'n', 't'});
        struct stat before {
        }, after{};
        ASSERT_EQ(::stat(work.c_str(), &before), 0);
        ASSERT_EQ(c.save(work, SaveTo::kInPlace), 1);
        ASSERT_EQ(::stat(work.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_NE(Load(work).Dib, nullptr);
        EXPECT_EQ(Files(), std::vector<std::string>{fs::path(work).filename().string()});
        ASSERT_EQ(c.save(work, SaveTo::kReplacing), 1);
        ASSERT_EQ(::stat(work.c_str(), &after), 0);
        // Two files that exist at the same time cannot share an inode number, so a new file
        // completed before the old one is replaced must show a different one.
        EXPECT_NE(after.st_ino, before.st_ino);
        // Removed so that the listing in the next round holds that round's work file alone.
        fs::remove(work);
    }
}

TEST_F(ImageIoTest, DibBitCountReadsTheHeader) {
    EXPECT_EQ(DibBitCount(nullptr), 24);
    // A handle that is neither null nor a real block must give the fallback of 24 too, without
    // being followed as a pointer.
    EXPECT_EQ(DibBitCount(reinterpret_cast<DibHandle>(static_cast<intptr_t>(-8))), 24);
    for (int bits : {1, 4, 8, 24, 32}) EXPECT_EQ(DibBitCount(Page(bits, Pal::kGrey).Dib), bits);
}

TEST_F(ImageIoTest, DecreaseBitKeepsTheMainColours) {
    // White page, black text block, red letterhead band.
    TImageRec src = Page(24, Pal::kNone, 80, 60);
    {
        platform::ScopedGlobalLock l(src.Dib);
        platform::DibView v;
        ASSERT_TRUE(v.Open(l.get(), l.size()));
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 80; ++x) {
                // Row counts from the bottom of the 60-row page, so y runs from the top here. A
                // pixel is three bytes in the order blue, green, red.
                auto* p = const_cast<uint8_t*>(v.Row(59 - y)) + 3 * x;
                // Red fills the top ten rows, 800 of 4800 pixels. Black is every fourth line from
                // 32 to 56 between columns 11 and 69, 413 pixels in all. The rest is white.
                const bool red = y<10, black = y> 30 && x > 10 && x < 70 && (y % 4 == 0);
                p[0] = red || black ? 0 : 255;
                p[1] = red || black ? 0 : 255;
                p[2] = black ? 0 : 255;
            }
    }
    // Copies the whole block, header included, so that the later comparison also notices a changed
    // header field. The lock ends with the lambda, before DecreaseBit gets the handle.
    const auto before = [&] {
        platform::ScopedGlobalLock l(src.Dib);
        const auto* b = static_cast<const uint8_t*>(l.get());
        return std::vector<uint8_t>(b, b + l.size());
    }();
    DibHandle out = Keep(DecreaseBit(src.Dib, 4));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(DibBitCount(out), 4);
    const Difference d = Compare(src.Dib, out);
    // Three colours fit easily into 16 entries, so even the worst pixel must stay close. A small
    // difference is allowed for rounding in the choice of palette colours.
    EXPECT_LE(d.maxError, 8) << "white, black and red come back";
    {
        platform::ScopedGlobalLock l(out);
        const auto* h = static_cast<const BITMAPINFOHEADER*>(l.get());
        EXPECT_LE(h->biClrUsed, 16u);
        platform::ScopedGlobalLock ls(src.Dib);
        // The resolution has to be carried over to the new page, or the reduced page would print
        // at a different size.
        EXPECT_EQ(h->biXPelsPerMeter, static_cast<const BITMAPINFOHEADER*>(ls.get())->biXPelsPerMeter);
    }
    {
        platform::ScopedGlobalLock l(src.Dib);
        const auto* b = static_cast<const uint8_t*>(l.get());
        EXPECT_EQ(std::vector<uint8_t>(b, b + l.size()), before) << "input untouched";
    }
    // A busy colour page still gives a valid 16-colour page.
    TImageRec busy = Page(24, Pal::kNone, 64, 64);
    DibHandle many = Keep(DecreaseBit(busy.Dib, 4));
    ASSERT_NE(many, nullptr);
    platform::ScopedGlobalLock l(many);
    platform::DibView v;
    EXPECT_TRUE(v.Open(l.get(), l.size()));
    // A page with many colours is expected to use the full palette of 16, where the simple page
    // above may use fewer.
    EXPECT_EQ(v.paletteEntries, 16u);
    EXPECT_EQ(DecreaseBit(nullptr, 4), nullptr);
    // A depth of 3 is refused with null, so there is no handle to keep.
    EXPECT_EQ(DecreaseBit(src.Dib, 3), nullptr);
}

}  // namespace
}  // namespace docketeer::imageio
