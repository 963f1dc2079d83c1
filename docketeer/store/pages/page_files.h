// The small file helpers of the page store: listing pages and files, sizes,
// emptying folders. Steps that change page files go through
// platform::fs::FileSteps (platform/fs/atomic_write.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace docketeer::pages {

bool FileExists(const std::string& path);

/// False, with errno set, when this account may not write the file or the
/// file is marked read-only (no write permission for anyone), which binds
/// every account alike. Replacing a file through its folder would
/// otherwise go through either.
bool FileWritable(const std::string& path);

/// The page files of a directory (`dir` ends with "/"): regular files whose
/// names begin with the prefix and end in ".tif", ".jpg" or ".bmp", any case,
/// dot files left out; bare names in page order.
std::vector<std::string> CollectPages(const std::string& dir, const std::string& prefix);

/// Size in bytes of a file, opened read-only; -1 when it cannot be opened.
int64_t FileSizeOf(const std::string& path);

/// Attribute bits of ListFiles.
inline constexpr int kListDirectories = 0x10;

/// Adds to `list` the bare names of the entries that `mask` ("dir/pattern",
/// "*" and "?" wildcards, any case; "*.*" matches every name) finds: regular
/// files, and directories too when `attributes` has kListDirectories. Dot
/// entries are left out. The list is then kept in page order without
/// duplicates; it is not emptied first.
void ListFiles(const std::string& mask, int attributes, std::vector<std::string>& list);

/// Deletes every file of `folder` and every sub-folder with its contents;
/// the folder itself stays. Dot entries are not visited. False when
/// something could not be removed.
bool DeleteFolderContents(const std::string& folder);

}  // namespace docketeer::pages
