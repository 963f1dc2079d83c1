// The image layer and the DIB bridge: bit-exact fixtures for the exact
// operations, reference models for the 1-bit region paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "adapters/bridge.h"
#include "ipl/bits.h"
#include "ipl/ipl.h"
#include "ipl/simd.h"
#include "page_builder.h"

namespace lumenar {
namespace {

using testing::MakePage;
using testing::PageHolder;
using testing::Polarity;

using Img = std::unique_ptr<IplImage, IplImageDeleter>;

// Checks the image layer and its bitmap bridge by building small images, running one operation and
// comparing the result with worked-out bytes or with a slow model written in the test. Sources are
// mostly noise from fixed seeds, so a failure repeats. Destinations often start as noise too, with
// a copy kept, so that writes outside the region or into row padding show up. Regions are attached
// through the image's roi pointer to local variables and are taken off again before the pixels are
// read back. The models for rotation, scaling and filters spell out rounding and order of
// summation, because the comparison is exact.
Img Gray(int w, int h, int fill = 0) { return Img(CreateImage(1, 0, 8, w, h, fill)); }
Img Bits(int w, int h, int fill = 0) { return Img(CreateImage(1, 0, 1, w, h, fill)); }
Img Color(int w, int h, int alpha = 0) { return Img(CreateImage(3, alpha, 8, w, h, 0)); }

// The leftmost pixel sits in the highest bit of its byte. Pixel 10, for example, is in byte 1 and
// is shifted down by 5.
int GetBit(const IplImage* img, int x, int y) { return (img->Row(y)[x >> 3] >> (7 - (x & 7))) & 1; }
// Changes one bit and leaves the other seven of the byte alone, which the models rely on when they
// build up an expected image over noise.
void PutBit(IplImage* img, int x, int y, int v) {
    uint8_t& b = img->Row(y)[x >> 3];
    const uint8_t m = static_cast<uint8_t>(0x80 >> (x & 7));
    b = v ? static_cast<uint8_t>(b | m) : static_cast<uint8_t>(b & ~m);
}
// Fills the whole buffer, row padding included, so a test can tell whether an operation disturbed
// the bits past the image width. The same seed gives the same bytes.
void RandomBits(IplImage* img, unsigned seed) {
    std::mt19937 rng(seed);
    for (int64_t i = 0; i < img->imageSize; ++i) img->imageData[i] = static_cast<uint8_t>(rng());
}

// ---- 1-bit region operations against a per-pixel model ---------------------

struct BitCase {
    int sx, dx, w;  // source and destination x offsets, span width
};
// Mixes equal and different bit offsets, spans that end inside a byte, a single pixel and a span
// of three whole bytes. Offset plus width must stay within the 61 columns of the test images; the
// furthest here is 9 + 40 = 49.
const BitCase kBitCases[] = {{0, 0, 37}, {3, 0, 29}, {0, 5, 30}, {7, 1, 17},
                             {9, 9, 40}, {1, 14, 3}, {13, 2, 1}, {8, 16, 24}};

enum class BitOp { Copy, Not, And, Or, Set1, Set0 };

// Works on single bits: a and b must be 0 or 1. The two set operations ignore both operands, and
// Not and Copy ignore b.
int Model(BitOp op, int a, int b) {
    switch (op) {
        case BitOp::Copy:
            return a;
        case BitOp::Not:
            return !a;
        case BitOp::And:
            return a & b;
        case BitOp::Or:
            return a | b;
        case BitOp::Set1:
            return 1;
        case BitOp::Set0:
            return 0;
    }
    return 0;
}

// Long spans (the wide loops) at every source and destination bit offset:
// the span's bits land in place and every other bit keeps its value.
TEST(IplBits, CopyBitsOfLongSpansMatchBitByBit) {
    std::mt19937 rng(3);
    // 120 bytes hold 960 bits, enough for the longest span of 800 from the highest offset of 15.
    std::vector<uint8_t> src(120), dst(120), want(120);
    for (uint8_t& b : src) b = static_cast<uint8_t>(rng());
    auto bit = [](const std::vector<uint8_t>& v, int64_t i) { return (v[i >> 3] >> (7 - (i & 7))) & 1; };
    for (int64_t n : {0, 1, 63, 64, 255, 256, 257, 300, 511, 700, 800}) {
        for (int sbit = 0; sbit < 16; ++sbit) {
            for (int dbit = 0; dbit < 16; dbit += 3) {
                for (uint8_t& b : dst) b = static_cast<uint8_t>(rng());
                // The expectation starts as a copy of the noisy destination, so the comparison of
                // whole buffers also catches changed bits before and after the span.
                want = dst;
                for (int64_t i = 0; i < n; ++i) {
                    uint8_t& b = want[(dbit + i) >> 3];
                    const auto m = static_cast<uint8_t>(0x80 >> ((dbit + i) & 7));
                    b = bit(src, sbit + i) ? static_cast<uint8_t>(b | m) : static_cast<uint8_t>(b & ~m);
                }
                bits::CopyBits(src.data(), sbit, dst.data(), dbit, n);
                ASSERT_EQ(dst, want) << n << " bits from " << sbit << " to " << dbit;
            }
        }
    }
}

TEST(IplBits, RegionOpsMatchPerPixelModelAtAnyOffset) {
    for (BitOp op : {BitOp::Copy, BitOp::Not, BitOp::And, BitOp::Or, BitOp::Set1, BitOp::Set0}) {
        for (const BitCase& c : kBitCases) {
            Img a = Bits(61, 3), b = Bits(61, 3), d = Bits(61, 3);
            RandomBits(a.get(), 1);
            RandomBits(b.get(), 2);
            RandomBits(d.get(), 3);
            std::vector<uint8_t> before(d->imageData, d->imageData + d->imageSize);
            // The second source is shifted one pixel against the first if that still fits, so the
            // operands meet at different bit positions. The first source also starts at row 1
            // while the others start at row 0, which exposes an operation that ignores the row
            // offset.
            IplROI ra{0, c.sx, 1, c.w, 2}, rb{0, c.sx + 1 <= 61 - c.w ? c.sx + 1 : c.sx, 0, c.w, 2},
                rd{0, c.dx, 0, c.w, 2};
            a->roi = &ra;
            b->roi = &rb;
            d->roi = &rd;
            switch (op) {
                case BitOp::Copy:
                    iplCopy(a.get(), d.get());
                    break;
                case BitOp::Not:
                    iplNot(a.get(), d.get());
                    break;
                case BitOp::And:
                    iplAnd(a.get(), b.get(), d.get());
                    break;
                case BitOp::Or:
                    iplOr(a.get(), b.get(), d.get());
                    break;
                case BitOp::Set1:
                    iplSet(d.get(), 1);
                    break;
                case BitOp::Set0:
                    iplSet(d.get(), 0);
                    break;
            }
            // The regions are locals of this pass and go out of scope before the images do, so the
            // pointers to them are cleared here.
            a->roi = b->roi = nullptr;
            d->roi = nullptr;
            // Rebuilds the destination as it was before the operation, so untouched pixels and
            // padding can be looked up bit by bit.
            Img orig = Bits(61, 3);
            std::memcpy(orig->imageData, before.data(), before.size());
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 61; ++x) {
                    int want = GetBit(orig.get(), x, y);
                    // The region covers rows 0 and 1 and c.w columns from c.dx. Inside it the
                    // source row is y + 1 for the first operand and y for the second, following
                    // their offsets; row 2 must keep its old bits.
                    if (y < 2 && x >= c.dx && x < c.dx + c.w) {
                        const int t = x - c.dx;
                        want = Model(op, GetBit(a.get(), ra.xOffset + t, y + 1), GetBit(b.get(), rb.xOffset + t, y));
                    }
                    ASSERT_EQ(GetBit(d.get(), x, y), want) << "op " << static_cast<int>(op) << " case sx=" << c.sx
                                                           << " dx=" << c.dx << " at " << x << "," << y;
                }
            // Row padding beyond the width stays as it was.
            for (int y = 0; y < 3; ++y)
                for (int x = 61; x < d->widthStep * 8; ++x) ASSERT_EQ(GetBit(d.get(), x, y), GetBit(orig.get(), x, y));
        }
    }
}

TEST(IplBits, MirrorBothAxesAtOffsetsAndInPlace) {
    for (const BitCase& c : kBitCases) {
        Img s = Bits(61, 4), d = Bits(61, 4);
        RandomBits(s.get(), 7);
        IplROI rs{0, c.sx, 0, c.w, 4}, rd{0, c.dx, 0, c.w, 4};
        for (int axis : {0, 1}) {
            s->roi = &rs;
            d->roi = &rd;
            iplMirror(s.get(), d.get(), axis);
            s->roi = d->roi = nullptr;
            for (int y = 0; y < 4; ++y)
                for (int t = 0; t < c.w; ++t) {
                    // Axis 1 reverses the columns and axis 0 the rows. With a width of 17, axis 1
                    // makes column 0 read column 16, while axis 0 makes row 0 read row 3.
                    const int fx = axis == 1 ? c.w - 1 - t : t, fy = axis == 0 ? 3 - y : y;
                    ASSERT_EQ(GetBit(d.get(), c.dx + t, y), GetBit(s.get(), c.sx + fx, fy)) << axis;
                }
        }
    }
    // 19 columns do not fill whole bytes, so reversing bytes alone would leave the row shifted.
    // The copy is taken first because the in-place mirror destroys its own source.
    Img s = Bits(19, 3), copy = Bits(19, 3);
    RandomBits(s.get(), 9);
    iplCopy(s.get(), copy.get());
    iplMirror(s.get(), s.get(), 1);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 19; ++x) EXPECT_EQ(GetBit(s.get(), x, y), GetBit(copy.get(), 18 - x, y));
}

// ---- conversions --------------------------------------------------------------

TEST(IplConvert, ColorToGrayUsesFixedBt601Weights) {
    Img c = Color(5, 1), g = Gray(5, 1);
    // Samples are stored blue, green, red. With weights 29, 150 and 77 over 256 the last pixel
    // gives 870 + 3000 + 770 = 4640, plus 128 for rounding, and 4768 / 256 truncates to 18.
    const uint8_t bgr[5][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}, {30, 20, 10}};
    for (int x = 0; x < 5; ++x) std::memcpy(c->Row(0) + 3 * x, bgr[x], 3);
    iplColorToGray(c.get(), g.get());
    const uint8_t want[5] = {77, 149, 29, 255, 18};
    for (int x = 0; x < 5; ++x) EXPECT_EQ(g->Row(0)[x], want[x]) << x;
}

TEST(IplConvert, BitonalToGrayAndThresholdAreExact) {
    Img b = Bits(11, 1), g = Gray(11, 1, 7);
    b->Row(0)[0] = 0xA5;  // 1010 0101
    b->Row(0)[1] = 0xE0;  // 111
    // The first value stands for a clear bit and the second for a set one, so the leading bits 1,
    // 0, 1 become 10, 200, 10.
    iplBitonalToGray(b.get(), g.get(), 200, 10);
    const uint8_t want[11] = {10, 200, 10, 200, 200, 10, 200, 10, 10, 10, 10};
    for (int x = 0; x < 11; ++x) EXPECT_EQ(g->Row(0)[x], want[x]) << x;

    // At or above the level gives the maximum.
    Img ramp = Gray(9, 1), out = Bits(9, 1);
    for (int x = 0; x < 9; ++x) ramp->Row(0)[x] = static_cast<uint8_t>(96 + 8 * x);  // 96..160
    iplThreshold(ramp.get(), out.get(), 128);
    EXPECT_EQ(out->Row(0)[0], 0x0F);
    EXPECT_EQ(out->Row(0)[1], 0x80);
    // A grey destination gets 0 or 255 instead of bits, and the source may be its own destination.
    // Pixel 3 is 120 and falls below the level; pixel 4 is 128, exactly on it, and becomes 255.
    iplThreshold(ramp.get(), ramp.get(), 128);
    EXPECT_EQ(ramp->Row(0)[3], 0);
    EXPECT_EQ(ramp->Row(0)[4], 255);
}

TEST(IplConvert, ArithmeticSaturatesAndGreaterWritesBits) {
    Img a = Gray(3, 1), b = Gray(3, 1), d = Gray(3, 1), bits = Bits(3, 1);
    const uint8_t av[3] = {10, 200, 255}, bv[3] = {20, 100, 255};
    std::memcpy(a->Row(0), av, 3);
    std::memcpy(b->Row(0), bv, 3);
    iplSubtract(a.get(), b.get(), d.get());
    EXPECT_EQ(d->Row(0)[0], 0);
    EXPECT_EQ(d->Row(0)[1], 100);
    EXPECT_EQ(d->Row(0)[2], 0);
    // 200 + 60 would be 260 and is held at 255; the next call takes 10 - 20 and holds it at 0.
    // Without saturation both would wrap around in a byte.
    iplAddS(a.get(), d.get(), 60);
    EXPECT_EQ(d->Row(0)[1], 255);
    iplAddS(a.get(), d.get(), -20);
    EXPECT_EQ(d->Row(0)[0], 0);
    iplGreater(a.get(), b.get(), bits.get());
    // Greater is strict: 10 > 20 and 255 > 255 are false and just 200 > 100 is true, which sets
    // the second bit and gives 0x40.
    EXPECT_EQ(bits->Row(0)[0], 0x40);
    iplGreater(a.get(), b.get(), d.get());
    EXPECT_EQ(d->Row(0)[1], 255);
    EXPECT_EQ(d->Row(0)[2], 0);
}

TEST(IplConvert, HistogramCountsBinsAndChannelOfInterest) {
    Img c = Color(2, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            c->Row(y)[3 * x] = 5;
            c->Row(y)[3 * x + 1] = 6;
            c->Row(y)[3 * x + 2] = static_cast<uint8_t>(100 + x);
        }
    IplLUT lut;
    lut.num = 2;
    // The keys are bin edges, each bin taking its lower edge and leaving out its upper one. Red is
    // 100 in one column and 101 in the other, so two pixels fall on each side of the edge at 101.
    lut.keys[0] = 0;
    lut.keys[1] = 101;
    lut.keys[2] = 256;
    // The channel number counts from 1, so 3 selects the third stored sample. Blue or green, with
    // 5 and 6, would put all four pixels into the first bin.
    IplROI r{3, 0, 0, 2, 2};  // red
    c->roi = &r;
    iplComputeHisto(c.get(), &lut);
    c->roi = nullptr;
    EXPECT_EQ(lut.counts[0], 2);
    EXPECT_EQ(lut.counts[1], 2);
}

// ---- rotation -------------------------------------------------------------------

TEST(IplRotate, QuarterTurnWithShiftIsExactTranspose) {
    for (int depth : {1, 8}) {
        Img s = depth == 1 ? Bits(13, 5) : Gray(13, 5);
        RandomBits(s.get(), 11);
        Img d = depth == 1 ? Bits(5, 13) : Gray(5, 13);
        // The turn sends source column x to row -x, and the shift of 12 brings the rows back to 0
        // through 12. The shift is whole, so even the linear mode must hit source pixels exactly.
        iplRotate(s.get(), d.get(), 90, 0, 13 - 1, IPL_INTER_LINEAR);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 13; ++x) {
                // x' = y, y' = w - 1 - x
                if (depth == 1)
                    ASSERT_EQ(GetBit(d.get(), y, 12 - x), GetBit(s.get(), x, y));
                else
                    ASSERT_EQ(d->Row(12 - x)[y], s->Row(y)[x]);
            }
    }
}

TEST(IplRotate, AboutCentreLeavesUncoveredPixelsAndKeepsConstantArea) {
    Img s = Gray(21, 21, 100), d = Gray(21, 21, 7);
    double xs, ys;
    // Yields the shift that keeps the point (10, 10) in place under the turn; without it the image
    // would turn about the origin.
    iplGetRotateShift(10, 10, 30, &xs, &ys);
    iplRotate(s.get(), d.get(), 30, xs, ys, IPL_INTER_LINEAR);
    EXPECT_EQ(d->Row(10)[10], 100);
    EXPECT_EQ(d->Row(0)[0], 7);  // corner: no source pixel maps there
    EXPECT_EQ(d->Row(20)[20], 7);
}

TEST(IplRotate, ClockwiseAsDisplayedWithRowsFromTheBottom) {
    // A dot right of the centre moves below it when turned 90 degrees clockwise.
    for (int interp : {IPL_INTER_NN, IPL_INTER_LINEAR}) {
        Img s = Gray(9, 9, 0), d = Gray(9, 9, 0);
        s->Row(4)[7] = 255;
        double xs, ys;
        // The dot lies three columns right of the centre at (4, 4). After the turn it is at row 1,
        // three rows lower in memory, which is three rows further down on screen because row 0 is
        // the bottom one.
        iplGetRotateShift(4, 4, 90, &xs, &ys);
        iplRotate(s.get(), d.get(), 90, xs, ys, interp);
        EXPECT_EQ(d->Row(1)[4], 255);
    }
}

TEST(IplRotate, NearestMatchesInverseMapModel) {
    // Small angles take the run-copy path, steep ones the per-pixel path.
    // Wide 1-bit rows: runs longer than a word, across column chunks.
    struct Case {
        int depth, samples;
        double angle;
        int w = 40, h = 30;
    };
    // Four samples stand for three colours plus alpha. The list covers small, steep and quarter
    // turns in both directions, and the last two entries replace the default 40 by 30 size with
    // wide rows.
    const Case cases[] = {{1, 1, 3.0},   {1, 1, -0.7},  {8, 1, 3.0},          {8, 3, -11.0},
                          {8, 4, 0.4},   {1, 1, 75.0},  {8, 3, 140.0},        {1, 1, 90.0},
                          {1, 1, -90.0}, {1, 1, 270.0}, {1, 1, 180.0},        {8, 1, 90.0},
                          {8, 3, -90.0}, {8, 4, 90.0},  {1, 1, 0.3, 700, 40}, {1, 1, -1.2, 700, 40}};
    for (const Case& c : cases) {
        const int channels = c.samples == 4 ? 3 : c.samples, alpha = c.samples == 4 ? 1 : 0;
        Img s(CreateImage(channels, alpha, c.depth, c.w, c.h, 0)),
            d(CreateImage(channels, alpha, c.depth, c.w, c.h, 0));
        RandomBits(s.get(), 5);
        const double a = c.angle * 0.0174532925199432957692;
        double xs, ys;
        iplGetRotateShift(c.w / 2, c.h / 2, c.angle, &xs, &ys);
        xs += 1;  // whole shifts keep quarter turns on their fast path
        ys -= 2;
        iplRotate(s.get(), d.get(), c.angle, xs, ys, IPL_INTER_NN);
        int checked = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const double u = x - xs, v = y - ys;
                // Goes backwards from the destination pixel: the shift is taken off first and the
                // turn is then undone to find the source position.
                const double fx = u * std::cos(a) - v * std::sin(a), fy = u * std::sin(a) + v * std::cos(a);
                const double rx = std::floor(fx + 0.5), ry = std::floor(fy + 0.5);
                // Within a hundredth of a half the nearest pixel depends on rounding in the last
                // digits, so such pixels are passed over instead of tested against one of two
                // neighbours.
                if (std::fabs(fx - rx) > 0.49 || std::fabs(fy - ry) > 0.49) continue;  // ties
                if (rx < 0 || ry < 0 || rx > c.w - 1 || ry > c.h - 1) continue;
                const int sx = static_cast<int>(rx), sy = static_cast<int>(ry);
                if (c.depth == 1) {
                    ASSERT_EQ(GetBit(d.get(), x, y), GetBit(s.get(), sx, sy)) << c.angle;
                } else {
                    for (int k = 0; k < c.samples; ++k)
                        ASSERT_EQ(d->Row(y)[x * c.samples + k], s->Row(sy)[sx * c.samples + k]) << c.angle;
                }
                ++checked;
            }
        // Skipped pixels could leave the loop with nothing to compare; this makes sure that more
        // than 300 of the pixels were really checked.
        EXPECT_GT(checked, 300) << c.angle;
    }
}

// Linear turns of byte images against the fixed-point inverse map they are
// defined by (32.32 coordinates stepping along the row, 8-bit fractions,
// positions up to half a pixel off the image clamped onto its edge), with the
// uncovered pixels filled or left alone.
TEST(IplRotate, LinearMatchesFixedPointModelAndFillsOnlyUncoveredPixels) {
    // This is 2 to the 32nd, the value of 1.0 in a 32.32 fixed-point number.
    const double kOne = 4294967296.0;
    // Wide pages turned a little (deskewing) go through runs along source
    // rows of every length, short and long.
    struct Case {
        int w, h;
        double angle;
    };
    std::vector<Case> cases;
    for (double angle : {1.3, -0.4, 5.5, -6.9, 17.0, -133.0}) cases.push_back({41, 29, angle});
    for (double angle : {0.7, -2.2, 4.0, -0.15}) cases.push_back({307, 23, angle});
    // Turns by a few degrees, whose source row steps within sixteen pixels
    // up to twice, over stretches of every length between column steps.
    for (double angle : {7.1, -3.5, 1.25, -5.0, 2.9}) cases.push_back({523, 31, angle});
    for (int samples : {1, 3, 4}) {
        for (const Case& cs : cases) {
            const double angle = cs.angle;
            SCOPED_TRACE(std::to_string(samples) + " samples, " + std::to_string(angle) + " degrees");
            const int w = cs.w, h = cs.h, channels = samples == 4 ? 3 : samples, alpha = samples == 4 ? 1 : 0;
            Img s(CreateImage(channels, alpha, 8, w, h, 0));
            RandomBits(s.get(), 3);
            Img kept(CreateImage(channels, alpha, 8, w, h, 0)), filled(CreateImage(channels, alpha, 8, w, h, 0));
            // Both destinations get the same noise, so they differ afterwards just where the
            // filling call paints uncovered pixels. The copy in before supplies the values that
            // the plain call must leave there.
            RandomBits(kept.get(), 4);
            RandomBits(filled.get(), 4);
            const std::vector<uint8_t> before(kept->imageData, kept->imageData + kept->imageSize);
            double xs, ys;
            iplGetRotateShift(w / 2, h / 2, angle, &xs, &ys);
            iplRotate(s.get(), kept.get(), angle, xs, ys, IPL_INTER_LINEAR);
            iplRotateFilled(s.get(), filled.get(), angle, xs, ys, IPL_INTER_LINEAR, 7);
            const double a = angle * 0.0174532925199432957692, c = std::cos(a), sn = std::sin(a);
            // One step to the right in the destination moves the source position by the cosine
            // across and by the sine down. Both are rounded once here, so the tiny error grows
            // along a row exactly as it must in the tested code.
            const auto dx = std::llround(c * kOne), dy = std::llround(sn * kOne);
            int covered = 0;
            for (int y = 0; y < h; ++y) {
                const double u = -xs, v = y - ys;
                const auto x0 = std::llround((u * c - v * sn) * kOne), y0 = std::llround((u * sn + v * c) * kOne);
                for (int x = 0; x < w; ++x) {
                    const int64_t px = x0 + x * dx, py = y0 + x * dy;
                    // Adding a half before the shift rounds to the nearest source pixel. A
                    // position of -0.4 gives 0 and still counts as covered, while -0.6 gives -1
                    // and does not.
                    const int64_t rx = (px + (int64_t{1} << 31)) >> 32, ry = (py + (int64_t{1} << 31)) >> 32;
                    const int64_t at = y * kept->widthStep + int64_t{x} * samples;
                    if (rx < 0 || ry < 0 || rx > w - 1 || ry > h - 1) {
                        for (int k = 0; k < samples; ++k) {
                            ASSERT_EQ(kept->imageData[at + k], before[at + k]) << x << "," << y;
                            ASSERT_EQ(filled->imageData[at + k], 7) << x << "," << y;
                        }
                        continue;
                    }
                    ++covered;
                    // A covered position may lie up to half a pixel off the image. Pulling it onto
                    // the edge gives it a fraction of zero there, so it takes the edge pixel's own
                    // value.
                    const int64_t cx = std::clamp<int64_t>(px, 0, int64_t{w - 1} << 32);
                    const int64_t cy = std::clamp<int64_t>(py, 0, int64_t{h - 1} << 32);
                    const int ix = static_cast<int>(cx >> 32), iy = static_cast<int>(cy >> 32);
                    // On the last column or row the second neighbour would lie outside the image,
                    // so it falls back to the edge pixel itself.
                    const int ix1 = std::min(ix + 1, w - 1), iy1 = std::min(iy + 1, h - 1);
                    // Keeps the top eight bits of the fraction, so a position of 2.75 has a
                    // fraction of 192.
                    const uint32_t fx = (cx >> 24) & 0xFF, fy = (cy >> 24) & 0xFF;
                    for (int k = 0; k < samples; ++k) {
                        auto p = [&](int sx, int sy) { return uint32_t{s->Row(sy)[sx * samples + k]}; };
                        // The four weights add up to 256 * 256 = 65536, which makes the shift by
                        // 16 an exact division; 32768 is half of that and rounds to nearest.
                        const uint32_t want = ((256 - fx) * (256 - fy) * p(ix, iy) + fx * (256 - fy) * p(ix1, iy) +
                                               (256 - fx) * fy * p(ix, iy1) + fx * fy * p(ix1, iy1) + 32768) >>
                                              16;
                        ASSERT_EQ(kept->imageData[at + k], want) << x << "," << y << " sample " << k;
                        ASSERT_EQ(filled->imageData[at + k], want) << x << "," << y << " sample " << k;
                    }
                }
            }
            // Guards against a shift or angle that moves the source away, in which case the loop
            // would check little more than the fill.
            EXPECT_GT(covered, w * h / 3);
        }
    }
}

// The turn of a 1-bit image pixel by pixel, as its bytes are defined: each
// destination pixel of the region takes the source pixel nearest to its
// inverse-mapped position, the row's start rounded to 32.32 fixed point from
// double and then stepped along the row by the rounded cosine and sine;
// pixels that map off the source region take the fill, or keep their value
// when fill is negative.
void ModelBitTurn(const IplImage* s, const IplROI& sr, IplImage* d, const IplROI& dr, double angle, double xs,
                  double ys, int fill) {
    const double kOne = 4294967296.0;
    const double a = angle * 0.0174532925199432957692, c = std::cos(a), sn = std::sin(a);
    const int64_t dx = std::llround(c * kOne), dy = std::llround(sn * kOne);
    for (int i = 0; i < dr.height; ++i) {
        // The row starts from its first region column, and t is added later through dx and dy.
        // Computing each position afresh in double would round differently from the stepped sum.
        const double u = dr.xOffset - xs, v = dr.yOffset + i - ys;
        const int64_t x0 = std::llround((u * c - v * sn) * kOne), y0 = std::llround((u * sn + v * c) * kOne);
        for (int t = 0; t < dr.width; ++t) {
            const int64_t rx = (x0 + t * dx + (int64_t{1} << 31)) >> 32, ry = (y0 + t * dy + (int64_t{1} << 31)) >> 32;
            // A position outside the source region counts as uncovered even if the image has a
            // pixel there, so ink beyond the region cannot leak into the result.
            const bool in =
                rx >= sr.xOffset && rx < sr.xOffset + sr.width && ry >= sr.yOffset && ry < sr.yOffset + sr.height;
            if (in)
                PutBit(d, dr.xOffset + t, dr.yOffset + i, GetBit(s, static_cast<int>(rx), static_cast<int>(ry)));
            else if (fill >= 0)
                PutBit(d, dr.xOffset + t, dr.yOffset + i, fill != 0);
        }
    }
}

// Turned text-like pages, dirty and clean, of odd widths, by both signs of
// small angles (the run path) and of steep ones, about whole and fractional
// centres, whole images and regions at any bit offset: every byte of the
// destination (padding and pixels outside the region included) equals the
// per-pixel model's.
TEST(IplRotate, BitTurnsMatchPerPixelModelByteForByte) {
    struct Page {
        int w, h;
        double ink;  // share of set bits
    };
    const Page pages[] = {{1, 9, 0.5},     {63, 40, 0.5},    {64, 33, 0.02},    {65, 70, 0.3},     {517, 211, 0.5},
                          {700, 90, 0.05}, {1001, 300, 0.5}, {2479, 120, 0.01}, {2480, 3508, 0.08}};
    const double angles[] = {0.1, -0.1, 0.3, -0.45, 1.2, -1.2, 2.5, -3.94, 7, -7, 12.5, -30, 44, -59, 75, -120};
    std::mt19937 rng(11);
    int compared = 0;
    for (const Page& p : pages) {
        Img s = Bits(p.w, p.h);
        std::bernoulli_distribution inked(p.ink);
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x)
                if (inked(rng) || (y % 23 < 4 && x % 5 != 0)) PutBit(s.get(), x, y, 1);  // specks and text lines
        // Marks a page of more than a million pixels, here just the 2480 by 3508 one. It is run in
        // variant 0 alone, to keep the pixel-by-pixel model affordable.
        const bool big = p.w * int64_t{p.h} > 1000000;
        for (double angle : angles) {
            if (big && std::fabs(angle) > 4) continue;  // one large page at deskew angles is enough
            for (int variant = 0; variant < (big ? 1 : 4); ++variant) {
                SCOPED_TRACE(std::to_string(p.w) + "x" + std::to_string(p.h) + " by " + std::to_string(angle) +
                             ", variant " + std::to_string(variant));
                IplROI sr{0, 0, 0, p.w, p.h}, dr = sr;
                // Variant 3 uses regions with different offsets and sizes in source and
                // destination. Narrow or low pages keep the whole image, because subtracting 17
                // from a width of 1 would give a negative region.
                if (variant == 3 && p.w > 20 && p.h > 8) {
                    sr = IplROI{0, 3, 2, p.w - 12, p.h - 5};
                    dr = IplROI{0, 9, 1, p.w - 17, p.h - 4};
                }
                const double cx = p.w / 2 + (variant == 1 ? 0.37 : 0), cy = p.h / 2 - (variant == 1 ? 0.81 : 0);
                double xs, ys;
                iplGetRotateShift(cx, cy, angle, &xs, &ys);
                if (variant == 2) xs += 17.25, ys -= 3.5;
                // Variant 0 fills uncovered pixels with ones and variant 2 with zeros; the other
                // two pass -1, which leaves them as they were.
                const int fill = variant == 0 ? 1 : (variant == 2 ? 0 : -1);
                Img got = Bits(p.w, p.h), want = Bits(p.w, p.h);
                RandomBits(got.get(), 5);
                // The expected image must start from the same noise as the tested one, since kept
                // pixels and padding are part of the comparison.
                std::memcpy(want->imageData, got->imageData, static_cast<size_t>(got->imageSize));
                // These are copies of the headers that share the pixels with s and got. Regions
                // can be set on them without changing the images the model works on.
                IplImage src = *s, dst = *got;
                src.roi = &sr;
                dst.roi = &dr;
                iplRotateFilled(&src, &dst, angle, xs, ys, IPL_INTER_NN, fill);
                ModelBitTurn(s.get(), sr, want.get(), dr, angle, xs, ys, fill);
                ASSERT_EQ(0, std::memcmp(got->imageData, want->imageData, static_cast<size_t>(got->imageSize)));
                ++compared;
            }
        }
    }
    // Eight smaller pages at 16 angles and four variants give 512 comparisons, and the large page
    // adds its eight angles of at most 4 degrees, 520 in all. The limit shows up a loop that skips
    // too much.
    EXPECT_GT(compared, 400);
}

TEST(IplRotate, BitsAreSampledNearestUnderEitherMode) {
    Img s = Bits(16, 16), d = Bits(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) PutBit(s.get(), x, y, 1);
    // The linear mode is asked for on purpose: 1-bit pixels have no values in between, so the
    // result has to be the same as for the nearest mode.
    iplRotate(s.get(), d.get(), 0, 0.25, 0, IPL_INTER_LINEAR);
    // x = 8 reads 7.75: nearest is column 8 (clear), though bilinear would give 3/4 ink.
    EXPECT_EQ(GetBit(d.get(), 8, 5), 0);
    EXPECT_EQ(GetBit(d.get(), 7, 5), 1);
}

TEST(IplRotate, LinearBlendsNeighboursAndClampsAtEdges) {
    Img s = Gray(4, 2), d = Gray(4, 2, 9);
    const uint8_t r0[4] = {0, 100, 200, 40};
    std::memcpy(s->Row(0), r0, 4);
    std::memcpy(s->Row(1), r0, 4);
    // A quarter is exact in eight-bit fractions, so the expected values carry no error from the
    // weights: 0.75 between 0 and 100 is exactly 75.
    iplRotate(s.get(), d.get(), 0, 0.25, 0, IPL_INTER_LINEAR);  // x reads x - 0.25
    EXPECT_EQ(d->Row(0)[0], 0);                                 // -0.25: clamped onto column 0
    EXPECT_EQ(d->Row(0)[1], 75);                                // 0.75
    EXPECT_EQ(d->Row(0)[2], 175);                               // 1.75
    EXPECT_EQ(d->Row(1)[3], 80);                                // 2.75: 200 * 0.25 + 40 * 0.75
}

// ---- scaling ----------------------------------------------------------------------

TEST(IplResize, SuperSamplingAveragesCoveredArea) {
    Img s = Gray(4, 2), d = Gray(2, 1);
    const uint8_t r0[4] = {0, 100, 10, 10}, r1[4] = {200, 100, 30, 31};
    std::memcpy(s->Row(0), r0, 4);
    std::memcpy(s->Row(1), r1, 4);
    // The ratios are destination over source, 2/4 across and 1/2 down, so each output pixel
    // averages a block of two by two. The first block is 0 + 100 + 200 + 100 = 400, a quarter of
    // which is 100.
    iplResize(s.get(), d.get(), 2, 4, 1, 2, IPL_INTER_SUPER);
    EXPECT_EQ(d->Row(0)[0], 100);
    EXPECT_EQ(d->Row(0)[1], 20);  // 81/4 = 20.25
    // 3 -> 2: the middle pixel is split between both outputs.
    Img t = Gray(3, 1), e = Gray(2, 1);
    const uint8_t tr[3] = {0, 90, 180};
    std::memcpy(t->Row(0), tr, 3);
    iplResize(t.get(), e.get(), 2, 3, 1, 1, IPL_INTER_SUPER);
    EXPECT_EQ(e->Row(0)[0], 30);   // (0 + 0.5*90) / 1.5
    EXPECT_EQ(e->Row(0)[1], 150);  // (0.5*90 + 180) / 1.5
}

TEST(IplResize, CubicKeepsFlatAreasAndNearestDuplicates) {
    Img s = Color(7, 5), d = Color(11, 9);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            uint8_t* p = s->Row(y) + 3 * x;
            p[0] = 40, p[1] = 140, p[2] = 240;
        }
    // Cubic weights can be negative, but on a flat image they must still add up to one in each
    // channel, at the borders too. Three different levels also reveal samples taken from the wrong
    // channel.
    iplResize(s.get(), d.get(), 11, 7, 9, 5, IPL_INTER_CUBIC);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 11; ++x) {
            const uint8_t* p = d->Row(y) + 3 * x;
            ASSERT_EQ(p[0], 40);
            ASSERT_EQ(p[1], 140);
            ASSERT_EQ(p[2], 240);
        }
    Img g = Gray(2, 1), big = Gray(4, 1);
    g->Row(0)[0] = 1;
    g->Row(0)[1] = 2;
    iplResize(g.get(), big.get(), 4, 2, 1, 1, IPL_INTER_NN);
    EXPECT_EQ(std::vector<int>(big->Row(0), big->Row(0) + 4), (std::vector<int>{1, 1, 2, 2}));
}

TEST(IplResize, BitsGoThroughGreyAndRegionPlacesOutput) {
    Img s = Bits(8, 2), d = Bits(12, 3);
    s->Row(0)[0] = s->Row(1)[0] = 0xF0;
    IplROI r{0, 3, 1, 4, 1};
    d->roi = &r;
    // Halving the eight columns turns four set and four clear bits into two of each. They land in
    // columns 3 to 6, so just columns 3 and 4 are set: 0x10 + 0x08 = 0x18.
    iplResize(s.get(), d.get(), 4, 8, 1, 2, IPL_INTER_SUPER);
    d->roi = nullptr;
    // Columns 3..6 of row 1 get 1,1,0,0; nothing else changes.
    EXPECT_EQ(d->Row(1)[0], 0x18);
    EXPECT_EQ(d->Row(1)[1], 0x00);
    EXPECT_EQ(d->Row(0)[0], 0x00);
}

// 1-bit sources take their own summing path (only set bits add): on any
// region offset and in every mode it gives the bytes the 0/255 grey copy of
// the same bits gives.
TEST(IplResize, BitsScaleExactlyLikeTheirGreyCopy) {
    std::mt19937 rng(5);
    Img s = Bits(301, 157);
    // Combining two random bytes with a bitwise and leaves about a quarter of the bits set, so
    // there is more paper than ink. The padding gets noise too, which must not reach the result.
    for (int y = 0; y < s->height; ++y)
        for (int64_t i = 0; i < s->widthStep; ++i) s->Row(y)[i] = static_cast<uint8_t>(rng() & rng());
    for (const IplROI& region : {IplROI{0, 0, 0, 301, 157}, IplROI{0, 13, 7, 250, 140}}) {
        // The roi member takes a non-const pointer, hence the cast. It points at the loop's own
        // region and is cleared at the end of the pass.
        s->roi = const_cast<IplROI*>(&region);
        Img g = Gray(region.width, region.height);
        // The grey copy is exactly as large as the region, so it needs no roi of its own and gives
        // the scaler the same pixels without any bit offset.
        iplBitonalToGray(s.get(), g.get(), 0, 255);
        for (int mode : {IPL_INTER_SUPER, IPL_INTER_CUBIC, IPL_INTER_LINEAR}) {
            for (const auto& [w, h] : {std::pair{37, 23}, std::pair{200, 120}, std::pair{260, 150}}) {
                Img fromBits = Gray(w, h), fromGrey = Gray(w, h);
                iplResize(s.get(), fromBits.get(), w, region.width, h, region.height, mode);
                iplResize(g.get(), fromGrey.get(), w, region.width, h, region.height, mode);
                EXPECT_EQ(
                    0, std::memcmp(fromBits->imageData, fromGrey->imageData, static_cast<size_t>(fromGrey->imageSize)))
                    << mode << " " << w << "x" << h << " at x " << region.xOffset;
            }
        }
        s->roi = nullptr;
    }
}

// Scaling of 1-bit rows into grey by area (super-sampling) or linearly, as
// its bytes are defined, one float sum at a time: per destination row, each
// source column sums, in tap order, 255 times the weights of the taps whose
// bit is set; per destination pixel, the weighted column sums are added in
// tap order, plus one half, truncated. Weights as the taps are made: a
// covered fraction (or linear share) in single precision, divided by the
// double total.
struct ModelTaps {
    std::vector<std::vector<int>> index;
    std::vector<std::vector<float>> weight;
};
ModelTaps ModelScaleTaps(int srcLen, int dstLen, double scale, int mode) {
    ModelTaps t;
    auto clampIdx = [srcLen](int i) { return std::clamp(i, 0, srcLen - 1); };
    for (int i = 0; i < dstLen; ++i) {
        std::vector<int> idx;
        std::vector<float> w;
        if (mode == IPL_INTER_LINEAR) {
            // Pixel centres lie at halves. Going from 4 pixels to 2, destination 0 has its centre
            // at 0.5 / 0.5 - 0.5 = 0.5, midway between source pixels 0 and 1.
            const double centre = (i + 0.5) / scale - 0.5;
            const int x0 = static_cast<int>(std::floor(centre));
            const float f = static_cast<float>(centre - x0);
            // Near the borders both taps may fall on the same edge pixel; they stay two separate
            // entries whose weights still add up to one.
            idx = {clampIdx(x0), clampIdx(x0 + 1)};
            w = {1.0f - f, f};
        } else {
            // The destination pixel covers the source from lo to hi. Going from 3 to 2, pixel 0
            // covers 0 to 1.5: all of source 0 and half of source 1, giving weights of 2/3 and
            // 1/3.
            const double lo = i / scale, hi = (i + 1) / scale;
            double total = 0;
            for (int x = static_cast<int>(std::floor(lo)); x < static_cast<int>(std::ceil(hi)); ++x) {
                const double cover = std::fmin(hi, x + 1.0) - std::fmax(lo, static_cast<double>(x));
                // Rounding in the divisions can push an end just past a whole number and create a
                // sliver of a source pixel. Such slivers are dropped and do not enter the total
                // either.
                if (cover <= 1e-12) continue;
                idx.push_back(clampIdx(x));
                w.push_back(static_cast<float>(cover));
                total += cover;
            }
            // The covers are already in single precision when they are divided by the double
            // total. Narrowing at another point could change the last bit of a weight and with it
            // a byte of the result.
            for (float& v : w) v = static_cast<float>(v / total);
        }
        t.index.push_back(idx);
        t.weight.push_back(w);
    }
    return t;
}

// Sums down the columns first and then across the row, for one destination row at a time.
// Floating-point addition depends on its order, so swapping the two passes or the taps could give
// other bytes.
void ModelBitsToGrey(const IplImage* s, IplImage* d, int mode) {
    const ModelTaps tx = ModelScaleTaps(s->width, d->width, static_cast<double>(d->width) / s->width, mode);
    const ModelTaps ty = ModelScaleTaps(s->height, d->height, static_cast<double>(d->height) / s->height, mode);
    std::vector<float> column(static_cast<size_t>(s->width));
    for (int j = 0; j < d->height; ++j) {
        for (int c = 0; c < s->width; ++c) {
            float sum = 0.0f;
            for (size_t k = 0; k < ty.index[j].size(); ++k)
                if (GetBit(s, c, ty.index[j][k])) sum += ty.weight[j][k] * 255.0f;
            column[static_cast<size_t>(c)] = sum;
        }
        for (int i = 0; i < d->width; ++i) {
            float v = 0.0f;
            for (size_t k = 0; k < tx.index[i].size(); ++k)
                v += tx.weight[i][k] * column[static_cast<size_t>(tx.index[i][k])];
            const float r = v + 0.5f;
            // The value is held between 0 and 255 before it is stored, since weights that add up
            // to slightly more than one could push a full pixel past the top.
            d->Row(j)[i] = static_cast<uint8_t>(r <= 0 ? 0 : (r >= 255 ? 255 : static_cast<int>(r)));
        }
    }
}

// Thumbnails of dirty and text-like 1-bit pages of many sizes (A4 at 300
// dpi among them) into many limits, by area and linearly: every byte equals
// the one-sum-at-a-time model's.
TEST(IplResize, BitsToGreyMatchTheSumByteForByte) {
    std::mt19937 rng(17);
    struct Case {
        int w, h, tw, th;
        double ink;
        int mode;
    };
    const Case cases[] = {{2480, 3508, 141, 200, 0.03, IPL_INTER_SUPER},
                          {2480, 3508, 70, 100, 0.5, IPL_INTER_SUPER},
                          {1701, 2339, 145, 200, 0.1, IPL_INTER_SUPER},
                          {333, 97, 41, 12, 0.5, IPL_INTER_SUPER},
                          {64, 64, 63, 9, 0.3, IPL_INTER_SUPER},
                          {9, 300, 1, 100, 0.5, IPL_INTER_SUPER},
                          {1000, 10, 200, 2, 0.05, IPL_INTER_SUPER},
                          {517, 211, 400, 150, 0.5, IPL_INTER_LINEAR},
                          {2480, 3508, 2000, 2829, 0.02, IPL_INTER_LINEAR},
                          {77, 33, 13, 31, 0.4, IPL_INTER_SUPER},
                          {2480, 3508, 14, 20, 0.05, IPL_INTER_SUPER}};  // over 64 rows a pixel
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " to " + std::to_string(c.tw) + "x" +
                     std::to_string(c.th));
        Img s = Bits(c.w, c.h);
        std::bernoulli_distribution inked(c.ink);
        // Adds regular bars to the random specks: 12 rows of each 41 and 4 columns of each 7 are
        // inked. The pages thus have dense stretches and empty ones besides noise.
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                if (inked(rng) || (y % 41 < 12 && x % 7 < 4)) PutBit(s.get(), x, y, 1);  // specks and text lines
        Img got = Gray(c.tw, c.th), want = Gray(c.tw, c.th);
        iplResize(s.get(), got.get(), c.tw, c.w, c.th, c.h, c.mode);
        ModelBitsToGrey(s.get(), want.get(), c.mode);
        // Compares whole buffers. Both images were created with zeros, so the padding has to match
        // as well.
        ASSERT_EQ(0, std::memcmp(got->imageData, want->imageData, static_cast<size_t>(want->imageSize)));
    }
}

// ---- wide loops ----------------------------------------------------------------------

// The row kernels against their one-line definitions, on lengths that leave
// every tail, at every level that has a meaning of its own.
TEST(Simd, RowKernelsMatchTheirDefinitions) {
    std::mt19937 rng(9);
    std::vector<uint8_t> bytes(4 * (255 * 16 + 5));  // four bytes for each pixel of the longest row
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
    for (int64_t n : {0, 1, 7, 8, 15, 16, 31, 32, 33, 255 * 16 + 5, 1000}) {
        // The levels reach past the range of a byte on purpose: nothing is below -3 or 0, and
        // everything is below 256 and 999.
        for (int level : {-3, 0, 1, 2, 127, 128, 200, 255, 256, 999}) {
            int64_t below = 0;
            for (int64_t i = 0; i < n; ++i) below += bytes[i] < level;
            ASSERT_EQ(simd::CountBelow(bytes.data(), n, level), below) << n << " " << level;
            if (level >= 1 && level <= 255) {
                // Column marks start anywhere, 254 and 255 among them (saturating).
                std::vector<uint8_t> cols(static_cast<size_t>(n) + 1), want;
                for (size_t i = 0; i < cols.size(); ++i)
                    cols[i] = static_cast<uint8_t>(i * 37 % 7 == 0 ? 254 + i % 2 : i);
                want = cols;
                // A mark that has reached 255 stays there instead of wrapping to 0, yet its pixel
                // still counts in the returned total.
                for (int64_t i = 0; i < n; ++i)
                    if (bytes[i] < level && want[i] != 255) ++want[i];
                ASSERT_EQ(simd::CountBelowByColumn(bytes.data(), n, level, cols.data()), below) << n << " " << level;
                ASSERT_EQ(cols, want) << n << " " << level;
            }
            // Packing writes full bytes, so the length is cut to a multiple of eight; 33 becomes
            // 32. The extra 0x5A byte at the end must survive.
            const int64_t whole = n & ~7;
            std::vector<uint8_t> packed(static_cast<size_t>(whole / 8) + 1, 0x5A), expected(packed);
            for (int64_t i = 0; i < whole; ++i)
                expected[i / 8] = static_cast<uint8_t>((expected[i / 8] & ~(0x80 >> i % 8)) |
                                                       ((bytes[i] >= level ? 0x80 : 0) >> i % 8));
            simd::PackAtLeast(bytes.data(), whole, level, packed.data());
            ASSERT_EQ(packed, expected) << n << " " << level;
        }
        for (uint8_t flip : {0x00, 0xFF}) {
            int64_t bits = 0;
            // Flipping with 0xFF turns clear bits into set ones, so the same routine counts either
            // the ones or the zeros.
            for (int64_t i = 0; i < n; ++i) bits += __builtin_popcount(static_cast<uint8_t>(bytes[i] ^ flip));
            ASSERT_EQ(simd::CountBits(bytes.data(), n, flip), bits) << n;
        }
        {
            std::vector<uint16_t> acc(static_cast<size_t>(n) + 1), want;
            // Start values stay below 1500 and a triple adds at most 765, so the 16-bit sums
            // cannot overflow here.
            for (size_t i = 0; i < acc.size(); ++i) acc[i] = static_cast<uint16_t>(i * 97 % 1500);
            want = acc;
            for (int64_t x = 0; x < n; ++x)
                want[x] = static_cast<uint16_t>(want[x] + bytes[3 * x] + bytes[3 * x + 1] + bytes[3 * x + 2]);
            simd::AddTriples(bytes.data(), acc.data(), n);
            ASSERT_EQ(acc, want) << n;
        }
        // The step is the distance between pixels in bytes. With 4 the fourth byte is passed over
        // and must not affect the result.
        for (int step : {3, 4}) {
            std::vector<uint8_t> grey(static_cast<size_t>(n) + 1), ink(static_cast<size_t>(n) + 1);
            simd::GreyRow(bytes.data(), step, grey.data(), n);
            simd::InkRow(bytes.data(), step, ink.data(), n);
            for (int64_t x = 0; x < n; ++x) {
                const uint8_t* p = bytes.data() + step * x;
                ASSERT_EQ(grey[x], (29 * p[0] + 150 * p[1] + 77 * p[2] + 128) >> 8) << n << " " << x;
                // Each channel is divided before the sum, so the remainders are lost separately.
                // White gives 63 + 127 + 63 = 253, and its ink value is therefore 2, not 0; black
                // gives 255.
                ASSERT_EQ(ink[x], ((p[2] / 4 + p[1] / 2 + p[0] / 4) ^ 255)) << n << " " << x;
            }
        }
    }
}

TEST(Simd, ByteCounterCountsEveryValue) {
    std::mt19937 rng(3);
    std::vector<uint8_t> bytes(10007);
    // Makes 255 far more frequent than the other values, as on a mostly white page, while the odd
    // length leaves a tail behind any wide loop.
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng() % 7 == 0 ? 255 : rng());
    uint64_t expected[256] = {}, got[256] = {};
    for (int pass = 0; pass < 3; ++pass)
        for (uint8_t b : bytes) ++expected[b];
    simd::ByteCounter counter;
    // The three passes pile up in the counter before a single fold, so the counts must carry over
    // from one call to the next.
    for (int pass = 0; pass < 3; ++pass) counter.Add(bytes.data(), static_cast<int64_t>(bytes.size()));
    counter.FoldInto(got);
    EXPECT_TRUE(std::equal(std::begin(got), std::end(got), std::begin(expected)));
}

// ---- filters ----------------------------------------------------------------------

TEST(IplFilter, GaussianOfImpulseIsBinomial) {
    Img s = Gray(5, 5), d = Gray(5, 5);
    s->Row(2)[2] = 255;
    iplFixedFilter(s.get(), d.get(), IPL_GAUSSIAN_3x3);
    EXPECT_EQ(d->Row(2)[2], 64);  // 255 * 4 / 16 = 63.75
    EXPECT_EQ(d->Row(2)[1], 32);  // 255 * 2 / 16 = 31.9
    EXPECT_EQ(d->Row(1)[1], 16);  // 255 / 16 = 15.9
    EXPECT_EQ(d->Row(0)[0], 0);
    iplFixedFilter(s.get(), d.get(), IPL_GAUSSIAN_5x5);
    EXPECT_EQ(d->Row(2)[2], 36);  // 255 * 36 / 256 = 35.9
    EXPECT_EQ(d->Row(0)[0], 1);   // 255 / 256
    // Flat image stays flat at the borders (edges repeated).
    Img f = Gray(4, 3, 90);
    // Source and destination are the same image, so the filter must not read samples that it has
    // already replaced.
    iplFixedFilter(f.get(), f.get(), IPL_GAUSSIAN_5x5);
    EXPECT_EQ(f->Row(0)[0], 90);
    EXPECT_EQ(f->Row(2)[3], 90);
}

TEST(IplFilter, MaxAndMinWindowsAnchoredAndClipped) {
    Img s = Gray(5, 1), d = Gray(5, 1);
    const uint8_t v[5] = {9, 1, 5, 3, 7};
    std::memcpy(s->Row(0), v, 5);
    // The last two numbers are the anchor, the place of the pixel inside its window. Anchor 1 in a
    // window of 3 centres it; anchor 0 below makes the window start at the pixel. Parts beyond the
    // row are left out.
    iplMaxFilter(s.get(), d.get(), 3, 1, 1, 0);  // window x-1..x+1
    EXPECT_EQ(std::vector<int>(d->Row(0), d->Row(0) + 5), (std::vector<int>{9, 9, 5, 7, 7}));
    iplMinFilter(s.get(), d.get(), 2, 1, 0, 0);  // window x..x+1
    EXPECT_EQ(std::vector<int>(d->Row(0), d->Row(0) + 5), (std::vector<int>{1, 1, 3, 3, 7}));
    Img col = Gray(1, 4);
    const uint8_t c[4] = {0, 200, 0, 0};
    for (int y = 0; y < 4; ++y) col->Row(y)[0] = c[y];
    iplMaxFilter(col.get(), col.get(), 1, 2, 0, 1);  // rows y-1..y, in place
    EXPECT_EQ(col->Row(0)[0], 0);
    EXPECT_EQ(col->Row(1)[0], 200);
    EXPECT_EQ(col->Row(2)[0], 200);
    EXPECT_EQ(col->Row(3)[0], 0);
}

// The filters against their definitions, sample by sample, on noise: images
// of 1, 3 and 4 samples, windows from 1 up to wider than the region, any
// anchor (windows partly or wholly off the region), regions and in place.
struct FilterCase {
    int ns, w, h;
    IplROI roi;  // width 0: no region
    bool inPlace;
};
const FilterCase kFilterCases[] = {
    {1, 37, 23, {}, false},
    {1, 37, 23, {}, true},
    {3, 19, 11, {}, false},
    {4, 9, 14, {}, true},
    {1, 40, 30, {0, 5, 3, 29, 21}, false},
    {3, 21, 17, {0, 2, 4, 15, 9}, true},
    {1, 1, 1, {}, false},
    {1, 2, 9, {}, true},
};

// Takes the top byte of a linear congruential generator, whose low bits repeat after short
// periods. The seed is passed by value, so the caller has to advance its own to get different
// noise.
Img Noise(const FilterCase& c, uint32_t seed) {
    Img img(CreateImage(c.ns == 1 ? 1 : 3, c.ns == 4 ? 1 : 0, 8, c.w, c.h, 0));
    for (int y = 0; y < c.h; ++y)
        for (int64_t i = 0; i < img->widthStep; ++i) {
            seed = seed * 1664525u + 1013904223u;
            img->Row(y)[i] = static_cast<uint8_t>(seed >> 24);
        }
    return img;
}

/// Sample c of pixel (x, y) of the region of `img` (copied before filtering).
struct Samples {
    Samples(const IplImage* img, IplRect r) : r(r), ns(img->SamplesPerPixel()) {
        for (int y = 0; y < r.height; ++y) {
            const uint8_t* row = img->Row(r.y + y) + static_cast<int64_t>(r.x) * ns;
            v.insert(v.end(), row, row + static_cast<int64_t>(r.width) * ns);
        }
    }
    // The coordinates count from the corner of the region and are not checked, so the
    // expected-value functions have to clamp or clip them first.
    int at(int x, int y, int c) const { return v[(static_cast<size_t>(y) * r.width + x) * ns + c]; }
    IplRect r;
    int ns;
    std::vector<uint8_t> v;
};

// Runs the filter over each case and compares each sample of the output. Inside the region it asks
// the expected function, which sees a copy taken before filtering; outside, the old value must
// remain. The copy is what makes the in-place cases checkable.
void CheckFilterCases(const std::function<void(const IplImage*, IplImage*)>& filter,
                      const std::function<int(const Samples&, int, int, int)>& expected) {
    uint32_t seed = 1;
    for (const FilterCase& c : kFilterCases) {
        SCOPED_TRACE(std::to_string(c.ns) + " samples " + std::to_string(c.w) + "x" + std::to_string(c.h) +
                     (c.inPlace ? " in place" : ""));
        Img src = Noise(c, ++seed);
        // Gives the destination other noise than the source, so samples that were never written
        // cannot pass as results.
        Img dst = c.inPlace ? nullptr : Noise(c, ++seed);
        IplImage* out = c.inPlace ? src.get() : dst.get();
        IplROI roi = c.roi;
        if (roi.width > 0) src->roi = out->roi = &roi;
        const IplRect r = RegionOf(src.get());
        const Samples before(src.get(), r);
        const std::vector<uint8_t> whole(out->imageData, out->imageData + out->imageSize);
        filter(src.get(), out);
        src->roi = out->roi = nullptr;
        const int ns = c.ns;
        int wrong = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                for (int k = 0; k < ns; ++k) {
                    const bool inside = x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
                    const int64_t at = y * out->widthStep + static_cast<int64_t>(x) * ns + k;
                    const int want = inside ? expected(before, x - r.x, y - r.y, k) : whole[at];
                    // The counter rises just on a mismatch, and the first three are reported in
                    // detail. The final check still gives the full number without flooding the
                    // log.
                    if (out->imageData[at] != want && ++wrong < 4)
                        ADD_FAILURE() << "x " << x << " y " << y << " sample " << k << ": " << int{out->imageData[at]}
                                      << " not " << want;
                }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(IplFilter, GaussiansMatchTheirDefinition) {
    for (int filter : {IPL_GAUSSIAN_3x3, IPL_GAUSSIAN_5x5}) {
        static const int k3[] = {1, 2, 1}, k5[] = {1, 4, 6, 4, 1};
        const int* kern = filter == IPL_GAUSSIAN_3x3 ? k3 : k5;
        // The shift matches the sum of the two-way kernel: 4 * 4 = 16 needs 4 bits and 16 * 16 =
        // 256 needs 8.
        const int radius = filter == IPL_GAUSSIAN_3x3 ? 1 : 2, shift = filter == IPL_GAUSSIAN_3x3 ? 4 : 8;
        CheckFilterCases([filter](const IplImage* s, IplImage* d) { iplFixedFilter(s, d, filter); },
                         [&](const Samples& v, int x, int y, int c) {
                             int sum = 0;
                             for (int j = -radius; j <= radius; ++j)
                                 for (int i = -radius; i <= radius; ++i)
                                     sum += kern[i + radius] * kern[j + radius] *
                                            v.at(std::clamp(x + i, 0, v.r.width - 1),
                                                 std::clamp(y + j, 0, v.r.height - 1), c);
                             // Adds half the divisor before shifting. An impulse of 255 under the
                             // centre of the small kernel gives 1020 + 8 = 1028, and 1028 / 16
                             // truncates to 64.
                             return (sum + (1 << (shift - 1))) >> shift;
                         });
    }
}

TEST(IplFilter, MaxAndMinMatchTheirDefinitionForSmallAndLargeWindows) {
    // Columns, rows and anchor. The anchors -2, 50 and 70 lie outside their windows: 45 columns
    // with anchor 50 reach from x - 50 to x - 6, so the first six columns have no window at all in
    // that direction.
    const int windows[][4] = {{1, 1, 0, 0},  {3, 1, 1, 0},   {2, 5, 0, 4},    {7, 6, 3, 2},
                              {16, 9, 0, 0}, {45, 3, 50, 1}, {3, 40, -2, 39}, {60, 60, 20, 70}};
    for (const auto& win : windows) {
        const int cols = win[0], rows = win[1], ax = win[2], ay = win[3];
        SCOPED_TRACE(std::to_string(cols) + "x" + std::to_string(rows) + " anchor " + std::to_string(ax) + "," +
                     std::to_string(ay));
        for (bool max : {true, false}) {
            CheckFilterCases(
                [&](const IplImage* s, IplImage* d) {
                    if (max)
                        iplMaxFilter(s, d, cols, rows, ax, ay);
                    else
                        iplMinFilter(s, d, cols, rows, ax, ay);
                },
                [&](const Samples& v, int x, int y, int c) {
                    // Clipped window; a window wholly off the region keeps the
                    // sample, each way on its own.
                    const int x0 = std::max(0, x - ax), x1 = std::min(v.r.width - 1, x - ax + cols - 1);
                    const int y0 = std::max(0, y - ay), y1 = std::min(v.r.height - 1, y - ay + rows - 1);
                    // An empty range shrinks to the pixel's own coordinate. At x 3 with 45 columns
                    // and anchor 50 the range would run from 0 to -3, so column 3 alone is used,
                    // while the rows are still handled as usual.
                    const int xa = x0 > x1 ? x : x0, xb = x0 > x1 ? x : x1;
                    const int ya = y0 > y1 ? y : y0, yb = y0 > y1 ? y : y1;
                    int best = max ? 0 : 255;
                    for (int yy = ya; yy <= yb; ++yy)
                        for (int xx = xa; xx <= xb; ++xx)
                            best = max ? std::max(best, v.at(xx, yy, c)) : std::min(best, v.at(xx, yy, c));
                    return best;
                });
        }
    }
}

// ---- bridge -----------------------------------------------------------------------

TEST(Bridge, GreyCopyIsBlackInkOnWhiteForEitherPalette) {
    for (Polarity p : {Polarity::BlackZero, Polarity::WhiteZero}) {
        PageHolder page(MakePage(1, 10, 2, p));
        testing::SetPixel(page, 3, 1, 1);
        DibInput in(page);
        ASSERT_TRUE(in.ok());
        Img g(ToGrayImage(in.ipl(), nullptr, in.dib()));
        // Here ink is the grey expected for a stored 1 and paper that for a stored 0. With black
        // at entry 0 the one set pixel is therefore the white one.
        const uint8_t ink = p == Polarity::BlackZero ? 255 : 0, paper = 255 - ink;
        EXPECT_EQ(g->Row(1)[3], ink);
        EXPECT_EQ(g->Row(1)[2], paper);
        // The background comes as a fill byte of stored values: 255 sets each bit where entry 1 is
        // white, and 0 clears them where entry 0 is.
        EXPECT_EQ(PageBackground(in.dib()), p == Polarity::BlackZero ? 255 : 0);
    }
}

TEST(Bridge, WorkingCopiesOfRegions) {
    PageHolder page(MakePage(24, 6, 4));
    testing::SetPixel(page, 2, 1, 0x0000FF);  // blue
    DibInput in(page);
    IplROI r{0, 2, 1, 3, 2};
    // The region starts at (2, 1), so the blue pixel becomes the first of the copy. Its grey is
    // 29, the weight of blue alone.
    Img g(ToGrayImage(in.ipl(), &r, in.dib()));
    ASSERT_EQ(g->width, 3);
    EXPECT_EQ(g->Row(0)[0], 29);
    Img c(ToColorImage(in.ipl(), &r, in.dib(), 32));
    EXPECT_EQ(c->alphaChannel, 1);
    EXPECT_EQ(c->Row(0)[0], 255);
    Img b(ToBinaryImage(in.ipl(), &r, in.dib(), 20));
    EXPECT_EQ(b->depth, 1);
    // Three pixels are valid in this row, so the mask drops the other five bits, whose content is
    // not part of the test.
    EXPECT_EQ(b->Row(0)[0] & 0xE0, 0x80);  // 29 >= 20; the rest is 0

    PageHolder grey(MakePage(8, 3, 1));
    testing::SetPixel(grey, 1, 0, 77);
    DibInput gi(grey);
    Img col(ToColorImage(gi.ipl(), nullptr, gi.dib(), 24));
    // Pixel 1 occupies bytes 3 to 5, and a grey value has to appear in each of its colour samples.
    EXPECT_EQ(col->Row(0)[3], 77);
    EXPECT_EQ(col->Row(0)[5], 77);
}

TEST(Bridge, PageRectsAreClippedAndNormalised) {
    IplROI r;
    // The rectangle is left, top, right, bottom with rows counted from the top, while the region
    // counts them from the bottom. Bottom 4 on a page of height 8 therefore becomes offset 4.
    ASSERT_TRUE(PageRectToRegion({2, 1, 5, 4}, 10, 8, &r));
    EXPECT_EQ(r.xOffset, 2);
    EXPECT_EQ(r.yOffset, 4);  // 8 - 4
    EXPECT_EQ(r.width, 3);
    EXPECT_EQ(r.height, 3);
    ASSERT_TRUE(PageRectToRegion({-5, -5, 3, 100}, 10, 8, &r));
    EXPECT_EQ(r.xOffset, 0);
    EXPECT_EQ(r.yOffset, 0);
    EXPECT_EQ(r.width, 3);
    EXPECT_EQ(r.height, 8);
    ASSERT_TRUE(PageRectToRegion({5, 4, 2, 1}, 10, 8, &r));  // inverted
    EXPECT_EQ(r.width, 3);
    EXPECT_EQ(r.yOffset, 4);
    // A rectangle wholly beside the page and one of zero width leave nothing after clipping, and
    // the call reports this by returning false.
    EXPECT_FALSE(PageRectToRegion({20, 0, 30, 5}, 10, 8, &r));
    EXPECT_FALSE(PageRectToRegion({3, 3, 3, 5}, 10, 8, &r));
}

TEST(Bridge, MalformedHeadersAndOtherDepthsGiveNoView) {
    PageHolder good(MakePage(1, 30, 9));
    // Each broken copy derives from the one good page, so its refusal comes from the spoilt part.
    for (const testing::Spoil& s : testing::MalformedPages()) {
        PageHolder bad(testing::SpoiltCopy(good, s));
        DibInput in(bad);
        EXPECT_FALSE(in.ok()) << s.name;
    }
    for (int bits : {4, 16}) {
        PageHolder page(MakePage(bits, 9, 7));
        EXPECT_FALSE(DibInput(page).ok()) << bits;
    }
    DibInput dead(nullptr);
    EXPECT_FALSE(dead.ok());
}

// A canvas made zeroed and filled around the placed page holds every byte a
// canvas filled whole holds (padding and the unused bits of 1-bit rows too).
TEST(Bridge, FillAroundRegionMatchesAWholeFill) {
    // Covers a block in the middle, the whole 17 by 11 page, its last pixel, an empty rectangle
    // and one that overhangs on each side.
    const IplRect placements[] = {{3, 2, 9, 5}, {0, 0, 17, 11}, {16, 10, 1, 1}, {5, 4, 0, 0}, {-4, -3, 30, 30}};
    for (int bits : {1, 8, 24, 32}) {
        PageHolder page(MakePage(bits, 17, 11));
        DibInput in(page);
        ASSERT_TRUE(in.ok());
        for (int fill : {255, 100, 0}) {
            for (const IplRect& r : placements) {
                SCOPED_TRACE(std::to_string(bits) + "-bit fill " + std::to_string(fill) + " at " + std::to_string(r.x) +
                             "," + std::to_string(r.y));
                ResultDib whole = ResultDib::Resized(in.dib(), 17, 11, fill);
                ResultDib around = ResultDib::Resized(in.dib(), 17, 11, 0);
                ASSERT_TRUE(whole.ok() && around.ok());
                FillAroundRegion(around.ipl(), r, fill);
                // Works out the visible part of the placement by hand. For the overhanging one
                // this is 0, 0, 17, 11, and nothing of the canvas is left to fill.
                const IplRect clipped{std::max(r.x, 0), std::max(r.y, 0),
                                      std::min(r.x + r.width, 17) - std::max(r.x, 0),
                                      std::min(r.y + r.height, 11) - std::max(r.y, 0)};
                for (IplImage* img : {whole.ipl(), around.ipl()}) {
                    if (clipped.width <= 0 || clipped.height <= 0) continue;
                    IplROI roi{0, clipped.x, clipped.y, clipped.width, clipped.height};
                    img->roi = &roi;
                    // The two canvases may differ inside the region, one filled and the other
                    // still zero. Writing the same value there in both leaves the surroundings as
                    // the thing compared. For an empty region this is skipped, and the fill must
                    // have covered the whole canvas.
                    iplSet(img, 77);  // the page that lands there
                    img->roi = nullptr;
                }
                PageHolder a(whole.release()), b(around.release());
                EXPECT_EQ(testing::Bytes(a), testing::Bytes(b));
            }
        }
    }
}

TEST(Bridge, ResultRulesForSizesAndDepths) {
    testing::PageSpec spec;
    spec.bitCount = 1;
    spec.width = 9;
    spec.height = 3;
    spec.sizeImage = 0;
    spec.slack = 6;
    PageHolder page(MakePage(spec));
    DibInput in(page);
    PageHolder r1(ResultDib::SameSize(in, 1).release());
    // A result of the same size keeps the block size of its source, the 6 bytes of slack included,
    // and also the zero in biSizeImage.
    EXPECT_EQ(GlobalSize(r1), GlobalSize(page));
    EXPECT_EQ(testing::Header(r1).biSizeImage, 0u);
    EXPECT_EQ(testing::GetPixel(r1, 8, 2), 1u);
    PageHolder r2(ResultDib::Resized(in.dib(), 33, 2, 0).release());
    // 33 bits round up to 8 bytes a row, as rows end on four-byte boundaries. The block is the
    // 40-byte header, two palette entries of 4 bytes and two rows, 64 bytes without any slack.
    EXPECT_EQ(GlobalSize(r2), 40u + 8 + 8 * 2);
    EXPECT_EQ(testing::Header(r2).biSizeImage, 16u);
    EXPECT_EQ(testing::Header(r2).biWidth, 33);
    EXPECT_EQ(testing::Header(r2).biXPelsPerMeter, 11811);
    RGBQUAD pal[256] = {};
    PageHolder r3(ResultDib::WithDepth(in.dib(), 5, 2, 8, pal, 256, 3).release());
    // Five bytes a row are padded to 8, and the palette of 256 entries takes 1024 bytes.
    EXPECT_EQ(GlobalSize(r3), 40u + 1024 + 8 * 2);
    EXPECT_EQ(testing::Header(r3).biBitCount, 8);
    EXPECT_EQ(testing::Header(r3).biClrUsed, 256u);
    EXPECT_EQ(testing::GetPixel(r3, 4, 1), 3u);
}

TEST(Bridge, RoundingAndRects) {
    // Halves round away from zero on both sides; adding 0.5 and taking the floor would turn -2.5
    // into -2.
    EXPECT_EQ(RoundToInt64(2.5), 3);
    EXPECT_EQ(RoundToInt64(-2.5), -3);
    EXPECT_EQ(RoundToInt64(-2.4), -2);
    // Takes a corner and a size, so right is 1 + 3 and bottom is 2 + 4.
    const PageRect r = MakeRect(1, 2, 3, 4);
    EXPECT_EQ(r.right, 4);
    EXPECT_EQ(r.bottom, 6);
}

}  // namespace
}  // namespace lumenar
