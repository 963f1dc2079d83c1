// "Bookmarks.xml" in any bytes. Rules: loading never throws (a damaged file
// is reported and replaced by the built-in document); what was loaded can be
// saved, and reads back at the next start with the same common captions.
#include <cstdint>
#include <string>

#include "docketeer/indexing/bookmarks/common_bookmarks.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::ScratchFolder folder;
    folder.Reset("Bookmarks.xml", data, size);
    docketeer::bookmarks::CommonBookmarks bookmarks(folder.path());
    bookmarks.Load();
    const auto captions = bookmarks.DefaultCaptions();
    try {
        bookmarks.Save();
    } catch (const platform::xml::XmlError&) {
        fuzz::Broken("a Bookmarks.xml that loads cannot be saved");
    }
    docketeer::bookmarks::CommonBookmarks again(folder.path());
    if (!again.Load().empty()) fuzz::Broken("a saved Bookmarks.xml does not load");
    if (again.DefaultCaptions() != captions) fuzz::Broken("a saved Bookmarks.xml reads back other captions");
    return 0;
}
