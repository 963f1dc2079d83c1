// The input layout of the Lumenar fuzzer, shared with the seed maker so that
// seeds and runs read the same bytes the same way.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace fuzz {

// Must match the cases 0 to 35 in the fuzzer's switch; a larger number would give runs that call
// no export.
constexpr int kLumenarExports = 36;
constexpr size_t kLumenarArgs = 8;

struct LumenarInput {
    uint8_t op = 0;
    uint32_t args[kLumenarArgs] = {};
    std::vector<uint8_t> first;
    std::vector<uint8_t> second;

    /// Argument word i folded into lo..hi.
    int32_t Arg(int i, int32_t lo, int32_t hi) const {
        // 64-bit arithmetic keeps the span from overflowing. For -64..4096 the span is 4161, so
        // word 5000 leaves 839 and gives 775. `hi` must not be below `lo`, or the span could be 0.
        const auto span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo + 1);
        return static_cast<int32_t>(lo + static_cast<int64_t>(args[i] % span));
    }

    static LumenarInput Parse(const uint8_t* data, size_t size) {
        LumenarInput in;
        size_t at = 0;
        auto take = [&](void* dst, size_t n) {
            // Copies only what is left, so a short input keeps zeros in the remaining fields.
            const size_t k = size - at < n ? size - at : n;
            if (k) std::memcpy(dst, data + at, k);
            at += k;
        };
        take(&in.op, 1);
        take(in.args, sizeof in.args);
        uint32_t firstBytes = 0;
        take(&firstBytes, 4);
        const size_t rest = size - at;
        // A declared length beyond the data gives everything to the first image and leaves the
        // second empty.
        const size_t split = firstBytes < rest ? firstBytes : rest;
        in.first.assign(data + at, data + at + split);
        in.second.assign(data + at + split, data + size);
        return in;
    }

    // The inverse of Parse: a head of 1 + 32 + 4 = 37 bytes, then both images.
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> out(1 + sizeof args + 4);
        out[0] = op;
        std::memcpy(&out[1], args, sizeof args);
        const auto firstBytes = static_cast<uint32_t>(first.size());
        std::memcpy(&out[1 + sizeof args], &firstBytes, 4);
        out.insert(out.end(), first.begin(), first.end());
        out.insert(out.end(), second.begin(), second.end());
        return out;
    }
};

}  // namespace fuzz
