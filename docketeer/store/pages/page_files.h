// File operations on pages and their thumbnails, behind one seam so that
// tests can make any single step fail; and the small file helpers of the
// page store.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace docketeer::pages {

/// The file-system steps that move pages. Each returns false and leaves
/// errno set when the step fails.
class FileSystem {
public:
    virtual ~FileSystem() = default;
    /// Renames `from` to `to` and never replaces: a page that has not moved
    /// yet may hold the target name. Where the file system refuses the
    /// no-replace flag, a hard link and an unlink do the same; never a plain
    /// rename.
    virtual bool RenameNoReplace(const std::string& from, const std::string& to);
    /// Renames and replaces `to`; for thumbnails only, which are a cache.
    virtual bool RenameReplace(const std::string& from, const std::string& to);
    virtual bool Unlink(const std::string& path);
    /// Copies `from` to `to` through a temporary file beside the target, so
    /// the target is never seen half-written. With `replace` off an existing
    /// target (or one made meanwhile) is kept and the copy fails with EEXIST.
    virtual bool CopyFile(const std::string& from, const std::string& to, bool replace);
};

/// The no-replace rename of file systems without the flag: a hard link to
/// the new name (which fails when it exists), then the old name unlinked.
bool RenameByLink(const std::string& from, const std::string& to);

/// The file system in use: the real one unless a test installed another.
FileSystem& Files();

/// Installs `fs` for the lifetime of the guard (tests).
class ScopedFileSystem {
public:
    explicit ScopedFileSystem(FileSystem& fs);
    ~ScopedFileSystem();
    ScopedFileSystem(const ScopedFileSystem&) = delete;
    ScopedFileSystem& operator=(const ScopedFileSystem&) = delete;

private:
    FileSystem* previous_;
};

bool FileExists(const std::string& path);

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
