// Sheets as a three-pass device sends them: a red, a green and a blue frame,
// each started on its own, put together into one colour page, or refused
// with a message when they do not make one.
#include "docketeer/store/capture/sane/sane_frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/dib/dib.h"

namespace {

using namespace docketeer::capture;

struct Plane {
    SANE_Frame format;
    int lines;      ///< as the parameters declare it
    int delivered;  ///< lines the device sends
    uint8_t value;  ///< every sample
};

// A device sending `planes` one after another, the last marked as such.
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
            const int total = p.delivered * (kWidth + 1);
            *got = std::min(max, total - sent);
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
        platform::ScopedGlobal dib(FrameToDib(device.Params(), device.Read(), 300, 300, cancel, error, device.Next()));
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
        for (int y = 0; y < v.height; ++y)
            for (int x = 0; x < v.width; ++x) {
                const uint8_t* bgr = v.Row(y) + 3 * x;
                ASSERT_EQ(bgr[0], 30);
                ASSERT_EQ(bgr[1], 20);
                ASSERT_EQ(bgr[2], 10);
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
        EXPECT_EQ(FrameToDib(device.Params(), device.Read(), 300, 300, cancel, error, device.Next()), nullptr);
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
        EXPECT_EQ(FrameToDib(device.Params(), cancelAtTheEnd, 300, 300, cancel, error, device.Next()), nullptr);
        EXPECT_EQ(error, "");
        EXPECT_EQ(device.starts, 0);
    }
}

}  // namespace
