/*
 * Turns passwords into salted PBKDF2 hashes and checks typed passwords against them, with its own
 * SHA-256. HashPassword stores the scheme, iteration count and salt beside the hash, and
 * PasswordMatches reads them back to repeat the same derivation. Both go down through Pbkdf2,
 * HmacSha256 and Sha256 to Block, so a change in any of these makes stored hashes stop matching.
 */
#include "docketeer/store/database/password.h"

#include <cstring>
#include <random>
#include <vector>

namespace docketeer::database {
namespace {

constexpr uint32_t kK[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Applies to new hashes only. PasswordMatches takes the count from the stored text, so changing
// this keeps older hashes usable.
constexpr int kIterations = 20000;
constexpr char kScheme[] = "pbkdf2-sha256";

// n must lie between 1 and 31, since a shift by 32 is undefined for a 32-bit value.
uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

void Block(uint32_t h[8], const uint8_t* p) {
    uint32_t w[64];
    // Bytes are joined with the highest first, whatever the byte order of the machine.
    for (int i = 0; i < 16; ++i)
        w[i] = (uint32_t(p[4 * i]) << 24) | (uint32_t(p[4 * i + 1]) << 16) | (uint32_t(p[4 * i + 2]) << 8) |
               uint32_t(p[4 * i + 3]);
    // The 16 message words are stretched to one per round. Sums wrap at 32 bits, which the
    // algorithm relies on, so the types must stay unsigned.
    for (int i = 16; i < 64; ++i) {
        uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
    for (int i = 0; i < 64; ++i) {
        uint32_t t1 = k + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kK[i] + w[i];
        uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        // The order matters: each variable takes its neighbour's old value before that neighbour
        // is overwritten, and e needs d before d becomes c.
        k = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // The result is added to the state rather than replacing it, which chains one block to the
    // next.
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    h[5] += f;
    h[6] += g;
    h[7] += k;
}

Sha256Digest HmacSha256(const std::string& key, const std::string& msg) {
    // A key over 64 bytes is replaced by its 32-byte digest; the resize then pads either kind with
    // zeros to one full block.
    std::string k = key.size() > 64 ? [&] {
        Sha256Digest d = Sha256(key);
        return std::string(d.begin(), d.end());
    }() : key;
    k.resize(64, '\0');
    std::string ipad(64, '\0'), opad(64, '\0');
    for (int i = 0; i < 64; ++i) {
        ipad[i] = static_cast<char>(k[i] ^ 0x36);
        opad[i] = static_cast<char>(k[i] ^ 0x5c);
    }
    Sha256Digest inner = Sha256(ipad + msg);
    return Sha256(opad + std::string(inner.begin(), inner.end()));
}

Sha256Digest Pbkdf2(const std::string& password, const std::string& salt, int iterations) {
    // The suffix is the block number 1 in four bytes. Its length is given because the literal
    // starts with zero bytes and would otherwise read as empty. One block is enough for a 32-byte
    // result.
    Sha256Digest u = HmacSha256(password, salt + std::string("\0\0\0\1", 4));
    Sha256Digest out = u;
    // Starts at 1 because the first HMAC above already counts: 20000 iterations mean 19999 more
    // rounds here.
    for (int i = 1; i < iterations; ++i) {
        u = HmacSha256(password, std::string(u.begin(), u.end()));
        for (int j = 0; j < 32; ++j) out[j] ^= u[j];
    }
    return out;
}

bool FromHex(const std::string& hex, std::string* out) {
    if (hex.size() % 2) return false;
    out->clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        auto nib = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            // Lower case only, which is what ToHex writes.
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            return -1;
        };
        int hi = nib(hex[i]), lo = nib(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out->push_back(static_cast<char>(hi * 16 + lo));
    }
    return true;
}

}  // namespace

Sha256Digest Sha256(const std::string& data) {
    uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::vector<uint8_t> m(data.begin(), data.end());
    uint64_t bits = static_cast<uint64_t>(data.size()) * 8;
    // Padding fills the last block up to its 8-byte length: 3 bytes of data get the marker and 52
    // zeros, 64 in all. With 60 bytes the length no longer fits, so the padding runs on to 128.
    m.push_back(0x80);
    while (m.size() % 64 != 56) m.push_back(0);
    for (int i = 7; i >= 0; --i) m.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    for (size_t off = 0; off < m.size(); off += 64) Block(h, m.data() + off);
    Sha256Digest d;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j) d[4 * i + j] = static_cast<uint8_t>(h[i] >> (24 - 8 * j));
    return d;
}

std::string ToHex(const uint8_t* p, size_t n) {
    static const char* kDigits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += kDigits[p[i] >> 4];
        out += kDigits[p[i] & 15];
    }
    return out;
}

std::string HashPassword(const std::string& password) {
    std::random_device rd;
    uint8_t salt[16];
    for (uint8_t& b : salt) b = static_cast<uint8_t>(rd());
    std::string s(reinterpret_cast<char*>(salt), sizeof salt);
    Sha256Digest d = Pbkdf2(password, s, kIterations);
    return std::string(kScheme) + "$" + std::to_string(kIterations) + "$" + ToHex(salt, sizeof salt) + "$" +
           ToHex(d.data(), d.size());
}

bool PasswordMatches(const std::string& stored, const std::string& typed) {
    // An empty stored value means no password is set, and only an empty entry matches it.
    if (stored.empty()) return typed.empty();
    // scheme$iterations$salt$hash
    size_t a = stored.find('$'), b = stored.find('$', a + 1), c = stored.find('$', b + 1);
    // When the first "$" is missing, a + 1 wraps to 0 and the later searches start over, so all
    // three positions are tested.
    if (a == std::string::npos || b == std::string::npos || c == std::string::npos) return false;
    if (stored.substr(0, a) != kScheme) return false;
    int iterations = std::atoi(stored.substr(a + 1, b - a - 1).c_str());
    std::string salt, want;
    // atoi gives 0 for text that is not a number, which the lower bound refuses; the upper bound
    // limits how long a damaged record can keep the loop busy.
    if (iterations < 1 || iterations > 10000000 || !FromHex(stored.substr(b + 1, c - b - 1), &salt) ||
        !FromHex(stored.substr(c + 1), &want) || want.size() != 32)
        return false;
    Sha256Digest got = Pbkdf2(typed, salt, iterations);
    uint8_t diff = 0;  // constant time
    // Differences are gathered over all 32 bytes with no early exit, so the time taken does not
    // show where the first mismatch lies.
    for (int i = 0; i < 32; ++i) diff |= static_cast<uint8_t>(got[i] ^ static_cast<uint8_t>(want[i]));
    return diff == 0;
}

}  // namespace docketeer::database
