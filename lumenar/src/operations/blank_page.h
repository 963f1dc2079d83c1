// The blank-page measure: how much of a page is ink.
#pragma once

#include "adapters/bridge.h"

namespace lumenar {

constexpr int kBlankMarginPixels = 40;  // left and bottom edge strips the blank test skips
constexpr int kBlankSmallSide = 200;    // pages this small are examined whole

/// IsBlankPage of an opened page: pixels with a grey value below `threshold`
/// per ten thousand examined pixels; -1 when nothing was examined or memory
/// is short.
int32_t InkPerTenThousand(const DibInput& in, int32_t threshold);

}  // namespace lumenar
