// The journal of one page operation: every page it renames, moves, adds or
// removes and every bookmark file it rewrites, written whole before the
// first change. Pages go in two rounds: each first to a parking name of its
// own, then to its final name; the journal records which round is under way
// and whether the operation goes forward or is being undone, so that a run
// stopped at any point is finished (or, when it cannot be, undone) from the
// journal alone, page by page, by looking at which names exist.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace docketeer::pages {

/// Name of the journal, in the images root: one operation at a time.
inline constexpr const char* kPageJournal = ".page-journal";
/// Names of the hidden files an operation keeps beside the pages it works
/// on (new pages made ready, removed pages, bookmark file contents) begin so.
inline constexpr const char* kJournalFilePrefix = ".pj-";

/// One page: at `from` before (empty: a new page made ready at `park`),
/// at `park` between the rounds, at `to` after (empty: removed).
struct JournalPage {
    std::string from, park, to;
    bool operator==(const JournalPage&) const = default;
};

/// A bookmark file that the operation rewrites: the new content made ready
/// at `fresh`, a copy of the old one at `kept`.
struct JournalBookmarks {
    std::string file, fresh, kept;
    bool operator==(const JournalBookmarks&) const = default;
};

struct PageJournal {
    enum class State {
        kPark = 1,        ///< pages go to their parking names
        kPlace = 2,       ///< pages go to their final names
        kUndoPlace = -2,  ///< placed pages go back to their parking names
        kUndoPark = -1,   ///< parked pages go back where they were
    };
    State state = State::kPark;
    /// What the operator is told the operation was ("删除页面").
    std::string title;
    std::vector<JournalPage> pages;
    std::vector<JournalBookmarks> bookmarks;
    /// File directories (full, ending "/") that the operation empties: their
    /// files are deleted once it is done.
    std::vector<std::string> emptied;
    bool operator==(const PageJournal&) const = default;
};

/// The journal's bytes; its paths (full ones, below `imagesRoot`, ending
/// "/") are written relative to the root, so that the journal still holds
/// when the archive is opened under another path.
std::string EncodeJournal(const PageJournal& journal, const std::string& imagesRoot);

/// The journal in `bytes` with full paths below `imagesRoot`, or nothing
/// when it is not a whole journal or names anything that an operation of
/// this archive could not have written: every path must lie below
/// `imagesRoot` through plain names (no empty, "." or ".." part); `from` and
/// `to` must be page names of `prefix`, a parking name a renumbering name or
/// a hidden name beside its page, a bookmark entry the folder's
/// "bookmark.dat" with hidden names beside it. A journal of older versions,
/// holding full paths, is read where they lie below `imagesRoot`.
std::optional<PageJournal> DecodeJournal(std::string_view bytes, const std::string& imagesRoot,
                                         const std::string& prefix);

/// The fields of journal bytes, whole or not, that name a hidden file of an
/// operation (IsJournalFileName) or a renumbering name: where a journal that
/// is not followed keeps its pages. Relative or full, as written.
std::vector<std::string> HiddenFilesOf(std::string_view bytes);

/// True for a name the operations give their hidden files.
bool IsJournalFileName(std::string_view bareName);

}  // namespace docketeer::pages
