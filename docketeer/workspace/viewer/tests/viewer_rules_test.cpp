/*
 * Checks the viewer's rules as plain functions, mostly on tables of cases, with no widget or file
 * involved. The first half covers the numbers: zoom steps, zoom text and its parsing, and the zoom
 * for actual size. The rest covers which page each navigation target leads to and which commands a
 * ViewerStatus switches on or off.
 */
#include "docketeer/workspace/viewer/viewer_rules.h"

#include <gtest/gtest.h>

namespace docketeer::workspace::viewer {
namespace {

TEST(ViewerRules, ZoomStepsStayInRange) {
    struct Case {
        double from;
        bool in;
        double want;
    };
    // Steps double or halve and are then held to 2 to 10000: 6000 in gives 12000, cut to 10000; 3
    // out gives 1.5, raised to 2.
    for (const Case& c : {Case{6000, true, 10000}, Case{10000, true, 10000}, Case{100, true, 200}, Case{3, false, 2},
                          Case{2, false, 2}, Case{100, false, 50}})
        EXPECT_EQ(c.in ? ZoomIn(c.from) : ZoomOut(c.from), c.want) << c.from;
}

TEST(ViewerRules, ZoomTextRoundsHalfToEven) {
    struct Case {
        double zoom;
        const char* text;
    };
    // Exact halves decide here: 32.5 goes down to 32 and 33.5 up to 34, where rounding halves up
    // would give 33 for the first.
    for (const Case& c : {Case{32.5, "32%"}, Case{33.5, "34%"}, Case{37.49, "37%"}, Case{100, "100%"}, Case{2.5, "2%"},
                          Case{10000, "10000%"}})
        EXPECT_EQ(ZoomText(c.zoom), c.text) << c.zoom;
}

TEST(ViewerRules, ZoomBoxTakesOnlyNumbersInRange) {
    struct Case {
        const char* text;
        std::optional<double> want;
    };
    // Leading blanks are skipped and text after the % is ignored, but a digit after a gap is
    // refused. nan needs its own care, as a comparison finds it neither below 2 nor above 10000.
    const Case cases[] = {
        {"150%", 150},         {"  150  ", 150},        {"\t150%xyz", 150},    {"200", 200},
        {"12.5%", 12.5},       {"abc", std::nullopt},   {"", std::nullopt},    {"%", std::nullopt},
        {"1", std::nullopt},   {"10001", std::nullopt}, {"-50", std::nullopt}, {"1e9", std::nullopt},
        {"nan", std::nullopt}, {"15 0", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseZoomText(c.text), c.want) << "'" << c.text << "'";
}

TEST(ViewerRules, ActualSizeOfAPageWithoutResolution) {
    int x = 0, y = 0;
    // A resolution of 0 is replaced by 300 in the caller's variables, so 96 * 100 / 300 = 32. With
    // 200 by 100 the horizontal value counts: 96 * 100 / 200 = 48.
    EXPECT_EQ(ActualSizeZoom(96, x, y), 32);
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 300);
    x = 200, y = 100;
    EXPECT_EQ(ActualSizeZoom(96, x, y), 48);
    EXPECT_EQ(y, 100);
}

TEST(ViewerRules, PageNavigationStopsAtTheShownFile) {
    // A folder view: files A (3 pages), B (1 page), C (2 pages).
    const std::vector<std::string> names = {"A", "A", "A", "B", "C", "C"};
    struct Case {
        int page;
        PageTargets want;
    };
    // The targets are first, previous, next and last, with -1 for none. Index 1 in A gives 0, 0,
    // 2, 2; index 3, alone in B, gives none. For -1 and 6 no name may be asked for, since names.at
    // would throw.
    const Case cases[] = {
        {0, {-1, -1, 1, 2}}, {1, {0, 0, 2, 2}},   {2, {0, 1, -1, -1}},    {3, {-1, -1, -1, -1}},
        {4, {-1, -1, 5, 5}}, {5, {4, 4, -1, -1}}, {-1, {-1, -1, -1, -1}}, {6, {-1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        const PageTargets t = PageNavigation(static_cast<int>(names.size()), c.page,
                                             [&](int i) -> const std::string& { return names.at(i); });
        EXPECT_EQ(t.first, c.want.first) << c.page;
        EXPECT_EQ(t.previous, c.want.previous) << c.page;
        EXPECT_EQ(t.next, c.want.next) << c.page;
        EXPECT_EQ(t.last, c.want.last) << c.page;
    }
}

TEST(ViewerRules, CommandStatesFollowTheShownPagesDepth) {
    struct Case {
        int bits;
        bool bright, text, redhead;
    };
    // Brightness needs 8 bits or more, MN_IMAGE_TEXT 8 or fewer, MN_IMAGE_REDHEAD 24 or more.
    // Cropping stays off at every depth because no selection is set.
    for (const Case& c : {Case{1, false, true, false}, Case{4, false, true, false}, Case{8, true, true, false},
                          Case{24, true, false, true}, Case{32, true, false, true}}) {
        ViewerStatus v;
        v.shown = true;
        v.pageIndex = 0;
        v.hasImage = true;
        v.bitCount = c.bits;
        commands::CommandStates st;
        ApplyViewerStates(v, st);
        EXPECT_EQ(st.Enabled("MN_IMAGE_BRIGHTCONTRAST"), c.bright) << c.bits;
        EXPECT_EQ(st.Enabled("btnBrightContrast"), c.bright) << c.bits;
        EXPECT_EQ(st.Enabled("MN_IMAGE_TEXT"), c.text) << c.bits;
        EXPECT_EQ(st.Enabled("MN_IMAGE_REDHEAD"), c.redhead) << c.bits;
        EXPECT_TRUE(st.Enabled("MN_ZOOM_IN"));
        EXPECT_FALSE(st.Enabled("MN_IMAGE_CROP"));
    }
}

TEST(ViewerRules, WithoutAPageZoomNavigationAndEditsAreOff) {
    ViewerStatus v;
    v.shown = true;
    // Targets and undo are filled in while pageIndex and hasImage keep their defaults: without a
    // page even these must not switch a command on.
    v.pages = {0, 0, 2, 2};
    v.undoEnabled = v.reloadEnabled = true;
    commands::CommandStates st;
    ApplyViewerStates(v, st);
    for (const char* n : {"MN_ZOOM_IN", "MN_ZOOM_400", "MN_NAVIGATION_NEXTPAGE", "MN_EDIT_UNDO", "MN_EDIT_RELOAD",
                          "MN_IMAGE_TEXT", "MN_IMAGE_BRIGHTCONTRAST"})
        EXPECT_FALSE(st.Enabled(n)) << n;
    v.pageIndex = 1;
    v.hasImage = true;
    v.bitCount = 1;
    v.hasSelection = true;
    commands::CommandStates on;
    ApplyViewerStates(v, on);
    for (const char* n : {"MN_ZOOM_IN", "MN_NAVIGATION_FIRSTPAGE", "MN_NAVIGATION_LASTPAGE", "MN_EDIT_UNDO",
                          "MN_IMAGE_CROP", "MN_IMAGE_CLEAROUTSIDE"})
        EXPECT_TRUE(on.Enabled(n)) << n;
}

TEST(ViewerRules, TheSelectToolAndListSelectionFollowTheView) {
    // Thumbnails: the select tool is off, selecting all pages is the list's.
    // Single-page view: the other way round; undo and reload are the
    // viewer's only while it shows.
    for (const bool shown : {false, true}) {
        // Everything but shown is the same in both rounds, and 24 bits would allow brightness, so
        // any difference comes from shown alone.
        ViewerStatus v;
        v.shown = shown;
        v.pageIndex = 0;
        v.hasImage = true;
        v.bitCount = 24;
        v.undoEnabled = v.reloadEnabled = true;
        commands::CommandStates st;
        ApplyViewerStates(v, st);
        EXPECT_EQ(st.Enabled("MN_VIEW_SELECT"), shown);
        EXPECT_EQ(st.Enabled("btn_VIEW_SELECT"), shown);
        EXPECT_EQ(st.Enabled("MN_EDIT_SELECTALL"), !shown);
        EXPECT_EQ(st.Enabled("MN_EDIT_INVERTSELECTION"), !shown);
        EXPECT_EQ(st.Enabled("MN_EDIT_UNDO"), shown);
        EXPECT_EQ(st.Enabled("MN_ZOOM_IN"), shown);
        EXPECT_EQ(st.Enabled("MN_IMAGE_BRIGHTCONTRAST"), shown);
    }
}

}  // namespace
}  // namespace docketeer::workspace::viewer
