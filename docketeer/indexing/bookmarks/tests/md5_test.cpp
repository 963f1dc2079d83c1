/*
 * Checks the MD5 functions against published digests, against each other when input arrives in
 * pieces, and for what is left in the context afterwards. MD5String handles a message in one call;
 * the streaming form needs MD5Init, then MD5Update for each piece, then MD5Final. Digests are raw
 * bytes, so Hex makes them readable for comparison with the suite.
 */
#include "docketeer/indexing/bookmarks/md5.h"

#include <gtest/gtest.h>

#include <string>

namespace docketeer::bookmarks {
namespace {

std::string Hex(const std::string& digest) {
    static const char* kDigits = "0123456789abcdef";
    std::string hex;
    // Unsigned matters: with a signed char, a byte such as 0xd4 would be negative and index before
    // the table.
    for (unsigned char c : digest) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    return hex;
}

struct Rfc1321Case {
    const char* message;
    const char* digest;
};

// The test suite of RFC 1321, appendix A.5.
const Rfc1321Case kSuite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(MD5, Rfc1321Suite) {
    for (const auto& c : kSuite) EXPECT_EQ(Hex(MD5String(c.message)), c.digest) << '"' << c.message << '"';
}

TEST(MD5, PiecesSplitAtBlockEdgesGiveTheSameDigest) {
    const std::string message = kSuite[6].message;  // 80 bytes: crosses one block edge
    // A split at 64 hands over exactly one block, 63 leaves it a byte short and 65 carries one
    // byte over.
    for (size_t split : {55u, 56u, 63u, 64u, 65u}) {
        MD5Context context;
        MD5Init(context);
        MD5Update(context, std::string_view(message).substr(0, split));
        MD5Update(context, std::string_view(message).substr(split));
        EXPECT_EQ(Hex(MD5Final(context)), kSuite[6].digest) << "split at " << split;
    }
    // Messages whose padding needs a second block.
    for (size_t length : {55u, 56u, 63u, 64u, 65u}) {
        // At 55 bytes the 0x80 marker and the 8-byte length just fill 64; from 56 on they spill
        // into another block.
        std::string bytes(length, 'x');
        MD5Context context;
        MD5Init(context);
        for (char c : bytes) MD5Update(context, std::string_view(&c, 1));
        EXPECT_EQ(MD5Final(context), MD5String(bytes)) << length << " bytes one by one";
    }
}

TEST(MD5, FinalWipesTheContext) {
    MD5Context context;
    MD5Init(context);
    MD5Update(context, "secret caption");
    MD5Final(context);
    // Looks at the object as raw bytes, so every byte of it must be zero, padding included.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&context);
    for (size_t i = 0; i < sizeof context; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
}

}  // namespace
}  // namespace docketeer::bookmarks
