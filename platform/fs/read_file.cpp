/*
 * Reads a file in 64 KiB blocks until end of file, into a local string that reaches the caller
 * only on success.
 */
#include "platform/fs/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform::fs {

bool ReadFile(const std::string& path, std::string& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string bytes;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    // A folder opens like a file; reading it is the failure, not an empty file.
    if (ok && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        ok = false;
    }
    // The size is only a hint: reading goes on until read returns 0, so a file that grew or
    // reports size 0 is still read to its end.
    if (ok && st.st_size > 0) bytes.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    while (ok) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            // An interrupted read leaves ok set and is tried again.
            if (errno != EINTR) ok = false;
            continue;
        }
        bytes.append(buf, static_cast<size_t>(n));
    }
    const int err = errno;
    ::close(fd);
    if (!ok) {
        errno = err;
        return false;
    }
    out = std::move(bytes);
    return true;
}

}  // namespace platform::fs
