/*
 * Replaces files by way of a temporary one: the PendingFile constructor creates it, Write appends,
 * Commit optionally syncs, then closes and renames, and the destructor unlinks what was not
 * renamed. A non-empty tempPath_ means this object still has a temporary file to remove.
 * ReplaceFile runs that sequence on bytes in memory, CopyFile on blocks read from another file.
 * Errors travel in errno too, so it is saved around cleanup calls that could change it.
 */
#include "platform/fs/atomic_write.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>

namespace platform::fs {

// O_EXCL turns a name already in use into EEXIST, which the PendingFile constructor answers by
// trying another name.
int FileSteps::CreateTemp(const std::string& path) const {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

ssize_t FileSteps::Write(int fd, const char* data, size_t size) const { return ::write(fd, data, size); }

int FileSteps::Sync(int fd) const { return ::fsync(fd); }

int FileSteps::Close(int fd) const { return ::close(fd); }

int FileSteps::Rename(const std::string& from, const std::string& to) const {
    return ::rename(from.c_str(), to.c_str());
}

int FileSteps::RenameNoReplace(const std::string& from, const std::string& to) const {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // Only errors that can mean an unsupported flag go on to the fallback; others, EEXIST among
    // them, are final.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
    // The file system does not know the flag: a link fails on an existing
    // target just the same.
    return RenameByLink(from, to);
}

int FileSteps::Unlink(const std::string& path) const { return ::unlink(path.c_str()); }

int FileSteps::RenameDirNoReplace(const std::string& from, const std::string& to) const {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
    struct stat st;
    // lstat does not follow links, so even a dangling symbolic link counts as an existing target.
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from.c_str(), to.c_str());
}

const FileSteps& SystemFileSteps() {
    static const FileSteps steps;
    return steps;
}

// The new name is made before the old one goes, so the content has a name throughout. If the old
// name cannot be removed, the new one is taken back and the first error is reported.
int RenameByLink(const std::string& from, const std::string& to) {
    if (::link(from.c_str(), to.c_str()) != 0) return -1;
    if (::unlink(from.c_str()) != 0) {
        const int e = errno;
        ::unlink(to.c_str());
        errno = e;
        return -1;
    }
    return 0;
}

namespace {

constexpr std::string_view kPendingMark = ".pending-";

// A hidden name in the target's folder (or `workDir`) that no page or file
// listing takes for one of its own: "." + target name + ".pending-" +
// pid-counter-ticks.
std::string TempName(const std::string& target, const std::string& workDir) {
    // Shared by all threads, so two of them saving the same target get different names; the pid
    // does the same between processes.
    static std::atomic<unsigned> counter{0};
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    const size_t slash = target.find_last_of('/');
    // Keeps the trailing slash; a target without one gives an empty folder, leaving the name
    // relative to the current directory. For "/a/b.tif", pid 12, counter 0 and ticks 5034567 the
    // result is "/a/.b.tif.pending-12-0-34567".
    std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    if (!workDir.empty()) dir = workDir.back() == '/' ? workDir : workDir + "/";
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    return dir + "." + base + std::string(kPendingMark) + std::to_string(::getpid()) + "-" + std::to_string(counter++) +
           "-" + std::to_string(static_cast<unsigned long long>(ticks) % 1000000);
}

}  // namespace

// Expects a name without its folder: with a path in front the first character would not be the
// dot.
bool IsPendingName(std::string_view name) {
    return name.size() > 1 && name[0] == '.' && name.find(kPendingMark) != std::string_view::npos;
}

PendingFile::PendingFile(const std::string& target, const FileSteps& steps, Open open, const std::string& workDir)
    : target_(target), steps_(steps) {
    std::string temp;
    int fd = -1;
    // Only a name collision is worth another attempt. After 100 of them errno is still EEXIST and
    // is what gets recorded.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = TempName(target, workDir);
        fd = steps_.CreateTemp(temp);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        Fail(ReplaceResult::Step::kCreate, errno);
        return;
    }
    // Set only once the file has been created, so the destructor cannot unlink a file this object
    // did not make.
    tempPath_ = temp;
    fd_ = fd;
    // A replaced file keeps its mode; a new one has 0666 less the umask from
    // the open already.
    struct stat old {};
    // The mask drops the file type bits: 0100640 becomes 0640. fchmod is not subject to the umask,
    // as the mode given to open is.
    if (::stat(target.c_str(), &old) == 0) ::fchmod(fd_, old.st_mode & 07777);
    if (open == Open::kClosed && !CloseFd()) {
        steps_.Unlink(tempPath_);
        tempPath_.clear();
    }
}

PendingFile::~PendingFile() {
    const int e = errno;  // callers report the failure that led here
    if (fd_ >= 0) steps_.Close(fd_);
    // Through the steps: a run stopped at a step leaves its temporary file
    // behind, as a killed one would.
    if (!tempPath_.empty()) steps_.Unlink(tempPath_);
    errno = e;
}

// Always returns false, so callers can record an error and return in one statement.
bool PendingFile::Fail(ReplaceResult::Step step, int err) {
    failedStep_ = step;
    error_ = err;
    errno = err;
    return false;
}

bool PendingFile::CloseFd() {
    const int fd = fd_;
    // Forgotten before the close, whatever its result, so the destructor cannot close the same
    // number again when it may belong to another file.
    fd_ = -1;
    return steps_.Close(fd) == 0 || Fail(ReplaceResult::Step::kWrite, errno);
}

bool PendingFile::Write(const char* data, size_t size) {
    if (fd_ < 0) return Fail(ReplaceResult::Step::kWrite, EBADF);
    while (size > 0) {
        const ssize_t n = steps_.Write(fd_, data, size);
        if (n < 0 && errno == EINTR) continue;
        // A write that returns 0 sets no errno, so EIO stands in; retrying it could loop forever.
        // A short write just continues: 60 of 100 bytes taken leaves 40 for the next round.
        if (n <= 0) return Fail(ReplaceResult::Step::kWrite, n < 0 ? errno : EIO);
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool PendingFile::Commit(bool sync, bool replace) {
    // Nothing to rename: creation failed or an earlier Commit succeeded. No new error is recorded.
    if (tempPath_.empty()) return false;
    if (sync) {
        int fd = fd_;
        // With kClosed the content was written through path() by someone else; fsync flushes the
        // file's data whichever descriptor wrote it.
        if (fd < 0) fd = ::open(tempPath_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return Fail(ReplaceResult::Step::kWrite, errno);
        const bool synced = steps_.Sync(fd) == 0;
        const int e = errno;
        if (fd != fd_) steps_.Close(fd);
        if (!synced) return Fail(ReplaceResult::Step::kWrite, e);
    }
    // Closing comes before the rename because a write error may surface only at close, while the
    // target is still the old file.
    if (fd_ >= 0 && !CloseFd()) return false;
    const int r = replace ? steps_.Rename(tempPath_, target_) : steps_.RenameNoReplace(tempPath_, target_);
    if (r != 0) return Fail(ReplaceResult::Step::kRename, errno);
    // The temporary name is gone; clearing it keeps the destructor from unlinking it and makes
    // ok() false.
    tempPath_.clear();
    return true;
}

ReplaceResult ReplaceFile(const std::string& path, std::string_view bytes, const FileSteps& steps) {
    PendingFile file(path, steps, PendingFile::Open::kForWriting);
    // The chain stops at the first failure, whose step and errno are copied into the result before
    // the destructor removes the temporary file.
    if (file.ok() && file.Write(bytes.data(), bytes.size()) && file.Commit(true)) return {};
    return {file.failedStep(), file.error()};
}

bool CopyFile(const std::string& from, const std::string& to, bool replace, const FileSteps& steps) {
    // Saves a pointless copy; a target made after this look is still caught by the no-replace
    // rename in Commit.
    if (!replace && ::access(to.c_str(), F_OK) == 0) {
        errno = EEXIST;
        return false;
    }
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int e = S_ISREG(st.st_mode) ? errno : EISDIR;
        ::close(in);
        errno = e;
        return false;
    }
    PendingFile file(to, steps, PendingFile::Open::kForWriting);
    // Not zero-filled: a copy never reads what it has not written.
    constexpr size_t kBufferBytes = size_t{1} << 16;
    std::unique_ptr<char[]> buf(new char[kBufferBytes]);
    bool ok = file.ok();
    int e = file.error();
    while (ok) {
        const ssize_t n = ::read(in, buf.get(), kBufferBytes);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = false;
            e = errno;
        }
        if (n <= 0) break;
        if (!file.Write(buf.get(), static_cast<size_t>(n))) {
            ok = false;
            e = file.error();
        }
    }
    ::close(in);
    // Not synced, unlike ReplaceFile: the rename is still atomic, but the copy is not forced to
    // disk.
    if (ok && !file.Commit(false, replace)) {
        ok = false;
        e = file.error();
    }
    // The destructor of file runs after this and restores errno, so the caller sees this value.
    if (!ok) errno = e;
    return ok;
}

}  // namespace platform::fs
