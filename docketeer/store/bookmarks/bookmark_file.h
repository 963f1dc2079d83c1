// Loading and saving the bookmark tree of an archive file ("bookmark.dat" in
// the file's page folder).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "docketeer/store/bookmarks/bookmark_tree.h"
#include "docketeer/store/bookmarks/tree_strings.h"

namespace docketeer::bookmarks {

/// Name of the bookmark file in a page folder.
inline constexpr const char* kBookmarkFileName = "bookmark.dat";

/// Replaces `tree` with the file's bookmarks; each target is also appended to
/// `targets` (in file order) when given.
/// Notes: (1) An empty path or a missing file leaves the tree as it was (not
/// emptied). (2) Throws BookmarkFileError when the file exists but cannot be
/// read. Malformed content never throws.
void LoadBookmarkFile(BookmarkTree& tree, const std::filesystem::path& path,
                      std::vector<std::string>* targets = nullptr);

struct SaveResult {
    enum class Outcome {
        Written,  ///< the file now holds the tree
        Skipped,  ///< empty path or the folder is gone: nothing written, not an error
        Failed,   ///< the old file (if any) is unchanged; `error` says why
    };
    Outcome outcome = Outcome::Skipped;
    std::string error;
};

/// Writes the tree to `path` (created or replaced as a whole). Nothing is
/// written when the path is empty or its folder does not exist: no folder is
/// made for bookmarks alone.
SaveResult SaveBookmarkFile(const BookmarkTree& tree, const std::filesystem::path& path,
                            const FileSteps& steps = SystemFileSteps());

}  // namespace docketeer::bookmarks
