#include "platform/win32/global_memory.h"

#include <gtest/gtest.h>

#include <cstring>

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

}  // namespace
