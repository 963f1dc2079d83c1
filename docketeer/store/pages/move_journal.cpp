/*
 * Turns page moves into one run of NUL-ended fields, source then target, and back into pairs. The
 * write hands the finished bytes to ReplaceFile with the caller's steps; the read tests both paths
 * of a pair against the root before it passes the pair on.
 */
#include "docketeer/store/pages/move_journal.h"

#include "docketeer/store/pages/journal_fields.h"
#include "platform/fs/read_file.h"

namespace docketeer::pages {

namespace {

// A full path through real names only.
bool IsPlainFull(const std::string& path) { return path.size() >= 2 && path.front() == '/' && RealNamesFrom(path, 1); }

// A full path through real names below `root`.
bool IsPlainBelow(const std::string& root, const std::string& path) {
    // The closing slash keeps neighbours out: with root "/a/img/" the path "/a/img2/p.tif" does
    // not match.
    return !root.empty() && root.back() == '/' && path.size() > root.size() &&
           path.compare(0, root.size(), root) == 0 && IsPlainFull(path);
}

}  // namespace

bool WriteMoveJournal(const std::string& path, const std::vector<PageMove>& moves,
                      const platform::fs::FileSteps& steps) {
    std::string bytes;
    for (const PageMove& m : moves) {
        bytes += m.from;
        bytes += '\0';
        bytes += m.to;
        bytes += '\0';
    }
    return static_cast<bool>(platform::fs::ReplaceFile(path, bytes, steps));
}

std::vector<PageMove> ReadMoveJournal(const std::string& path, const std::string& root) {
    std::vector<PageMove> moves;
    std::string bytes;
    if (!platform::fs::ReadFile(path, bytes)) return moves;
    const std::vector<std::string> parts = NulFields(bytes);
    // A last source without a target is dropped; a refused pair is skipped and the others still
    // count.
    for (size_t i = 0; i + 1 < parts.size(); i += 2)
        if (IsPlainBelow(root, parts[i]) && IsPlainBelow(root, parts[i + 1])) moves.push_back({parts[i], parts[i + 1]});
    return moves;
}

}  // namespace docketeer::pages
