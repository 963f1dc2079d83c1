// CScaleHelper: rounding, rectangles, polygons, regions and images.
#include <windows.h>

#include <gtest/gtest.h>

#include "tests/testing.h"
#include "windows/scale_helper.h"

namespace bracken::testing {
namespace {

using fakes::FakeResourceColour;
using fakes::FakeResourceId;

// Checks CScaleHelper's arithmetic first, then the regions, file names and images that build on
// it. The early tests work on plain values and need no fixture. The last two use CoreTest, because
// scaling and loading images goes through its fake service, whose count of live DIBs reveals any
// intermediate left behind. DIBs from MakeDib stay the test's own throughout and are freed by it.
TEST(ScaleHelperTest, ScaleRoundsHalfAwayFromZero) {
    CScaleHelper half(1.5, nullptr);
    struct Case {
        int in, out;
    } cases[] = {{3, 5}, {-3, -5}, {1, 2}, {-1, -2}, {2, 3}, {0, 0}, {100, 150}};
    // Halves move away from zero on both sides: 3 * 1.5 = 4.5 gives 5 and -4.5 gives -5.
    for (const Case& c : cases) EXPECT_EQ(half.Scale(c.in), c.out) << c.in;
    CScaleHelper f128(1.28, nullptr);
    // 12.8 becomes 13, which truncation would make 12.
    EXPECT_EQ(f128.Scale(10), 13);
    EXPECT_EQ(f128.Scale(800), 1024);
}

TEST(ScaleHelperTest, RectanglesAndPolygons) {
    CScaleHelper helper(1.5, nullptr);
    // Each edge is scaled on its own, so the width comes from rounded edges: 1 to 3 becomes 2 to
    // 5. A bottom above the top is kept, not swapped.
    RECT r = helper.ScaleRect({1, 2, 3, -3});
    EXPECT_EQ(r.left, 2);
    EXPECT_EQ(r.top, 3);
    EXPECT_EQ(r.right, 5);
    EXPECT_EQ(r.bottom, -5);
    // Passing false switches scaling off, and the right edge stays 3.
    r = helper.ScaleRect({1, 2, 3, 4}, false);
    EXPECT_EQ(r.right, 3);

    ShapeDesc round = {};
    round.kind = kShapeRoundRect;
    round.rect = {0, 0, 10, 10};
    round.cornerWidth = 3;
    round.cornerHeight = 4;
    SIZE corner;
    helper.ScaleRoundRect(round, &r, &corner);
    EXPECT_EQ(corner.cx, 5);
    EXPECT_EQ(corner.cy, 6);

    const POINT points[] = {{3, 7}, {-1, 2}, {5, -4}};
    SIZE box;
    POINT topLeft;
    // The box is the plain difference of extremes, with no extra pixel: x runs from -1 to 5,
    // giving 6, and y from -4 to 7, giving 11. No scaling is applied. An empty or null point list
    // returns false.
    ASSERT_TRUE(CScaleHelper::BoundingBox(points, 3, &box, &topLeft));
    EXPECT_EQ(box.cx, 6);
    EXPECT_EQ(box.cy, 11);
    EXPECT_EQ(topLeft.x, -1);
    EXPECT_EQ(topLeft.y, -4);
    EXPECT_FALSE(CScaleHelper::BoundingBox(points, 0, &box));
    EXPECT_FALSE(CScaleHelper::BoundingBox(nullptr, 3, &box));
    std::vector<POINT> scaled;
    // Points are rounded one coordinate at a time: (3, 7) becomes (4.5, 10.5) and then (5, 11).
    ASSERT_TRUE(helper.ScalePolygon(points, 3, &scaled));
    EXPECT_EQ(scaled[0].x, 5);
    EXPECT_EQ(scaled[0].y, 11);
    EXPECT_EQ(scaled[1].x, -2);
    EXPECT_FALSE(helper.ScalePolygon(points, -1, &scaled));
}

// The region is moved to the origin, while bounds keep the scaled position. The rectangle from 5
// to 55 gives a region 100 wide starting at 0, but bounds.left is 10. Points on the right or
// bottom edge are outside, so x = 99 hits and x = 100 misses.
TEST(ScaleHelperTest, ShapesBecomeRegionsStartingAtTheOrigin) {
    CScaleHelper helper(2.0, nullptr);
    const POINT triangle[] = {{10, 10}, {60, 10}, {10, 60}};
    struct Case {
        ShapeDesc shape;
        SIZE size;
        POINT inside, outside;
    };
    ShapeDesc rect = {kShapeRect, {{5, 5, 55, 30}}, 0, 0};
    ShapeDesc round = {kShapeRoundRect, {{0, 0, 50, 50}}, 20, 20};
    ShapeDesc ellipse = {kShapeEllipse, {{0, 0, 50, 25}}, 0, 0};
    ShapeDesc polygon = {};
    polygon.kind = kShapePolygon;
    polygon.polygon.count = 3;
    // Doubled and moved to the origin, the triangle has corners (0, 0), (100, 0) and (0, 100). So
    // (5, 5) is inside, and (95, 95) lies beyond the slanted side although it is within the
    // bounds.
    polygon.polygon.points = triangle;
    Case cases[] = {
        {rect, {100, 50}, {99, 49}, {100, 10}},
        {round, {100, 100}, {50, 50}, {1, 1}},
        {ellipse, {100, 50}, {50, 25}, {3, 3}},
        {polygon, {100, 100}, {5, 5}, {95, 95}},
    };
    for (const Case& c : cases) {
        PlacedShape placed = helper.PlaceShape(c.shape);
        ASSERT_NE(placed.region, nullptr) << c.shape.kind;
        EXPECT_EQ(placed.bounds.right - placed.bounds.left, c.size.cx) << c.shape.kind;
        EXPECT_EQ(placed.bounds.bottom - placed.bounds.top, c.size.cy) << c.shape.kind;
        EXPECT_TRUE(PtInRegion(placed.region, c.inside.x, c.inside.y)) << c.shape.kind;
        EXPECT_FALSE(PtInRegion(placed.region, c.outside.x, c.outside.y)) << c.shape.kind;
        // The region belongs to whoever asked for it and must be deleted after use.
        DeleteObject(placed.region);
    }
    EXPECT_EQ(helper.PlaceShape(rect).bounds.left, 10);

    ShapeDesc bad = rect;
    // A null region is the sign of failure for an unknown kind, a polygon without points and a
    // rectangle of zero width.
    bad.kind = 4;
    EXPECT_EQ(helper.PlaceShape(bad).region, nullptr);
    ShapeDesc noPoints = {};
    noPoints.kind = kShapePolygon;
    noPoints.polygon.count = 3;
    EXPECT_EQ(helper.PlaceShape(noPoints).region, nullptr);
    ShapeDesc flat = {kShapeRect, {{5, 5, 5, 30}}, 0, 0};
    EXPECT_EQ(helper.PlaceShape(flat).region, nullptr);
}

TEST(ScaleHelperTest, ImageFolderAndFileNames) {
    EXPECT_EQ(CScaleHelper(1, nullptr).FilePath("a.bmp"), "a.bmp");
    EXPECT_EQ(CScaleHelper(1, "").FilePath("a.bmp"), "\\a.bmp");
    EXPECT_EQ(CScaleHelper(1, "C:\\x").FilePath("a.bmp"), "C:\\x\\a.bmp");
    // A folder that already ends in a backslash gets no second one, and a null folder leaves the
    // name untouched.
    EXPECT_EQ(CScaleHelper(1, "C:\\x\\").FilePath("a.bmp"), "C:\\x\\a.bmp");
}

TEST(ScaleHelperTest, ReadableDibs) {
    HGLOBAL good = MakeDib(3, 2, RGB(1, 2, 3));
    EXPECT_TRUE(IsReadableDib(good));
    EXPECT_EQ(DibSize(good).cx, 3);
    EXPECT_EQ(DibSize(good).cy, 2);
    // The handle is used directly as a pointer, which holds only for fixed global memory.
    auto* header = static_cast<BITMAPINFOHEADER*>(static_cast<void*>(good));
    header->biWidth = 1000;  // rows past the block
    EXPECT_FALSE(IsReadableDib(good));
    header->biWidth = 0;
    EXPECT_FALSE(IsReadableDib(good));
    // The width is restored first, so that the compression alone can cause the next refusal.
    header->biWidth = 3;
    header->biCompression = BI_RLE8;
    EXPECT_FALSE(IsReadableDib(good));
    GlobalFree(good);
    EXPECT_FALSE(IsReadableDib(nullptr));
}

// Adds nothing to CoreTest; it only gives the image tests their own suite name with the fake
// service set up.
class ScaleImageTest : public CoreTest {};

TEST_F(ScaleImageTest, ImagesScaleThroughTheServiceAndIntermediatesAreFreed) {
    CScaleHelper helper(1.5, nullptr);
    HGLOBAL caller = MakeDib(10, 4, RGB(9, 8, 7));
    HGLOBAL scaled = helper.ScaledImage(caller, true);
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(DibSize(scaled).cx, 15);
    EXPECT_EQ(DibSize(scaled).cy, 6);
    EXPECT_TRUE(IsReadableDib(caller));  // the caller's stays
    // The scaled DIB is a separate block handed over to the test, so freeing it leaves the source
    // intact.
    GlobalFree(scaled);
    // Unscaled: the same DIB back.
    EXPECT_EQ(helper.ScaledImage(caller, true, false), caller);

    HBITMAP bitmap = helper.LoadBitmap(kImageResource, FakeResourceId(4, 4, 3), nullptr);
    ASSERT_NE(bitmap, nullptr);
    BITMAP info;
    GetObjectA(bitmap, sizeof info, &info);
    EXPECT_EQ(info.bmWidth, 6);
    MemoryCanvas canvas(8, 8);
    CScaleHelper::Blit(canvas.dc(), bitmap);
    // The 4 x 4 picture becomes 6 x 6, so (5, 5) is its last pixel and (6, 6) still shows the
    // canvas.
    EXPECT_EQ(canvas.Pixel(5, 5), FakeResourceColour(3));
    EXPECT_EQ(canvas.Pixel(6, 6), RGB(1, 2, 3));
    DeleteObject(bitmap);
    // The resource DIB and the scaled one are gone.
    EXPECT_EQ(fakes_.Service().LiveDibs(), 0);

    // Counting from the calls made so far makes the very next scaling fail, however many came
    // before.
    fakes_.Service().failScaleDibAt = fakes_.Service().scaleDibCalls + 1;
    EXPECT_EQ(helper.LoadBitmap(kImageResource, FakeResourceId(4, 4, 3), nullptr), nullptr);
    // Unscaled, the caller's DIB goes straight to a bitmap and stays the caller's.
    HBITMAP unscaled = helper.LoadBitmap(kImageCallerDib, reinterpret_cast<ImageRef>(caller), nullptr, false);
    ASSERT_NE(unscaled, nullptr);
    EXPECT_TRUE(IsReadableDib(caller));
    DeleteObject(unscaled);
    GlobalFree(caller);
}

TEST_F(ScaleImageTest, PicturesPreparedAsLibraryDibs) {
    HGLOBAL caller = MakeDib(2, 2, RGB(5, 5, 5));
    PictureDesc picture = {};
    picture.shape.kind = kShapeRect;
    picture.source = kImageCallerDib;
    picture.images[0] = reinterpret_cast<ImageRef>(caller);
    // The same handle sits in two slots, yet each slot gets its own copy, hence the two live DIBs
    // below. Copies are made even at scale 1.0, and empty slots stay 0.
    picture.images[3] = reinterpret_cast<ImageRef>(caller);
    CScaleHelper helper(1.0, nullptr);
    {
        PreparedPicture prepared;
        ASSERT_TRUE(helper.LoadPictureDibs(picture, nullptr, &prepared));
        EXPECT_EQ(prepared.picture().source, kImageCallerDib);
        EXPECT_NE(prepared.picture().images[0], picture.images[0]);
        EXPECT_EQ(prepared.picture().images[1], ImageRef{0});
        EXPECT_EQ(fakes_.Service().LiveDibs(), 2);
    }
    // Leaving the scope destroys the PreparedPicture, which frees the copies it owns.
    EXPECT_EQ(fakes_.Service().LiveDibs(), 0);
    picture.images[5] = 0x77;  // not a DIB: nothing made is left
    PreparedPicture failed;
    EXPECT_FALSE(helper.LoadPictureDibs(picture, nullptr, &failed));
    // The failed object is still in scope, so the cleanup has already happened by the time the
    // call returns and does not wait for the destructor.
    EXPECT_EQ(fakes_.Service().LiveDibs(), 0);
    GlobalFree(caller);
}

}  // namespace
}  // namespace bracken::testing
