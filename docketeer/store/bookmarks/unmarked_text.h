// The encoding of a bookmark file without a byte-order mark. Such a file is
// GBK as the system writes it, or UTF-8 as other programs write it; many
// short Chinese texts are valid in both (UTF-8 "合同" reads in GBK as
// "鍚堝悓", GBK "弄" reads in UTF-8 as "Ū"), so where both read the bytes the
// reading that looks more like what a person writes in a Chinese archive
// is taken.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/codepage/codepage.h"

namespace docketeer::bookmarks {

struct UnmarkedReading {
    platform::codepage::Encoding encoding = platform::codepage::Encoding::Gbk;
    /// GBK and UTF-8 both read the bytes, to different texts: the choice
    /// may be wrong, so the original is kept before it is rewritten.
    bool guessed = false;
};

/// GBK unless only UTF-8 reads `bytes`, or both do and the UTF-8 text is
/// the more plausible one. Bytes neither reads are GBK (read with
/// replacements by the caller).
UnmarkedReading ReadingOfUnmarked(std::string_view bytes);

/// How unlikely `utf8` is as text written by a person in a Chinese archive,
/// in rough bits: common characters are cheap, rare characters, stray
/// accented letters, kana, private-use and control characters dear. Only
/// the costs of two readings of the same bytes are meant to be compared.
/// Notes: (1) `utf8` must be valid UTF-8.
int64_t TextCost(std::string_view utf8);

}  // namespace docketeer::bookmarks
