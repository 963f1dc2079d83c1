/*
 * Checks the texts of the tree's properties dialog and the change of the archive root made through
 * it. The first half builds a small tree in memory and compares the texts made for a node of each
 * level, then the rounding and digit grouping of disk sizes. The second half runs ChangeRoot on a
 * real settings file in a temporary folder. Each of those tests compares the returned result with
 * what reached the disk or the recorded message boxes, so a result that disagrees with its effects
 * fails.
 */
#include "docketeer/workspace/treecmds/tree_properties.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/ini/ini_file.h"

namespace docketeer::treecmds {
namespace {

namespace fs = std::filesystem;

TEST(PropertiesTest, CountsPerLevel) {
    // The branches are uneven so that a count of direct children differs from one a level deeper:
    // the root has 2 types but 3 folders, and T1 has 2 folders but 3 files (two in F1, one in F2).
    archive::ArchiveTree tree;
    archive::TreeNode* root = tree.AddRoot("档案", 0);
    archive::TreeNode* t1 = tree.AddChild(root, "T1", 1, {});
    archive::TreeNode* t2 = tree.AddChild(root, "T2", 1, {});
    archive::TreeNode* f1 = tree.AddChild(t1, "F1", 2, {});
    archive::TreeNode* f2 = tree.AddChild(t1, "F2", 2, {});
    tree.AddChild(t2, "F3", 2, {});
    archive::TreeNode* d1 = tree.AddChild(f1, "D1", 3, {});
    tree.AddChild(f1, "D2", 3, {});
    tree.AddChild(f2, "D3", 3, {});
    struct Case {
        archive::TreeNode* node;
        const char *caption, *folderLabel, *folderBox, *fileLabel, *fileBox, *pageLabel, *pageBox;
        bool root;
    };
    const Case cases[] = {
        {root, "档案 属性", "文件类型 ", "2个", "文件夹 ", "3个", "", "", true},
        {t1, "文件类型 T1 属性", "文件夹", "2个", "文件", "3份", "", "", false},
        {f1, "文件夹 F1 属性", "", "", "文件", "2份", "页面", "7页", false},
        {d1, "文件 D1 属性", "", "", "", "", "页面", "7页", false},
    };
    for (const Case& c : cases) {
        // The location and the page count come from the caller. The same 7 goes in for every node,
        // yet only the folder and file rows show it; the root and type rows must leave the page
        // texts empty.
        const PropertiesTexts t = FillProperties(*c.node, "/a/b", 7);
        EXPECT_EQ(t.caption, c.caption);
        EXPECT_EQ(t.name, c.node->Text());
        EXPECT_EQ(t.location, "/a/b");
        EXPECT_EQ(t.folderLabel, c.folderLabel) << c.caption;
        EXPECT_EQ(t.folderBox, c.folderBox) << c.caption;
        EXPECT_EQ(t.fileLabel, c.fileLabel) << c.caption;
        EXPECT_EQ(t.fileBox, c.fileBox) << c.caption;
        EXPECT_EQ(t.pageLabel, c.pageLabel) << c.caption;
        EXPECT_EQ(t.pageBox, c.pageBox) << c.caption;
        EXPECT_EQ(t.isRoot, c.root);
    }
}

TEST(PropertiesTest, SpaceTexts) {
    EXPECT_EQ(UsedSpaceText(0), "0k (0字节)");
    // Whole units are cut off, not rounded: 1023 bytes stay 0k, and 123456 / 1024 = 120.56 gives
    // 120k.
    EXPECT_EQ(UsedSpaceText(1023), "0k (1,023字节)");
    EXPECT_EQ(UsedSpaceText(123456), "120k (123,456字节)");
    // 5 << 40 needs more than 32 bits, so a narrower size type on the way would show here; divided
    // by 1024 twice it is 5242880.
    EXPECT_EQ(FreeSpaceText(5ull << 40), "5242880M (5,497,558,138,880字节)");
}

class RootChangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = fs::temp_directory_path() / ("dk_rootchange_" + std::to_string(::getpid()));
        fs::remove_all(base_);
        fs::create_directories(base_ / "old");
        settings_ = (base_ / "Settings.ini").string();
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a test reads it.
        std::ofstream(settings_) << "[SYSTEM]\nROOTPATH=" << (base_ / "old").string() << "\n";
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(base_, fs::perms::owner_all, ec);
        fs::remove_all(base_, ec);
    }
    std::string Root() { return platform::GetProfileString(settings_, "SYSTEM", "ROOTPATH"); }
    fs::path base_;
    std::string settings_;
    common::RecordingMessageSink ui_;
};

TEST_F(RootChangeTest, UnchangedWritesNothing) {
    const std::string old = (base_ / "old").string();
    EXPECT_EQ(ChangeRoot(old, old, settings_, ui_), RootChange::Unchanged);
    EXPECT_EQ(Root(), old);
    EXPECT_TRUE(ui_.boxes.empty());
}

TEST_F(RootChangeTest, NewFolderIsMadeWithItsParentsAndWritten) {
    const std::string chosen = (base_ / "new" / "deeper").string();
    EXPECT_EQ(ChangeRoot((base_ / "old").string(), chosen, settings_, ui_), RootChange::Written);
    EXPECT_TRUE(fs::is_directory(chosen));
    EXPECT_EQ(Root(), chosen);
    EXPECT_TRUE(ui_.boxes.empty());
}

TEST_F(RootChangeTest, FolderThatCannotBeMadeWritesNothing) {
    // A plain file as the parent makes creating the folder fail even for root, which permission
    // bits would not.
    std::ofstream((base_ / "file").string()) << "x";
    const std::string chosen = (base_ / "file" / "sub").string();
    EXPECT_EQ(ChangeRoot((base_ / "old").string(), chosen, settings_, ui_), RootChange::BadLocation);
    EXPECT_EQ(Root(), (base_ / "old").string());
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_EQ(ui_.boxes[0].text, "位置输入错误！");
    EXPECT_EQ(ui_.boxes[0].caption, "错误");
}

TEST_F(RootChangeTest, SettingsThatCannotBeWrittenSaySoAndOfferNoRestart) {
    // The new root exists beforehand, so only writing the settings can fail.
    fs::create_directories(base_ / "new");
    const std::string settings = (base_ / "Settings.ini").string();
    fs::remove(settings);
    fs::create_directories(settings);  // a folder where the file should be: no write succeeds
    EXPECT_EQ(ChangeRoot((base_ / "old").string(), (base_ / "new").string(), settings, ui_), RootChange::NotWritten);
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_EQ(ui_.boxes[0].caption, "错误");
    EXPECT_NE(ui_.boxes[0].text.find("Settings.ini"), std::string::npos);
}

}  // namespace
}  // namespace docketeer::treecmds
