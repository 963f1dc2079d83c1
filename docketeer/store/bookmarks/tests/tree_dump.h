// Test helper: a bookmark tree as one line, "A=P0000001 >B= C=" (">" per level).
#pragma once

#include <string>

#include "docketeer/store/bookmarks/bookmark_tree.h"

namespace docketeer::bookmarks::testing {

inline void DumpInto(const BookmarkNode* node, int depth, std::string& out) {
    if (!out.empty()) out += ' ';
    out += std::string(depth, '>') + node->Title() + "=" + node->Target();
    for (int i = 0; i < node->ChildCount(); ++i) DumpInto(node->Child(i), depth + 1, out);
}

inline std::string Dump(const BookmarkTree& tree) {
    std::string out;
    for (int i = 0; i < tree.TopLevelCount(); ++i) DumpInto(tree.TopLevel(i), 0, out);
    return out;
}

}  // namespace docketeer::bookmarks::testing
