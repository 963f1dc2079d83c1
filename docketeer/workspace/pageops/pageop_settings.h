// The options of the merge and divide dialogs, kept in "Settings.ini".
#pragma once

#include <string>

namespace docketeer::pageops {

/// Section "MergeSettings" (keys "MergeType", "FileOption") or
/// "DivideSettings" ("DivideType", "FileOption").
struct PageOpSettings {
    enum class Kind { Merge, Divide };
    int type = 2;        ///< 0 across, 1 down, 2 long edge, 3 short edge
    int fileOption = 0;  ///< 0 delete originals, 1 insert before, 2 at the end

    /// Missing keys, or values outside their items, give the defaults.
    static PageOpSettings Load(const std::string& settingsPath, Kind kind);
    /// Writes both keys, the rest of the file kept; false when it could not be written.
    bool Save(const std::string& settingsPath, Kind kind) const;
};

}  // namespace docketeer::pageops
