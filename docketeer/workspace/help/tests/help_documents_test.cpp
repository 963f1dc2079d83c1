#include "docketeer/workspace/help/help_documents.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "platform/testing/temp_dir.h"

namespace docketeer::workspace::help {
namespace {

using platform::testing::ReadText;
using platform::testing::TempDir;
using platform::testing::WriteText;

std::string Output(const std::string& command) {
    std::string out;
    FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!p) return out;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
    return out;
}

TEST(WrapText, BreaksChineseAnywhereAndKeepsLatinWordsWhole) {
    struct Row {
        std::string text;
        double widthPt;  // at 10 pt: a Chinese character 10, a Latin one 5
        std::vector<std::string> want;
    } rows[] = {
        {"一二三四五", 30, {"一二三", "四五"}},
        {"一二三，四五。", 30, {"一二三，", "四五。"}},  // no line starts with a comma
        {"按 Ctrl+D 去污渍", 55, {"按 Ctrl+D ", "去污渍"}},
        {"ab cdef gh", 30, {"ab ", "cdef ", "gh"}},  // no line starts with a blank
        {"abcdefghijkl", 30, {"abcdef", "ghijkl"}},  // a word longer than a line is cut
        {"", 30, {}},
    };
    for (const Row& r : rows) EXPECT_EQ(WrapText(r.text, 10, r.widthPt), r.want) << r.text;
}

// The guide is a real PDF that a reader shows as Chinese text, with every
// chapter in it and an outline entry per chapter; the notes sit beside it.
TEST(HelpDocuments, MadeWhenMissingAndReadableAsText) {
    TempDir dir;
    ASSERT_TRUE(EnsureHelpDocuments(dir.path));
    const std::string pdf = dir.path + "help.pdf";
    ASSERT_TRUE(std::filesystem::is_regular_file(pdf));
    const std::string text = Output("pdftotext -enc UTF-8 '" + pdf + "' -");
    EXPECT_NE(text.find("操作指南"), std::string::npos);
    for (const GuideSection& s : GuideSections()) EXPECT_NE(text.find(s.title), std::string::npos) << s.title;
    EXPECT_NE(text.find("书签模板"), std::string::npos);
    const std::string info = Output("pdfinfo '" + pdf + "'");
    EXPECT_EQ(info.find("Pages:          1\n"), std::string::npos) << info;  // more than one page
    const std::string outline = Output("qpdf --json --json-key=outlines '" + pdf + "'");
    size_t entries = 0;
    for (size_t at = outline.find("\"title\""); at != std::string::npos; at = outline.find("\"title\"", at + 1))
        ++entries;
    EXPECT_EQ(entries, GuideSections().size());

    const std::string notes = ReadText(dir.path + "版本升级说明.txt");
    EXPECT_EQ(notes.rfind("Docketeer 版本升级说明\r\n", 0), 0u);
    // No work file is left beside them.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 2);
}

TEST(HelpDocuments, ExistingFilesAreLeftAlone) {
    TempDir dir;
    WriteText(dir.path + "help.pdf", "our own guide");
    WriteText(dir.path + "版本升级说明.txt", "notes");
    ASSERT_TRUE(EnsureHelpDocuments(dir.path));
    EXPECT_EQ(ReadText(dir.path + "help.pdf"), "our own guide");
    EXPECT_EQ(ReadText(dir.path + "版本升级说明.txt"), "notes");
}

TEST(HelpDocuments, AFolderThatCannotTakeThemIsReported) {
    EXPECT_FALSE(EnsureHelpDocuments("/nonexistent-folder-for-help/"));
}

}  // namespace
}  // namespace docketeer::workspace::help
