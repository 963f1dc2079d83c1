/*
 * Pins down the rules for page file names: how they sort, how they are built, which names count as
 * pages, and where a page's thumbnail lies. One hand-ordered list, kOrdered, serves as the
 * expected result for both the pairwise comparison and the repeated shuffle and sort. The other
 * tests feed fixed inputs straight to the functions and create no files.
 */
#include "docketeer/store/pages/page_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace docketeer::pages {
namespace {

// Each name sorts strictly before the next.
const std::vector<std::string> kOrdered = {
    "P0000003.tif",
    "P0000003.tif{0A1B2C3D-0000-4000-8000-000000000001}.tif",  // its temporary name stays in place
    "P0000004.jpg",
    "P0000004.tif",
    "P0000004_00001.jpg",  // insert-scan names follow the page they were inserted after
    "P0000004-00001.tif",
    "P0000004-00002.TIF",
    "P0000004-00002.tif",  // equal but for case: bytes decide
    "P0000005.bmp",
    "p0000006.tif",  // case carries no weight
    "P0000007.tif",
    "P9999999.tif",
    "PZ00001.jpg",
    "pz00002.tif",
    "PZ00010.tif",
};

TEST(ComparePageNames, OrdersTheNamesPagesCarry) {
    // Compares all 15 x 15 = 225 pairs, so each name is also checked against itself and in both
    // directions. A new name only has to be put at its right place in the list.
    for (size_t i = 0; i < kOrdered.size(); ++i)
        for (size_t j = 0; j < kOrdered.size(); ++j) {
            // The comparison must return exactly -1, 0 or 1, since EXPECT_EQ checks the value and
            // not just the sign.
            int want = i < j ? -1 : (i > j ? 1 : 0);
            EXPECT_EQ(ComparePageNames(kOrdered[i], kOrdered[j]), want) << kOrdered[i] << " vs " << kOrdered[j];
        }
}

TEST(ComparePageNames, Rules) {
    struct Case {
        const char* a;
        const char* b;
        int want;
    } cases[] = {
        {"P0000004", "P0000004-00001", -1},  // "." / end before digits, hyphen weightless
        {"a-b", "ab", -1},                   // equal without the hyphen: bytes decide
        {"ab", "a-c", -1},                   // the hyphen carries no weight
        {"a.b", "a_b", -1},                  // "." before other signs
        {"a_b", "a0b", -1},                  // signs before digits
        {"a9", "aA", -1},                    // digits before letters
        {"aZ", "a\xC3\xA9", -1},             // letters before non-ASCII
        {"ABC", "abd", -1},
        {"", "-", -1},
        {"x", "x", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ComparePageNames(c.a, c.b), c.want) << c.a << " vs " << c.b;
        // Swapping the arguments must flip the sign, which std::sort relies on; for the equal
        // pair, -0 is still 0.
        EXPECT_EQ(ComparePageNames(c.b, c.a), -c.want) << c.b << " vs " << c.a;
    }
}

TEST(ComparePageNames, SortingAShuffleGivesThePageOrder) {
    std::vector<std::string> v = kOrdered;
    // The fixed seed makes a failing round repeatable.
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        std::shuffle(v.begin(), v.end(), rng);
        // std::sort is not stable, so the names that differ only in case come out in a fixed order
        // only because the comparison never calls two different names equal.
        std::sort(v.begin(), v.end(), PageNameLess());
        ASSERT_EQ(v, kOrdered);
    }
}

TEST(PageNames, PageFileNameAndCopyInNames) {
    EXPECT_EQ(PageFileName("P", 12), "P0000012");
    EXPECT_EQ(PageFileName("P", 1), "P0000001");
    EXPECT_EQ(PageFileName("P", -1), "PZ");
    // A page copied in at position 3 is named after page 2, so it sorts between P0000002 and
    // P0000003. At position 0 or below there is no page to follow, and the PZ form sorts behind
    // all numbered pages. The extension comes out in lower case.
    EXPECT_EQ(CopyInName("P", 3, 1, ".TIF"), "P0000002-00001.tif");
    EXPECT_EQ(CopyInName("P", 3, 12, ".jpg"), "P0000002-00012.jpg");
    EXPECT_EQ(CopyInName("P", 0, 2, ".bmp"), "PZ00002.bmp");
    EXPECT_EQ(CopyInName("P", -5, 1, ".Jpg"), "PZ00001.jpg");
}

TEST(PageNames, PageFilesAreMatchedWithoutRegardToCase) {
    struct Case {
        const char* name;
        bool page;
    } cases[] = {{"P0000001.tif", true},   {"P0000001.TIF", true},  {"p0000001.Jpg", true}, {"P0000001.bmp", true},
                 {"P0000001.pdf", false},  {"Q0000001.tif", false}, {"P.tif", true},        {".tif", false},
                 {"P0000001.tiff", false}, {"bookmark.dat", false}};
    // The digits are not required: "P.tif" passes on its prefix and extension alone, while
    // "P0000001.tiff" fails on its extension.
    for (const Case& c : cases) EXPECT_EQ(IsPageFileName(c.name, "P"), c.page) << c.name;
}

TEST(PageNames, NewPagesAreStoredAsG4BelowEightBitsAndJpegFromEight) {
    for (int bits : {1, 4}) EXPECT_EQ(PageExtensionFor(bits), ".tif") << bits;
    for (int bits : {8, 24, 32}) EXPECT_EQ(PageExtensionFor(bits), ".jpg") << bits;
}

TEST(PageNames, TemporaryNames) {
    std::string guid = NewGuidText();
    // 32 hex digits, 4 hyphens and 2 braces make 38 characters.
    ASSERT_EQ(guid.size(), 38u);
    EXPECT_NE(guid, NewGuidText());
    std::string temp = RenumberTempName("P0000003.TIF", guid);
    EXPECT_EQ(temp, "P0000003.TIF" + guid + ".tif");
    EXPECT_TRUE(IsRenumberTempName(temp));
    // A temporary name still counts as a page, so a page caught halfway through a renumbering is
    // not overlooked.
    EXPECT_TRUE(IsPageFileName(temp, "P"));
    EXPECT_FALSE(IsRenumberTempName("P0000003.tif"));
    EXPECT_FALSE(IsRenumberTempName("P0000003.tif{not-a-guid-at-all-xxxxxxxxxxxxxxxx}.tif"));
}

TEST(PageNames, ThumbnailPath) {
    const std::string images = "/a/Images/", thumbs = "/a/Thumbnail/";
    struct Case {
        const char* page;
        const char* thumb;
    } cases[] = {
        {"/a/Images/T/F/D/P0000001.tif", "/a/Thumbnail/T/F/D/P0000001.bmp"},
        {"/a/images/T/F/D/P0000001.JPG", "/a/Thumbnail/T/F/D/P0000001.bmp"},  // root found in any case
        {"/a/Images/T/F/D/P0000001.jpeg", "/a/Thumbnail/T/F/D/P0000001.jpeg"},
        {"/a/temp/0001.tif", "/a/temp/0001.bmp"},  // outside the images root
        {"/a/Images/T/F.x/D/P1", "/a/Thumbnail/T/F.x/D/P1"},
    };
    // Only the file's own extension may change: the dot in the folder "F.x" is left alone, and
    // ".jpeg" is kept because it is not one of the page extensions.
    for (const Case& c : cases) EXPECT_EQ(ThumbnailPath(c.page, images, thumbs), c.thumb) << c.page;
}

}  // namespace
}  // namespace docketeer::pages
