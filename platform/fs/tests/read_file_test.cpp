/*
 * Checks that ReadFile returns a file's bytes unchanged and, when it fails, leaves the caller's
 * string as it was.
 */
#include "platform/fs/read_file.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/testing/temp_dir.h"

namespace {

using platform::fs::ReadFile;
using platform::testing::TempDir;
using platform::testing::WriteText;

TEST(ReadFileTest, ReadsEveryByte) {
    TempDir dir;
    // The length is given because the literal holds a NUL, at which a plain C string would end
    // after "a".
    const std::string bytes("a\0b\r\n\xff", 6);
    WriteText(dir.path + "f", bytes);
    // Old content shows that a read replaces the string and does not append.
    std::string out = "old";
    ASSERT_TRUE(ReadFile(dir.path + "f", out));
    EXPECT_EQ(out, bytes);
    WriteText(dir.path + "empty", "");
    ASSERT_TRUE(ReadFile(dir.path + "empty", out));
    EXPECT_EQ(out, "");
}

TEST(ReadFileTest, MissingFileOrFolderFailsAndKeepsOut) {
    TempDir dir;
    std::string out = "old";
    errno = 0;
    EXPECT_FALSE(ReadFile(dir.path + "none", out));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(ReadFile(dir.path, out));
    EXPECT_NE(errno, 0);
    EXPECT_EQ(out, "old");
}

}  // namespace
