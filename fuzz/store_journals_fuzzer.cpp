// The journals of page operations in any bytes: the page journal, the move
// journal and the renumbering journal. Rules: reading never fails; a page
// journal read names only paths below the images root and writes back to
// the same journal; a move journal gives only moves within the images root;
// a renumbering journal gives only pages.
#include <cstdint>
#include <string>
#include <string_view>

#include "docketeer/store/pages/move_journal.h"
#include "docketeer/store/pages/page_journal.h"
#include "docketeer/store/pages/page_names.h"
#include "docketeer/store/pages/renumber.h"
#include "fuzz/fuzz_support.h"

namespace {

const std::string kRoot = "/arc/Images/";

bool Below(const std::string& path) {
    return path.compare(0, kRoot.size(), kRoot) == 0 && path.find("/../") == std::string::npos &&
           path.find("/./") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace docketeer::pages;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto j = DecodeJournal(bytes, kRoot, "P")) {
        for (const JournalPage& p : j->pages)
            for (const std::string* path : {&p.from, &p.park, &p.to})
                if (!path->empty() && !Below(*path)) fuzz::Broken("a page journal reaches outside the images root");
        for (const JournalBookmarks& b : j->bookmarks)
            if (!Below(b.file) || !Below(b.fresh) || !Below(b.kept))
                fuzz::Broken("a page journal rewrites a file outside the images root");
        for (const std::string& d : j->emptied)
            if (!Below(d)) fuzz::Broken("a page journal empties a folder outside the images root");
        for (const std::string& hidden : HiddenFilesOf(bytes))
            if (!IsJournalFileName(FileNameOf(hidden)) && !IsRenumberTempName(FileNameOf(hidden)))
                fuzz::Broken("a page journal keeps a file that is not hidden");
        if (DecodeJournal(EncodeJournal(*j, kRoot), kRoot, "P") != j)
            fuzz::Broken("a page journal writes back differently");
    }
    for (const auto& [from, to] : ReadRenumberJournal(bytes))
        if (!IsPageFileName(from, "") || !IsPageFileName(to, "") || from.front() == '.' || to.front() == '.')
            fuzz::Broken("a renumbering journal names something that is not a page");
    static fuzz::MemoryFile file;
    file.Set(data, size);
    for (const PageMove& m : ReadMoveJournal(file.path(), kRoot))
        if (!Below(m.from) || !Below(m.to)) fuzz::Broken("a move journal reaches outside the images root");
    return 0;
}
