/*
 * Writes a page operation as NUL-ended fields and reads it back under strict checks. The fields
 * are a magic, the state, the title, then entries led by "P", "B" or "E", and an end mark.
 * Encoding cuts the images root from the paths; decoding puts the present root in front and tests
 * each entry as it is read. One bad entry refuses the whole journal, since following only part of
 * an operation could leave pages between their names. HiddenFilesOf needs no valid journal and
 * works on the bare fields.
 */
#include "docketeer/store/pages/page_journal.h"

#include "docketeer/store/pages/journal_fields.h"
#include "docketeer/store/pages/page_names.h"

namespace docketeer::pages {

namespace {

constexpr std::string_view kMagic = "DKPJ2";
// Journals that named every path in full.
constexpr std::string_view kFullMagic = "DKPJ1";
constexpr std::string_view kEnd = "END";

// A full path through real names only.
bool IsPlainFull(std::string_view path) {
    // A closing slash is refused here, so callers cut it from a directory before they ask.
    if (path.size() < 2 || path.front() != '/' || path.back() == '/') return false;
    size_t pos = 1;
    for (;;) {
        const size_t slash = path.find('/', pos);
        const std::string_view part = path.substr(pos, slash == std::string_view::npos ? slash : slash - pos);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string_view::npos) return true;
        pos = slash + 1;
    }
}

// A plain path of a file in a directory below the root (not the root's own files).
bool IsBelow(const std::string& path, const std::string& root) {
    // The search for a slash starts behind the root: with root "/a/img/" the path
    // "/a/img/0001/p.tif" passes and "/a/img/p.tif" does not.
    return IsPlainFull(path) && path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
           path.find('/', root.size()) != std::string::npos;
}

bool IsPagePath(const std::string& path, const std::string& root, const std::string& prefix) {
    const std::string name = FileNameOf(path);
    // IsBelow has to come first: it refuses a path ending in "/", so the name is not empty when
    // front() reads it.
    return IsBelow(path, root) && name.front() != '.' && IsPageFileName(name, prefix);
}

bool IsBeside(const std::string& hidden, const std::string& of, const std::string& root) {
    return IsBelow(hidden, root) && DirectoryOf(hidden) == DirectoryOf(of) && IsJournalFileName(FileNameOf(hidden));
}

bool ValidPage(const JournalPage& p, const std::string& root, const std::string& prefix) {
    // An entry with neither a source nor a target would describe no page.
    if (p.from.empty() && p.to.empty()) return false;
    if (!p.from.empty() && !IsPagePath(p.from, root, prefix)) return false;
    // A page may come from a name an older renumbering left, never go to one.
    if (!p.to.empty() && (!IsPagePath(p.to, root, prefix) || IsRenumberTempName(FileNameOf(p.to)))) return false;
    // A page that exists already parks in the folder it comes from, even when it moves to another
    // one; a new page is made ready in the folder it goes to.
    const std::string& beside = p.from.empty() ? p.to : p.from;
    if (IsBeside(p.park, beside, root)) return true;
    // A page that keeps its folder parks under its renumbering name.
    return !p.from.empty() && IsBelow(p.park, root) && DirectoryOf(p.park) == DirectoryOf(p.from) &&
           IsRenumberTempName(FileNameOf(p.park)) && IsPageFileName(FileNameOf(p.park), prefix);
}

bool ValidBookmarks(const JournalBookmarks& b, const std::string& root) {
    // The new content and the copy of the old one need two names, or one would overwrite the
    // other.
    return IsBelow(b.file, root) && FileNameOf(b.file) == "bookmark.dat" && IsBeside(b.fresh, b.file, root) &&
           IsBeside(b.kept, b.file, root) && b.fresh != b.kept;
}

}  // namespace

bool IsJournalFileName(std::string_view bareName) {
    const std::string_view prefix = kJournalFilePrefix;
    // The prefix alone is not enough: ".pj-" is refused, ".pj-1" passes.
    return bareName.size() > prefix.size() && bareName.substr(0, prefix.size()) == prefix &&
           bareName.find('/') == std::string_view::npos;
}

std::string EncodeJournal(const PageJournal& j, const std::string& imagesRoot) {
    std::string out;
    auto put = [&out](std::string_view token) {
        out += token;
        out += '\0';
    };
    // Below the root: the journal still holds when the archive is opened
    // under another path. A path elsewhere is written whole, and not read.
    auto path = [&](const std::string& p) {
        // With root "/a/img/" the path "/a/img/0001/p.tif" is written as "0001/p.tif". An empty
        // path does not match the root and stays an empty field, which keeps its meaning of no
        // source or no target.
        put(p.compare(0, imagesRoot.size(), imagesRoot) == 0 ? std::string_view(p).substr(imagesRoot.size())
                                                             : std::string_view(p));
    };
    put(kMagic);
    // The state is stored as the number of its enum value, such as "-2" for kUndoPlace, and
    // DecodeJournal compares that text. Changing the enum values would make existing journals
    // unreadable or give them another meaning.
    put(std::to_string(static_cast<int>(j.state)));
    put(j.title);
    for (const JournalPage& p : j.pages) {
        put("P");
        // DecodeJournal fills the struct by position, so the order from, park, to must stay the
        // same on both sides.
        path(p.from);
        path(p.park);
        path(p.to);
    }
    for (const JournalBookmarks& b : j.bookmarks) {
        put("B");
        path(b.file);
        path(b.fresh);
        path(b.kept);
    }
    for (const std::string& d : j.emptied) {
        put("E");
        path(d);
    }
    put(kEnd);
    return out;
}

std::optional<PageJournal> DecodeJournal(std::string_view bytes, const std::string& imagesRoot,
                                         const std::string& prefix) {
    // The root must end in "/" because it is joined to relative paths as it stands.
    if (imagesRoot.empty() || imagesRoot.back() != '/' || !IsPlainFull(imagesRoot.substr(0, imagesRoot.size() - 1)))
        return std::nullopt;
    // The smallest whole journal has four fields: magic, state, title and end mark.
    const std::vector<std::string> t = NulFields(bytes);
    // Whole: magic first, the end mark last, nothing after it.
    if (bytes.empty() || bytes.back() != '\0' || t.size() < 4 || (t.front() != kMagic && t.front() != kFullMagic) ||
        t.back() != kEnd)
        return std::nullopt;
    // Paths below the root; an older journal's are full ones, followed
    // only where they lie below this root.
    const bool full = t.front() == kFullMagic;
    bool foreign = false;  // a full path where relative ones are written
    auto path = [&](const std::string& p) {
        // An empty field stays empty; joined to the root it would name the root itself.
        if (full || p.empty()) return p;
        // The lambda can only raise the flag, so each entry tests it after its paths have been
        // converted. A path that EncodeJournal wrote whole ends up here and refuses the journal.
        if (p.front() == '/') foreign = true;
        return imagesRoot + p;
    };
    PageJournal j;
    const std::string& state = t[1];
    if (state == "1")
        j.state = PageJournal::State::kPark;
    else if (state == "2")
        j.state = PageJournal::State::kPlace;
    else if (state == "-2")
        j.state = PageJournal::State::kUndoPlace;
    else if (state == "-1")
        j.state = PageJournal::State::kUndoPark;
    else
        return std::nullopt;
    j.title = t[2];
    const size_t end = t.size() - 1;
    for (size_t i = 3; i < end;) {
        const std::string& kind = t[i];
        if (kind == "P") {
            // All three paths must lie before the end mark. With one page the mark is field 7 and
            // the last path field 6; with a path missing the mark is field 6 and the entry is
            // refused.
            if (i + 3 >= end) return std::nullopt;
            JournalPage p{path(t[i + 1]), path(t[i + 2]), path(t[i + 3])};
            if (foreign || !ValidPage(p, imagesRoot, prefix)) return std::nullopt;
            j.pages.push_back(std::move(p));
            i += 4;
        } else if (kind == "B") {
            if (i + 3 >= end) return std::nullopt;
            JournalBookmarks b{path(t[i + 1]), path(t[i + 2]), path(t[i + 3])};
            if (foreign || !ValidBookmarks(b, imagesRoot)) return std::nullopt;
            j.bookmarks.push_back(std::move(b));
            i += 4;
        } else if (kind == "E") {
            if (i + 1 >= end) return std::nullopt;
            const std::string d = path(t[i + 1]);
            // The slash is cut off for IsBelow, which still wants another one below the root:
            // "/a/img/0001/0002/" passes, "/a/img/0001/" does not.
            if (foreign || d.empty() || d.back() != '/' || !IsBelow(d.substr(0, d.size() - 1), imagesRoot))
                return std::nullopt;
            j.emptied.push_back(d);
            i += 2;
        } else {
            return std::nullopt;
        }
    }
    return j;
}

std::vector<std::string> HiddenFilesOf(std::string_view bytes) {
    std::vector<std::string> out;
    // The name is a copy of its own, so the field can be moved out after the test.
    for (std::string& field : NulFields(bytes)) {
        const std::string name = FileNameOf(field);
        if (IsJournalFileName(name) || IsRenumberTempName(name)) out.push_back(std::move(field));
    }
    return out;
}

}  // namespace docketeer::pages
