// Replacing a file's content so that it is either all old or all new.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/fs/atomic_write.h"

namespace docketeer::bookmarks {

/// The system calls of a file replacement (tests make single steps fail).
using FileSteps = platform::fs::FileSteps;
using platform::fs::SystemFileSteps;

/// Writes `bytes` to a temporary file in the same folder, flushes it to disk
/// and renames it over `path`. On failure the temporary file is removed, the
/// old file stays untouched, and the result is the operator message (empty
/// on success). A new file gets the usual permissions (0666 less the umask);
/// a replaced file keeps its own.
std::string ReplaceFileContent(const std::filesystem::path& path, std::string_view bytes,
                               const FileSteps& steps = SystemFileSteps());

}  // namespace docketeer::bookmarks
