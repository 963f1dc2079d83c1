// Image headers, pixel memory, regions and the bit-row helpers.
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "bits.h"
#include "ipl.h"
#include "simd.h"

namespace lumenar {

namespace {
// The four bytes carry no terminator: "GRAY" fills them all, a shorter name is padded with zeros
// and a null src leaves four zeros. Readers must not treat dst as a C string.
void CopyModel(char (&dst)[4], const char* src) {
    std::memset(dst, 0, 4);
    for (int i = 0; src != nullptr && i < 4 && src[i] != '\0'; ++i) dst[i] = src[i];
}
}  // namespace

IplImage* iplCreateImageHeader(int nChannels, int alphaChannel, int depth, const char* colorModel,
                               const char* channelSeq, int dataOrder, int origin, int align, int width, int height) {
    if (depth != 1 && depth != 8) return nullptr;
    if (nChannels < 1 || nChannels > 4 || alphaChannel < 0 || alphaChannel > 1) return nullptr;
    const int samples = nChannels + (alphaChannel ? 1 : 0);
    // Alpha takes one of the four sample slots, so 3 + alpha passes and 4 + alpha is refused.
    if (samples > 4 || (depth == 1 && samples != 1)) return nullptr;
    // The 2^20 limit keeps a row of four 8-bit samples at 2^22 bytes and an image at 2^42, well
    // inside int64_t.
    if (width <= 0 || height <= 0 || width > (1 << 20) || height > (1 << 20)) return nullptr;
    auto* img = new (std::nothrow) IplImage;
    if (img == nullptr) return nullptr;
    img->nChannels = nChannels;
    img->alphaChannel = alphaChannel;
    img->depth = depth;
    CopyModel(img->colorModel, colorModel);
    CopyModel(img->channelSeq, channelSeq);
    img->dataOrder = dataOrder;
    img->origin = origin;
    img->align = align;
    img->width = width;
    img->height = height;
    // Bits are rounded up to 32-bit words, then counted as bytes: 3 samples of 8 bits at width 5
    // are 120 bits, (120 + 31) / 32 = 4 words, 16 bytes.
    img->widthStep = (static_cast<int64_t>(samples) * depth * width + 31) / 32 * 4;
    img->imageSize = img->widthStep * height;
    return img;
}

bool iplAllocateImage(IplImage* image, int doFill, int value) {
    if (image == nullptr || image->imageSize <= 0) return false;
    // The new buffer is obtained before the old one is released, so an image keeps its pixels when
    // memory is short. calloc already gives the zero fill; the memset below serves other values.
    auto* p = static_cast<uint8_t*>(doFill ? std::calloc(1, static_cast<size_t>(image->imageSize))
                                           : std::malloc(static_cast<size_t>(image->imageSize)));
    if (p == nullptr) return false;
    if (image->ownsData) std::free(image->imageData);
    image->imageData = p;
    image->ownsData = true;
    if (doFill && value != 0) {
        // One byte holds eight 1-bit pixels, so a non-zero value must set them all; 8-bit values
        // are clamped, 300 to 255 and -5 to 0.
        const int byte = image->depth == 1 ? 0xFF : (value < 0 ? 0 : (value > 255 ? 255 : value));
        std::memset(p, byte, static_cast<size_t>(image->imageSize));
    }
    return true;
}

void iplDeallocateImage(IplImage* image) { iplDeallocate(image, IPL_IMAGE_ALL); }

// Pixels go before the header because the header says whether they are owned. Borrowed pixels are
// left alone, and clearing the pointer and the flag lets a kept header be passed again without a
// double free. The roi is not deleted here.
void iplDeallocate(IplImage* image, int flag) {
    if (image == nullptr) return;
    if ((flag & IPL_IMAGE_DATA) && image->ownsData) {
        std::free(image->imageData);
        image->imageData = nullptr;
        image->ownsData = false;
    }
    if (flag & IPL_IMAGE_HEADER) delete image;
}

IplROI* iplCreateROI(int coi, int xOffset, int yOffset, int width, int height) {
    auto* r = new (std::nothrow) IplROI;
    if (r != nullptr) iplSetROI(r, coi, xOffset, yOffset, width, height);
    return r;
}

void iplSetROI(IplROI* roi, int coi, int xOffset, int yOffset, int width, int height) {
    if (roi == nullptr) return;
    *roi = IplROI{coi, xOffset, yOffset, width, height};
}

void iplDeleteROI(IplROI* roi) { delete roi; }

// Works on edges rather than sizes: in an image 100 wide, x = -10 with width 30 has edges 0 and 20
// and becomes x 0, width 20. For a region wholly outside, the far edge is pulled up to the near
// one, so the size is 0 and not negative.
IplRect ClippedRegion(const IplImage* img) {
    IplRect r = RegionOf(img);
    int x0 = r.x < 0 ? 0 : r.x, y0 = r.y < 0 ? 0 : r.y;
    int x1 = MinInt(r.x + r.width, img->width), y1 = MinInt(r.y + r.height, img->height);
    if (x1 < x0) x1 = x0;
    if (y1 < y0) y1 = y0;
    return {x0, y0, x1 - x0, y1 - y0};
}

namespace bits {

namespace {
// The first term drops the bits before `from`, the second keeps those ahead of from + count: from
// 2, count 3 gives 0x3F & ~0x07 = 0x38.
inline uint8_t HeadMask(int from, int count) {  // count bits starting at bit `from` (0 = MSB)
    return static_cast<uint8_t>((0xFFu >> from) & ~(0xFFu >> (from + count)));
}
// Up to 8 bits starting at bit p of src, left-aligned; reads only bytes
// that hold wanted bits.
inline uint8_t Fetch(const uint8_t* src, int64_t p, int count) {
    const uint8_t* s = src + (p >> 3);
    const int o = static_cast<int>(p & 7);
    unsigned v = static_cast<unsigned>(s[0]) << o;
    // The second byte is read just when the span crosses into it: at o = 5 three bits fit in s[0]
    // and a fourth needs s[1]. A fetch at the end of a buffer therefore stays inside it.
    if (o + count > 8) v |= s[1] >> (8 - o);
    return static_cast<uint8_t>(v & (0xFFu << (8 - count)));
}
}  // namespace

namespace {
#if defined(__x86_64__)
// d[j] = (s[j] << o) | (s[j + 1] >> (8 - o)) for j < n, 32 bytes a step
// (o in 1..7; reads s[0 .. n]). Returns how many were done.
LUMENAR_AVX2 int64_t ShiftBytesAvx2(const uint8_t* s, uint8_t* d, int64_t n, int o) {
    const __m128i left = _mm_cvtsi32_si128(o), right = _mm_cvtsi32_si128(8 - o);
    // Shifting 16-bit lanes moves bits across the byte inside each lane:
    // these keep each byte's own.
    const __m256i high = _mm256_set1_epi8(static_cast<char>(0xFF << o)),
                  low = _mm256_set1_epi8(static_cast<char>(0xFF >> (8 - o)));
    int64_t j = 0;
    // The load at s + j + 1 ends at s[j + 32], so this bound keeps it at or before s[n].
    for (; j + 32 <= n; j += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + j));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + j + 1));
        const __m256i v = _mm256_or_si256(_mm256_and_si256(_mm256_sll_epi16(a, left), high),
                                          _mm256_and_si256(_mm256_srl_epi16(b, right), low));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + j), v);
    }
    return j;
}
#endif
}  // namespace

// Fills the destination up to a byte boundary, moves whole bytes, then merges the leftover bits,
// so neighbouring pixels in the first and last byte survive. With sbit 3, dbit 6, n 20: 2 head
// bits, 2 whole bytes taken from source bit 5 on, 2 tail bits.
void CopyBits(const uint8_t* src, int64_t sbit, uint8_t* dst, int64_t dbit, int64_t n) {
    if (n <= 0) return;
    dst += dbit >> 3;
    const int d0 = static_cast<int>(dbit & 7);
    int64_t done = 0;
    if (d0 != 0) {
        const int take = static_cast<int>(n < 8 - d0 ? n : 8 - d0);
        const uint8_t m = HeadMask(d0, take);
        dst[0] = static_cast<uint8_t>((dst[0] & ~m) | ((Fetch(src, sbit, take) >> d0) & m));
        ++dst;
        done = take;
    }
    const int64_t full = (n - done) >> 3;
    const int64_t sp = sbit + done;
    const uint8_t* s = src + (sp >> 3);
    const int o = static_cast<int>(sp & 7);
    if (o == 0) {
        std::memcpy(dst, s, static_cast<size_t>(full));
    } else {
        // Eight bytes a step as one big-endian word; the byte loop reads
        // s[full] as well, so s[j + 8] is in reach while j + 8 <= full.
        int64_t j = 0;
#if defined(__x86_64__)
        if (simd::HasAvx2()) j = ShiftBytesAvx2(s, dst, full, o);
#endif
        for (; j + 8 <= full; j += 8) {
            uint64_t w;
            std::memcpy(&w, s + j, 8);
            // Swapped, s[j] holds the top bits, so the left shift carries bits between bytes in
            // pixel order; the o bits emptied at the bottom come from s[j + 8].
            w = (__builtin_bswap64(w) << o) | (s[j + 8] >> (8 - o));
            w = __builtin_bswap64(w);
            std::memcpy(dst + j, &w, 8);
        }
        for (; j < full; ++j) dst[j] = static_cast<uint8_t>((s[j] << o) | (s[j + 1] >> (8 - o)));
    }
    done += full * 8;
    const int tail = static_cast<int>(n - done);
    if (tail > 0) {
        const uint8_t m = HeadMask(0, tail);
        dst[full] = static_cast<uint8_t>((dst[full] & ~m) | Fetch(src, sbit + done, tail));
    }
}

// Head, whole bytes and tail as in CopyBits, but n itself shrinks by the head, so n >> 3 and n & 7
// describe what is left.
void SetBits(uint8_t* dst, int64_t dbit, int64_t n, bool on) {
    if (n <= 0) return;
    dst += dbit >> 3;
    const int d0 = static_cast<int>(dbit & 7);
    if (d0 != 0) {
        const int take = static_cast<int>(n < 8 - d0 ? n : 8 - d0);
        const uint8_t m = HeadMask(d0, take);
        dst[0] = on ? static_cast<uint8_t>(dst[0] | m) : static_cast<uint8_t>(dst[0] & ~m);
        ++dst;
        n -= take;
    }
    std::memset(dst, on ? 0xFF : 0, static_cast<size_t>(n >> 3));
    const int tail = static_cast<int>(n & 7);
    if (tail > 0) {
        const uint8_t m = HeadMask(0, tail);
        uint8_t& b = dst[n >> 3];
        b = on ? static_cast<uint8_t>(b | m) : static_cast<uint8_t>(b & ~m);
    }
}

// A last partial byte is written whole with zeros in its low bits, so dst needs (n + 7) / 8 bytes,
// and a caller that must keep neighbouring pixels passes the result on through CopyBits.
void PackBytes(const uint8_t* vals, int64_t n, uint8_t* dst) {
    const int64_t full = n >> 3;
    for (int64_t j = 0; j < full; ++j) {
        const uint8_t* v = vals + 8 * j;
        dst[j] =
            static_cast<uint8_t>(((v[0] != 0) << 7) | ((v[1] != 0) << 6) | ((v[2] != 0) << 5) | ((v[3] != 0) << 4) |
                                 ((v[4] != 0) << 3) | ((v[5] != 0) << 2) | ((v[6] != 0) << 1) | (v[7] != 0));
    }
    const int tail = static_cast<int>(n & 7);
    if (tail) {
        uint8_t b = 0;
        for (int k = 0; k < tail; ++k)
            if (vals[8 * full + k]) b |= static_cast<uint8_t>(0x80u >> k);
        dst[full] = b;
    }
}

namespace {
// For each byte value, eight bytes in pixel order: 0xFF where the bit is set.
struct ByteMasks {
    uint64_t m[256];
    ByteMasks() {
        for (int b = 0; b < 256; ++b) {
            uint8_t bytes[8];
            // Going through a byte array makes memory order the pixel order on any machine: 0xA0
            // becomes FF 00 FF and five zero bytes.
            for (int k = 0; k < 8; ++k) bytes[k] = (b >> (7 - k)) & 1 ? 0xFF : 0x00;
            std::memcpy(&m[b], bytes, 8);
        }
    }
};
const ByteMasks kByteMasks;
}  // namespace

void UnpackBits(const uint8_t* src, int64_t sbit, int64_t n, uint8_t* dst, uint8_t zero, uint8_t one) {
    // Since zero ^ diff is one, masking diff with a pixel's 0x00 or 0xFF picks the value without a
    // branch: zero 10 and one 200 give diff 0xC2, and 0x0A ^ 0xC2 = 0xC8.
    const uint8_t diff = static_cast<uint8_t>(zero ^ one);
    const uint64_t zeros = 0x0101010101010101ull * zero, diffs = 0x0101010101010101ull * diff;
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const uint64_t v = zeros ^ (diffs & kByteMasks.m[Fetch(src, sbit + i, 8)]);
        std::memcpy(dst + i, &v, 8);
    }
    if (i < n) {
        const int rest = static_cast<int>(n - i);
        const uint8_t b = Fetch(src, sbit + i, rest);
        for (int k = 0; k < rest; ++k) dst[i + k] = static_cast<uint8_t>(zero ^ (diff & -((b >> (7 - k)) & 1)));
    }
}

}  // namespace bits
}  // namespace lumenar
