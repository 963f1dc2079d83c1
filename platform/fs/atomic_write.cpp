#include "platform/fs/atomic_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>

namespace platform::fs {

int FileSteps::CreateTemp(const std::string& path) const {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

ssize_t FileSteps::Write(int fd, const char* data, size_t size) const { return ::write(fd, data, size); }

int FileSteps::Sync(int fd) const { return ::fsync(fd); }

int FileSteps::Close(int fd) const { return ::close(fd); }

int FileSteps::Rename(const std::string& from, const std::string& to) const {
    return ::rename(from.c_str(), to.c_str());
}

const FileSteps& SystemFileSteps() {
    static const FileSteps steps;
    return steps;
}

namespace {

// A hidden name in the target's folder that no page or file listing takes
// for one of its own.
std::string TempName(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    const size_t slash = target.find_last_of('/');
    const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    return dir + "." + base + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
           std::to_string(static_cast<unsigned long long>(ticks) % 1000000);
}

// Opens a fresh temporary file for `target`; -1 with errno set on failure.
int CreateFor(const std::string& target, const FileSteps& steps, std::string* temp) {
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        *temp = TempName(target);
        fd = steps.CreateTemp(*temp);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return -1;
    // A replaced file keeps its mode; a new one has 0666 less the umask from
    // the open already.
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
    return fd;
}

}  // namespace

ReplaceResult ReplaceFile(const std::string& path, std::string_view bytes, const FileSteps& steps) {
    using Step = ReplaceResult::Step;
    std::string temp;
    const int fd = CreateFor(path, steps, &temp);
    if (fd < 0) return {Step::kCreate, errno};

    auto abandon = [&](Step step, int err, bool open) {
        if (open) steps.Close(fd);
        ::unlink(temp.c_str());
        return ReplaceResult{step, err};
    };
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = steps.Write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return abandon(Step::kWrite, n < 0 ? errno : EIO, true);
        done += static_cast<size_t>(n);
    }
    if (steps.Sync(fd) != 0) return abandon(Step::kWrite, errno, true);
    if (steps.Close(fd) != 0) return abandon(Step::kWrite, errno, false);
    if (steps.Rename(temp, path) != 0) return abandon(Step::kRename, errno, false);
    return {};
}

PendingFile::PendingFile(const std::string& target, const FileSteps& steps) : target_(target), steps_(steps) {
    std::string temp;
    const int fd = CreateFor(target, steps, &temp);
    if (fd < 0) return;
    if (steps_.Close(fd) != 0) {
        ::unlink(temp.c_str());
        return;
    }
    tempPath_ = temp;
}

PendingFile::~PendingFile() {
    if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
}

bool PendingFile::Commit(bool sync) {
    if (tempPath_.empty()) return false;
    if (sync) {
        const int fd = ::open(tempPath_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool synced = steps_.Sync(fd) == 0;
        steps_.Close(fd);
        if (!synced) return false;
    }
    if (steps_.Rename(tempPath_, target_) != 0) return false;
    tempPath_.clear();
    return true;
}

}  // namespace platform::fs
