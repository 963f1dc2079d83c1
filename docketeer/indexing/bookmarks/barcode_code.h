// The 32-digit code a common bookmark caption is printed with as a barcode.
#pragma once

#include <string>
#include <string_view>

namespace docketeer::bookmarks {

/// The alphabet the common-bookmark document passes: nibbles 10..15 wrap
/// round to the digits 0..5, so a code is digits only.
inline constexpr std::string_view kBarcodeAlphabet = "0123456789012345";

/// Code of `captionUtf8`: MD5 of a fixed salt followed by the caption's GBK
/// bytes, each digest byte written as two alphabet characters, high nibble
/// first.
/// \param alphabet  16 characters; position n stands for nibble value n
/// \return 32 characters; empty when the alphabet is not 16 long.
/// Notes: (1) Throws platform::codepage::CodePageError when the caption holds
///  a character GBK cannot. (2) The salt must never change: codes already
///  stored in files were made with it. (3) Any thread.
std::string BarcodeCodeOf(std::string_view captionUtf8, std::string_view alphabet = kBarcodeAlphabet);

}  // namespace docketeer::bookmarks
