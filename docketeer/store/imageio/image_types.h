// The record, limits and codes the image file library's calls and its codecs
// share (see imageio.h for the calls).
#pragma once

#include <cstdint>

#include "platform/win32/windef.h"

namespace docketeer::imageio {

/// An image as the program passes it around. Callers set Dib to 0 before a
/// load and free every handle they receive with GlobalFree.
struct TImageRec {
    int32_t XDpi = 0;  ///< dots per inch; below 10 means unknown
    int32_t YDpi = 0;
    DibHandle Dib = nullptr;
};

/// JPEG quality used by SaveJPG and by TIFF compression 7.
constexpr int kJpegQuality = 85;

/// Largest decoded page accepted, in bytes of DIB pixels; larger declared
/// sizes are taken as corrupt files.
constexpr int64_t kMaxDecodedBytes = int64_t{1} << 30;

/// Where a save writes a new file.
enum class SaveTo {
    kReplacing,  ///< a temporary file beside the path, renamed over it when whole
    kInPlace,    ///< the path itself: a work file of the caller's, which the
                 ///< caller renames when whole and removes when the save fails
};

/// TIFF compression codes understood by SaveTIF.
enum TiffCompression : int {
    kTiffDefault = 0,  ///< G4 for 1-bit pages, LZW otherwise
    kTiffNone = 1,
    kTiffG4 = 4,  ///< 1-bit pages only; other depths get LZW
    kTiffLzw = 5,
    kTiffJpeg = 7,  ///< 8-bit grey, 24 and 32-bit pages; 1-bit gets G4,
                    ///< 4-bit and colour-palette pages get LZW
    kTiffPackBits = 32773,
};

}  // namespace docketeer::imageio
