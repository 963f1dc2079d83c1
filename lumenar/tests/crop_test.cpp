// Crop: cropping to a rectangle, content detection and the centring modes.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "lumenar/lumenar.h"
#include "page_builder.h"
#include "page_probe.h"
#include "synthetic_page.h"

namespace lumenar::testing {
namespace {

struct Depth {
    int bits;
    Polarity polarity;
};
const Depth kDepths[] = {{1, Polarity::BlackZero},
                         {1, Polarity::WhiteZero},
                         {8, Polarity::BlackZero},
                         {24, Polarity::BlackZero},
                         {32, Polarity::BlackZero}};

std::string DepthName(const ::testing::TestParamInfo<Depth>& info) {
    return std::to_string(info.param.bits) + (info.param.polarity == Polarity::WhiteZero ? "bit_white0" : "bit");
}

// 400 x 300 page with one black block [100, 200) x [50, 150) (displayed).
// Its content box in stored rows is x 98..200, y 148..250: the run of five
// dark rows or columns ends 4 in, 6 more are kept below and to the left, and
// the upper bound is 6 past the run, exclusive.
constexpr int kW = 400, kH = 300;
const std::array<int, 4> kBlockBox{98, 148, 201, 251};

SyntheticPage BlockPage() {
    SyntheticPage p(kW, kH);
    p.FillRect(100, 50, 200, 150, 0);
    return p;
}

class CropDepth : public ::testing::TestWithParam<Depth> {
protected:
    PageHolder Page(const SyntheticPage& p) const { return PageHolder(p.ToDib(GetParam().bits, GetParam().polarity)); }
};

TEST_P(CropDepth, ToRectangleWithAndWithoutMargin) {
    SyntheticPage p(300, 300);
    p.at(10, 20) = 0;
    p.at(109, 219) = 0;
    p.at(110, 220) = 0;  // just outside: right and bottom are exclusive
    PageHolder page = Page(p);
    const auto before = Bytes(page);

    PageRect r{10, 20, 110, 220};
    PageHolder cut(Crop(page, &r, 0, 0));
    ASSERT_TRUE(cut);
    GreyPage g(cut);
    EXPECT_EQ(g.width(), 100);
    EXPECT_EQ(g.height(), 200);
    EXPECT_EQ(g.bitCount(), GetParam().bits);
    EXPECT_TRUE(g.dark(0, 0));
    EXPECT_TRUE(g.dark(99, 199));
    EXPECT_EQ(g.CountDark(), 2);
    // Written back in stored rows: left, lower edge, right, upper edge.
    EXPECT_EQ(Corners(r), (std::array<int, 4>{10, 80, 110, 280}));

    r = {10, 20, 110, 220};
    PageHolder framed(Crop(page, &r, 0, 5));
    ASSERT_TRUE(framed);
    GreyPage f(framed);
    EXPECT_EQ(f.width(), 110);
    EXPECT_EQ(f.height(), 210);
    EXPECT_TRUE(f.dark(5, 5));
    EXPECT_TRUE(f.dark(104, 204));
    EXPECT_EQ(f.CountDark(), 2);  // the frame is page background
    EXPECT_GT(f.at(0, 0), 200);
    EXPECT_EQ(Bytes(page), before);  // the input is only read
}

TEST_P(CropDepth, ContentOnWholePage) {
    PageHolder page = Page(BlockPage());
    for (int margin : {0, 10}) {
        PageRect r{0, 0, 0, 0};
        PageHolder cut(Crop(page, &r, 2, margin));
        ASSERT_TRUE(cut);
        GreyPage g(cut);
        EXPECT_EQ(g.width(), 103 + 2 * margin);
        EXPECT_EQ(g.height(), 103 + 2 * margin);
        EXPECT_EQ(Corners(g.DarkBox()), (std::array<int, 4>{2 + margin, 1 + margin, 102 + margin, 101 + margin}));
        EXPECT_EQ(Corners(r), kBlockBox);
    }
}

TEST_P(CropDepth, BlankPageNeverGrows) {
    // Nothing found: the box keeps all but the top row and rightmost column,
    // and no margin is added, so repeated auto-crops cannot grow the page.
    PageHolder page = Page(SyntheticPage(kW, kH));
    for (int margin : {0, 100}) {
        PageRect r{0, 0, 0, 0};
        PageHolder cut(Crop(page, &r, 2, margin));
        ASSERT_TRUE(cut);
        GreyPage g(cut);
        EXPECT_EQ(g.width(), kW - 1);
        EXPECT_EQ(g.height(), kH - 1);
        EXPECT_EQ(g.CountDark(), 0);
        EXPECT_EQ(Corners(r), (std::array<int, 4>{0, 0, kW - 1, kH - 1}));
    }
}

TEST_P(CropDepth, CentredOnLargerCanvas) {
    // The box grows evenly by as much as the nearer page edge allows (98
    // columns; 48 rows), then sits in the canvas centre.
    PageHolder page = Page(BlockPage());
    PageRect r{0, 0, 1654, 2339};
    PageHolder cut(Crop(page, &r, 4, 0));
    ASSERT_TRUE(cut);
    GreyPage g(cut);
    EXPECT_EQ(g.width(), 1654);
    EXPECT_EQ(g.height(), 2339);
    EXPECT_EQ(Corners(r), (std::array<int, 4>{0, 100, 299, 299}));
    EXPECT_EQ(Corners(g.DarkBox()), (std::array<int, 4>{778, 1119, 878, 1219}));
    EXPECT_GT(g.at(0, 0), 200);
}

INSTANTIATE_TEST_SUITE_P(Depths, CropDepth, ::testing::ValuesIn(kDepths), DepthName);

// A 1-pixel frame [100, 300) x [50, 250): the rows and columns between its
// sides hold exactly two dark pixels each.
SyntheticPage FramePage() {
    SyntheticPage p(kW, kH);
    p.FillRect(100, 50, 300, 51, 0);
    p.FillRect(100, 249, 300, 250, 0);
    p.FillRect(100, 50, 101, 250, 0);
    p.FillRect(299, 50, 300, 250, 0);
    return p;
}

// Dark scanner bands along the top and the left edge: content nearly as
// large as the page.
SyntheticPage BandsPage() {
    SyntheticPage p(kW, kH);
    p.FillRect(0, 0, kW, 20, 0);
    p.FillRect(0, 0, 20, kH, 0);
    return p;
}

enum class ModePage { Block, Frame, Bands };

struct ModeCase {
    const char* name;
    ModePage page;
    int mode;
    PageRect rect;
    int margin;
    int width, height;           // expected result size
    std::array<int, 4> dark;     // dark box of the result
    std::array<int, 4> written;  // rectangle written back
};

class CropModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(CropModes, SizeContentAndRectangle) {
    const ModeCase& c = GetParam();
    const SyntheticPage drawn = c.page == ModePage::Frame   ? FramePage()
                                : c.page == ModePage::Bands ? BandsPage()
                                                            : BlockPage();
    PageHolder page(drawn.ToDib(1));
    PageRect r = c.rect;
    PageHolder cut(Crop(page, &r, c.mode, c.margin));
    ASSERT_TRUE(cut);
    GreyPage g(cut);
    EXPECT_EQ(g.width(), c.width);
    EXPECT_EQ(g.height(), c.height);
    EXPECT_EQ(Corners(g.DarkBox()), c.dark);
    EXPECT_EQ(Corners(r), c.written);
}

const ModeCase kModes[] = {
    // Margins from the rectangle: left 5, top 7 (stored rows above the bottom edge), right 9, bottom 11.
    {"RectMargins", ModePage::Block, 3, {5, 7, 9, 11}, 0, 117, 121, {7, 12, 107, 112}, kBlockBox},
    // A canvas smaller than the box: the box is narrowed about its centre.
    {"CentredNarrowed", ModePage::Block, 4, {0, 0, 50, 40}, 0, 50, 40, {0, 0, 50, 40}, {124, 179, 174, 219}},
    // The whole page centred; a reversed rectangle gives the same canvas.
    {"PageCentred", ModePage::Block, 5, {0, 0, 500, 400}, 0, 500, 400, {150, 100, 250, 200}, {0, 0, 400, 300}},
    {"PageCentredReversedRect",
     ModePage::Block,
     5,
     {500, 400, 0, 0},
     0,
     500,
     400,
     {150, 100, 250, 200},
     {0, 0, 400, 300}},
    // A canvas smaller than the page: the middle of the page.
    {"PageCentredNarrowed", ModePage::Block, 5, {0, 0, 200, 100}, 0, 200, 100, {0, 0, 100, 50}, {100, 100, 300, 200}},
    // Negative margins count as none.
    {"NegativeMargin", ModePage::Block, 2, {0, 0, 0, 0}, -20, 103, 103, {2, 1, 102, 101}, kBlockBox},
    // Two dark pixels make a row or column count: the frame is the content.
    {"OnePixelFrame", ModePage::Frame, 2, {0, 0, 0, 0}, 0, 203, 203, {2, 1, 202, 201}, {98, 48, 301, 251}},
    // Content grown by the margin is cut at the page edges: auto-crop never
    // makes a page larger than the scan (the box keeps its place).
    {"MarginStopsAtThePageEdges", ModePage::Bands, 2, {0, 0, 0, 0}, 20, kW, kH, {2, 2, 397, 299}, {2, 1, 397, 298}},
    {"MarginInsideThePageIsKept", ModePage::Block, 2, {0, 0, 0, 0}, 40, 183, 183, {42, 41, 142, 141}, kBlockBox},
};

INSTANTIATE_TEST_SUITE_P(Modes, CropModes, ::testing::ValuesIn(kModes),
                         [](const ::testing::TestParamInfo<ModeCase>& i) { return std::string(i.param.name); });

TEST(Crop, ContentInsideTheRectangleOnly) {
    SyntheticPage p = BlockPage();
    p.FillRect(0, 0, 30, 30, 0);  // outside the rectangle
    PageHolder page(p.ToDib(1));
    for (int mode : {1, 6, -3}) {  // modes outside 0..5 act as 1
        PageRect r{50, 20, 350, 280};
        PageHolder cut(Crop(page, &r, mode, 0));
        ASSERT_TRUE(cut);
        GreyPage g(cut);
        EXPECT_EQ(g.width(), 103);
        EXPECT_EQ(g.height(), 103);
        EXPECT_EQ(Corners(g.DarkBox()), (std::array<int, 4>{2, 1, 102, 101}));
        EXPECT_EQ(Corners(r), kBlockBox);
    }
}

TEST(Crop, EdgeLinesInTheOuterPercentAreIgnored) {
    SyntheticPage p = BlockPage();
    p.FillRect(100, kH - 2, 200, kH, 0);  // two rows at the bottom edge
    p.FillRect(0, 50, 3, 150, 0);         // three columns at the left edge
    PageHolder page(p.ToDib(1));
    PageRect r{};
    PageHolder cut(Crop(page, &r, 2, 0));
    ASSERT_TRUE(cut);
    EXPECT_EQ(Corners(r), kBlockBox);
}

TEST(Crop, TinyContentIsTakenAsNone) {
    // A 6 x 6 dot gives a box under 15 pixels: the whole page, without margins.
    SyntheticPage p(kW, kH);
    p.FillRect(200, 150, 206, 156, 0);
    PageHolder page(p.ToDib(1));
    PageRect r{};
    PageHolder cut(Crop(page, &r, 2, 50));
    ASSERT_TRUE(cut);
    GreyPage g(cut);
    EXPECT_EQ(g.width(), kW);
    EXPECT_EQ(g.height(), kH);
    EXPECT_EQ(g.CountDark(), 36);
}

TEST(Crop, DarkMeansGreyBelow127) {
    for (uint8_t grey : {126, 127}) {
        SyntheticPage p(kW, kH);
        p.FillRect(100, 50, 200, 150, grey);
        PageHolder page(p.ToDib(8));
        PageRect r{};
        PageHolder cut(Crop(page, &r, 2, 0));
        ASSERT_TRUE(cut);
        EXPECT_EQ(GreyPage(cut).width(), grey == 126 ? 103 : kW - 1) << int(grey);
    }
}

TEST(Crop, RectanglesAreClippedToThePage) {
    PageHolder page(BlockPage().ToDib(24));
    struct Case {
        PageRect rect;
        int width, height;
    } cases[] = {{{-10, -10, 50, 50}, 50, 50}, {{350, 250, 500, 500}, 50, 50}, {{-5, -5, 1000, 1000}, kW, kH}};
    for (const Case& c : cases) {
        PageRect r = c.rect;
        PageHolder cut(Crop(page, &r, 0, 0));
        ASSERT_TRUE(cut);
        EXPECT_EQ(GreyPage(cut).width(), c.width);
        EXPECT_EQ(GreyPage(cut).height(), c.height);
    }
}

TEST(Crop, BadArgumentsGiveNull) {
    PageHolder page(BlockPage().ToDib(8));
    PageRect off{kW, 0, kW + 10, 10};
    const PageRect kept = off;
    EXPECT_EQ(Crop(page, &off, 0, 0), nullptr);  // nothing of it on the page
    EXPECT_EQ(Corners(off), Corners(kept));      // and not written
    PageRect empty{10, 10, 10, 50};
    EXPECT_EQ(Crop(page, &empty, 1, 0), nullptr);
    EXPECT_EQ(Crop(page, nullptr, 0, 0), nullptr);
    EXPECT_EQ(Crop(page, nullptr, 4, 0), nullptr);
    PageRect flat{0, 0, 100, 0};
    EXPECT_EQ(Crop(page, &flat, 4, 0), nullptr);  // no canvas
    PageRect inside{10, 10, 50, 50};
    EXPECT_EQ(Crop(page, &inside, 0, INT_MAX), nullptr);  // canvas too large
    PageRect any{};
    PageHolder whole(Crop(page, &any, 2, INT_MAX));  // auto-crop stops at the page
    ASSERT_TRUE(whole);
    EXPECT_EQ(GreyPage(whole).width(), kW);
    EXPECT_EQ(Crop(nullptr, &any, 2, 0), nullptr);
    PageHolder nibble(MakePage(4, 50, 50));
    EXPECT_EQ(Crop(nibble, &any, 2, 0), nullptr);

    // Auto-crop needs no rectangle to read.
    PageHolder cut(Crop(page, nullptr, 2, 0));
    ASSERT_TRUE(cut);
    EXPECT_EQ(GreyPage(cut).width(), 103);
}

}  // namespace
}  // namespace lumenar::testing
