// Reading a whole file. Reading is not a file step: it changes nothing a
// crash could leave half done, so it takes no FileSteps.
#pragma once

#include <string>

namespace platform::fs {

/// The bytes of the file at `path` into `out`. False, with errno set and
/// `out` untouched, when it cannot be opened or read (a folder cannot).
bool ReadFile(const std::string& path, std::string& out);

}  // namespace platform::fs
