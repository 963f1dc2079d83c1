// The barcode results the dispatcher's field rule reads: the reader's own
// result type (text, type, rectangle), named here for the capture pipeline
// and the index code that work with the dispatcher.
#pragma once

#include <cstdint>

#include "docketeer/store/barcode/barcode_reader.h"

namespace docketeer::imageops {

using barcode::BarcodeRect;
using barcode::BarcodeResult;
using barcode::BarcodeResults;

/// Reader type codes the field rule tells apart.
inline constexpr int32_t kBarcodeCode128 = barcode::kTypeCode128;
inline constexpr int32_t kBarcodeCode39 = barcode::kTypeCode39;
inline constexpr int32_t kBarcodeCode39Extended = 7;

}  // namespace docketeer::imageops
