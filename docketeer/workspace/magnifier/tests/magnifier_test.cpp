#include <gtest/gtest.h>

#include <cmath>

#include "docketeer/workspace/magnifier/angle_rules.h"
#include "docketeer/workspace/magnifier/magnifier_geometry.h"

namespace docketeer::magnifier {
namespace {

TEST(SetAngle, TypedTextFoldsRoundsAndMovesTheTrackBar) {
    struct Case {
        const char* text;
        int position;
        const char* replaced;  // null: the typed text stays
    } cases[] = {
        {"725", 50, nullptr},
        {"-180", -1800, nullptr},
        {"1.25", 12, "1.2"},
        {"1.35", 14, "1.4"},
        {"190", 100, nullptr},
        {"-200", -200, nullptr},
        {"360", 1800, nullptr},
        {" 12.3 ", 123, nullptr},
        {"1e10", 1000, nullptr},
        {"0.04", 0, "0"},
        // Large values fold exactly: 2^100 is 16 more than a multiple of 180.
        {"1267650600228229401496703205376", 160, nullptr},
        {"-1267650600228229401496703205376", -160, nullptr},
        {"-360", -1800, nullptr},
    };
    for (const Case& c : cases) {
        SetAngleRules rules;
        auto r = rules.EditChanged(c.text);
        ASSERT_TRUE(r) << c.text;
        EXPECT_EQ(r->position, c.position) << c.text;
        EXPECT_EQ(rules.Position(), c.position) << c.text;
        if (c.replaced)
            EXPECT_EQ(r->replaceText, std::optional<std::string>(c.replaced)) << c.text;
        else
            EXPECT_FALSE(r->replaceText) << c.text << " -> " << *r->replaceText;
    }
}

TEST(SetAngle, WhatIsNotAFiniteNumberChangesNothing) {
    SetAngleRules rules;
    rules.TrackBarChanged(55);
    for (const char* text : {"abc", "", "  ", "nan", "inf", "-inf", "1.2x", "1e99"}) {
        EXPECT_FALSE(rules.EditChanged(text)) << text;
        EXPECT_EQ(rules.Position(), 55);
    }
}

TEST(SetAngle, TrackBarTextAndArrowsAtTheEnds) {
    SetAngleRules rules;
    EXPECT_EQ(rules.TrackBarChanged(123), "12.3");
    EXPECT_EQ(rules.TrackBarChanged(-900), "-90");
    EXPECT_EQ(rules.TrackBarChanged(-5), "-0.5");
    EXPECT_EQ(rules.TrackBarChanged(0), "0");
    EXPECT_EQ(rules.Arrow(true), "0.1");
    rules.TrackBarChanged(1800);
    EXPECT_EQ(rules.Arrow(true), "180");
    rules.TrackBarChanged(-1800);
    EXPECT_EQ(rules.Arrow(false), "-180");
    EXPECT_DOUBLE_EQ(rules.AngleDeg(), -180.0);
}

TEST(SetAngle, FoldIsOneStep) {
    EXPECT_DOUBLE_EQ(FoldAngle(190), 10);
    EXPECT_DOUBLE_EQ(FoldAngle(-200), -20);
    EXPECT_DOUBLE_EQ(FoldAngle(725), 5);
    EXPECT_DOUBLE_EQ(FoldAngle(180), 180);
    double huge = FoldAngle(1e300);
    EXPECT_TRUE(huge >= -180 && huge <= 180);
    EXPECT_DOUBLE_EQ(FoldAngle(std::ldexp(1.0, 100)), 16);
    EXPECT_DOUBLE_EQ(FoldAngle(-std::ldexp(1.0, 100)), -16);
}

// The largest single-precision values fold exactly too, onto the track bar:
// the preview and the applied angle are the one angle of the track bar.
TEST(SetAngle, TheLargestNumbersFoldExactly) {
    struct Case {
        const char* text;
        int position;
    } cases[] = {
        {"-3e38", -1520},  // the float nearest 3e38 is 152 more than a multiple of 180
        {"3e38", 1520},
        {"3.4028235e38", 1800},  // the largest float is a multiple of 180
        {"-3.4028235e38", -1800},
    };
    for (const Case& c : cases) {
        SetAngleRules rules;
        auto r = rules.EditChanged(c.text);
        ASSERT_TRUE(r) << c.text;
        EXPECT_EQ(r->position, c.position) << c.text;
        EXPECT_DOUBLE_EQ(rules.AngleDeg(), c.position / 10.0) << c.text;
    }
}

TEST(Magnifier, ScaleFromResolutionWithTheThreeTimesFloor) {
    const Rect icon{0, 0, 102, 102};  // a 100-pixel picture inside
    struct Case {
        int w, h, dpi;
        double screenDpi;
        int thumbW, thumbH;
        double scale;
    } cases[] = {
        // A4 at 300 dpi on a 96-dpi screen: printed size is 0.32, above 3 x 71.
        {2480, 3508, 300, 96, 71, 100, 0.32},
        // A small page: printed size would be under three thumbnails.
        {600, 800, 300, 96, 75, 100, 3.0 * 75 / 600},
        // No resolution: 200 dpi.
        {2480, 3508, 0, 96, 71, 100, 96.0 / 200},
    };
    for (const Case& c : cases) {
        ZoomPlan p = PlanZoom(icon, c.w, c.h, c.dpi, c.screenDpi);
        EXPECT_EQ(p.thumbWidth, c.thumbW);
        EXPECT_EQ(p.thumbHeight, c.thumbH);
        EXPECT_DOUBLE_EQ(p.scale, c.scale);
        EXPECT_EQ(p.zoomWidth, std::lround(c.w * c.scale));
        EXPECT_GE(double(p.zoomWidth) / p.thumbWidth, 3.0 - 1e-9);
    }
}

TEST(Magnifier, BlitCentresOnThePointerAndClipsAtEdges) {
    const Rect icon{10, 10, 112, 112};
    ZoomPlan p = PlanZoom(icon, 2480, 3508, 300, 96);  // 71 x 100 inside, zoom 794 x 1123
    Rect area = PageArea(icon, p);
    EXPECT_EQ(area, (Rect{25, 11, 96, 111}));
    // Middle of the page: a full 236 x 236 picture.
    Blit mid = ThumbnailBlit(icon, p, p.zoomWidth, p.zoomHeight, 1.0, 60, 61);
    ASSERT_FALSE(mid.empty);
    EXPECT_EQ(mid.dest, (Rect{0, 0, 236, 236}));
    EXPECT_EQ(mid.source.Width(), 236);
    // Top-left corner: clipped, drawn towards the bottom right of the picture.
    Blit corner = ThumbnailBlit(icon, p, p.zoomWidth, p.zoomHeight, 1.0, area.left, area.top);
    ASSERT_FALSE(corner.empty);
    EXPECT_EQ(corner.source.left, 0);
    EXPECT_EQ(corner.source.top, 0);
    EXPECT_EQ(corner.dest.left, 118);
    EXPECT_EQ(corner.dest.top, 118);
    // Between the icon edge and the page: empty.
    EXPECT_TRUE(ThumbnailBlit(icon, p, p.zoomWidth, p.zoomHeight, 1.0, 12, 60).empty);
    // Enlarging failed: the page itself, stretched by the scale at draw time.
    Blit stretched = ThumbnailBlit(icon, p, 2480, 3508, p.scale, 60, 61);
    ASSERT_FALSE(stretched.empty);
    EXPECT_NEAR(stretched.source.Width(), 236 / p.scale, 1.0);
    EXPECT_NEAR(stretched.dest.Width(), 236, 1.0);
}

// The page view at 50 %: the magnifier shows 150 %, taking from the page
// only the 157 x 157 pixels under its 236 x 236 picture.
TEST(Magnifier, PageViewTakesOnlyThePartItShows) {
    struct Case {
        int x, y, scrollX, scrollY, originX, originY;
        double left, top;  // source corner in page pixels
        Rect dest;
    } cases[] = {
        {500, 400, 0, 0, 0, 0, (1500 - 118) / 1.5, (1200 - 118) / 1.5, {0, 0, 236, 236}},
        {10, 10, 0, 0, 0, 0, 0, 0, {88, 88, 236, 236}},                                    // top-left corner
        {10, 10, 300, 200, 0, 0, (930 - 118) / 1.5, (630 - 118) / 1.5, {0, 0, 236, 236}},  // scrolled
        {110, 60, 0, 0, 100, 50, 0, 0, {88, 88, 236, 236}},                                // centred page
    };
    for (const Case& c : cases) {
        const ViewBlit b = PageViewBlit(2480, 3508, 50, c.scrollX, c.scrollY, c.originX, c.originY, c.x, c.y);
        ASSERT_FALSE(b.empty);
        EXPECT_NEAR(b.srcLeft, c.left, 1e-9) << c.x;
        EXPECT_NEAR(b.srcTop, c.top, 1e-9) << c.x;
        EXPECT_EQ(b.dest, c.dest) << c.x;
        EXPECT_LE((b.srcRight - b.srcLeft) * 1.5, 236.0 + 1e-9);
    }
    // Beyond the page's right edge, or no page: nothing to draw.
    EXPECT_TRUE(PageViewBlit(2480, 3508, 50, 0, 0, 0, 0, 1400, 10).empty);
    EXPECT_TRUE(PageViewBlit(0, 0, 50, 0, 0, 0, 0, 10, 10).empty);
    // At the far corner the source stops at the page.
    const ViewBlit end = PageViewBlit(2480, 3508, 50, 0, 0, 0, 0, 1239, 1753);
    EXPECT_DOUBLE_EQ(end.srcRight, 2480);
    EXPECT_DOUBLE_EQ(end.srcBottom, 3508);
}

}  // namespace
}  // namespace docketeer::magnifier
