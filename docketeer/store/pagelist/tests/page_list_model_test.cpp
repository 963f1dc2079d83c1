/*
 * Checks the page list with no window behind it: ArrangeIcons turns per-item file flags into icon
 * positions, and PageListModel builds items, selection, scrolling and key handling on them.
 * Recorder stands in for the view and logs what the model reports. Positions depend on icon size,
 * client size and items, so the tests set those before calling ArrangeThumbnails and only then ask
 * for rectangles, key targets or scrolling.
 */
#include "docketeer/store/pagelist/page_list_model.h"

#include <gtest/gtest.h>

namespace docketeer::pagelist {
namespace {

struct Layout {
    const char* name;
    // One flag per item, true where a new file starts. An empty file has no item, so files of 2, 0
    // and 1 pages give {true, false, true}.
    std::vector<bool> startsFile;
    int clientWidth;
    std::vector<Point> want;
};

// IW = IH = 100.
TEST(ArrangeIcons, Table) {
    // Icons stand 140 apart from x 40; a wrapped row lies 140 lower, a new file's row 180 lower.
    // The second icon ends at 180 + 100 = 280, so a width of 280 holds it and 279 wraps it.
    const Layout cases[] = {
        {"files of 2, 0 and 1 pages", {true, false, true}, 800, {{40, 0}, {180, 0}, {40, 180}}},
        {"a row wraps when the next icon does not fit",
         {true, false, false, false},
         400,
         {{40, 0}, {180, 0}, {40, 140}, {180, 140}}},
        {"exactly fitting stays on the row", {true, false}, 280, {{40, 0}, {180, 0}}},
        {"one pixel short wraps", {true, false}, 279, {{40, 0}, {40, 140}}},
        {"a new file after a wrapped row", {true, false, true, false}, 279, {{40, 0}, {40, 140}, {40, 320}, {40, 460}}},
        {"the first item starts at the top even mid-file", {false, false}, 800, {{40, 0}, {180, 0}}},
    };
    for (const Layout& c : cases) {
        std::vector<Point> pos(c.startsFile.size());
        EXPECT_EQ(ArrangeIcons(c.startsFile, pos, 0, 100, 100, c.clientWidth), c.want) << c.name;
    }
}

TEST(ArrangeIcons, FromALaterItemKeepsTheEarlierPositions) {
    // Layout resumes from item 0: item 1 joins its row at y 500, and item 2 starts a file at 500 +
    // 180 = 680.
    std::vector<Point> pos = {{40, 500}, {0, 0}, {0, 0}};
    EXPECT_EQ(ArrangeIcons({true, false, true}, pos, 1, 100, 100, 800),
              (std::vector<Point>{{40, 500}, {180, 500}, {40, 680}}));
}

// The callbacks share one log, so a test can compare their order too. Ranges read first+count.
class Recorder : public PageListObserver {
public:
    void Reset() override { log.push_back("reset"); }
    void ItemsInserted(int first, int count) override {
        log.push_back("ins " + std::to_string(first) + "+" + std::to_string(count));
    }
    void ItemsRemoved(int first, int count) override {
        log.push_back("rem " + std::to_string(first) + "+" + std::to_string(count));
    }
    void ItemChanged(int i) override { log.push_back("chg " + std::to_string(i)); }
    void MakeVisible(int i) override { log.push_back("show " + std::to_string(i)); }
    void Invalidate() override { log.push_back("inval"); }
    std::vector<std::string> log;
};

PageItem Page(const std::string& file, int page) {
    PageItem it;
    it.SubItems = {file, std::to_string(page), "1", ".tif"};
    return it;
}

TEST(PageListModel, TellsTheViewAndBatchesUpdates) {
    PageListModel m;
    Recorder r;
    m.SetObserver(&r);
    m.AddItem(Page("a", 1));
    m.SetSelected(0, true);
    // The three changes up to EndUpdate reach the observer as one reset.
    m.BeginUpdate();
    m.AddItem(Page("a", 2));
    m.AddItem(Page("b", 1));
    // Takes a1, the selected item; a2 and b1 remain, so index 1 is b.
    m.RemoveItem(0);
    m.EndUpdate();
    EXPECT_EQ(r.log, (std::vector<std::string>{"ins 0+1", "chg 0", "reset"}));
    EXPECT_EQ(m.ItemFileName(1), "b");
    EXPECT_TRUE(m.SelectedIndices().empty());  // the selected item went
}

TEST(PageListModel, SelectionAndGeometry) {
    PageListModel m;
    m.SetIconSize(100, 100);
    // Two icons fit in a row: the second ends at 280, a third would end at 420. Rows start at y 0,
    // 140 and 280.
    m.SetClientSize(300, 250);
    for (int i = 1; i <= 5; ++i) m.AddItem(Page("a", i));
    // A negative first index lays out the list from its start.
    m.ArrangeThumbnails(-3);
    m.SetSelected(3, true);
    m.SetSelected(1, true);
    EXPECT_EQ(m.SelectedIndices(), (std::vector<int>{1, 3}));
    EXPECT_EQ(m.Item(2).Position, (Point{40, 140}));
    EXPECT_EQ(m.IconRect(4).top, 280);
    m.MakeVisible(4);
    // The view moves just until the item's lower edge shows: 380 - 250 = 130. IconRect is relative
    // to the view, so its bottom becomes 380 - 130.
    EXPECT_EQ(m.Scroll().y, 280 + 100 - 250);
    EXPECT_EQ(m.IconRect(4).bottom, 250);
    m.ClearSelection();
    EXPECT_TRUE(m.SelectedIndices().empty());
}

// 40 pages of one file, three to a row (icons 100 x 100 at x 40, 180 and
// 320; rows 140 apart), captions 20 high, in a view 400 high: a screen
// down from a row is two rows further, the row whose top lies 280 below
// (420 is more than a screen).
class ListKeys : public ::testing::Test {
protected:
    void SetUp() override {
        m.SetIconSize(100, 100);
        m.SetCaptionHeight(20);
        m.SetClientSize(450, 400);
        for (int i = 1; i <= 40; ++i) m.AddItem(Page("a", i));
        m.ArrangeThumbnails(0);
    }
    /// The whole item, caption included, lies in the view.
    bool InView(int i) const {
        // IconRect has the scroll taken off but leaves the caption out, so that is added here.
        const Rect r = m.IconRect(i);
        return r.top >= 0 && r.bottom + m.CaptionHeight() <= m.ClientHeight();
    }
    PageListModel m;
};

struct KeyCase {
    const char* name;
    // Focus, then anchor, with -1 for none.
    ListCursor from;
    ListKey key;
    bool shift;
    int focus;
    std::vector<int> selected;  ///< {first, last} of the range
    int anchor;
};

TEST_F(ListKeys, Table) {
    using K = ListKey;
    // A target past the end becomes the last page: Down from 38 would be 41, so 39. Paging up from
    // the first row goes to page 0, not up its column. Shift selects from the anchor to the new
    // focus: 16 with anchor 13, going to 10, selects 10 to 13.
    const KeyCase cases[] = {
        {"Home", {20, 20}, K::kHome, false, 0, {0, 0}, 0},
        {"End", {4, 4}, K::kEnd, false, 39, {39, 39}, 39},
        {"Left", {4, 4}, K::kLeft, false, 3, {3, 3}, 3},
        {"Left on the first page", {0, 0}, K::kLeft, false, 0, {0, 0}, 0},
        {"Right", {4, 4}, K::kRight, false, 5, {5, 5}, 5},
        {"Right on the last page", {39, 39}, K::kRight, false, 39, {39, 39}, 39},
        {"Up", {4, 4}, K::kUp, false, 1, {1, 1}, 1},
        {"Down", {4, 4}, K::kDown, false, 7, {7, 7}, 7},
        {"Down into the short last row", {38, 38}, K::kDown, false, 39, {39, 39}, 39},
        {"PgDn goes a screen down in its column", {4, 4}, K::kPageDown, false, 10, {10, 10}, 10},
        {"PgDn again", {10, 10}, K::kPageDown, false, 16, {16, 16}, 16},
        {"PgUp goes a screen up in its column", {16, 16}, K::kPageUp, false, 10, {10, 10}, 10},
        {"PgDn less than a screen from the end", {35, 35}, K::kPageDown, false, 39, {39, 39}, 39},
        {"PgDn on the last row", {39, 39}, K::kPageDown, false, 39, {39, 39}, 39},
        {"PgUp on the first row", {2, 2}, K::kPageUp, false, 0, {0, 0}, 0},
        {"PgUp less than a screen from the top", {4, 4}, K::kPageUp, false, 1, {1, 1}, 1},
        {"PgDn with no focus", {-1, -1}, K::kPageDown, false, 0, {0, 0}, 0},
        {"Shift+Home", {20, 20}, K::kHome, true, 0, {0, 20}, 20},
        {"Shift+End", {20, 20}, K::kEnd, true, 39, {20, 39}, 20},
        {"Shift+Left", {20, 20}, K::kLeft, true, 19, {19, 20}, 20},
        {"Shift+Right", {20, 18}, K::kRight, true, 21, {18, 21}, 18},
        {"Shift+Up", {20, 20}, K::kUp, true, 17, {17, 20}, 20},
        {"Shift+Down", {20, 20}, K::kDown, true, 23, {20, 23}, 20},
        {"Shift+PgDn", {4, 4}, K::kPageDown, true, 10, {4, 10}, 4},
        {"Shift+PgDn again", {10, 4}, K::kPageDown, true, 16, {4, 16}, 4},
        {"Shift+PgUp", {16, 16}, K::kPageUp, true, 10, {10, 16}, 16},
        {"Shift+PgUp past the anchor", {16, 13}, K::kPageUp, true, 10, {10, 13}, 13},
        {"Shift with no anchor runs from the focus", {16, -1}, K::kPageDown, true, 22, {16, 22}, 16},
    };
    for (const KeyCase& c : cases) {
        // The cases share one model. Starting each at the top also gives the last check its
        // meaning: item 39 lies at y 1820 and is in view only if PressKey scrolled.
        m.ClearSelection();
        m.SetScroll({0, 0});
        const ListCursor at = m.PressKey(c.key, c.from, c.shift, false);
        EXPECT_EQ(at.focus, c.focus) << c.name;
        EXPECT_EQ(at.anchor, c.anchor) << c.name;
        std::vector<int> want;
        for (int i = c.selected[0]; i <= c.selected[1]; ++i) want.push_back(i);
        EXPECT_EQ(m.SelectedIndices(), want) << c.name;
        EXPECT_TRUE(InView(at.focus)) << c.name;
    }
}

// Ctrl moves the focus and leaves the selection as it was.
TEST_F(ListKeys, CtrlMovesTheFocusAlone) {
    m.SetSelected(4, true);
    const ListCursor at = m.PressKey(ListKey::kPageDown, {4, 4}, false, true);
    // The anchor stays at 4 as well.
    EXPECT_EQ(at, (ListCursor{10, 4}));
    EXPECT_EQ(m.SelectedIndices(), std::vector<int>{4});
    EXPECT_TRUE(InView(10));
}

// Rows of several files: a file starts a row of its own, 80 lower. A
// screen taller than the rows in it, or shorter than one row, still moves
// at least a row.
TEST_F(ListKeys, PagingOverFilesAndTallRows) {
    m.Clear();
    for (const auto& [file, pages] : std::vector<std::pair<std::string, int>>{{"a", 4}, {"b", 1}, {"c", 5}})
        for (int p = 1; p <= pages; ++p) m.AddItem(Page(file, p));
    m.ArrangeThumbnails(0);
    // Rows: 0 (a1-a3), 140 (a4), 320 (b1), 500 (c1-c3), 640 (c4, c5).
    ASSERT_EQ(m.Item(5).Position, (Point{40, 500}));
    // From y 0 the row at 320 is the farthest within 400. It holds b1 alone, so the second column
    // gives way to that.
    EXPECT_EQ(m.KeyTarget(ListKey::kPageDown, 1), 4);  // b1 at 320: a screen down
    EXPECT_EQ(m.KeyTarget(ListKey::kPageDown, 4), 8);  // c4 at 640 on its column
    EXPECT_EQ(m.KeyTarget(ListKey::kPageUp, 6), 3);    // a4 at 140 from c2 at 500
    // The closest rows are 140 apart, more than this view's 90, so paging falls back to the
    // neighbouring row.
    m.SetClientSize(450, 90);
    EXPECT_EQ(m.KeyTarget(ListKey::kPageDown, 1), 3);
    EXPECT_EQ(m.KeyTarget(ListKey::kPageUp, 4), 3);
}

// The whole item comes into view, its caption too; an item taller than
// the view shows its top.
TEST_F(ListKeys, MakeVisibleShowsTheCaption) {
    m.MakeVisible(39);
    // Row 13 starts at 1820; its caption ends at 1940, and 1940 - 400 = 1540.
    EXPECT_EQ(m.Scroll().y, 13 * 140 + 100 + 20 - 400);
    EXPECT_TRUE(InView(39));
    m.MakeVisible(0);
    EXPECT_EQ(m.Scroll().y, 0);
    // Icon and caption need 120, ten more than this view. Aligning the bottom would scroll to 290
    // and hide the top, so the offset is 280.
    m.SetClientSize(450, 110);
    m.MakeVisible(6);
    EXPECT_EQ(m.Scroll().y, 2 * 140);
}

TEST(PageListModel, ImageListIsBoundedAndTakesOnlyItsSize) {
    PageListModel m;
    m.SetIconSize(4, 4);
    m.SetImageCapacity(2);
    EXPECT_EQ(m.AddImage(Bitmap(4, 4, 0)), 0);
    // Refused for its width, it takes no slot, so the next picture still gets index 1.
    EXPECT_EQ(m.AddImage(Bitmap(3, 4, 0)), -1);
    EXPECT_EQ(m.AddImage(Bitmap(4, 4, 0)), 1);
    EXPECT_EQ(m.AddImage(Bitmap(4, 4, 0)), -1);  // full
    m.AddItem(Page("a", 1));
    m.Clear();
    EXPECT_EQ(m.ImageCount(), 0);
    EXPECT_EQ(m.Count(), 0);
}

}  // namespace
}  // namespace docketeer::pagelist
