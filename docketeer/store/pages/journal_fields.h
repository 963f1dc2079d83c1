// The journals' common layout: fields each ended by a NUL byte.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace docketeer::pages {

/// The NUL-ended fields of `bytes`; bytes after the last NUL (a field cut
/// short) are left out.
inline std::vector<std::string> NulFields(std::string_view bytes) {
    std::vector<std::string> fields;
    size_t pos = 0;
    for (size_t nul; (nul = bytes.find('\0', pos)) != std::string_view::npos; pos = nul + 1)
        fields.emplace_back(bytes.substr(pos, nul - pos));
    return fields;
}

/// True when the names of `path` from byte `pos` on are all real ones: none
/// empty, "." or "..", so a path read back from a journal cannot climb out of
/// where it is checked to lie.
inline bool RealNamesFrom(std::string_view path, size_t pos) {
    for (;;) {
        const size_t slash = path.find('/', pos);
        const std::string_view part = path.substr(pos, slash == std::string_view::npos ? path.npos : slash - pos);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string_view::npos) return true;
        pos = slash + 1;
    }
}

}  // namespace docketeer::pages
