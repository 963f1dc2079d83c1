#include "docketeer/store/pagelist/page_list_model.h"

#include <gtest/gtest.h>

namespace docketeer::pagelist {
namespace {

struct Layout {
    const char* name;
    std::vector<bool> startsFile;
    int clientWidth;
    std::vector<Point> want;
};

// IW = IH = 100.
TEST(ArrangeIcons, Table) {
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
    std::vector<Point> pos = {{40, 500}, {0, 0}, {0, 0}};
    EXPECT_EQ(ArrangeIcons({true, false, true}, pos, 1, 100, 100, 800),
              (std::vector<Point>{{40, 500}, {180, 500}, {40, 680}}));
}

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
    m.BeginUpdate();
    m.AddItem(Page("a", 2));
    m.AddItem(Page("b", 1));
    m.RemoveItem(0);
    m.EndUpdate();
    EXPECT_EQ(r.log, (std::vector<std::string>{"ins 0+1", "chg 0", "reset"}));
    EXPECT_EQ(m.ItemFileName(1), "b");
    EXPECT_TRUE(m.SelectedIndices().empty());  // the selected item went
}

TEST(PageListModel, SelectionAndGeometry) {
    PageListModel m;
    m.SetIconSize(100, 100);
    m.SetClientSize(300, 250);
    for (int i = 1; i <= 5; ++i) m.AddItem(Page("a", i));
    m.ArrangeThumbnails(-3);
    m.SetSelected(3, true);
    m.SetSelected(1, true);
    EXPECT_EQ(m.SelectedIndices(), (std::vector<int>{1, 3}));
    EXPECT_EQ(m.Item(2).Position, (Point{40, 140}));
    EXPECT_EQ(m.IconRect(4).top, 280);
    m.MakeVisible(4);
    EXPECT_EQ(m.Scroll().y, 280 + 100 - 250);
    EXPECT_EQ(m.IconRect(4).bottom, 250);
    m.ClearSelection();
    EXPECT_TRUE(m.SelectedIndices().empty());
}

TEST(PageListModel, ImageListIsBoundedAndTakesOnlyItsSize) {
    PageListModel m;
    m.SetIconSize(4, 4);
    m.SetImageCapacity(2);
    EXPECT_EQ(m.AddImage(Bitmap(4, 4, 0)), 0);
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
