// RemoveHole: dark, nearly filled blobs of hole size in the strips along the
// chosen edges are painted with the page background.
#include <gtest/gtest.h>

#include <vector>

#include "lumenar/lumenar.h"
#include "page_builder.h"
#include "page_probe.h"
#include "synthetic_page.h"

namespace lumenar::testing {
namespace {

// Draws synthetic pages with dark marks near the edges, runs the hole removal on them and compares
// the result with the page before. Draw puts the marks on a page that also carries a text block,
// ToDib turns it into a bitmap of the wanted depth, RunRemoveHole unpacks the options into the
// call, and GreyPage reads both pages back so that dark pixels can be counted. The table-driven
// tests settle which marks go and which stay; the depth tests repeat one layout over bit depths,
// polarities and paper tones. The last two tests cover the palette boundary and unusual arguments.
constexpr int kW = 1000, kH = 1400;

enum class Shape { Disc, Square, Ring, LShape };
struct Mark {
    int cx, cy, radius;
    Shape shape = Shape::Disc;
};

// With these defaults a disc of radius 20 qualifies: it is about 40 across, between 30 and 80, and
// covers about 78 % of its bounding square, above the 0.65 asked for. Cases change single fields
// from here.
struct Options {
    bool left = true, top = false, right = true, bottom = false;
    int band = 200, minCount = 2, maxCount = 30, minSize = 30, maxSize = 80;
    double minFill = 0.65;
};

// Paper of a level, or (noisy) of a grain of +-8 about it.
struct Paper {
    uint8_t level = 255;
    bool noisy = false;
};

SyntheticPage Draw(const std::vector<Mark>& marks, Paper paper = {}) {
    SyntheticPage p(kW, kH, paper.level);
    // The term modulo 17 runs from 0 to 16, so the grain stays within 8 of the level; a level of
    // 240 gives 232 to 248. The grain goes down first because it overwrites the whole page, text
    // and marks included.
    if (paper.noisy)
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) p.at(x, y) = static_cast<uint8_t>(paper.level - 8 + (x * 7 + y * 13) % 17);
    p.AddTextLines(0, SyntheticPage::TextBlock{300, 200, 700, 1200});  // left alone
    for (const Mark& m : marks) {
        switch (m.shape) {
            case Shape::Disc:
                p.FillDisc(m.cx, m.cy, m.radius, 0);
                break;
            case Shape::Square:
                p.FillRect(m.cx - m.radius, m.cy - m.radius, m.cx + m.radius, m.cy + m.radius, 0);
                break;
            case Shape::Ring:
                p.FillDisc(m.cx, m.cy, m.radius, 0);
                // Whitening the inner 70 % of the radius leaves about half of the disc, some 40 %
                // of its bounding square, which is well below the fill that counts as a hole.
                p.FillDisc(m.cx, m.cy, m.radius * 0.7, 255);
                break;
            case Shape::LShape:  // a 2r square less its top right corner: 61 % dark
                p.FillRect(m.cx - m.radius, m.cy - m.radius, m.cx + m.radius, m.cy + m.radius, 0);
                p.FillRect(m.cx + m.radius - m.radius * 5 / 4, m.cy - m.radius, m.cx + m.radius,
                           m.cy - m.radius + m.radius * 5 / 4, 255);
                break;
        }
    }
    return p;
}

DibHandle RunRemoveHole(DibHandle page, const Options& o) {
    return RemoveHole(page, o.left, o.top, o.right, o.bottom, o.band, o.minCount, o.maxCount, o.minSize, o.maxSize,
                      o.minFill);
}

// The box reaches two pixels beyond the mark, so a rim left behind by an incomplete fill is
// counted too. Marks must lie further apart than that, or their pixels would be counted twice in
// the page total.
int64_t DarkAround(const GreyPage& g, const Mark& m) {
    return g.CountDark(m.cx - m.radius - 2, m.cy - m.radius - 2, m.cx + m.radius + 2, m.cy + m.radius + 2);
}

struct HoleCase {
    const char* name;
    std::vector<Mark> marks;
    Options options;
    // Runs parallel to marks and is read by the same index, so it needs one entry for each mark.
    std::vector<bool> filled;  // per mark
};

class Holes : public ::testing::TestWithParam<HoleCase> {};

TEST_P(Holes, FilledOrKept) {
    const HoleCase& c = GetParam();
    const SyntheticPage drawn = Draw(c.marks);
    PageHolder page(drawn.ToDib(1));
    PageHolder out(RunRemoveHole(page, c.options));
    ASSERT_TRUE(out);
    ASSERT_NE(out.get(), page.get());
    const GreyPage before(page), after(out);
    int64_t removed = 0;
    for (size_t i = 0; i < c.marks.size(); ++i) {
        const int64_t dark = DarkAround(before, c.marks[i]);
        ASSERT_GT(dark, 0);
        // A filled mark must vanish completely, while a kept one must hold exactly as many dark
        // pixels as before.
        EXPECT_EQ(DarkAround(after, c.marks[i]), c.filled[i] ? 0 : dark) << "mark " << i;
        if (c.filled[i]) removed += dark;
    }
    EXPECT_EQ(after.CountDark(), before.CountDark() - removed);  // nothing else touched
    if (removed == 0) {
        EXPECT_EQ(Bytes(out), Bytes(page));
    }
}

// Takes a plain function pointer, so the lambdas in the table must not capture anything.
Options With(void (*change)(Options&)) {
    Options o;
    change(o);
    return o;
}

// The rejected marks each miss one limit: radius 10 is 20 across and below 30, radius 50 is 100
// across and above 80, and a centre at x 250 starts at 230, past the band of 200. The name becomes
// part of the test name, so it must be unique and made of letters, digits or underscores.
const HoleCase kCases[] = {
    {"TwoHoles", {{60, 400, 20}, {60, 1000, 20}}, {}, {true, true}},
    {"ThreeHoles", {{60, 300, 20}, {60, 700, 20}, {60, 1100, 20}}, {}, {true, true, true}},
    {"OneHoleIsNotEnough", {{60, 700, 20}}, {}, {false}},
    {"TooSmall", {{60, 400, 10}, {60, 1000, 10}}, {}, {false, false}},
    {"TooLarge", {{60, 400, 50}, {60, 1000, 50}}, {}, {false, false}},
    {"Rings", {{60, 400, 20, Shape::Ring}, {60, 1000, 20, Shape::Ring}}, {}, {false, false}},
    {"OutsideTheBand", {{250, 400, 20}, {250, 1000, 20}}, {}, {false, false}},
    {"RightEdge", {{940, 400, 20}, {940, 1000, 20}}, {}, {true, true}},
    {"UnchosenEdge", {{300, 60, 20}, {700, 60, 20}}, {}, {false, false}},
    {"ChosenTopEdge", {{300, 60, 20}, {700, 60, 20}}, With([](Options& o) { o.top = true; }), {true, true}},
    // More than the maximum: the fullest three (the squares) are filled.
    {"MoreThanMaximum",
     {{60, 300, 20},
      {60, 700, 20, Shape::Square},
      {60, 1100, 20, Shape::Square},
      {940, 400, 20, Shape::Square},
      {940, 1000, 20}},
     With([](Options& o) { o.maxCount = 3; }),
     {false, true, true, true, false}},
    // A blob just over 60 % dark is a candidate but not sure: it is filled
    // only to reach the minimum count.
    {"LessSureBlobMakesUpTheCount", {{60, 400, 20}, {60, 1000, 20, Shape::LShape}}, {}, {true, true}},
    {"LessSureBlobNotNeeded",
     {{60, 400, 20}, {60, 1000, 20, Shape::LShape}},
     With([](Options& o) { o.minCount = 1; }),
     {true, false}},
    // A band wider than a third of the short side is cut to that third (333).
    {"WideBandIsLimited",
     {{300, 100, 20}, {300, 1300, 20}, {400, 1300, 20}},
     With([](Options& o) { o.band = 5000; }),
     {true, true, false}},
};

INSTANTIATE_TEST_SUITE_P(Cases, Holes, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HoleCase>& i) { return std::string(i.param.name); });

struct Depth {
    int bits;
    Polarity polarity;
    Paper paper = {};
};

class HoleDepths : public ::testing::TestWithParam<Depth> {};

TEST_P(HoleDepths, FilledWithThePageBackground) {
    // One hole on each side: the minimum of two is met by the left and right strips together, not
    // by either one alone.
    const std::vector<Mark> marks{{60, 400, 20}, {940, 1000, 20}};
    PageHolder page(Draw(marks, GetParam().paper).ToDib(GetParam().bits, GetParam().polarity));
    PageHolder out(RunRemoveHole(page, {}));
    ASSERT_TRUE(out);
    const GreyPage after(out);
    EXPECT_EQ(after.bitCount(), GetParam().bits);
    for (const Mark& m : marks) {
        EXPECT_EQ(DarkAround(after, m), 0);
        // The centre must read as full white even on paper of 226 or 232, so the fill does not
        // copy the tone of the surrounding paper.
        EXPECT_EQ(after.at(m.cx, m.cy), 255);
    }

    // The same page with a single hole falls short of the minimum and must come back byte for
    // byte, grain included.
    PageHolder single(Draw({{60, 400, 20}}, GetParam().paper).ToDib(GetParam().bits, GetParam().polarity));
    PageHolder kept(RunRemoveHole(single, {}));
    ASSERT_TRUE(kept);
    EXPECT_EQ(Bytes(kept), Bytes(single));
}

INSTANTIATE_TEST_SUITE_P(Depths, HoleDepths,
                         ::testing::Values(Depth{1, Polarity::BlackZero}, Depth{1, Polarity::WhiteZero},
                                           Depth{8, Polarity::BlackZero}, Depth{24, Polarity::BlackZero},
                                           Depth{32, Polarity::BlackZero},
                                           // Scans of real paper: off-white, and grainy.
                                           Depth{8, Polarity::BlackZero, {232}}, Depth{24, Polarity::BlackZero, {232}},
                                           Depth{24, Polarity::BlackZero, {226, true}},
                                           Depth{32, Polarity::BlackZero, {240, true}}),
                         [](const ::testing::TestParamInfo<Depth>& i) {
                             std::string name = std::to_string(i.param.bits) +
                                                (i.param.polarity == Polarity::WhiteZero ? "bit_white0" : "bit");
                             // Several entries share depth and polarity and differ just in their
                             // paper; without these suffixes their names would collide, which the
                             // test framework rejects.
                             if (i.param.paper.level != 255) name += "_paper" + std::to_string(i.param.paper.level);
                             if (i.param.paper.noisy) name += "_grainy";
                             return name;
                         });

TEST(RemoveHole, OnePolarityRuleAtTheBoundary) {
    // Entry 0 with blue 128 is the dark entry: holes are painted with entry 1.
    for (uint8_t blue : {127, 128, 129}) {
        PageHolder page(PageWithEntryZero(blue, 600, 600));
        // Blue 127 and 128 make entry 0 the dark one, 129 makes it entry 1. The squares are drawn
        // with the dark entry, so the fill has to be the other one, 1 - ink.
        const uint32_t ink = blue <= 128 ? 0 : 1;
        for (int y : {150, 450}) FillStored(page, 40, y, 40, 40, ink);
        PageHolder out(RunRemoveHole(page, {}));
        ASSERT_TRUE(out);
        EXPECT_EQ(GetPixel(out, 60, 170), 1 - ink) << int(blue);
        EXPECT_EQ(GetPixel(out, 60, 470), 1 - ink) << int(blue);
    }
}

TEST(RemoveHole, OddArgumentsStaySafe) {
    // This is the layout that the default options do fill, so an unchanged result below comes from
    // the altered argument alone.
    PageHolder page(Draw({{60, 400, 20}, {60, 1000, 20}}).ToDib(1));
    const auto original = Bytes(page);
    Options o;
    o.band = -50;  // no strips: the page is one region
    PageHolder none(RunRemoveHole(page, o));
    ASSERT_TRUE(none);
    EXPECT_EQ(Bytes(none), original);
    o = Options{};
    o.left = o.right = false;  // no edge chosen
    PageHolder noEdge(RunRemoveHole(page, o));
    ASSERT_TRUE(noEdge);
    EXPECT_EQ(Bytes(noEdge), original);
    o = Options{};
    o.maxCount = 0;
    o.minCount = 0;  // nothing may be filled
    PageHolder zero(RunRemoveHole(page, o));
    ASSERT_TRUE(zero);
    EXPECT_EQ(Bytes(zero), original);
    // A 4-bit page and a null handle yield a null result instead of a copy.
    PageHolder nibble(MakePage(4, 100, 100));
    EXPECT_EQ(RunRemoveHole(nibble, Options{}), nullptr);
    EXPECT_EQ(RunRemoveHole(nullptr, Options{}), nullptr);
}

}  // namespace
}  // namespace lumenar::testing
