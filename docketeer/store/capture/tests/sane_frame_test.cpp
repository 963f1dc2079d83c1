// Frames as devices send them, made into pages apart from any device;
// a three-pass device's red, green and blue frames into one colour page.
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

struct Plane {
    SANE_Frame format;
    int lines;      ///< as the parameters declare it
    int delivered;  ///< lines the device sends
    uint8_t value;  ///< every sample
};

// A three-pass device sending `planes` one after another, the last marked as such.
struct ThreePassDevice {
    static constexpr int kWidth = 5;
    std::vector<Plane> planes;
    size_t at = 0;
    int sent = 0;
    int starts = 0;
    SANE_Status startAnswer = SANE_STATUS_GOOD;

    SANE_Parameters Params() const {
        const Plane& p = planes[at];
        return SANE_Parameters{p.format, at + 1 == planes.size() ? SANE_TRUE : SANE_FALSE, kWidth + 1, kWidth, p.lines,
                               8};
    }
    FrameRead Read() {
        return [this](SANE_Byte* data, SANE_Int max, SANE_Int* got) {
            const Plane& p = planes[at];
            *got = std::min(max, p.delivered * (kWidth + 1) - sent);
            if (*got == 0) return SANE_STATUS_EOF;
            std::memset(data, p.value, static_cast<size_t>(*got));
            sent += *got;
            return SANE_STATUS_GOOD;
        };
    }
    NextFrame Next() {
        return [this](SANE_Parameters* p) {
            ++starts;
            if (startAnswer != SANE_STATUS_GOOD) return startAnswer;
            ++at;
            sent = 0;
            *p = Params();
            return SANE_STATUS_GOOD;
        };
    }
    DibHandle Sheet(const std::atomic<bool>& cancel, std::string& error) {
        return ThreePassToDib(Params(), Read(), Next(), 300, 300, cancel, error);
    }
};

TEST(ThreePassSheet, FramesInAnyOrderMakeOneColourPageAndOthersAreRefused) {
    struct Case {
        const char* what;
        std::vector<Plane> planes;
        std::string error;  ///< empty: a page of blue 30, green 20, red 10
    };
    const std::string bad = kMsgBadFrame;
    const Case cases[] = {
        {"red, green, blue",
         {{SANE_FRAME_RED, 3, 3, 10}, {SANE_FRAME_GREEN, 3, 3, 20}, {SANE_FRAME_BLUE, 3, 3, 30}},
         ""},
        {"blue, red, green",
         {{SANE_FRAME_BLUE, 3, 3, 30}, {SANE_FRAME_RED, 3, 3, 10}, {SANE_FRAME_GREEN, 3, 3, 20}},
         ""},
        {"height known only at the end",
         {{SANE_FRAME_RED, -1, 3, 10}, {SANE_FRAME_GREEN, -1, 3, 20}, {SANE_FRAME_BLUE, -1, 3, 30}},
         ""},
        {"a colour twice", {{SANE_FRAME_RED, 3, 3, 10}, {SANE_FRAME_GREEN, 3, 3, 20}, {SANE_FRAME_RED, 3, 3, 30}}, bad},
        {"a colour missing", {{SANE_FRAME_RED, 3, 3, 10}, {SANE_FRAME_GREEN, 3, 3, 20}}, bad},
        {"frames of two heights",
         {{SANE_FRAME_RED, -1, 3, 10}, {SANE_FRAME_GREEN, -1, 4, 20}, {SANE_FRAME_BLUE, -1, 3, 30}},
         bad},
        {"a grey frame among them",
         {{SANE_FRAME_RED, 3, 3, 10}, {SANE_FRAME_GRAY, 3, 3, 20}, {SANE_FRAME_BLUE, 3, 3, 30}},
         bad},
        {"a frame cut short",
         {{SANE_FRAME_RED, 3, 3, 10}, {SANE_FRAME_GREEN, 3, 2, 20}, {SANE_FRAME_BLUE, 3, 3, 30}},
         "扫描中断，图像不完整"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ThreePassDevice device{c.planes};
        std::atomic<bool> cancel{false};
        std::string error;
        platform::ScopedGlobal dib(device.Sheet(cancel, error));
        EXPECT_EQ(error, c.error);
        if (!c.error.empty()) {
            EXPECT_EQ(dib.get(), nullptr);
            continue;
        }
        ASSERT_NE(dib.get(), nullptr);
        platform::ScopedGlobalLock lock(dib.get());
        platform::DibView v;
        ASSERT_TRUE(v.Open(lock.get(), lock.size()));
        EXPECT_EQ(v.bitCount, 24);
        EXPECT_EQ(v.width, ThreePassDevice::kWidth);
        EXPECT_EQ(v.height, 3);
        EXPECT_EQ(platform::PpmToDpi(v.header->biXPelsPerMeter), 300);
        for (int y = 0; y < v.height; ++y) {
            for (int x = 0; x < v.width; ++x) {
                const uint8_t* bgr = v.Row(y) + 3 * x;
                ASSERT_EQ(bgr[0], 30);
                ASSERT_EQ(bgr[1], 20);
                ASSERT_EQ(bgr[2], 10);
            }
            for (int64_t x = 3 * v.width; x < v.stride; ++x) ASSERT_EQ(v.Row(y)[x], 0);
        }
    }
}

// A device that fails to start the next frame reports its fault; one
// cancelled between frames is not started again and no fault is made up.
TEST(ThreePassSheet, AFailedOrCancelledNextFrameGivesNoPage) {
    const std::vector<Plane> planes = {
        {SANE_FRAME_RED, 3, 3, 10}, {SANE_FRAME_GREEN, 3, 3, 20}, {SANE_FRAME_BLUE, 3, 3, 30}};
    {
        ThreePassDevice device{planes};
        device.startAnswer = SANE_STATUS_JAMMED;
        std::atomic<bool> cancel{false};
        std::string error;
        EXPECT_EQ(device.Sheet(cancel, error), nullptr);
        EXPECT_EQ(error, StatusText(SANE_STATUS_JAMMED));
    }
    {
        ThreePassDevice device{planes};
        std::atomic<bool> cancel{false};
        FrameRead read = device.Read();
        const FrameRead cancelAtTheEnd = [&](SANE_Byte* data, SANE_Int max, SANE_Int* got) {
            const SANE_Status st = read(data, max, got);
            if (st == SANE_STATUS_EOF) cancel = true;
            return st;
        };
        std::string error = "-";
        EXPECT_EQ(ThreePassToDib(device.Params(), cancelAtTheEnd, device.Next(), 300, 300, cancel, error), nullptr);
        EXPECT_EQ(error, "");
        EXPECT_EQ(device.starts, 0);
    }
}

}  // namespace
