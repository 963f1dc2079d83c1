// Bit-row helpers of the image layer: 1-bit rows are packed MSB first, and
// regions may start at any bit, so everything goes through these.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "ipl.h"

namespace lumenar::bits {

/// n bits from src (starting at bit sbit) to dst (starting at bit dbit);
/// dst bits outside the span are kept. Reads and writes only the bytes that
/// hold bits of the spans. The spans must not overlap.
void CopyBits(const uint8_t* src, int64_t sbit, uint8_t* dst, int64_t dbit, int64_t n);
/// n bits of dst from bit dbit set (on) or cleared.
void SetBits(uint8_t* dst, int64_t dbit, int64_t n, bool on);
/// n bytes (non-zero = 1) packed into bits of dst from bit 0; the last byte's
/// unused low bits are 0.
void PackBytes(const uint8_t* vals, int64_t n, uint8_t* dst);
/// n bits from bit sbit expanded to bytes: 0-bits to zero, 1-bits to one.
void UnpackBits(const uint8_t* src, int64_t sbit, int64_t n, uint8_t* dst, uint8_t zero, uint8_t one);

/// At least 57 bits of a row from bit `bit` (MSB first) at the top of a
/// word; reads no byte past the row's rowBytes.
inline uint64_t Window(const uint8_t* row, int64_t rowBytes, int64_t bit) {
    const int64_t b = bit >> 3;
    uint64_t w = 0;
    if (b + 8 <= rowBytes) {
        std::memcpy(&w, row + b, 8);
        w = __builtin_bswap64(w);
    } else {
        for (int64_t k = 0; b + k < rowBytes && k < 8; ++k) w |= uint64_t{row[b + k]} << (56 - 8 * k);
    }
    return w << (bit & 7);
}

/// Scratch space reused within one call.
struct Scratch {
    std::vector<uint8_t> a, b, c;
};

}  // namespace lumenar::bits

namespace lumenar {

inline int MinInt(int a, int b) { return a < b ? a : b; }
inline uint8_t Sat8(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

}  // namespace lumenar
