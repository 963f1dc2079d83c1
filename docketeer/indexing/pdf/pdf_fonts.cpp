/*
 * Turns UTF-8 text into the one- or two-byte codes of the two fonts and measures such codes in
 * thousandths of the font size. The width functions take encoded bytes, not UTF-8, so text goes
 * through the matching conversion first: Utf8ToWinAnsi before HelveticaWidth, Utf8ToGbkText before
 * SongWidth. The functions share only constant tables and keep no state between calls.
 */
#include "docketeer/indexing/pdf/pdf_fonts.h"

#include <cstdint>

#include "platform/codepage/codepage.h"

namespace docketeer::indexing::pdf {

namespace {

// Helvetica advances for WinAnsi codes 32..255 (the font's metrics file).
constexpr int16_t kHelvetica[224] = {
    278,  278, 355, 556, 556, 889,  667,  191,  333, 333,  389, 584, 278,  333, 278, 278,  // 32
    556,  556, 556, 556, 556, 556,  556,  556,  556, 556,  278, 278, 584,  584, 584, 556,  // 48
    1015, 667, 667, 722, 722, 667,  611,  778,  722, 278,  500, 667, 556,  833, 722, 778,  // 64
    667,  778, 722, 667, 611, 722,  667,  944,  667, 667,  611, 278, 278,  278, 469, 556,  // 80
    333,  556, 556, 500, 556, 556,  278,  556,  556, 222,  222, 500, 222,  833, 556, 556,  // 96
    556,  556, 333, 500, 278, 556,  500,  722,  500, 500,  500, 334, 260,  334, 584, 350,  // 112
    556,  350, 222, 556, 333, 1000, 556,  556,  333, 1000, 667, 333, 1000, 350, 611, 350,  // 128
    350,  222, 222, 333, 333, 350,  556,  1000, 333, 1000, 500, 333, 944,  350, 500, 667,  // 144
    278,  333, 556, 556, 556, 556,  260,  556,  333, 737,  370, 556, 584,  333, 737, 333,  // 160
    400,  584, 333, 333, 333, 556,  537,  278,  333, 333,  365, 556, 834,  834, 834, 611,  // 176
    667,  667, 667, 667, 667, 667,  1000, 722,  667, 667,  667, 667, 278,  278, 278, 278,  // 192
    722,  722, 778, 778, 778, 778,  778,  584,  778, 722,  722, 722, 722,  667, 667, 611,  // 208
    556,  556, 556, 556, 556, 556,  889,  500,  556, 556,  556, 556, 278,  278, 278, 278,  // 224
    556,  556, 556, 556, 556, 556,  556,  584,  611, 556,  556, 556, 556,  500, 556, 500,  // 240
};

// Unicode of WinAnsi codes 0x80..0x9F (0 where the code is unassigned).
constexpr char16_t kWinAnsiHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

}  // namespace

// The table starts at code 32, so "A" (65) reads entry 33, which is 667. Control codes have no
// entry and advance by 0.
int HelveticaWidth(unsigned char code) { return code < 32 ? 0 : kHelvetica[code - 32]; }

std::string Utf8ToWinAnsi(std::string_view utf8) {
    const std::u16string u = platform::codepage::Utf8ToUtf16(utf8, platform::codepage::OnInvalid::Replace);
    std::string out;
    out.reserve(u.size());
    for (char16_t c : u) {
        // WinAnsi equals Unicode in these two ranges, so the unit is its own byte. The gap 0x80 to
        // 0x9F needs the table: U+20AC is entry 0 and becomes 0x80, U+2019 is entry 18 and becomes
        // 0x92.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out += static_cast<char>(c);
            continue;
        }
        // Stays when the table has no match. The loop sees UTF-16 units, so a character stored as
        // a surrogate pair gives two question marks.
        char b = '?';
        for (int i = 0; i < 32; ++i)
            if (kWinAnsiHigh[i] != 0 && kWinAnsiHigh[i] == c) b = static_cast<char>(0x80 + i);
        out += b;
    }
    return out;
}

std::string Utf8ToGbkText(std::string_view utf8) {
    return platform::codepage::Utf8ToGbk(utf8, platform::codepage::OnInvalid::Replace);
}

// The bytes 41 D6 D0 are one single and one double byte, so 500 + 1000 = 1500, or 18 pt at size
// 12.
double SongWidth(std::string_view gbk) {
    double w = 0;
    for (size_t i = 0; i < gbk.size(); ++i) {
        const auto b = static_cast<unsigned char>(gbk[i]);
        // A lead byte at the very end has no partner and counts as a single byte, which also keeps
        // the index inside the string.
        if (b >= 0x81 && b <= 0xFE && i + 1 < gbk.size()) {
            w += 1000;
            // Skips the second byte, which can itself lie in the lead range and would otherwise be
            // taken for the start of another pair.
            ++i;
        } else {
            w += 500;
        }
    }
    return w;
}

}  // namespace docketeer::indexing::pdf
