// "bookmark.dat" in any bytes. Rules: reading never fails; what was read can
// always be written (no text that no encoding can hold survives the reader);
// writing and reading again gives the same tree.
#include <cstdint>
#include <string>
#include <string_view>

#include "docketeer/store/bookmarks/tree_strings.h"
#include "fuzz/fuzz_support.h"

namespace {

using docketeer::bookmarks::BookmarkNode;
using docketeer::bookmarks::BookmarkTree;
using docketeer::bookmarks::TMyTntTreeStrings;

void DumpInto(const BookmarkNode* node, int depth, std::string& out) {
    out += std::to_string(depth) + '\x01' + node->Title() + '\x01' + node->Target() + '\x02';
    for (int i = 0; i < node->ChildCount(); ++i) DumpInto(node->Child(i), depth + 1, out);
}

std::string Dump(const BookmarkTree& tree) {
    std::string out;
    for (int i = 0; i < tree.TopLevelCount(); ++i) DumpInto(tree.TopLevel(i), 0, out);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMyTntTreeStrings read;
    read.SetFileBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    BookmarkTree tree;
    std::vector<std::string> targets;
    read.BuildTree(tree, &targets);

    TMyTntTreeStrings written;
    written.AssignTree(tree);
    std::string bytes;
    try {
        bytes = written.FileBytes();
    } catch (const docketeer::bookmarks::BookmarkFileError&) {
        fuzz::Broken("a bookmark file that loads cannot be saved");
    }
    TMyTntTreeStrings reread;
    reread.SetFileBytes(bytes);
    BookmarkTree back;
    reread.BuildTree(back);
    if (Dump(back) != Dump(tree)) fuzz::Broken("a saved bookmark tree reads back differently");
    return 0;
}
