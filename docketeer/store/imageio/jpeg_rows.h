// A JPEG page written a band of rows at a time, for pages that are made in
// bands and never whole in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace docketeer::imageio {

/// Writes a 24-bit colour page as SaveJPG writes a DIB of it (the same
/// bytes), from rows handed over top row first.
/// Notes: (1) The file at the path is written in place; a failed page
/// leaves what was written for the caller to remove. (2) After any failure
/// every further call is false. (3) One thread at a time.
class JpegRows {
public:
    JpegRows();
    ~JpegRows();
    JpegRows(const JpegRows&) = delete;
    JpegRows& operator=(const JpegRows&) = delete;

    /// Creates `path` for a width x height page at xDpi x yDpi (0: unknown).
    bool Start(const std::string& path, int width, int height, int xDpi, int yDpi);
    /// `rows` rows of blue-green-red pixels, the first at `top`, each
    /// `stride` bytes after the one before (negative for a bottom-up DIB).
    bool Write(const uint8_t* top, std::ptrdiff_t stride, int rows);
    /// Ends the page: true only when every row came and the file is closed.
    bool Finish();

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace docketeer::imageio
