// A lock one process holds on a file for as long as it keeps it: the
// system frees it when the process ends, however it ends, so a killed
// holder never blocks the next start. The lock is not handed to child
// processes (a mail program started meanwhile does not keep it).
#pragma once

#include <string>

namespace platform::fs {

/// The lock's system call, behind a seam so that tests can play a file
/// system that keeps no locks.
class LockSteps {
public:
    virtual ~LockSteps() = default;
    /// flock(fd, op)
    virtual int Flock(int fd, int op) const;
};

const LockSteps& SystemLockSteps();

class ProcessLock {
public:
    enum class Result {
        kTaken,   ///< this process holds the lock now
        kBusy,    ///< another holder has it
        kFailed,  ///< no lock can be taken on the file (errno set); nothing is held
    };

    explicit ProcessLock(const LockSteps& steps = SystemLockSteps()) : steps_(steps) {}
    ~ProcessLock() { Release(); }
    ProcessLock(const ProcessLock&) = delete;
    ProcessLock& operator=(const ProcessLock&) = delete;

    /// Takes the lock of the file at `path`, made when missing, without
    /// waiting. A lock held already is released first. A file this account
    /// may not write (another account's, in a folder both may write) is
    /// locked all the same: any holder's lock refuses every other.
    Result TryTake(const std::string& path);
    bool Held() const { return fd_ >= 0; }
    void Release();

private:
    const LockSteps& steps_;
    int fd_ = -1;
};

}  // namespace platform::fs
