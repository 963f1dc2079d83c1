// The journal of a page move between files: which page goes where, written
// whole before the first page is copied and removed once every source is
// deleted. A move killed in between leaves it behind, and the next start
// finishes the move from it, so that every page ends in exactly one file.
#pragma once

#include <string>
#include <vector>

#include "platform/fs/atomic_write.h"

namespace docketeer::pages {

/// Name of the move journal, in the images root.
inline constexpr const char* kMoveJournal = ".move-journal";

/// One page of a move: full paths.
struct PageMove {
    std::string from;
    std::string to;
    bool operator==(const PageMove&) const = default;
};

/// Writes the journal whole or not at all; false when it could not be.
bool WriteMoveJournal(const std::string& path, const std::vector<PageMove>& moves,
                      const platform::fs::FileSteps& steps);

/// The moves of a journal; empty when there is none or it is unreadable.
/// Entries that are not two full paths through real names (no empty, "."
/// or ".." part) both below `root` (ending with "/") are left out: a
/// journal never moves anything into or out of the archive.
std::vector<PageMove> ReadMoveJournal(const std::string& path, const std::string& root);

}  // namespace docketeer::pages
