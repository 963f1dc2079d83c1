// Colour-mode judgement and the red-letterhead rules, at their boundaries.
#include "operations/colour_judge.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "lumenar/lumenar.h"
#include "page_builder.h"

namespace {

namespace lt = lumenar::testing;
using lt::PageHolder;
using lt::Polarity;

constexpr uint32_t kWhite = 0xFFFFFF;
uint32_t Bgr(int b, int g, int r) {
    return static_cast<uint32_t>(b) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(r) << 16);
}
uint32_t Grey(int v) { return Bgr(v, v, v); }

// ---- pixel predicates -----------------------------------------------------------------

TEST(ColourJudge, ColouredPixelBoundaries) {
    struct Case {
        int b, g, r;
        bool coloured;
    } cases[] = {
        {10, 10, 90, true},      // spread 80
        {10, 10, 89, false},     // spread 79, dark
        {110, 40, 40, false},    // bright bar not passed: max 110
        {111, 76, 76, true},     // max 111, spread 35
        {146, 111, 111, true},   // blue, spread 35
        {145, 111, 111, false},  // blue, spread 34
        {111, 111, 141, true},   // red max, spread 30
        {111, 111, 140, false},  // red max, spread 29
        {111, 141, 111, false},  // green max, spread 30 is not enough
        {200, 200, 200, false}, {0, 0, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lumenar::IsColouredPixel(c.b, c.g, c.r), c.coloured) << c.b << "," << c.g << "," << c.r;
    EXPECT_TRUE(lumenar::IsNearlyWhitePixel(221, 221, 221));
    EXPECT_FALSE(lumenar::IsNearlyWhitePixel(220, 221, 221));
    EXPECT_FALSE(lumenar::IsNearlyWhitePixel(221, 221, 220));
}

TEST(ColourJudge, LetterheadPixelBoundaries) {
    using lumenar::LetterheadTone;
    const lumenar::LetterheadRule plain{30, 90, false};
    const lumenar::LetterheadRule keepBlue{30, 150, true};
    struct Case {
        int b, g, r;
        const lumenar::LetterheadRule* rule;
        LetterheadTone tone;
    } cases[] = {
        {40, 40, 200, &plain, LetterheadTone::Red},       {120, 110, 160, &plain, LetterheadTone::Red},
        {100, 100, 120, &plain, LetterheadTone::Grey},  // lead 20, not above 60
        {60, 60, 90, &plain, LetterheadTone::Red},      // red floor, lead 30
        {61, 60, 90, &plain, LetterheadTone::Grey},     // lead 29
        {59, 59, 89, &plain, LetterheadTone::Grey},     // below the floor, lead 30
        {38, 38, 89, &plain, LetterheadTone::Red},      // lead 51 > 50
        {39, 39, 89, &plain, LetterheadTone::Grey},     // lead 50
        {100, 150, 200, &plain, LetterheadTone::Red},   // lead 50 >= 30
        {40, 40, 130, &keepBlue, LetterheadTone::Red},  // below the floor but lead 90 > 65
        {100, 100, 140, &keepBlue, LetterheadTone::Grey}, {200, 100, 100, &keepBlue, LetterheadTone::Blue},
        {180, 150, 150, &keepBlue, LetterheadTone::Blue},  // lead 30
        {180, 151, 150, &keepBlue, LetterheadTone::Grey},  // lead 29
        {149, 100, 100, &keepBlue, LetterheadTone::Grey},  // below the floor
        {200, 100, 100, &plain, LetterheadTone::Grey},     // blue kept only by Ex
    };
    for (const Case& c : cases)
        EXPECT_EQ(lumenar::ClassifyLetterheadPixel(c.b, c.g, c.r, *c.rule), c.tone) << c.b << "," << c.g << "," << c.r;
}

// ---- JudgeColorMode ---------------------------------------------------------------------

TEST(JudgeColorMode, PaletteDepthsAnswerWithoutLooking) {
    PageHolder bits(lt::MakePage(1, 8, 8));
    PageHolder grey(lt::MakePage(8, 8, 8, Polarity::BlackZero, 100));
    EXPECT_EQ(JudgeColorMode(bits, -1), 1);
    EXPECT_EQ(JudgeColorMode(bits, 5), 1);
    EXPECT_EQ(JudgeColorMode(grey, 5), 8);
    PageHolder odd(lt::MakePage(16, 8, 8));
    EXPECT_EQ(JudgeColorMode(odd, 5), -1);
    EXPECT_EQ(JudgeColorMode(nullptr, 5), -1);
}

// A white 24/32-bit page with the given pixels (stored coordinates).
struct Px {
    int x, y;
    uint32_t value;
};
DibHandle WhitePage(int bits, int width, int height, std::initializer_list<Px> pixels) {
    DibHandle h = lt::MakePage(bits, width, height, Polarity::BlackZero, kWhite);
    for (const Px& p : pixels) lt::SetPixel(h, p.x, p.y, p.value);
    return h;
}

TEST(JudgeColorMode, GreyTestCountsBlackGreyAndWhite) {
    struct Case {
        const char* name;
        std::initializer_list<Px> pixels;
        int want;
    } cases[] = {
        {"white only", {}, 1},
        {"black and white", {{0, 0, Grey(0)}, {1, 0, Grey(9)}, {2, 0, Grey(246)}}, 1},
        {"one grey at 10", {{3, 3, Grey(10)}}, 8},
        {"one grey at 245", {{3, 3, Grey(245)}}, 8},
        {"black exceeds half the grey", {{0, 0, Grey(5)}, {1, 0, Grey(5)}, {2, 0, Grey(100)}, {3, 0, Grey(100)}}, 1},
        {"black equals half the grey", {{0, 0, Grey(5)}, {2, 0, Grey(100)}, {3, 0, Grey(100)}}, 8},
        {"one coloured pixel, in the margin", {{0, 0, Bgr(100, 100, 101)}}, 24},
    };
    for (int bits : {24, 32}) {
        for (const Case& c : cases) {
            PageHolder page(WhitePage(bits, 7, 5, c.pixels));
            EXPECT_EQ(JudgeColorMode(page, -1), c.want) << c.name << " at " << bits << " bits";
        }
    }
}

TEST(JudgeColorMode, ThirtyTwoBitPagesStepOverTheAlphaByte) {
    // Alpha bytes that differ from the colour: a three-byte step would read
    // them as channels and see colour everywhere.
    PageHolder page(lt::MakePage(32, 9, 9, Polarity::BlackZero, 0x00FFFFFF));
    lt::SetEach(page, [](int x, int y) { return (x + y) % 2 ? 0x00000000u : 0x10FFFFFFu; });
    EXPECT_EQ(JudgeColorMode(page, -1), 1);
    EXPECT_EQ(JudgeColorMode(page, 0), 1);
}

// 200 x 200 white page with a b x h red block whose bottom-left is at (x, y).
DibHandle BlockPage(int bits, int x, int y, int w, int h, uint32_t colour = Bgr(0, 0, 255)) {
    DibHandle page = lt::MakePage(bits, 200, 200, Polarity::BlackZero, kWhite);
    lt::FillStored(page, x, y, w, h, colour);
    return page;
}

TEST(JudgeColorMode, CoverageAgainstSensitivity) {
    // A 10 x 10 block: every pixel marked and stacked, 100 of 40000 = 25 per 10000.
    for (int bits : {24, 32}) {
        PageHolder page(BlockPage(bits, 50, 50, 10, 10));
        EXPECT_EQ(JudgeColorMode(page, 25), 1) << bits;
        EXPECT_EQ(JudgeColorMode(page, 24), 24) << bits;
        EXPECT_EQ(JudgeColorMode(page, 0), 24) << bits;
    }
    // A logo over 1 % of the page is colour at the usual sensitivity 5.
    PageHolder logo(BlockPage(24, 20, 20, 20, 20, Bgr(200, 60, 30)));
    EXPECT_EQ(JudgeColorMode(logo, 5), 24);
}

TEST(JudgeColorMode, OnlyStackedMarksCount) {
    // A one-row line has no marked pixel above or below any of its pixels.
    PageHolder line(BlockPage(24, 10, 100, 180, 1));
    EXPECT_EQ(JudgeColorMode(line, 0), 1);
    // Two rows count...
    PageHolder two(BlockPage(24, 10, 100, 180, 2));
    EXPECT_EQ(JudgeColorMode(two, 0), 24);
    // ...unless one of them lies on black: a colour fringe along a stroke.
    PageHolder fringe(BlockPage(24, 10, 100, 180, 2));
    lt::FillStored(fringe, 10, 99, 180, 1, Grey(0));
    EXPECT_EQ(JudgeColorMode(fringe, 0), 1);
    // The faintest red that counts, stacked two rows high.
    for (int red : {141, 140}) {
        PageHolder faint(BlockPage(24, 10, 100, 180, 2, Bgr(111, 111, red)));
        EXPECT_EQ(JudgeColorMode(faint, 0), red == 141 ? 24 : 1) << red;
    }
    // A neighbour closer than a squared distance of 800 agrees: 3 * 16^2 = 768
    // does, 3 * 17^2 = 867 does not.
    for (int off : {16, 17}) {
        PageHolder close(BlockPage(24, 10, 100, 180, 2));
        lt::FillStored(close, 10, 99, 180, 1, Bgr(off, off, 255 - off));
        EXPECT_EQ(JudgeColorMode(close, 0), off == 16 ? 24 : 1) << off;
    }
}

TEST(JudgeColorMode, MarginsOfOnePercentAreSkipped) {
    // 200 x 200: rows and columns 2..198 are examined.
    struct Case {
        int x, y, w, h;
        int want;
    } cases[] = {
        {0, 50, 2, 10, 1},                        // left margin
        {198, 50, 2, 10, 24},                     // column 198 is the last examined one
        {199, 50, 1, 10, 1},  {50, 0, 10, 2, 1},  // bottom margin
        {50, 198, 10, 2, 1},                      // row 198 has only row 199 of marks beside it: not examined
        {50, 197, 10, 2, 24},
    };
    for (const Case& c : cases) {
        PageHolder page(BlockPage(24, c.x, c.y, c.w, c.h));
        EXPECT_EQ(JudgeColorMode(page, 0), c.want) << c.x << "," << c.y;
    }
}

TEST(JudgeColorMode, NarrowPagesStayInsideTheirRows) {
    // 52 pixels of 3 bytes fill each row exactly; a read past the last column
    // would take the next row's first pixel. A coloured first column, rows
    // 1..3 examined: 3 marks of 52 x 5 pixels = 115.4 per 10000.
    PageHolder page(lt::MakePage(24, 52, 5, Polarity::BlackZero, kWhite));
    lt::FillStored(page, 0, 0, 1, 5, Bgr(0, 0, 255));
    EXPECT_EQ(JudgeColorMode(page, 115), 24);
    EXPECT_EQ(JudgeColorMode(page, 116), 1);
    // Tiny pages have no examined rows.
    PageHolder tiny(lt::MakePage(24, 1, 2, Polarity::BlackZero, Bgr(0, 0, 255)));
    EXPECT_EQ(JudgeColorMode(tiny, 0), 1);
}

// ---- red letterhead ------------------------------------------------------------------

TEST(ConvertHongTou, RedMarksPureRestTakesTheGreyPage) {
    for (int bits : {24, 32}) {
        const uint32_t alpha = bits == 32 ? 0x5A000000u : 0;
        PageHolder colour(lt::MakePage(bits, 3, 2));
        lt::SetPixel(colour, 0, 0, alpha | Bgr(40, 40, 200));
        lt::SetPixel(colour, 1, 0, alpha | Bgr(100, 100, 140));
        lt::SetPixel(colour, 2, 0, alpha | Bgr(100, 100, 120));
        lt::SetPixel(colour, 0, 1, alpha | Bgr(200, 100, 100));
        lt::SetPixel(colour, 1, 1, alpha | Bgr(0, 0, 0));
        lt::SetPixel(colour, 2, 1, alpha | Bgr(255, 255, 255));
        PageHolder grey(lt::MakePage(8, 3, 2));
        lt::SetEach(grey, [](int x, int y) { return static_cast<uint32_t>(10 + 3 * y + x); });

        PageHolder out(ConvertHongTou(colour, grey, 255, 0, 0, 30));
        ASSERT_TRUE(out);
        EXPECT_EQ(GlobalSize(out), GlobalSize(colour));
        const uint32_t want[2][3] = {{Bgr(0, 0, 255), Bgr(0, 0, 255), Grey(12)}, {Grey(13), Grey(14), Grey(15)}};
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(lt::GetPixel(out, x, y), alpha | want[y][x]) << bits << ": " << x << "," << y;

        PageHolder ex(ConvertHongTouEx(colour, grey, 255, 0, 0, 30, 150));
        ASSERT_TRUE(ex);
        EXPECT_EQ(lt::GetPixel(ex, 0, 0), alpha | Bgr(0, 0, 255));
        EXPECT_EQ(lt::GetPixel(ex, 1, 0), alpha | Grey(11));        // red 140 is below the floor
        EXPECT_EQ(lt::GetPixel(ex, 0, 1), alpha | Bgr(255, 0, 0));  // blue kept
    }
}

TEST(ConvertHongTou, UnfitPagesComeBackUnchanged) {
    PageHolder colour(lt::MakePage(24, 4, 3, Polarity::BlackZero, Bgr(0, 0, 200)));
    PageHolder small(lt::MakePage(8, 4, 2));
    PageHolder colourGrey(lt::MakePage(24, 4, 3));
    PageHolder greyPage(lt::MakePage(8, 4, 3));
    PageHolder greyMask(lt::MakePage(8, 4, 3));
    const struct {
        const char* name;
        DibHandle colour, grey;
    } cases[] = {
        {"different size", colour, small},
        {"second page not 8-bit", colour, colourGrey},
        {"no second page", colour, nullptr},
        {"first page not colour", greyPage, greyMask},
    };
    for (const auto& c : cases) {
        PageHolder out(ConvertHongTou(c.colour, c.grey, 0, 0, 0, 30));
        ASSERT_TRUE(out) << c.name;
        EXPECT_EQ(lt::Bytes(out), lt::Bytes(c.colour)) << c.name;
        PageHolder ex(ConvertHongTouEx(c.colour, c.grey, 0, 0, 0, 30, 90));
        ASSERT_TRUE(ex) << c.name;
        EXPECT_EQ(lt::Bytes(ex), lt::Bytes(c.colour)) << c.name;
    }
    EXPECT_EQ(ConvertHongTou(nullptr, greyMask, 0, 0, 0, 30), nullptr);
}

}  // namespace
