// Fewer colours: an adaptive palette by median cut over a 5-bit-per-channel
// histogram, so a red letterhead keeps its red and the text its black.
#include <algorithm>
#include <array>
#include <cstring>

#include "docketeer/store/imageio/image_common.h"
#include "docketeer/store/imageio/imageio.h"

namespace docketeer::imageio {

namespace {

// Turns a DIB into one of 1, 4 or 8 bits in two passes over the pixels. DecreaseBit first stores a
// bin number for each pixel and counts the bins, and MedianCut shares the occupied bins out among
// boxes. Each box becomes one palette entry, the mean of its bins weighted by pixel count. A
// bin-to-index table then drives the second pass, which reads the stored bin numbers and not the
// source rows.
constexpr int kBins = 1 << 15;

// Keeps the top five bits of each channel, red highest: 255, 128, 0 gives 31, 16, 0 and so bin
// 32256. Channel undoes this packing, so the two must change together.
inline int BinOf(uint8_t r, uint8_t g, uint8_t b) { return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3); }
inline int Channel(int bin, int c) { return (bin >> (10 - 5 * c)) & 31; }  // 0 red, 1 green, 2 blue

struct Box {
    std::vector<int> bins;
    uint64_t count = 0;
    int longestAxis = 0;
    int range = 0;
};

void Measure(Box& b, const std::vector<uint32_t>& hist) {
    std::array<int, 3> lo{31, 31, 31}, hi{0, 0, 0};
    b.count = 0;
    for (int bin : b.bins) {
        b.count += hist[bin];
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::min(lo[c], Channel(bin, c));
            hi[c] = std::max(hi[c], Channel(bin, c));
        }
    }
    // Starting at -1 lets a box of a single bin (range 0) still set its axis. An empty box stays
    // at -1, because its hi - lo is -31.
    b.range = -1;
    for (int c = 0; c < 3; ++c)
        if (hi[c] - lo[c] > b.range) {
            b.range = hi[c] - lo[c];
            b.longestAxis = c;
        }
}

std::vector<Box> MedianCut(const std::vector<uint32_t>& hist, size_t colours) {
    Box all;
    for (int bin = 0; bin < kBins; ++bin)
        if (hist[bin] != 0) all.bins.push_back(bin);
    Measure(all, hist);
    std::vector<Box> boxes{std::move(all)};
    while (boxes.size() < colours) {
        // The widest box goes first and pixel count merely breaks ties, so a small group of
        // distant colours can be split off before a large group of similar ones.
        auto it = std::max_element(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) {
            return a.range != b.range ? a.range < b.range : a.count < b.count;
        });
        // With no spread left in the widest box there is nothing to divide, so a page of few
        // colours ends with fewer boxes than asked for.
        if (it->range <= 0 || it->bins.size() < 2) break;
        Box& box = *it;
        const int axis = box.longestAxis;
        std::sort(box.bins.begin(), box.bins.end(),
                  [axis](int a, int b) { return Channel(a, axis) < Channel(b, axis); });
        uint64_t seen = 0;
        size_t cut = 1;
        // Looks for the smallest cut whose lower part holds at least half the pixels. Counts 5, 1,
        // 1 stop at cut 1, since 5 * 2 >= 7. Counts 1, 1, 5 run out at cut 3, and the clamp below
        // makes it 2 so that the upper box is not empty.
        for (; cut < box.bins.size(); ++cut) {
            seen += hist[box.bins[cut - 1]];
            if (seen * 2 >= box.count) break;
        }
        cut = std::min(cut, box.bins.size() - 1);
        Box upper;
        upper.bins.assign(box.bins.begin() + static_cast<std::ptrdiff_t>(cut), box.bins.end());
        box.bins.resize(cut);
        Measure(box, hist);
        Measure(upper, hist);
        // Must come last: the push may reallocate `boxes`, which would leave `box` and `it`
        // dangling.
        boxes.push_back(std::move(upper));
    }
    return boxes;
}

}  // namespace

DibHandle DecreaseBit(DibHandle dib, int bits) {
    if (bits != 1 && bits != 4 && bits != 8) return nullptr;
    platform::ScopedGlobalLock lock(dib);
    platform::DibView v;
    if (lock.get() == nullptr || !v.Open(lock.get(), lock.size())) return nullptr;
    if (v.bitCount != 1 && v.bitCount != 4 && v.bitCount != 8 && v.bitCount != 24 && v.bitCount != 32) return nullptr;

    // Every pixel as a colour bin, row by row in stored order.
    std::vector<uint16_t> pixelBins(static_cast<size_t>(v.width) * v.height);
    std::vector<uint32_t> hist(kBins, 0);
    std::vector<uint8_t> indices(static_cast<size_t>(v.width));
    for (int y = 0; y < v.height; ++y) {
        const uint8_t* row = v.Row(y);
        uint16_t* out = pixelBins.data() + static_cast<size_t>(y) * v.width;
        if (v.bitCount <= 8) {
            UnpackIndices(row, v.bitCount, v.width, indices.data());
            for (int x = 0; x < v.width; ++x) {
                const RGBQUAD q = indices[x] < v.paletteEntries ? v.palette[indices[x]] : RGBQUAD{0, 0, 0, 0};
                out[x] = static_cast<uint16_t>(BinOf(q.rgbRed, q.rgbGreen, q.rgbBlue));
            }
        } else {
            const int step = v.bitCount / 8;
            for (int x = 0; x < v.width; ++x, row += step)
                out[x] = static_cast<uint16_t>(BinOf(row[2], row[1], row[0]));
        }
        for (int x = 0; x < v.width; ++x) ++hist[out[x]];
    }

    const std::vector<Box> boxes = MedianCut(hist, size_t{1} << bits);
    std::vector<RGBQUAD> palette;
    std::vector<uint8_t> binToIndex(kBins, 0);
    for (const Box& box : boxes) {
        uint64_t sum[3] = {0, 0, 0};
        for (int bin : box.bins) {
            // Stretches 0..31 to 0..255 before weighting. Three pixels at level 31 and one at 0
            // average to 765 / 4 = 191.
            for (int c = 0; c < 3; ++c) sum[c] += static_cast<uint64_t>(Channel(bin, c) * 255 / 31) * hist[bin];
            binToIndex[bin] = static_cast<uint8_t>(palette.size());
        }
        // An empty histogram yields one box with count 0, so the divisor is kept at 1 or more.
        const uint64_t n = std::max<uint64_t>(box.count, 1);
        palette.push_back(
            RGBQUAD{static_cast<BYTE>(sum[2] / n), static_cast<BYTE>(sum[1] / n), static_cast<BYTE>(sum[0] / n), 0});
    }

    BITMAPINFOHEADER proto = *v.header;
    proto.biBitCount = static_cast<WORD>(bits);
    proto.biCompression = BI_RGB;
    DibHandle result = platform::AllocDib(proto, palette.data(), static_cast<uint32_t>(palette.size()));
    if (result == nullptr) return nullptr;
    platform::ScopedGlobalLock outLock(result);
    auto* block = static_cast<uint8_t*>(outLock.get());
    const int64_t stride = platform::DibStride(bits, v.width);
    uint8_t* bitsOut = block + 40 + 4 * palette.size();
    for (int y = 0; y < v.height; ++y) {
        uint8_t* row = bitsOut + static_cast<size_t>(stride) * y;
        const uint16_t* in = pixelBins.data() + static_cast<size_t>(y) * v.width;
        for (int x = 0; x < v.width; ++x) {
            const uint8_t i = binToIndex[in[x]];
            // Below 8 bits neighbouring pixels share a byte and are ORed in, which needs rows that
            // start as zero. The leftmost pixel takes the high bits: at 1 bit, x = 10 goes to byte
            // 1, shifted left by 5.
            if (bits == 8)
                row[x] = i;
            else if (bits == 4)
                row[x >> 1] |= static_cast<uint8_t>((x & 1) ? i : i << 4);
            else
                row[x >> 3] |= static_cast<uint8_t>(i << (7 - (x & 7)));
        }
    }
    return result;
}

}  // namespace docketeer::imageio
