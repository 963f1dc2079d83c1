/*
 * Both directions go through a short-lived TMyTntTreeStrings: a load reads lines and builds the
 * tree from them, a save turns the tree into lines and writes those.
 */
#include "docketeer/store/bookmarks/bookmark_file.h"

#include <system_error>

namespace docketeer::bookmarks {

void LoadBookmarkFile(BookmarkTree& tree, const std::filesystem::path& path, std::vector<std::string>* targets) {
    if (path.empty()) return;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        // An empty ec means the file is plainly absent. A set ec means the check itself failed,
        // which must not pass for absence.
        if (!ec) return;
        throw BookmarkFileError(ReadErrorText(path, ec.message()));
    }
    TMyTntTreeStrings strings;
    strings.LoadFromFile(path);
    strings.BuildTree(tree, targets);
}

SaveResult SaveBookmarkFile(const BookmarkTree& tree, const std::filesystem::path& path, const FileSteps& steps) {
    std::error_code ec;
    std::filesystem::path dir = path.parent_path();
    // An empty dir is a bare file name in the current folder, so it passes.
    if (path.empty() || (!dir.empty() && !std::filesystem::is_directory(dir, ec))) return {};
    try {
        TMyTntTreeStrings strings;
        strings.AssignTree(tree);
        strings.SaveToFile(path, steps);
    } catch (const BookmarkFileError& e) {
        return {SaveResult::Outcome::Failed, e.what()};
    }
    return {SaveResult::Outcome::Written, {}};
}

}  // namespace docketeer::bookmarks
