/*
 * Drives TemplateEditorModel over a document loaded from a temporary Bookmarks.xml, with a
 * recording sink in place of message boxes. An edit passes through three places: the shown tree,
 * the document and the disk. Selecting another template stores the shown tree in the document, Ok
 * writes the document out and Cancel returns to the saved state. Trees are compared as short
 * strings built by Shape, and questions are answered from the list queued in the sink.
 */
#include "docketeer/indexing/bookmarks/template_editor.h"

#include <gtest/gtest.h>

#include "platform/testing/temp_dir.h"

namespace docketeer::bookmarks {
namespace {

using platform::testing::TempDir;
using platform::testing::WriteText;
namespace xml = platform::xml;
using Names = std::vector<std::string>;

// Titles of the tree in order, children in brackets.
std::string Shape(const BookmarkNode* parent, const BookmarkTree& tree) {
    std::string s;
    // A null parent stands for the top level; a node recurses into its own children. Template A of
    // the fixture gives "a1[a11],a2", and an empty tree gives "".
    int count = parent ? parent->ChildCount() : tree.TopLevelCount();
    for (int i = 0; i < count; ++i) {
        const BookmarkNode* n = parent ? parent->Child(i) : tree.TopLevel(i);
        if (!s.empty()) s += ",";
        s += n->Title();
        if (n->ChildCount()) s += "[" + Shape(n, tree) + "]";
    }
    return s;
}
std::string Shape(const BookmarkTree& tree) { return Shape(nullptr, tree); }

// Starts each test with templates A and B loaded, the editor shown and nothing selected.
class TemplateEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteText(dir.path + "Bookmarks.xml",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BookMarks version=\"1.0\"><Templates>"
                  "<Template text=\"A\"><Bookmark text=\"a1\"><Bookmark text=\"a11\"/></Bookmark>"
                  "<Bookmark text=\"a2\"/></Template>"
                  "<Template text=\"B\"><Bookmark text=\"b1\"/></Template>"
                  "</Templates></BookMarks>");
        ASSERT_EQ(doc.Load(), "");
        editor.Show();
    }
    // The templates as they are on disk.
    std::string OnDisk(const std::string& name) {
        // Loads a separate document from the folder, so edits that exist only in the fixture's
        // document do not show up.
        CommonBookmarks disk(dir.path);
        disk.Load();
        for (const xml::Element& t : disk.Section("Templates").Children())
            if (t.AttrOr("text") == name) {
                BookmarkTree tree;
                TemplateXmlToTree(t, tree);
                return Shape(tree);
            }
        // Differs from "", which is what a template that exists but has no bookmarks gives.
        return "<none>";
    }

    // Members are constructed in the order declared: the document needs the folder's path, and the
    // editor needs the document and the sink.
    TempDir dir;
    CommonBookmarks doc{dir.path};
    common::RecordingMessageSink ui;
    TemplateEditorModel editor{doc, ui};
};

TEST_F(TemplateEditorTest, ListsTemplatesAndShowsTheSelectedTree) {
    EXPECT_EQ(editor.Templates(), (Names{"A", "B"}));
    EXPECT_FALSE(editor.AddEnabled());
    editor.Select(0);
    EXPECT_TRUE(editor.AddEnabled());
    EXPECT_EQ(Shape(editor.Bookmarks()), "a1[a11],a2");
    // Clearing the selection also empties the shown tree and disables adding.
    editor.Select(TemplateEditorModel::kNone);
    EXPECT_FALSE(editor.AddEnabled());
    EXPECT_EQ(Shape(editor.Bookmarks()), "");
}

TEST_F(TemplateEditorTest, EditsReachTheDiskOnlyWithOk) {
    editor.Select(0);
    BookmarkNode* added = editor.AddBookmark(editor.Bookmarks().TopLevel(0));
    ASSERT_TRUE(editor.RenameBookmark(added, "  new  "));
    editor.Select(1);  // leaving A stores it in the document
    // The edit is already in the document at this point, so Cancel has to undo the document as
    // well as the shown tree.
    editor.Cancel();
    EXPECT_EQ(OnDisk("A"), "a1[a11],a2");

    editor.Select(0);
    // The new bookmark goes directly after the given one on the same level, which is why it ends
    // up between a1 and a2 on disk.
    added = editor.AddBookmark(editor.Bookmarks().TopLevel(0));
    editor.RenameBookmark(added, "  new  ");
    // This child is never renamed, so it is saved with the default title 未标题.
    editor.AddChildBookmark(added);
    editor.Select(1);
    ASSERT_EQ(editor.Ok(), "");
    EXPECT_EQ(OnDisk("A"), "a1[a11],new[未标题],a2");  // title stored trimmed
}

TEST_F(TemplateEditorTest, ABookmarkTitleOfBlanksOnlyIsRefused) {
    editor.Select(0);
    BookmarkNode* added = editor.AddBookmark(editor.Bookmarks().TopLevel(0));
    // A refused rename leaves the title alone, so the bookmark keeps its default one and is saved
    // with it.
    for (const char* blank : {"   ", " \t ", ""}) EXPECT_FALSE(editor.RenameBookmark(added, blank)) << blank;
    EXPECT_EQ(added->Title(), "未标题");
    editor.Select(1);
    ASSERT_EQ(editor.Ok(), "");
    EXPECT_EQ(OnDisk("A"), "a1[a11],未标题,a2");
}

TEST_F(TemplateEditorTest, NewTemplateTakesTheSmallestFreeNumber) {
    // The document is changed without the editor knowing, so Show runs again to pick up the list.
    // With 1 and 3 taken, the gap at 2 is used rather than 4.
    doc.Section("Templates").AppendChild("Template").SetAttr("text", "新建模板1");
    doc.Section("Templates").AppendChild("Template").SetAttr("text", "新建模板3");
    editor.Show();
    int index = editor.NewTemplate();
    EXPECT_EQ(editor.Templates()[index], "新建模板2");
    EXPECT_EQ(editor.Selected(), index);
}

TEST_F(TemplateEditorTest, RenameRules) {
    struct Case {
        const char* text;
        bool renamed;
        const char* message;
    } cases[] = {
        {"  C  ", true, nullptr},  // trimmed
        {"   ", false, nullptr},   // empty: the old name stays
        {"B", false, "已存在同名书签模板！"},
        {"C", false, "已存在同名书签模板！"},  // its own name
    };
    // The cases build on one another and must stay in this order: the first turns A into C, so the
    // last one meets its own current name.
    for (const Case& c : cases) {
        ui.boxes.clear();
        EXPECT_EQ(editor.RenameTemplate(0, c.text), c.renamed) << c.text;
        if (c.message) {
            ASSERT_EQ(ui.boxes.size(), 1u);
            EXPECT_EQ(ui.boxes[0].text, c.message);
            EXPECT_EQ(ui.boxes[0].caption, "错误");
        } else {
            // A blank name is turned down silently; only a clash brings up a box.
            EXPECT_TRUE(ui.boxes.empty());
        }
    }
    EXPECT_EQ(editor.Templates(), (Names{"C", "B"}));
    editor.Select(0);
    EXPECT_EQ(Shape(editor.Bookmarks()), "a1[a11],a2");
}

TEST_F(TemplateEditorTest, DeletedShownTemplateReceivesNothing) {
    editor.Select(0);
    // A null position adds at the top level. It leaves an edit of A that is not yet stored when A
    // is deleted.
    editor.AddBookmark(nullptr);
    ui.answers = {true};
    ASSERT_TRUE(editor.DeleteTemplate(0));
    EXPECT_EQ(editor.Templates(), (Names{"B"}));
    // B has moved up to index 0, where A was. If the edited tree of A were still stored by index
    // on this selection, B would be overwritten with it.
    editor.Select(0);
    EXPECT_EQ(Shape(editor.Bookmarks()), "b1");
    ASSERT_EQ(editor.Ok(), "");
    EXPECT_EQ(OnDisk("A"), "<none>");
    EXPECT_EQ(OnDisk("B"), "b1");
}

TEST_F(TemplateEditorTest, DropOntoOwnDescendantIsRefused) {
    editor.Select(0);
    BookmarkNode* a1 = editor.Bookmarks().TopLevel(0);
    // a11 is a child of a1, so this move would put a1 inside its own subtree. It is refused and
    // does not count as a modification.
    EXPECT_FALSE(editor.MoveBookmark(a1, a1->Child(0), 0));
    EXPECT_FALSE(editor.Modified());
    // Position 0 places a2 ahead of a11 among the children of a1.
    EXPECT_TRUE(editor.MoveBookmark(editor.Bookmarks().TopLevel(1), a1, 0));
    EXPECT_EQ(Shape(editor.Bookmarks()), "a1[a2,a11]");
    EXPECT_TRUE(editor.Modified());
}

TEST_F(TemplateEditorTest, ExportThenImportWithYesMovesTemplatesToTheEndInFileOrder) {
    const std::string file = dir.path + "out.xml";
    editor.NewTemplate();  // 新建模板1, empty
    editor.Export(file);
    ui.answers = {true};
    editor.Import(file);
    // Replaced templates leave their old places and are appended in file order. All three are
    // replaced here, so the list reads as before.
    EXPECT_EQ(editor.Templates(), (Names{"A", "B", "新建模板1"}));
    ASSERT_EQ(ui.boxes.size(), 1u);  // asked once for all three
    editor.Select(0);
    EXPECT_EQ(Shape(editor.Bookmarks()), "a1[a11],a2");
}

TEST_F(TemplateEditorTest, ImportWithNoKeepsTheOldOnesAndAddsTheNew) {
    const std::string file = dir.path + "in.xml";
    WriteText(file,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Templates>"
              "<Template text=\"B\"><Bookmark text=\"other\"/></Template>"
              "<Template text=\"Z\"><Bookmark text=\"z1\"/></Template>"
              "<Template text=\"A\"/></Templates>");
    // One refusal covers both clashes, B and A. Z clashes with nothing and is added at the end.
    ui.answers = {false};
    editor.Import(file);
    EXPECT_EQ(editor.Templates(), (Names{"A", "B", "Z"}));
    EXPECT_EQ(ui.boxes.size(), 1u);
    editor.Select(1);
    // The tree is still the old one, not the "other" from the file.
    EXPECT_EQ(Shape(editor.Bookmarks()), "b1");
}

TEST_F(TemplateEditorTest, ImportKeepsTheShownTemplatesEdits) {
    const std::string file = dir.path + "in.xml";
    WriteText(file, "<Templates><Template text=\"Z\"/></Templates>");
    // The edit to B is only in the shown tree when Import runs, so Import must not drop it. Z
    // clashes with no name, so no answer is queued.
    editor.Select(1);
    editor.AddBookmark(nullptr);
    editor.Import(file);
    editor.Select(1);
    EXPECT_EQ(Shape(editor.Bookmarks()), "b1,未标题");
}

TEST_F(TemplateEditorTest, ImportOfAnotherFormatChangesNothing) {
    const std::string file = dir.path + "in.xml";
    // Well-formed XML, but its root is BookMarks with Templates one level down, and an import
    // needs Templates as the root.
    WriteText(file, "<BookMarks><Templates><Template text=\"Z\"/></Templates></BookMarks>");
    editor.Import(file);
    EXPECT_EQ(editor.Templates(), (Names{"A", "B"}));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "文件格式不正确！");
    editor.Import(dir.path + "missing.xml");  // named in an error box
    // The sink was not cleared, so two boxes mean that this import added exactly one.
    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_EQ(ui.boxes[1].icon, common::MessageIcon::Error);
    EXPECT_EQ(editor.Templates(), (Names{"A", "B"}));
}

}  // namespace
}  // namespace docketeer::bookmarks
