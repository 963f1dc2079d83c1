#include "docketeer/store/pages/page_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "docketeer/store/pages/page_names.h"

namespace docketeer::pages {

namespace {

FileSystem& RealFiles() {
    static FileSystem fs;
    return fs;
}

FileSystem* g_files = nullptr;

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Copies the bytes of `from` into a new file `temp`; false (temp removed)
// on any failure.
bool CopyToNewFile(const std::string& from, const std::string& temp) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        int e = S_ISREG(st.st_mode) ? errno : EISDIR;
        ::close(in);
        errno = e;
        return false;
    }
    int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) {
        int e = errno;
        ::close(in);
        errno = e;
        return false;
    }
    // Not zero-filled: a copy never reads what it has not written.
    constexpr size_t kBufferBytes = size_t{1} << 16;
    std::unique_ptr<char[]> buf(new char[kBufferBytes]);
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(in, buf.get(), kBufferBytes);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;
        if (!WriteAll(out, buf.get(), static_cast<size_t>(n))) {
            ok = false;
            break;
        }
    }
    int e = errno;
    if (::close(out) != 0 && ok) {
        ok = false;
        e = errno;
    }
    ::close(in);
    if (!ok) {
        ::unlink(temp.c_str());
        errno = e;
    }
    return ok;
}

bool IsDotName(const char* name) { return name[0] == '.'; }

}  // namespace

bool FileSystem::RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
    // The file system does not know the flag: a link fails on an existing
    // target just the same.
    return RenameByLink(from, to);
}

bool RenameByLink(const std::string& from, const std::string& to) {
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    if (::unlink(from.c_str()) != 0) {
        int e = errno;
        ::unlink(to.c_str());
        errno = e;
        return false;
    }
    return true;
}

bool FileSystem::RenameReplace(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool FileSystem::Unlink(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool FileSystem::CopyFile(const std::string& from, const std::string& to, bool replace) {
    if (!replace && FileExists(to)) {
        errno = EEXIST;
        return false;
    }
    std::string temp = DirectoryOf(to) + ".copy" + NewGuidText() + ".tmp";
    if (!CopyToNewFile(from, temp)) return false;
    bool ok = replace ? ::rename(temp.c_str(), to.c_str()) == 0 : RenameNoReplace(temp, to);
    if (!ok) {
        int e = errno;
        ::unlink(temp.c_str());
        errno = e;
    }
    return ok;
}

FileSystem& Files() { return g_files ? *g_files : RealFiles(); }

ScopedFileSystem::ScopedFileSystem(FileSystem& fs) : previous_(g_files) { g_files = &fs; }
ScopedFileSystem::~ScopedFileSystem() { g_files = previous_; }

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> CollectPages(const std::string& dir, const std::string& prefix) {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = ::readdir(d)) {
        if (IsDotName(e->d_name) || !IsPageFileName(e->d_name, prefix)) continue;
        bool regular = e->d_type == DT_REG;
        if (e->d_type == DT_UNKNOWN) {
            struct stat st {};
            regular = ::lstat((dir + e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
        }
        if (regular) names.emplace_back(e->d_name);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end(), PageNameLess());
    return names;
}

int64_t FileSizeOf(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    int64_t size = ::fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
    ::close(fd);
    return size;
}

void ListFiles(const std::string& mask, int attributes, std::vector<std::string>& list) {
    std::string dir = DirectoryOf(mask);
    std::string pattern = FileNameOf(mask);
    if (pattern == "*.*") pattern = "*";
    if (DIR* d = ::opendir(dir.empty() ? "." : dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            if (IsDotName(e->d_name) || ::fnmatch(pattern.c_str(), e->d_name, FNM_CASEFOLD) != 0) continue;
            struct stat st {};
            if (::stat((dir + e->d_name).c_str(), &st) != 0) continue;
            if (S_ISDIR(st.st_mode) ? (attributes & kListDirectories) != 0 : S_ISREG(st.st_mode))
                list.emplace_back(e->d_name);
        }
        ::closedir(d);
    }
    std::sort(list.begin(), list.end(), PageNameLess());
    list.erase(std::unique(list.begin(), list.end()), list.end());
}

bool DeleteFolderContents(const std::string& folder) {
    std::string dir = folder;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    DIR* d = ::opendir(dir.c_str());
    if (!d) return false;
    std::vector<std::pair<std::string, bool>> entries;
    while (dirent* e = ::readdir(d)) {
        if (IsDotName(e->d_name)) continue;
        struct stat st {};
        if (::lstat((dir + e->d_name).c_str(), &st) != 0) continue;
        entries.emplace_back(e->d_name, S_ISDIR(st.st_mode));
    }
    ::closedir(d);
    bool ok = true;
    for (const auto& [name, isDir] : entries) {
        std::string path = dir + name;
        if (isDir) {
            ok = DeleteFolderContents(path) && ok;
            ok = ::rmdir(path.c_str()) == 0 && ok;
        } else {
            ok = ::unlink(path.c_str()) == 0 && ok;
        }
    }
    return ok;
}

}  // namespace docketeer::pages
