/*
 * Tests the text form of the bookmarks in memory, from file bytes through lines to a tree and
 * back. Reading is SetFileBytes, then BuildTree; writing is AssignTree, then FileBytes. The cases
 * pin the written bytes, the choice of encoding when there is no mark, the Damaged and Guessed
 * flags, and what is kept of malformed text.
 */
#include "docketeer/store/bookmarks/tree_strings.h"

#include <gtest/gtest.h>

#include "platform/codepage/codepage.h"
#include "tree_dump.h"

namespace docketeer::bookmarks {
namespace {

using namespace std::string_literals;
using platform::codepage::Encoding;
using testing::Dump;

// Builds the bytes of a file by hand, so that the expected data does not rest on the converter:
// the mark, then each character followed by a zero byte, then CR LF after each line. The line "A"
// becomes 41 00 0D 00 0A 00. This holds for ASCII only, as the high byte is fixed at zero.
std::string Utf16(std::initializer_list<const char*> asciiLines) {
    std::string out = "\xFF\xFE";
    for (const char* line : asciiLines) {
        // The braces make a string of two characters; parentheses would be read as a count and a
        // fill character.
        for (const char* p = line; *p; ++p) out += std::string{*p, '\0'};
        out += "\r\0\n\0"s;
    }
    return out;
}

// Takes bytes through the same two steps as a load, without a file.
BookmarkTree Build(std::string_view fileBytes, std::vector<std::string>* targets = nullptr) {
    TMyTntTreeStrings strings;
    strings.SetFileBytes(fileBytes);
    BookmarkTree tree;
    strings.BuildTree(tree, targets);
    return tree;
}

TEST(BookmarkFileFormat, GoldenBytesOfASmallTree) {
    BookmarkTree tree;
    BookmarkNode* a = tree.Append(nullptr, "A", "P0000001");
    tree.Append(a, "B");
    TMyTntTreeStrings strings;
    strings.AssignTree(tree);
    // Two lines per node, title then target: B is at level 1, hence one tab, and has no target,
    // hence the empty line.
    EXPECT_EQ(strings.Lines(), (std::vector<std::string>{"A", "P0000001", "\tB", ""}));
    // The page name is split into one literal per character because a zero escape followed by the
    // digit 0 would be read as a single octal escape, and the digit would be lost.
    const std::string golden =
        "\xFF\xFE"
        "A\0\r\0\n\0"
        "P\0"
        "0\0"
        "0\0"
        "0\0"
        "0\0"
        "0\0"
        "0\0"
        "1\0\r\0\n\0"
        "\t\0B\0\r\0\n\0"
        "\r\0\n\0"s;
    EXPECT_EQ(strings.FileBytes(), golden);
    // Checks the helper against the golden bytes, since later cases build their input with it.
    EXPECT_EQ(Utf16({"A", "P0000001", "\tB", ""}), golden);
}

// "发票" with target P0000001, child "附件 1" without, top-level "目录" with P0000003.
const std::string kChineseText =
    "\xE5\x8F\x91\xE7\xA5\xA8\r\nP0000001\r\n\t\xE9\x99\x84\xE4\xBB\xB6 1\r\n\r\n"
    "\xE7\x9B\xAE\xE5\xBD\x95\r\nP0000003\r\n";
const char* const kChineseDump =
    "\xE5\x8F\x91\xE7\xA5\xA8=P0000001 >\xE9\x99\x84\xE4\xBB\xB6 1= "
    "\xE7\x9B\xAE\xE5\xBD\x95=P0000003";

TEST(BookmarkFileFormat, FourEncodingsReadToTheSameTree) {
    // The first three forms name their encoding by a mark; the last has none and has to be
    // recognised as GBK.
    const std::string forms[] = {
        "\xFF\xFE" + platform::codepage::Convert(kChineseText, Encoding::Utf8, Encoding::Utf16LE),
        "\xFE\xFF" + platform::codepage::Convert(kChineseText, Encoding::Utf8, Encoding::Utf16BE),
        "\xEF\xBB\xBF" + kChineseText,
        platform::codepage::Utf8ToGbk(kChineseText),
    };
    for (const std::string& bytes : forms) {
        // New for each form, because BuildTree appends and a shared list would grow.
        std::vector<std::string> targets;
        EXPECT_EQ(Dump(Build(bytes, &targets)), kChineseDump);
        EXPECT_EQ(targets, (std::vector<std::string>{"P0000001", "P0000003"}));
    }
}

// Without a mark the file is GBK, unless it is UTF-8 that GBK cannot read:
// a UTF-8 file written by another program keeps its titles.
TEST(BookmarkFileFormat, UnmarkedUtf8ThatIsNoGbkReadsAsUtf8) {
    const std::string utf8 = "第1章 总则\r\nP0000001\r\n\tInvoice 12 发票\r\nP0000002\r\n";
    // Guards the premise: if GBK could read this text, the case would test a guess between two
    // readings instead.
    ASSERT_THROW(platform::codepage::GbkToUtf8(utf8), platform::codepage::CodePageError);
    const struct {
        const char* name;
        std::string bytes;
        bool damaged;
    } cases[] = {
        {"UTF-8 without a mark", utf8, false},
        {"GBK", platform::codepage::Utf8ToGbk(utf8), false},
        {"UTF-8 with a mark", "\xEF\xBB\xBF" + utf8, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMyTntTreeStrings strings;
        strings.SetFileBytes(c.bytes);
        EXPECT_FALSE(strings.Damaged());
        BookmarkTree tree;
        strings.BuildTree(tree);
        EXPECT_EQ(Dump(tree), "第1章 总则=P0000001 >Invoice 12 发票=P0000002");
    }
    TMyTntTreeStrings broken;
    // FF FE stands after the A, so it is no mark. The byte FF is invalid in both UTF-8 and GBK,
    // which leaves only a reading with replacements.
    broken.SetFileBytes("A\xFF\xFE\x80\r\n\r\n");
    EXPECT_TRUE(broken.Damaged());
}

// Without a mark, bytes that both GBK and UTF-8 read are read the way that
// gives the text a person would have written, and the file counts as a guess.
TEST(BookmarkFileFormat, UnmarkedTitlesReadAsWrittenInEitherEncoding) {
    const char* const titles[] = {
        // UTF-8 bytes of these are also valid GBK.
        "合同", "封面", "报告", "附件一", "发票 Invoice 12", "发票", "审批表", "营业执照", "身份证复印件",
        "会议纪要（2024年）", "第1章 总则", "附件A", "一", "页", "乙方", "签字页", "（一）", "合同、发票", "發貨單",
        // GBK bytes of these are also valid UTF-8.
        "弄", "目录", "通知", "住址", "学位", "职位", "原始", "实习", "一页", "目录 1", "2024 通知", "同",
        // Latin text with letters of its own.
        "Müller GmbH 合同", "café", "Nestlé 合同", "Zürich", "Invoice", "A"};
    for (const char* title : titles) {
        const std::string text = std::string(title) + "\r\nP0000001\r\n\t" + title + "\r\n\r\n";
        const std::string gbk = platform::codepage::Utf8ToGbk(text, platform::codepage::OnInvalid::Replace);
        for (const std::string& bytes : {text, gbk}) {
            const bool fromGbk = &bytes == &gbk;
            if (fromGbk && platform::codepage::GbkToUtf8(gbk) != text) continue;  // GBK cannot hold it
            SCOPED_TRACE(std::string(title) + (fromGbk ? " in GBK" : " in UTF-8"));
            std::string asGbk, asUtf8;
            try {
                // A throw here skips the UTF-8 read as well. That loses nothing, as the last
                // expectation needs both results to be present.
                asGbk = platform::codepage::GbkToUtf8(bytes);
                asUtf8 = platform::codepage::Convert(bytes, Encoding::Utf8, Encoding::Utf8);
            } catch (const platform::codepage::CodePageError&) {
            }
            TMyTntTreeStrings strings;
            strings.SetFileBytes(bytes);
            BookmarkTree tree;
            strings.BuildTree(tree);
            EXPECT_EQ(Dump(tree), std::string(title) + "=P0000001 >" + title + "=");
            EXPECT_FALSE(strings.Damaged());
            // A guess takes two readings that both work and differ. The bytes for "Invoice" read
            // alike either way, so they are no guess.
            EXPECT_EQ(strings.Guessed(), !asGbk.empty() && !asUtf8.empty() && asGbk != asUtf8);
        }
    }
}

TEST(BookmarkFileFormat, WrittenBytesReadBackToTheSameTree) {
    BookmarkTree tree;
    TMyTntTreeStrings strings;
    strings.SetFileBytes("\xEF\xBB\xBF" + kChineseText);
    strings.BuildTree(tree);
    // Titles that would break the format are cleaned on entry, so they survive.
    tree.Append(tree.TopLevel(1), "  \xE8\xA1\xA5\r\n\xE5\x85\x85", "P0000004");
    // The object still holds the lines of the first read. AssignTree has to replace them, or the
    // old bookmarks would come back twice.
    strings.AssignTree(tree);
    TMyTntTreeStrings again;
    again.SetFileBytes(strings.FileBytes());
    BookmarkTree back;
    again.BuildTree(back);
    EXPECT_EQ(Dump(back), Dump(tree));
    EXPECT_EQ(back.TopLevel(1)->Child(0)->Title(), "\xE8\xA1\xA5 \xE5\x85\x85");
}

TEST(BookmarkFileFormat, StripIndentCountsTabsAndSpacesAlike) {
    const struct {
        const char* line;
        int level;
        const char* rest;
    } cases[] = {{"A", 0, "A"}, {"\tA", 1, "A"}, {" \t A b", 3, "A b"}, {"\t\t", 2, ""}, {"", 0, ""}};
    for (const auto& c : cases) {
        // Starts at a value no case expects, so a call that left level unset would fail even where
        // 0 is right.
        int level = -1;
        EXPECT_EQ(TMyTntTreeStrings::StripIndent(c.line, level), c.rest);
        EXPECT_EQ(level, c.level) << c.line;
    }
}

TEST(BookmarkFileFormat, MalformedInputNeverFailsAndKeepsTheRest) {
    // The indent picks the parent, and a node may sit at most one level below the node before it.
    // In "A", "  X", " B" the indents are 0, 2 and 1: X is too deep and is dropped with its target
    // line, while B becomes a child of A. In the first NUL case the lines A, P0000001 and B are
    // left, so B falls to the rule for odd line counts.
    const struct {
        const char* name;
        std::string bytes;  // UTF-8 with mark unless a case says otherwise
        const char* dump;
    } cases[] = {
        {"empty file", "", ""},
        {"mark only", "\xFF\xFE", ""},
        {"odd line count drops the last line",
         "\xEF\xBB\xBF"
         "A\r\nP0000001\r\nB\r\n",
         "A=P0000001"},
        {"three lines give one bookmark",
         "\xEF\xBB\xBF"
         "A\r\n\r\nB",
         "A="},
        {"two spaces below a top node are skipped with their target",
         "\xEF\xBB\xBF"
         "A\r\n\r\n  X\r\nP0000009\r\n B\r\nP0000002\r\n",
         "A= >B=P0000002"},
        {"deep first line is still top-level", "\xEF\xBB\xBF\t\t\tA\r\n\r\n\tB\r\n\r\n\t\t\tX\r\n\r\n", "A= >B="},
        {"walking up to the ancestor's level",
         "\xEF\xBB\xBF"
         "A\n\n\tB\n\n\t\tC\n\n\tD\n\nE\n\n\t\tX\n\n\tF\n\n",
         "A= >B= >>C= >D= E= >F="},
        {"lone CR, LF and U+2028 end lines",
         "\xEF\xBB\xBF"
         "A\rP0000001\n\tB\xE2\x80\xA8\r",
         "A=P0000001 >B="},
        {"last line without a line end",
         "\xEF\xBB\xBF"
         "A\r\nP0000001",
         "A=P0000001"},
        {"NUL ends the text",
         "\xEF\xBB\xBF"
         "A\r\nP0000001\r\nB\0\r\n\r\nC\r\n\r\n"s,
         "A=P0000001"},
        {"UTF-16 NUL ends the text", Utf16({"A", "", "B"}) + "\0\0"s + Utf16({"", "C", ""}).substr(2), "A="},
        {"invalid GBK keeps the rest", "\xCA\xE9\x81 \r\nP0000001\r\n\xC7\xA9\r\n\r\n",
         "\xE4\xB9\xA6\xEF\xBF\xBD =P0000001 \xE7\xAD\xBE="},
        {"odd UTF-16 length", Utf16({"A", "P0000001"}) + "B", "A=P0000001"},
        {"UTF-16BE lone surrogate", "\xFE\xFF\xD8\x00\0A\0\r\0\n\0\r\0\n"s,
         "\xEF\xBF\xBD"
         "A="},
        {"UTF-8 above U+10FFFF",
         "\xEF\xBB\xBF"
         "A\xF4\x90\x80\x80\r\n\r\n",
         "A\xEF\xBF\xBD="},
        {"blank title line", "\xEF\xBB\xBF\t\t\r\nP0000001\r\n", "=P0000001"},
    };
    for (const auto& c : cases) {
        // An exception from Build would fail the test, so a pass also shows that none of these
        // inputs throws.
        EXPECT_EQ(Dump(Build(c.bytes)), c.dump) << c.name;
    }
}

TEST(BookmarkFileFormat, BuildTreeReplacesTheTreeAndAppendsTargets) {
    BookmarkTree tree;
    // This node must be gone after BuildTree, while the entry already in targets must stay.
    tree.Append(nullptr, "old");
    std::vector<std::string> targets{"kept"};
    TMyTntTreeStrings strings;
    strings.Lines() = {"A", "P0000002", "B", "", "C", "P0000001"};
    strings.BuildTree(tree, &targets);
    EXPECT_EQ(Dump(tree), "A=P0000002 B= C=P0000001");
    // The empty target line of B adds nothing, and the order is that of the lines, not sorted.
    EXPECT_EQ(targets, (std::vector<std::string>{"kept", "P0000002", "P0000001"}));
}

TEST(BookmarkFileFormat, InvalidUtf8LineIsAnErrorNotAWrongFile) {
    TMyTntTreeStrings strings;
    // Lines set directly bypass the cleaning done by the node setters, so bytes that are not UTF-8
    // can get this far; a lone FF has no UTF-16 form.
    strings.Lines() = {"A", "\xFF"};
    EXPECT_THROW(strings.FileBytes(), BookmarkFileError);
}

}  // namespace
}  // namespace docketeer::bookmarks
