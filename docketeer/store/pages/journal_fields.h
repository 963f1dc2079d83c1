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

}  // namespace docketeer::pages
