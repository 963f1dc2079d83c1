// Stored passwords: salted, iterated SHA-256 (PBKDF2-HMAC-SHA256), never the
// password itself. The empty password of the built-in account is stored as
// an empty text and still matches an empty password.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace docketeer::database {

using Sha256Digest = std::array<uint8_t, 32>;
Sha256Digest Sha256(const std::string& data);
std::string ToHex(const uint8_t* p, size_t n);

/// "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>" with a fresh random salt.
std::string HashPassword(const std::string& password);
/// The one comparison of a typed password with the stored CIPHER (trailing
/// blanks of the column already removed). An empty stored value matches only
/// the empty password; any other value must be a hash from HashPassword.
bool PasswordMatches(const std::string& stored, const std::string& typed);

}  // namespace docketeer::database
