#include "docketeer/store/capture/page_replace.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <vector>

#include "docketeer/store/capture/work_names.h"
#include "docketeer/store/pages/journal_fields.h"
#include "platform/fs/read_file.h"

namespace docketeer::capture {

namespace fs = std::filesystem;

namespace {

bool Exists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

// Gone afterwards, whether it was there or not.
bool Remove(const std::string& path, const platform::fs::FileSteps& steps) {
    if (!Exists(path)) return true;
    return steps.Unlink(path) == 0 || errno == ENOENT;
}

// A full path below `root` through real names only (no empty, "." or ".." part).
bool Inside(const std::string& path, const std::string& root) {
    if (root.empty() || path.size() <= root.size() || path.compare(0, root.size(), root) != 0) return false;
    return pages::RealNamesFrom(path, root.size());
}

std::string Encode(const PageReplacement& r) {
    std::string bytes;
    for (const std::string* s : {&r.oldPage, &r.newPage, &r.thumbnail, &r.workPage, &r.workThumb}) {
        bytes += *s;
        bytes += '\0';
    }
    return bytes;
}

// Each path of a journal in the role it plays: work files in the journal's
// own folder under work names; the page's two names in one folder, differing
// only in a page extension; the thumbnail a ".bmp" of the same stem. A
// journal that names anything else is not followed.
bool Plausible(const PageReplacement& r, const std::string& journal, const std::string& root) {
    const fs::path work = fs::path(journal).parent_path();
    const fs::path oldPage(r.oldPage), newPage(r.newPage), thumb(r.thumbnail);
    auto pageExt = [](const fs::path& p) {
        std::string e = p.extension().string();
        for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return e == ".tif" || e == ".jpg" || e == ".bmp";
    };
    for (const std::string* s : {&r.oldPage, &r.newPage, &r.thumbnail, &r.workPage})
        if (!Inside(*s, root)) return false;
    if (fs::path(r.workPage).parent_path() != work || !IsScannedPageName(fs::path(r.workPage).filename().string()))
        return false;
    if (!r.workThumb.empty() && (!Inside(r.workThumb, root) || fs::path(r.workThumb).parent_path() != work ||
                                 !IsWorkThumbnailName(fs::path(r.workThumb).filename().string())))
        return false;
    return oldPage.parent_path() == newPage.parent_path() && oldPage.stem() == newPage.stem() && pageExt(oldPage) &&
           pageExt(newPage) && thumb.extension() == ".bmp" && thumb.stem() == oldPage.stem();
}

std::optional<PageReplacement> Decode(const std::string& journal, const std::string& root) {
    std::string bytes;
    if (!platform::fs::ReadFile(journal, bytes)) return std::nullopt;
    const std::vector<std::string> parts = pages::NulFields(bytes);
    if (parts.size() != 5) return std::nullopt;
    PageReplacement r{parts[0], parts[1], parts[2], parts[3], parts[4]};
    if (!Plausible(r, journal, root)) return std::nullopt;
    return r;
}

// The journal gone: true. Left behind, the next start settles it.
bool Drop(const std::string& journal, const platform::fs::FileSteps& steps) { return Remove(journal, steps); }

}  // namespace

std::string AsidePath(const std::string& oldPage) { return oldPage + ".replace-old"; }

ReplaceOutcome ReplacePage(const PageReplacement& r, const std::string& journal, const std::string& root,
                           const platform::fs::FileSteps& steps) {
    if (!RecoverReplace(journal, root, steps)) return ReplaceOutcome::kKept;
    if (!platform::fs::ReplaceFile(journal, Encode(r), steps)) {
        Drop(journal, steps);
        return ReplaceOutcome::kKept;
    }
    // The thumbnail goes before the page changes: whatever happens next, no
    // page is left showing the other one's picture (a missing one is drawn anew).
    if (!Remove(r.thumbnail, steps)) return Drop(journal, steps) ? ReplaceOutcome::kKept : ReplaceOutcome::kPending;
    const std::string aside = AsidePath(r.oldPage);
    const bool hadOld = Exists(r.oldPage);
    if (hadOld && steps.RenameNoReplace(r.oldPage, aside) != 0)
        return Drop(journal, steps) ? ReplaceOutcome::kKept : ReplaceOutcome::kPending;
    if (steps.RenameNoReplace(r.workPage, r.newPage) != 0) {
        if (hadOld && steps.RenameNoReplace(aside, r.oldPage) != 0) return ReplaceOutcome::kPending;
        return Drop(journal, steps) ? ReplaceOutcome::kKept : ReplaceOutcome::kPending;
    }
    // The new page stands: from here on the journal finishes, never undoes.
    if (!r.workThumb.empty() && Exists(r.workThumb)) steps.Rename(r.workThumb, r.thumbnail);
    if (!Remove(aside, steps)) return ReplaceOutcome::kReplacedPending;
    return Drop(journal, steps) ? ReplaceOutcome::kReplaced : ReplaceOutcome::kReplacedPending;
}

bool RecoverReplace(const std::string& journal, const std::string& root, const platform::fs::FileSteps& steps) {
    if (!Exists(journal)) return true;
    const std::optional<PageReplacement> r = Decode(journal, root);
    if (!r) return Drop(journal, steps);  // unreadable or naming places outside the archive: not followed
    const std::string aside = AsidePath(r->oldPage);
    const bool moved = Exists(r->newPage) && !Exists(r->workPage);
    if (moved) {
        if (!Remove(aside, steps)) return false;
        if (!r->workThumb.empty() && Exists(r->workThumb) && steps.Rename(r->workThumb, r->thumbnail) != 0 &&
            !Remove(r->workThumb, steps))
            return false;
    } else if (Exists(aside) && !Exists(r->oldPage)) {
        // The scanned page never moved in: the old one goes back; the scan stays in the work folder.
        if (steps.RenameNoReplace(aside, r->oldPage) != 0) return false;
    }
    return Drop(journal, steps);
}

}  // namespace docketeer::capture
