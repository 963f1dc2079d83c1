// The files made in chosen folders while a test runs, by whatever code makes
// them: the file steps' own, and those a library opens by path behind them
// (an image codec's temporary file). Seen by the kernel, so nothing is missed.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <climits>
#include <map>
#include <string>
#include <vector>

namespace platform::fs::testing {

class CreatedFiles {
public:
    /// Watches each folder (not its subfolders) from now on.
    explicit CreatedFiles(const std::vector<std::string>& dirs) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        for (const std::string& dir : dirs) {
            const int wd = fd_ < 0 ? -1 : ::inotify_add_watch(fd_, dir.c_str(), IN_CREATE);
            if (wd >= 0) dirs_[wd] = dir.empty() || dir.back() == '/' ? dir : dir + "/";
        }
    }
    ~CreatedFiles() {
        if (fd_ >= 0) ::close(fd_);
    }
    CreatedFiles(const CreatedFiles&) = delete;
    CreatedFiles& operator=(const CreatedFiles&) = delete;

    /// False when a folder could not be watched.
    bool Watching(size_t dirs) const { return dirs_.size() == dirs; }

    /// The paths of the files (not folders) made since the last call, in the
    /// order they were made.
    std::vector<std::string> Take() {
        std::vector<std::string> made;
        alignas(inotify_event) char buffer[64 * (sizeof(inotify_event) + NAME_MAX + 1)];
        for (;;) {
            const ssize_t n = fd_ < 0 ? -1 : ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                const auto dir = dirs_.find(e->wd);
                if (!(e->mask & IN_ISDIR) && e->len > 0 && dir != dirs_.end()) made.push_back(dir->second + e->name);
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        return made;
    }

private:
    int fd_;
    std::map<int, std::string> dirs_;
};

}  // namespace platform::fs::testing
