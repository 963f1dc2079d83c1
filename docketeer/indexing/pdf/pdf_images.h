// Page images as PDF image objects (see pdf_document.h for the codings).
#pragma once

#include <string>

#include "docketeer/indexing/pdf/pdf_output.h"

namespace docketeer::indexing::pdf {

/// How an image went into the file (for tests and benchmarks).
enum class ImageCoding { kNone, kDct, kCcittSingleStrip, kCcittJoined, kFlate };

struct EmbeddedImage {
    int object = 0;
    int widthPx = 0;
    int heightPx = 0;
    double dpiX = 0;  ///< 72 when the file names none
    double dpiY = 0;
    ImageCoding coding{};
};

/// Writes the image of `path` (page 0 of a multi-page file) as one image
/// object. False, with `error` set and nothing written, when the file cannot
/// be read; a failed write shows in `out.Failed()`.
bool WriteImageObject(PdfOutput& out, const std::string& path, EmbeddedImage* image, std::string* error);

/// What a JPEG file's header says, for passing it through.
struct JpegInfo {
    int width = 0;
    int height = 0;
    int components = 0;
    int bitsPerSample = 0;
    double dpiX = 0;  ///< 0 when the file names none
    double dpiY = 0;
    bool adobe = false;  ///< an Adobe marker: CMYK samples are stored inverted
};
/// Reads the markers up to the frame header. False when `fd` is not a JPEG
/// file PDF can carry as it is (no frame header, lossless or arithmetic
/// coding, unknown height, more than 4 components).
bool ReadJpegInfo(int fd, JpegInfo* info);

}  // namespace docketeer::indexing::pdf
