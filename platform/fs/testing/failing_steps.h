// A file-step seam that fails one chosen step, for tests of whole-or-nothing
// file replacement.
#pragma once

#include <cerrno>
#include <string>

#include "platform/fs/atomic_write.h"

namespace platform::fs::testing {

// Fails one step with ENOSPC; a failing write first stores half.
class FailingSteps : public FileSteps {
public:
    enum class Step { kCreate, kWrite, kSync, kClose, kRename };
    explicit FailingSteps(Step step) : step_(step) {}
    int CreateTemp(const std::string& path) const override {
        return step_ == Step::kCreate ? Fail() : FileSteps::CreateTemp(path);
    }
    ssize_t Write(int fd, const char* data, size_t size) const override {
        if (step_ != Step::kWrite) return FileSteps::Write(fd, data, size);
        if (!halfDone_) {
            halfDone_ = true;
            return FileSteps::Write(fd, data, size / 2);
        }
        return Fail();
    }
    int Sync(int fd) const override { return step_ == Step::kSync ? Fail() : FileSteps::Sync(fd); }
    int Close(int fd) const override {
        const int r = FileSteps::Close(fd);
        return step_ == Step::kClose ? Fail() : r;
    }
    int Rename(const std::string& from, const std::string& to) const override {
        return step_ == Step::kRename ? Fail() : FileSteps::Rename(from, to);
    }

private:
    static int Fail() {
        errno = ENOSPC;
        return -1;
    }
    Step step_;
    mutable bool halfDone_ = false;
};

}  // namespace platform::fs::testing
