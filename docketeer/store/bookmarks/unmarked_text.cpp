#include "docketeer/store/bookmarks/unmarked_text.h"

#include <optional>
#include <string>
#include <vector>

namespace docketeer::bookmarks {
namespace {

using platform::codepage::Encoding;

// Rough bits per character. A level-one character of GB2312 (the 3,755 in
// everyday use) is about 12 bits of ordinary Chinese text; the next 3,008
// are hundreds of times rarer, the rest of GBK rarer still. The letters,
// signs and foreign scripts that one encoding's bytes make of the other's
// cost more than any common character, so the sum over a text prefers the
// reading made of what people write.
constexpr int kAscii = 5;
constexpr int kCommonHan = 12;
constexpr int kRareHan = 19;
constexpr int kOtherHan = 23;
constexpr int kFarHan = 32;       // beyond the first plane: what a GBK pair of pairs makes in UTF-8
constexpr int kPunctuation = 12;  // Chinese punctuation, circled numbers, full-width digits
constexpr int kFullWidthLetter = 16;
constexpr int kOtherGb2312 = 18;     // kana, Greek, Cyrillic, pinyin, box drawing
constexpr int kLatinInWord = 10;     // "é" of "café", "ü" of "Müller"
constexpr int kLatinAlone = 20;      // "Ū" that a GBK "弄" makes
constexpr int kOtherLowScript = 22;  // Latin-1 signs out of place, IPA, combining marks, Hebrew ...
constexpr int kSignInText = 8;       // "§" of "§3", "°" of "25°C": rarer Chinese characters make them
constexpr int kPrivateUse = 30;
constexpr int kOtherSymbol = 18;
constexpr int kNoGbkSymbol = 20;  // emoji among them
constexpr int kOtherFar = 32;

bool IsHan(char32_t c) {
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF);
}

bool IsAsciiLetter(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool IsAsciiAlnum(char32_t c) { return IsAsciiLetter(c) || (c >= '0' && c <= '9'); }

// Signs of Latin-1 by the side on which a letter or digit follows or
// precedes them in European titles. A sign on its other side is what the
// GBK characters of the same bytes look like there: "3楼" is "3¥",
// "鲁A" is "³A".
enum SignSide { kBeforeAlnum = 1, kAfterAlnum = 2, kEitherSide = 3 };
struct LatinSign {
    char32_t c;
    SignSide side;
};
constexpr LatinSign kLatinSigns[] = {
    {U'¡', kBeforeAlnum}, {U'¢', kAfterAlnum},  {U'£', kBeforeAlnum}, {U'¥', kBeforeAlnum}, {U'§', kBeforeAlnum},
    {U'©', kBeforeAlnum}, {U'ª', kAfterAlnum},  {U'«', kBeforeAlnum}, {U'®', kAfterAlnum},  {U'°', kAfterAlnum},
    {U'±', kBeforeAlnum}, {U'²', kAfterAlnum},  {U'³', kAfterAlnum},  {U'µ', kEitherSide},  {U'¶', kBeforeAlnum},
    {U'¹', kAfterAlnum},  {U'º', kAfterAlnum},  {U'»', kAfterAlnum},  {U'¼', kAfterAlnum},  {U'½', kAfterAlnum},
    {U'¾', kAfterAlnum},  {U'¿', kBeforeAlnum}, {U'×', kEitherSide},  {U'÷', kEitherSide},
};

/// True when `chars[i]` is a Latin-1 sign with a letter or digit on its own
/// side, next to it or past one space.
bool SignInText(const std::vector<char32_t>& chars, size_t i) {
    auto alnumAt = [&](size_t k, int step) {
        if (k < chars.size() && chars[k] == ' ') k += static_cast<size_t>(step);
        return k < chars.size() && IsAsciiAlnum(chars[k]);
    };
    for (const LatinSign& s : kLatinSigns) {
        if (s.c != chars[i]) continue;
        return ((s.side & kBeforeAlnum) && alnumAt(i + 1, 1)) ||
               ((s.side & kAfterAlnum) && i > 0 && alnumAt(i - 1, -1));
    }
    return false;
}

/// `lead` and `trail` are the character's GBK bytes, 0 when GBK has none;
/// `inLatinWord` tells that two or more ASCII letters touch it.
int CharCost(char32_t c, unsigned lead, unsigned trail, bool inLatinWord) {
    if (c < 0x80) return kAscii;
    if (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) return inLatinWord ? kLatinInWord : kLatinAlone;
    const bool gb2312 = lead >= 0xA1 && lead <= 0xF7 && trail >= 0xA1 && trail <= 0xFE;
    if (gb2312 && lead >= 0xB0) return lead <= 0xD7 ? kCommonHan : kRareHan;
    if (IsHan(c)) return kOtherHan;
    if (gb2312 && lead == 0xA3 && IsAsciiLetter(static_cast<char32_t>(trail - 0x80))) return kFullWidthLetter;
    if (gb2312) return lead <= 0xA3 ? kPunctuation : kOtherGb2312;
    if (c < 0x800) return kOtherLowScript;
    if (c >= 0xE000 && c <= 0xF8FF) return kPrivateUse;
    if (c >= 0x20000) return c <= 0x3FFFF ? kFarHan : kOtherFar;
    if (c >= 0x10000 && (c < 0x1F000 || c > 0x1FAFF)) return kOtherFar;
    return lead ? kOtherSymbol : kNoGbkSymbol;
}

/// The code points of valid UTF-8.
std::vector<char32_t> CodePoints(std::string_view utf8) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = len == 1 ? b : b & (0x7F >> len);
        for (size_t k = 1; k < len && i + k < utf8.size(); ++k) c = (c << 6) | (utf8[i + k] & 0x3F);
        out.push_back(c);
        i += len;
    }
    return out;
}

std::optional<std::string> Read(std::string_view bytes, Encoding encoding) {
    try {
        return platform::codepage::Convert(bytes, encoding, Encoding::Utf8);
    } catch (const platform::codepage::CodePageError&) {
        return std::nullopt;
    }
}

}  // namespace

int64_t TextCost(std::string_view utf8) {
    const std::vector<char32_t> chars = CodePoints(utf8);
    // Each character's GBK bytes: two for a GBK character, one "?" for one
    // that GBK lacks, one byte for ASCII and the euro sign (0x80).
    const std::string gbk = platform::codepage::Utf8ToGbk(utf8, platform::codepage::OnInvalid::Replace);
    int64_t cost = 0;
    size_t at = 0;
    for (size_t i = 0; i < chars.size(); ++i) {
        unsigned lead = 0, trail = 0;
        if (at < gbk.size()) {
            const auto b = static_cast<unsigned char>(gbk[at]);
            if (chars[i] >= 0x80 && b >= 0x81 && at + 1 < gbk.size()) {
                lead = b;
                trail = static_cast<unsigned char>(gbk[at + 1]);
                ++at;
            }
            ++at;
        }
        // Two ASCII letters touching it (before, after or both) make a word.
        int letters = 0;
        for (size_t k = i; k > 0 && letters < 2 && IsAsciiLetter(chars[k - 1]); --k) ++letters;
        for (size_t k = i + 1; k < chars.size() && letters < 2 && IsAsciiLetter(chars[k]); ++k) ++letters;
        cost += SignInText(chars, i) ? kSignInText : CharCost(chars[i], lead, trail, letters >= 2);
    }
    return cost;
}

UnmarkedReading ReadingOfUnmarked(std::string_view bytes) {
    const std::optional<std::string> gbk = Read(bytes, Encoding::Gbk);
    const std::optional<std::string> utf8 = Read(bytes, Encoding::Utf8);
    if (!utf8) return {Encoding::Gbk, false};
    if (!gbk) return {Encoding::Utf8, false};
    if (*gbk == *utf8) return {Encoding::Gbk, false};
    return {TextCost(*utf8) < TextCost(*gbk) ? Encoding::Utf8 : Encoding::Gbk, true};
}

}  // namespace docketeer::bookmarks
