/*
 * Checks the DIB helpers: row stride, palette size, opening a view on a block, reading a shape
 * from a global handle, allocation and standard palettes. MakeBlock lays out header, palette and
 * rows in a vector; tests then spoil or patch that header and pass the block to DibView::Open or,
 * copied into movable global memory, to ReadDibShape. Each test builds its own data, so their
 * order does not matter.
 */
#include "platform/dib/dib.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::DibView;

// The vector is zero-filled and sized to exactly header, palette and h rows, so cutting one byte
// makes it too short. h must not be negative: the cast to size_t would turn it into a huge size.
std::vector<uint8_t> MakeBlock(int w, int h, int bits, uint32_t clrUsed = 0) {
    BITMAPINFOHEADER hdr{};
    hdr.biSize = 40;
    hdr.biWidth = w;
    hdr.biHeight = h;
    hdr.biPlanes = 1;
    hdr.biBitCount = static_cast<WORD>(bits);
    hdr.biClrUsed = clrUsed;
    std::vector<uint8_t> block(platform::DibPixelOffset(hdr) + platform::DibStride(bits, w) * static_cast<size_t>(h));
    std::memcpy(block.data(), &hdr, 40);
    return block;
}

TEST(Dib, StrideAndPalette) {
    // Rows are padded to whole 4-byte words: 33 pixels at 1 bit need two words, 8 bytes; 3 pixels
    // at 24 bits are 72 bits, three words, 12 bytes.
    struct Case {
        int bits, width;
        int64_t stride;
    } cases[] = {{1, 1, 4}, {1, 32, 4}, {1, 33, 8}, {8, 5, 8}, {24, 3, 12}, {24, 1, 4}, {32, 3, 12}, {4, 9, 8}};
    for (const auto& c : cases) EXPECT_EQ(platform::DibStride(c.bits, c.width), c.stride) << c.bits << "x" << c.width;
    BITMAPINFOHEADER h{};
    h.biBitCount = 8;
    EXPECT_EQ(platform::DibPaletteEntries(h), 256u);
    h.biClrUsed = 7;
    EXPECT_EQ(platform::DibPaletteEntries(h), 7u);
    h = {};
    h.biBitCount = 24;
    EXPECT_EQ(platform::DibPaletteEntries(h), 0u);
}

TEST(Dib, ViewAcceptsWellFormedBlocks) {
    auto b = MakeBlock(9, 3, 1);
    DibView v;
    ASSERT_TRUE(v.Open(b.data(), b.size()));
    EXPECT_EQ(v.width, 9);
    EXPECT_EQ(v.stride, 4);
    // The pixels follow 40 header bytes and two 4-byte palette entries: 40 + 8 = 48.
    EXPECT_EQ(v.bits, b.data() + 48);
}

TEST(Dib, ViewRefusesMalformedHeaders) {
    struct Case {
        const char* what;
        void (*spoil)(std::vector<uint8_t>&);
    } cases[] = {
        {"short biSize", [](std::vector<uint8_t>& b) { reinterpret_cast<BITMAPINFOHEADER*>(b.data())->biSize = 12; }},
        {"compressed",
         [](std::vector<uint8_t>& b) { reinterpret_cast<BITMAPINFOHEADER*>(b.data())->biCompression = BI_RLE8; }},
        {"bit fields",
         [](std::vector<uint8_t>& b) { reinterpret_cast<BITMAPINFOHEADER*>(b.data())->biCompression = BI_BITFIELDS; }},
        {"top-down", [](std::vector<uint8_t>& b) { reinterpret_cast<BITMAPINFOHEADER*>(b.data())->biHeight = -3; }},
        {"zero width", [](std::vector<uint8_t>& b) { reinterpret_cast<BITMAPINFOHEADER*>(b.data())->biWidth = 0; }},
        {"huge width",
         [](std::vector<uint8_t>& b) { reinterpret_cast<BITMAPINFOHEADER*>(b.data())->biWidth = 1 << 30; }},
        {"odd depth", [](std::vector<uint8_t>& b) { reinterpret_cast<BITMAPINFOHEADER*>(b.data())->biBitCount = 7; }},
        {"big palette",
         [](std::vector<uint8_t>& b) { reinterpret_cast<BITMAPINFOHEADER*>(b.data())->biClrUsed = 100000; }},
        {"short block", [](std::vector<uint8_t>& b) { b.resize(b.size() - 1); }},
    };
    for (const auto& c : cases) {
        // A fresh block each round keeps one case's damage out of the next, so each refusal has a
        // single cause.
        auto b = MakeBlock(10, 4, 8);
        c.spoil(b);
        DibView v;
        EXPECT_FALSE(v.Open(b.data(), b.size())) << c.what;
    }
    DibView v;
    // The non-zero size makes the null pointer itself the reason for refusal.
    EXPECT_FALSE(v.Open(nullptr, 100));
}

TEST(Dib, ShapeOfAHandleIsReadFromItsHeader) {
    // Odd widths at each depth the pages come in; top-down rows (a negative
    // height) are not read as a page of any size.
    struct Case {
        int bits, width, height;
        int64_t stride;
        bool read;
    } cases[] = {
        {1, 9, 3, 4, true},   {1, 33, 2, 8, true},  {8, 5, 7, 8, true},     {8, 1, 1, 4, true},
        {24, 3, 5, 12, true}, {24, 7, 2, 24, true}, {32, 3, 4, 12, true},   {32, 1, 1, 4, true},
        {1, 9, -3, 4, false}, {8, 5, -7, 8, false}, {24, 7, -2, 24, false}, {32, 3, -4, 12, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(platform::DibStride(c.bits, c.width), c.stride);
        // The block is built with the positive height and the sign put back below, so a top-down
        // case holds all its rows and is not refused for missing bytes.
        auto b = MakeBlock(c.width, std::abs(c.height), c.bits);
        auto* h = reinterpret_cast<BITMAPINFOHEADER*>(b.data());
        h->biHeight = c.height;
        // 11811 * 0.0254 is 299.9994 and 7874 * 0.0254 is 199.9996, so the expected 300 and 200
        // need rounding; truncation would give 299 and 199.
        h->biXPelsPerMeter = 11811;  // 300 dpi
        h->biYPelsPerMeter = 7874;   // 200 dpi
        platform::ScopedGlobal dib(GlobalAlloc(GMEM_MOVEABLE, b.size()));
        ASSERT_TRUE(dib);
        // The lock is a temporary that lives to the end of this statement: it outlasts the copy
        // and is gone before the shape is read.
        std::memcpy(platform::ScopedGlobalLock(dib.get()).get(), b.data(), b.size());
        const std::optional<platform::DibShape> shape = platform::ReadDibShape(dib.get());
        ASSERT_EQ(shape.has_value(), c.read);
        if (!c.read) continue;
        EXPECT_EQ(shape->width, c.width);
        EXPECT_EQ(shape->height, c.height);
        EXPECT_EQ(shape->bitCount, c.bits);
        EXPECT_EQ(shape->xDpi, 300);
        EXPECT_EQ(shape->yDpi, 200);
    }
    EXPECT_FALSE(platform::ReadDibShape(nullptr));
}

TEST(Dib, AllocDibWritesSizes) {
    // biSizeImage stays zero here, so the 16 found through the view must have been written by
    // AllocDib.
    BITMAPINFOHEADER proto{};
    proto.biWidth = 33;
    proto.biHeight = 2;
    proto.biBitCount = 1;
    proto.biXPelsPerMeter = 11811;
    RGBQUAD pal[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    platform::ScopedGlobal h(platform::AllocDib(proto, pal, 2));
    ASSERT_TRUE(h);
    // Header 40, two palette entries 8, and two rows of 33 bits padded to 8 bytes each, 16.
    EXPECT_EQ(GlobalSize(h.get()), 40u + 8u + 16u);
    // Declared after h, so it is destroyed first; the view points into this memory and needs the
    // lock until the last check.
    platform::ScopedGlobalLock lock(h.get());
    DibView v;
    ASSERT_TRUE(v.Open(lock.get(), lock.size()));
    EXPECT_EQ(v.header->biSizeImage, 16u);
    EXPECT_EQ(v.header->biXPelsPerMeter, 11811);
    EXPECT_EQ(v.palette[1].rgbRed, 255);
}

TEST(Dib, StandardPaletteByDepth) {
    RGBQUAD pal[256] = {};
    EXPECT_EQ(platform::StandardPalette(1, pal), 2u);
    EXPECT_EQ(pal[0].rgbRed + pal[0].rgbGreen + pal[0].rgbBlue, 0);
    EXPECT_EQ(pal[1].rgbRed + pal[1].rgbGreen + pal[1].rgbBlue, 3 * 255);
    EXPECT_EQ(platform::StandardPalette(8, pal), 256u);
    // The 8-bit palette is a grey ramp, entry i having all three colours equal to i; both ends and
    // the middle are sampled.
    for (int i : {0, 1, 128, 255}) {
        EXPECT_EQ(pal[i].rgbBlue, i);
        EXPECT_EQ(pal[i].rgbGreen, i);
        EXPECT_EQ(pal[i].rgbRed, i);
        EXPECT_EQ(pal[i].rgbReserved, 0);
    }
    for (int bits : {4, 16, 24, 32}) EXPECT_EQ(platform::StandardPalette(bits, pal), 0u) << bits;
}

}  // namespace
