// A scanned page taking the place of an archive page, all or nothing. The
// old page steps aside only after a journal naming every path is on disk,
// and goes only once the new page stands under its name; a run stopped at
// any step is finished or undone from the journal at the next start, so the
// file ends holding either its old page or its new one, never neither, and
// never a thumbnail of the other.
#pragma once

#include <string>

#include "platform/fs/atomic_write.h"

namespace docketeer::capture {

/// Name of the replace journal, in the work folder.
inline constexpr const char* kReplaceJournal = ".replace-journal";

/// One replacement: full paths.
struct PageReplacement {
    std::string oldPage;    ///< the page replaced (may be missing on disk)
    std::string newPage;    ///< the new page's name: the old one with the work file's extension
    std::string thumbnail;  ///< the page's thumbnail (the same for both names)
    std::string workPage;   ///< the scanned page in the work folder
    std::string workThumb;  ///< its thumbnail, when one was made
    bool operator==(const PageReplacement&) const = default;
};

/// Where the old page waits while the new one moves in.
std::string AsidePath(const std::string& oldPage);

enum class ReplaceOutcome {
    kReplaced,         ///< the new page stands; the old one is gone
    kReplacedPending,  ///< the new page stands; removing the old one is left to the next start
    kKept,             ///< the old page stands (its thumbnail is gone); the work files stay
    kPending,          ///< stopped half-way and not undone: the next start settles it from the journal
};

/// Replaces the page. `journal` is the journal's path in the work folder;
/// every path lies below `root` (ends with "/"). A journal an earlier
/// replacement left is settled first.
ReplaceOutcome ReplacePage(const PageReplacement& r, const std::string& journal, const std::string& root,
                           const platform::fs::FileSteps& steps = platform::fs::SystemFileSteps());

/// Finishes or undoes a replacement left by a stopped run: finished when the
/// new page had moved in, else the old page is put back (the scanned page
/// stays in the work folder). A journal naming anything but a page below
/// `root` (ends with "/"), its thumbnail and work files of the journal's own
/// folder is removed unfollowed. False when the journal is still there
/// afterwards.
bool RecoverReplace(const std::string& journal, const std::string& root,
                    const platform::fs::FileSteps& steps = platform::fs::SystemFileSteps());

}  // namespace docketeer::capture
