// Renumbering the pages of one directory: every page gets the number of its
// place in page order. A page that must change its name is first renamed to
// a temporary name that sorts where it stood, then to its final name; both
// renames never replace a file. Interrupted at any point (a failed rename, a
// killed process), no page is lost and the next renumbering finishes the job:
// before the final renames start, their list is written to a journal in the
// directory, because once some pages carry final names the mix of final and
// temporary names no longer sorts in page order.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/fs/atomic_write.h"

namespace docketeer::pages {

/// Renames one page (full paths); true when the page file got the new name.
using PageRenameFn = std::function<bool(const std::string& from, const std::string& to)>;

struct RenumberResult {
    /// Every final rename succeeded.
    bool ok = true;
    /// The pages' extensions in page order, lower case.
    std::vector<std::string> extensions;
};

/// Name of the journal of pending final renames, inside the page directory.
inline constexpr const char* kRenumberJournal = ".renumber-journal";

/// Removes the temporary files that an interrupted write or copy left in
/// `dir` (platform::fs::IsPendingName).
void RemoveLeftovers(const std::string& dir, const platform::fs::FileSteps& steps);

/// The pending renames of a renumbering journal's bytes: pairs of page
/// names (bare, with a page extension, never a dot file); anything else is
/// left out.
std::vector<std::pair<std::string, std::string>> ReadRenumberJournal(std::string_view bytes);

/// Removes the leftovers of `dir`, then finishes a renumbering of `dir` that
/// was interrupted after its first pass: the journal's pending renames are made in order (those whose source
/// is gone were done already), then the journal is removed. True when there
/// was no journal or every pending rename is done.
bool RecoverRenumber(const std::string& dir, const PageRenameFn& rename, const platform::fs::FileSteps& steps);

/// Renumbers the pages `names` (bare names in page order) of `dir` (ending
/// with "/"). `afterFirstPass` learns how many final renames are pending;
/// `onFinalRename` is called after each of them is tried.
/// Notes: (1) A page keeps its file only when its name is exactly the page
/// name of its number with a lower-case extension; otherwise it is renamed
/// (a ".TIF" page becomes ".tif"). (2) Names are never reused while the old
/// holder has not moved: the no-replace rename refuses, the result turns
/// false and the temporary name stays for the next run. (3) A temporary
/// name left by an interrupted run goes straight to its final name in the
/// second pass. (4) The journal is removed when every final rename
/// succeeded; otherwise RecoverRenumber finishes it next time. Call
/// RecoverRenumber before collecting `names`.
RenumberResult RenumberNames(const std::string& dir, const std::vector<std::string>& names, const std::string& prefix,
                             const PageRenameFn& rename, const platform::fs::FileSteps& steps,
                             const std::function<void(int pending)>& afterFirstPass = {},
                             const std::function<void()>& onFinalRename = {});

}  // namespace docketeer::pages
