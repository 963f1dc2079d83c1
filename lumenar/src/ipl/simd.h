// Wide loops of the image layer. Hot row loops are written once as plain
// code and compiled twice: for the baseline and for AVX2 (chosen at run
// time). Integer loops only, or float loops of separate multiplies and adds:
// no fused multiply-add is ever enabled, so both builds give the same bytes.
#pragma once

#include <cstdint>

#define LUMENAR_AVX2 __attribute__((target("avx2,popcnt")))
#define LUMENAR_INLINE [[gnu::always_inline]] inline

namespace lumenar::simd {

inline bool HasAvx2() {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}

/// Bits of a byte in the opposite order (bit 0 becomes bit 7).
struct ReverseTable {
    uint8_t v[256];
    constexpr ReverseTable() : v() {
        for (int i = 0; i < 256; ++i) {
            int r = 0;
            for (int b = 0; b < 8; ++b) r |= ((i >> b) & 1) << (7 - b);
            v[i] = static_cast<uint8_t>(r);
        }
    }
};
inline constexpr ReverseTable kReverseBits{};

/// Set bits of each byte value.
struct BitsSetTable {
    uint8_t v[256];
    constexpr BitsSetTable() : v() {
        for (int i = 0; i < 256; ++i) v[i] = static_cast<uint8_t>(v[i / 2] + (i & 1));
    }
};
inline constexpr BitsSetTable kBitsSet{};

/// The pixels of a byte of bits as eight 0/1 byte counters: bit k from the
/// top becomes byte k of a little-endian word.
struct BitBytesTable {
    uint64_t v[256];
    constexpr BitBytesTable() : v() {
        for (int b = 0; b < 256; ++b)
            for (int k = 0; k < 8; ++k) v[b] |= static_cast<uint64_t>((b >> (7 - k)) & 1) << (8 * k);
    }
};
inline constexpr BitBytesTable kBitBytes{};

/// n / 8 packed bytes (leftmost pixel in the most significant bit) of the
/// test s[x] >= level, n a multiple of 8.
void PackAtLeast(const uint8_t* s, int64_t n, int level, uint8_t* out);

/// Grey (29 B + 150 G + 77 R + 128) >> 8 of n pixels of `step` bytes (3 or 4).
void GreyRow(const uint8_t* s, int step, uint8_t* out, int64_t n);

/// acc[i] += s[3 i] + s[3 i + 1] + s[3 i + 2] for i < n (wrapping at 2^16).
void AddTriples(const uint8_t* s, uint16_t* acc, int64_t n);

/// Work-image ink ((R div 4 + G div 2 + B div 4) XOR 255) of n pixels of
/// `step` bytes (3 or 4, blue first).
void InkRow(const uint8_t* s, int step, uint8_t* out, int64_t n);

/// Byte-value counts over many rows, in four interleaved tables (a run of
/// equal values then does not wait on its own count) folded on demand.
class ByteCounter {
public:
    ByteCounter() { Clear(); }
    void Add(const uint8_t* p, int64_t n) {
        if (pending_ + static_cast<uint64_t>(n) >= (uint64_t{1} << 31)) Fold();
        pending_ += static_cast<uint64_t>(n);
        int64_t i = 0;
        for (; i + 4 <= n; i += 4) {
            ++t_[0][p[i]];
            ++t_[1][p[i + 1]];
            ++t_[2][p[i + 2]];
            ++t_[3][p[i + 3]];
        }
        for (; i < n; ++i) ++t_[0][p[i]];
    }
    /// Adds the counts so far to `hist` and starts again.
    void FoldInto(uint64_t (&hist)[256]) {
        Fold();
        for (int v = 0; v < 256; ++v) hist[v] += folded_[v];
        for (uint64_t& f : folded_) f = 0;
    }

private:
    void Clear() {
        for (auto& t : t_)
            for (uint32_t& c : t) c = 0;
        for (uint64_t& f : folded_) f = 0;
        pending_ = 0;
    }
    void Fold() {
        for (int v = 0; v < 256; ++v) {
            folded_[v] += uint64_t{t_[0][v]} + t_[1][v] + t_[2][v] + t_[3][v];
            t_[0][v] = t_[1][v] = t_[2][v] = t_[3][v] = 0;
        }
        pending_ = 0;
    }
    uint32_t t_[4][256];
    uint64_t folded_[256];
    uint64_t pending_ = 0;
};

/// Bytes below `level` among n (level 0: none; above 255: all).
int64_t CountBelow(const uint8_t* p, int64_t n, int level);

/// CountBelow of one row that also marks its columns: cols[i] goes up by one
/// (saturating at 255) where p[i] < level, level 1..255.
int64_t CountBelowByColumn(const uint8_t* p, int64_t n, int level, uint8_t* cols);

/// Set bits of (p[i] ^ flip) over n bytes.
int64_t CountBits(const uint8_t* p, int64_t n, uint8_t flip);

/// Ink planes of one row of 64-bit words: per word, ink = (line ^ flip),
/// masked by `lastMask` in the last word; twice |= once & ink, once |= ink.
/// Returns the ink bits of the row.
int64_t InkPlanes(const uint64_t* line, size_t words, uint64_t flip, uint64_t lastMask, uint64_t* once,
                  uint64_t* twice);

}  // namespace lumenar::simd
