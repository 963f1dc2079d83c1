#include "docketeer/store/pages/ordered_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>

namespace docketeer::pages {
namespace {

// Counts the keep-alive calls a waiting caller makes.
struct Alive : Progress {
    void Reset(int) override {}
    void SetMaximum(int) override {}
    void Step() override {}
    void Show() override {}
    void Hide() override {}
    void KeepAlive() override { ++calls; }
    int calls = 0;
};

TEST(OrderedWork, ResultsComeInOrderWhateverOrderTheyFinishIn) {
    // Early items take longest, so later ones finish first.
    OrderedWork<int> work(12, 4, 6, [](int, int i) {
        std::this_thread::sleep_for(std::chrono::milliseconds((12 - i) * 2));
        return i * i;
    });
    Alive alive;
    for (int i = 0; i < 12; ++i) EXPECT_EQ(work.Take(&alive), i * i);
    EXPECT_GT(alive.calls, 0);  // the caller's window was kept alive while it waited
}

TEST(OrderedWork, NeverRunsMoreThanAheadPastTheCallerAndDropsTheRestWhenStopped) {
    std::atomic<int> made{0};
    auto live = std::make_shared<std::atomic<int>>(0);
    struct Counted {
        std::shared_ptr<std::atomic<int>> live;
        Counted() = default;
        explicit Counted(std::shared_ptr<std::atomic<int>> l) : live(std::move(l)) { ++*live; }
        Counted(Counted&& o) noexcept : live(std::move(o.live)) {}
        Counted& operator=(Counted&& o) noexcept {
            if (live) --*live;
            live = std::move(o.live);
            return *this;
        }
        ~Counted() {
            if (live) --*live;
        }
    };
    {
        OrderedWork<Counted> work(100, 3, 4, [&](int, int) {
            ++made;
            return Counted(live);
        });
        for (int i = 0; i < 5; ++i) work.Take(nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_LE(made.load(), 5 + 4);
    }  // stopped here: the results not taken are dropped
    EXPECT_EQ(live->load(), 0);
    EXPECT_LE(made.load(), 5 + 4);
}

// One step too long for the window's thread runs beside it; the caller's
// window is served while it waits.
TEST(RunAside, RunsTheJobOnAnotherThreadAndKeepsTheCallerAlive) {
    Alive alive;
    std::thread::id ranOn;
    const int r = RunAside(&alive, [&] {
        ranOn = std::this_thread::get_id();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        return 42;
    });
    EXPECT_EQ(r, 42);
    EXPECT_NE(ranOn, std::this_thread::get_id());
    EXPECT_GT(alive.calls, 0);
    EXPECT_EQ(RunAside(nullptr, []() -> int { throw std::runtime_error("failed"); }), 0);
}

TEST(OrderedWork, AThrowingJobGivesADefaultResultAndEachWorkerKnowsItself) {
    std::vector<std::atomic<int>> perWorker(3);
    OrderedWork<int> work(9, 3, 9, [&](int worker, int i) {
        ++perWorker[static_cast<size_t>(worker)];
        if (i == 4) throw std::runtime_error("page 5 failed");
        return i + 1;
    });
    for (int i = 0; i < 9; ++i) EXPECT_EQ(work.Take(nullptr), i == 4 ? 0 : i + 1);
    int total = 0;
    for (auto& n : perWorker) total += n.load();
    EXPECT_EQ(total, 9);
}

// What a worker kept for its jobs is let go on its own thread, once, as
// it ends; a stopped work's workers too.
TEST(OrderedWork, EachWorkerEndsOnItsOwnThread) {
    for (const int taken : {8, 2}) {
        std::mutex m;
        std::set<std::thread::id> worked, ended;
        int ends = 0;
        {
            OrderedWork<int> work(
                8, 3, 8,
                [&](int, int i) {
                    std::lock_guard<std::mutex> g(m);
                    worked.insert(std::this_thread::get_id());
                    return i;
                },
                [&] {
                    std::lock_guard<std::mutex> g(m);
                    ended.insert(std::this_thread::get_id());
                    ++ends;
                });
            for (int i = 0; i < taken; ++i) EXPECT_EQ(work.Take(nullptr), i);
        }
        EXPECT_EQ(ends, 3) << taken;
        EXPECT_EQ(ended.size(), 3u) << taken;
        EXPECT_EQ(ended.count(std::this_thread::get_id()), 0u) << taken;
        for (const std::thread::id& t : worked) EXPECT_EQ(ended.count(t), 1u) << taken;
    }
}

TEST(ProgressText, SaysWhereTheJobIsAndTheTimeLeftOnceKnown) {
    struct Case {
        int done, total;
        std::optional<int64_t> leftMs;
        const char* text;
        bool atLeast = false;
    };
    const Case cases[] = {
        {0, 300, std::nullopt, "导入 a.pdf：第 1/300 页"},
        {2, 300, std::nullopt, "导入 a.pdf：第 3/300 页"},  // too early to tell
        {10, 300, 145000, "导入 a.pdf：第 11/300 页，约剩 2 分 25 秒"},
        {290, 300, 600, "导入 a.pdf：第 291/300 页，约剩 1 秒"},
        {300, 300, 0, "导入 a.pdf：第 300/300 页"},
        // Files not yet opened: the total is a least one and no time is told.
        {23, 40, 5000, "导入 a.pdf：第 24/至少 40 页", true},
    };
    for (const Case& c : cases) EXPECT_EQ(ProgressText("导入 a.pdf", c.done, c.total, c.leftMs, c.atLeast), c.text);
    EXPECT_EQ(ProgressText("", 0, 0, std::nullopt), "");
}

// Pages of uneven cost, on a clock of the test's own: 21 cheap pages (blank,
// or recognised already), then pages of 3 s each. The time left follows the
// latest pages, not the average since the start.
TEST(TimeLeft, FollowsThePaceOfTheLatestPages) {
    int64_t now = 0;
    TimeLeft left([&] { return now; });
    left.Start();
    int done = 0;
    auto pages = [&](int n, int64_t eachMs) {
        for (int i = 0; i < n; ++i) {
            now += eachMs;
            left.Done(++done);
        }
    };
    EXPECT_FALSE(left.LeftMs(95).has_value());
    pages(2, 50);
    EXPECT_FALSE(left.LeftMs(95).has_value());  // two pages in a tenth of a second tell nothing yet
    pages(19, 50);
    const int64_t cheap = left.LeftMs(95).value();
    EXPECT_NEAR(cheap, 74 * 50, 100);
    // The 22nd page has taken 3 s so far: the time left grows while it is
    // waited for.
    now += 3000;
    EXPECT_GT(left.LeftMs(95).value(), 2 * cheap);
    left.Done(++done);
    pages(9, 3000);
    EXPECT_NEAR(left.LeftMs(95).value(), 64 * 3000, 64 * 3000 / 10);
    pages(95 - done, 3000);
    EXPECT_EQ(left.LeftMs(95), 0);
}

TEST(IdleCores, IsAtLeastOneAndAtMostTheProcessorCount) {
    const int n = IdleCores();
    EXPECT_GE(n, 1);
    EXPECT_LE(n, static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
}

}  // namespace
}  // namespace docketeer::pages
