// Geometry exports: exact placements on small pages, round trips and the
// fitting, canvas and fill rules.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "leak_checked_test.h"
#include "lumenar/lumenar.h"
#include "page_builder.h"

namespace lumenar {
namespace {

using testing::GetPixel;
using testing::Header;
using testing::MakePage;
using testing::PageHolder;
using testing::PageSpec;
using testing::Polarity;
using testing::SetPixel;

using Geometry = testing::LeakCheckedTest;

// Runs each geometry export on small pages and compares the result pixel by pixel with where the
// source pixels should land. GetPixel counts stored rows from the bottom and GetPixelTop counts
// displayed rows from the top, so the expected formulas depend on which of the two a test uses.
// RandomPage supplies content in which misplaced pixels show, and Rows compares whole images. Mask
// gives the value range of a pixel; 32 bits is a separate case because shifting a 32-bit value by
// 32 is undefined.
uint32_t Mask(int bits) { return bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1; }

// The fixed seed makes the page the same on each run, so a failure can be repeated. Values are cut
// to the depth with Mask. The caller owns the handle.
DibHandle RandomPage(int bits, int w, int h, unsigned seed, Polarity p = Polarity::BlackZero) {
    DibHandle page = MakePage(bits, w, h, p);
    std::mt19937 rng(seed);
    testing::SetEach(page, [&](int, int) { return static_cast<uint32_t>(rng()) & Mask(bits); });
    return page;
}

// Copies the pixel area only, so pages that differ in header or slack can still compare equal. The
// padding at the end of each row is included: a 13 x 6 page at 8 bits gives 16 * 6 = 96 bytes.
std::vector<uint8_t> Rows(DibHandle h) {
    const BITMAPINFOHEADER hdr = Header(h);
    const auto all = testing::Bytes(h);
    const size_t off = platform::DibPixelOffset(hdr);
    return {all.begin() + static_cast<long>(off),
            all.begin() + static_cast<long>(off + testing::Stride(hdr.biBitCount, hdr.biWidth) * hdr.biHeight)};
}

const int kDepths[] = {1, 8, 24, 32};

TEST_F(Geometry, RotateExpandQuarterAndHalfTurnsMapEveryPixel) {
    for (int bits : kDepths) {
        // Width and height differ, so a result with swapped sides cannot pass. The angle 180.7
        // used for the half turn shows that a value near 180 is taken as an exact half turn.
        PageHolder page(RandomPage(bits, 13, 6, 3));
        PageHolder cw(RotateExpand(page, 90, 0, 0, 0)), ccw(RotateExpand(page, -90, 0, 0, 0)),
            half(RotateExpand(page, 180.7, 0, 0, 0));
        ASSERT_TRUE(cw && ccw && half);
        EXPECT_EQ(Header(cw).biWidth, 6);
        EXPECT_EQ(Header(cw).biHeight, 13);
        EXPECT_EQ(Header(half).biWidth, 13);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 13; ++x) {
                const uint32_t v = GetPixel(page, x, y);
                // Rows count from the bottom, so the bottom left pixel (0, 0) lands at (0, 12),
                // the top left of the 6 x 13 result, as a clockwise turn should place it. The
                // counter-clockwise turn takes it to (5, 0), the bottom right.
                ASSERT_EQ(GetPixel(cw, y, 12 - x), v) << bits;
                ASSERT_EQ(GetPixel(ccw, 5 - y, x), v) << bits;
                ASSERT_EQ(GetPixel(half, 12 - x, 5 - y), v) << bits;
            }
    }
}

TEST_F(Geometry, RotateExpandOf100x40TopRowIsLeftColumnFromBottom) {
    PageHolder page(RandomPage(8, 100, 40, 5));
    // The centre and last argument are not zero here, yet size and top row come out as for a plain
    // quarter turn.
    PageHolder turned(RotateExpand(page, 90, 1, 2, 3));
    ASSERT_EQ(Header(turned).biWidth, 40);
    ASSERT_EQ(Header(turned).biHeight, 100);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(testing::GetPixelTop(turned, i, 0), GetPixel(page, 0, i));
    // The inner holder is a temporary that lives until the end of the full expression, so the page
    // turned by -90 stays valid while it is turned back.
    PageHolder back(RotateExpand(PageHolder(RotateExpand(page, -90, 0, 0, 0)), 90, 0, 0, 0));
    EXPECT_EQ(Rows(back), Rows(page));
    // Neither 45 nor 0 degrees is a turn this export performs; both give null instead of a copy.
    EXPECT_EQ(RotateExpand(page, 45, 0, 0, 0), nullptr);
    EXPECT_EQ(RotateExpand(page, 0, 0, 0, 0), nullptr);
}

TEST_F(Geometry, MirrorFlipInvertOnOddWidths) {
    for (int bits : kDepths) {
        // Both sides are odd, so the middle column and row must map onto themselves, and at 1 bit
        // the last pixels fall inside a byte.
        PageHolder page(RandomPage(bits, 13, 5, 9));
        PageHolder m(Mirror(page)), f(Flip(page)), inv(Invert(page));
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 13; ++x) {
                ASSERT_EQ(GetPixel(m, 12 - x, y), GetPixel(page, x, y));
                ASSERT_EQ(GetPixel(f, x, 4 - y), GetPixel(page, x, y));
                // The complement is cut back to the depth because GetPixel returns 32 bits: at 8
                // bits, 5 becomes 250 and not 0xFFFFFFFA.
                ASSERT_EQ(GetPixel(inv, x, y), ~GetPixel(page, x, y) & Mask(bits));
            }
        PageHolder twice(Mirror(m));
        EXPECT_EQ(Rows(twice), Rows(page)) << bits;
        if (bits <= 8) {
            // Invert changes the pixels and leaves the palette as it was. Reversing both would
            // cancel out on the screen.
            EXPECT_EQ(testing::PaletteEntry(inv, 0).rgbBlue, testing::PaletteEntry(page, 0).rgbBlue);
        }
    }
}

TEST_F(Geometry, RotateExByZeroAboutOriginAddsThreePixels) {
    struct Case {
        int bits;
        Polarity pol;
        uint32_t ink, background, foreground;
    };
    const Case cases[] = {{24, Polarity::BlackZero, 0x123456, 0xFFFFFF, 0},
                          {1, Polarity::BlackZero, 0, 1, 0},
                          {1, Polarity::WhiteZero, 1, 0, 1},
                          {8, Polarity::BlackZero, 7, 255, 0}};
    for (const Case& c : cases) {
        PageHolder page(MakePage(c.bits, 9, 4, c.pol, c.ink));
        PageHolder ex(RotateEx(page, 0, 0, 0, 1)), ex1(RotateEx1(page, 0, 0, 0, 0));
        // 9 x 4 grows to 12 x 7 even without a turn. The page lies one pixel in from the left and
        // the bottom, which leaves two spare columns at the right and two rows at the top.
        ASSERT_EQ(Header(ex).biWidth, 12);
        ASSERT_EQ(Header(ex).biHeight, 7);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 12; ++x) {
                const bool inside = x >= 1 && x < 10 && y >= 1 && y < 5;
                // The two exports differ in the uncovered border: RotateEx with last argument 1
                // leaves background, RotateEx1 with 0 leaves foreground. On the white-zero page
                // these are index 0 and 1, the reverse of the black-zero page.
                ASSERT_EQ(GetPixel(ex, x, y), inside ? c.ink : c.background) << c.bits << " " << x << "," << y;
                ASSERT_EQ(GetPixel(ex1, x, y), inside ? c.ink : c.foreground) << c.bits;
            }
    }
}

TEST_F(Geometry, RotateKeepsSizeSetsSizeImageAndFillsBackground) {
    PageSpec spec;
    spec.bitCount = 1;
    spec.width = 21;
    spec.height = 21;
    spec.polarity = Polarity::WhiteZero;
    spec.sizeImage = 0;
    PageHolder page(MakePage(spec));
    SetPixel(page, 17, 10, 1);  // right of the centre (10, 10)
    PageHolder r(Rotate(page, 90, 10, 10, 1));
    ASSERT_TRUE(r);
    // 21 pixels at 1 bit take 3 bytes, padded to a stride of 4. The field is worked out anew
    // although the input carried 0.
    EXPECT_EQ(Header(r).biSizeImage, 4u * 21);
    // The dot lay 7 to the right of the centre, so it ends 7 below it: stored row 10 - 7 = 3.
    EXPECT_EQ(GetPixel(r, 10, 3), 1u);  // clockwise as displayed: now below
    PageHolder tilted(Rotate(page, 45, 10, 10, 1));
    EXPECT_EQ(GetPixel(tilted, 0, 0), 0u);  // uncovered corner: background of a white-zero page
}

TEST_F(Geometry, ThumbnailFitsAndTurnsBitsIntoGrey) {
    PageHolder a4(MakePage(8, 2480, 3508, Polarity::BlackZero, 200));
    PageHolder t(Thumbnail(a4, 200, 200));
    // The height limits the fit: 2480 * 200 / 3508 is about 141.4, which gives 141.
    EXPECT_EQ(Header(t).biWidth, 141);
    EXPECT_EQ(Header(t).biHeight, 200);
    EXPECT_EQ(GetPixel(t, 70, 100), 200u);

    PageHolder bits(MakePage(1, 2480, 3508, Polarity::WhiteZero));  // white paper
    testing::FillStored(bits, 0, 0, 200, 200, 1);                   // black corner
    PageHolder g(Thumbnail(bits, 200, 200));
    EXPECT_EQ(Header(g).biBitCount, 8);
    EXPECT_EQ(Header(g).biClrUsed, 256u);
    // 141 grey pixels are padded to a stride of 144, after a 40-byte header and a palette of 256 *
    // 4 = 1024 bytes.
    EXPECT_EQ(GlobalSize(g), 40u + 1024 + 144 * 200);
    EXPECT_EQ(testing::PaletteEntry(g, 200).rgbRed, 200);
    // The 200-pixel corner shrinks to about 11 pixels, so (1, 1) is well inside the ink and (100,
    // 100) well outside it.
    EXPECT_EQ(GetPixel(g, 1, 1), 0u);
    EXPECT_EQ(GetPixel(g, 100, 100), 255u);

    PageHolder thin(MakePage(24, 1, 5000));
    PageHolder tt(Thumbnail(thin, 100, 100));
    // In proportion the width would be 0.02 pixels; it is held at 1 so that the page does not
    // vanish.
    EXPECT_EQ(Header(tt).biWidth, 1);
    EXPECT_EQ(Header(tt).biHeight, 100);
}

TEST_F(Geometry, ResizeCentresTheFittedPageOnAWhiteCanvas) {
    PageHolder page(MakePage(8, 600, 300, Polarity::BlackZero, 10));
    PageHolder r(Resize(page, 300, 300));
    ASSERT_EQ(Header(r).biWidth, 300);
    ASSERT_EQ(Header(r).biHeight, 300);
    // The fitted page is 300 x 150, which leaves 75 rows on each side. It fills rows 75 to 224, so
    // 74 and 225 are the margin rows that touch it.
    for (int y : {0, 74, 225, 299}) EXPECT_EQ(GetPixel(r, 150, y), 255u) << y;
    for (int y : {75, 150, 224}) EXPECT_EQ(GetPixel(r, 0, y), 10u) << y;
    PageHolder tall(MakePage(8, 300, 600, Polarity::BlackZero, 10));
    PageHolder t(Resize(tall, 300, 300));
    for (int x : {0, 74, 225, 299}) EXPECT_EQ(GetPixel(t, x, 150), 255u) << x;
    for (int x : {75, 224}) EXPECT_EQ(GetPixel(t, x, 150), 10u) << x;
    // Margins are paper on either palette order (255 would be ink on a white-zero page).
    for (Polarity pol : {Polarity::BlackZero, Polarity::WhiteZero}) {
        PageHolder bits(MakePage(1, 60, 30, pol, pol == Polarity::BlackZero ? 1 : 0));
        PageHolder r1(Resize(bits, 30, 30));
        // The page is all paper and shrinks to 30 x 15. Row 2 lies in the margin and row 15 in the
        // page, and both must hold the same index.
        EXPECT_EQ(GetPixel(r1, 15, 2), pol == Polarity::BlackZero ? 1u : 0u);
        EXPECT_EQ(GetPixel(r1, 15, 15), pol == Polarity::BlackZero ? 1u : 0u);
    }
    EXPECT_EQ(Resize(page, 0, 10), nullptr);
}

TEST_F(Geometry, FillTakesValueFromThePagesPointOfViewAndClips) {
    PageHolder white0(MakePage(1, 12, 6, Polarity::WhiteZero));
    PageRect r{2, 1, 5, 3};  // displayed rows 1..2 = stored rows 4..3
    PageHolder f(Fill(white0, &r, 0));
    // The value 0 means black, which is index 1 on a white-zero page, so the filled pixels read 1
    // and the rest stay 0.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 12; ++x) ASSERT_EQ(GetPixel(f, x, y), (x >= 2 && x < 5 && (y == 3 || y == 4)) ? 1u : 0u);

    struct Case {
        PageRect rect;
        int x0, x1, top0, top1;  // expected filled area, displayed
    };
    // Rectangles exclude their right and bottom edges and are clipped to the page. An inverted one
    // counts as if its corners were swapped: {5, 4, 2, 1} fills columns 2 to 4 and rows 1 to 3.
    // One off the page fills nothing, and FillOutside then covers the whole page.
    const Case cases[] = {{{-4, -2, 3, 2}, 0, 3, 0, 2},
                          {{10, 4, 40, 40}, 10, 12, 4, 6},
                          {{5, 4, 2, 1}, 2, 5, 1, 4},    // inverted
                          {{20, 0, 30, 6}, 0, 0, 0, 0},  // off the page
                          {{0, 0, 12, 6}, 0, 12, 0, 6}};
    for (const Case& c : cases) {
        PageHolder page(MakePage(8, 12, 6, Polarity::BlackZero, 50));
        PageRect in = c.rect;
        // The page is 50 and the two calls write 255 and 0, so the expected values tell a touched
        // pixel from an untouched one for both exports.
        PageHolder fill(Fill(page, &in, 255)), out(FillOutside(page, &in, 0));
        ASSERT_TRUE(fill && out);
        for (int t = 0; t < 6; ++t)
            for (int x = 0; x < 12; ++x) {
                const bool inside = x >= c.x0 && x < c.x1 && t >= c.top0 && t < c.top1;
                ASSERT_EQ(testing::GetPixelTop(fill, x, t), inside ? 255u : 50u);
                ASSERT_EQ(testing::GetPixelTop(out, x, t), inside ? 50u : 0u);
            }
    }
    PageHolder page(MakePage(8, 4, 4));
    EXPECT_EQ(Fill(page, nullptr, 1), nullptr);
}

TEST_F(Geometry, CombinePlacesPagesAndChoosesTheHeader) {
    PageSpec s1, s2;
    s1.bitCount = 8, s1.width = 3, s1.height = 2, s1.fill = 10, s1.xPelsPerMeter = 100;
    s2.bitCount = 24, s2.width = 2, s2.height = 4, s2.fill = 0x202020, s2.xPelsPerMeter = 200;
    PageHolder p1(MakePage(s1)), p2(MakePage(s2));
    PageHolder v(Combine(p1, p2, TRUE));
    ASSERT_TRUE(v);
    // The result takes depth and resolution from the 24-bit page 2, and the grey value 10 of page
    // 1 is widened to 0x0A0A0A. Stacked, the size is the larger width, 3, by the sum of the
    // heights, 2 + 4 = 6.
    EXPECT_EQ(Header(v).biBitCount, 24);
    EXPECT_EQ(Header(v).biXPelsPerMeter, 200);
    EXPECT_EQ(Header(v).biWidth, 3);
    EXPECT_EQ(Header(v).biHeight, 6);
    EXPECT_EQ(testing::GetPixelTop(v, 2, 0), 0x0A0A0Au);  // page 1 on top
    EXPECT_EQ(testing::GetPixelTop(v, 1, 5), 0x202020u);  // page 2 below, at the left
    EXPECT_EQ(testing::GetPixelTop(v, 2, 5), 0xFFFFFFu);  // canvas

    PageHolder side(Combine(p1, p2, FALSE));
    EXPECT_EQ(Header(side).biWidth, 5);
    EXPECT_EQ(Header(side).biHeight, 4);
    EXPECT_EQ(testing::GetPixelTop(side, 0, 1), 0x0A0A0Au);  // both at the top edge
    // Page 1 is only 2 rows high beside a page of 4, so the space under it shows the white canvas.
    EXPECT_EQ(testing::GetPixelTop(side, 0, 2), 0xFFFFFFu);
    EXPECT_EQ(testing::GetPixelTop(side, 4, 3), 0x202020u);

    s1.xPelsPerMeter = 300;
    s2 = s1;
    s2.xPelsPerMeter = 400;
    PageHolder e1(MakePage(s1)), e2(MakePage(s2));
    // Both pages are 8-bit here, and the resolution still comes from page 2.
    PageHolder eq(Combine(e1, e2, TRUE));
    EXPECT_EQ(Header(eq).biXPelsPerMeter, 400);
}

TEST_F(Geometry, CombineKeepsInkOfPagesWithOppositePalettes) {
    PageHolder dark0(MakePage(1, 8, 2, Polarity::BlackZero, 1));   // white paper: bits set
    PageHolder light0(MakePage(1, 5, 2, Polarity::WhiteZero, 0));  // white paper: bits clear
    SetPixel(dark0, 0, 0, 0);                                      // one black dot each
    SetPixel(light0, 0, 0, 1);
    PageHolder c(Combine(dark0, light0, FALSE));  // header (and sense) of page 2
    ASSERT_TRUE(c);
    // Entry 0 is light, so the result is white-zero like page 2. The indices of page 1 therefore
    // have to be reversed: its paper goes from 1 to 0 and its dot from 0 to 1.
    EXPECT_GT(testing::PaletteEntry(c, 0).rgbBlue, 128);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 13; ++x) {
            // Page 2 starts at column 8, the width of page 1, so its dot at (0, 0) appears at x =
            // 8.
            const bool ink = y == 0 && (x == 0 || x == 8);
            ASSERT_EQ(GetPixel(c, x, y), ink ? 1u : 0u) << x << "," << y;
        }
    // Uneven heights: the gap takes the white-zero page's paper (0), not 255.
    PageHolder tall(MakePage(1, 2, 4, Polarity::WhiteZero, 0));
    PageHolder gap(Combine(tall, light0, FALSE));
    // Page 2 starts at column 2 and covers two displayed rows, so column 3 in row 3 lies in the
    // gap beneath it.
    EXPECT_EQ(testing::GetPixelTop(gap, 3, 3), 0u);
}

}  // namespace
}  // namespace lumenar
