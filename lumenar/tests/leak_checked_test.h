// A test fixture that fails a test which leaves global-memory handles behind.
#pragma once

#include <gtest/gtest.h>

#include "platform/win32/global_memory.h"

namespace lumenar::testing {

class LeakCheckedTest : public ::testing::Test {
protected:
    void SetUp() override { live_ = GlobalLiveCount(); }
    void TearDown() override { EXPECT_EQ(GlobalLiveCount(), live_) << "handles leaked"; }

private:
    SIZE_T live_ = 0;
};

}  // namespace lumenar::testing
