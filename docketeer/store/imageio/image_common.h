// Shared pieces of the codecs: decoded results, DIB allocation, palettes,
// resolution units and safe file replacement.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "docketeer/store/imageio/image_types.h"
#include "platform/dib/dib.h"
#include "platform/fs/atomic_write.h"

namespace docketeer::imageio {

/// One decoded page and the number of pages in its file.
struct Decoded {
    platform::ScopedGlobal dib;
    int xDpi = 0;
    int yDpi = 0;
    int pageCount = 0;
};

/// Bytes of pixels of a page of that size; -1 when it is empty, a side is over
/// platform::kMaxDibSide or the whole is over kMaxDecodedBytes. The sides are
/// checked before they are multiplied, so any declared size is safe to pass.
int64_t PagePixelBytes(int bitCount, int64_t width, int64_t height);

/// A new bottom-up DIB, or null when the size is empty or over kMaxDecodedBytes.
/// With `zeroRows` false the caller must write every byte of every row.
DibHandle NewDib(int width, int height, int bitCount, const RGBQUAD* palette, uint32_t entries, bool zeroRows = true);

/// Address of the row `topRow` counted from the top of the page.
uint8_t* RowFromTop(uint8_t* block, int topRow);

/// `entries` grey levels spread evenly from black to white.
std::vector<RGBQUAD> GreyRamp(uint32_t entries);

/// Colour entry 0 counts as dark when its blue byte is at most 128.
inline bool EntryZeroDark(const platform::DibView& v) { return v.paletteEntries == 0 || v.palette[0].rgbBlue <= 128; }

/// True when every colour entry has equal red, green and blue.
bool PaletteIsGrey(const platform::DibView& v);

using platform::DpiToPpm;
using platform::PpmToDpi;
using platform::RoundDpi;

/// A locked, checked page of a record for saving.
class SourcePage {
public:
    explicit SourcePage(const TImageRec* rec);
    bool ok() const { return ok_; }
    const platform::DibView& view() const { return view_; }
    /// Row counted from the top of the page.
    const uint8_t* TopRow(int y) const { return view_.Row(view_.height - 1 - y); }

private:
    platform::ScopedGlobalLock lock_;
    platform::DibView view_;
    bool ok_ = false;
};

/// Expands a palette row (1/4/8 bits) to one byte per pixel: palette indices.
void UnpackIndices(const uint8_t* row, int bitCount, int width, uint8_t* out);

/// A file written under a temporary name in the target's folder and renamed
/// over the target only on Commit, so a failed save leaves the old file whole
/// and no half-written file behind.
using TempFile = platform::fs::PendingFile;

/// Where a codec writes a new file: a TempFile beside `path`, or `path`
/// itself when it is already the caller's work file (SaveTo::kInPlace).
class SaveTarget {
public:
    SaveTarget(const std::string& path, SaveTo to);
    bool ok() const { return inPlace_ || temp_->ok(); }
    /// The path to write.
    const std::string& path() const { return inPlace_ ? path_ : temp_->path(); }
    /// Puts the written file in place; written in place, it already is.
    bool Commit() { return inPlace_ || temp_->Commit(); }

private:
    std::string path_;
    bool inPlace_;
    std::optional<TempFile> temp_;
};

/// True for an existing regular file (directories and missing paths are not).
bool IsRegularFile(const std::string& path);

/// The first bytes of a file; fewer when the file is shorter.
std::vector<uint8_t> ReadHead(const std::string& path, size_t count);

/// The whole file, or empty when it cannot be read or is over `limit` bytes.
bool ReadWhole(const std::string& path, uint64_t limit, std::vector<uint8_t>* out);

enum class Format { kUnknown, kTiff, kJpeg, kBmp, kGif };
Format Recognise(const std::vector<uint8_t>& head);

// Codecs. Loads fill `out` and return false on any failure.
bool LoadTiff(const std::string& path, int pageIndex, Decoded* out);
bool LoadJpeg(const std::string& path, Decoded* out);
bool LoadBmp(const std::string& path, Decoded* out);
bool LoadGif(const std::string& path, int pageIndex, Decoded* out);

bool WriteTiff(const SourcePage& page, const TImageRec& rec, const std::string& path, int compression, bool append,
               SaveTo to);
bool WriteJpeg(const SourcePage& page, const TImageRec& rec, const std::string& path, SaveTo to);
bool WriteBmp(const SourcePage& page, const TImageRec& rec, const std::string& path, SaveTo to);

}  // namespace docketeer::imageio
