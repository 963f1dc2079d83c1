/*
 * Checks the conversions through the public functions, comparing exact bytes. Shared samples cover
 * valid text in every encoding pair, and a table runs each bad input twice, once expecting
 * CodePageError and once expecting replacement. The remaining tests cover the helpers, the limits
 * of well-formed UTF-8 and a long text. Expected bytes are written out by hand, so an error that
 * cancels itself out in a round trip still shows in the sample and table tests.
 */
#include "platform/codepage/codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::codepage::CodePageError;
using platform::codepage::Convert;
using platform::codepage::Encoding;
using platform::codepage::OnInvalid;

// Takes ints so that characters, zeros and values above 0x7F can be mixed in one list; push_back
// keeps zero bytes, which a plain string literal would end at.
std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int v : b) s.push_back(static_cast<char>(v));
    return s;
}

// One text in every encoding: ASCII, Chinese (two GBK double bytes), the euro
// sign (GBK 0x80) and a line break.
struct Sample {
    Encoding encoding;
    std::string bytes;
};

const std::string kUtf8 = "A\xE4\xB9\xA6\xE7\xAD\xBE\xE2\x82\xAC\r\n";  // "A书签€\r\n"

std::vector<Sample> Samples() {
    return {
        {Encoding::Utf8, kUtf8},
        {Encoding::Gbk, Bytes({'A', 0xCA, 0xE9, 0xC7, 0xA9, 0x80, '\r', '\n'})},
        {Encoding::Utf16LE, Bytes({'A', 0, 0x66, 0x4E, 0x7E, 0x7B, 0xAC, 0x20, '\r', 0, '\n', 0})},
        {Encoding::Utf16BE, Bytes({0, 'A', 0x4E, 0x66, 0x7B, 0x7E, 0x20, 0xAC, 0, '\r', 0, '\n'})},
    };
}

// Sixteen pairs, the four same-encoding ones included, which must return their input unchanged.
// EncodingName needs no using line: it is found through the namespace of its argument.
TEST(CodePage, EveryPairOfEncodingsConvertsTheSameText) {
    for (const Sample& from : Samples()) {
        for (const Sample& to : Samples()) {
            EXPECT_EQ(Convert(from.bytes, from.encoding, to.encoding), to.bytes)
                << EncodingName(from.encoding) << " -> " << EncodingName(to.encoding);
        }
    }
}

TEST(CodePage, Utf16HelpersKeepSurrogatePairs) {
    // U+1F600 less 0x10000 is 0xF600; its top ten bits (0x3D) give 0xD83D and its low ten (0x200)
    // give 0xDE00.
    const std::string smile = "x\xF0\x9F\x98\x80y";  // U+1F600 needs a surrogate pair
    std::u16string units = platform::codepage::Utf8ToUtf16(smile);
    EXPECT_EQ(units, (std::u16string{u'x', 0xD83D, 0xDE00, u'y'}));
    EXPECT_EQ(platform::codepage::Utf16ToUtf8(units), smile);
    EXPECT_EQ(platform::codepage::Utf8ToUtf16(""), u"");
}

TEST(CodePage, GbkHelpersRoundTripChinese) {
    const std::string title = "\xE5\x8F\x91\xE7\xA5\xA8 2024";  // "发票 2024"
    EXPECT_EQ(platform::codepage::GbkToUtf8(platform::codepage::Utf8ToGbk(title)), title);
}

struct BadCase {
    const char* name;
    Encoding from;
    Encoding to;
    std::string src;
    // Counted in source bytes, not characters or units: the second unit of a UTF-16 text is at 2.
    size_t offset;
    const char* messagePart;
    // Expected output in Replace mode, in the bytes of `to`.
    std::string replaced;
};

TEST(CodePage, InvalidInputFailsWithOffsetOrIsReplaced) {
    const std::string fffd = "\xEF\xBF\xBD";
    // Where bad UTF-8 goes to GBK the expected "?" takes two steps: the UTF-8 check puts U+FFFD
    // for the bytes, then GBK cannot hold that character and gets "?" instead.
    const BadCase cases[] = {
        {"GBK lead byte with a bad trail", Encoding::Gbk, Encoding::Utf8, Bytes({'a', 0x81, ' ', 'b'}), 1,
         "invalid GBK", "a" + fffd + " b"},
        {"GBK cut after a lead byte", Encoding::Gbk, Encoding::Utf8, Bytes({'a', 0xCA}), 1, "truncated GBK",
         "a" + fffd},
        {"GBK 0xFF", Encoding::Gbk, Encoding::Utf8, Bytes({0xFF, 'z'}), 0, "invalid GBK", fffd + "z"},
        {"UTF-8 overlong slash", Encoding::Utf8, Encoding::Utf16LE, Bytes({0xC0, 0xAF, 'b'}), 0, "invalid UTF-8",
         Bytes({0xFD, 0xFF, 'b', 0})},
        {"UTF-8 encoded surrogate", Encoding::Utf8, Encoding::Utf8, Bytes({'a', 0xED, 0xA0, 0x80, 'b'}), 1,
         "invalid UTF-8", "a" + fffd + "b"},
        {"UTF-8 above U+10FFFF", Encoding::Utf8, Encoding::Utf8, Bytes({'a', 0xF4, 0x90, 0x80, 0x80, 'b'}), 1,
         "invalid UTF-8", "a" + fffd + "b"},
        {"UTF-8 above U+10FFFF to UTF-16", Encoding::Utf8, Encoding::Utf16LE, Bytes({0xF4, 0x90, 0x80, 0x80}), 0,
         "invalid UTF-8", Bytes({0xFD, 0xFF})},
        {"UTF-8 lead byte F5", Encoding::Utf8, Encoding::Gbk, Bytes({'a', 0xF5, 0x80, 0x80, 0x80}), 1, "invalid UTF-8",
         "a?"},
        {"UTF-8 overlong three bytes", Encoding::Utf8, Encoding::Utf8, Bytes({0xE0, 0x80, 0xAF, 'z'}), 0,
         "invalid UTF-8", fffd + "z"},
        {"UTF-8 stray continuation", Encoding::Utf8, Encoding::Utf8, Bytes({'a', 0x80, 'b', 0xBF}), 1, "invalid UTF-8",
         "a" + fffd + "b" + fffd},
        {"UTF-8 cut in a character", Encoding::Utf8, Encoding::Gbk, Bytes({'a', 0xE4, 0xB9}), 1, "truncated UTF-8",
         "a?"},
        {"UTF-16LE lone high surrogate", Encoding::Utf16LE, Encoding::Utf8, Bytes({0x00, 0xD8, 'A', 0}), 0,
         "invalid UTF-16LE", fffd + "A"},
        {"UTF-16BE lone low surrogate", Encoding::Utf16BE, Encoding::Utf8, Bytes({0, 'A', 0xDC, 0x00}), 2,
         "invalid UTF-16BE", "A" + fffd},
        {"UTF-16LE odd length", Encoding::Utf16LE, Encoding::Utf8, Bytes({'A', 0, 'B'}), 2, "truncated UTF-16LE",
         "A" + fffd},
        {"emoji has no GBK code", Encoding::Utf8, Encoding::Gbk, Bytes({'a', 0xF0, 0x9F, 0x98, 0x80, 'b'}), 1,
         "cannot be written in GBK", "a?b"},
        {"surrogate pair has no GBK code", Encoding::Utf16LE, Encoding::Gbk, Bytes({0x3D, 0xD8, 0x00, 0xDE, 'b', 0}), 0,
         "cannot be written in GBK", "?b"},
    };
    for (const BadCase& c : cases) {
        // Names the case in any failure below, since all cases share the same assertions.
        SCOPED_TRACE(c.name);
        try {
            Convert(c.src, c.from, c.to);
            // Reached only when Convert did not throw. It is not fatal, so the Replace check and
            // the later cases still run.
            ADD_FAILURE() << "no error";
        } catch (const CodePageError& e) {
            EXPECT_EQ(e.Offset(), c.offset);
            EXPECT_EQ(e.From(), c.from);
            EXPECT_EQ(e.To(), c.to);
            EXPECT_NE(std::string(e.what()).find(c.messagePart), std::string::npos) << e.what();
        }
        EXPECT_EQ(Convert(c.src, c.from, c.to, OnInvalid::Replace), c.replaced);
    }
}

TEST(CodePage, WellFormedUtf8EdgesPassUnchanged) {
    // The first and last code points of each length, U+D7FF and U+E000 around
    // the surrogates, and U+10FFFF, the last code point there is.
    const std::string edges = Bytes({0x7F, 0xC2, 0x80, 0xDF, 0xBF, 0xE0, 0xA0, 0x80, 0xED, 0x9F, 0xBF, 0xEE, 0x80,
                                     0x80, 0xEF, 0xBF, 0xBF, 0xF0, 0x90, 0x80, 0x80, 0xF4, 0x8F, 0xBF, 0xBF});
    // UTF-8 to UTF-8 exercises only the hand-written check; the next line also takes the text
    // through iconv both ways, with surrogate pairs for the four-byte characters.
    EXPECT_EQ(Convert(edges, Encoding::Utf8, Encoding::Utf8), edges);
    EXPECT_EQ(Convert(Convert(edges, Encoding::Utf8, Encoding::Utf16BE), Encoding::Utf16BE, Encoding::Utf8), edges);
}

TEST(CodePage, LongTextGrowsTheOutput) {
    // Every GBK double byte becomes three UTF-8 bytes: more than the first guess.
    std::string gbk;
    // The pair CA E9 is U+4E66, E4 B9 A6 in UTF-8, so 10000 pairs (20000 bytes) make 30000 bytes.
    for (int i = 0; i < 10000; ++i) gbk += Bytes({0xCA, 0xE9});
    std::string utf8 = platform::codepage::GbkToUtf8(gbk);
    ASSERT_EQ(utf8.size(), 30000u);
    // The last character starts at 30000 - 3; checking it shows that the end of the text arrived
    // whole.
    EXPECT_EQ(utf8.substr(29997), "\xE4\xB9\xA6");
    EXPECT_EQ(platform::codepage::Utf8ToGbk(utf8), gbk);
}

}  // namespace
