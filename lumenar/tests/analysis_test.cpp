// Grey work image: loading, reduction, thresholds, profiles, dark borders and
// the square-target measurement, and the analysis exports built on them.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "lumenar/lumenar.h"
#include "operations/gray_image.h"
#include "synthetic_page.h"

namespace lumenar {
namespace {

using testing::MakePage;
using testing::PageHolder;
using testing::Polarity;
using testing::SyntheticPage;

CGrayImage Load(DibHandle h) {
    CPackedDib dib;
    CGrayImage image;
    EXPECT_TRUE(dib.Fill(h));
    EXPECT_TRUE(image.LoadFromDib(dib));
    return image;
}

CGrayImage Filled(int w, int h, uint8_t value) {
    CGrayImage image;
    EXPECT_TRUE(image.Create(w, h));
    std::memset(image.Data(), value, image.SizeBytes());
    return image;
}

void FillRect(CGrayImage& image, int left, int top, int right, int bottom, uint8_t v) {
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) image.Row(y)[x] = v;
}

// ---- loading -------------------------------------------------------------------

TEST(GrayImageLoad, OneBitRowFromTheMostSignificantBitAndTopRowFirst) {
    // Entry 1 black: a first byte 0x80 inks the leftmost pixel only.
    PageHolder h(MakePage(1, 12, 3, Polarity::WhiteZero));
    testing::SetPixelTop(h, 0, 0, 1);
    const CGrayImage image = Load(h);
    ASSERT_EQ(image.Width(), 12);
    ASSERT_EQ(image.Height(), 3);
    EXPECT_EQ(image.At(0, 0), 255);
    for (int x = 1; x < 12; ++x) EXPECT_EQ(image.At(x, 0), 2) << x;  // white reads as 2
    EXPECT_EQ(image.At(0, 1), 2);
    EXPECT_EQ(image.At(0, 2), 2);
}

TEST(GrayImageLoad, ColourFormulaPerDepth) {
    struct Case {
        int bits;
        uint32_t value;  // as the page builder stores it
        uint8_t expected;
    };
    const Case cases[] = {
        {24, 0x6AC828, (106 / 4 + 200 / 2 + 40 / 4) ^ 255},  // R 106, G 200, B 40
        {32, 0xFF6AC828, (106 / 4 + 200 / 2 + 40 / 4) ^ 255},
        {24, 0xFFFFFF, 2},
        {24, 0x000000, 255},
        // 16-bit 5-5-5: red 31, green 3, blue 7.
        {16, (31u << 10) | (3u << 5) | 7u, ((2 * 3 + 31 + 7) * 2) ^ 255},
        {8, 100, (25 + 50 + 25) ^ 255},  // grey ramp palette
        {4, 3, (51 / 4 + 51 / 2 + 51 / 4) ^ 255},
    };
    for (const Case& c : cases) {
        PageHolder h(MakePage(c.bits, 3, 2));
        testing::SetPixelTop(h, 1, 1, c.value);
        const CGrayImage image = Load(h);
        EXPECT_EQ(image.At(1, 1), c.expected) << c.bits << " " << std::hex << c.value;
    }
}

TEST(GrayImageLoad, FourBitRowsStartWithTheHighNibble) {
    PageHolder h(MakePage(4, 3, 1));
    testing::SetPixelTop(h, 0, 0, 15);
    const CGrayImage image = Load(h);
    EXPECT_EQ(image.At(0, 0), 2);    // entry 15 white
    EXPECT_EQ(image.At(1, 0), 255);  // entry 0 black
}

TEST(GrayImageLoad, EightBitPagesAreLookedUpInTheirPalette) {
    PageHolder h(MakePage(8, 2, 1, Polarity::WhiteZero));  // entry 0 white
    testing::SetPixelTop(h, 1, 0, 255);
    const CGrayImage image = Load(h);
    EXPECT_EQ(image.At(0, 0), 2);
    EXPECT_EQ(image.At(1, 0), 255);
}

uint8_t* PaletteOf(DibHandle h) { return testing::Lock(h) + 40; }

TEST(GrayImageLoad, OneBitInkFollowsThePolarityRule) {
    // Entry 0 yellow (blue 0: dark by the rule), entry 1 black. The colours
    // alone would make entry 1 the ink; the rule makes entry 0 the ink.
    PageHolder h(MakePage(1, 8, 1));
    uint8_t* pal = PaletteOf(h);
    const uint8_t yellow[4] = {0, 255, 255, 0}, black[4] = {0, 0, 0, 0};
    std::memcpy(pal, yellow, 4);
    std::memcpy(pal + 4, black, 4);
    GlobalUnlock(h);
    testing::SetPixelTop(h, 1, 0, 1);
    const CGrayImage image = Load(h);
    EXPECT_EQ(image.At(0, 0), 255);
    EXPECT_EQ(image.At(1, 0), 0);
}

TEST(GrayImageLoad, OneBitWithASingleEntryTakesTheOtherAsItsOpposite) {
    testing::PageSpec spec;
    spec.bitCount = 1;
    spec.width = 8;
    spec.height = 1;
    PageHolder h(MakePage(spec));
    auto* p = testing::Lock(h);
    reinterpret_cast<BITMAPINFOHEADER*>(p)->biClrUsed = 1;  // entry 0 black only
    GlobalUnlock(h);
    testing::SetPixelTop(h, 0, 0, 1);  // the rows now start where entry 1 was
    CPackedDib dib;
    ASSERT_TRUE(dib.Fill(h));
    CGrayImage image;
    ASSERT_TRUE(image.LoadFromDib(dib));
    EXPECT_EQ(image.At(0, 0), 2);  // bit 1: the missing entry, white
}

TEST(GrayImageLoad, UnreadablePagesGiveAnEmptyImage) {
    CPackedDib empty;
    CGrayImage image;
    EXPECT_FALSE(image.LoadFromDib(empty));
    EXPECT_TRUE(image.IsEmpty());
    PageHolder twoBit(MakePage(2, 8, 8));
    CPackedDib dib;
    ASSERT_TRUE(dib.Fill(twoBit));
    EXPECT_FALSE(image.LoadFromDib(dib));
    EXPECT_TRUE(image.IsEmpty());
    EXPECT_EQ(image.GetSize().width, 0);
}

// ---- reduction and binarising ------------------------------------------------------

TEST(GrayImage, DownsampleTakesIntegerBlockMeansFromTheRectCorner) {
    CGrayImage src;
    ASSERT_TRUE(src.Create(7, 5));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) src.Row(y)[x] = static_cast<uint8_t>(10 * x + y);
    CGrayImage dst;
    ASSERT_TRUE(dst.Downsample(src, PageRect{1, 1, 7, 5}, 2, 3));
    ASSERT_EQ(dst.Width(), 3);
    ASSERT_EQ(dst.Height(), 1);
    // Block x 1..2, y 1..3: (10+20)*3/6 + (1+2+3)*2/6 = 15 + 2.
    EXPECT_EQ(dst.At(0, 0), 17);
    EXPECT_EQ(dst.At(2, 0), 57);
    ASSERT_TRUE(dst.Downsample(src, PageRect{}, 3, 2));
    EXPECT_EQ(dst.Width(), 2);
    EXPECT_EQ(dst.Height(), 2);
    EXPECT_EQ(dst.At(1, 1), (30 + 40 + 50) * 2 / 6 + (2 + 3) * 3 / 6);
}

// Block means are taken without a division per pixel: every step, on
// values that make whole and nearly whole quotients, against sum div area.
TEST(GrayImage, DownsampleMeansAreExactIntegerQuotients) {
    CGrayImage src;
    ASSERT_TRUE(src.Create(97, 61));
    uint32_t state = 17;
    for (int y = 0; y < 61; ++y)
        for (int x = 0; x < 97; ++x) {
            state = state * 1664525u + 1013904223u;
            const uint32_t r = state >> 24;
            src.Row(y)[x] = static_cast<uint8_t>(r < 96 ? 255 : (r < 160 ? 0 : r));
        }
    for (int stepX = 1; stepX <= 9; ++stepX)
        for (int stepY = 1; stepY <= 9; ++stepY) {
            CGrayImage dst;
            ASSERT_TRUE(dst.Downsample(src, PageRect{}, stepX, stepY));
            for (int by = 0; by < dst.Height(); ++by)
                for (int bx = 0; bx < dst.Width(); ++bx) {
                    uint32_t sum = 0;
                    for (int y = 0; y < stepY; ++y)
                        for (int x = 0; x < stepX; ++x) sum += src.At(bx * stepX + x, by * stepY + y);
                    ASSERT_EQ(dst.At(bx, by), sum / (stepX * stepY)) << stepX << "x" << stepY;
                }
        }
}

TEST(GrayImage, BinarizeSplitsAtTheLevel) {
    CGrayImage image;
    ASSERT_TRUE(image.Create(3, 1));
    image.Row(0)[0] = 99;
    image.Row(0)[1] = 100;
    image.Row(0)[2] = 101;
    image.Binarize(100);
    EXPECT_EQ(image.At(0, 0), 0);
    EXPECT_EQ(image.At(1, 0), 255);
    EXPECT_EQ(image.At(2, 0), 255);
}

// ---- thresholds ----------------------------------------------------------------------

// Half the pixels at a, half at b.
CGrayImage TwoLevels(uint8_t a, uint8_t b) {
    CGrayImage image = Filled(20, 10, a);
    FillRect(image, 10, 0, 20, 10, b);
    return image;
}

TEST(Thresholds, OtsuTakesTheFirstBestSplit) {
    // Every split between the two levels separates them equally well.
    EXPECT_EQ(TwoLevels(35, 215).OtsuThreshold(PageRect{}), 35);
    // Two spread modes: the split lies between them.
    CGrayImage image;
    ASSERT_TRUE(image.Create(256, 2));
    for (int x = 0; x < 256; ++x) {
        image.Row(0)[x] = static_cast<uint8_t>(30 + x % 21);
        image.Row(1)[x] = static_cast<uint8_t>(190 + x % 31);
    }
    const int t = image.OtsuThreshold(PageRect{});
    EXPECT_GE(t, 50);
    EXPECT_LT(t, 190);
    EXPECT_EQ(Filled(4, 4, 77).OtsuThreshold(PageRect{}), 0);  // one level: no split
    EXPECT_EQ(CGrayImage().OtsuThreshold(PageRect{}), 0);
}

TEST(Thresholds, IterativeSettlesBetweenTheModes) {
    EXPECT_EQ(TwoLevels(35, 215).IterativeThreshold(PageRect{}), 125);
    EXPECT_EQ(TwoLevels(0, 255).IterativeThreshold(PageRect{}), 128);
    EXPECT_EQ(Filled(3, 3, 255).IterativeThreshold(PageRect{}), 255);
    EXPECT_EQ(Filled(3, 3, 0).IterativeThreshold(PageRect{}), 0);
    EXPECT_EQ(CGrayImage().IterativeThreshold(PageRect{}), 128);
    // Only the rect counts.
    EXPECT_EQ(TwoLevels(35, 215).IterativeThreshold(PageRect{0, 0, 10, 10}), 35);
}

TEST(Thresholds, ExportsAnswerOnTheNormalGreyScale) {
    SyntheticPage page(40, 20, 40);
    page.FillRect(20, 0, 40, 20, 220);
    for (int bits : {8, 24, 32}) {
        PageHolder h(page.ToDib(bits));
        const int ridCal = GetBinaryThresholdByRidCal(h);
        EXPECT_GT(ridCal, 40) << bits;
        EXPECT_LT(ridCal, 220) << bits;
        // Otsu's first best split sits on the bright level's inverted value.
        EXPECT_EQ(GetBinaryThresholdByOtsu(h), 255 - (220 ^ 255)) << bits;
    }
    EXPECT_EQ(GetBinaryThresholdByRidCal(nullptr), 127);
    EXPECT_EQ(GetBinaryThresholdByOtsu(nullptr), 255);
}

TEST(Thresholds, ExportsMatchTheWorkImageAtEveryDepth) {
    // Odd width: the padding bits of 1-bit rows must not count as pixels.
    SyntheticPage page(331, 97);
    page.AddTextLines(3, SyntheticPage::TextBlock{10, 10, 320, 90, 6, 14, 30}, 4);
    page.FillDisc(160, 50, 30, 140);
    page.FillRect(0, 0, 331, 5, 200);
    for (int bits : {1, 8, 24, 32}) {
        for (Polarity polarity : {Polarity::BlackZero, Polarity::WhiteZero}) {
            PageHolder h(page.ToDib(bits, polarity));
            const CGrayImage image = Load(h);
            EXPECT_EQ(GetBinaryThresholdByOtsu(h), 255 - image.OtsuThreshold(PageRect{})) << bits;
            EXPECT_EQ(GetBinaryThresholdByRidCal(h), 255 - image.IterativeThreshold(PageRect{})) << bits;
        }
    }
}

// ---- profiles ----------------------------------------------------------------------

TEST(Profiles, RowAndColumnSumsClippedToTheImage) {
    CGrayImage image;
    ASSERT_TRUE(image.Create(4, 3));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) image.Row(y)[x] = static_cast<uint8_t>(1 + x + 10 * y);
    std::vector<float> p;
    image.Profile(PageRect{1, -1, 6, 2}, 'h', p);
    EXPECT_EQ(p, (std::vector<float>{0, 2 + 3 + 4, 12 + 13 + 14}));
    image.Profile(PageRect{-1, 1, 3, 9}, 'v', p);
    EXPECT_EQ(p, (std::vector<float>{0, 11 + 21, 12 + 22, 13 + 23}));
    image.Profile(PageRect{}, 'h', p);
    EXPECT_EQ(p.size(), 3u);
}

TEST(Profiles, ShearedRowsFollowRoundedStartsCyclically) {
    // Width 5: xc = 2.5, starts round((x - 2.5) * 1) half away from zero =
    // -3, -2, -1, 1, 2, i.e. rows 1, 2, 3, 1, 2 of 4 after wrapping.
    CGrayImage image;
    ASSERT_TRUE(image.Create(5, 4));
    const int startRow[5] = {1, 2, 3, 1, 2};
    for (int x = 0; x < 5; ++x) image.Row(startRow[x])[x] = 255;
    std::vector<float> p;
    image.ShearedRowProfile(PageRect{}, 'h', p, 1.0);
    EXPECT_EQ(p, (std::vector<float>{5 * 255, 0, 0, 0}));
    // Requested rows off the image read 0; the line starts follow the
    // requested columns' centre.
    image.ShearedRowProfile(PageRect{0, -2, 5, 4}, 'h', p, 1.0);
    EXPECT_EQ(p, (std::vector<float>{0, 0, 5 * 255, 0, 0, 0}));
    image.ShearedRowProfile(PageRect{}, 'v', p, 1.0);
    EXPECT_EQ(p, (std::vector<float>(4, 0.0f)));
}

// ---- dark borders ----------------------------------------------------------------

PageRect Borders(CGrayImage& image, int level, int percent) {
    PageRect r{-1, -1, -1, -1};
    image.FindBorders(level, percent, &r);
    return r;
}

bool SameRect(const PageRect& a, const PageRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The border search of a page converts only its edge bands, from the locked
// page: a rect of the page loads as that part of the whole work image (at
// widths whose side bands start and end inside a byte of 1-bit rows), and
// the borders found are those of the whole work image.
TEST(FindBorders, PageBordersFromTheEdgeBandsAsFromTheWholeImage) {
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        for (int width : {83, 333}) {
            SCOPED_TRACE(std::to_string(bits) + "-bit, width " + std::to_string(width));
            const int height = 161;
            SyntheticPage p(width, height);
            p.FillRect(0, 0, 5, height, 0);                // left border
            p.FillRect(0, height - 3, width, height, 40);  // bottom border
            p.FillRect(20, 30, 60, 90, 0);                 // content
            PageHolder page(p.ToDib(bits));
            testing::SetEach(page, [&](int x, int y) {  // a ramp into the right edge
                return x >= width - 2 ? static_cast<uint32_t>(y * 3) : testing::GetPixel(page, x, y);
            });
            CPackedDib copy, locked;
            ASSERT_TRUE(copy.Fill(page));
            ASSERT_TRUE(locked.Attach(page));
            CGrayImage whole, part;
            ASSERT_TRUE(whole.LoadFromDib(copy));
            ASSERT_TRUE(part.LoadFromDib(locked, PageRect{width - width / 40 - 3, 2, width + 9, 50}));
            ASSERT_EQ(part.Width(), width / 40 + 3);
            ASSERT_EQ(part.Height(), 48);
            for (int y = 0; y < part.Height(); ++y) {
                for (int x = 0; x < part.Width(); ++x) {
                    ASSERT_EQ(part.At(x, y), whole.At(width - width / 40 - 3 + x, 2 + y)) << x << "," << y;
                }
            }
            for (int level : {100, 200}) {
                PageRect a{}, b{};
                CGrayImage again;
                ASSERT_TRUE(again.LoadFromDib(copy));
                again.FindBorders(level, 30, &a);
                ASSERT_TRUE(FindPageBorders(locked, level, 30, &b));
                EXPECT_TRUE(SameRect(a, b))
                    << level << ": " << a.left << " " << a.top << " " << a.right << " " << a.bottom << " / " << b.left
                    << " " << b.top << " " << b.right << " " << b.bottom;
            }
        }
    }
    CPackedDib empty;
    PageRect r{};
    EXPECT_FALSE(FindPageBorders(empty, 128, 50, &r));
}

// 1-bit pages take their borders from bit counts: dirty pages with ragged
// borders of many depths on every side, odd widths (side bands starting
// inside a byte), pages taller than the counters' 255 rows, both palette
// orders and colours that are not black and white, at levels below, between
// and above the two values: the borders found are those of the whole work
// image.
TEST(FindBorders, BitPagesGiveTheWholeImageBorders) {
    std::mt19937 rng(23);
    for (const auto& [width, height] : {std::pair{83, 161}, std::pair{333, 700}, std::pair{1001, 300}}) {
        for (Polarity polarity : {Polarity::BlackZero, Polarity::WhiteZero}) {
            for (int variant = 0; variant < 6; ++variant) {
                SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " variant " +
                             std::to_string(variant));
                PageHolder page(testing::MakePage(1, width, height, polarity));
                const uint32_t ink = polarity == Polarity::BlackZero ? 0 : 1;
                std::bernoulli_distribution speck(0.02 * variant);
                const int depth[4] = {static_cast<int>(rng() % 12), static_cast<int>(rng() % 12),
                                      static_cast<int>(rng() % 12), static_cast<int>(rng() % 12)};
                testing::SetEach(page, [&](int x, int y) {
                    // Borders with a ragged edge a few pixels deep.
                    const int jag = static_cast<int>((x * 7 + y * 13) % 4);
                    const bool border = x < depth[0] + jag || x >= width - depth[1] - jag || y < depth[2] + jag ||
                                        y >= height - depth[3] - jag;
                    return border || speck(rng) ? ink : 1 - ink;
                });
                if (variant % 3 == 2) {  // grey and tinted colours instead of black and white
                    auto* block = static_cast<uint8_t*>(GlobalLock(page.get()));
                    block[40] = 90, block[41] = 60, block[42] = 30;     // entry 0
                    block[44] = 200, block[45] = 230, block[46] = 250;  // entry 1
                    GlobalUnlock(page.get());
                }
                CPackedDib copy;
                ASSERT_TRUE(copy.Fill(page));
                // Levels at and beside the values: 255 and 2 (black, white), 196 and 28 (the tints).
                for (int level : {1, 2, 28, 60, 128, 196, 200, 255, 256}) {
                    for (int percent : {10, 50, 90}) {
                        CGrayImage whole;
                        ASSERT_TRUE(whole.LoadFromDib(copy));
                        PageRect a{}, b{};
                        whole.FindBorders(level, percent, &a);
                        ASSERT_TRUE(FindPageBorders(copy, level, percent, &b));
                        ASSERT_TRUE(SameRect(a, b))
                            << level << " " << percent << ": " << a.left << " " << a.top << " " << a.right << " "
                            << a.bottom << " / " << b.left << " " << b.top << " " << b.right << " " << b.bottom;
                    }
                }
            }
        }
    }
}

TEST(FindBorders, CleanPageKeepsEveryEdge) {
    CGrayImage image = Filled(800, 1000, 2);
    FillRect(image, 300, 300, 500, 400, 255);  // content in the middle
    EXPECT_TRUE(SameRect(Borders(image, 128, 50), PageRect{0, 0, 800, 1000}));
}

TEST(FindBorders, ThirtyRowTopBandOnATallPage) {
    CGrayImage image = Filled(300, 3508, 0);
    FillRect(image, 0, 0, 300, 30, 255);
    EXPECT_TRUE(SameRect(Borders(image, 128, 50), PageRect{0, 34, 300, 3508}));
}

TEST(FindBorders, BandsOfKnownWidthOnEverySide) {
    const int W = 2000, H = 2800;  // bands of 50 columns and 70 rows
    CGrayImage image = Filled(W, H, 0);
    FillRect(image, 0, 0, W, 30, 255);
    FillRect(image, 0, H - 20, W, H, 255);
    FillRect(image, 0, 0, 12, H, 255);
    FillRect(image, W - 25, 0, W, H, 255);
    // Each side: the solid band, the one entry skipped after it, 3 more.
    EXPECT_TRUE(SameRect(Borders(image, 128, 50), PageRect{16, 34, W - 29, H - 24}));
}

TEST(FindBorders, BandFillingTheWholeEdgeStripStopsThere) {
    const int W = 400, H = 800;  // bands of 10 columns and 20 rows
    CGrayImage image = Filled(W, H, 0);
    FillRect(image, 0, 0, 40, H, 255);
    EXPECT_EQ(Borders(image, 128, 50).left, 10 + 3);
}

TEST(FindBorders, GreyLevelsEitherSideOfTheLevel) {
    for (int level : {149, 150, 151}) {
        CGrayImage image = Filled(1000, 1000, 10);
        FillRect(image, 0, 0, 1000, 15, 150);
        EXPECT_EQ(Borders(image, level, 50).top, level <= 150 ? 19 : 0) << level;
    }
}

TEST(FindBorders, PercentDecidesWhichRowsAreDark) {
    // Rows 60% dark: a border at 50 percent, none at 70.
    CGrayImage image = Filled(1000, 1000, 0);
    FillRect(image, 0, 0, 600, 20, 255);
    EXPECT_EQ(Borders(image, 128, 50).top, 24);
    FillRect(image, 0, 0, 600, 20, 255);
    EXPECT_EQ(Borders(image, 128, 70).top, 0);
}

TEST(FindBorders, RampedBorderIsFollowedDownToAQuarter) {
    // Columns 0..19 fully dark, then column 20 + j dark over (40 - j) / 40
    // of the height. The solid part runs while at least half is dark
    // (j <= 20, column 40), one column is skipped, and the ragged part
    // continues while at least a quarter is dark (j <= 30, column 50).
    const int W = 2400, H = 400;  // bands of 60 columns and 10 rows
    CGrayImage image = Filled(W, H, 0);
    FillRect(image, 0, 0, 20, H, 255);
    for (int j = 0; j < 40; ++j) FillRect(image, 20 + j, 0, 21 + j, (40 - j) * 10, 255);
    EXPECT_EQ(Borders(image, 128, 50).left, 51 + 3);
}

TEST(FindBorders, RaggedPartStopsAtASuddenChange) {
    const int W = 2400, H = 400;
    CGrayImage image = Filled(W, H, 0);
    FillRect(image, 0, 0, 10, H, 255);
    FillRect(image, 10, 0, 13, 160, 255);  // 40% dark: ends the solid part
    FillRect(image, 13, 0, 14, H, 255);    // jumps back to 100%
    // 10 solid, column 10 skipped, column 11 ragged, column 12 too, 13 jumps.
    EXPECT_EQ(Borders(image, 128, 50).left, 13 + 3);
}

TEST(FindBorders, EmptyImageGivesAnEmptyRect) {
    CGrayImage image;
    EXPECT_TRUE(SameRect(Borders(image, 128, 50), PageRect{0, 0, 0, 0}));
}

// ---- square target -------------------------------------------------------------------

constexpr int kTargetMm = 50;
constexpr int kTargetPx = 197;  // 50 mm at 3.937 pixels per mm, rounded

TEST(TestPrecision, SquareTargetOfTheExpectedSize) {
    SyntheticPage page(400, 400);
    page.FillRect(100, 100, 100 + kTargetPx, 100 + kTargetPx, 0);
    for (int bits : {1, 24}) {
        PageHolder h(page.ToDib(bits));
        double errH = 9, errV = 9;
        ASSERT_EQ(TestPrecision(h, kTargetMm, &errH, &errV), 0) << bits;
        // Corner to corner spans one pixel less than the side.
        EXPECT_NEAR(errH, -1.0 / kTargetPx, 1e-12);
        EXPECT_NEAR(errV, -1.0 / kTargetPx, 1e-12);
    }
}

TEST(TestPrecision, StretchedTargetShowsItsError) {
    SyntheticPage page(500, 400);
    const int wide = kTargetPx + 8;  // about 4% too wide
    page.FillRect(100, 100, 100 + wide, 100 + kTargetPx, 0);
    PageHolder h(page.ToDib(1));
    double errH = 0, errV = 0;
    ASSERT_EQ(TestPrecision(h, kTargetMm, &errH, &errV), 0);
    EXPECT_NEAR(errH, (wide - 1.0 - kTargetPx) / kTargetPx, 1e-12);
    EXPECT_NEAR(errV, -1.0 / kTargetPx, 1e-12);
}

TEST(TestPrecision, OutlineTargetIsMeasuredLikeASolidOne) {
    SyntheticPage page(400, 400);
    page.FillRect(100, 100, 100 + kTargetPx, 100 + kTargetPx, 0);
    page.FillRect(104, 104, 96 + kTargetPx, 96 + kTargetPx, 255);
    PageHolder h(page.ToDib(1));
    double errH = 0, errV = 0;
    ASSERT_EQ(TestPrecision(h, kTargetMm, &errH, &errV), 0);
    EXPECT_NEAR(errH, -1.0 / kTargetPx, 1e-12);
    EXPECT_NEAR(errV, -1.0 / kTargetPx, 1e-12);
}

TEST(TestPrecision, NothingToMeasureLeavesTheOutputs) {
    SyntheticPage blank(400, 400);
    PageHolder h(blank.ToDib(1));
    double errH = 7, errV = 8;
    EXPECT_EQ(TestPrecision(h, kTargetMm, &errH, &errV), -1);
    EXPECT_EQ(TestPrecision(nullptr, kTargetMm, &errH, &errV), -1);
    SyntheticPage page(400, 400);
    page.FillRect(100, 100, 100 + kTargetPx, 100 + kTargetPx, 0);
    PageHolder target(page.ToDib(1));
    EXPECT_EQ(TestPrecision(target, 0, &errH, &errV), -1);
    EXPECT_EQ(TestPrecision(target, -5, &errH, &errV), -1);
    EXPECT_EQ(errH, 7);
    EXPECT_EQ(errV, 8);
}

TEST(TestPrecision, TraceLeavingTheMarginsFails) {
    // A band leaning hard to the left near the left margin: the downward
    // trace of its left edge drifts below column m = 25.
    SyntheticPage page(400, 400);
    for (int y = 0; y < 400; ++y) {
        const int left = static_cast<int>(50 - 1.6 * (y - 200));
        page.FillRect(left, y, left + 200, y + 1, 0);
    }
    PageHolder h(page.ToDib(1));
    double errH = 7, errV = 8;
    EXPECT_EQ(TestPrecision(h, kTargetMm, &errH, &errV), -1);
    EXPECT_EQ(errH, 7);
}

TEST(TestPrecision, SmallTargetsAndPagesStayInsideTheImage) {
    // Fixed windows (6 rows about the middle, 10 rows per trace step, 4
    // rows at corners) reach past small pages; nothing may be read there.
    for (int side : {1, 2, 3, 5, 8, 11, 12, 16, 25}) {
        for (int sizeMm : {1, 2, 3, 6}) {
            SyntheticPage full(side, side, 0);
            PageHolder h(full.ToDib(8));
            double errH = 0, errV = 0;
            const int rc = TestPrecision(h, sizeMm, &errH, &errV);
            EXPECT_TRUE(rc == 0 || rc == -1) << side << " " << sizeMm;
        }
    }
    // A 3 mm target (12 pixels) on a 24-pixel page is still measured: the
    // trace windows reach past the page and find nothing there.
    SyntheticPage page(24, 24);
    page.FillRect(6, 6, 18, 18, 0);
    PageHolder h(page.ToDib(1));
    double errH = 0, errV = 0;
    ASSERT_EQ(TestPrecision(h, 3, &errH, &errV), 0);
    EXPECT_NEAR(errH, -1.0 / 12, 1e-12);
    EXPECT_NEAR(errV, -1.0 / 12, 1e-12);
}

}  // namespace
}  // namespace lumenar
