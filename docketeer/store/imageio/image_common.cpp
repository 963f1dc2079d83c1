/*
 * Gives the loaders and savers their common ground: size limits and DIB allocation, row addressing
 * and unpacking, grey palettes, and file reading and recognition. NewDib passes each request
 * through PagePixelBytes before it allocates. SourcePage holds a record's DIB locked while a
 * writer reads it, and SaveTarget decides which path that writer fills.
 */
#include "docketeer/store/imageio/image_common.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace docketeer::imageio {

// The 64-bit parameters and the side checks ahead of the product keep the multiplication from
// overflowing, whatever size a file header declares.
int64_t PagePixelBytes(int bitCount, int64_t width, int64_t height) {
    if (bitCount <= 0 || bitCount > 32 || width <= 0 || height <= 0) return -1;
    if (width > platform::kMaxDibSide || height > platform::kMaxDibSide) return -1;
    const int64_t bytes = platform::DibStride(bitCount, width) * height;  // at most 2^20 * 2^18
    return bytes > kMaxDecodedBytes ? -1 : bytes;
}

DibHandle NewDib(int width, int height, int bitCount, const RGBQUAD* palette, uint32_t entries, bool zeroRows) {
    if (PagePixelBytes(bitCount, width, height) < 0) return nullptr;
    BITMAPINFOHEADER h{};
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bitCount);
    return platform::AllocDib(h, palette, entries, zeroRows);
}

// Rows are stored bottom-up, so in a page 10 rows high topRow 0 is stored row 9. The header in the
// block must already be filled in, with a positive height.
uint8_t* RowFromTop(uint8_t* block, int topRow) {
    const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(block);
    const int64_t stride = platform::DibStride(h->biBitCount, h->biWidth);
    return block + platform::DibPixelOffset(*h) + static_cast<size_t>(stride) * (h->biHeight - 1 - topRow);
}

// Four entries give 0, 85, 170 and 255. A single entry is black, which also avoids dividing by
// zero.
std::vector<RGBQUAD> GreyRamp(uint32_t entries) {
    std::vector<RGBQUAD> p(entries);
    for (uint32_t i = 0; i < entries; ++i) {
        const auto v = static_cast<BYTE>(entries > 1 ? i * 255 / (entries - 1) : 0);
        p[i] = RGBQUAD{v, v, v, 0};
    }
    return p;
}

bool PaletteIsGrey(const platform::DibView& v) {
    for (uint32_t i = 0; i < v.paletteEntries; ++i) {
        const RGBQUAD& q = v.palette[i];
        if (q.rgbRed != q.rgbGreen || q.rgbGreen != q.rgbBlue) return false;
    }
    return true;
}

// A null record locks a null handle and leaves ok_ false, so callers test ok() before using
// view(). The view points into the locked block, hence lock_ lives as long as the page.
SourcePage::SourcePage(const TImageRec* rec) : lock_(rec ? rec->Dib : nullptr) {
    if (rec == nullptr || lock_.get() == nullptr) return;
    ok_ = view_.Open(lock_.get(), lock_.size());
}

void UnpackIndices(const uint8_t* row, int bitCount, int width, uint8_t* out) {
    switch (bitCount) {
        case 1:
            // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5. The 2
            // and 4-bit cases follow the same order.
            for (int x = 0; x < width; ++x) out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
            break;
        case 2:
            for (int x = 0; x < width; ++x) out[x] = (row[x >> 2] >> (6 - 2 * (x & 3))) & 3;
            break;
        case 4:
            for (int x = 0; x < width; ++x) out[x] = (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
            break;
        default:
            std::memcpy(out, row, static_cast<size_t>(width));
    }
}

// temp_ stays empty for an in-place save. The accessors and Commit therefore test inPlace_ before
// they touch it.
SaveTarget::SaveTarget(const std::string& path, SaveTo to) : path_(path), inPlace_(to == SaveTo::kInPlace) {
    if (!inPlace_) temp_.emplace(path);
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<uint8_t> ReadHead(const std::string& path, size_t count) {
    std::vector<uint8_t> head(count);
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    // A short file makes this read fail, yet gcount still tells how many bytes arrived, and the
    // buffer is cut to that.
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(count));
    head.resize(static_cast<size_t>(in.gcount()));
    return head;
}

bool ReadWhole(const std::string& path, uint64_t limit, std::vector<uint8_t>* out) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    // Opening at the end makes tellg the file size, so the limit is checked before any memory is
    // taken for the contents.
    const std::streamoff size = in.tellg();
    if (size < 0 || static_cast<uint64_t>(size) > limit) return false;
    out->resize(static_cast<size_t>(size));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(out->data()), size);
    return in.gcount() == size;
}

Format Recognise(const std::vector<uint8_t>& h) {
    // The length test comes first, so a head shorter than a signature, even an empty one, simply
    // does not match.
    auto starts = [&h](std::initializer_list<uint8_t> magic) {
        if (h.size() < magic.size()) return false;
        return std::equal(magic.begin(), magic.end(), h.begin());
    };
    if (starts({'I', 'I', 42, 0}) || starts({'M', 'M', 0, 42}) || starts({'I', 'I', 43, 0}) ||
        starts({'M', 'M', 0, 43}))
        return Format::kTiff;
    if (starts({0xFF, 0xD8, 0xFF})) return Format::kJpeg;
    if (starts({'B', 'M'})) return Format::kBmp;
    if (starts({'G', 'I', 'F', '8', '7', 'a'}) || starts({'G', 'I', 'F', '8', '9', 'a'})) return Format::kGif;
    return Format::kUnknown;
}

}  // namespace docketeer::imageio
