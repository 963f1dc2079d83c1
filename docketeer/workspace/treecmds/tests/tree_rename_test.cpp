/*
 * Checks renaming, the choice of what a delete command removes, and the small text rules of the
 * tree commands. The rename tests work on a catalog with image and thumbnail directories on disk.
 * After a call they compare the returned name, the node's text, the boxes shown, the database row
 * and the directories, because these must change together or not at all. The rules that need no
 * catalog are checked from plain tables of inputs and expected answers.
 */
#include "docketeer/workspace/treecmds/tree_rename.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "docketeer/store/archive/tests/archive_fixture.h"
#include "platform/fs/testing/failing_steps.h"

namespace docketeer::treecmds {
namespace {

namespace fs = std::filesystem;
using archive::TreeNode;

// The first type holds the folders F and G, with the files Doc and Other in F; the second type
// holds F2. The neighbours are there to collide with: G for a folder, Other for a file, and F2 to
// show that a folder name has to be unique only within its type.
class RenameTest : public testing::ArchiveTest {
public:
    void SetUp() override {
        ArchiveTest::SetUp();
        type_ = mgr_->NewFileType(true);
        other_ = mgr_->NewFileType(true);
        folder_ = mgr_->NewFolder(type_, "F", true);
        sibling_ = mgr_->NewFolder(type_, "G", true);
        file_ = mgr_->NewFile(folder_, "Doc", true, true);
        mgr_->NewFile(folder_, "Other", true, true);
        mgr_->NewFolder(other_, "F2", true);
        // An ofstream makes no directories, so these writes depend on the new file node already
        // having its directory under both roots.
        std::ofstream(mgr_->ImagesRoot() + mgr_->NodeDir(file_, false) + "/P0000001.tif") << "page";
        std::ofstream(mgr_->ThumbRoot() + mgr_->NodeDir(file_, false) + "/P0000001.tif") << "thumb";
    }
    // Puts a semicolon after each box text and then empties the list, so a caller sees only what
    // was shown since the last call. An empty string means no box.
    std::string Messages() {
        std::string s;
        for (const auto& b : ui_.boxes) s += b.text + ";";
        ui_.boxes.clear();
        return s;
    }
    TreeNode *type_, *other_, *folder_, *sibling_, *file_;
};

// The rows share one tree and run in order: the first leaves the folder named Padded, and the
// later folder rows expect that name until F2 is accepted. The row "padded" is refused because the
// lookup ignores case and finds the folder's own record.
TEST_F(RenameTest, NameRulesTable) {
    struct Case {
        // A pointer to member lets a row name a fixture node; the loop resolves it on the running
        // test.
        TreeNode* RenameTest::*node;
        std::string text;
        std::string kept;
        std::string message;  // empty: none
    } cases[] = {
        {&RenameTest::folder_, "  Padded \t", "Padded", ""},
        {&RenameTest::folder_, "   ", "Padded", ""},
        {&RenameTest::folder_, "Padded", "Padded", ""},
        {&RenameTest::folder_, "a/b", "Padded", "名称不能包括以下字符:/\\:*?<>|;"},
        {&RenameTest::folder_, "..", "Padded", "名称不能包括以下字符:/\\:*?<>|;"},
        {&RenameTest::folder_, "a\tb", "Padded", "名称不能包括以下字符:/\\:*?<>|;"},
        {&RenameTest::folder_, "G", "Padded", "无法重命名 Padded,指定的文件夹名与现有文件夹重名！;"},
        {&RenameTest::folder_, "padded", "Padded", "无法重命名 Padded,指定的文件夹名与现有文件夹重名！;"},  // case only
        {&RenameTest::folder_, "F2", "F2", ""},  // the same name under another type
        {&RenameTest::file_, "O'Brien \"x\"", "O'Brien \"x\"", ""},
        {&RenameTest::file_, "other", "O'Brien \"x\"", "无法重命名 O'Brien \"x\",指定的文件名与现有文件重名！;"},
        {&RenameTest::type_, std::string(51, 'x'), "新建文件类型(1)",
         "名称“" + std::string(51, 'x') + "”太长，最多50个字符。;"},
    };
    TreeRename rename(*mgr_, ui_, "Docketeer");
    for (const Case& c : cases) {
        TreeNode* node = this->*c.node;
        EXPECT_EQ(rename.Rename(node, c.text), c.kept) << c.text;
        EXPECT_EQ(node->Text(), c.kept);
        EXPECT_EQ(Messages(), c.message) << c.text;
    }
    // Rows, page and thumbnail directories carry the file's new name.
    EXPECT_EQ(One("Select IMAGENAME From " + archive::Catalog::FolderTable(type_->Data()->Id, folder_->Data()->Id) +
                      " Where IMAGEID=?1",
                  {int64_t(file_->Data()->Id)}),
              "O'Brien \"x\"");
    EXPECT_TRUE(fs::exists(mgr_->ImagesRoot() + mgr_->NodeDir(file_, false) + "/P0000001.tif"));
    EXPECT_TRUE(fs::exists(mgr_->ThumbRoot() + mgr_->NodeDir(file_, false) + "/P0000001.tif"));
    // Two renames add up here: F became F2 and Doc became O'Brien "x", so each call must have
    // changed just its own part of the path.
    EXPECT_EQ(mgr_->NodeDir(file_, false), type_->Text() + "/F2/O'Brien \"x\"");
}

TEST_F(RenameTest, ForbiddenNameBoxIsCaptionedWithTheApplicationTitle) {
    TreeRename rename(*mgr_, ui_, "Docketeer");
    EXPECT_EQ(rename.Rename(folder_, "a:b"), "F");
    // The box count is asserted first because indexing an empty list would be undefined.
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_EQ(ui_.boxes[0].caption, "Docketeer");
    // The duplicate box keeps its numbered caption.
    ui_.boxes.clear();
    EXPECT_EQ(rename.Rename(folder_, "G"), "F");
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_EQ(ui_.boxes[0].caption, common::kCaptionInfo);
}

TEST_F(RenameTest, FailedDirectoryRenameChangesNothing) {
    // Makes the directory rename report failure while the database keeps working.
    platform::fs::testing::FailingSteps failing(platform::fs::testing::FailingSteps::Step::kRename);
    TreeRename rename(*mgr_, ui_, "Docketeer", failing);
    EXPECT_EQ(rename.Rename(folder_, "New"), "F");
    EXPECT_EQ(Messages(), "重命名文件目录失败！;");
    // The row is updated before the directory is renamed, so reading F here shows that the update
    // was rolled back.
    EXPECT_EQ(One("Select BATCHNAME From BATCH Where BATCHID=?1", {int64_t(folder_->Data()->Id)}), "F");
    EXPECT_TRUE(fs::exists(mgr_->ImagesRoot() + mgr_->NodeDir(file_, false) + "/P0000001.tif"));
}

TEST_F(RenameTest, ExistingDirectoryIsNeverReplaced) {
    // Taken exists on disk but not in the catalog, so the duplicate lookup passes and the refusal
    // has to come from the directory step.
    fs::create_directories(mgr_->ImagesRoot() + type_->Text() + "/Taken");
    std::ofstream(mgr_->ImagesRoot() + type_->Text() + "/Taken/keep") << "x";
    TreeRename rename(*mgr_, ui_, "Docketeer");
    EXPECT_EQ(rename.Rename(folder_, "Taken"), "F");
    EXPECT_EQ(Messages(), "重命名文件目录失败！;");
    EXPECT_TRUE(fs::exists(mgr_->ImagesRoot() + type_->Text() + "/Taken/keep"));
    EXPECT_EQ(One("Select BATCHNAME From BATCH Where BATCHID=?1", {int64_t(folder_->Data()->Id)}), "F");
}

TEST_F(RenameTest, ThumbnailsThatCannotFollowAreRemoved) {
    // Only the thumbnail root has a Stale directory, so the image directory can be renamed and the
    // thumbnail directory cannot.
    fs::create_directories(mgr_->ThumbRoot() + type_->Text() + "/Stale");
    TreeRename rename(*mgr_, ui_, "Docketeer");
    EXPECT_EQ(rename.Rename(folder_, "Stale"), "Stale");
    EXPECT_FALSE(fs::exists(mgr_->ThumbRoot() + type_->Text() + "/F"));
    EXPECT_TRUE(fs::exists(mgr_->ImagesRoot() + type_->Text() + "/Stale/Doc/P0000001.tif"));
}

TEST(TreeRules, GroupedPickerAndQuestion) {
    EXPECT_EQ(Grouped(0), "0");
    EXPECT_EQ(Grouped(999), "999");
    EXPECT_EQ(Grouped(1000), "1,000");
    EXPECT_EQ(Grouped(123456), "123,456");
    EXPECT_EQ(Grouped(1234567), "1,234,567");
    // The largest 64-bit value has 20 digits, so its leading group is two digits long.
    EXPECT_EQ(Grouped(18446744073709551615ull), "18,446,744,073,709,551,615");
    // The rows {2, 3, 5, 5} and {2, 3, 6, 5} differ only in the selected index: a file cannot be
    // merged into itself.
    struct Case {
        int mode, level, selected, source;
        bool ok;
    } cases[] = {{0, 1, 1, -1, false}, {0, 2, 2, -1, true}, {0, 3, 3, -1, true}, {1, 1, 1, -1, true},
                 {1, 3, 3, -1, false}, {2, 3, 5, 5, false}, {2, 3, 6, 5, true},  {2, 2, 6, 5, false}};
    for (const Case& c : cases) EXPECT_EQ(PickerOkEnabled(c.mode, c.level, c.selected, c.source), c.ok);
    EXPECT_EQ(DeleteNodeQuestion(2, "F"), "确定要删除文件夹 “F”吗?");
}

}  // namespace
}  // namespace docketeer::treecmds

namespace docketeer::treecmds {
namespace {

TEST(DeleteChoiceTest, ByFocusSelectionAndViewer) {
    using A = DeleteAction;
    // The first five inputs are tree focus, node level, list focus, selected pages and viewer
    // shown. Level 0 is the root and -1 stands for no selected node.
    struct Case {
        bool tree;
        int level;
        bool list;
        int pages;
        bool viewer, image, rect;
        A expected;
    };
    const Case cases[] = {
        {true, 3, false, 2, false, false, false, A::Node},  // the tree's focus wins over selected pages
        {true, 1, false, 0, true, true, true, A::Node},
        {true, 0, false, 2, false, false, false, A::None},  // never the root
        {true, -1, false, 0, false, false, false, A::None},
        {false, 3, true, 2, false, false, false, A::Pages},
        {false, 3, true, 0, false, false, false, A::None},
        {false, 3, false, 1, true, true, true, A::ViewerArea},
        {false, 3, false, 1, true, true, false, A::ViewerPages},
        {false, 3, false, 0, true, true, false, A::None},
        {false, 3, false, 1, true, false, false, A::None},  // an empty viewer
        {false, 3, false, 1, false, false, false, A::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseDelete(c.tree, c.level, c.list, c.pages, c.viewer, c.image, c.rect), c.expected)
            << c.tree << c.level << c.list << c.pages << c.viewer << c.image << c.rect;
}

}  // namespace
}  // namespace docketeer::treecmds
