// What the fuzzers share: a file in memory for readers that take a path, and
// the way a broken rule is reported.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {

/// The input of each run is written into it, never onto a disk.
class MemoryFile {
public:
    MemoryFile() : fd_(memfd_create("fuzz-input", MFD_CLOEXEC)) {
        if (fd_ < 0) std::abort();
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~MemoryFile() { close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    /// Replaces the content with `size` bytes.
    void Set(const uint8_t* data, size_t size) {
        if (ftruncate(fd_, 0) != 0) std::abort();
        size_t done = 0;
        while (done < size) {
            const ssize_t n = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
            if (n <= 0) std::abort();
            done += static_cast<size_t>(n);
        }
    }
    const std::string& path() const { return path_; }

private:
    int fd_;
    std::string path_;
};

/// A folder in memory for readers that find their file by name in a folder
/// and may rename it aside; emptied before each run.
class ScratchFolder {
public:
    ScratchFolder() {
        char name[] = "/dev/shm/dk-fuzz-XXXXXX";
        if (!mkdtemp(name)) std::abort();
        path_ = std::string(name) + "/";
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    /// Empties the folder and writes `size` bytes as its file `name`; answers the file's path.
    std::string Reset(const std::string& name, const uint8_t* data, size_t size) const {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(path_, ec))
            std::filesystem::remove_all(entry.path(), ec);
        const std::string file = path_ + name;
        FILE* f = std::fopen(file.c_str(), "wb");
        if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) std::abort();
        return file;
    }
    /// With the trailing slash.
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

/// Stops the run as a finding: libFuzzer saves the input that broke a rule.
[[noreturn]] inline void Broken(const char* rule) {
    fprintf(stderr, "broken rule: %s\n", rule);
    std::abort();
}

}  // namespace fuzz
