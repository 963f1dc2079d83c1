// Replacing a file so that it is either all old or all new: the content goes
// to a hidden temporary file in the target's folder (one file system, so the
// rename is atomic) and is renamed over the target only when complete.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace platform::fs {

/// The system calls of a replacement, one seam so that tests can make any
/// single step fail. Each returns what the system call returns and sets errno
/// on failure.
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

/// Which step of a replacement failed, and why.
struct ReplaceResult {
    enum class Step { kNone, kCreate, kWrite, kRename };
    Step failed = Step::kNone;
    int error = 0;  // errno of the failed step
    explicit operator bool() const { return failed == Step::kNone; }
};

/// Writes `bytes` to a temporary file beside `path`, flushes it to disk and
/// renames it over `path`. On failure the temporary file is removed and the
/// old file stays untouched. A new file gets the usual permissions (0666 less
/// the umask); a replaced file keeps its own.
ReplaceResult ReplaceFile(const std::string& path, std::string_view bytes,
                          const FileSteps& steps = SystemFileSteps());

/// For writers that can only write to a path of their own (image codecs):
/// a created, empty temporary file beside the target, renamed over the target
/// by Commit and removed otherwise. Permissions as for ReplaceFile.
class PendingFile {
  public:
    explicit PendingFile(const std::string& target, const FileSteps& steps = SystemFileSteps());
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    bool ok() const { return !tempPath_.empty(); }
    const std::string& path() const { return tempPath_; }
    /// Renames the written temporary file over the target. With `sync` the
    /// file is flushed to disk first (for content that must survive a crash).
    bool Commit(bool sync = false);

  private:
    std::string target_;
    std::string tempPath_;
    const FileSteps& steps_;
};

}  // namespace platform::fs
