// File-step seams for tests: one that fails a chosen kind of step, and one
// that stops at the n-th step of any kind as a killed process would.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/fs/atomic_write.h"

namespace platform::fs::testing {

// Fails one kind of step with ENOSPC; a failing write first stores half.
// Heal() lets every step through again, as a disk given room.
class FailingSteps : public FileSteps {
public:
    enum class Step { kCreate, kWrite, kSync, kClose, kRename, kUnlink };
    explicit FailingSteps(Step step) : step_(step) {}
    void Heal() { healed_ = true; }
    int CreateTemp(const std::string& path) const override {
        return Fails(Step::kCreate) ? Fail() : FileSteps::CreateTemp(path);
    }
    ssize_t Write(int fd, const char* data, size_t size) const override {
        if (!Fails(Step::kWrite)) return FileSteps::Write(fd, data, size);
        // Pages may be written on worker threads: only the first write halves.
        if (!halfDone_.exchange(true)) return FileSteps::Write(fd, data, size / 2);
        return Fail();
    }
    int Sync(int fd) const override { return Fails(Step::kSync) ? Fail() : FileSteps::Sync(fd); }
    int Close(int fd) const override {
        const int r = FileSteps::Close(fd);
        return Fails(Step::kClose) ? Fail() : r;
    }
    int Rename(const std::string& from, const std::string& to) const override {
        return Fails(Step::kRename) ? Fail() : FileSteps::Rename(from, to);
    }
    int RenameNoReplace(const std::string& from, const std::string& to) const override {
        return Fails(Step::kRename) ? Fail() : FileSteps::RenameNoReplace(from, to);
    }
    int Unlink(const std::string& path) const override {
        return Fails(Step::kUnlink) ? Fail() : FileSteps::Unlink(path);
    }
    int RenameDirNoReplace(const std::string& from, const std::string& to) const override {
        return Fails(Step::kRename) ? Fail() : FileSteps::RenameDirNoReplace(from, to);
    }

private:
    bool Fails(Step step) const { return step_ == step && !healed_; }
    static int Fail() {
        errno = ENOSPC;
        return -1;
    }
    Step step_;
    std::atomic<bool> healed_ = false;
    mutable std::atomic<bool> halfDone_ = false;
};

// Counts every step that changes the disk (creates, writes, syncs, closes,
// renames, unlinks) and fails the ones listed in failAt (1, 2, ...) or every
// one from deadFrom on: a process killed just before that step. Closes still
// release the descriptor when they fail. Syncs reach no disk: a stop here is
// a killed process, not a power cut, and thousands of runs stay fast.
// Steps may come from several threads at once (pages encoded on workers);
// each is counted and logged whole.
class CountingSteps : public FileSteps {
public:
    std::vector<int> failAt;
    int deadFrom = 0;  ///< 0: never
    mutable int steps = 0;
    mutable std::vector<std::string> log;

    bool Dead() const { return deadFrom > 0 && steps >= deadFrom; }

    /// The files created through these steps whose paths begin with `under`,
    /// in the order they were made.
    std::vector<std::string> Created(const std::string& under = {}) const {
        const std::string step = "create " + under;
        std::vector<std::string> made;
        std::lock_guard<std::mutex> g(m_);
        for (const std::string& s : log)
            if (s.rfind(step, 0) == 0) made.push_back(s.substr(7));
        return made;
    }

    int CreateTemp(const std::string& path) const override {
        return Step("create " + path) ? FileSteps::CreateTemp(path) : Fail();
    }
    ssize_t Write(int fd, const char* data, size_t size) const override {
        return Step("write") ? FileSteps::Write(fd, data, size) : Fail();
    }
    int Sync(int) const override { return Step("sync") ? 0 : Fail(); }
    int Close(int fd) const override {
        const int r = FileSteps::Close(fd);
        return Step("close") ? r : Fail();
    }
    int Rename(const std::string& from, const std::string& to) const override {
        return Step("replace " + from + " -> " + to) ? FileSteps::Rename(from, to) : Fail();
    }
    int RenameNoReplace(const std::string& from, const std::string& to) const override {
        return Step("rename " + from + " -> " + to) ? FileSteps::RenameNoReplace(from, to) : Fail();
    }
    int Unlink(const std::string& path) const override {
        return Step("unlink " + path) ? FileSteps::Unlink(path) : Fail();
    }
    int RenameDirNoReplace(const std::string& from, const std::string& to) const override {
        return Step("rename dir " + from + " -> " + to) ? FileSteps::RenameDirNoReplace(from, to) : Fail();
    }

private:
    bool Step(const std::string& what) const {
        std::lock_guard<std::mutex> g(m_);
        ++steps;
        log.push_back(what);
        for (int n : failAt)
            if (n == steps) return false;
        return !Dead();
    }
    mutable std::mutex m_;
    static int Fail() {
        errno = EIO;
        return -1;
    }
};

// A disk that is full under one folder only: writes to files created there
// fail with ENOSPC after storing nothing, everywhere else they go through.
// That holds for a writer that opens such a file again by its path (an image
// codec writing a caller's work file): the name leads to /dev/full, and the
// descriptor handed back is an anonymous file's, so nothing done to it (a
// change of mode) reaches the device.
class FullUnder : public FileSteps {
public:
    explicit FullUnder(std::string dir) : dir_(std::move(dir)) {}
    int CreateTemp(const std::string& path) const override {
        if (path.rfind(dir_, 0) != 0) return FileSteps::CreateTemp(path);
        if (::symlink("/dev/full", path.c_str()) != 0) return -1;  // EEXIST as the exclusive open
        const int fd = ::memfd_create("full", MFD_CLOEXEC);
        if (fd < 0) {
            const int e = errno;
            ::unlink(path.c_str());
            errno = e;
            return -1;
        }
        std::lock_guard<std::mutex> g(m_);
        full_.insert(fd);
        return fd;
    }
    ssize_t Write(int fd, const char* data, size_t size) const override {
        {
            std::lock_guard<std::mutex> g(m_);
            if (full_.count(fd)) {
                errno = ENOSPC;
                return -1;
            }
        }
        return FileSteps::Write(fd, data, size);
    }
    int Close(int fd) const override {
        {
            std::lock_guard<std::mutex> g(m_);
            full_.erase(fd);
        }
        return FileSteps::Close(fd);
    }

private:
    std::string dir_;
    mutable std::mutex m_;
    mutable std::set<int> full_;
};

}  // namespace platform::fs::testing
