// The barcode reader behind one small interface: the program decodes a page
// and reads, per barcode, its text, type and rectangle. zxing/ reads with
// zxing-cpp; fake/ answers scripted results for tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/windef.h"

namespace docketeer::barcode {

/// Type codes of the results (the values stored with index fields).
inline constexpr int32_t kTypeCode128 = 3;
inline constexpr int32_t kTypeCode39 = 6;

/// Left, top, right, bottom in page pixels, row 0 on top, right and bottom exclusive.
struct BarcodeRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    friend bool operator==(const BarcodeRect&, const BarcodeRect&) = default;
};

struct BarcodeResult {
    std::string text;  ///< UTF-8
    int32_t type = 0;
    BarcodeRect rectangle;
};

using BarcodeResults = std::vector<BarcodeResult>;

/// Which symbologies are read (the main window's reader set-up).
struct ReaderSettings {
    bool ReadCode128 = true;
    bool ReadCode39 = true;
    bool ReadCode39Extended = true;  ///< full-ASCII decoding of Code 39
    bool ReadCode25Interleaved = false;
};

class BarcodeReader {
public:
    virtual ~BarcodeReader() = default;
    /// Every barcode found on the page, top to bottom, then left to right.
    /// \param page  packed DIB, 1/8/24/32 bits; never modified
    /// \return empty for a page without barcodes or one that cannot be read.
    /// Notes: (1) No state between calls. (2) Any thread.
    virtual BarcodeResults Read(DibHandle page) const = 0;
    /// The barcodes within the zones, read from those parts of the page only.
    /// \param zones  page pixels; each is read with a quiet zone of 10 mm
    ///                around it, cut to the page
    /// \return every barcode that lies wholly within a zone, as Read finds
    ///         it, in Read's order; none for no zones.
    /// Notes: (1) A barcode that only reaches into a zone may be missed.
    /// (2) No state between calls. (3) Any thread.
    virtual BarcodeResults ReadZones(DibHandle page, const std::vector<BarcodeRect>& zones) const = 0;
};

/// The zxing-cpp reader, or null when it cannot be set up with `settings`
/// (the program then runs without barcode reading).
std::unique_ptr<BarcodeReader> MakeBarcodeReader(const ReaderSettings& settings);

}  // namespace docketeer::barcode
