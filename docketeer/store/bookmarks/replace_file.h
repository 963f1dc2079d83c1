// Replacing a file's content so that it is either all old or all new.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace docketeer::bookmarks {

/// The system calls of a file replacement, one seam so that tests can make
/// any single step fail. Each returns what the system call returns and sets
/// errno on failure.
class FileSteps {
  public:
    virtual ~FileSteps() = default;
    /// open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666)
    virtual int CreateTemp(const std::string& path) const;
    virtual ssize_t Write(int fd, const char* data, size_t size) const;
    virtual int Sync(int fd) const;
    virtual int Close(int fd) const;
    virtual int Rename(const std::string& from, const std::string& to) const;
};

const FileSteps& SystemFileSteps();

/// Writes `bytes` to a temporary file in the same folder, flushes it to disk
/// and renames it over `path`. On failure the temporary file is removed, the
/// old file stays untouched, and the result is the operator message (empty
/// on success). A new file gets the usual permissions (0666 less the umask);
/// a replaced file keeps its own.
std::string ReplaceFileContent(const std::filesystem::path& path, std::string_view bytes,
                               const FileSteps& steps = SystemFileSteps());

}  // namespace docketeer::bookmarks
