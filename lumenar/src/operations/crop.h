// Cropping with content detection: the work behind Crop and RemoveBorder.
#pragma once

#include "adapters/bridge.h"

namespace lumenar {

/// Crop modes (the mode argument of Crop); values outside 0..5 act as 1.
enum CropMode : int {
    kCropToRect = 0,
    kCropContentInRect = 1,
    kCropContent = 2,
    kCropContentWithRectMargins = 3,
    kCropContentCentred = 4,
    kCropPageCentred = 5,
};

/// Content box of a region (stored rows). `found` is false when the scans
/// found no content and the box fell back to the region or its edges.
struct ContentBox {
    IplRect box;
    bool found = false;
};
/// Dark-pixel scans of a region; false only when memory is short.
bool DetectContent(const DibInput& in, const IplRect& region, ContentBox* out);

/// Crop of an opened page; see the export for the contract.
DibHandle CropPage(const DibInput& in, PageRect* rect, int mode, int margin);

/// RemoveBorder of an opened page: cropped to the part inside its dark scan
/// borders (`level` on the inverted grey scale, `percent` of a row or column
/// dark; 0 or less means 50).
DibHandle CropInsideBorders(const DibInput& in, int level, int percent);

}  // namespace lumenar
