// The page journal as written and read: whole journals read back as
// written; anything an operation of the archive could not have written,
// reaching outside the page store above all, is not read at all.
#include "docketeer/store/pages/page_journal.h"

#include <gtest/gtest.h>

#include <functional>

namespace docketeer::pages {
namespace {

// These paths are only text: the tests create no files under them. Directories end in "/" because
// names are appended directly.
const std::string kRoot = "/arc/Images/";
const std::string kDir = kRoot + "T/F/A/";
const std::string kPark = kDir + ".pj-{0B2F1C3E-0000-4000-8000-000000000001}.tif";

// One journal with every shape of page entry: a page renamed within its directory, one with no
// source that comes in from its parking name, one with no target that is removed, and one moved to
// another directory. The tests below spoil and check entries by index, so their order matters.
PageJournal Sample() {
    PageJournal j;
    j.state = PageJournal::State::kUndoPlace;
    j.title = "移动页面";
    j.pages = {
        {kDir + "P0000002.tif", kDir + "P0000002.tif{0B2F1C3E-0000-4000-8000-000000000002}.tif", kDir + "P0000001.tif"},
        {"", kPark, kDir + "P0000003.tif"},
        {kDir + "P0000004.jpg", kDir + ".pj-x.jpg", ""},
        {kDir + "P0000005.jpg", kRoot + "T/F/A/.pj-y.jpg", kRoot + "T/F/B/P0000001.jpg"}};
    j.bookmarks = {{kDir + "bookmark.dat", kDir + ".pj-n.new", kDir + ".pj-o.old"}};
    j.emptied = {kRoot + "T/F/C/"};
    return j;
}

TEST(PageJournal, ReadsBackAsWritten) {
    const PageJournal j = Sample();
    // The decoded value is an optional, so a refused journal fails this comparison just as an
    // altered one does.
    EXPECT_EQ(DecodeJournal(EncodeJournal(j, kRoot), kRoot, "P"), j);
    for (PageJournal::State s : {PageJournal::State::kPark, PageJournal::State::kPlace, PageJournal::State::kUndoPlace,
                                 PageJournal::State::kUndoPark}) {
        PageJournal k = j;
        k.state = s;
        EXPECT_EQ(DecodeJournal(EncodeJournal(k, kRoot), kRoot, "P"), k);
    }
}

// Each case spoils one field, and that one bad entry must make the whole journal unreadable. This
// is stricter than ReadRenumberJournal, which leaves out a bad pair and keeps the others.
TEST(PageJournal, ReadsNothingThatAnOperationCouldNotHaveWritten) {
    struct Case {
        const char* what;
        std::function<void(PageJournal&)> spoil;
    };
    // Some paths look right at first sight. The way up begins with the root's text, but from
    // /arc/Images/T/F/A/ four steps up lead to /arc/, outside the root. "Nothing to do" clears the
    // source of the entry that already has no target, so no page name is left in it.
    const Case cases[] = {
        {"a page outside the root", [](PageJournal& j) { j.pages[0].from = "/etc/P0000002.tif"; }},
        {"a way up", [](PageJournal& j) { j.pages[0].to = kDir + "../../../../P0000001.tif"; }},
        {"a page in the root itself", [](PageJournal& j) { j.pages[0].to = kRoot + "P0000001.tif"; }},
        {"a relative page", [](PageJournal& j) { j.pages[0].from = "P0000002.tif"; }},
        {"not a page", [](PageJournal& j) { j.pages[0].from = kDir + ".renumber-journal"; }},
        {"a journal as a page", [](PageJournal& j) { j.pages[1].to = kDir + ".page-journal"; }},
        {"a page of another prefix", [](PageJournal& j) { j.pages[0].to = kDir + "Q0000001.tif"; }},
        {"a parking name elsewhere", [](PageJournal& j) { j.pages[1].park = kRoot + "T/F/B/.pj-z.tif"; }},
        {"a parking name that is a page", [](PageJournal& j) { j.pages[2].park = kDir + "P0000009.jpg"; }},
        {"a page moving to a parking name", [](PageJournal& j) { j.pages[1].to = kDir + ".pj-z.tif"; }},
        {"a page moving to a renumbering name", [](PageJournal& j) { j.pages[0].to = j.pages[0].park; }},
        {"nothing to do", [](PageJournal& j) { j.pages[2].from.clear(); }},
        {"another file rewritten", [](PageJournal& j) { j.bookmarks[0].file = kDir + "P0000001.tif"; }},
        {"bookmark content elsewhere", [](PageJournal& j) { j.bookmarks[0].fresh = "/tmp/.pj-n.new"; }},
        {"the new and the kept bookmarks one file", [](PageJournal& j) { j.bookmarks[0].kept = j.bookmarks[0].fresh; }},
        {"a directory outside emptied", [](PageJournal& j) { j.emptied[0] = "/arc/"; }},
    };
    for (const Case& c : cases) {
        // A fresh sample for each case, so that a refusal can come only from the field spoiled
        // here and not from an earlier case.
        PageJournal j = Sample();
        c.spoil(j);
        EXPECT_EQ(DecodeJournal(EncodeJournal(j, kRoot), kRoot, "P"), std::nullopt) << c.what;
    }
    const std::string whole = EncodeJournal(Sample(), kRoot);
    EXPECT_EQ(DecodeJournal(whole.substr(0, whole.size() - 4), kRoot, "P"), std::nullopt) << "cut short";
    EXPECT_EQ(DecodeJournal(whole.substr(0, whole.rfind("END")), kRoot, "P"), std::nullopt)
        << "cut before the end mark, at a field's end";
    // Even one byte after a complete journal makes it unreadable; the decoder may not stop at the
    // end mark and ignore the rest.
    EXPECT_EQ(DecodeJournal(whole + "x", kRoot, "P"), std::nullopt) << "something after the end";
    std::string state = whole;
    // The state is the second field, so it starts right after the first NUL.
    state.replace(state.find('\0') + 1, 2, "3");
    EXPECT_EQ(DecodeJournal(state, kRoot, "P"), std::nullopt) << "unknown state";
    EXPECT_EQ(DecodeJournal("", kRoot, "P"), std::nullopt);
    EXPECT_EQ(DecodeJournal(whole, "relative/", "P"), std::nullopt) << "a root that is no root";
}

// A journal cut at any field's end is refused, also where what is left is
// made of whole entries: of pages alone, or with bookmarks and emptied files.
TEST(PageJournal, ReadsNoJournalCutAtAFieldsEnd) {
    // Without bookmarks and emptied directories, a cut between two page entries leaves nothing but
    // whole pages, which only the missing end can give away.
    PageJournal pagesOnly = Sample();
    pagesOnly.bookmarks.clear();
    pagesOnly.emptied.clear();
    for (const PageJournal& j : {Sample(), pagesOnly}) {
        const std::string whole = EncodeJournal(j, kRoot);
        // The uncut journal must read first; otherwise the refusals below would prove nothing
        // about the cuts.
        ASSERT_EQ(DecodeJournal(whole, kRoot, "P"), j);
        int cuts = 0;
        // Each cut keeps the NUL it ends on, so the last field left is complete. The journal's
        // final NUL has nul + 1 equal to the size, which ends the loop before the whole journal is
        // tried as a cut.
        for (size_t nul = whole.find('\0'); nul + 1 < whole.size(); nul = whole.find('\0', nul + 1)) {
            ++cuts;
            EXPECT_EQ(DecodeJournal(whole.substr(0, nul + 1), kRoot, "P"), std::nullopt)
                << "cut after field " << cuts << " of a journal of " << j.pages.size() << " pages";
        }
        // A page entry takes at least four fields, so the sample's four pages must give more than
        // 16 cuts. This shows that the loop went through the entries.
        EXPECT_GT(cuts, static_cast<int>(4 * j.pages.size()));
    }
}

// Paths are written below the root, so the journal reads under any root;
// one of older versions, with full paths, reads under its own root only.
TEST(PageJournal, NamesItsPathsBelowTheRoot) {
    const std::string bytes = EncodeJournal(Sample(), kRoot);
    EXPECT_EQ(bytes.find(kRoot), std::string::npos);
    // The root given to the decoder is put before each stored path: T/F/B/P0000001.jpg becomes
    // /mnt/disk2/arc/Images/T/F/B/P0000001.jpg.
    const std::string moved = "/mnt/disk2/arc/Images/";
    const std::optional<PageJournal> there = DecodeJournal(bytes, moved, "P");
    ASSERT_TRUE(there);
    EXPECT_EQ(there->pages[3].to, moved + "T/F/B/P0000001.jpg");
    EXPECT_EQ(there->bookmarks[0].file, moved + "T/F/A/bookmark.dat");
    EXPECT_EQ(there->emptied[0], moved + "T/F/C/");

    std::string old;
    // The older layout built by hand: format mark, state, title, then "P" followed by a page's
    // source, parking name and target, then the end mark. The empty target still gets its NUL;
    // without it END would be taken for the target.
    for (const std::string& f : {std::string("DKPJ1"), std::string("2"), std::string("删除页面"), std::string("P"),
                                 kDir + "P0000004.jpg", kDir + ".pj-x.jpg", std::string(), std::string("END")})
        old += f + '\0';
    const std::optional<PageJournal> read = DecodeJournal(old, kRoot, "P");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->pages, (std::vector<JournalPage>{{kDir + "P0000004.jpg", kDir + ".pj-x.jpg", ""}}));
    // The stored full paths lie under /arc/Images/, not under the new root, so they are refused
    // rather than moved over.
    EXPECT_EQ(DecodeJournal(old, moved, "P"), std::nullopt);
    // HiddenFilesOf gets neither root nor prefix, and returns the parking path but not the page's
    // own name.
    EXPECT_EQ(HiddenFilesOf(old), std::vector<std::string>{kDir + ".pj-x.jpg"});

    // A full path in a journal of relative ones is not read as a removal.
    PageJournal full = Sample();
    // Entry 2 has no target, so with a full parking path it resembles the older removal above,
    // except that this path lies outside the root.
    full.pages[2].park = "/elsewhere/.pj-x.jpg";
    EXPECT_EQ(DecodeJournal(EncodeJournal(full, kRoot), kRoot, "P"), std::nullopt);
}

}  // namespace
}  // namespace docketeer::pages
