// Denoise and DenoiseRect: specks up to the level go, marks and specks that
// touch them or the page edge stay; colour pages are smoothed.
#include <gtest/gtest.h>

#include <vector>

#include "lumenar/lumenar.h"
#include "page_builder.h"
#include "page_probe.h"
#include "synthetic_page.h"

namespace lumenar::testing {
namespace {

// Runs Denoise and DenoiseRect on synthetic pages and judges the result by counting dark pixels,
// reading single pixels or comparing whole blocks. The parameterised tests draw one picture and
// repeat it for each Depth below, so the same expectations hold for both 1-bit palette orders and
// for 8-bit grey. The plain tests cover what does not fit that scheme: the palette boundary, grey
// contrast, colour smoothing and bad arguments.
struct Depth {
    int bits;
    Polarity polarity;
};
const Depth kDepths[] = {{1, Polarity::BlackZero}, {1, Polarity::WhiteZero}, {8, Polarity::BlackZero}};

class Despeckle : public ::testing::TestWithParam<Depth> {
protected:
    // Renders the picture at the depth and palette order of the current parameter, so a test body
    // draws in grey values (0 is black) and never handles stored bits itself.
    PageHolder Page(const SyntheticPage& p) const { return PageHolder(p.ToDib(GetParam().bits, GetParam().polarity)); }
};

TEST_P(Despeckle, SquareSpecksUpToTheLevelGo) {
    for (int level : {3, 5}) {
        // k runs past both levels so that each side of the limit is hit: at level 3 the 3 x 3
        // square vanishes, while the 4 x 4 one keeps all 16 pixels rather than being eaten away in
        // part.
        for (int k = 1; k <= 6; ++k) {
            SyntheticPage p(60, 60);
            p.FillRect(25, 25, 25 + k, 25 + k, 0);
            PageHolder page = Page(p);
            PageHolder out(Denoise(page, level));
            ASSERT_TRUE(out);
            GreyPage g(out);
            EXPECT_EQ(g.CountDark(), k <= level ? 0 : k * k) << k << "x" << k << " at level " << level;
            EXPECT_EQ(g.width(), 60);
            EXPECT_EQ(g.bitCount(), GetParam().bits);
        }
    }
}

TEST_P(Despeckle, SpecksTouchingMarksStay) {
    struct Place {
        const char* where;
        int x, y;
    } places[] = {{"left", 18, 28}, {"right", 40, 28}, {"above", 28, 18}, {"below", 28, 40}};
    // The mark covers 20 to 39 both ways, so a 2 x 2 speck at 18 or at 40 shares a side with it
    // and no paper lies between them. Alone, a speck of that size would go at level 5.
    for (const Place& at : places) {
        SyntheticPage p(70, 70);
        p.FillRect(20, 20, 40, 40, 0);  // a mark far over the level
        p.FillRect(at.x, at.y, at.x + 2, at.y + 2, 0);
        PageHolder page = Page(p);
        // Counted on the page itself, so the comparison shows that neither the speck nor a pixel
        // of the mark was lost.
        const int64_t before = GreyPage(page).CountDark();
        PageHolder out(Denoise(page, 5));
        ASSERT_TRUE(out);
        EXPECT_EQ(GreyPage(out).CountDark(), before) << at.where;
    }
}

TEST_P(Despeckle, SpecksTouchingThePageEdgeStay) {
    SyntheticPage p(60, 60);
    // One 2 x 2 speck lies flush with each of the four edges. All are within level 3, so only the
    // contact with the edge keeps them: 4 specks of 4 pixels give the 16 expected below.
    p.FillRect(0, 20, 2, 22, 0);
    p.FillRect(58, 30, 60, 32, 0);
    p.FillRect(20, 0, 22, 2, 0);
    p.FillRect(30, 58, 32, 60, 0);
    PageHolder page = Page(p);
    PageHolder out(Denoise(page, 3));
    ASSERT_TRUE(out);
    EXPECT_EQ(GreyPage(out).CountDark(), 16);
}

TEST_P(Despeckle, OnlyInsideTheRectangle) {
    SyntheticPage p(80, 60);
    p.FillRect(15, 20, 17, 22, 0);
    p.FillRect(55, 20, 57, 22, 0);
    PageHolder page = Page(p);
    // The rectangle spans the full height and the left half, so the first speck (columns 15 and
    // 16) is inside and the second (55 and 56) is outside, whichever way the rows are counted.
    PageRect r{0, 0, 40, 60};
    PageHolder out(DenoiseRect(page, &r, 3));
    ASSERT_TRUE(out);
    GreyPage g(out);
    EXPECT_EQ(g.CountDark(0, 0, 40, 60), 0);
    EXPECT_EQ(g.CountDark(40, 0, 80, 60), 4);
}

TEST_P(Despeckle, NothingToDoAtLevelZero) {
    SyntheticPage p(60, 60);
    p.at(30, 30) = 0;
    PageHolder page = Page(p);
    PageHolder out(Denoise(page, 0));
    ASSERT_TRUE(out);
    // The whole blocks are compared, header and palette included, so level 0 must give an exact
    // copy.
    EXPECT_EQ(Bytes(out), Bytes(page));
}

// The names come out as 1bit, 1bit_white0 and 8bit. The suffix is needed because googletest
// refuses duplicate names, and two parameters have 1 bit.
INSTANTIATE_TEST_SUITE_P(Depths, Despeckle, ::testing::ValuesIn(kDepths), [](const ::testing::TestParamInfo<Depth>& i) {
    return std::to_string(i.param.bits) + (i.param.polarity == Polarity::WhiteZero ? "bit_white0" : "bit");
});

TEST(Despeckle, OnePolarityRuleAtTheBoundary) {
    for (uint8_t blue : {126, 127, 128, 129}) {
        PageHolder page(PageWithEntryZero(blue, 60, 60));
        // Index 0 counts as ink while its blue value is at most 128; from 129 on, index 1 is the
        // ink. Speck, mark and paper are all checked against this one rule, since a different
        // limit in one step would swap paper and ink on pages near the middle.
        const uint32_t ink = blue <= 128 ? 0 : 1;
        FillStored(page, 30, 30, 2, 2, ink);  // a speck
        FillStored(page, 10, 10, 8, 8, ink);  // a mark
        PageHolder out(Denoise(page, 3));
        ASSERT_TRUE(out);
        EXPECT_EQ(GetPixel(out, 30, 30), 1 - ink) << int(blue);  // speck gone
        EXPECT_EQ(GetPixel(out, 12, 12), ink) << int(blue);      // mark kept
        EXPECT_EQ(GetPixel(out, 50, 50), 1 - ink) << int(blue);  // paper kept
    }
}

TEST(Despeckle, GreySpecks) {
    struct Case {
        const char* name;
        uint8_t paper, speck;
        bool removed;
    } cases[] = {
        {"DarkGreyOnWhite", 255, 60, true},
        {"LightGreyOnWhite", 255, 200, false},  // stands out by less than 100
        {"BlackOnGrey", 150, 0, true},
        {"GreyOnGreyTooClose", 150, 60, false},
    };
    // The contrasts are 195, 55, 150 and 90, and only those of 100 or more lead to removal. The 90
    // and the 150 share the paper value 150, so it is the difference that decides, not the
    // darkness of the speck.
    for (const Case& c : cases) {
        SyntheticPage p(60, 60, c.paper);
        p.FillRect(30, 30, 32, 32, c.speck);
        PageHolder page(p.ToDib(8));
        PageHolder out(Denoise(page, 3));
        ASSERT_TRUE(out);
        GreyPage g(out);
        // A removed speck takes the paper beside it.
        EXPECT_EQ(g.at(30, 30), c.removed ? c.paper : c.speck) << c.name;
        EXPECT_EQ(g.at(31, 31), c.removed ? c.paper : c.speck) << c.name;
    }
}

TEST(Denoise, ColourPagesAreSmoothed) {
    SyntheticPage p(40, 40);
    p.at(20, 20) = 0;
    for (int bits : {24, 32}) {
        PageHolder page(p.ToDib(bits));
        PageHolder small(Denoise(page, 3));  // 3 x 3
        PageHolder large(Denoise(page, 4));  // 5 x 5
        ASSERT_TRUE(small);
        ASSERT_TRUE(large);
        GreyPage s(small), l(large);
        EXPECT_EQ(s.bitCount(), bits);
        EXPECT_EQ(s.width(), 40);
        // The black dot spreads as far as the window reaches: one pixel for 3 x 3, so column 21
        // darkens and 22 stays white; two pixels for 5 x 5, so 22 darkens and 23 stays white.
        EXPECT_GT(s.at(20, 20), 0);
        EXPECT_LT(s.at(21, 20), 255);
        EXPECT_EQ(s.at(22, 20), 255);
        EXPECT_LT(l.at(22, 20), 255);
        EXPECT_EQ(l.at(23, 20), 255);
    }
}

TEST(Denoise, ColourRectangleOnly) {
    SyntheticPage p(40, 40);
    p.at(10, 10) = 0;
    p.at(30, 30) = 0;
    PageHolder page(p.ToDib(24));
    PageRect r{0, 0, 20, 20};
    PageHolder out(DenoiseRect(page, &r, 3));
    ASSERT_TRUE(out);
    GreyPage g(out);
    // The dot inside the rectangle is lightened. The one at (30, 30) stays pure black and its
    // neighbour pure white, so no smoothing happened around it.
    EXPECT_GT(g.at(10, 10), 0);
    EXPECT_EQ(g.at(30, 30), 0);
    EXPECT_EQ(g.at(31, 30), 255);
}

TEST(Denoise, BadArguments) {
    PageHolder nibble(MakePage(4, 40, 40));
    EXPECT_EQ(Denoise(nibble, 3), nullptr);
    EXPECT_EQ(Denoise(nullptr, 3), nullptr);
    PageHolder page(MakePage(1, 40, 40));
    EXPECT_EQ(DenoiseRect(page, nullptr, 3), nullptr);
    // This rectangle lies wholly outside the page. It gives null, as a missing rectangle does, and
    // not an unchanged copy.
    PageRect off{-20, -20, -1, -1};
    EXPECT_EQ(DenoiseRect(page, &off, 3), nullptr);
    PageHolder huge(Denoise(page, 1 << 30));  // larger than the page: nothing to visit
    EXPECT_TRUE(huge);
}

}  // namespace
}  // namespace lumenar::testing
