// Code 39 read straight off the rows of a two-level image, for the symbols
// zxing-cpp cannot: at 2:1 and modules of about two pixels a narrow element
// comes out one or two pixels wide and a wide one three or four, and its
// reader takes the split between them from the narrowest element of each
// character, which a two-pixel narrow one moves past a three-pixel wide one.
// Here the three widest elements of a character must each be wider than all
// six others, every character must be one of the symbology's, the start and
// stop characters must stand in quiet zones, and several rows must agree
// with none reading otherwise, so a text comes back only when it is sure.
#pragma once

#include <cstdint>
#include <vector>

#include "docketeer/store/barcode/barcode_reader.h"

namespace docketeer::barcode {

/// The Code 39 symbols found along the rows of `grey` (ink below `level`),
/// each with its rectangle in the image's pixels (the rows that read it).
/// \param fullAscii  full-ASCII Code 39 is read: a symbol holding a shift
///                   character ($, %, / or +) is then left out, its reading
///                   left to zxing-cpp
/// Notes: (1) Only symbols running along the rows, either way. (2) No
/// state; any thread.
BarcodeResults ReadCode39Rows(const std::vector<uint8_t>& grey, int width, int height, uint8_t level, bool fullAscii);

/// Whether some row of `grey` (ink below `level`) holds what may be the start
/// or stop character of a Code 39 symbol, its elements split loosely (at the
/// middle of the narrowest and widest), left to right or right to left,
/// with a quiet zone outside it. Cheap: it tells when the costly readings
/// of small Code 39 symbols are worth their time.
bool MayHoldCode39(const std::vector<uint8_t>& grey, int width, int height, uint8_t level);

}  // namespace docketeer::barcode
