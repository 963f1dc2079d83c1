// TMyTntTreeStrings: the lines of "bookmark.dat" and the two-line-per-node
// mapping between them and a bookmark tree.
//
// File format: two lines per bookmark in tree order: the title indented by
// one TAB per level, then the target page name (or an empty line).
// Written as UTF-16LE with the mark FF FE, every line ended by CR LF.
// Read by mark (FF FE UTF-16LE, FE FF UTF-16BE, EF BB BF UTF-8) or, without
// one, as GBK or UTF-8 (unmarked_text.h); lines end at CR, LF, CR LF or
// U+2028; a NUL ends the text. A file that could only be read with
// replacements, or whose encoding was a guess, is kept beside itself
// (".orig") before it is rewritten.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "docketeer/store/bookmarks/bookmark_tree.h"
#include "docketeer/store/bookmarks/replace_file.h"

namespace docketeer::bookmarks {

/// Reading or writing a bookmark file failed; the message names the file.
class BookmarkFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The operator's message for a bookmark file that cannot be read: ours
/// first, the system's `reason` after it.
inline std::string ReadErrorText(const std::filesystem::path& path, const std::string& reason) {
    return "无法读取书签文件“" + path.string() + "”：" + reason;
}

class TMyTntTreeStrings {
public:
    /// The lines, UTF-8. Page-event code edits target lines (1, 3, 5, ...)
    /// in place.
    std::vector<std::string>& Lines() { return lines_; }
    const std::vector<std::string>& Lines() const { return lines_; }

    /// Empties the list, then adds two lines per node in tree order.
    void AssignTree(const BookmarkTree& tree);
    /// Rebuilds `tree` from the lines (it is emptied first). A pair whose
    /// title is more than one level below the previous node is skipped; an
    /// odd last line is ignored; the first node is top-level whatever its
    /// indent. Each non-empty target is also appended to `targets` when given.
    void BuildTree(BookmarkTree& tree, std::vector<std::string>* targets = nullptr) const;
    /// Level of a title line (leading TABs and SPACEs, one level each) and
    /// the rest of the line as the title.
    static std::string_view StripIndent(std::string_view line, int& level);

    /// Decodes file bytes by their mark (see above) into lines; bytes
    /// invalid in their encoding become U+FFFD so that the rest survives.
    void SetFileBytes(std::string_view bytes);
    /// The last bytes set needed replacements: writing the lines back would
    /// lose what they held.
    bool Damaged() const { return damaged_; }
    /// The last bytes had no mark and both GBK and UTF-8 read them, to
    /// different texts: the more plausible reading was taken.
    bool Guessed() const { return guessed_; }
    /// Writing the lines back might lose what the bytes held: keep them.
    bool Uncertain() const { return damaged_ || guessed_; }
    /// The lines as written: FF FE, UTF-16LE, CR LF after every line.
    /// Throws BookmarkFileError when a line is not valid UTF-8.
    std::string FileBytes() const;

    /// Throws BookmarkFileError when the file cannot be read.
    void LoadFromFile(const std::filesystem::path& path);
    /// Writes a temporary file beside `path` and renames it into place, so a
    /// failed write leaves the old file as it was. A damaged old file is
    /// first copied to "<path>.orig" (numbered when taken), as is one whose
    /// encoding was a guess. Throws BookmarkFileError.
    void SaveToFile(const std::filesystem::path& path, const FileSteps& steps = SystemFileSteps()) const;

private:
    std::vector<std::string> lines_;
    bool damaged_ = false;
    bool guessed_ = false;
};

/// Copies the file at `path` to "<path>.orig" (numbered when taken) when it
/// could only be read with replacements or its encoding is a guess
/// (`Uncertain`). Throws BookmarkFileError when the copy cannot be made.
void KeepUncertainOriginal(const std::filesystem::path& path, const FileSteps& steps = SystemFileSteps());
/// Writes `original`, the bytes of the file at `path`, to "<path>.orig"
/// (numbered when taken), unless one of those holds them already. Throws
/// BookmarkFileError.
void KeepOriginal(const std::filesystem::path& path, std::string_view original,
                  const FileSteps& steps = SystemFileSteps());

}  // namespace docketeer::bookmarks
