// The SANE backend against SANE's own test device, through a private
// configuration folder that enables only it.
#include "docketeer/store/capture/sane/sane_scanner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "docketeer/store/capture/testing/fake_sane_device.h"
#include "docketeer/store/capture/testing/ui_queue.h"
#include "platform/dib/dib.h"
#include "platform/testing/temp_dir.h"

// The test device keeps a read buffer of its own when its feeder runs dry;
// that is the device's leak, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libsane-test.so\n"; }

namespace {

using namespace docketeer::capture;

using Queue = docketeer::capture::testing::UiQueue;

class SaneScannerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static platform::testing::TempDir dir("sane");
        platform::testing::WriteText(dir.path + "dll.conf", "test\n");
        setenv("SANE_CONFIG_DIR", dir.path.c_str(), 1);
        if (Defaults().empty()) {
            SaneScanner first([](std::function<void()>) {});
            first.Sources();
            if (first.Open(0)) Defaults() = first.OptionValues();
        }
    }
    /// SANE starts once in a process, and the test device keeps what a test
    /// set (source, mode, scan area) as long as the process runs, as a device
    /// keeps its settings between opens: each test opens it with the values
    /// it came with, whatever ran before.
    static std::map<std::string, std::string>& Defaults() {
        static std::map<std::string, std::string> values;
        return values;
    }
    static void OpenAsItCame(SaneScanner& s) {
        ASSERT_FALSE(s.Sources().empty());
        ASSERT_TRUE(s.Open(0));
        ASSERT_FALSE(Defaults().empty());
        // The mode first: it decides which of the others are active.
        s.SetOption("mode", Defaults().at("mode"));
        for (const auto& [name, value] : Defaults()) s.SetOption(name, value);
    }
    Queue queue;
    SaneScanner scanner{queue.Poster()};

    struct Frame {
        int width, height, bits, dpi;
        uint32_t firstPixel;  // first byte of the top row, or its BGR
        RGBQUAD pal0;
    };
    std::vector<Frame> frames;
    std::string ended = "-";

    ScannerEvents Events(int cancelAfter = 0) {
        return {[this, cancelAfter](DibHandle d, bool& cancel) {
                    platform::ScopedGlobal own(d);
                    platform::ScopedGlobalLock lock(d);
                    platform::DibView v;
                    EXPECT_TRUE(v.Open(lock.get(), lock.size()));
                    const uint8_t* top = v.Row(v.height - 1);
                    frames.push_back({v.width, v.height, v.bitCount, platform::PpmToDpi(v.header->biXPelsPerMeter),
                                      v.bitCount == 24 ? uint32_t(top[0] | top[1] << 8 | top[2] << 16) : top[0],
                                      v.paletteEntries ? v.palette[0] : RGBQUAD{}});
                    if (cancelAfter && static_cast<int>(frames.size()) >= cancelAfter) cancel = true;
                },
                [this](const std::string& e) { ended = e; }};
    }
    void OpenTest() {
        ASSERT_GE(scanner.DefaultSource(), 0);
        ASSERT_NO_FATAL_FAILURE(OpenAsItCame(scanner));
        scanner.Set(Capability::kXResolution, 50);
    }
    /// A feeder batch of `s` under way, with fresh results.
    void StartFeeder(SaneScanner& s) {
        s.Sources();
        ASSERT_TRUE(s.Open(0));
        s.Set(Capability::kXResolution, 50);
        ASSERT_EQ(s.Set(Capability::kPaperSource, 1), CapResult::kOk);
        frames.clear();
        ended = "-";
        ASSERT_TRUE(s.Enable(Events()));
    }
    /// A batch thread left to its device closes it once the device answers:
    /// the device opens again.
    bool DeviceGivenBack() {
        scanner.Sources();
        bool reopened = false;
        for (int i = 0; i < 3000 && !reopened; ++i) {
            reopened = scanner.Open(0);
            if (!reopened) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        scanner.Close();
        return reopened;
    }
    bool Batch(ScannerEvents e) {
        if (!scanner.Enable(std::move(e))) return false;
        return queue.RunUntil([this] { return ended != "-"; });
    }
};

TEST_F(SaneScannerTest, ListsTheTestDeviceAndScansOnePageFromTheFlatbed) {
    auto sources = scanner.Sources();
    ASSERT_FALSE(sources.empty());
    EXPECT_EQ(sources[0].name.rfind("test:", 0), 0u);
    OpenTest();
    EXPECT_EQ(scanner.Set(Capability::kPixelType, 1), CapResult::kOk);
    EXPECT_EQ(scanner.Set(Capability::kPaperSource, 2), CapResult::kOk);
    EXPECT_EQ(scanner.Get(Capability::kXResolution), 50.0);
    ASSERT_TRUE(Batch(Events()));
    EXPECT_EQ(ended, "");
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].bits, 8);
    EXPECT_EQ(frames[0].dpi, 50);
    EXPECT_NEAR(frames[0].width, 50 * 80 / 25.4, 2);  // the test device scans 80 mm wide by default
}

TEST_F(SaneScannerTest, PixelTypesGiveTheirDepthsAndBlackStaysBlack) {
    OpenTest();
    struct Case {
        int pixelType;
        int bits;
        uint32_t black;
    };
    for (const Case& c : {Case{0, 1, 0x00}, Case{1, 8, 0x00}, Case{2, 24, 0x000000}}) {
        frames.clear();
        ended = "-";
        ASSERT_EQ(scanner.Set(Capability::kPixelType, c.pixelType), CapResult::kOk);
        EXPECT_EQ(scanner.Get(Capability::kPixelType), c.pixelType);
        ASSERT_TRUE(Batch(Events()));
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].bits, c.bits);
        EXPECT_EQ(frames[0].firstPixel, c.black) << c.pixelType;  // the device's default picture is solid black
        if (c.bits == 1) {
            EXPECT_EQ(frames[0].pal0.rgbBlue, 0);  // entry 0 is black
        }
    }
}

// A three-pass device sends a colour sheet as three frames, red, green and
// blue, in an order of its own: they make one colour page, the page the
// device's one-pass scan of that sheet gives, byte for byte.
TEST_F(SaneScannerTest, AThreePassDevicesFramesMakeOneColourPage) {
    OpenTest();
    ASSERT_EQ(scanner.Set(Capability::kPaperSource, 2), CapResult::kOk);
    ASSERT_EQ(scanner.Set(Capability::kPixelType, 2), CapResult::kOk);
    ASSERT_EQ(scanner.SetOption("test-picture", "Color pattern"), CapResult::kOk);
    // A small area: the test device's reader, which the device ends at each
    // frame's end, then needs too little memory to hang it.
    ASSERT_EQ(scanner.SetOption("br-x", "12"), CapResult::kOk);
    ASSERT_EQ(scanner.SetOption("br-y", "12"), CapResult::kOk);
    std::vector<std::vector<uint8_t>> pages;
    const ScannerEvents keep{[&](DibHandle d, bool&) {
                                 platform::ScopedGlobal own(d);
                                 platform::ScopedGlobalLock lock(d);
                                 const auto* bytes = static_cast<const uint8_t*>(lock.get());
                                 pages.emplace_back(bytes, bytes + lock.size());
                             },
                             [&](const std::string& e) { ended = e; }};
    ASSERT_TRUE(Batch(keep));
    ASSERT_EQ(ended, "");
    ASSERT_EQ(pages.size(), 1u);
    // The pattern has colour, and rows with bytes after their pixels: a
    // channel put in the wrong place, or a row's end left unset, shows.
    platform::DibView one;
    ASSERT_TRUE(one.Open(pages[0].data(), pages[0].size()));
    ASSERT_EQ(one.bitCount, 24);
    EXPECT_GT(one.stride, 3 * one.width);
    int coloured = 0;
    for (int y = 0; y < one.height; ++y)
        for (int x = 0; x < one.width; ++x) {
            const uint8_t* bgr = one.Row(y) + 3 * x;
            coloured += bgr[0] != bgr[1] || bgr[1] != bgr[2];
        }
    EXPECT_GT(coloured, one.width * one.height / 4);
    for (const char* order : {"RGB", "BRG", "GBR"}) {
        SCOPED_TRACE(order);
        ASSERT_EQ(scanner.SetOption("three-pass", "1"), CapResult::kOk);
        ASSERT_EQ(scanner.SetOption("three-pass-order", order), CapResult::kOk);
        ended = "-";
        ASSERT_TRUE(Batch(keep));
        EXPECT_EQ(ended, "");
        ASSERT_EQ(pages.size(), 2u);
        EXPECT_TRUE(pages[1] == pages[0]);
        pages.pop_back();
    }
}

TEST_F(SaneScannerTest, TheFeederRunsDryOrStopsAtThePageCountOrWhenCancelled) {
    OpenTest();
    ASSERT_EQ(scanner.Set(Capability::kPaperSource, 1), CapResult::kOk);
    EXPECT_EQ(scanner.Get(Capability::kPaperSource), 1);
    ASSERT_EQ(scanner.Set(Capability::kPixelType, 0), CapResult::kOk);
    ASSERT_TRUE(Batch(Events()));
    EXPECT_EQ(frames.size(), 10u);  // the test feeder holds ten sheets
    EXPECT_EQ(ended, "");

    // The count travels as 16 bits: a larger one is clamped, not wrapped.
    EXPECT_EQ(scanner.Set(Capability::kPageCount, 999999), CapResult::kOk);
    EXPECT_EQ(scanner.Get(Capability::kPageCount), kMaxPageCount);
    scanner.Close();
    ASSERT_TRUE(scanner.Open(0));
    scanner.Set(Capability::kXResolution, 50);
    scanner.Set(Capability::kPixelType, 0);
    scanner.Set(Capability::kPaperSource, 1);
    scanner.Set(Capability::kPageCount, 3);
    frames.clear();
    ended = "-";
    ASSERT_TRUE(Batch(Events()));
    EXPECT_EQ(frames.size(), 3u);

    scanner.Close();
    ASSERT_TRUE(scanner.Open(0));
    scanner.Set(Capability::kXResolution, 50);
    scanner.Set(Capability::kPixelType, 0);
    scanner.Set(Capability::kPaperSource, 1);
    frames.clear();
    ended = "-";
    ASSERT_TRUE(Batch(Events(2)));
    EXPECT_EQ(frames.size(), 2u);
    EXPECT_EQ(ended, "");
}

TEST_F(SaneScannerTest, WhatSaneCannotExpressIsReportedUnsupported) {
    OpenTest();
    EXPECT_EQ(scanner.Set(Capability::kUnits, 1), CapResult::kUnsupported);  // centimetres
    EXPECT_EQ(scanner.Set(Capability::kUnits, 0), CapResult::kOk);
    EXPECT_EQ(scanner.Set(Capability::kTransferMechanism, 0), CapResult::kOk);
    EXPECT_EQ(scanner.Set(Capability::kDuplex, 1), CapResult::kUnsupported);
    EXPECT_EQ(scanner.Set(Capability::kDuplex, 0), CapResult::kOk);
    EXPECT_EQ(scanner.Get(Capability::kXResolution), 50.0);  // still dots per inch
}

TEST_F(SaneScannerTest, ClosingMidBatchAndDestroyingLeaveNoFramesBehind) {
    const SIZE_T before = GlobalLiveCount();
    {
        SaneScanner local(queue.Poster());
        ASSERT_NO_FATAL_FAILURE(StartFeeder(local));
        EXPECT_TRUE(local.IsEnabled());
        local.Close();
        EXPECT_FALSE(local.IsEnabled());
        EXPECT_FALSE(local.Enable(Events()));  // closed
    }
    queue.RunUntil([] { return true; }, 10);  // late closures find the scanner gone and free their frames
    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(GlobalLiveCount(), before);
}

// SANE's test device behind its own calls, watched: a cancel that comes
// while a call to the device is under way is counted (the device ends its
// reader thread in both, and ending it twice at once may hang the program).
// The next call of the chosen kind is held, as a device slow to answer,
// until the test lets it go.
class WatchedTestDevice {
public:
    enum class Hold { kStart, kRead };
    explicit WatchedTestDevice(Hold hold) : s_(std::make_shared<State>()) { s_->hold = hold; }

    SaneCalls Calls() const {
        SaneCalls real;
        SaneCalls c;
        std::shared_ptr<State> s = s_;
        c.start = [s, real](SANE_Handle h) { return s->Call(Hold::kStart, [&] { return real.start(h); }); };
        c.getParameters = [s, real](SANE_Handle h, SANE_Parameters* p) {
            return s->Call(std::nullopt, [&] { return real.getParameters(h, p); });
        };
        c.read = [s, real](SANE_Handle h, SANE_Byte* data, SANE_Int max, SANE_Int* got) {
            return s->Call(Hold::kRead, [&] { return real.read(h, data, max, got); });
        };
        c.cancel = [s, real](SANE_Handle h) {
            {
                std::lock_guard lock(s->m);
                ++s->cancels;
                if (s->underWay > 0) ++s->cancelsDuringACall;
            }
            real.cancel(h);
        };
        return c;
    }
    /// Waits until the held call has begun.
    bool WaitUntilHeld() {
        std::unique_lock lock(s_->m);
        return s_->cv.wait_for(lock, std::chrono::seconds(30), [&] { return s_->held; });
    }
    /// The held call goes on to the device `after` from now; the call of
    /// that kind after it is held again.
    void ReleaseAfter(std::chrono::microseconds after) {
        std::lock_guard lock(s_->m);
        s_->releaseAt = std::chrono::steady_clock::now() + after;
        s_->cv.notify_all();
    }
    int Cancels() const {
        std::lock_guard lock(s_->m);
        return s_->cancels;
    }
    int CancelsDuringACall() const {
        std::lock_guard lock(s_->m);
        return s_->cancelsDuringACall;
    }

private:
    struct State {
        std::mutex m;
        std::condition_variable cv;
        Hold hold;
        bool held = false;
        std::optional<std::chrono::steady_clock::time_point> releaseAt;
        int underWay = 0;
        int cancels = 0;
        int cancelsDuringACall = 0;

        template <class F>
        SANE_Status Call(std::optional<Hold> kind, F f) {
            std::unique_lock lock(m);
            ++underWay;
            if (kind == hold) {
                held = true;
                cv.notify_all();
                cv.wait(lock, [&] { return releaseAt.has_value(); });
                cv.wait_until(lock, *releaseAt);
                held = false;
                releaseAt.reset();
            }
            lock.unlock();
            const SANE_Status st = f();
            lock.lock();
            --underWay;
            return st;
        }
    };
    std::shared_ptr<State> s_;
};

// Batches closed while the device starts a sheet, one after another: none
// of the closes hangs the device. (SANE's test device ends its reader
// thread outright on a cancel; one ended while it is still setting up can
// leave the device, and the program's memory, locked for good.)
TEST_F(SaneScannerTest, BatchesClosedWhileTheDeviceStartsASheetNeverHangIt) {
    constexpr int kBatches = 300;
    // The batches run on a thread of their own, so that a hang fails the
    // test instead of the run.
    auto ui = std::make_shared<Queue>();
    auto closes = std::make_shared<std::atomic<int>>(0);
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread([ui, closes, done] {
        WatchedTestDevice device(WatchedTestDevice::Hold::kStart);
        SaneScanner s(ui->Poster(), device.Calls());
        s.Sources();
        for (int i = 0; i < kBatches; ++i) {
            if (!s.Open(0)) break;
            s.Set(Capability::kXResolution, 50);
            s.Set(Capability::kPaperSource, 1);
            if (!s.Enable({[](DibHandle d, bool&) { GlobalFree(d); }, [](const std::string&) {}})) break;
            if (!device.WaitUntilHeld()) break;
            device.ReleaseAfter(std::chrono::microseconds(200));
            s.Close();
            ++*closes;
        }
        done->set_value();
    }).detach();
    const bool ended = finished.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    ASSERT_TRUE(ended) << "hung after " << *closes << " batches";
    EXPECT_EQ(*closes, kBatches);
    ui->RunUntil([] { return true; }, 10);
}

// Closing in the middle of a call to the device (its start or a read):
// the device is cancelled once that call has returned, not from the closing
// thread while it is under way, and closing still ends within its bound.
TEST_F(SaneScannerTest, ClosingDuringACallToTheDeviceCancelsItOnlyAfterThatCall) {
    const SIZE_T before = GlobalLiveCount();
    for (const auto hold : {WatchedTestDevice::Hold::kStart, WatchedTestDevice::Hold::kRead}) {
        SCOPED_TRACE(static_cast<int>(hold));
        WatchedTestDevice device(hold);
        SaneScanner local(queue.Poster(), device.Calls());
        ASSERT_NO_FATAL_FAILURE(StartFeeder(local));
        ASSERT_TRUE(device.WaitUntilHeld());
        device.ReleaseAfter(std::chrono::milliseconds(300));
        const auto start = std::chrono::steady_clock::now();
        local.Close();
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(device.CancelsDuringACall(), 0);
        EXPECT_GE(device.Cancels(), 1);
        EXPECT_LT(took, kDeviceEndWait);
        EXPECT_FALSE(local.IsEnabled());
    }
    queue.RunUntil([] { return true; }, 10);
    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(GlobalLiveCount(), before);
}

// ---- A device that waits in a read ----------------------------------------------------

using docketeer::capture::testing::FakeSaneDevice;

TEST_F(SaneScannerTest, CancelEndsABatchWhoseDeviceWaitsAndDeliversEverySheetReadWhole) {
    // Stopped with the sheets already handled, or with all three still queued.
    for (const bool handledFirst : {true, false}) {
        SCOPED_TRACE(handledFirst);
        FakeSaneDevice device(3);
        SaneScanner local(queue.Poster(), device.Calls());
        ASSERT_NO_FATAL_FAILURE(StartFeeder(local));
        if (handledFirst)
            ASSERT_TRUE(queue.RunUntil([&] { return frames.size() == 3 && device.Waiting(); }));
        else
            ASSERT_TRUE(device.WaitUntilRead(3));
        local.Cancel();
        ASSERT_TRUE(queue.RunUntil([&] { return ended != "-"; }));
        EXPECT_GE(device.Cancels(), 1);
        EXPECT_EQ(ended, "");  // a stop is no device fault
        EXPECT_EQ(frames.size(), 3u);
        EXPECT_FALSE(local.IsEnabled());
    }
}

TEST_F(SaneScannerTest, TheDeviceIsCancelledByOneThreadAtATime) {
    // The stop's cancel is still under way when the read it ended returns and
    // the batch's own closing cancel comes: a backend ending its reader twice
    // at once may wait for ever.
    FakeSaneDevice device(1, /*ignoresCancel=*/false, std::chrono::milliseconds(300));
    SaneScanner local(queue.Poster(), device.Calls());
    ASSERT_NO_FATAL_FAILURE(StartFeeder(local));
    ASSERT_TRUE(device.WaitUntilWaiting());
    local.Cancel();
    ASSERT_TRUE(queue.RunUntil([&] { return ended != "-"; }));
    EXPECT_GE(device.Cancels(), 2);
    EXPECT_EQ(device.MostCancelsAtOnce(), 1);
    EXPECT_EQ(frames.size(), 1u);
}

// A stop in the middle of a sheet the device is delivering lets that sheet
// end: the operator holds it as scanned, so it is delivered, and no further
// sheet is begun.
TEST_F(SaneScannerTest, AStopInTheMiddleOfASheetTheDeviceDeliversLetsItEndAndDeliversIt) {
    FakeSaneDevice device(3);
    device.DeliverSlowly(FakeSaneDevice::kSheetBytes / 14, std::chrono::milliseconds(20));
    SaneScanner local(queue.Poster(), device.Calls());
    ASSERT_NO_FATAL_FAILURE(StartFeeder(local));
    // Two pieces of the second sheet came: the scanner has seen the first.
    ASSERT_TRUE(device.WaitUntilInSheet(2, 2 * FakeSaneDevice::kSheetBytes / 14));
    local.Cancel();
    ASSERT_TRUE(queue.RunUntil([&] { return ended != "-"; }));
    EXPECT_EQ(frames.size(), 2u);
    EXPECT_EQ(device.SheetsRead(), 2);
    EXPECT_EQ(ended, "");
}

// A device that stops delivering once stopped gets its cancel after a
// while; the sheet it was part of the way through is named, so that the
// operator scans it again.
TEST_F(SaneScannerTest, ASheetTheDeviceStopsDeliveringAfterTheStopIsCutShortAndNamed) {
    FakeSaneDevice device(1);
    device.StallAfter(FakeSaneDevice::kSheetBytes / 2);
    device.DeliverSlowly(FakeSaneDevice::kSheetBytes / 8, std::chrono::milliseconds(0));
    SaneScanner local(queue.Poster(), device.Calls());
    ASSERT_NO_FATAL_FAILURE(StartFeeder(local));
    ASSERT_TRUE(device.WaitUntilWaiting());
    local.Cancel();
    ASSERT_TRUE(queue.RunUntil([&] { return ended != "-"; }));
    EXPECT_GE(device.Cancels(), 1);
    EXPECT_EQ(frames.size(), 1u);
    EXPECT_EQ(ended, "本批第 2 页没有读完，未能存入，请重新扫描这一页。");
}

// What the device answers to the stop's cancel is its own news: a jam is
// reported, in the program's language.
TEST_F(SaneScannerTest, AFaultTheDeviceAnswersToTheStopsCancelIsReported) {
    FakeSaneDevice device(2);
    device.AnswerCancelWith(SANE_STATUS_JAMMED);
    SaneScanner local(queue.Poster(), device.Calls());
    ASSERT_NO_FATAL_FAILURE(StartFeeder(local));
    ASSERT_TRUE(queue.RunUntil([&] { return frames.size() == 2 && device.Waiting(); }));
    local.Cancel();
    ASSERT_TRUE(queue.RunUntil([&] { return ended != "-"; }));
    EXPECT_EQ(frames.size(), 2u);
    EXPECT_EQ(ended, "扫描出错: 输稿器卡纸");
}

// The window closes after a stop the device never answered: closing then
// waits only what is left of the bound since the stop, so the program ends
// within one bound, not two.
TEST_F(SaneScannerTest, CloseAfterAnUnansweredStopWaitsOnlyWhatIsLeftOfTheBound) {
    FakeSaneDevice device(0, /*ignoresCancel=*/true);
    constexpr auto kBound = std::chrono::milliseconds(1500);
    auto local = std::make_unique<SaneScanner>(queue.Poster(), device.Calls(), kBound);
    ASSERT_NO_FATAL_FAILURE(StartFeeder(*local));
    ASSERT_TRUE(device.WaitUntilWaiting());
    local->Cancel();
    std::this_thread::sleep_for(kBound);
    const auto start = std::chrono::steady_clock::now();
    auto closed = std::async(std::launch::async, [&] { local->Close(); });
    const bool returned = closed.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    const auto took = std::chrono::steady_clock::now() - start;
    const int cancels = device.Cancels();
    device.Release();
    closed.wait();
    EXPECT_TRUE(returned);
    EXPECT_LT(took, kBound / 2);
    EXPECT_EQ(cancels, 1);  // told once, whoever told it
    local.reset();
    EXPECT_TRUE(DeviceGivenBack());
}

TEST_F(SaneScannerTest, CloseLeavesADeviceThatIgnoresItsCancelAndNothingComesFromItAfterwards) {
    FakeSaneDevice device(1, /*ignoresCancel=*/true);
    // The poster may be gone with its window once Close returned: it must not be called again.
    auto posts = std::make_shared<std::atomic<int>>(0);
    UiPost counted = [posts, post = queue.Poster()](std::function<void()> f) {
        ++*posts;
        post(std::move(f));
    };
    auto local = std::make_unique<SaneScanner>(counted, device.Calls(), std::chrono::milliseconds(50));
    ASSERT_NO_FATAL_FAILURE(StartFeeder(*local));
    ASSERT_TRUE(queue.RunUntil([&] { return frames.size() == 1 && device.Waiting(); }));
    // Closed on a thread of its own, so that a close that waited for the
    // device fails here instead of hanging the run.
    auto closed = std::async(std::launch::async, [&] { local->Close(); });
    const bool returned = closed.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    const bool deviceStillWaiting = device.Waiting();
    const int cancelsBefore = device.Cancels();
    device.Release();
    closed.wait();
    const int postsAtClose = *posts;
    EXPECT_TRUE(returned);
    EXPECT_TRUE(deviceStillWaiting);
    EXPECT_FALSE(local->IsEnabled());
    local.reset();
    // The device answers at last: its thread ends (its own closing cancel
    // comes) and posts nothing to a scanner that is gone.
    ASSERT_TRUE(device.WaitUntilCancels(cancelsBefore + 1));
    queue.RunUntil([&] { return *posts > postsAtClose; }, 200);
    EXPECT_EQ(*posts, postsAtClose);
    EXPECT_EQ(ended, "-");
    EXPECT_EQ(frames.size(), 1u);
    // ...and gives the device back.
    EXPECT_TRUE(DeviceGivenBack());
}

}  // namespace

TEST_F(SaneScannerTest, TheDevicesOptionsReadInChineseWhereTheBackendsCatalogueHasThem) {
    OpenTest();
    const std::vector<OptionDesc> options = scanner.Options();
    auto mode = std::find_if(options.begin(), options.end(), [](const OptionDesc& o) { return o.name == "mode"; });
    ASSERT_NE(mode, options.end());
    EXPECT_EQ(mode->title, "Scan mode");
    EXPECT_EQ(mode->ShownTitle(), "扫描模式");
    EXPECT_EQ(mode->ShownDescription(), "选择扫描模式 (例如线稿、单色、彩色)。");
    ASSERT_EQ(mode->strings, (std::vector<std::string>{"Gray", "Color"}));
    EXPECT_EQ(mode->ShownString(0), "灰阶");
    EXPECT_EQ(mode->ShownString(1), "彩色");
}

TEST_F(SaneScannerTest, TheDevicesOptionsGiveThePaperSizesAndAChosenSizeIsScanned) {
    OpenTest();
    ScanSetup setup(scanner.Options(), scanner.OptionValues());
    const auto basic = setup.BasicNames();
    EXPECT_NE(std::find(basic.begin(), basic.end(), "mode"), basic.end());
    EXPECT_NE(std::find(basic.begin(), basic.end(), "resolution"), basic.end());
    EXPECT_FALSE(setup.AdvancedNames().empty());
    const auto papers = setup.PaperNames();
    ASSERT_NE(std::find(papers.begin(), papers.end(), "A6"), papers.end());
    ASSERT_TRUE(setup.ChoosePaper("A6"));
    for (const auto& [name, value] : setup.Values())
        if (name.rfind("tl-", 0) == 0 || name.rfind("br-", 0) == 0) {
            EXPECT_EQ(scanner.SetOption(name, value), CapResult::kOk) << name;
        }
    EXPECT_EQ(ScanSetup(scanner.Options(), scanner.OptionValues()).Paper(), "A6");
    ASSERT_EQ(scanner.Set(Capability::kPaperSource, 2), CapResult::kOk);
    ASSERT_TRUE(Batch(Events()));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_NEAR(frames[0].width, 50 * 105 / 25.4, 2);
    EXPECT_NEAR(frames[0].height, 50 * 148 / 25.4, 2);
    EXPECT_EQ(scanner.SetOption("no-such-option", "1"), CapResult::kUnsupported);
}
