/*
 * Builds gettext catalogues in memory, in either byte order, and checks that MessageCatalog
 * translates what they hold, hands back the text it has no translation for, and holds nothing
 * after a refused parse. One entry table feeds both the good and the damaged inputs. The last test
 * loads an installed catalogue from disk instead, so it depends on the machine it runs on.
 */
#include "docketeer/store/capture/sane/message_catalog.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace docketeer::capture {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// A catalogue as msgfmt lays it out: header words, the two tables of
// (length, offset), then the strings, each ending in a NUL.
std::string Mo(const Entries& entries, bool bigEndian = false) {
    std::string out;
    const auto word = [&](uint32_t v) {
        // The cast to char keeps the low eight bits, so the shift picks the byte: 24, 16, 8, 0 for
        // big-endian, 0, 8, 16, 24 for little-endian.
        for (int i = 0; i < 4; ++i) out.push_back(char(bigEndian ? v >> (24 - 8 * i) : v >> (8 * i)));
    };
    const uint32_t n = uint32_t(entries.size());
    // 28 is seven header words of four bytes. With the five entries below, the tables start at 28
    // and 68 and the strings at 108.
    const uint32_t originals = 28, translations = originals + 8 * n;
    uint32_t at = translations + 8 * n;
    word(0x950412de);
    word(0);
    word(n);
    word(originals);
    word(translations);
    word(0);
    word(0);
    std::string strings;
    for (bool second : {false, true})
        for (const auto& e : entries) {
            const std::string& s = second ? e.second : e.first;
            word(uint32_t(s.size()));
            word(at);
            at += uint32_t(s.size()) + 1;
            strings += s;
            strings.push_back('\0');
        }
    return out + strings;
}

// The plural entry needs its length spelled out, 4 + 1 + 5 = 10, or the string would end at the
// inner NUL.
const Entries kEntries = {
    {"", "Content-Type: text/plain; charset=UTF-8\n"},      {"Bit depth", "色彩位深"}, {"Gray", "灰阶"},
    {std::string("page\0pages", 10), std::string("页", 3)}, {"Untranslated", ""},
};

TEST(MessageCatalog, TranslatesWhatItHoldsAndGivesBackTheRest) {
    for (bool bigEndian : {false, true}) {
        MessageCatalog c;
        ASSERT_TRUE(c.Parse(Mo(kEntries, bigEndian))) << bigEndian;
        EXPECT_EQ(c.Translate("Bit depth"), "色彩位深");
        EXPECT_EQ(c.Translate("Gray"), "灰阶");
        EXPECT_EQ(c.Translate("Untranslated"), "Untranslated");
        EXPECT_EQ(c.Translate("Lamp"), "Lamp");
        EXPECT_EQ(c.Translate(""), "");  // the header is not a translation
        EXPECT_EQ(c.Translate("page"), "page");
    }
}

TEST(MessageCatalog, ABrokenFileIsRefusedAndLeavesNothing) {
    const std::string whole = Mo(kEntries);
    std::string wrongMagic = whole;
    wrongMagic[0] = 0;
    std::string pastTheEnd = whole;
    // Skips entry 0's eight bytes and entry 1's length. The low offset byte turns 109 into 255,
    // beyond the 214 bytes of the file.
    pastTheEnd[28 + 8 + 4] = char(0xff);  // an original's offset
    for (const std::string& bad : {std::string(), whole.substr(0, 10), whole.substr(0, 40),
                                   whole.substr(0, whole.size() - 1), wrongMagic, pastTheEnd}) {
        MessageCatalog c;
        // A good parse comes first, so Empty() below shows that a refusal also drops the entries
        // already held.
        ASSERT_TRUE(c.Parse(whole));
        EXPECT_FALSE(c.Parse(bad));
        EXPECT_TRUE(c.Empty());
        EXPECT_EQ(c.Translate("Gray"), "Gray");
    }
    MessageCatalog missing;
    EXPECT_FALSE(missing.Load("/nonexistent/sane-backends.mo"));
}

// Debian's libsane-common, which the build installs.
TEST(MessageCatalog, TheBackendsChineseCatalogueIsInstalled) {
    MessageCatalog c;
    ASSERT_TRUE(c.Load(SaneCatalogPath("zh_CN")));
    EXPECT_EQ(c.Translate("Scan mode"), "扫描模式");
    EXPECT_EQ(c.Translate("Gray"), "灰阶");
}

}  // namespace
}  // namespace docketeer::capture
