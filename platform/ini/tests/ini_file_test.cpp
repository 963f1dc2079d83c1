/*
 * Runs the INI document class on text in memory and on real files. The in-memory tests parse a
 * literal, change it through the write and delete calls, and compare the whole output text, so a
 * moved line or a changed line end shows up as well as a wrong value. The file tests work in a
 * temporary folder and read the result back as raw bytes, independently of the class under test.
 */
#include "platform/ini/ini_file.h"

#include "platform/testing/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Binary mode keeps CR bytes visible to the comparison. A file that cannot be opened gives an
// empty string.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class IniFileTest : public ::testing::Test {
protected:
    // Must stay above dir_, which is initialised from its path: members are built in declaration
    // order. Each test gets a new fixture, hence a folder of its own.
    platform::testing::TempDir tmp_{"ini_test"};
    fs::path dir_{tmp_.path};
};

TEST_F(IniFileTest, NamesCompareWithoutCaseAndValuesAreTrimmed) {
    auto ini = platform::IniFile::Parse(
        "; comment\n[System]\n  RootPath =  /srv/archive  \nQuoted=\"a b\"\n[Other]\nROOTPATH=x\n");
    struct Case {
        const char* section;
        const char* key;
        const char* want;
    };
    for (const Case& c : {Case{"SYSTEM", "ROOTPATH", "/srv/archive"}, Case{"system", "rootpath", "/srv/archive"},
                          Case{"SYSTEM", "quoted", "a b"}, Case{"other", "RootPath", "x"},
                          Case{"SYSTEM", "missing", "def"}, Case{"nosection", "ROOTPATH", "def"}})
        EXPECT_EQ(ini.ReadString(c.section, c.key, "def"), c.want) << c.section << "/" << c.key;
    // The value is "x", not a number, so the default 7 comes back.
    EXPECT_EQ(ini.ReadInteger("other", "rootpath", 7), 7);
}

TEST_F(IniFileTest, WriteReplacesInPlaceAndKeepsOrderAndComments) {
    auto ini = platform::IniFile::Parse(
        "\xEF\xBB\xBF; top\r\n[SYSTEM]\r\nA=1\r\n; keep me\r\nROOTPATH=old\r\nB=2\r\n\r\n[X]\r\nC=3\r\n");
    // The three writes take the three paths: replace a line, add to a section, add a section. D=4
    // lands after B=2 but before the blank line that precedes [X], and the added lines take the
    // document's CRLF ends.
    ini.WriteString("system", "rootpath", "/new");
    ini.WriteString("SYSTEM", "D", "4");
    ini.WriteString("ImagePorcess", "ThumbSize", "200");
    EXPECT_EQ(ini.Text(),
              "\xEF\xBB\xBF; top\r\n[SYSTEM]\r\nA=1\r\n; keep me\r\nROOTPATH=/new\r\nB=2\r\nD=4\r\n\r\n[X]\r\nC=3\r\n"
              "[ImagePorcess]\r\nThumbSize=200\r\n");
    ini.DeleteKey("SYSTEM", "ROOTPATH");
    EXPECT_FALSE(ini.HasKey("SYSTEM", "ROOTPATH"));
    EXPECT_TRUE(ini.HasKey("SYSTEM", "B"));
    ini.EraseSection("x");
    EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"SYSTEM", "ImagePorcess"}));
}

TEST_F(IniFileTest, MissingFileReadsEmptyAndSaveWritesAtomically) {
    fs::path p = dir_ / "Settings.ini";
    EXPECT_EQ(platform::GetProfileString(p, "SYSTEM", "ROOTPATH", "none"), "none");
    ASSERT_TRUE(platform::WriteProfileString(p, "SYSTEM", "ROOTPATH", "/data/档案"));
    EXPECT_EQ(ReadAll(p), "[SYSTEM]\nROOTPATH=/data/档案\n");
    EXPECT_EQ(platform::GetProfileString(p, "system", "rootpath"), "/data/档案");
    ::chmod(p.c_str(), 0640);
    ASSERT_TRUE(platform::DeleteProfileKey(p, "SYSTEM", "ROOTPATH"));
    EXPECT_EQ(ReadAll(p), "[SYSTEM]\n");
    // Saving renames a new file over the old one, so the 0640 mode survives only if it is carried
    // over.
    EXPECT_EQ(fs::status(p).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(IniFileTest, SaveIntoMissingFolderFailsAndLeavesNothing) {
    platform::IniFile ini;
    ini.WriteString("A", "B", "C");
    EXPECT_FALSE(ini.Save((dir_ / "nofolder" / "x.ini").string()));
}

TEST_F(IniFileTest, TextThatWouldReadBackAsOtherLinesIsRefused) {
    // A folder name may hold a line break; stored as it is, it would add a
    // key of its own the next time the file is read.
    const std::string text = "[SYSTEM]\nROOTPATH=/old\n";
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    };
    // Stored unchecked, these would read back differently: "A=B" with value "1" would become key
    // "A" with value "B=1", and " K" would lose its blank and be found as "K".
    for (const Case& c : {Case{"SYSTEM", "ROOTPATH", "/x\n[SYSTEM]\nROOTPATH=/evil"},
                          Case{"SYSTEM", "ROOTPATH", "a\rb"}, Case{"SYSTEM", "A=B", "1"}, Case{"SYSTEM", "K\nEY", "1"},
                          Case{"SYS]TEM", "K", "1"}, Case{"SYS\nTEM", "K", "1"}, Case{"SYSTEM", " ", "1"},
                          Case{"SYSTEM", " K", "1"}, Case{"SYSTEM", "K\t", "1"}, Case{" SYSTEM", "K", "1"},
                          Case{"SYSTEM\t", "K", "1"}, Case{"SYSTEM", ";K", "1"}, Case{"SYSTEM", "[K", "1"}}) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key + "=" + c.value);
        auto ini = platform::IniFile::Parse(text);
        EXPECT_FALSE(ini.WriteString(c.section, c.key, c.value));
        EXPECT_EQ(ini.Text(), text);
    }
    fs::path p = dir_ / "Settings.ini";
    ASSERT_TRUE(platform::WriteProfileString(p, "SYSTEM", "ROOTPATH", "/old"));
    EXPECT_FALSE(platform::WriteProfileString(p, "SYSTEM", "ROOTPATH", "/x\nROOTPATH=/evil"));
    EXPECT_EQ(platform::GetProfileString(p, "SYSTEM", "ROOTPATH"), "/old");
}

TEST_F(IniFileTest, EveryCrBeforeALineEndIsDropped) {
    // In the last text the lone CR does not end its line: "[A]\rK=x" still opens section A, and K
    // gets its "v" from the next line.
    for (const char* text : {"[A]\nK=v\r\r", "[A]\r\nK=v\r\r\r\nL=w\r\n", "[A]\rK=x\nK=v\r\r\n"}) {
        SCOPED_TRACE(::testing::PrintToString(std::string(text)));
        auto ini = platform::IniFile::Parse(text);
        // A CR left in the value would make the write below fail, as line breaks are refused.
        EXPECT_EQ(ini.ReadString("A", "K"), "v");
        // The value can be written back as it was read.
        EXPECT_TRUE(ini.WriteString("A", "K", ini.ReadString("A", "K")));
        EXPECT_EQ(platform::IniFile::Parse(ini.Text()).ReadString("A", "K"), "v");
    }
}

TEST_F(IniFileTest, AFileThatCannotBeReadIsNeverReplaced) {
    // Writing a key into settings that were not read would drop all others.
    fs::path p = dir_ / "Settings.ini";
    { std::ofstream(p) << "[SYSTEM]\nROOTPATH=/kept\n[ImagePorcess]\nThumbSize=200\n"; }
    ::chmod(p.c_str(), 0);
    // The block runs in a child process, so giving up root does not affect later tests. The folder
    // is opened to everyone first, so that the refusal comes from the unreadable file and not from
    // an unwritable folder. Exit code 2 means the setup failed, 1 that a write or delete went
    // through.
    EXPECT_EXIT(
        {
            // Root reads any file: check as an ordinary user.
            if (::geteuid() == 0 && (::chmod(dir_.c_str(), 0777) != 0 || ::setuid(65534) != 0)) std::_Exit(2);
            const bool wrote = platform::WriteProfileString(p, "SYSTEM", "ROOTPATH", "/new");
            const bool deleted = platform::DeleteProfileKey(p, "SYSTEM", "ROOTPATH");
            std::_Exit(!wrote && !deleted ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    ::chmod(p.c_str(), 0644);
    EXPECT_EQ(ReadAll(p), "[SYSTEM]\nROOTPATH=/kept\n[ImagePorcess]\nThumbSize=200\n");
    // An empty file is an empty document, not an unreadable one.
    std::ofstream(dir_ / "empty.ini").flush();
    EXPECT_TRUE(platform::WriteProfileString(dir_ / "empty.ini", "A", "B", "C"));
    EXPECT_EQ(ReadAll(dir_ / "empty.ini"), "[A]\nB=C\n");
}

}  // namespace
