// Image file library: pages on disk to and from packed-DIB handles.
//
// Formats: TIFF (single and multi-page, read and write), JPEG (read and
// write), BMP (read and write), GIF (read only). A file's format is told by
// its first bytes, never by its name.
//
// Paths are narrow strings; on Linux the native narrow encoding is UTF-8, so
// paths are UTF-8 as they stand.
//
// Pixels as loaded:
//   TIFF 1-bit min-is-white / min-is-black -> 1-bit DIB, palette {white,black}
//        resp. {black,white}, bits as stored (so colour entry 0 follows the file)
//   TIFF 2/4/8-bit grey -> 8-bit DIB with a 256-entry grey ramp (min-is-white
//        is turned into grey levels)
//   TIFF palette 1/4/8-bit -> DIB of that depth with the file's palette
//        (2-bit palette -> 8-bit)
//   TIFF RGB 8-bit -> 24-bit; RGBA 8-bit -> 32-bit (alpha as stored)
//   other TIFF layouts (tiles, 16-bit samples, CMYK, YCbCr without JPEG, ...)
//        -> 24-bit through libtiff's RGBA reader
//   JPEG grey -> 8-bit grey ramp; JPEG colour (RGB, YCbCr, CMYK) -> 24-bit
//   BMP 1/4/8/24/32-bit uncompressed, bottom-up or top-down -> same depth;
//        RLE8 / RLE4 -> 8 / 4-bit; 16 and 32-bit bit fields (16-bit plain is
//        5-5-5) -> 24-bit; headers of 40 bytes (BITMAPINFOHEADER) up to V5
//   GIF -> 8-bit DIB with the frame's palette (one page per frame)
// Resolution: TIFF resolution tags (inch or centimetre), JPEG JFIF density,
// BMP pixels per metre; GIF has none (0). 0 means unknown.
#pragma once

#include <cstdint>
#include <string>

#include "docketeer/store/imageio/image_types.h"
#include "platform/win32/windef.h"

namespace docketeer::imageio {

/// Loads page `pageIndex` (0-based) of the file into `rec`.
/// \return the number of images in the file, with rec->XDpi, YDpi and a new
///         rec->Dib; 0 when the file, or that page, cannot be read, and then
///         `rec` is left untouched.
/// Notes: (1) A missing file, a folder, an empty, truncated or corrupt file,
/// an unknown format and a declared size over kMaxDecodedBytes all give 0;
/// so does a progressive JPEG whose decoder would need more than that.
/// (2) No messages, no writes.
int LoadFile(const std::string& path, TImageRec* rec, int pageIndex);

/// The same as LoadFile for page 0; the two further arguments are ignored.
int LoadFileEx(const std::string& path, TImageRec* rec, int reserved1, int reserved2);

/// Writes rec->Dib with its resolution as a TIFF page.
/// \param compression  one of TiffCompression; any other code writes nothing
/// \param append  0 creates or replaces the file; 1 adds a last page, creating
///                the file when it does not exist
/// \return 1 on success, 0 on failure.
/// Notes: (1) 1-bit pages are stored min-is-black when colour entry 0 is dark
/// and min-is-white when it is bright, so they load back as they were.
/// (2) 32-bit pages are stored as RGB; the fourth byte is dropped.
/// (3) A replacing save goes through a temporary file in the same folder, so
/// a failure leaves any old file whole; one `to` kInPlace writes the path
/// itself, once. An append checks the page first and refuses a file that is
/// not a TIFF.
int SaveTIF(const TImageRec* rec, const std::string& path, int compression, int append, SaveTo to = SaveTo::kReplacing);

/// Writes rec->Dib as a BMP file: the packed DIB as it is, with the record's
/// resolution in pixels per metre. 1 on success, 0 on failure.
int SaveBMP(const TImageRec* rec, const std::string& path, SaveTo to = SaveTo::kReplacing);

/// Writes rec->Dib as a JFIF file at kJpegQuality with the record's
/// resolution. Palette pages (1-bit included) are written as grey when their
/// palette is grey and as colour otherwise; 32-bit pages drop the fourth byte.
/// 1 on success, 0 on failure.
int SaveJPG(const TImageRec* rec, const std::string& path, SaveTo to = SaveTo::kReplacing);

/// A new page with `bits` bits per pixel (1, 4 or 8) and an adaptive palette
/// of at most 2^bits colours (median cut); the input is untouched. Resolution
/// fields are copied. Null for another depth or an unreadable input.
DibHandle DecreaseBit(DibHandle dib, int bits);

/// Bits per pixel of the page; 24 for a handle of 0 or one that cannot be read.
int DibBitCount(DibHandle dib);

/// Saves by the path's extension in lower case: ".tif" -> SaveTIF with G4 for
/// a 1-bit page, else LZW, replacing the file; ".bmp" -> SaveBMP; ".jpg" ->
/// SaveJPG. Any other extension writes nothing and returns 0.
int SaveImage(const TImageRec* rec, const std::string& path);

/// As SaveImage, with the format picked by the extension of `namedAs` and the
/// file written at `path`, whatever that path's own extension: a page written
/// under a temporary name is stored as its final name says. With `to`
/// kInPlace that name is the caller's work file and is written itself, once.
int SaveImageAs(const TImageRec* rec, const std::string& path, const std::string& namedAs,
                SaveTo to = SaveTo::kReplacing);

}  // namespace docketeer::imageio
