// The shared temporary-folder helpers under the names the page tests use.
#pragma once

#include "platform/testing/temp_dir.h"

namespace docketeer::testing {

using platform::testing::Listing;
using platform::testing::ReadText;
using platform::testing::WriteText;

class TempDir : public platform::testing::TempDir {
public:
    TempDir() : platform::testing::TempDir("dkpages") {}
};

}  // namespace docketeer::testing
