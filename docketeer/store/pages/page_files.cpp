/*
 * Lists, measures and empties folders with direct POSIX calls. Both listings read a directory in
 * whatever order the system gives, filter the names and only then sort them into page order.
 * Whether a symbolic link is followed differs from function to function and decides what each one
 * counts as a file.
 */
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

bool IsDotName(const char* name) { return name[0] == '.'; }

}  // namespace

bool FileExists(const std::string& path) {
    struct stat st {};
    // lstat looks at the name itself, so a link whose target is gone still counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

bool FileWritable(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || ::access(path.c_str(), W_OK) != 0) return false;
    // For root, access() grants writing whatever the mode bits say, so a file of mode 0444 is
    // caught only here. No call has failed at this point, which is why errno is set by hand.
    if ((st.st_mode & 0222) != 0) return true;
    errno = EACCES;
    return false;
}

std::vector<std::string> CollectPages(const std::string& dir, const std::string& prefix) {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = ::readdir(d)) {
        if (IsDotName(e->d_name) || !IsPageFileName(e->d_name, prefix)) continue;
        bool regular = e->d_type == DT_REG;
        // Some file systems do not report a type in the directory entry. lstat then decides, and
        // links stay out just as they do with DT_LNK.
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
            // stat follows links, so a link to a regular file is listed here, unlike in
            // CollectPages.
            if (::stat((dir + e->d_name).c_str(), &st) != 0) continue;
            if (S_ISDIR(st.st_mode) ? (attributes & kListDirectories) != 0 : S_ISREG(st.st_mode))
                list.emplace_back(e->d_name);
        }
        ::closedir(d);
    }
    std::sort(list.begin(), list.end(), PageNameLess());
    // unique drops only neighbouring duplicates, so the sort has to come first.
    list.erase(std::unique(list.begin(), list.end()), list.end());
}

bool DeleteFolderContents(const std::string& folder) {
    std::string dir = folder;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    DIR* d = ::opendir(dir.c_str());
    if (!d) return false;
    // The entries are gathered before anything is deleted, so the directory does not change while
    // it is read, and its handle is closed before the recursion goes deeper.
    std::vector<std::pair<std::string, bool>> entries;
    while (dirent* e = ::readdir(d)) {
        if (IsDotName(e->d_name)) continue;
        struct stat st {};
        // With lstat a link to a folder counts as a file: the link is removed and the folder
        // behind it is not entered.
        if (::lstat((dir + e->d_name).c_str(), &st) != 0) continue;
        entries.emplace_back(e->d_name, S_ISDIR(st.st_mode));
    }
    ::closedir(d);
    bool ok = true;
    for (const auto& [name, isDir] : entries) {
        std::string path = dir + name;
        if (isDir) {
            // The call stands left of && so that it still runs after an earlier failure.
            ok = DeleteFolderContents(path) && ok;
            // rmdir takes only empty folders, so a sub-folder that holds dot entries stays and the
            // result is false.
            ok = ::rmdir(path.c_str()) == 0 && ok;
        } else {
            ok = ::unlink(path.c_str()) == 0 && ok;
        }
    }
    return ok;
}

}  // namespace docketeer::pages
