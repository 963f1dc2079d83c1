#include "docketeer/store/bookmarks/unmarked_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace docketeer::bookmarks {
namespace {

using platform::codepage::Encoding;

/// Every character of GB2312 whose lead byte lies in [from, to], as UTF-8.
std::vector<std::string> Gb2312Rows(int from, int to) {
    std::vector<std::string> out;
    for (int lead = from; lead <= to; ++lead)
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            try {
                out.push_back(platform::codepage::GbkToUtf8(std::string{char(lead), char(trail)}));
            } catch (const platform::codepage::CodePageError&) {
            }
        }
    return out;
}

// Titles of one or two Chinese characters are where both encodings most
// often read the same bytes; each is read the way it was written.
TEST(UnmarkedText, ShortChineseTitlesReadAsWrittenInEitherEncoding) {
    const std::vector<std::string> common = Gb2312Rows(0xB0, 0xD7), rarer = Gb2312Rows(0xD8, 0xF7);
    ASSERT_EQ(common.size(), 3755u);
    std::vector<std::string> titles = rarer;
    for (size_t i = 0; i < common.size(); ++i) {
        titles.push_back(common[i]);
        titles.push_back(common[i] + common[(i * 7 + 1) % common.size()]);
        titles.push_back(common[i] + rarer[i % rarer.size()]);
    }
    int guesses = 0;
    for (const std::string& title : titles) {
        const std::string utf8 = title + "\r\n";
        const std::string gbk = platform::codepage::Utf8ToGbk(utf8);
        for (const auto& [bytes, written] : {std::pair{utf8, Encoding::Utf8}, std::pair{gbk, Encoding::Gbk}}) {
            const UnmarkedReading reading = ReadingOfUnmarked(bytes);
            guesses += reading.guessed;
            EXPECT_EQ(reading.encoding, written) << title << " in " << platform::codepage::EncodingName(written);
        }
    }
    EXPECT_GT(guesses, 1000);  // the cases above are the ambiguous ones
}

// Signs of Latin-1 touch the letters and digits of European titles on the
// side they are written; in UTF-8 their bytes are also GBK ("§" reads as
// "搂", "°" as "掳"). The same GBK characters where Chinese titles put
// them, after a number or before a plate number, stay Chinese.
TEST(UnmarkedText, LatinSignsBesideLettersAndDigitsReadAsWritten) {
    const struct {
        const char* title;
        Encoding written;
    } cases[] = {
        {"§3 Haftung", Encoding::Utf8}, {"§ 3 Haftung", Encoding::Utf8}, {"25°C", Encoding::Utf8},
        {"±5%", Encoding::Utf8},        {"5 µm", Encoding::Utf8},        {"µm", Encoding::Utf8},
        {"©2020", Encoding::Utf8},      {"1½ Zoll", Encoding::Utf8},     {"Nº 5", Encoding::Utf8},
        {"¥500", Encoding::Utf8},       {"12 m²", Encoding::Utf8},       {"3×4", Encoding::Utf8},
        {"3楼", Encoding::Gbk},         {"B楼", Encoding::Gbk},          {"鲁A12345", Encoding::Gbk},
        {"鲁 B 12345", Encoding::Gbk},  {"12路", Encoding::Gbk},         {"目录", Encoding::Gbk},
    };
    for (const auto& c : cases) {
        const std::string text = std::string(c.title) + "\r\nP0000001\r\n";
        const std::string bytes = c.written == Encoding::Gbk ? platform::codepage::Utf8ToGbk(text) : text;
        const UnmarkedReading reading = ReadingOfUnmarked(bytes);
        EXPECT_TRUE(reading.guessed) << c.title;
        EXPECT_EQ(reading.encoding, c.written) << c.title << " read as " << EncodingName(reading.encoding);
    }
}

TEST(UnmarkedText, OnlyOneReadingOrTheSameTextIsNoGuess) {
    const struct {
        const char* name;
        std::string bytes;
        Encoding encoding;
        bool guessed;
    } cases[] = {
        {"ASCII", "Invoice 12\r\nP0000001\r\n", Encoding::Gbk, false},
        {"UTF-8 only", "\xE4\xB8\x81\r\n", Encoding::Utf8, false},
        {"GBK only", "\xB9\xAB\xCB\xBE\r\n", Encoding::Gbk, false},
        {"neither", "A\xFF\xFE\x80\r\n", Encoding::Gbk, false},
        {"both", "\xE5\x90\x88\xE5\x90\x8C\r\n", Encoding::Utf8, true},
        {"both", "\xC5\xAA\r\n", Encoding::Gbk, true},
    };
    for (const auto& c : cases) {
        const UnmarkedReading reading = ReadingOfUnmarked(c.bytes);
        EXPECT_EQ(reading.encoding, c.encoding) << c.name;
        EXPECT_EQ(reading.guessed, c.guessed) << c.name;
    }
}

}  // namespace
}  // namespace docketeer::bookmarks
