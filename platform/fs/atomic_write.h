// Changing files so that each is either all old or all new: content goes to a
// hidden temporary file in the target's folder (one file system, so the
// rename is atomic) and is renamed onto the target only when complete. Every
// step that changes the disk goes through one seam, FileSteps, so that tests
// can make any single step fail or stop a run at any step as a kill would.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace platform::fs {

/// The system calls that change files. Each returns what the system call
/// returns (-1 with errno set on failure). Reading is not a step: it changes
/// nothing a crash could leave half done.
class FileSteps {
public:
    virtual ~FileSteps() = default;
    /// open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666)
    virtual int CreateTemp(const std::string& path) const;
    virtual ssize_t Write(int fd, const char* data, size_t size) const;
    virtual int Sync(int fd) const;
    virtual int Close(int fd) const;
    /// Renames and replaces `to`.
    virtual int Rename(const std::string& from, const std::string& to) const;
    /// Renames and never replaces (EEXIST): a file that has not moved yet may
    /// hold the target name. Where the file system refuses the no-replace
    /// flag, a hard link and an unlink do the same; never a plain rename.
    virtual int RenameNoReplace(const std::string& from, const std::string& to) const;
    virtual int Unlink(const std::string& path) const;
    /// Renames a directory and never replaces (EEXIST). Directories cannot be
    /// hard-linked: where the flag is refused, an existing target is refused
    /// by a look first.
    virtual int RenameDirNoReplace(const std::string& from, const std::string& to) const;
};

const FileSteps& SystemFileSteps();

/// The no-replace rename of file systems without the flag: a hard link to
/// the new name (which fails when it exists), then the old name unlinked.
int RenameByLink(const std::string& from, const std::string& to);

/// True for the names PendingFile gives its temporary files: a run killed
/// before its rename leaves such a file, which recovery may remove.
bool IsPendingName(std::string_view bareName);

/// Which step of a replacement failed, and why.
struct ReplaceResult {
    enum class Step { kNone, kCreate, kWrite, kRename };
    Step failed = Step::kNone;
    int error = 0;  // errno of the failed step
    explicit operator bool() const { return failed == Step::kNone; }
};

/// A temporary file beside `target`, renamed onto the target by Commit and
/// removed otherwise. The one way this code base writes a file whole or not
/// at all: ReplaceFile and CopyFile are built on it, and writers that can
/// only write to a path of their own (image codecs) use path().
/// A new file gets the usual permissions (0666 less the umask); a replaced
/// file keeps its own.
class PendingFile {
public:
    enum class Open { kClosed, kForWriting };
    /// With `workDir` (a folder of the caller's) the temporary file is made
    /// there instead of beside the target, so that a run killed before
    /// Commit leaves nothing beside it; Commit then fails with EXDEV where
    /// the two lie on different file systems.
    explicit PendingFile(const std::string& target, const FileSteps& steps = SystemFileSteps(),
                         Open open = Open::kClosed, const std::string& workDir = {});
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    bool ok() const { return !tempPath_.empty(); }
    const std::string& path() const { return tempPath_; }
    /// errno of the step that failed last (0 when none did).
    int error() const { return error_; }
    /// Appends to the temporary file (opened kForWriting); false on a failed
    /// or short write.
    bool Write(const char* data, size_t size);
    /// Renames the written temporary file onto the target. With `sync` the
    /// file is flushed to disk first (for content that must survive a crash).
    /// With `replace` off an existing target (or one made meanwhile) is kept
    /// and the commit fails with EEXIST.
    bool Commit(bool sync = false, bool replace = true);
    /// Which step a failed Commit or Write stopped at.
    ReplaceResult::Step failedStep() const { return failedStep_; }

private:
    bool Fail(ReplaceResult::Step step, int err);
    bool CloseFd();

    std::string target_;
    std::string tempPath_;
    const FileSteps& steps_;
    int fd_ = -1;
    int error_ = 0;
    ReplaceResult::Step failedStep_ = ReplaceResult::Step::kNone;
};

/// Writes `bytes` to a temporary file beside `path`, flushes it to disk and
/// renames it over `path`. On failure the temporary file is removed and the
/// old file stays untouched.
ReplaceResult ReplaceFile(const std::string& path, std::string_view bytes, const FileSteps& steps = SystemFileSteps());

/// Copies `from` to `to` through a temporary file beside the target, so the
/// target is never seen half-written. With `replace` off an existing target
/// (or one made meanwhile) is kept and the copy fails with EEXIST. False with
/// errno set on failure; no temporary file is left.
bool CopyFile(const std::string& from, const std::string& to, bool replace, const FileSteps& steps = SystemFileSteps());

}  // namespace platform::fs
