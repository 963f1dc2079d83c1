// MD5 message digest (RFC 1321), the small module the barcode bookmark codes
// are derived with. Byte strings in, 16 raw digest bytes out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace docketeer::bookmarks {

struct MD5Context {
    uint32_t state[4];
    uint64_t bitCount;        ///< message length so far, in bits
    unsigned char block[64];  ///< bytes of the block not yet digested
};

/// Starts a digest.
void MD5Init(MD5Context& context);

/// Adds `bytes` to the digest; may be called any number of times, with pieces
/// of any length.
void MD5Update(MD5Context& context, std::string_view bytes);

/// Pads, finishes and answers the 16 digest bytes; the context is wiped to
/// zero afterwards and must be initialised again before reuse.
std::string MD5Final(MD5Context& context);

/// Digest of one byte string: init, one update, final.
std::string MD5String(std::string_view bytes);

}  // namespace docketeer::bookmarks
