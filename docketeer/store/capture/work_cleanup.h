// The work folder at start-up: what a killed scan (or export) left there is
// settled before anything else uses it. An interrupted page replacement is
// finished or undone first; scanned pages that never reached the archive are
// moved to a folder of their own for the operator to take back; every other
// work file of ours is removed.
#pragma once

#include <string>
#include <vector>

#include "docketeer/store/common/message_sink.h"
#include "platform/fs/atomic_write.h"

namespace docketeer::capture {

/// Folder under the archive root that receives stranded scanned pages, one
/// sub-folder per start that found any.
inline constexpr const char* kRecoveredScansFolder = "扫描恢复";

struct WorkCleanup {
    int pagesSaved = 0;              ///< stranded scanned pages moved out
    std::string savedTo;             ///< where they went (ends with "/"), empty when none
    int removed = 0;                 ///< work files removed
    std::vector<std::string> stuck;  ///< our files that could be neither moved nor removed
    bool replaceUnsettled = false;   ///< an interrupted replacement could not be settled: nothing else was touched
    /// The operator's message, empty when there is nothing to say.
    std::string Message() const;
};

/// Settles the work folder `workDir` (ends with "/") of the archive at
/// `archiveRoot` (ends with "/"); `stamp` names the sub-folder of stranded
/// pages. Files that are not ours stay.
WorkCleanup ClearWorkFolder(const std::string& workDir, const std::string& archiveRoot, const std::string& stamp,
                            const platform::fs::FileSteps& steps = platform::fs::SystemFileSteps());

/// Start-up: ClearWorkFolder with the time of day as the stamp, and the
/// operator told what became of a killed scan's pages.
void SettleWorkFolder(const std::string& workDir, const std::string& archiveRoot, common::MessageSink& ui);

}  // namespace docketeer::capture
