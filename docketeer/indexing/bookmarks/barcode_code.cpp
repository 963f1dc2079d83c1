/*
 * Turns a caption into a fixed-length code: salt and GBK bytes are hashed, and each digest byte
 * picks two alphabet characters, so byte 0xA7 takes positions 10 and 7, "07" in the default
 * alphabet.
 */
#include "docketeer/indexing/bookmarks/barcode_code.h"

#include "docketeer/indexing/bookmarks/md5.h"
#include "platform/codepage/codepage.h"

namespace docketeer::bookmarks {

namespace {
constexpr std::string_view kSalt = "Dk4Bmk";
}  // namespace

std::string BarcodeCodeOf(std::string_view captionUtf8, std::string_view alphabet) {
    if (alphabet.size() != 16) return {};
    std::string input(kSalt);
    input += platform::codepage::Utf8ToGbk(captionUtf8);
    std::string digest = MD5String(input);
    std::string code;
    code.reserve(32);
    for (unsigned char byte : digest) {
        code += alphabet[byte >> 4];
        code += alphabet[byte & 15];
    }
    return code;
}

}  // namespace docketeer::bookmarks
