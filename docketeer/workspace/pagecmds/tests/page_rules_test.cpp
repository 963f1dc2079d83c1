#include "docketeer/workspace/pagecmds/page_rules.h"

#include <gtest/gtest.h>

namespace docketeer::pagecmds {
namespace {

TEST(PageDetails, SizesAndTexts) {
    EXPECT_EQ(SizeText(900), "900");
    EXPECT_EQ(SizeText(46285), "45.2K");
    EXPECT_EQ(SizeText(1572864), "1.5M");
    EXPECT_EQ(OnePageDetails("3", "/a/P0000003.tif", 46285), "3 | 页面类型：TIF | 页面大小：45.2K 字节");
    EXPECT_EQ(OnePageDetails("3", "/a.b/P0000003", -1), "3 | 页面类型： ");
    EXPECT_EQ(ManyPagesDetails(4), "选定4个页面");
}

TEST(MergeInto, CountsAndPositions) {
    using P = MergePlacement;
    struct Case {
        P p;
        int s, t;
        bool fit;
    } cases[] = {{P::InterleaveOdd, 3, 2, true},  {P::InterleaveOdd, 3, 3, true},  {P::InterleaveOdd, 3, 4, false},
                 {P::InterleaveOdd, 3, 1, false}, {P::InterleaveEven, 3, 4, true}, {P::InterleaveEven, 3, 2, false},
                 {P::Before, 3, 9, true}};
    for (const Case& c : cases) EXPECT_EQ(MergeCountsFit(c.p, c.s, c.t), c.fit) << int(c.p) << c.s << c.t;
    // S1 T1 S2 T2 S3: source page i goes before target page i + 1.
    EXPECT_EQ(InterleaveBeforePage(P::InterleaveOdd, 0), 1);
    EXPECT_EQ(InterleaveBeforePage(P::InterleaveOdd, 2), 3);
    EXPECT_EQ(InterleaveBeforePage(P::InterleaveEven, 0), 2);
}

TEST(Print, PlacementAtRealSizeOrFitted) {
    // 1200 x 1500 at 300 dpi on a 600-dpi printer: real size.
    EXPECT_EQ(PrintPlacement(1200, 1500, 300, 300, 600, 600, 4800, 6600), (PrintSize{2400, 3000}));
    // Too tall: fitted to the height.
    EXPECT_EQ(PrintPlacement(1000, 4000, 100, 100, 600, 600, 4800, 6600), (PrintSize{1650, 6600}));
    // Too wide: fitted to the width.
    EXPECT_EQ(PrintPlacement(8000, 1000, 100, 100, 600, 600, 4800, 6600), (PrintSize{4800, 600}));
    // Unknown resolution in either direction: 300 dpi both ways, no division by zero.
    EXPECT_EQ(PrintPlacement(300, 300, 0, 200, 600, 600, 4800, 6600), (PrintSize{600, 600}));
    EXPECT_EQ(PrintPlacement(300, 300, 200, 0, 600, 600, 4800, 6600), (PrintSize{600, 600}));
}

TEST(Print, UnreadablePagesAndSheets) {
    auto plan = [](std::vector<bool> readable) {
        std::string s;
        for (const PrintStep& st : PlanPrint(static_cast<int>(readable.size()), {}, readable))
            s += (st.newSheetFirst ? "+" : "") + std::to_string(st.page) + " ";
        return s;
    };
    EXPECT_EQ(plan({true, true, true}), "1 +2 +3 ");
    EXPECT_EQ(plan({false, true, true}), "2 +3 ");     // before the first drawn page: no sheet
    EXPECT_EQ(plan({true, false, true}), "1 +2 +3 ");  // after a drawn page: a blank sheet
    EXPECT_EQ(plan({false, false}), "");
    EXPECT_EQ(PlanPrint(3, {false, true, false}, {true, true, true}).size(), 1u);
}

TEST(Dimming, TwiceGivesThePictureBack) {
    std::vector<uint8_t> pixels(20 * 4 * 13);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
    const auto before = pixels;
    DimThumbnail(pixels.data(), 20, 13, 80, 0xFFFFFF);
    EXPECT_NE(pixels, before);
    DimThumbnail(pixels.data(), 20, 13, 80, 0xFFFFFF);
    EXPECT_EQ(pixels, before);
}

}  // namespace
}  // namespace docketeer::pagecmds
