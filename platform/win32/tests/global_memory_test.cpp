#include "platform/win32/global_memory.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

TEST(GlobalMemory, SizeIsExactlyWhatWasAsked) {
    for (SIZE_T bytes : {SIZE_T{0}, SIZE_T{1}, SIZE_T{41}, SIZE_T{4097}}) {
        for (UINT flags : {GMEM_FIXED, GMEM_MOVEABLE, GHND, GPTR}) {
            HGLOBAL h = GlobalAlloc(flags, bytes);
            ASSERT_NE(h, nullptr);
            EXPECT_EQ(GlobalSize(h), bytes);
            EXPECT_EQ(GlobalFree(h), nullptr);
        }
    }
}

TEST(GlobalMemory, ZeroInitAndLockCounting) {
    HGLOBAL h = GlobalAlloc(GHND, 64);
    auto* p = static_cast<unsigned char*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(p[i], 0);
    EXPECT_EQ(GlobalLock(h), p);    // second lock, same address
    EXPECT_TRUE(GlobalUnlock(h));   // still locked once
    EXPECT_FALSE(GlobalUnlock(h));  // count reached 0
    EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(GlobalMemory, FixedHandleIsTheAddress) {
    HGLOBAL h = GlobalAlloc(GPTR, 16);
    EXPECT_EQ(GlobalLock(h), h);
    GlobalUnlock(h);
    GlobalFree(h);
}

TEST(GlobalMemory, DoubleFreeAndForeignPointersAreRefused) {
    const SIZE_T before = GlobalLiveCount();
    HGLOBAL h = GlobalAlloc(GHND, 8);
    EXPECT_EQ(GlobalLiveCount(), before + 1);
    EXPECT_EQ(GlobalFree(h), nullptr);
    EXPECT_EQ(GlobalFree(h), h);  // failure returns the handle
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_EQ(GlobalSize(h), 0u);
    int local = 0;
    EXPECT_EQ(GlobalFree(&local), &local);
    EXPECT_EQ(GlobalLiveCount(), before);
    EXPECT_EQ(GlobalFree(nullptr), nullptr);
}

TEST(GlobalMemory, UnknownFlagsAreRefused) { EXPECT_EQ(GlobalAlloc(0x8000u, 8), nullptr); }

TEST(GlobalMemory, SizesNoMemoryHoldsAreRefused) {
    for (SIZE_T bytes : {SIZE_T(-1), SIZE_T(-1) - 4096, SIZE_T(-1) / 2 + 1})
        EXPECT_EQ(GlobalAlloc(GHND, bytes), nullptr);
}

// Page-sized blocks: freed ones are kept and handed out again, which must
// keep every promise of a fresh block.
constexpr SIZE_T kPage24 = SIZE_T{2480} * 3 * 3508;  // a 300-dpi A4 page at 24 bits

unsigned char* Locked(HGLOBAL h) { return static_cast<unsigned char*>(GlobalLock(h)); }

TEST(GlobalMemory, LargeBlocksKeepSizeAndZeroInitWhenReused) {
    // Dirty blocks of several sizes, then ask for the same and nearby sizes.
    const SIZE_T sizes[] = {SIZE_T{1} << 20, kPage24, kPage24 - 4096 * 3 - 7, kPage24 + 1, (SIZE_T{3} << 20) + 5};
    for (SIZE_T dirty : sizes) {
        HGLOBAL d = GlobalAlloc(GMEM_MOVEABLE, dirty);
        ASSERT_NE(d, nullptr);
        std::memset(Locked(d), 0xAB, dirty);
        GlobalUnlock(d);
        GlobalFree(d);
    }
    for (SIZE_T bytes : sizes) {
        for (UINT flags : {GHND, GPTR, GMEM_MOVEABLE}) {
            HGLOBAL h = GlobalAlloc(flags, bytes);
            ASSERT_NE(h, nullptr);
            EXPECT_EQ(GlobalSize(h), bytes);
            unsigned char* p = Locked(h);
            ASSERT_NE(p, nullptr);
            if (flags & GMEM_ZEROINIT) {
                SIZE_T nonZero = 0;
                for (SIZE_T i = 0; i < bytes; ++i) nonZero += p[i] != 0;
                EXPECT_EQ(nonZero, 0u) << bytes << " bytes, flags " << flags;
            }
            std::memset(p, 0xCD, bytes);  // the whole size is writable
            GlobalUnlock(h);
            EXPECT_EQ(GlobalFree(h), nullptr);
        }
    }
}

long PageFaults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

TEST(GlobalMemory, FreedPageSizedBlockIsReusedWithoutFreshPages) {
    // A fresh page costs a fault on first touch; the steps of a page's
    // clean-up reuse the ones the previous step let go.
    auto touchAll = [](SIZE_T bytes) {
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes);
        std::memset(Locked(h), 0x5A, bytes);
        GlobalUnlock(h);
        GlobalFree(h);
    };
    touchAll(kPage24);
    const long before = PageFaults();
    touchAll(kPage24 - 10000);
    touchAll(kPage24);
    const long smallPages = static_cast<long>(kPage24 / 4096);
    EXPECT_LT(PageFaults() - before, smallPages / 8);
}

// Once a run of pages has ended the kept blocks go back; a block asked for
// afterwards is a fresh one.
TEST(GlobalMemory, TrimHandsTheKeptBlocksBack) {
    HGLOBAL a = GlobalAlloc(GMEM_MOVEABLE, kPage24);
    HGLOBAL b = GlobalAlloc(GMEM_MOVEABLE, kPage24);
    std::memset(Locked(a), 0x5A, kPage24);
    GlobalUnlock(a);
    GlobalFree(a);
    GlobalFree(b);
    EXPECT_GE(GlobalTrim(), 2 * kPage24);
    EXPECT_EQ(GlobalTrim(), 0u);
    HGLOBAL c = GlobalAlloc(GHND, kPage24);
    ASSERT_NE(c, nullptr);
    const unsigned char* p = Locked(c);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[kPage24 - 1], 0);
    GlobalUnlock(c);
    GlobalFree(c);
}

TEST(GlobalMemory, LiveLargeBlocksNeverShareMemory) {
    // Allocations and frees in mixed order: each live block keeps its own
    // contents whatever was freed and handed out again around it.
    std::vector<HGLOBAL> live;
    std::vector<unsigned char> tag;
    auto check = [&] {
        for (size_t i = 0; i < live.size(); ++i) {
            const unsigned char* p = Locked(live[i]);
            const SIZE_T n = GlobalSize(live[i]);
            EXPECT_EQ(p[0], tag[i]);
            EXPECT_EQ(p[n / 2], tag[i]);
            EXPECT_EQ(p[n - 1], tag[i]);
            GlobalUnlock(live[i]);
        }
    };
    for (int round = 0; round < 24; ++round) {
        const SIZE_T bytes = (SIZE_T{1} << 20) + static_cast<SIZE_T>(round % 5) * 3 * 1024 * 1024 + round;
        HGLOBAL h = GlobalAlloc(round % 2 ? GHND : GMEM_MOVEABLE, bytes);
        ASSERT_NE(h, nullptr);
        const auto t = static_cast<unsigned char>(round + 1);
        std::memset(Locked(h), t, bytes);
        GlobalUnlock(h);
        live.push_back(h);
        tag.push_back(t);
        if (round % 3 == 2) {  // free an older one
            const size_t k = static_cast<size_t>(round) % live.size();
            GlobalFree(live[k]);
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(k));
            tag.erase(tag.begin() + static_cast<std::ptrdiff_t>(k));
        }
        check();
    }
    for (HGLOBAL h : live) EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(GlobalMemory, LargeBlocksFromSeveralThreads) {
    // Worker threads of the program make and free page images at once.
    auto work = [](unsigned char tag, int* bad) {
        for (int i = 0; i < 20; ++i) {
            const SIZE_T bytes = (SIZE_T{2} << 20) + static_cast<SIZE_T>(i) * 4096;
            HGLOBAL h = GlobalAlloc(GHND, bytes);
            if (h == nullptr) {
                ++*bad;
                continue;
            }
            auto* p = static_cast<unsigned char*>(GlobalLock(h));
            if (p[0] != 0 || p[bytes - 1] != 0) ++*bad;
            std::memset(p, tag, bytes);
            for (SIZE_T k = 0; k < bytes; k += 4096) *bad += p[k] != tag;
            GlobalUnlock(h);
            GlobalFree(h);
        }
    };
    int bad[4] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back(work, static_cast<unsigned char>(t + 1), &bad[t]);
    for (auto& t : threads) t.join();
    for (int b : bad) EXPECT_EQ(b, 0);
}

}  // namespace
