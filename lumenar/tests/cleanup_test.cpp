// Clean-up exports: the blank-page measure, stroke weight and dark-border removal.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "lumenar/lumenar.h"
#include "page_builder.h"
#include "page_probe.h"
#include "synthetic_page.h"

namespace lumenar::testing {
namespace {

// Coordinates count from the top-left corner, and right and bottom are exclusive: {5, 5, 9, 9}
// covers 4 x 4 pixels.
struct Block {
    int left, top, right, bottom;
    uint8_t grey;
};

// Paints the blocks in list order, so a later block covers an earlier one where they overlap. The
// picture is built in grey first, and the caller converts it with ToDib, which lets one
// description serve every depth and polarity.
SyntheticPage Draw(int w, int h, const std::vector<Block>& blocks) {
    SyntheticPage p(w, h);
    for (const Block& b : blocks) p.FillRect(b.left, b.top, b.right, b.bottom, b.grey);
    return p;
}

// ---- IsBlankPage ----------------------------------------------------------------

struct BlankCase {
    // Becomes the suffix of the test name, so it must be unique in the table and hold only
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    int bits;
    Polarity polarity;
    int width, height;
    std::vector<Block> ink;
    int threshold;
    // Fractions are dropped, not rounded: SmallPageWhole has 6000 ink pixels of 22500, which is
    // 2666.67, and expects 2666.
    int expected;  // ink per ten thousand
};

class BlankMeasure : public ::testing::TestWithParam<BlankCase> {};

// The export returns a measure from 0 to 10000 and not a yes or no, so an exact match also catches
// a wrong examined area or an overflow.
TEST_P(BlankMeasure, InkPerTenThousand) {
    const BlankCase& c = GetParam();
    PageHolder page(Draw(c.width, c.height, c.ink).ToDib(c.bits, c.polarity));
    EXPECT_EQ(IsBlankPage(page, c.threshold), c.expected);
}

// A picture must give the same answer in either polarity; AllInk1 and AllInk1WhiteZero, for
// instance, differ in nothing else.
constexpr Polarity kB = Polarity::BlackZero, kW = Polarity::WhiteZero;

// A 300 x 300 page is examined without its left 40 columns and bottom 40 rows:
// 260 x 260 = 67600 pixels; a 40-pixel band across them is 10400, 1538.
const BlankCase kBlankCases[] = {
    {"WhitePage", 1, kB, 300, 300, {}, 128, 0},
    {"InkInLeftStripOnly", 1, kB, 300, 300, {{0, 0, 40, 300, 0}}, 128, 0},
    {"InkInBottomStripOnly", 1, kB, 300, 300, {{0, 260, 300, 300, 0}}, 128, 0},
    {"InkInTopStrip", 1, kB, 300, 300, {{0, 0, 300, 40, 0}}, 128, 1538},
    {"InkInRightStrip", 1, kW, 300, 300, {{260, 0, 300, 300, 0}}, 128, 1538},
    {"InkInTopStrip8", 8, kB, 300, 300, {{0, 0, 300, 40, 0}}, 128, 1538},
    {"InkInTopStrip24", 24, kB, 300, 300, {{0, 0, 300, 40, 0}}, 128, 1538},
    {"InkInTopStrip32", 32, kB, 300, 300, {{0, 0, 300, 40, 0}}, 128, 1538},
    // Pages with a side of 200 or less are examined whole.
    {"SmallPageWhole", 1, kB, 150, 150, {{0, 0, 40, 150, 0}}, 128, 2666},
    {"NarrowPageWhole", 8, kB, 200, 201, {{0, 0, 40, 201, 0}}, 128, 2000},
    {"JustLargeEnough", 8, kB, 201, 201, {{0, 0, 40, 201, 0}}, 128, 0},
    // All ink: 960 x 960 pixels x 10000 does not fit 32 bits.
    {"AllInk1", 1, kB, 1000, 1000, {{0, 0, 1000, 1000, 0}}, 128, 10000},
    {"AllInk1WhiteZero", 1, kW, 1000, 1000, {{0, 0, 1000, 1000, 0}}, 128, 10000},
    {"AllInk8", 8, kB, 1000, 1000, {{0, 0, 1000, 1000, 0}}, 128, 10000},
    {"AllInk24", 24, kB, 1000, 1000, {{0, 0, 1000, 1000, 0}}, 128, 10000},
    // Ink is a grey value below the threshold.
    {"AtThreshold8", 8, kB, 300, 300, {{0, 0, 300, 300, 100}}, 100, 0},
    {"AboveThreshold8", 8, kB, 300, 300, {{0, 0, 300, 300, 100}}, 101, 10000},
    {"AtThreshold24", 24, kB, 300, 300, {{0, 0, 300, 300, 100}}, 100, 0},
    {"AboveThreshold24", 24, kB, 300, 300, {{0, 0, 300, 300, 100}}, 101, 10000},
    {"ZeroThresholdSeesNoInk", 1, kB, 300, 300, {{0, 0, 300, 300, 0}}, 0, 0},
    // Paper (255) at a level of 255 is still paper, at every depth.
    {"PaperAtThreshold1", 1, kB, 300, 300, {{0, 0, 300, 40, 0}}, 255, 1538},
    {"PaperAtThreshold1WhiteZero", 1, kW, 300, 300, {{0, 0, 300, 40, 0}}, 255, 1538},
    {"PaperAtThreshold8", 8, kB, 300, 300, {{0, 0, 300, 40, 0}}, 255, 1538},
    {"ThresholdAbove255AllInk", 1, kB, 300, 300, {}, 256, 10000},
};

INSTANTIATE_TEST_SUITE_P(Cases, BlankMeasure, ::testing::ValuesIn(kBlankCases),
                         [](const ::testing::TestParamInfo<BlankCase>& i) { return std::string(i.param.name); });

// A measure of 0 is the blankest page there is, so failure needs a value outside 0 to 10000.
TEST(IsBlankPage, UnreadablePagesAnswerMinusOne) {
    // -1 must never pass for "little ink": callers treat it as not blank.
    PageHolder nibble(MakePage(4, 300, 300));
    PageHolder hicolour(MakePage(16, 300, 300));
    EXPECT_EQ(IsBlankPage(nibble, 128), -1);
    EXPECT_EQ(IsBlankPage(hicolour, 128), -1);
    EXPECT_EQ(IsBlankPage(nullptr, 128), -1);
}

// ---- TextEffect -----------------------------------------------------------------

struct Depth {
    int bits;
    Polarity polarity;
};
// Only these depths appear because TextEffect answers null for 24-bit and 32-bit pages.
const Depth kStrokeDepths[] = {{1, kB}, {1, kW}, {8, kB}};

class StrokeWeight : public ::testing::TestWithParam<Depth> {
protected:
    // A dot at (20, 20), a 4 x 4 block and a 1-pixel line 30 long, all apart.
    PageHolder Page() const {
        // The gaps are wider than any growth counted below, so the shapes never merge or reach the
        // page edge and their dark counts can simply be added.
        SyntheticPage p(40, 40);
        p.at(20, 20) = 0;
        p.FillRect(5, 5, 9, 9, 0);
        p.FillRect(30, 5, 31, 35, 0);
        return PageHolder(p.ToDib(GetParam().bits, GetParam().polarity));
    }
};

// The window side is the size of the strength plus one. A strength of n >= 0 turns a w x h shape
// into (w + n) x (h + n), and -n shrinks it to (w - n) x (h - n), or to nothing once a side
// reaches zero. At strength 1 the 1 x 30 line becomes 2 x 31 = 62.
TEST_P(StrokeWeight, ThickerAndThinner) {
    PageHolder page = Page();
    struct Case {
        int strength;
        // Written as dot + block + line where more than one shape could contribute.
        int64_t dark;
    } cases[] = {
        {0, 1 + 16 + 30},  // 1 x 1 window: unchanged
        {1, 4 + 25 + 62},  // 2 x 2 minimum: one pixel more each way
        {2, 9 + 36 + 96},  // 3 x 3
        {-1, 0 + 9 + 0},   // 2 x 2 maximum: dot and line gone, block 3 x 3
        {-3, 1},           // 4 x 4 maximum: one corner of the block
        {-4, 0},           // 5 x 5 maximum: nothing survives
    };
    // Every strength starts from the same source page, so a call that altered its input would
    // spoil the counts that follow.
    for (const Case& c : cases) {
        PageHolder out(TextEffect(page, c.strength));
        ASSERT_TRUE(out) << c.strength;
        ASSERT_NE(out.get(), page.get());
        GreyPage g(out);
        EXPECT_EQ(g.CountDark(), c.dark) << "strength " << c.strength;
        // A 2 x 2 window has no centre, so the side on which the extra pixel appears is left open.
        // What is fixed is that thickening keeps the original dot dark.
        if (c.strength >= 0) {
            EXPECT_TRUE(g.dark(20, 20)) << c.strength;
        }
    }
    // Equal dark counts could hide moved pixels, so strength 0 is also compared byte for byte.
    PageHolder same(TextEffect(page, 0));
    EXPECT_EQ(Bytes(same), Bytes(page));
}

TEST_P(StrokeWeight, OnlyInsideTheRectangle) {
    PageHolder page = Page();
    PageRect r{15, 15, 25, 25};  // around the dot only
    PageHolder out(TextEffectRect(page, &r, 1));
    ASSERT_TRUE(out);
    GreyPage g(out);
    EXPECT_EQ(g.CountDark(15, 15, 25, 25), 4);
    // The block and the line lie outside the rectangle and keep their 16 and 30 pixels, which also
    // shows that the result is the whole page and not just the cut-out.
    EXPECT_EQ(g.CountDark(), 4 + 16 + 30);
}

// Neither INT_MAX + 1 nor the negation of INT_MIN fits an int, so the window side has to be
// limited before it is computed. The thick page only has to exist; the thin one must have lost all
// its ink.
TEST_P(StrokeWeight, HugeStrengthsStayBounded) {
    PageHolder page = Page();
    PageHolder thick(TextEffect(page, INT_MAX));
    PageHolder thin(TextEffect(page, INT_MIN));
    ASSERT_TRUE(thick);
    ASSERT_TRUE(thin);
    EXPECT_EQ(GreyPage(thin).CountDark(), 0);
}

INSTANTIATE_TEST_SUITE_P(Depths, StrokeWeight, ::testing::ValuesIn(kStrokeDepths),
                         [](const ::testing::TestParamInfo<Depth>& i) {
                             // Two of the depths are 1-bit, so the polarity has to enter the name
                             // to keep the names unique.
                             return std::to_string(i.param.bits) + (i.param.polarity == kW ? "bit_white0" : "bit");
                         });

TEST(TextEffect, OnlyPalettePages) {
    PageHolder colour(MakePage(24, 40, 40));
    PageHolder rgba(MakePage(32, 40, 40));
    PageRect r{0, 0, 10, 10};
    EXPECT_EQ(TextEffect(colour, 1), nullptr);
    EXPECT_EQ(TextEffect(rgba, 1), nullptr);
    EXPECT_EQ(TextEffectRect(colour, &r, 1), nullptr);
    // A depth that TextEffect accepts, so the nulls below can only come from the rectangle.
    PageHolder page(MakePage(8, 40, 40, kB, 255));
    EXPECT_EQ(TextEffectRect(page, nullptr, 1), nullptr);
    // Lies wholly outside the 40 x 40 page; that counts as a failure, not as a request for an
    // unchanged copy.
    PageRect off{50, 50, 60, 60};
    EXPECT_EQ(TextEffectRect(page, &off, 1), nullptr);
}

// ---- RemoveBorder ------------------------------------------------------------------

// A side's border is the dark band plus the one edge entry that the finder
// steps over, plus 3 pixels.
struct BorderCase {
    const char* name;
    int bits;
    Polarity polarity;
    std::vector<Block> bands;
    // Runs opposite to the IsBlankPage threshold: it is compared with 255 minus the grey value, so
    // a higher level demands a darker band. Grey 100 gives 155, which is found at 150 but not at
    // 160.
    int level;
    // For a left band of 10 columns the cut is 10 + 1 + 3 = 14, which leaves 786 of 800. Opposite
    // sides add up: AllFour loses 14 + 19 columns and 16 + 12 rows, leaving 767 x 1172.
    int width, height;  // of the result
};

class BorderRemoval : public ::testing::TestWithParam<BorderCase> {};

// The bands drawn in the cases, at most 15 columns or 12 rows deep, fit inside these.
constexpr int kPageW = 800, kPageH = 1200;  // edge bands of 20 columns and 30 rows

TEST_P(BorderRemoval, CropsInsideTheBands) {
    const BorderCase& c = GetParam();
    PageHolder page(Draw(kPageW, kPageH, c.bands).ToDib(c.bits, c.polarity));
    PageHolder out(RemoveBorder(page, c.level, 0, 0));
    ASSERT_TRUE(out);
    GreyPage g(out);
    EXPECT_EQ(g.width(), c.width);
    EXPECT_EQ(g.height(), c.height);
    // An uncropped result may rightly keep its band, as in GreyBandTooLight, so the absence of
    // dark pixels is demanded only after a crop.
    if (c.width != kPageW || c.height != kPageH) {
        EXPECT_EQ(g.CountDark(), 0);  // the bands are gone
    }
}

const BorderCase kBorderCases[] = {
    {"None", 1, kB, {}, 128, kPageW, kPageH},
    {"Left", 1, kB, {{0, 0, 10, kPageH, 0}}, 128, kPageW - 14, kPageH},
    {"LeftWhiteZero", 1, kW, {{0, 0, 10, kPageH, 0}}, 128, kPageW - 14, kPageH},
    {"Top", 8, kB, {{0, 0, kPageW, 12, 0}}, 128, kPageW, kPageH - 16},
    {"Right", 24, kB, {{kPageW - 15, 0, kPageW, kPageH, 0}}, 128, kPageW - 19, kPageH},
    {"Bottom", 32, kB, {{0, kPageH - 8, kPageW, kPageH, 0}}, 128, kPageW, kPageH - 12},
    {"AllFour",
     1,
     kB,
     {{0, 0, 10, kPageH, 0},
      {0, 0, kPageW, 12, 0},
      {kPageW - 15, 0, kPageW, kPageH, 0},
      {0, kPageH - 8, kPageW, kPageH, 0}},
     128,
     kPageW - 14 - 19,
     kPageH - 16 - 12},
    // Grey 100 reads as 155 on the finder's inverted scale.
    {"GreyBandDarkEnough", 8, kB, {{0, 0, 10, kPageH, 100}}, 150, kPageW - 14, kPageH},
    {"GreyBandTooLight", 8, kB, {{0, 0, 10, kPageH, 100}}, 160, kPageW, kPageH},
};

INSTANTIATE_TEST_SUITE_P(Cases, BorderRemoval, ::testing::ValuesIn(kBorderCases),
                         [](const ::testing::TestParamInfo<BorderCase>& i) { return std::string(i.param.name); });

TEST(RemoveBorder, PageWithoutBordersIsCopied) {
    SyntheticPage p(kPageW, kPageH);
    // Large and black but well clear of all four edges, so it must be taken for content and not
    // for a border.
    p.FillRect(100, 100, 700, 300, 0);
    PageHolder page(p.ToDib(8));
    PageHolder out(RemoveBorder(page, 128, 50, 0));
    ASSERT_TRUE(out);
    // Finding nothing to crop is a success: the caller gets a new page of its own, while null is
    // kept for failure.
    EXPECT_NE(out.get(), page.get());
    EXPECT_TRUE(GreyPage(out).SameGreyAs(GreyPage(page)));
}

TEST(RemoveBorder, UnsupportedDepthGivesNull) {
    PageHolder nibble(MakePage(4, 100, 100));
    EXPECT_EQ(RemoveBorder(nibble, 128, 0, 0), nullptr);
    EXPECT_EQ(RemoveBorder(nullptr, 128, 0, 0), nullptr);
}

// ---- every export -----------------------------------------------------------------

TEST(CleanupExports, MalformedPagesGiveTheFailureValue) {
    PageHolder good(Draw(300, 300, {{100, 100, 140, 140, 0}}).ToDib(1));
    for (const Spoil& s : MalformedPages()) {
        PageHolder bad(SpoiltCopy(good, s));
        // Taken after the spoiling, so the comparison at the end of the loop shows what the
        // exports did and not the defect itself.
        const auto before = Bytes(bad);
        // Fits well inside the 300 x 300 page, so the rectangle gives the calls no reason of its
        // own to fail.
        PageRect r{10, 10, 100, 100};
        EXPECT_EQ(IsBlankPage(bad, 128), -1) << s.name;
        EXPECT_EQ(RemoveHole(bad, TRUE, TRUE, TRUE, TRUE, 50, 1, 5, 5, 80, 0.5), nullptr) << s.name;
        EXPECT_EQ(TextEffect(bad, 1), nullptr) << s.name;
        EXPECT_EQ(TextEffectRect(bad, &r, 1), nullptr) << s.name;
        EXPECT_EQ(Crop(bad, &r, 0, 0), nullptr) << s.name;
        EXPECT_EQ(Crop(bad, &r, 2, 10), nullptr) << s.name;
        EXPECT_EQ(RemoveBorder(bad, 128, 0, 0), nullptr) << s.name;
        EXPECT_EQ(Denoise(bad, 3), nullptr) << s.name;
        EXPECT_EQ(DenoiseRect(bad, &r, 3), nullptr) << s.name;
        // One check after all nine calls: a refused page must be left exactly as it was handed in.
        EXPECT_EQ(Bytes(bad), before) << s.name;
    }
}

}  // namespace
}  // namespace lumenar::testing
