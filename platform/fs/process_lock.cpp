#include "platform/fs/process_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace platform::fs {

int LockSteps::Flock(int fd, int op) const { return ::flock(fd, op); }

const LockSteps& SystemLockSteps() {
    static const LockSteps steps;
    return steps;
}

ProcessLock::Result ProcessLock::TryTake(const std::string& path) {
    Release();
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
        // Another account's lock file, or a read-only mount: flock needs no
        // write access, so the lock is taken on a read-only descriptor.
        const int denied = errno;
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) errno = denied;
    }
    if (fd < 0) return Result::kFailed;
    // flock, not fcntl: its lock belongs to this open file, so a second
    // holder in the same process is refused as well, and no other close of
    // the same file in this process drops it.
    int rc;
    do {
        rc = steps_.Flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return err == EWOULDBLOCK ? Result::kBusy : Result::kFailed;
    }
    fd_ = fd;
    return Result::kTaken;
}

void ProcessLock::Release() {
    if (fd_ < 0) return;
    ::close(fd_);  // closing the only descriptor frees the lock
    fd_ = -1;
}

}  // namespace platform::fs
