/*
 * Runs the bookmark panel, its page events and the drop geometry against real files in temporary
 * folders, ten fake pages and a message sink that records boxes and plays back answers. Most panel
 * tests write a bookmark file, load it, act, and then compare the tree, the page marks or the file
 * read back into a fresh tree. The event tests add a second folder, because the file open in the
 * panel is handled differently from one that lies only on disk.
 */
#include "docketeer/indexing/bookmarks/bookmark_panel.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <tuple>

#include "docketeer/indexing/bookmarks/testing/fake_pages.h"
#include "docketeer/store/bookmarks/bookmark_file.h"
#include "platform/testing/temp_dir.h"

namespace docketeer::bookmarks {
namespace {

using platform::testing::ReadText;
using platform::testing::TempDir;
using platform::testing::WriteText;
using testing::FakePages;

// Writes a bookmark file from "title=target" pairs, a leading TAB per level.
void WriteBookmarks(const std::string& path, std::initializer_list<std::pair<std::string, std::string>> nodes) {
    // Each node takes two consecutive lines, the title and then the target, so an empty target
    // still needs its line.
    TMyTntTreeStrings s;
    for (const auto& [title, target] : nodes) {
        s.Lines().push_back(title);
        s.Lines().push_back(target);
    }
    s.SaveToFile(path);
}

// Lists "title=target" in tree order. The depth does not show, so tests that care about nesting
// check parents or top-level nodes as well.
std::vector<std::string> Targets(const BookmarkTree& tree) {
    std::vector<std::string> out;
    for (const BookmarkNode* n : tree.InTreeOrder()) out.push_back(n->Title() + "=" + n->Target());
    return out;
}

// The order of the members matters: the file path is built from dir, and the panel is built on
// pages and ui. SetUp creates folder F but no bookmark file.
struct PanelTest : ::testing::Test {
    TempDir dir;
    std::string file = BookmarkFileOfFolder(dir.path + "F");
    FakePages pages{10};
    common::RecordingMessageSink ui;
    BookmarkPanelModel panel{pages, ui};
    void SetUp() override { ::mkdir((dir.path + "F").c_str(), 0700); }
    // The first node with this title in tree order, or null. The pointer belongs to the tree now
    // loaded, so tests ask again after a reload.
    BookmarkNode* Node(const std::string& title) {
        for (BookmarkNode* n : panel.Tree().InTreeOrder())
            if (n->Title() == title) return n;
        return nullptr;
    }
};

// "a" starts at page 3 and "b" at page 7, so "a" covers 3 to 6; "deeper" at page 5 lies below "a"
// and does not end its range.
TEST_F(PanelTest, GotoMarksTheRangeUpToTheNextBookmarkNotDeeper) {
    WriteBookmarks(file, {{"a", "P0000003"}, {"\tdeeper", "P0000005"}, {"b", "P0000007"}, {"\tlast", ""}});
    panel.LoadFileBookmarks(file);
    panel.Select(Node("a"));
    // Selected indices count from 0 while marked pages count from 1, so index 2 is page 3.
    EXPECT_EQ(pages.SelectedIndices(), std::vector<int>{2});
    EXPECT_EQ(pages.Marked(), (std::vector<int>{3, 4, 5, 6}));
    panel.Select(Node("b"));  // the last with a target runs to the end
    EXPECT_EQ(pages.Marked(), (std::vector<int>{7, 8, 9, 10}));
    panel.Select(Node("last"));  // no target: nothing marked, nothing selected
    EXPECT_TRUE(pages.Marked().empty());
    EXPECT_TRUE(pages.SelectedIndices().empty());
    // Going to a bookmark with a valid target, or with none, is not an edit.
    EXPECT_FALSE(panel.Modified());
}

TEST_F(PanelTest, TargetsNamingNoPageAreClearedOnGoto) {
    // With ten pages, 12 is past the end and 0 before the start; "Pabc" has no number, and
    // "P-000001" has a sign where a digit belongs.
    for (const char* target : {"P0000012", "P0000000", "Pabc", "P-000001"}) {
        WriteBookmarks(file, {{"x", target}});
        panel.LoadFileBookmarks(file);
        panel.Select(Node("x"));
        EXPECT_FALSE(Node("x")->HasTarget()) << target;
        EXPECT_EQ(Node("x")->ImageIndex(), 1);
        EXPECT_TRUE(panel.Modified());
        EXPECT_TRUE(pages.Marked().empty());
        // Clears the pending change, so the next round can rewrite and load the file from a
        // settled state.
        panel.SaveFileBookmarks();
    }
}

// The page before "b" is 3, which lies ahead of the start at 6; the range shrinks to its first
// page instead of running backwards.
TEST_F(PanelTest, RangeEndBeforeItsStartMarksTheFirstPageOnly) {
    WriteBookmarks(file, {{"a", "P0000006"}, {"b", "P0000004"}});
    panel.LoadFileBookmarks(file);
    panel.Select(Node("a"));
    EXPECT_EQ(pages.Marked(), std::vector<int>{6});
}

TEST_F(PanelTest, AddPlacementAndTargets) {
    // No file exists yet; the panel then starts with an empty tree and accepts bookmarks.
    panel.LoadFileBookmarks(file);
    // Index 4 is page 5, hence the target P0000005 below.
    pages.SelectOnly(4, false);
    BookmarkNode* a = panel.AddBookmark("", false);
    EXPECT_EQ(a->Title(), "未标题");
    EXPECT_EQ(a->Target(), "P0000005");
    EXPECT_EQ(pages.SelectedIndices(), std::vector<int>{4});  // the page stays selected
    // With no page selected, the next bookmark gets no target.
    pages.ClearSelection();
    BookmarkNode* child = panel.AddBookmark("child", true);  // under the selected "a"
    EXPECT_EQ(child->Parent(), a);
    EXPECT_FALSE(child->HasTarget());
    // The new child had become the selected bookmark; choosing "a" again makes the next one its
    // sibling. The jump also selects page 5, which is cleared once more to keep "after" without a
    // target.
    panel.Select(a);  // goes to page 5 and selects it
    EXPECT_EQ(pages.SelectedIndices(), std::vector<int>{4});
    pages.ClearSelection();
    panel.AddBookmark("after", false);
    EXPECT_EQ(Targets(panel.Tree()), (std::vector<std::string>{"未标题=P0000005", "child=", "after="}));
    // The list above would look the same if "after" were nested, so its level is checked here.
    EXPECT_EQ(panel.Tree().TopLevel(1)->Title(), "after");
    ASSERT_TRUE(panel.SaveFileBookmarks());
    BookmarkTree read;
    LoadBookmarkFile(read, file);
    EXPECT_EQ(Targets(read), Targets(panel.Tree()));
}

TEST_F(PanelTest, TitlesAreTrimmedBeforeTheEmptyCheck) {
    panel.LoadFileBookmarks(file);
    BookmarkNode* node = panel.AddBookmark("  \t ", false);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Title(), "未标题");
    const struct {
        const char* typed;
        bool renamed;
        const char* title;
    } cases[] = {
        {"   ", false, "未标题"},
        {"\t \t", false, "未标题"},
        {"  目录  ", true, "目录"},
        {"", false, "目录"},
    };
    // The cases work on one node in turn, so each expected title builds on the one before: after
    // "目录" is set, the empty input must leave it.
    for (const auto& c : cases) {
        EXPECT_EQ(panel.RenameBookmark(node, c.typed), c.renamed) << c.typed;
        EXPECT_EQ(node->Title(), c.title) << c.typed;
    }
    ASSERT_TRUE(panel.SaveFileBookmarks());
    BookmarkTree read;
    LoadBookmarkFile(read, file);
    EXPECT_EQ(Targets(read), std::vector<std::string>{"目录="});
}

TEST_F(PanelTest, LabelsLastBookmarkWinsAndOnlyEightCharacterTargets) {
    // "one" and "two" share page 2. "P00000003" has nine characters and labels nothing although
    // its number would fit page 3; "Pxxxxxxx" has the right length but no number.
    WriteBookmarks(file, {{"one", "P0000002"}, {"two", "P0000002"}, {"long", "P00000003"}, {"bad", "Pxxxxxxx"}});
    panel.LoadFileBookmarks(file);
    panel.LabelBookmarkPages();
    EXPECT_EQ(pages.caption[1], "2 (two)");
    EXPECT_EQ(pages.caption[2], "3");
    // A rename refreshes the label at once, without another call to LabelBookmarkPages.
    panel.RenameBookmark(Node("two"), "新");
    EXPECT_EQ(pages.caption[1], "2 (新)");
    EXPECT_FALSE(panel.RenameBookmark(Node("one"), ""));
    EXPECT_EQ(Node("one")->Title(), "one");
}

TEST_F(PanelTest, ApplyTemplateAsksWhenTheTreeHasBookmarks) {
    TempDir app;
    CommonBookmarks doc(app.path);
    doc.Load();
    auto t = doc.EnsureSection("Templates").AppendChild("Template");
    t.SetAttr("text", "T");
    t.AppendChild("Bookmark").SetAttr("text", "t1");
    // The outer bookmark has no text attribute. It still becomes a node with an empty title, seen
    // as "=" below, so that its child keeps its place.
    t.AppendChild("Bookmark").AppendChild("Bookmark").SetAttr("text", "t21");
    WriteBookmarks(file, {{"old", "P0000001"}});
    panel.LoadFileBookmarks(file);
    // The answer No must leave the old bookmarks untouched; Yes replaces them all rather than
    // adding to them.
    ui.answers = {false};
    EXPECT_FALSE(panel.ApplyTemplate(doc, "T"));
    EXPECT_EQ(Targets(panel.Tree()), std::vector<std::string>{"old=P0000001"});
    ui.answers = {true};
    EXPECT_TRUE(panel.ApplyTemplate(doc, "T"));
    EXPECT_EQ(Targets(panel.Tree()), (std::vector<std::string>{"t1=", "=", "t21="}));
    EXPECT_FALSE(panel.ApplyTemplate(doc, "missing"));
}

TEST_F(PanelTest, DropsMoveBookmarksAndPagesMakeNewOnes) {
    WriteBookmarks(file, {{"a", ""}, {"\ta1", ""}, {"b", ""}});
    panel.LoadFileBookmarks(file);
    EXPECT_FALSE(panel.DropBookmark(Node("a"), Node("a1"), true));  // onto its own child
    // As a child, "b" goes in front of "a1", not behind it.
    EXPECT_TRUE(panel.DropBookmark(Node("b"), Node("a"), true));
    EXPECT_EQ(Node("a")->Child(0)->Title(), "b");
    // Page index 6 gives P0000007, and the new bookmark in turn goes ahead of "b".
    BookmarkNode* fresh = panel.DropPage(6, Node("a"), true);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(Node("a")->Child(0), fresh);
    EXPECT_EQ(fresh->Target(), "P0000007");
}

TEST_F(PanelTest, UnreadableFileIsNamedShownEmptyAndNeverSavedOver) {
    ::mkdir(file.c_str(), 0700);  // a folder where the file should be: cannot be read
    panel.LoadFileBookmarks(file);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_TRUE(panel.Tree().Empty());
    // Refusing new bookmarks keeps the tree unchanged, so there is nothing to save over the
    // unreadable file.
    EXPECT_FALSE(panel.CanAdd());
    EXPECT_EQ(panel.AddBookmark("x", false), nullptr);
}

// A renamed folder takes the shown file's pending bookmarks along; only a
// folder at or above the file counts, not one whose name merely begins so.
TEST_F(PanelTest, ARenamedFolderTakesPendingBookmarksAlongAndRemovingOneWaitsForThem) {
    const std::string f = dir.path + "F", g = dir.path + "G";
    // The second case checks trailing slashes. In the third, the path of F2 begins with that of F
    // but is another folder, so the panel must keep its file.
    const struct {
        std::string renamed, to, file;
    } cases[] = {
        {f, g, BookmarkFileOfFolder(g)},
        {f + "/", g + "/", BookmarkFileOfFolder(g)},
        {dir.path + "F2", dir.path + "F3", file},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.renamed + " -> " + c.to);
        // Both folders are reset each round, since a moved round leaves G behind and F gone.
        std::filesystem::remove_all(g);
        std::filesystem::remove_all(f);
        std::filesystem::create_directories(f);
        ASSERT_TRUE(panel.LoadFileBookmarks(file));
        panel.AddBookmark("二", false);
        // The folder moves on disk before the panel hears of it, so the save made by FolderRenamed
        // finds G in place.
        if (c.file != file) std::filesystem::rename(f, g);
        panel.FolderRenamed(c.renamed, c.to);
        EXPECT_EQ(panel.BookmarkFile(), c.file);
        BookmarkTree back;
        LoadBookmarkFile(back, c.file);
        // Moved, they are saved at once; the unrelated rename leaves them pending.
        const bool moved = c.file != file;
        EXPECT_EQ(Targets(back), moved ? std::vector<std::string>{"二="} : std::vector<std::string>{});
        EXPECT_EQ(panel.Modified(), !moved);
        // An empty path makes the panel let go of the file before the next round deletes the
        // folders.
        ASSERT_TRUE(panel.LoadFileBookmarks(""));
        file = BookmarkFileOfFolder(f);
    }
    std::filesystem::remove_all(g);
    ASSERT_TRUE(panel.LoadFileBookmarks(file));
    panel.AddBookmark("三", false);
    std::filesystem::remove(file);
    // A folder in the place of the file makes the coming save fail.
    std::filesystem::create_directory(file);
    ui.boxes.clear();
    // F2 does not contain the file, so no save is tried and its removal may go ahead without a
    // message.
    EXPECT_TRUE(panel.SaveBeforeRemoving(dir.path + "F2", "“F2”未删除。"));
    EXPECT_TRUE(ui.boxes.empty());
    // The failed save answers false, which holds the removal back. The caller's sentence appears
    // in the box, and the bookmarks stay pending.
    EXPECT_FALSE(panel.SaveBeforeRemoving(f, "“F”未删除。"));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_NE(ui.boxes[0].text.find("“F”未删除。"), std::string::npos) << ui.boxes[0].text;
    EXPECT_TRUE(panel.Modified());
    // With the obstacle gone, the same call saves the bookmarks and lets the removal proceed.
    std::filesystem::remove(file);
    EXPECT_TRUE(panel.SaveBeforeRemoving(f, "“F”未删除。"));
    EXPECT_FALSE(panel.Modified());
}

TEST(CommonCaptions, FolderEntryDefaultAndBlanks) {
    TempDir app;
    platform::testing::WriteText(app.path + "Bookmarks.xml",
                                 "<BookMarks><Default><BookMark> 甲 </BookMark><BookMark>  </BookMark></Default>"
                                 "<Folders><BookMark text=\"财务\"><BookMark>凭证</BookMark></BookMark>"
                                 "<BookMark text=\"空\"><BookMark> </BookMark></BookMark>"
                                 "<BookMark text=\"无\"/></Folders></BookMarks>");
    CommonBookmarks doc(app.path);
    ASSERT_EQ(doc.Load(), "");
    using V = std::vector<std::string>;
    // With the flag false and no folder named, the defaults are not offered.
    EXPECT_EQ(CommonCaptionsFor(doc, "", false), V{});
    EXPECT_EQ(CommonCaptionsFor(doc, "财务", true), V{"凭证"});
    EXPECT_EQ(CommonCaptionsFor(doc, "空", true), V{});        // blank children: empty, no fallback
    EXPECT_EQ(CommonCaptionsFor(doc, "无", true), V{" 甲 "});  // no children: Default, spaces kept
    EXPECT_EQ(CommonCaptionsFor(doc, "other", true), V{" 甲 "});
    // In menu texts a single ampersand marks the shortcut letter, so it is doubled to show as
    // itself.
    EXPECT_EQ(CaptionMenuText(2, "R&D"), "2. R&&D");
}

// The base fixture is built first, so panel and ui exist when events takes them.
struct EventsTest : PanelTest {
    BookmarkPageEvents events{panel, ui};
    std::string other = BookmarkFileOfFolder(dir.path + "G");
    void SetUp() override {
        // Overriding SetUp hides the base version; without this call folder F would be missing.
        PanelTest::SetUp();
        ::mkdir((dir.path + "G").c_str(), 0700);
    }
};

TEST_F(EventsTest, OpenFileChangesOnlyTheTreeOtherFilesOnDisk) {
    WriteBookmarks(file, {{"a", "P0000001"}, {"b", "P0000002"}});
    WriteBookmarks(other, {{"x", "P0000001"}, {"y", "P0000003"}});
    const std::string openBytes = ReadText(file);
    panel.LoadFileBookmarks(file);

    // The file is open in the panel, so "a" moves from page 1 to 9 in the tree alone.
    events.PageRenamed(dir.path + "F/P0000001.tif", dir.path + "F/P0000009.tif");
    EXPECT_EQ(Targets(panel.Tree()), (std::vector<std::string>{"a=P0000009", "b=P0000002"}));
    EXPECT_EQ(ReadText(file), openBytes);  // the panel's next save writes it
    EXPECT_TRUE(panel.Modified());

    // This file is not open, so it is rewritten on disk. Pages are matched without their
    // extension: the .jpg clears the target P0000003.
    events.PageDeleted(dir.path + "G/P0000003.jpg");
    BookmarkTree read;
    LoadBookmarkFile(read, other);
    EXPECT_EQ(Targets(read), (std::vector<std::string>{"x=P0000001", "y="}));

    // A copy into another folder changes nothing; no match rewrites nothing.
    const std::string before = ReadText(other);
    events.PageCopied(dir.path + "G/P0000001.tif", dir.path + "F/P0000004.tif");
    // No bookmark in G points to page 7.
    events.PageRenamed(dir.path + "G/P0000007.tif", dir.path + "G/P0000008.tif");
    EXPECT_EQ(ReadText(other), before);
    // A copy within the same folder takes the bookmark along, so "x" now points to page 4.
    events.PageCopied(dir.path + "G/P0000001.tif", dir.path + "G/P0000004.tif");
    LoadBookmarkFile(read, other);
    EXPECT_EQ(Targets(read), (std::vector<std::string>{"x=P0000004", "y="}));
}

TEST_F(EventsTest, UnreadableFileIsReportedOncePerOperation) {
    ::mkdir(other.c_str(), 0700);
    // The two renames below meet the same unreadable file but give one box; the next
    // BeginOperation allows a new report.
    events.BeginOperation();
    events.PageRenamed(dir.path + "G/P0000001.tif", dir.path + "G/P0000002.tif");
    events.PageRenamed(dir.path + "G/P0000002.tif", dir.path + "G/P0000003.tif");
    EXPECT_EQ(ui.boxes.size(), 1u);
    events.BeginOperation();
    events.PageDeleted(dir.path + "G/P0000001.tif");
    EXPECT_EQ(ui.boxes.size(), 2u);
}

TEST_F(EventsTest, InsideAnOperationThePagesAreLabelledOnceAtItsEnd) {
    WriteBookmarks(file, {{"a", "P0000003"}});
    panel.LoadFileBookmarks(file);
    panel.LabelBookmarkPages();
    ASSERT_EQ(pages.caption[2], "3 (a)");
    // Outside an operation the labels follow each event.
    events.PageRenamed(dir.path + "F/P0000003.tif", dir.path + "F/P0000004.tif");
    EXPECT_EQ(pages.caption[3], "4 (a)");
    // The page goes from 4 to 2 through an interim name, as a renumbering run might do it.
    events.BeginOperation();
    events.PageRenamed(dir.path + "F/P0000004.tif", dir.path + "F/P0000004{X}.tif");
    events.PageRenamed(dir.path + "F/P0000004{X}.tif", dir.path + "F/P0000002.tif");
    // The target has already changed, but the label waits for EndOperation, which also takes the
    // old one off page 4.
    EXPECT_EQ(pages.caption[1], "2");
    events.EndOperation();
    EXPECT_EQ(pages.caption[1], "2 (a)");
    EXPECT_EQ(pages.caption[3], "4");
    EXPECT_EQ(Targets(panel.Tree()), std::vector<std::string>{"a=P0000002"});
}

TEST_F(EventsTest, RetargetBookmarksForMergeAndDivide) {
    WriteBookmarks(other, {{"x", "P0000002"}});
    // Here the folder comes with its trailing slash, and the pages are bare names without
    // extension.
    events.RetargetBookmarks(dir.path + "G/", "P0000002", "P0000001");
    BookmarkTree read;
    LoadBookmarkFile(read, other);
    EXPECT_EQ(Targets(read), std::vector<std::string>{"x=P0000001"});
}

}  // namespace
}  // namespace docketeer::bookmarks

namespace docketeer::bookmarks {
namespace {

TEST(DropGeometryTest, ChildOrSiblingByTheTextEdgeAndTheMarkPointsThere) {
    // The text's left edge itself already drops as a child.
    EXPECT_TRUE(DropAsChild(100, 100));
    // One pixel left of the edge makes the drop a sibling.
    EXPECT_FALSE(DropAsChild(99, 100));
    struct Row {
        bool asChild;
        int lineLeft;
        int tri[3][2];
    };
    // Text rectangle (100, 20, 180, 38).
    const Row rows[] = {
        {true, 100, {{93, 31}, {93, 37}, {98, 34}}},
        {false, 82, {{75, 31}, {75, 37}, {80, 34}}},
    };
    for (const Row& r : rows) {
        // The line runs at y = 34, 4 above the text's bottom, and starts at 100 for a child or 18
        // further left, at 82, for a sibling. The triangle's tip lies 2 before that start and its
        // base 5 further back, so the sibling's base is at 75. The band begins there in both cases
        // and thus covers either mark.
        const InsertionMark m = InsertionMarkOf(100, 20, 180, 38, r.asChild);
        EXPECT_EQ(std::make_tuple(m.bandLeft, m.bandTop, m.bandRight, m.bandBottom), std::make_tuple(75, 31, 180, 38));
        EXPECT_EQ(std::make_tuple(m.lineLeft, m.lineRight, m.lineY), std::make_tuple(r.lineLeft, 180, 34));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(m.triangle[i][0], r.tri[i][0]) << r.asChild << i;
            EXPECT_EQ(m.triangle[i][1], r.tri[i][1]) << r.asChild << i;
        }
    }
}

}  // namespace
}  // namespace docketeer::bookmarks
