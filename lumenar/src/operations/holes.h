// Punch-hole removal: dark, nearly filled blobs in strips along chosen page
// edges are painted over with the page background.
#pragma once

#include <vector>

#include "adapters/bridge.h"

namespace lumenar {

struct HoleOptions {
    bool left = false, top = false, right = false, bottom = false;  // edges searched
    int band = 0;                                                   // strip width in pixels
    int minCount = 0;                                               // fewer holes than this: page unchanged
    int maxCount = 0;                                               // at most this many holes are filled
    int minSize = 0;                                                // box side limits in pixels, inclusive
    int maxSize = 0;
    double minFill = 0;  // share of dark pixels in a hole's box, 0..1
};

/// Bounding box of one contour, in stored rows (x, y from the bottom left).
struct ContourBox {
    int x = 0, y = 0, width = 0, height = 0;
};
/// Boxes of every contour (outer boundaries and their holes) of the non-zero
/// pixels of an 8-bit one-channel image.
std::vector<ContourBox> FindContourBoxes(const IplImage* image);

/// The punch-hole removal of an opened page; see the export for the contract.
DibHandle RemoveHoles(const DibInput& in, const HoleOptions& options);

}  // namespace lumenar
