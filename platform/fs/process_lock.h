// A lock one process holds on a file for as long as it keeps it: the
// system frees it when the process ends, however it ends, so a killed
// holder never blocks the next start. The lock is not handed to child
// processes (a mail program started meanwhile does not keep it).
#pragma once

#include <string>

namespace platform::fs {

class ProcessLock {
public:
    enum class Result {
        kTaken,   ///< this process holds the lock now
        kBusy,    ///< another holder has it
        kFailed,  ///< the file cannot be opened (errno set); nothing is held
    };

    ProcessLock() = default;
    ~ProcessLock() { Release(); }
    ProcessLock(const ProcessLock&) = delete;
    ProcessLock& operator=(const ProcessLock&) = delete;

    /// Takes the lock of the file at `path`, made when missing, without
    /// waiting. A lock held already is released first.
    Result TryTake(const std::string& path);
    bool Held() const { return fd_ >= 0; }
    void Release();

private:
    int fd_ = -1;
};

}  // namespace platform::fs
