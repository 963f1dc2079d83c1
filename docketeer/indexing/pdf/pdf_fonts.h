// The two fonts of the writer: STSong-Light (not embedded, every reader that
// shows Chinese has it) addressed in GBK through the GBK-EUC-H CMap, and the
// standard Helvetica in WinAnsiEncoding with its widths.
#pragma once

#include <string>
#include <string_view>

namespace docketeer::indexing::pdf {

/// Advance of a WinAnsi byte in Helvetica, in 1/1000 of the font size.
int HelveticaWidth(unsigned char code);

/// UTF-8 to WinAnsi (Windows-1252) bytes; characters it lacks become "?".
std::string Utf8ToWinAnsi(std::string_view utf8);

/// UTF-8 to GBK bytes; characters GBK lacks become "?".
std::string Utf8ToGbkText(std::string_view utf8);

/// Advance of a GBK byte string in STSong-Light, in 1/1000 of the size:
/// single bytes are half-width, double bytes full-width.
double SongWidth(std::string_view gbk);

}  // namespace docketeer::indexing::pdf
