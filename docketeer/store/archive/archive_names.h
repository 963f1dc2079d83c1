// Names of file types, folders and files: each is also a directory of the
// page store, so some names can never be used.
#pragma once

#include <string>

namespace docketeer::archive {

/// The characters a name may not contain.
inline constexpr const char* kForbiddenNameChars = "/\\:*?<>|";
/// What an unusable file or folder name is replaced by.
inline constexpr const char* kIllegalNameText = "非法字符";

inline constexpr const char* kDefaultTypeName = "新建文件类型";
inline constexpr const char* kDefaultFolderName = "新建文件夹";
inline constexpr const char* kDefaultFileName = "新建文件";
inline constexpr const char* kRootText = "文件库";

/// False for "", ".", "..", control characters and the forbidden characters.
bool IsValidArchiveName(const std::string& name);
/// The name without trailing blanks (names are read back without them), or
/// kIllegalNameText when it cannot become a directory.
std::string UsableArchiveName(const std::string& name);

/// True when `name` names one directory of its own: not empty, not "." or
/// "..", no "/" and no NUL. Names read from a database are not checked when
/// they are loaded; a blank one loads as "".
bool IsOwnDirName(const std::string& name);

/// True when `dir` names a directory strictly below `root` (which ends with
/// "/") through real names only: no empty, "." or ".." part (one trailing
/// "/" is allowed; "a//" has an empty part). Names read from
/// a database are not checked when they are loaded, so every page-directory
/// operation asks this before it creates, renames or removes anything.
bool IsBelowRoot(const std::string& root, const std::string& dir);

}  // namespace docketeer::archive
