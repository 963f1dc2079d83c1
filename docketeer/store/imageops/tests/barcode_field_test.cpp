/*
 * Checks how a barcode field picks its value from the barcodes found on a page, and the zone
 * worked out for such a field. Field() and Code() build the two inputs; BarcodeFieldValue() is
 * then tried by module and type alone, and with an area that the barcode must overlap. The last
 * test ties the two functions together: whatever BarcodeFieldValue() accepts has to lie inside
 * what BarcodeFieldZone() returns.
 */
#include <gtest/gtest.h>

#include "docketeer/store/imageops/dispatcher.h"

namespace docketeer::imageops {
namespace {

// Leaving out the area sets all four sides to 0, which counts as having no area.
archive::FieldRecord Field(int module, int type, BarcodeRect area = {}) {
    archive::FieldRecord f;
    f.RecogModule = module;
    f.RecogType = type;
    f.FLeft = area.left;
    f.FTop = area.top;
    f.FRight = area.right;
    f.FBottom = area.bottom;
    return f;
}

BarcodeResult Code(const char* text, int type, BarcodeRect r = {0, 0, 10, 10}) { return {text, type, r}; }

TEST(BarcodeFieldValue, TypeFitWithoutAnArea) {
    const BarcodeResults results = {Code("a39", 6), Code("b128", 3), Code("c39x", 7), Code("d-other", 5)};
    struct Case {
        int module, recogType;
        BarcodeResults results;
        const char* want;
    };
    // "a39" and "c39x" both fit type 2, so the answer "a39" also shows that list order decides
    // between equals.
    const Case cases[] = {
        {0, 0, results, ""},      // typed by hand
        {2, 0, results, ""},      // an unknown module
        {1, 0, results, "a39"},   // any type: the first
        {1, 1, results, "b128"},  // Code 128 only
        {1, 2, results, "a39"},   // Code 39 or Code 39 Extended
        {1, 2, {Code("x", 3), Code("y", 7)}, "y"},
        {1, 3, results, ""},  // an unknown type fits nothing
        {1, -1, results, ""},
        {1, 1, {Code("x", 6), Code("y", 7)}, ""},
        {1, 0, {}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BarcodeFieldValue(Field(c.module, c.recogType), c.results), c.want) << c.module << "/" << c.recogType;
}

TEST(BarcodeFieldValue, WithAnAreaTheLargestOverlapOfMoreThanAThirdWins) {
    // The area is x 100..200, y 100..200; barcodes 30 wide and 30 high, so a
    // third is 10: an overlap of exactly 10 rows or columns does not count.
    const BarcodeRect area{100, 100, 200, 200};
    struct Case {
        const char* what;
        BarcodeResults results;
        const char* want;
    };
    // Worked sizes: "half" spans x 85..115, so 15 of its 30 columns lie inside, 15 x 30 = 450
    // against 900 for "whole". In the tie both barcodes cover 900.
    const Case cases[] = {
        {"inside by exactly a third of its height", {Code("edge", 3, {120, 80, 150, 110})}, ""},
        {"inside by a third and one row", {Code("in", 3, {120, 81, 150, 111})}, "in"},
        {"inside by exactly a third of its width", {Code("edge", 3, {80, 120, 110, 150})}, ""},
        {"one wholly inside, one half in",
         {Code("half", 3, {85, 120, 115, 150}), Code("whole", 3, {120, 120, 150, 150})},
         "whole"},
        {"a tie goes to the earlier",
         {Code("first", 3, {120, 120, 150, 150}), Code("second", 3, {130, 130, 160, 160})},
         "first"},
        {"outside", {Code("out", 3, {300, 300, 330, 330})}, ""},
        {"a larger overlap of the wrong type does not win",
         {Code("small", 3, {85, 120, 115, 150}), Code("big", 6, {120, 120, 150, 150})},
         "small"},
    };
    for (const Case& c : cases) EXPECT_EQ(BarcodeFieldValue(Field(1, 1, area), c.results), c.want) << c.what;
}

// In the second case left and top are 5, which alone make no area. The barcode at 900 is still
// taken, so its position plays no part.
TEST(BarcodeFieldValue, AnAreaNeedsOnlyRightOrBottom) {
    // Right 0 but bottom set: still an area (x ..0 holds nothing).
    EXPECT_EQ(BarcodeFieldValue(Field(1, 0, {0, 0, 0, 500}), {Code("x", 3, {10, 10, 40, 40})}), "");
    // Both 0: no area, the first fitting result.
    EXPECT_EQ(BarcodeFieldValue(Field(1, 0, {5, 5, 0, 0}), {Code("x", 3, {900, 900, 940, 940})}), "x");
}

TEST(BarcodeFieldValue, HugeRectanglesDoNotOverflow) {
    // The overlaps are 10^10 and 10^12, both too large for 32 bits. Wrapped to 32 bits they would
    // be 1410065408 and -727379968, and "a" would win.
    const BarcodeRect area{0, 0, 2000000000, 2000000000};
    EXPECT_EQ(BarcodeFieldValue(Field(1, 0, area),
                                {Code("a", 3, {0, 0, 100000, 100000}), Code("b", 3, {0, 0, 1000000, 1000000})}),
              "b");
}

// Every barcode the field can take lies wholly within its zone, over a
// sweep of barcode sizes and places around areas of several shapes.
TEST(BarcodeFieldZone, HoldsEveryBarcodeTheFieldCanTake) {
    EXPECT_FALSE(BarcodeFieldZone(Field(1, 0)));
    const BarcodeRect areas[] = {{100, 100, 200, 200}, {300, 50, 700, 110}, {40, 500, 70, 900}};
    for (const BarcodeRect& a : areas) {
        const auto zone = BarcodeFieldZone(Field(1, 0, a));
        ASSERT_TRUE(zone);
        const int aw = a.right - a.left, ah = a.bottom - a.top;
        // Two widths are enough: a barcode overlapping by more than a third is narrower than three
        // area widths, so less than two stick out. For x 100..200 the zone starts at -100.
        EXPECT_EQ(zone->left, a.left - 2 * aw);
        EXPECT_EQ(zone->bottom, a.bottom + 2 * ah);
        // Counts the accepted barcodes; without the check after the loops, a field that took
        // nothing would pass the sweep.
        int taken = 0;
        // The widths straddle the limit. With an area 100 wide, 299 can still be taken, as 100 is
        // more than a third of it, while 302 cannot.
        for (int bw : {3, 10, 31, aw, 2 * aw, 3 * aw - 1, 3 * aw + 2})
            for (int bh : {3, 12, ah, 3 * ah - 1})
                for (int x = a.left - 3 * aw; x <= a.right + aw; x += std::max(1, aw / 7))
                    for (int y = a.top - 3 * ah; y <= a.bottom + ah; y += std::max(1, ah / 7)) {
                        const BarcodeRect b{x, y, x + bw, y + bh};
                        // Recognition type 0 accepts any barcode type, so position and size alone
                        // decide here.
                        if (BarcodeFieldValue(Field(1, 0, a), {Code("t", 3, b)}).empty()) continue;
                        ++taken;
                        EXPECT_TRUE(b.left >= zone->left && b.top >= zone->top && b.right <= zone->right &&
                                    b.bottom <= zone->bottom)
                            << b.left << "," << b.top << " " << bw << "x" << bh;
                    }
        EXPECT_GT(taken, 100);
    }
}

}  // namespace
}  // namespace docketeer::imageops
