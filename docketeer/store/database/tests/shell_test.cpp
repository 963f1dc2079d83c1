/*
 * Tests the folder size, the clipboard file list, the folder picker and the file-filter parsing of
 * shell.h without a desktop. The two fakes take the place of the clipboard and the dialog: a test
 * sets what they answer, hands them to the db functions and reads back what those passed in. The
 * file-list block is checked both byte by byte and as a round trip.
 */
#include "docketeer/store/database/shell.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "docketeer/store/database/tests/temp_archive.h"

namespace {

namespace fs = std::filesystem;
namespace db = docketeer::database;
using docketeer::testing::TempArchive;

class FakeClipboard : public db::FileClipboard {
public:
    bool SetFileList(const std::vector<uint8_t>& b) override {
        if (fail) return false;
        block = b;
        return true;
    }
    std::optional<std::vector<uint8_t>> FileList() override { return block; }
    std::optional<std::vector<uint8_t>> block;
    bool fail = false;
};

class FakePicker : public db::FolderPicker {
public:
    // `folder` goes both ways: the preselection on entry, the choice on return. A cancelled dialog
    // leaves it as it came.
    bool Pick(const std::string& title, const std::string& root, std::string& folder) override {
        preselected = folder;
        if (!answer) return false;
        folder = *answer;
        return true;
    }
    std::optional<std::string> answer;
    // The start value tells a picker that was never called from one called with an empty
    // preselection.
    std::string preselected = "<not asked>";
};

TEST(ShellTest, FolderSizeCountsEverythingBelowIn64Bits) {
    TempArchive tmp;
    fs::create_directories(tmp.rootDir + "a/b");
    TempArchive::WriteFile(tmp.rootDir + "one", std::string(10, 'x'));
    TempArchive::WriteFile(tmp.rootDir + "a/two", std::string(100, 'x'));
    TempArchive::WriteFile(tmp.rootDir + "a/b/three", std::string(1000, 'x'));
    TempArchive::WriteFile(tmp.rootDir + "a/.hidden", std::string(5, 'x'));
    // The link leads back to its own ancestor, so a walk that followed it would meet the files
    // under a again.
    fs::create_directory_symlink(tmp.rootDir + "a", tmp.rootDir + "a/b/loop");
    EXPECT_EQ(db::FolderSize(tmp.rootDir), 1110u);
    // A sparse file past 4 GiB takes no disk space but counts in full.
    TempArchive::WriteFile(tmp.rootDir + "big", "");
    // 5 GiB is 5368709120 bytes; a 32-bit total would wrap to 1 GiB.
    fs::resize_file(tmp.rootDir + "big", 5ull << 30);
    EXPECT_EQ(db::FolderSize(tmp.rootDir), (5ull << 30) + 1110u);
    EXPECT_EQ(db::FolderSize(tmp.rootDir + "missing/"), 0u);
}

TEST(ShellTest, FileListBlockRoundTrip) {
    std::vector<std::string> paths{"/srv/档案/P0000001.tif", "/a", "/b c/d.jpg"};
    auto block = db::BuildFileList(paths);
    size_t chars = 0;
    for (auto& p : paths) chars += p.size();
    // A 20-byte header, each path with its NUL, and one more NUL to end the list. The paths take
    // 24 + 2 + 10 = 36 bytes in UTF-8, so the block has 60.
    EXPECT_EQ(block.size(), 20 + chars + 3 + 1);
    EXPECT_EQ(block[0], 20);
    EXPECT_EQ(block.back(), 0);
    EXPECT_EQ(db::ParseFileList(block), paths);

    FakeClipboard cb;
    ASSERT_TRUE(db::CopyFilesToClipboard(cb, paths));
    std::vector<std::string> back{"stale"};
    EXPECT_TRUE(db::GetClipboardFiles(cb, back));
    EXPECT_EQ(back, paths);

    // Paths are never cut short.
    std::vector<std::string> longPath{std::string(600, 'p')};
    EXPECT_EQ(db::ParseFileList(db::BuildFileList(longPath)), longPath);
}

TEST(ShellTest, FileListBlockFaults) {
    FakeClipboard cb;
    std::vector<std::string> out{"stale"};
    EXPECT_FALSE(db::GetClipboardFiles(cb, out));  // nothing on the clipboard
    EXPECT_TRUE(out.empty());
    cb.block = db::BuildFileList({});
    EXPECT_FALSE(db::GetClipboardFiles(cb, out));  // a list without paths
    cb.block = std::vector<uint8_t>(10, 0);
    EXPECT_FALSE(db::GetClipboardFiles(cb, out));  // shorter than the header
    auto bad = db::BuildFileList({"/x"});
    bad[0] = 200;  // list offset past the end
    EXPECT_FALSE(db::ParseFileList(bad).has_value());
    auto cut = db::BuildFileList({"/abc"});
    // The path starts at byte 20, so only "/a" is left and the block ends inside it.
    cut.resize(22);  // no terminating NUL
    EXPECT_FALSE(db::ParseFileList(cut).has_value());
    cb.fail = true;
    EXPECT_FALSE(db::CopyFilesToClipboard(cb, {"/x"}));

    // A wide block from another program.
    std::vector<uint8_t> wide(20, 0);
    wide[0] = 20;
    wide[16] = 1;
    // The length is given because the text holds NULs and would otherwise end at the first. The 9
    // are the eight characters written plus the literal's own terminator.
    for (char16_t ch : std::u16string(u"/档案\0/b\0\0", 9)) {
        wide.push_back(static_cast<uint8_t>(ch & 0xFF));
        wide.push_back(static_cast<uint8_t>(ch >> 8));
    }
    EXPECT_EQ(db::ParseFileList(wide), (std::vector<std::string>{"/档案", "/b"}));
}

TEST(ShellTest, BrowseForFolderForgetsMissingPreselection) {
    TempArchive tmp;
    FakePicker picker;
    std::string folder = tmp.rootDir + "gone";
    // The picker has no answer here and so cancels; the missing folder is dropped from `folder`
    // all the same.
    EXPECT_FALSE(db::BrowseForFolder(picker, "选择", "", folder));
    EXPECT_EQ(picker.preselected, "");
    EXPECT_EQ(folder, "");

    folder = tmp.rootDir;
    picker.answer = tmp.appDir;
    EXPECT_TRUE(db::BrowseForFolder(picker, "选择", "", folder));
    EXPECT_EQ(picker.preselected, tmp.rootDir);
    EXPECT_EQ(folder, tmp.appDir);
}

}  // namespace

TEST(ShellTest, FileFilterChoices) {
    using F = std::vector<db::FileFilter>;
    struct Case {
        std::string filter;
        F expected;
    };
    // Text before a "|" names the patterns after it, split at ";". Empty patterns are dropped, and
    // a description left with none gives no entry.
    const Case cases[] = {
        {"所有图像文件|*.tif;*.jpg;*.pdf|TIFF文件|*.tif",
         F{{"所有图像文件", {"*.tif", "*.jpg", "*.pdf"}}, {"TIFF文件", {"*.tif"}}}},
        {"XML|*.xml;;", F{{"XML", {"*.xml"}}}},
        {"dangling", F{}},
        {"empty|", F{}},
        {"", F{}},
    };
    for (const Case& c : cases) {
        const F got = db::ParseFileFilter(c.filter);
        ASSERT_EQ(got.size(), c.expected.size()) << c.filter;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].description, c.expected[i].description) << c.filter;
            EXPECT_EQ(got[i].patterns, c.expected[i].patterns) << c.filter;
        }
    }
}
