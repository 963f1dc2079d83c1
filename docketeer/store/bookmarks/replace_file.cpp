#include "docketeer/store/bookmarks/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace docketeer::bookmarks {

int FileSteps::CreateTemp(const std::string& path) const {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

ssize_t FileSteps::Write(int fd, const char* data, size_t size) const {
    return ::write(fd, data, size);
}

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

std::string Failure(const char* what, const std::filesystem::path& path, int err) {
    return std::string("cannot ") + what + " \"" + path.string() + "\": " + std::strerror(err);
}

// A hidden name in the target's folder (so the rename stays on one file
// system) that no page listing takes for a page.
std::string TempName(const std::filesystem::path& path) {
    static std::atomic<unsigned> counter{0};
    auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    std::filesystem::path dir = path.parent_path();
    std::string name = "." + path.filename().string() + ".tmp" + std::to_string(::getpid()) + "-" +
                       std::to_string(counter++) + "-" +
                       std::to_string(static_cast<unsigned long long>(ticks) % 1000000);
    return (dir.empty() ? std::filesystem::path(name) : dir / name).string();
}

}  // namespace

std::string ReplaceFileContent(const std::filesystem::path& path, std::string_view bytes,
                               const FileSteps& steps) {
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = TempName(path);
        fd = steps.CreateTemp(temp);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return Failure("create a temporary file for", path, errno);

    struct stat old {};
    if (::stat(path.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);

    auto abandon = [&](const char* what, int err, bool open) {
        if (open) steps.Close(fd);
        ::unlink(temp.c_str());
        return Failure(what, path, err);
    };
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = steps.Write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return abandon("write", n < 0 ? errno : EIO, true);
        done += static_cast<size_t>(n);
    }
    if (steps.Sync(fd) != 0) return abandon("write", errno, true);
    if (steps.Close(fd) != 0) return abandon("write", errno, false);
    if (steps.Rename(temp, path.string()) != 0) return abandon("replace", errno, false);
    return {};
}

}  // namespace docketeer::bookmarks
