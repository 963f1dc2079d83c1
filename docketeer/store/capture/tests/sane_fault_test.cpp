// SANE's test device set to fail every read, as a jammed or vanished device
// does: the batch ends with the device's message and no frame is delivered.
// Its own program: the device reads its settings once per process.
#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <thread>

#include "docketeer/store/capture/sane/sane_scanner.h"
#include "platform/testing/temp_dir.h"
#include "platform/win32/global_memory.h"

namespace {

using namespace docketeer::capture;

TEST(SaneScannerFault, AFailingDeviceEndsTheBatchWithItsMessageAndNoFrame) {
    platform::testing::TempDir dir("sanefault");
    platform::testing::WriteText(dir.path + "dll.conf", "test\n");
    platform::testing::WriteText(dir.path + "test.conf",
                                 "number_of_devices 1\nread-status-code \"SANE_STATUS_JAMMED\"\n");
    setenv("SANE_CONFIG_DIR", dir.path.c_str(), 1);

    std::mutex m;
    std::deque<std::function<void()>> queue;
    SaneScanner scanner([&](std::function<void()> f) {
        std::lock_guard lock(m);
        queue.push_back(std::move(f));
    });
    ASSERT_FALSE(scanner.Sources().empty());
    ASSERT_TRUE(scanner.Open(0));
    scanner.Set(Capability::kXResolution, 50);
    scanner.Set(Capability::kPaperSource, 1);
    int frames = 0;
    std::string ended = "-";
    const SIZE_T before = GlobalLiveCount();
    ASSERT_TRUE(scanner.Enable({[&](DibHandle d, bool&) {
                                    ++frames;
                                    GlobalFree(d);
                                },
                                [&](const std::string& e) { ended = e; }}));
    for (int waited = 0; waited < 20000 && ended == "-"; waited += 2) {
        std::deque<std::function<void()>> now;
        {
            std::lock_guard lock(m);
            now.swap(queue);
        }
        for (auto& f : now) f();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(ended.rfind("扫描出错: ", 0), 0u) << ended;  // the device's message, not success
    EXPECT_NE(ended, "-");
    EXPECT_FALSE(scanner.IsEnabled());
    EXPECT_EQ(GlobalLiveCount(), before);  // the half-read frame was freed
}

}  // namespace
