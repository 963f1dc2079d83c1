// Brightness and contrast, watermarks, depth conversion and the pixel-wise
// combinations of two pages.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "leak_checked_test.h"
#include "lumenar/lumenar.h"
#include "operations/tone_table.h"
#include "page_builder.h"

namespace {

namespace lt = lumenar::testing;
using lt::PageHolder;
using lt::Polarity;

// Every test checks that it freed what it made.
using ToneTest = lt::LeakCheckedTest;

// Copies one level into the blue, green and red bytes: 200 (0xC8) becomes 0xC8C8C8. The level must
// fit in a byte, or its upper bits would run into the next channel. The fourth byte stays 0, so
// 32-bit pixels are masked before being compared with this value.
uint32_t Grey24(uint32_t v) { return v | (v << 8) | (v << 16); }

// 16 x 16 page whose pixel i (stored order) holds level i: every level once.
DibHandle LevelRamp(int bitCount) {
    DibHandle h = lt::MakePage(bitCount, 16, 16);
    // The 8-bit page stores the level as the index itself, the deeper ones repeat it per channel.
    // The formula y * 16 + x has to stay the inverse of the lookup in ExpectRampMapped.
    lt::SetEach(h, [bitCount](int x, int y) {
        const uint32_t v = static_cast<uint32_t>(y * 16 + x);
        return bitCount == 8 ? v : Grey24(v);
    });
    return h;
}

// Each channel of every pixel of `out` equals map(level of the same pixel of the ramp).
template <class Map>
void ExpectRampMapped(DibHandle out, int bitCount, Map map) {
    // A failing ASSERT here leaves only this helper; the calling test goes on with its next
    // statement.
    ASSERT_NE(out, nullptr);
    for (int v = 0; v < 256; ++v) {
        // Undoes the layout of LevelRamp: level 200 is read at x = 200 % 16 = 8, y = 200 / 16 =
        // 12, and 12 * 16 + 8 is 200 again.
        const uint32_t got = lt::GetPixel(out, v % 16, v / 16);
        const uint32_t want = static_cast<uint32_t>(map(v));
        if (bitCount == 8) {
            ASSERT_EQ(got, want) << "level " << v;
        } else {
            // The mask drops the fourth byte, so for 32-bit pages only blue, green and red are
            // checked.
            ASSERT_EQ(got & 0xFFFFFFu, Grey24(want)) << "level " << v;
        }
    }
}

// ---- tone tables ---------------------------------------------------------------

TEST(ToneTable, ContrastZeroIsIdentityAndExtremesThresholdOrFlatten) {
    const lumenar::ToneTable zero = lumenar::ContrastTable(0);
    const lumenar::ToneTable full = lumenar::ContrastTable(100);
    const lumenar::ToneTable flat = lumenar::ContrastTable(-100);
    // The step of the full table lies between 126, which gives 0, and 127, which gives 255. At the
    // other end the flat table sends each level to 127, the same pivot.
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(zero[i], i);
        EXPECT_EQ(full[i], i < 127 ? 0 : 255) << i;
        EXPECT_EQ(flat[i], 127) << i;
    }
}

TEST(ToneTable, ContrastHandValues) {
    // Worked by hand with integer division. For 50 and level 100: 127 * 27 = 3429, div 64 is 53,
    // and 127 - 53 = 74. Level 200 would reach 2 * 73 + 127 = 273 and is cut to 255; level 0 would
    // fall to 127 - 252 and is cut to 0. For -50 and level 200: 73 div 2 is 36, so 163.
    struct Case {
        int contrast, in, out;
    } cases[] = {
        // 50: a = 64, b = 63; upper 2k + 127, lower 127 - 127(127 - i) div 64.
        {50, 127, 127},
        {50, 160, 193},
        {50, 191, 255},
        {50, 200, 255},
        {50, 0, 0},
        {50, 100, 74},
        {50, 126, 126},
        // -50: a = -64, b = -63; upper k div 2 + 127, lower 127 - (127 - i) 64 div 127.
        {-50, 255, 191},
        {-50, 0, 63},
        {-50, 127, 127},
        {-50, 200, 163},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lumenar::ContrastTable(c.contrast)[c.in], c.out) << "contrast " << c.contrast << " level " << c.in;
}

// Clamping has to come before any arithmetic on the argument: INT_MIN has no positive counterpart
// in int, and scaling INT_MAX would overflow. The limits are -100 and 100 for contrast, -255 and
// 255 for brightness.
TEST(ToneTable, ArgumentsOutsideTheirRangesAreClamped) {
    EXPECT_EQ(lumenar::ContrastTable(1000), lumenar::ContrastTable(100));
    EXPECT_EQ(lumenar::ContrastTable(INT_MAX), lumenar::ContrastTable(100));
    EXPECT_EQ(lumenar::ContrastTable(INT_MIN), lumenar::ContrastTable(-100));
    EXPECT_EQ(lumenar::BrightnessContrastTable(10000, 50), lumenar::BrightnessContrastTable(255, 50));
    EXPECT_EQ(lumenar::BrightnessContrastTable(INT_MIN, INT_MAX), lumenar::BrightnessContrastTable(-255, 100));
}

TEST(ToneTable, BrightnessContrastHandValues) {
    // The pivots follow 127 + brightness div 4: 40 gives 137, -100 gives 102, 200 gives 177. The
    // table itself does not add the brightness, since level 102 stays 102 at brightness -100; its
    // index is a level that has already been brightened. For {40, 30, 130}: 137 * 7 = 959, div 96
    // is 9, so 128. For {40, 30, 140}: 118 * 3 = 354, div 83 is 4, so 141.
    struct Case {
        int brightness, contrast, in, out;
    } cases[] = {
        // Pivot 127: the ends stay at the ends.
        {0, 50, 0, 0},
        {0, 50, 255, 255},
        {0, 50, 150, 173},
        {0, 50, 100, 74},
        {0, 50, 127, 127},
        // Pivot 137 (b = 40), c = 30: upper divisor 83, lower 96.
        {40, 30, 40, 0},
        {40, 30, 130, 128},
        {40, 30, 140, 141},
        {40, 30, 240, 255},
        // Pivot 102 (b = -100), c = -40: top 194, lower span 62.
        {-100, -40, 255, 194},
        {-100, -40, 102, 102},
        {-100, -40, 0, 40},
        {-100, -40, 51, 71},
        // Contrast -100 flattens to the pivot.
        {-100, -100, 0, 102},
        {-100, -100, 255, 102},
        // Full contrast thresholds at the pivot.
        {200, 100, 176, 0},
        {200, 100, 177, 255},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lumenar::BrightnessContrastTable(c.brightness, c.contrast)[c.in], c.out)
            << "b " << c.brightness << " c " << c.contrast << " level " << c.in;
}

// ---- brightness and contrast exports ----------------------------------------------

TEST_F(ToneTest, ContrastZeroReturnsThePageUnchanged) {
    for (int bits : {8, 24}) {
        PageHolder page(LevelRamp(bits));
        // Contrast 0 has the identity table, yet the export still has to hand back a valid page,
        // not null as it does for a refusal.
        PageHolder out(AdjustContrast(page, 0));
        ASSERT_TRUE(out) << bits;
        EXPECT_EQ(lt::Bytes(out), lt::Bytes(page)) << bits;
    }
}

TEST_F(ToneTest, FullContrastThresholdsEveryChannelAt127) {
    for (int bits : {8, 24, 32}) {
        PageHolder page(LevelRamp(bits));
        PageHolder out(AdjustContrast(page, 100));
        ExpectRampMapped(out, bits, [](int v) { return v < 127 ? 0 : 255; });
        // 5000 is taken as 100, so the threshold expected is the same one.
        PageHolder clamped(AdjustContrast(page, 5000));
        ExpectRampMapped(clamped, bits, [](int v) { return v < 127 ? 0 : 255; });
    }
}

// The adjustment belongs in the pixels alone. If the palette were changed as well, an 8-bit page
// would be altered twice when shown, so entry 200 must still be grey 200.
TEST_F(ToneTest, ContrastKeepsHeaderAndPalette) {
    lt::PageSpec spec;
    spec.bitCount = 8;
    spec.xPelsPerMeter = 7874;
    spec.sizeImage = 0;  // kept as the input had it
    PageHolder page(lt::MakePage(spec));
    PageHolder out(AdjustContrast(page, 30));
    ASSERT_TRUE(out);
    EXPECT_EQ(lt::Header(out).biSizeImage, 0u);
    EXPECT_EQ(lt::Header(out).biXPelsPerMeter, 7874);
    EXPECT_EQ(lt::PaletteEntry(out, 200).rgbGreen, 200);
    EXPECT_EQ(GlobalSize(out), GlobalSize(page));
}

TEST_F(ToneTest, BrightnessSaturatesAndIsClamped) {
    for (int bits : {8, 24, 32}) {
        PageHolder page(LevelRamp(bits));
        PageHolder up(AdjustBrightness(page, 100));
        // Level 155 is the last one that is not cut, as 155 + 100 = 255; from 156 on the result
        // sticks at 255 instead of wrapping round to dark values.
        ExpectRampMapped(up, bits, [](int v) { return v + 100 > 255 ? 255 : v + 100; });
        // With -300 even level 255 ends below 0, so the whole ramp turns black.
        PageHolder down(AdjustBrightness(page, -300));
        ExpectRampMapped(down, bits, [](int) { return 0; });
    }
}

TEST_F(ToneTest, BrightnessAndContrastCombined) {
    PageHolder page(LevelRamp(24));
    // Contrast 0 only brightens.
    PageHolder onlyBright(AdjustBrightnessAndContrast(page, 70, 0));
    // At contrast 0 the table must leave levels alone whatever the pivot, which makes the combined
    // call equal to brightening alone.
    PageHolder bright(AdjustBrightness(page, 70));
    ASSERT_TRUE(onlyBright);
    EXPECT_EQ(lt::Bytes(onlyBright), lt::Bytes(bright));
    // Brightened first, then the table of the pivot 137.
    PageHolder both(AdjustBrightnessAndContrast(page, 40, 30));
    ASSERT_TRUE(both);
    // Each input gains 40 before the lookup: 0, 90, 100 and 200 become 40, 130, 140 and 240. Those
    // are the four levels listed for brightness 40 and contrast 30 in
    // BrightnessContrastHandValues, with the same results.
    const struct { int in, out; } cases[] = {{0, 0}, {90, 128}, {100, 141}, {200, 255}};
    // Reading the blue byte is enough to get the level, because the three channels of the ramp are
    // equal.
    for (auto c : cases) EXPECT_EQ(lt::GetPixel(both, c.in % 16, c.in / 16) & 0xFF, c.out) << c.in;
}

// The two arguments are pushed past opposite limits, then the other way round, so each limit of
// each argument is met once.
TEST_F(ToneTest, BrightnessAndContrastOutOfRangeActsAsTheLimits) {
    PageHolder page(LevelRamp(8));
    PageHolder wild(AdjustBrightnessAndContrast(page, 100000, -100000));
    PageHolder limit(AdjustBrightnessAndContrast(page, 255, -100));
    ASSERT_TRUE(wild);
    EXPECT_EQ(lt::Bytes(wild), lt::Bytes(limit));
    PageHolder wild2(AdjustBrightnessAndContrast(page, -100000, 100000));
    PageHolder limit2(AdjustBrightnessAndContrast(page, -255, 100));
    ASSERT_TRUE(wild2);
    EXPECT_EQ(lt::Bytes(wild2), lt::Bytes(limit2));
}

TEST_F(ToneTest, ToneExportsRefuseOtherDepths) {
    // These depths are refused with a null result, not converted first. A null handle as input
    // gives null too.
    for (int bits : {1, 4, 16}) {
        PageHolder page(lt::MakePage(bits, 8, 8));
        EXPECT_EQ(AdjustBrightness(page, 10), nullptr) << bits;
        EXPECT_EQ(AdjustContrast(page, 10), nullptr) << bits;
        EXPECT_EQ(AdjustBrightnessAndContrast(page, 10, 10), nullptr) << bits;
    }
    EXPECT_EQ(AdjustContrast(nullptr, 10), nullptr);
}

// ---- watermarks ----------------------------------------------------------------------

DibHandle Mark2x2() {
    // Four different levels, so that a mark placed with its rows or columns swapped would show.
    // 250 is more than the 200 of the page it is laid on, which forces saturation. The caller has
    // to free the handle.
    DibHandle m = lt::MakePage(8, 2, 2);
    lt::SetPixel(m, 0, 0, 10);
    lt::SetPixel(m, 1, 0, 20);
    lt::SetPixel(m, 0, 1, 30);
    lt::SetPixel(m, 1, 1, 250);
    return m;
}

TEST_F(ToneTest, WaterMarkDarkensTheMiddle) {
    PageHolder page(lt::MakePage(8, 6, 4, Polarity::BlackZero, 200));
    PageHolder mark(Mark2x2());
    PageHolder out(AddWaterMark(page, mark));
    ASSERT_TRUE(out);
    // Placed at ((6 - 2) div 2, (4 - 2) div 2) in stored rows.
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            // The mark level is subtracted from the page level: 200 - 10 = 190, 200 - 20 = 180,
            // 200 - 30 = 170. 200 - 250 would be negative and must stop at 0, not wrap to 206.
            uint32_t want = 200;
            if (x == 2 && y == 1) want = 190;
            if (x == 3 && y == 1) want = 180;
            if (x == 2 && y == 2) want = 170;
            if (x == 3 && y == 2) want = 0;  // saturates
            EXPECT_EQ(lt::GetPixel(out, x, y), want) << x << "," << y;
        }
    }
}

TEST_F(ToneTest, WaterMarkLargerThanThePageIsClipped) {
    for (int bits : {24, 32}) {
        PageHolder page(lt::MakePage(bits, 3, 3, Polarity::BlackZero, Grey24(200)));
        PageHolder mark(lt::MakePage(8, 5, 5));
        // Centring would give (3 - 5) div 2 = -1, but the expected values start with the mark's
        // own pixel (0, 0) over the page's. The offset is thus held at 0 and the mark loses its
        // high columns and high stored rows: page pixel (2, 2) gets 200 - 22 = 178.
        lt::SetEach(mark, [](int x, int y) { return static_cast<uint32_t>(10 * x + y); });
        PageHolder out(AddWaterMark(page, mark));
        ASSERT_TRUE(out);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(lt::GetPixel(out, x, y) & 0xFFFFFFu, Grey24(200 - (10 * x + y)))
                    << bits << ": " << x << "," << y;
    }
}

TEST_F(ToneTest, RepeatedWaterMarkTilesFromTopToBottom) {
    // The mark is 3 rows high, and the rows left over after whole tiles are split, with the
    // smaller half before the first tile. Height 8 leaves 2, so tiling starts at row 1. At height
    // 2 no whole tile fits, and only row 1 is marked.
    struct Case {
        int height;
        int firstRow;  // (height mod 3) div 2
    } cases[] = {{7, 0}, {8, 1}, {2, 1}};
    for (const Case& c : cases) {
        PageHolder page(lt::MakePage(8, 4, c.height, Polarity::BlackZero, 100));
        PageHolder mark(lt::MakePage(8, 2, 3));
        lt::SetEach(mark, [](int, int y) { return static_cast<uint32_t>(10 * (y + 1)); });
        PageHolder out(AddWaterMarkEx(page, mark));
        ASSERT_TRUE(out);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < 4; ++x) {
                uint32_t want = 100;
                // Tiles repeat down the rows but not across: the 2-wide mark sits once at (4 - 2)
                // div 2 = 1, covering columns 1 and 2. At height 8, row 6 gets (6 - 1) % 3 + 1 =
                // 3, so 100 - 30 = 70, and row 7 begins a new tile with 90, cut off by the page
                // edge.
                if (x >= 1 && x <= 2 && y >= c.firstRow) want = 100 - 10 * ((y - c.firstRow) % 3 + 1);
                EXPECT_EQ(lt::GetPixel(out, x, y), want) << "h " << c.height << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(ToneTest, WaterMarkOnBinaryPagesDarkensInEitherPolarity) {
    // A white page of each polarity; mark levels from 128 on darken.
    for (Polarity pol : {Polarity::BlackZero, Polarity::WhiteZero}) {
        // The index that shows white depends on the palette, so darkening clears the bit on one
        // page and sets it on the other. A fixed bit operation would fail for one polarity.
        const uint32_t white = pol == Polarity::BlackZero ? 1 : 0;
        PageHolder page(lt::MakePage(1, 4, 2, pol, white));
        PageHolder mark(lt::MakePage(8, 4, 2));
        // 127 and 128 sit on both sides of the limit: the left two columns must stay white, the
        // right two turn black.
        lt::SetEach(mark, [](int x, int) { return x < 2 ? 127u : 128u; });
        PageHolder out(AddWaterMark(page, mark));
        ASSERT_TRUE(out);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x) EXPECT_EQ(lt::GetPixel(out, x, y), x < 2 ? white : 1 - white) << x << "," << y;
    }
}

// The mark must be 8-bit and the page of a supported depth. Each call breaks one of these
// conditions, so a null result can be traced to it.
TEST_F(ToneTest, WaterMarkNeedsAGreyMark) {
    PageHolder page(lt::MakePage(8, 4, 4));
    PageHolder colourMark(lt::MakePage(24, 2, 2));
    EXPECT_EQ(AddWaterMark(page, colourMark), nullptr);
    EXPECT_EQ(AddWaterMarkEx(page, nullptr), nullptr);
    PageHolder odd(lt::MakePage(4, 4, 4));
    PageHolder mark(lt::MakePage(8, 2, 2));
    EXPECT_EQ(AddWaterMark(odd, mark), nullptr);
}

// ---- depth conversion ----------------------------------------------------------------

struct Converted {
    int bits;
    uint32_t entries;
};

void ExpectConvertedHeader(DibHandle out, DibHandle in, Converted c) {
    ASSERT_NE(out, nullptr);
    const BITMAPINFOHEADER h = lt::Header(out);
    const BITMAPINFOHEADER src = lt::Header(in);
    EXPECT_EQ(h.biBitCount, c.bits);
    // In a DIB header 0 means the full colour table for the depth, so the entry count has to
    // follow from biBitCount.
    EXPECT_EQ(h.biClrUsed, 0u);
    EXPECT_EQ(h.biWidth, src.biWidth);
    EXPECT_EQ(h.biHeight, src.biHeight);
    EXPECT_EQ(h.biXPelsPerMeter, src.biXPelsPerMeter);
    const int64_t image = lt::Stride(c.bits, h.biWidth) * h.biHeight;
    EXPECT_EQ(h.biSizeImage, static_cast<DWORD>(image));
    // The block holds the 40-byte header, 4 bytes per entry and the rows, with nothing left over.
    // A 6 x 1 page at 1 bit takes 40 + 8 + 4 = 52 bytes, as its single row is padded to 4 bytes.
    EXPECT_EQ(GlobalSize(out), static_cast<SIZE_T>(40 + 4 * c.entries + image));
}

TEST_F(ToneTest, ToBinaryThresholdsGreyLevels) {
    // 8-bit indices are taken as grey levels: the level itself is white.
    PageHolder grey(lt::MakePage(8, 6, 1));
    // 149, 150 and 151 pin the comparison down: a level equal to the threshold counts as white.
    const uint32_t levels[] = {0, 100, 149, 150, 151, 255};
    for (int x = 0; x < 6; ++x) lt::SetPixel(grey, x, 0, levels[x]);
    PageHolder out(ConvertMode(grey, 1, 150));
    ExpectConvertedHeader(out, grey, {1, 2});
    const uint32_t want[] = {0, 0, 0, 1, 1, 1};
    for (int x = 0; x < 6; ++x) EXPECT_EQ(lt::GetPixel(out, x, 0), want[x]) << x;
    // The result has black as entry 0 and white as entry 1, which is what gives the indices
    // checked above their meaning.
    EXPECT_EQ(lt::PaletteEntry(out, 0).rgbBlue, 0);
    EXPECT_EQ(lt::PaletteEntry(out, 1).rgbRed, 255);

    // Colour levels well away from the threshold (grey weights may round).
    PageHolder colour(lt::MakePage(24, 4, 1));
    const uint32_t colourLevels[] = {0, 140, 160, 255};
    for (int x = 0; x < 4; ++x) lt::SetPixel(colour, x, 0, Grey24(colourLevels[x]));
    PageHolder out24(ConvertMode(colour, 1, 150));
    ExpectConvertedHeader(out24, colour, {1, 2});
    for (int x = 0; x < 4; ++x) EXPECT_EQ(lt::GetPixel(out24, x, 0), x < 2 ? 0u : 1u) << x;
}

TEST_F(ToneTest, BinaryToBinaryKeepsTheLookInBothPolarities) {
    for (Polarity pol : {Polarity::BlackZero, Polarity::WhiteZero}) {
        // Nine pixels run one past a byte, so the last column is read from the second byte of the
        // row.
        PageHolder page(lt::MakePage(1, 9, 2, pol));
        lt::SetEach(page, [](int x, int y) { return static_cast<uint32_t>((x + y) % 3 == 0); });
        PageHolder out(ConvertMode(page, 1, 128));
        ExpectConvertedHeader(out, page, {1, 2});
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 9; ++x) {
                // Looks the index up in the page's own palette. Comparing shown colours instead of
                // indices leaves the conversion free to pick either polarity for its output.
                const auto shown = [](DibHandle h, int x, int y) {
                    return lt::PaletteEntry(h, lt::GetPixel(h, x, y)).rgbGreen;
                };
                EXPECT_EQ(shown(out, x, y), shown(page, x, y)) << x << "," << y;
            }
        }
    }
}

TEST_F(ToneTest, BinaryToGreyAndColourIsBlackInkOnWhite) {
    for (Polarity pol : {Polarity::BlackZero, Polarity::WhiteZero}) {
        PageHolder page(lt::MakePage(1, 3, 1, pol));
        lt::SetPixel(page, 1, 0, 1);
        // The grey that index 1 shows under this palette. Pixel 1 is set and pixel 0 keeps the
        // index 0 it was made with, so the two pixels cover both entries.
        const uint32_t bit1 = pol == Polarity::BlackZero ? 255 : 0;
        const uint32_t bit0 = 255 - bit1;

        // Threshold 0 is passed, yet the black pixel must stay 0: for this target the level comes
        // from the palette and not from a comparison.
        PageHolder grey(ConvertMode(page, 8, 0));
        ExpectConvertedHeader(grey, page, {8, 256});
        EXPECT_EQ(lt::GetPixel(grey, 0, 0), bit0);
        EXPECT_EQ(lt::GetPixel(grey, 1, 0), bit1);
        // The new table is the rising ramp for both source polarities, so index and grey are the
        // same number in the output.
        EXPECT_EQ(lt::PaletteEntry(grey, 77).rgbRed, 77);

        PageHolder colour(ConvertMode(page, 24, 0));
        ExpectConvertedHeader(colour, page, {24, 0});
        EXPECT_EQ(lt::GetPixel(colour, 0, 0), Grey24(bit0));
        EXPECT_EQ(lt::GetPixel(colour, 1, 0), Grey24(bit1));
    }
}

TEST_F(ToneTest, GreyAndColourConversions) {
    // The source palette runs downwards, so index and shown grey differ. The checks below expect
    // the index itself as the level, unlike the 1-bit sources, whose palette decides.
    PageHolder grey(lt::MakePage(8, 5, 2, Polarity::WhiteZero));
    lt::SetEach(grey, [](int x, int y) { return static_cast<uint32_t>(50 * x + y); });
    // 8 to 8: indices kept, palette replaced by the grey ramp.
    PageHolder same(ConvertMode(grey, 8, 0));
    ExpectConvertedHeader(same, grey, {8, 256});
    EXPECT_EQ(lt::PaletteEntry(same, 0).rgbBlue, 0);
    for (int x = 0; x < 5; ++x) EXPECT_EQ(lt::GetPixel(same, x, 1), 50u * x + 1);
    // 8 to 32: the level in blue, green and red.
    PageHolder wide(ConvertMode(grey, 32, 0));
    ExpectConvertedHeader(wide, grey, {32, 0});
    for (int x = 0; x < 5; ++x) EXPECT_EQ(lt::GetPixel(wide, x, 1) & 0xFFFFFFu, Grey24(50u * x + 1));
    // 32 to 24 and back keeps the channels.
    PageHolder colour(lt::MakePage(32, 3, 2));
    // The low four bits of 0x102030 and its multiples up to 3 are clear, so y can be put there
    // without a carry. The channels differ, which would reveal swapped blue and red, and the 0x7F
    // in the fourth byte must not leak into the 24-bit copy.
    lt::SetEach(colour, [](int x, int y) { return 0x7F000000u | (0x102030u * (x + 1)) | y; });
    PageHolder narrow(ConvertMode(colour, 24, 0));
    ExpectConvertedHeader(narrow, colour, {24, 0});
    PageHolder back(ConvertMode(narrow, 32, 0));
    ExpectConvertedHeader(back, narrow, {32, 0});
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            const uint32_t want = (0x102030u * (x + 1)) | y;
            EXPECT_EQ(lt::GetPixel(narrow, x, y), want);
            EXPECT_EQ(lt::GetPixel(back, x, y) & 0xFFFFFFu, want);
        }
    }
    // 24 to 8 of equal channels gives the level (within rounding).
    PageHolder levels(lt::MakePage(24, 3, 1));
    for (int x = 0; x < 3; ++x) lt::SetPixel(levels, x, 0, Grey24(100u * x));
    PageHolder toGrey(ConvertMode(levels, 8, 0));
    ExpectConvertedHeader(toGrey, levels, {8, 256});
    for (int x = 0; x < 3; ++x) EXPECT_NEAR(static_cast<int>(lt::GetPixel(toGrey, x, 0)), 100 * x, 1);
}

TEST_F(ToneTest, ConvertModeRefusesOtherDepths) {
    PageHolder page(lt::MakePage(24, 4, 4));
    // The source is a valid 24-bit page, so only the requested depth can cause the refusal. The
    // 16-bit page below reverses this: a valid target with an unsupported source.
    for (int bits : {0, 2, 4, 16, 33, -1}) EXPECT_EQ(ConvertMode(page, bits, 128), nullptr) << bits;
    PageHolder odd(lt::MakePage(16, 4, 4));
    EXPECT_EQ(ConvertMode(odd, 8, 0), nullptr);
    EXPECT_EQ(ConvertMode(nullptr, 8, 0), nullptr);
}

// ---- pixel combinations --------------------------------------------------------------

// 8-bit page whose displayed pixel (x, top) holds x * 16 + top.
DibHandle CoordinatePage(int width, int height) {
    DibHandle h = lt::MakePage(8, width, height, Polarity::WhiteZero);
    for (int top = 0; top < height; ++top)
        for (int x = 0; x < width; ++x) lt::SetPixelTop(h, x, top, static_cast<uint32_t>(x * 16 + top));
    return h;
}

// (x1, y1) is the region's corner on page 1 and (x2, y2) the matching corner on page 2, both in
// displayed coordinates; the size is shared.
struct Region {
    int x1, y1, x2, y2, width, height;
};

// Displayed pixel (x, top) of page 1 after combining with the coordinate page.
uint32_t Expected(const Region& r, int x, int top, uint32_t page1Value) {
    // The region must already be clipped. For the case "inside", pixel (2, 3) maps to page 2's (4,
    // 1): (2 - 1 + 3) * 16 + (3 - 2 + 0) = 65. A region of width 0 always takes the early return,
    // leaving page 1's value.
    if (x < r.x1 || x >= r.x1 + r.width || top < r.y1 || top >= r.y1 + r.height) return page1Value;
    return static_cast<uint32_t>((x - r.x1 + r.x2) * 16 + (top - r.y1 + r.y2));
}

struct CombineCase {
    const char* name;
    Region asked;
    Region onPages;  // what remains after clipping to both pages (width 0: nothing)
};

// Page 1 is 8 x 6 and page 2 is 5 x 4. Cutting a side on one page has to move the corner on the
// other by the same amount: x1 = -2 becomes 0, so x2 goes from 0 to 2 and the width from 4 to 2.
// In "extreme", INT_MIN + INT_MAX is -1, so the region ends left of the page, but shifting x2 by
// 2147483648 does not fit in int; the clipping needs wider arithmetic.
const CombineCase kCombineCases[] = {
    {"inside", {1, 2, 3, 0, 2, 3}, {1, 2, 3, 0, 2, 3}},
    {"left of page 1", {-2, 1, 0, 0, 4, 2}, {0, 1, 2, 0, 2, 2}},
    {"above page 2", {0, 3, 1, -1, 2, 3}, {0, 4, 1, 0, 2, 2}},
    {"past page 2's right edge", {2, 0, 3, 1, 6, 2}, {2, 0, 3, 1, 2, 2}},
    {"past page 1's bottom", {0, 4, 0, 0, 3, 9}, {0, 4, 0, 0, 3, 2}},
    {"off page 1", {8, 0, 0, 0, 2, 2}, {0, 0, 0, 0, 0, 0}},
    {"off page 2", {0, 0, 0, 4, 2, 2}, {0, 0, 0, 0, 0, 0}},
    {"negative size", {1, 1, 1, 1, -3, 2}, {0, 0, 0, 0, 0, 0}},
    {"extreme", {INT_MIN, INT_MIN, 0, 0, INT_MAX, INT_MAX}, {0, 0, 0, 0, 0, 0}},
    {"huge size", {0, 0, 0, 0, INT_MAX, INT_MAX}, {0, 0, 0, 0, 5, 4}},
};

void ExpectCombined(DibHandle out, const Region& r, uint32_t page1Value, const char* name) {
    ASSERT_NE(out, nullptr) << name;
    // The bounds are the size of page 1, which the result takes over, so the pixels outside the
    // region are checked too.
    for (int top = 0; top < 6; ++top)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(lt::GetPixelTop(out, x, top), Expected(r, x, top, page1Value))
                << name << " at " << x << "," << top;
}

TEST_F(ToneTest, ImageOrCombinesTheClippedRegionAndLeavesPage1) {
    for (const CombineCase& c : kCombineCases) {
        // OR with 0 yields page 2's value unchanged, just as AND with 0xFF does in the next test.
        // That is why both operations can share Expected. An empty region still returns a page,
        // equal to page 1.
        PageHolder page1(lt::MakePage(8, 8, 6));  // all 0
        PageHolder page2(CoordinatePage(5, 4));
        const auto before = lt::Bytes(page1);
        const Region& a = c.asked;
        PageHolder out(ImageOr(page1, page2, a.x1, a.y1, a.x2, a.y2, a.width, a.height));
        ExpectCombined(out, c.onPages, 0, c.name);
        EXPECT_EQ(lt::Bytes(page1), before) << c.name;
    }
}

TEST_F(ToneTest, ImageAndWritesPage1Too) {
    for (const CombineCase& c : kCombineCases) {
        PageHolder page1(lt::MakePage(8, 8, 6, Polarity::BlackZero, 0xFF));
        PageHolder page2(CoordinatePage(5, 4));
        const Region& a = c.asked;
        PageHolder out(ImageAnd(page1, page2, a.x1, a.y1, a.x2, a.y2, a.width, a.height));
        ExpectCombined(out, c.onPages, 0xFF, c.name);
        // Unlike ImageOr, this operation changes its first argument, so page 1 must hold the same
        // pixels as the returned page. It is built anew for each case because the previous one has
        // altered it.
        ExpectCombined(page1, c.onPages, 0xFF, c.name);
    }
}

TEST_F(ToneTest, CombinedResultHasPage2HeaderAndPage1Size) {
    lt::PageSpec spec;
    spec.bitCount = 8;
    spec.width = 8;
    spec.height = 6;
    PageHolder page1(lt::MakePage(spec));
    // The spec is reused, so only size, polarity and resolution differ between the pages; the
    // depth stays 8, as the combination requires.
    spec.width = 3;
    spec.height = 3;
    spec.polarity = Polarity::WhiteZero;
    spec.xPelsPerMeter = 3937;
    PageHolder page2(lt::MakePage(spec));
    for (auto op : {&ImageOr, &ImageAnd}) {
        PageHolder out(op(page1, page2, 0, 0, 0, 0, 2, 2));
        ASSERT_TRUE(out);
        const BITMAPINFOHEADER h = lt::Header(out);
        EXPECT_EQ(h.biWidth, 8);
        EXPECT_EQ(h.biHeight, 6);
        // Computed for page 1's size, not copied from page 2's header. Rows of 8 bytes need no
        // padding, so the image is 48 bytes.
        EXPECT_EQ(h.biSizeImage, 8u * 6u);
        EXPECT_EQ(h.biXPelsPerMeter, 3937);
        // Entry 0 is white only in page 2's descending palette, which shows where the colour table
        // came from.
        EXPECT_EQ(lt::PaletteEntry(out, 0).rgbBlue, 255);
    }
}

TEST_F(ToneTest, BinaryAndColourRegionsCombine) {
    // 1-bit: a region starting inside a byte.
    PageHolder bits1(lt::MakePage(1, 20, 2));
    PageHolder bits2(lt::MakePage(1, 20, 2, Polarity::BlackZero, 1));
    // Columns 3 to 13 take the last five bits of the first byte and the first six of the second,
    // while the source starts at bit 0, so its bits must be shifted. Neighbouring bits in the
    // shared bytes have to survive, and with height 1 the lower row stays clear.
    PageHolder bitsOut(ImageOr(bits1, bits2, 3, 0, 0, 0, 11, 1));
    ASSERT_TRUE(bitsOut);
    for (int x = 0; x < 20; ++x) {
        EXPECT_EQ(lt::GetPixelTop(bitsOut, x, 0), (x >= 3 && x < 14) ? 1u : 0u) << x;
        EXPECT_EQ(lt::GetPixelTop(bitsOut, x, 1), 0u) << x;
    }
    // 24-bit: bitwise per channel.
    PageHolder c1(lt::MakePage(24, 3, 1, Polarity::BlackZero, 0x0F0F0F));
    PageHolder c2(lt::MakePage(24, 3, 1, Polarity::BlackZero, 0x3C3C3C));
    PageHolder cOut(ImageAnd(c1, c2, 1, 0, 1, 0, 1, 1));
    ASSERT_TRUE(cOut);
    EXPECT_EQ(lt::GetPixel(cOut, 0, 0), 0x0F0F0Fu);
    // 0x0F & 0x3C is 0x0C in each channel. Pixel 0 lies outside the region and keeps 0x0F0F0F.
    EXPECT_EQ(lt::GetPixel(cOut, 1, 0), 0x0C0C0Cu);
}

TEST_F(ToneTest, CombinationsRefuseMismatchedDepths) {
    PageHolder grey(lt::MakePage(8, 4, 4, Polarity::BlackZero, 9));
    PageHolder colour(lt::MakePage(24, 4, 4));
    // ImageAnd writes into page 1, so the depths must be compared before the first write; a
    // refused call has to leave the page as it was.
    const auto before = lt::Bytes(grey);
    EXPECT_EQ(ImageAnd(grey, colour, 0, 0, 0, 0, 4, 4), nullptr);
    EXPECT_EQ(lt::Bytes(grey), before);
    EXPECT_EQ(ImageOr(grey, colour, 0, 0, 0, 0, 4, 4), nullptr);
    EXPECT_EQ(GetLess(grey, colour), nullptr);
    EXPECT_EQ(GetLess(grey, nullptr), nullptr);
    // Equal depths are not enough: a pair of 4-bit pages is refused as well.
    PageHolder odd1(lt::MakePage(4, 4, 4)), odd2(lt::MakePage(4, 4, 4));
    EXPECT_EQ(ImageOr(odd1, odd2, 0, 0, 0, 0, 4, 4), nullptr);
}

TEST_F(ToneTest, GetLessMarksWherePage1IsGreater) {
    lt::PageSpec spec;
    spec.bitCount = 8;
    spec.width = 4;
    spec.height = 3;
    spec.xPelsPerMeter = 5000;
    PageHolder page1(lt::MakePage(spec));
    // The columns hold 5, 15, 25 and 35 against a constant 20. Columns 0 and 1 give 0 and column 2
    // gives 255, while column 3 lies beyond page 2's width of 3 and is 255 for that reason.
    lt::SetEach(page1, [](int x, int) { return static_cast<uint32_t>(10 * x + 5); });
    PageHolder page2(lt::MakePage(8, 3, 2, Polarity::WhiteZero, 20));
    PageHolder out(GetLess(page1, page2));
    ASSERT_TRUE(out);
    EXPECT_EQ(lt::Header(out).biXPelsPerMeter, 5000);
    EXPECT_EQ(lt::PaletteEntry(out, 0).rgbBlue, 0);  // page 1's palette
    EXPECT_EQ(GlobalSize(out), GlobalSize(page1));
    // Compared over the common top-left 3 x 2; the rest stays 255.
    for (int top = 0; top < 3; ++top) {
        for (int x = 0; x < 4; ++x) {
            const uint32_t want = (top >= 2 || x >= 3) ? 255 : (10 * x + 5 > 20 ? 255 : 0);
            EXPECT_EQ(lt::GetPixelTop(out, x, top), want) << x << "," << top;
        }
    }
}

TEST_F(ToneTest, GetLessOnBinaryAndColourPages) {
    // 1-bit: set where page 1 has a set bit over a clear one.
    PageHolder bits1(lt::MakePage(1, 4, 1));
    PageHolder bits2(lt::MakePage(1, 4, 1));
    // The four columns run through the pairs (0,0), (1,0), (0,1) and (1,1). Only (1,0) is strictly
    // greater; equal bits give 0.
    const uint32_t one[] = {0, 1, 0, 1}, two[] = {0, 0, 1, 1};
    for (int x = 0; x < 4; ++x) {
        lt::SetPixel(bits1, x, 0, one[x]);
        lt::SetPixel(bits2, x, 0, two[x]);
    }
    PageHolder bitsOut(GetLess(bits1, bits2));
    ASSERT_TRUE(bitsOut);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(lt::GetPixel(bitsOut, x, 0), x == 1 ? 1u : 0u) << x;
    // 24-bit: per channel.
    PageHolder c1(lt::MakePage(24, 1, 1, Polarity::BlackZero, 0x102030));
    PageHolder c2(lt::MakePage(24, 1, 1, Polarity::BlackZero, 0x201020));
    PageHolder cOut(GetLess(c1, c2));
    ASSERT_TRUE(cOut);
    // The low byte is blue: 0x30 > 0x20 gives FF, green 0x20 > 0x10 gives FF, and red 0x10 against
    // 0x20 gives 00. Comparing the pixels as whole numbers would give one answer for the three
    // channels.
    EXPECT_EQ(lt::GetPixel(cOut, 0, 0), 0x00FFFFu);  // blue and green greater, red not
}

}  // namespace
