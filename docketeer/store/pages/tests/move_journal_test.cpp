#include "docketeer/store/pages/move_journal.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "docketeer/store/pages/tests/temp_dir.h"

namespace docketeer::pages {
namespace {

using testing::TempDir;
using testing::WriteText;

// Both ends of every entry must lie in the archive: a journal naming a file
// outside would make the next start copy it in and delete the original, or
// move a page out.
TEST(MoveJournal, OnlyMovesWithinTheRootAreRead) {
    TempDir dir;
    const std::string root = dir.path + "Images/";
    const std::string in = root + "T/F/D/P0000001.tif", to = root + "T/F/E/P0000002.tif";
    const std::string outside = dir.path + "secret/P0000001.tif";
    const std::string journal = dir.path + kMoveJournal;
    std::string bytes;
    for (const auto& [from, target] : std::vector<std::pair<std::string, std::string>>{
             {in, to},                                       // kept
             {outside, to},                                  // from outside
             {in, outside},                                  // to outside
             {root + "T/../../secret/P0000001.tif", to},     // out through ".."
             {dir.path + "ImagesX/T/F/D/P0000001.tif", to},  // a sibling sharing the root's name
             {root, to},                                     // the root itself
             {"relative/P0000001.tif", to},                  // not a full path
         })
        bytes += from + '\0' + target + '\0';
    WriteText(journal, bytes);
    EXPECT_EQ(ReadMoveJournal(journal, root), (std::vector<PageMove>{{in, to}}));
    EXPECT_TRUE(ReadMoveJournal(journal, "").empty());
    EXPECT_TRUE(ReadMoveJournal(dir.path + "none", root).empty());
}

// What is written is read back whole.
TEST(MoveJournal, WrittenMovesReadBack) {
    TempDir dir;
    const std::string root = dir.path + "Images/";
    const std::vector<PageMove> moves = {{root + "A/B/C/P0000003.jpg", root + "A/B/D/P0000001-00001.jpg"},
                                         {root + "A/B/C/P0000004.tif", root + "A/B/D/P0000001-00002.tif"}};
    std::filesystem::create_directories(root);
    ASSERT_TRUE(WriteMoveJournal(root + kMoveJournal, moves, platform::fs::SystemFileSteps()));
    EXPECT_EQ(ReadMoveJournal(root + kMoveJournal, root), moves);
}

}  // namespace
}  // namespace docketeer::pages
