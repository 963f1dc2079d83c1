// The line ends of the bookmark file, shared by the reader and the title
// cleaning so that no stored title can ever split into two lines.
#pragma once

#include <cstddef>
#include <string_view>

namespace docketeer::bookmarks {

/// Length of the line end at `i` of UTF-8 text: 2 for CR LF, 1 for a lone CR
/// or LF, 3 for U+2028, 0 when there is none.
inline size_t LineBreakAt(std::string_view text, size_t i) {
    if (text[i] == '\r') return (i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
    if (text[i] == '\n') return 1;
    if (text.substr(i, 3) == "\xE2\x80\xA8") return 3;
    return 0;
}

}  // namespace docketeer::bookmarks
