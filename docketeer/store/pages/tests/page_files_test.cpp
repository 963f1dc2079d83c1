/*
 * Checks the directory helpers against small files written to a temporary directory: which entries
 * count as pages, what a pattern lists, how a file is sized and what emptying a folder leaves. The
 * expected lists are literal and ordered, so a wrong sort fails as surely as a wrong selection.
 */
#include "docketeer/store/pages/page_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "docketeer/store/pages/tests/temp_dir.h"

namespace docketeer::pages {
namespace {

using testing::Listing;
using testing::ReadText;
using testing::TempDir;
using testing::WriteText;

TEST(PageFiles, CollectPagesFindsPagesInAnyCaseInPageOrder) {
    TempDir t;
    // bookmark.dat and .P0000009.tif fail the prefix, the latter by its leading dot, and
    // P0000003.pdf fails the extension, which leaves four pages.
    for (const char* n : {"P0000002.TIF", "p0000001.jpg", "PZ00001.bmp", "P0000001-00001.tif", "bookmark.dat",
                          "P0000003.pdf", ".P0000009.tif"})
        WriteText(t.path + n, "x");
    std::filesystem::create_directory(t.path + "P0000004.tif");  // a folder is no page
    EXPECT_EQ(CollectPages(t.path, "P"),
              (std::vector<std::string>{"p0000001.jpg", "P0000001-00001.tif", "P0000002.TIF", "PZ00001.bmp"}));
    EXPECT_TRUE(CollectPages(t.path + "none/", "P").empty());
}

TEST(PageFiles, FileSizeOf) {
    TempDir t;
    WriteText(t.path + "f", "12345");
    EXPECT_EQ(FileSizeOf(t.path + "f"), 5);
    EXPECT_EQ(FileSizeOf(t.path + "missing"), -1);
}

TEST(PageFiles, ListFilesKeepsPageOrderWithoutDuplicates) {
    TempDir t;
    for (const char* n : {"P0000002.tif", "P0000001.JPG", "notes.txt"}) WriteText(t.path + n, "x");
    std::filesystem::create_directory(t.path + "sub");
    // The list starts out of order and already holds the one file the pattern matches, so
    // ListFiles has to sort what it was given without adding P0000001.JPG twice.
    std::vector<std::string> list = {"P0000001.JPG", "A.tif"};
    ListFiles(t.path + "p*.jpg", 0, list);
    EXPECT_EQ(list, (std::vector<std::string>{"A.tif", "P0000001.JPG"}));
    list.clear();
    ListFiles(t.path + "*.*", 0, list);
    EXPECT_EQ(list, (std::vector<std::string>{"notes.txt", "P0000001.JPG", "P0000002.tif"}));
    list.clear();
    ListFiles(t.path + "*", kListDirectories, list);
    // Three files and sub; "." and ".." are not listed.
    EXPECT_EQ(list.size(), 4u);
}

TEST(PageFiles, DeleteFolderContentsKeepsTheFolderAndDotEntries) {
    TempDir t;
    WriteText(t.path + "f/a.tif", "x");
    WriteText(t.path + "f/sub/deeper/b.tif", "x");
    WriteText(t.path + "f/.keep", "x");
    EXPECT_TRUE(DeleteFolderContents(t.path + "f"));
    EXPECT_EQ(Listing(t.path + "f"), (std::vector<std::string>{".keep"}));
    EXPECT_FALSE(DeleteFolderContents(t.path + "missing"));
}

}  // namespace
}  // namespace docketeer::pages
