// Thumbnails of pages: the cached ".bmp" files under the thumbnail root and
// the framed pictures of the page list.
#pragma once

#include <functional>
#include <string>

#include "docketeer/store/imageio/imageio.h"
#include "docketeer/store/pagelist/bitmap.h"
#include "platform/fs/atomic_write.h"
#include "platform/win32/windef.h"

namespace docketeer::pagelist {

/// Canvas colour around a thumbnail (red 160, green 160, blue 164).
inline constexpr uint32_t kFrameFill = Rgb(160, 160, 164);
/// Border along the top and left edges; black along the right and bottom.
inline constexpr uint32_t kFrameLight = Rgb(0xEE, 0xEE, 0xEE);
inline constexpr uint32_t kFrameDark = Rgb(0, 0, 0);
inline constexpr int kFrameBorderPx = 2;
/// A shown thumbnail fits (W - 16) x (H - 16) of its W x H frame.
inline constexpr int kFrameInsetPx = 16;
/// Shown when no thumbnail can be made; in the program folder.
inline constexpr const char* kFallbackPicture = "unknown-file.bmp";

/// Reads page 0 of an image file into `rec` (the caller frees rec->Dib);
/// false when it cannot. The page list decodes every page through one of
/// these, so tests can count decodes.
using PageLoader = std::function<bool(const std::string& path, imageio::TImageRec* rec)>;
/// imageio::LoadFile of page 0.
bool LoadPage(const std::string& path, imageio::TImageRec* rec);

/// Pixels of a packed DIB (1, 4, 8, 24 or 32 bits). False for a null or
/// unreadable handle.
bool DibToBitmap(DibHandle dib, Bitmap& out);

/// Page 0 of an image file as a picture, scaled to fit maxWidth x maxHeight
/// (aspect kept) when both are above 0. False when the file cannot be read
/// or scaled.
bool LoadPicture(const std::string& path, Bitmap& out, int maxWidth = 0, int maxHeight = 0,
                 const PageLoader& load = LoadPage);

/// Writes a thumbnail of the page, scaled to fit width x height, as a BMP
/// to `thumbPath`. With `dib` that image is used (never freed), else page 0
/// of `pagePath` is loaded. True only when the scaled page was written.
/// When the page cannot be read or scaled, `fallbackPath` (if given) is
/// copied to `thumbPath` instead, so an unreadable page is not decoded
/// again on every showing, and the result is still false. A write that
/// fails (a full disk) leaves no file under `thumbPath`.
bool MakeThumbnail(const std::string& pagePath, const std::string& thumbPath, DibHandle dib, int width, int height,
                   const std::string& fallbackPath,
                   const platform::fs::FileSteps& steps = platform::fs::SystemFileSteps(),
                   const PageLoader& load = LoadPage);

/// MakeThumbnail of `dib` into a work file of the caller's, which the caller
/// renames into place when whole and removes otherwise: written there in
/// place, once. True when written.
bool WriteThumbnailInPlace(const std::string& workPath, DibHandle dib, int width, int height);

/// MakeThumbnail of a page file that also gives the picture to show: the
/// thumbnail just made (written or not), scaled in memory to fit
/// shownWidth x shownHeight, so the page is decoded once and the cached file
/// is not read back. False (the fallback copied as MakeThumbnail does,
/// `picture` unchanged) when the page cannot be read or scaled.
bool MakeThumbnailAndPicture(const std::string& pagePath, const std::string& thumbPath, int width, int height,
                             int shownWidth, int shownHeight, Bitmap& picture, const std::string& fallbackPath,
                             const platform::fs::FileSteps& steps, const PageLoader& load);

/// The picture shown for a page that cannot be: a light sheet with a grey
/// edge, crossed out. Used as it is when the fallback file cannot be read.
Bitmap FallbackBitmap();

/// Writes FallbackBitmap() as a BMP to `path` unless a file is there; true
/// when the file is there afterwards.
bool EnsureFallbackPicture(const std::string& path);

/// The picture centred on a width x height canvas of kFrameFill (offsets
/// truncated towards zero; a larger picture is cut), with a light border of
/// kFrameBorderPx along the top and left and a black one along the right and
/// bottom. A picture of exactly that size is returned as it is.
Bitmap FrameThumbnail(const Bitmap& picture, int width, int height);

}  // namespace docketeer::pagelist
