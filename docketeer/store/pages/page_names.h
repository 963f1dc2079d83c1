// Page names, page order and the names pages carry while they move.
//
// A page of an archive file is a file in the file's directory named by the
// page-name prefix and the page number in seven digits, with ".tif", ".jpg"
// or ".bmp". Pages added in between get names that sort into place ("-" and
// a counter, or "Z" at the end) until the directory is renumbered.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace docketeer::pages {

inline constexpr int kThumbnailCacheSide = 736;

/// prefix + number in seven digits ("P0000012"); a negative number gives
/// prefix + "Z" (the name base of pages added at the end).
std::string PageFileName(const std::string& prefix, int number);

/// Page order: case-insensitive, a hyphen carries no weight, "." sorts
/// before every other sign, signs before digits, digits before letters,
/// letters before non-ASCII bytes; names equal under these rules are ordered
/// by their bytes, so the order is total. <0, 0, >0 like strcmp.
/// Must stay in step with the names written by CopyInName, RenumberTempName
/// and the insert-scan names ("_" + counter): each sorts where it belongs.
int ComparePageNames(std::string_view a, std::string_view b);
struct PageNameLess {
    bool operator()(std::string_view a, std::string_view b) const { return ComparePageNames(a, b) < 0; }
};

/// The extension from the last "." of the file-name part on ("" when none).
std::string_view Extension(std::string_view path);
std::string LowerAscii(std::string_view s);

/// The extension a new page of this depth is stored under: ".tif" (G4)
/// below 8 bits, ".jpg" otherwise.
std::string PageExtensionFor(int bitsPerPixel);

/// True for ".tif", ".jpg" and ".bmp" in any case.
bool IsPageExtension(std::string_view ext);
/// True when `name` (a bare file name) is a page file of the prefix: it
/// begins with the prefix and ends in a page extension, both in any case.
bool IsPageFileName(std::string_view name, const std::string& prefix);

/// The name of the k-th page copied in before page `before` (before <= 0:
/// at the end): prefix + (before - 1) + "-" + k in five digits, or
/// prefix + "Z" + k; the extension is appended in lower case.
std::string CopyInName(const std::string& prefix, int before, int counter, std::string_view ext);

/// The temporary name of a page during renumbering: its current name, the
/// GUID text and its extension in lower case. It sorts where the current
/// name stood, so an interrupted renumbering can be finished by the next.
std::string RenumberTempName(const std::string& currentName, const std::string& guidText);

/// True for a name RenumberTempName made (ends in "{GUID}" + extension).
bool IsRenumberTempName(std::string_view name);

/// A new GUID in registry form: "{8-4-4-4-12}" upper-case hex digits.
std::string NewGuidText();

/// Thumbnail path of a page path: an extension of exactly four characters
/// becomes ".bmp"; the first `imagesRoot` (any case) becomes `thumbRoot`.
std::string ThumbnailPath(const std::string& pagePath, const std::string& imagesRoot, const std::string& thumbRoot);

/// `path` with the first occurrence of `root` (any case) replaced; unchanged
/// when it does not occur.
std::string ReplaceRootNoCase(const std::string& path, const std::string& root, const std::string& by);

/// Directory part of a path with its trailing "/" ("" when there is none).
std::string DirectoryOf(const std::string& path);
std::string FileNameOf(const std::string& path);

}  // namespace docketeer::pages
