// Frames as devices send them, made into pages apart from any device.
#include "docketeer/store/capture/sane/sane_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/dib/dib.h"

namespace {

using namespace docketeer::capture;

// A device sending `lines` rows of `bytesPerLine`, each row's bytes after
// the pixels being the device's own line padding.
FrameRead RowsOf(int lines, int bytesPerLine, int usedBytes) {
    return [=, sent = 0](SANE_Byte* data, SANE_Int max, SANE_Int* got) mutable {
        const int total = lines * bytesPerLine;
        *got = std::min(max, total - sent);
        if (*got == 0) return SANE_STATUS_EOF;
        for (int i = 0; i < *got; ++i) {
            const int at = sent + i, x = at % bytesPerLine, y = at / bytesPerLine;
            data[i] = static_cast<SANE_Byte>(x < usedBytes ? (x * 7 + y * 3) & 0xFF : 0x77);
        }
        sent += *got;
        return SANE_STATUS_GOOD;
    };
}

// A letter sheet at 300 dpi is 2550 pixels wide, which leaves bytes after
// each row's pixels at every depth. The page is made in memory that held
// other data just before: the bytes after each row's pixels are 0 in the
// page all the same, so a saved page does not carry what memory held.
TEST(SaneFrame, TheBytesAfterEachRowsPixelsAreZeroWhateverMemoryHeld) {
    struct Case {
        SANE_Frame format;
        int depth, bits, usedBytes;
    };
    const int width = 2550, height = 3300;
    const Case cases[] = {{SANE_FRAME_GRAY, 1, 1, 319}, {SANE_FRAME_GRAY, 8, 8, 2550}, {SANE_FRAME_RGB, 8, 24, 7650}};
    for (const Case& c : cases)
        for (const bool heightKnown : {true, false}) {
            SCOPED_TRACE(c.bits);
            SCOPED_TRACE(heightKnown ? "height known" : "height known at the end");
            const int64_t stride = platform::DibStride(c.bits, width);
            ASSERT_GT(stride, c.usedBytes);
            const size_t bytes = 40 + (c.bits == 24 ? 0 : 4u << c.bits) + static_cast<size_t>(stride) * height;
            // Blocks of the page's size, filled and freed: the page is made in one of them.
            std::vector<HGLOBAL> used;
            for (int i = 0; i < 4; ++i) {
                used.push_back(GlobalAlloc(GMEM_MOVEABLE, bytes));
                ASSERT_NE(used.back(), nullptr);
                platform::ScopedGlobalLock lock(used.back());
                std::memset(lock.get(), 0xA5, bytes);
            }
            for (HGLOBAL h : used) GlobalFree(h);

            const int bytesPerLine = c.usedBytes + 3;
            const SANE_Parameters p{c.format, SANE_TRUE, bytesPerLine, width, heightKnown ? height : -1, c.depth};
            std::atomic<bool> cancel{false};
            std::string error;
            platform::ScopedGlobal dib(
                FrameToDib(p, RowsOf(height, bytesPerLine, c.usedBytes), 300, 300, cancel, error));
            ASSERT_NE(dib.get(), nullptr) << error;
            platform::ScopedGlobalLock lock(dib.get());
            platform::DibView v;
            ASSERT_TRUE(v.Open(lock.get(), lock.size()));
            ASSERT_EQ(v.width, width);
            ASSERT_EQ(v.height, height);
            ASSERT_EQ(v.bitCount, c.bits);
            int dirty = 0;
            for (int y = 0; y < height; ++y)
                for (int64_t x = c.usedBytes; x < stride; ++x) dirty += v.Row(y)[x] != 0;
            EXPECT_EQ(dirty, 0);
        }
}

}  // namespace
