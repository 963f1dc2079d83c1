// The properties sheet of an archive tree node: what it shows (counts,
// sizes) and the change of the archive root it may write.
#pragma once

#include <cstdint>
#include <string>

#include "docketeer/store/archive/archive_tree.h"
#include "docketeer/store/common/message_sink.h"

namespace docketeer::treecmds {

/// The texts of the sheet. A label left empty is hidden with its box.
struct PropertiesTexts {
    std::string caption;  ///< "文件夹 F1 属性"; the root's is " 属性" after its name
    std::string name;
    std::string location;
    std::string folderLabel, folderBox;
    std::string fileLabel, fileBox;
    std::string pageLabel, pageBox;
    bool isRoot = false;  ///< name read-only, "选择..." shown
};

/// The sheet for `node` (root, type, folder or file) whose directory is
/// `location`; `pageCount` is the page list's, which shows the node.
PropertiesTexts FillProperties(const archive::TreeNode& node, const std::string& location, int pageCount);

/// "占用空间": "12k (12,345字节)".
std::string UsedSpaceText(uint64_t bytes);
/// "剩余磁盘空间": "1024M (1,073,741,824字节)".
std::string FreeSpaceText(uint64_t bytes);

enum class RootChange {
    Unchanged,    ///< the location box holds the shown root
    Written,      ///< the folder exists and is in the settings: offer the restart
    NotWritten,   ///< the folder exists but the settings could not be written (said)
    BadLocation,  ///< the folder could not be made ("位置输入错误！" said)
};

/// The root's OK: a `chosen` folder other than `shown` is made with its
/// parents and written to `settingsPath` [SYSTEM] ROOTPATH. The running
/// program keeps its root; the new one counts from the next start.
RootChange ChangeRoot(const std::string& shown, const std::string& chosen, const std::string& settingsPath,
                      common::MessageSink& ui);

/// The restart question after a written root change.
inline constexpr const char* kRestartQuestion = "要使设置生效，必须关闭并重新启动本程序，要立即关闭程序吗？";

}  // namespace docketeer::treecmds
