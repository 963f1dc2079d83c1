/*
 * Hands the replacement to platform::fs::ReplaceFile and turns a failure into an operator message
 * built from the step that failed, the path and the system's error text; success gives an empty
 * string.
 */
#include "docketeer/store/bookmarks/replace_file.h"

#include <cstring>

namespace docketeer::bookmarks {

std::string ReplaceFileContent(const std::filesystem::path& path, std::string_view bytes, const FileSteps& steps) {
    using Step = platform::fs::ReplaceResult::Step;
    const platform::fs::ReplaceResult r = platform::fs::ReplaceFile(path.string(), bytes, steps);
    if (r) return {};
    const char* what = r.failed == Step::kCreate   ? "无法创建临时文件以保存书签文件“"
                       : r.failed == Step::kRename ? "无法替换书签文件“"
                                                   : "无法写入书签文件“";
    return what + path.string() + "”：" + std::strerror(r.error);
}

}  // namespace docketeer::bookmarks
