#include "docketeer/store/bookmarks/replace_file.h"

#include <cstring>

namespace docketeer::bookmarks {

std::string ReplaceFileContent(const std::filesystem::path& path, std::string_view bytes, const FileSteps& steps) {
    using Step = platform::fs::ReplaceResult::Step;
    const platform::fs::ReplaceResult r = platform::fs::ReplaceFile(path.string(), bytes, steps);
    if (r) return {};
    const char* what = r.failed == Step::kCreate   ? "create a temporary file for"
                       : r.failed == Step::kRename ? "replace"
                                                   : "write";
    return std::string("cannot ") + what + " \"" + path.string() + "\": " + std::strerror(r.error);
}

}  // namespace docketeer::bookmarks
