/*
 * Sorts out the files an interrupted scan left behind and words the outcome for the operator.
 * SettleWorkFolder makes the time stamp, ClearWorkFolder does the file work and returns counts and
 * paths, and Message turns those into text. The replacement journal is settled first; if that
 * fails, the files stay as they are for another try at the next start.
 */
#include "docketeer/store/capture/work_cleanup.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>

#include "docketeer/store/capture/page_replace.h"
#include "docketeer/store/capture/work_names.h"

namespace docketeer::capture {

namespace fs = std::filesystem;

// The parts are independent and may follow one another. Removed files are not mentioned, and of
// the stuck ones only the first is named.
std::string WorkCleanup::Message() const {
    std::string m;
    if (replaceUnsettled) m += "上次重扫被中断，未能恢复被替换的页面；临时文件夹中的文件保持原样，下次启动时再试。";
    if (pagesSaved > 0)
        m += "上次扫描被中断，" + std::to_string(pagesSaved) + " 个扫描的页面未存入档案，已移到 " + savedTo +
             "，可用“导入页面”放回文件。";
    if (!stuck.empty())
        m += "临时文件夹中有 " + std::to_string(stuck.size()) + " 个文件无法清理，例如 " + stuck.front() + "。";
    return m;
}

WorkCleanup ClearWorkFolder(const std::string& workDir, const std::string& archiveRoot, const std::string& stamp,
                            const platform::fs::FileSteps& steps) {
    WorkCleanup out;
    if (!RecoverReplace(workDir + kReplaceJournal, archiveRoot, steps)) {
        out.replaceUnsettled = true;
        return out;
    }
    // Names are gathered before anything is moved or deleted, so the folder does not change while
    // it is being listed.
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(workDir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeEc;
        if (!it->is_regular_file(typeEc)) continue;
        const std::string name = it->path().filename().string();
        if (IsWorkFileName(name)) names.push_back(name);
    }
    // Directory order is unspecified; sorting makes the order of work, and the example in the
    // message, repeatable.
    std::sort(names.begin(), names.end());
    const std::string saveDir = archiveRoot + kRecoveredScansFolder + "/" + stamp + "/";
    for (const std::string& name : names) {
        const std::string path = workDir + name;
        if (IsScannedPageName(name)) {
            // A scanned page is the operator's work: it leaves the work folder only to a place of its own.
            std::error_code mk;
            fs::create_directories(saveDir, mk);
            // A page already saved under the same name is not overwritten; the new one stays in
            // place and is reported as stuck.
            if (!mk && steps.RenameNoReplace(path, saveDir + name) == 0) {
                ++out.pagesSaved;
                out.savedTo = saveDir;
            } else {
                out.stuck.push_back(path);
            }
            continue;
        }
        // A file that is already gone counts as removed.
        if (steps.Unlink(path) == 0 || errno == ENOENT)
            ++out.removed;
        else
            out.stuck.push_back(path);
    }
    return out;
}

void SettleWorkFolder(const std::string& workDir, const std::string& archiveRoot, common::MessageSink& ui) {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
    const std::string message = ClearWorkFolder(workDir, archiveRoot, stamp).Message();
    if (!message.empty()) ui.Info(message);
}

}  // namespace docketeer::capture
