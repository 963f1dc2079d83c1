// PageListController: page names, paths, page files and the page events.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "docketeer/store/pagelist/page_list_controller.h"
#include "docketeer/store/pagelist/page_list_model.h"
#include "docketeer/store/pagelist/page_list_rules.h"
#include "docketeer/store/pages/move_journal.h"
#include "docketeer/store/pages/page_files.h"
#include "docketeer/store/pages/page_names.h"
#include "docketeer/store/pages/renumber.h"

namespace docketeer::pagelist {

using archive::kFileKind;
using archive::kFolderKind;
using archive::kTypeKind;
using archive::NodeKind;
using archive::TreeNode;

namespace {

// The caller's list, or the paths of the selected pages in `own`.
std::vector<std::string>* OrSelected(const PageListController& m, std::vector<std::string>* paths,
                                     std::vector<std::string>& own) {
    // The result may point into own, so own must live as long as the result is used. Callers edit
    // the list through this pointer, which changes the caller's list when one was given.
    if (paths) return paths;
    m.GetSelectedPagePaths(own);
    return &own;
}

std::string WithSlash(std::string dir) {
    // An empty path stays empty; adding a slash would turn it into the root directory.
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

// A page's name without its extension: the name of its thumbnail, which
// two pages of one file must never share.
std::string Stem(const std::string& name) { return name.substr(0, name.size() - pages::Extension(name).size()); }

// Names for pages copied into a directory, sorting before `beforePage` (at
// the end for 0 or less); never the name (or the thumbnail name) of anything
// there, in any case.
class CopyInNames {
public:
    // The directory is listed once, here, so dir must end with a slash and names that appear there
    // later are not noticed.
    CopyInNames(const std::string& dir, const std::string& prefix, int beforePage)
        : prefix_(prefix), before_(beforePage) {
        std::vector<std::string> present;
        pages::ListFiles(dir + "*", pages::kListDirectories, present);
        for (const std::string& n : present) Take(n);
    }
    std::string Next(const std::string& ext) {
        // counter_ goes on from one call to the next, and the chosen name is reserved at once, so
        // two pages of one run cannot receive the same name even before any file has been written.
        std::string name = pages::CopyInName(prefix_, before_, counter_++, ext);
        while (Taken(name)) name = pages::CopyInName(prefix_, before_, counter_++, ext);
        Take(name);
        return name;
    }

private:
    bool Taken(const std::string& n) const {
        return taken_.count(pages::LowerAscii(n)) || taken_.count(pages::LowerAscii(Stem(n)));
    }
    // Both the full name and the stem are kept in lower case. With "a.jpg" present, "a.jpg" and
    // "a" are taken, so "A.png" is refused too: its thumbnail would have the same name.
    void Take(const std::string& n) {
        taken_.insert(pages::LowerAscii(n));
        taken_.insert(pages::LowerAscii(Stem(n)));
    }
    std::string prefix_;
    int before_;
    int counter_ = 1;
    std::unordered_set<std::string> taken_;
};

}  // namespace

PageListController::PageListController(archive::Catalog& catalog, PageListModel& list, std::string fallbackPicture,
                                       const platform::fs::FileSteps& steps)
    : catalog_(catalog), list_(list), fallbackPicture_(std::move(fallbackPicture)), steps_(steps) {
    catalog_.SetObserver(this);
    // Journal recovery comes before FinishInterruptedMove, which looks at the page files as they
    // then stand. What recovery reports is kept in recoveryNotes_.
    if (std::string note = RecoverJournal(true); !note.empty()) recoveryNotes_.push_back(std::move(note));
    EnsureFallbackPicture(fallbackPicture_);
    FinishInterruptedMove();
}

// Leaves the catalog without a pointer to a controller that is gone.
PageListController::~PageListController() { catalog_.SetObserver(nullptr); }

std::string PageListController::NodeDir(const TreeNode* node, bool withImagesRoot) const {
    return catalog_.NodeDir(node, withImagesRoot, shown_.FShownNode, shown_.FShownNodeDir);
}

// Must be called while the node still hangs in the tree, because its parents are read to find the
// folder and type it belongs to. Removing the shown type, folder or file clears the list; removing
// one file of a shown folder takes out that file's items alone.
void PageListController::NodeRemoving(const TreeNode& node) {
    const TreeNode* file = NodeKind(&node) == kFileKind ? &node : nullptr;
    const TreeNode* folder = file ? node.Parent() : NodeKind(&node) == kFolderKind ? &node : nullptr;
    const TreeNode* type = folder ? folder->Parent() : NodeKind(&node) == kTypeKind ? &node : nullptr;
    if (!folder) {
        if (type && type->Data() && type->Data()->Id == shown_.FCurTypeID) ClearPageList();
    } else if (type->Text() == shown_.FCurTypeName && folder->Text() == shown_.FCurFolderName) {
        if (!file || file->Text() == shown_.FCurFileName) {
            ClearPageList();
        } else if (shown_.FCurFileName.empty()) {
            // Runs backwards so that a removal does not shift the indexes still to be visited.
            for (int i = list_.Count() - 1; i >= 0; --i)
                if (list_.ItemFileName(i) == file->Text()) list_.RemoveItem(i);
            list_.ArrangeThumbnails(0);
        }
    }
    // The shown node can be the removed node or lie below it, and the pointer would outlive it.
    if (node.Contains(shown_.FShownNode)) shown_.FShownNode = nullptr;
}

// The target's picture goes before the page takes the name, and a source
// thumbnail that cannot be copied leaves none: a thumbnail is gone or right,
// never another page's, wherever a run stops.
bool PageListController::CopyPageFile(const std::string& source, const std::string& target, bool replace) {
    // Checked before the thumbnail is removed, so a refused copy leaves the existing page with its
    // picture.
    if (!replace && pages::FileExists(target)) {
        errno = EEXIST;
        return false;
    }
    const std::string thumb = ThumbnailPath(target);
    steps_.Unlink(thumb);
    if (!platform::fs::CopyFile(source, target, replace, steps_)) return false;
    if (events_.OnPageCopied) events_.OnPageCopied(source, target);
    // A source whose path does not contain the images root has no thumbnail to copy. The same
    // Unlink also clears what a failed thumbnail copy may have left behind.
    if (source.find(catalog_.ImagesRoot()) == std::string::npos ||
        !platform::fs::CopyFile(ThumbnailPath(source), thumb, true, steps_))
        steps_.Unlink(thumb);
    return true;
}

std::string PageListController::PageFileName(int pageNumber) const { return pages::PageFileName(prefix_, pageNumber); }

std::string PageListController::PagePath(int itemIndex) const {
    // An index outside the list gives an empty path. Otherwise the path is put together from the
    // shown type and folder and the item's sub-items, so it is right only while the list belongs
    // to what shown_ names.
    if (itemIndex < 0 || itemIndex >= list_.Count()) return {};
    const PageItem& it = list_.Item(itemIndex);
    return catalog_.ImagesRoot() + shown_.FCurTypeName + "/" + shown_.FCurFolderName + "/" + it.Sub(kSubFileName) +
           "/" + PageFileName(std::atoi(it.Sub(kSubPageNumber).c_str())) + it.Sub(kSubExtension);
}

std::string PageListController::ThumbnailPath(const std::string& pagePath) const {
    return pages::ThumbnailPath(pagePath, catalog_.ImagesRoot(), catalog_.ThumbRoot());
}

bool PageListController::DeletePage(const std::string& path) {
    // The page goes first: if it cannot be removed, its thumbnail stays and no event is sent.
    if (steps_.Unlink(path) != 0) return false;
    if (events_.OnPageDeleted) events_.OnPageDeleted(path, std::string());
    steps_.Unlink(ThumbnailPath(path));
    return true;
}

bool PageListController::CopyPage(const std::string& source, const std::string& target) {
    return CopyPageFile(source, target, true);
}

bool PageListController::RenamePage(const std::string& oldPath, const std::string& newPath) {
    // A rename that changes just the extension gives the same thumbnail path twice. The picture
    // then has to stay where it is, and the checks for from != to keep it from being deleted.
    const std::string from = ThumbnailPath(oldPath), to = ThumbnailPath(newPath);
    if (pages::FileExists(newPath)) {
        errno = EEXIST;  // the rename would refuse: the other page keeps its picture
        return false;
    }
    // Whatever picture waits at the new name (a page removed by hand, a run
    // stopped half-way) goes before the page takes the name, so a stop
    // between the two renames leaves no picture rather than a wrong one.
    if (from != to) steps_.Unlink(to);
    if (steps_.RenameNoReplace(oldPath, newPath) != 0) return false;
    if (events_.OnPageRenamed) events_.OnPageRenamed(oldPath, newPath);
    // When the picture cannot follow its page, the new name is left without one.
    if (from != to && steps_.Rename(from, to) != 0) steps_.Unlink(to);
    return true;
}

void PageListController::RemoveOrphanPictures(const std::string& dir, const std::vector<std::string>& names) {
    const std::string thumbDir = catalog_.ThumbMirror(dir);
    std::unordered_set<std::string> stems;
    // names must list the directory's present pages, since a picture is kept only if one of them
    // has its stem. With "1.jpg" as the only page, "1.bmp" stays and a "2.bmp" that counts as a
    // page file name goes. Files of other kinds are not removed by this loop.
    for (const std::string& n : names) stems.insert(Stem(n));
    std::vector<std::string> pictures;
    pages::ListFiles(thumbDir + "*", 0, pictures);
    for (const std::string& p : pictures)
        if (pages::IsPageFileName(p, prefix_) && pages::LowerAscii(std::string(pages::Extension(p))) == ".bmp" &&
            !stems.count(Stem(p)))
            steps_.Unlink(thumbDir + p);
    pages::RemoveLeftovers(thumbDir, steps_);
    RemoveJournalLeftovers(dir);
}

bool PageListController::IsShownDir(const std::string& dir) const {
    const std::string d = pages::LowerAscii(WithSlash(dir));
    const std::string base =
        pages::LowerAscii(catalog_.ImagesRoot() + shown_.FCurTypeName + "/" + shown_.FCurFolderName + "/");
    // Without a shown type or folder, base would hold an empty path part and mean nothing. The
    // comparison ignores case, as both sides were lowered.
    if (shown_.FCurTypeName.empty() || shown_.FCurFolderName.empty() || d.compare(0, base.size(), base) != 0)
        return false;
    // While a whole folder is shown, every directory below it counts as shown; with a single file,
    // its own directory alone does.
    return shown_.FCurFileName.empty() || d == base + pages::LowerAscii(shown_.FCurFileName) + "/";
}

// Gives the pages of a directory the names 1 to n in their present order and, with updateList,
// brings the file's items in line. Returns true when no page needed a new name or all were
// renamed. extensions is filled even after a failed run, but stays untouched when the directory is
// refused.
bool PageListController::RenumberPages(const std::string& relDir, std::vector<std::string>* extensions, bool updateList,
                                       pages::Progress* progress) {
    const std::string rel = WithSlash(relDir);
    const std::string dir = catalog_.ImagesRoot() + rel;
    // A name read from a database could point outside the page store.
    if (!archive::IsBelowRoot(catalog_.ImagesRoot(), dir)) return false;
    auto rename = [this](const std::string& from, const std::string& to) { return RenamePage(from, to); };
    // A renumbering that was stopped is settled first; collecting the names before that would take
    // in its half-done state.
    pages::RecoverRenumber(dir, rename, steps_);
    const std::vector<std::string> names = pages::CollectPages(dir, prefix_);
    RemoveOrphanPictures(dir, names);

    PageListModel* list = updateList ? &list_ : nullptr;
    FileBlock block;
    if (list && IsShownDir(dir)) {
        // The file's name is what follows the shown type and folder.
        std::string fileName =
            rel.substr(std::min(rel.size(), shown_.FCurTypeName.size() + shown_.FCurFolderName.size() + 2));
        // The cut skips two names and two slashes: for "T/F/doc/" with type "T" and folder "F" it
        // drops 4 characters and leaves "doc/", which becomes "doc" here. The min keeps substr
        // within a shorter path.
        if (!fileName.empty() && fileName.back() == '/') fileName.pop_back();
        const TreeNode* node = NodeKind(shown_.FShownNode) == kFileKind ? shown_.FShownNode
                               : NodeKind(shown_.FShownNode) == kFolderKind
                                   ? catalog_.FindChildByName(shown_.FShownNode, fileName)
                                   : nullptr;
        // With -1 FindFileBlock takes the order from the file's own items.
        const int order = node && node->Data() ? node->Data()->Order : -1;
        // Has to happen before any page is renamed: the block files each image index under the
        // name made from the item's current page number, and RebuildFileBlock looks it up by the
        // old name.
        block = FindFileBlock(*list, fileName, order, prefix_);
    }
    PageChange change;
    change.title = "页面重新编号";
    PageChange::Dir d{dir, {}, true};
    int pending = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        d.pages.push_back({dir + names[i], names[i]});
        const std::string ext = pages::LowerAscii(pages::Extension(names[i]));
        // A page is pending when its name is not exactly its number plus the lower-case extension,
        // so one with the right number and an upper-case extension is renamed too.
        if (names[i] != PageFileName(static_cast<int>(i) + 1) + ext) ++pending;
    }
    change.dirs.push_back(std::move(d));
    if (progress) {
        // Two steps for each rename, matching the two in the callback below, and one for each item
        // rebuilt. Ten pages with three out of place make 2 * 3 + 10 = 16.
        progress->Reset(2 * pending + (list ? static_cast<int>(names.size()) : 0));
        progress->Show();
    }
    std::string error;
    const bool ok = pending == 0 || Apply(change, error, [&] {
                        if (progress) {
                            progress->Step();
                            progress->Step();
                        }
                    });
    // Done or undone, the pages stand in the order of `names`.
    if (!ok) catalog_.Ui().Error(error);
    // Built from the old names, in the same order, because RebuildFileBlock pairs names and
    // extensions by index.
    std::vector<std::string> exts;
    for (const std::string& n : names) exts.push_back(pages::LowerAscii(pages::Extension(n)));
    if (extensions) *extensions = exts;
    // Runs after a failure as well, since the items must match the pages in either case.
    if (list && IsShownDir(dir)) {
        RebuildFileBlock(*list, block, names, exts, shown_.FCurFileName.empty(), progress);
        if (events_.OnPagesRenumbered) events_.OnPagesRenumbered();
    }
    if (progress) progress->Hide();
    return ok;
}

namespace {

// The pages of a directory, full paths in page order.
std::vector<PageChange::Page> PagesOf(const std::string& dir, const std::string& prefix) {
    std::vector<PageChange::Page> out;
    for (const std::string& n : pages::CollectPages(dir, prefix)) out.push_back({dir + n, n});
    return out;
}

// Finds the plan for a directory or adds one from the files on disk. Later calls return the plan
// with the edits made so far, and the renumber flag of the first call stands. The reference points
// into change.dirs, so it must not be used after a call that adds another directory.
PageChange::Dir& DirOf(PageChange& change, const std::string& dir, const std::string& prefix, bool renumber) {
    for (PageChange::Dir& d : change.dirs)
        if (d.dir == dir) return d;
    change.dirs.push_back({dir, PagesOf(dir, prefix), renumber});
    return change.dirs.back();
}

void Drop(PageChange::Dir& d, const std::set<std::string>& paths) {
    // Compares paths rather than names, because an incoming page is planned under a name that
    // differs from its file's.
    d.pages.erase(std::remove_if(d.pages.begin(), d.pages.end(),
                                 [&](const PageChange::Page& p) { return paths.count(p.path) != 0; }),
                  d.pages.end());
}

void Emptied(PageChange& change, const PageChange::Dir& d) {
    // Called once for each page taken out, so the search keeps a directory from being listed
    // twice. Without renumbering a directory is not reported as emptied.
    if (d.renumber && d.pages.empty() &&
        std::find(change.emptied.begin(), change.emptied.end(), d.dir) == change.emptied.end())
        change.emptied.push_back(d.dir);
}

}  // namespace

void PageListController::DeletePages(std::vector<std::string>* paths, bool renumber) {
    std::vector<std::string> selected;
    paths = OrSelected(*this, paths, selected);
    PageChange change;
    change.title = "删除页面";
    std::set<std::string> gone;
    // Missing files are skipped, and the insert into gone drops a path given twice.
    for (const std::string& p : *paths)
        if (pages::FileExists(p) && gone.insert(p).second) change.removed.push_back(p);
    if (change.removed.empty()) return;
    // Without the flag no directory enters the plan, so the remaining pages keep their numbers and
    // ShowChangedDirs has nothing to do.
    if (renumber) {
        for (const std::string& p : change.removed) {
            PageChange::Dir& d = DirOf(change, pages::DirectoryOf(p), prefix_, true);
            // Drops the whole set at once: when pages 2 and 3 of one file go, the first round
            // takes both out and the second finds the plan already done.
            Drop(d, gone);
            Emptied(change, d);
        }
    }
    if (ApplyOrSay(change)) ShowChangedDirs(change);
}

// The list shows the files an operation changed as they are now.
void PageListController::ShowChangedDirs(const PageChange& change) {
    // Directories that no longer exist are skipped. Where the pages already have their final
    // names, RenumberPages finds nothing pending and just refreshes the items.
    for (const PageChange::Dir& d : change.dirs)
        if (pages::FileExists(d.dir))
            RenumberPages(pages::ReplaceRootNoCase(d.dir, catalog_.ImagesRoot(), ""), nullptr, true, nullptr);
}

// Adds the incoming pages to the plan and removes from paths what is missing or has no page
// extension. A moved page enters with its own path; a copied one is first written to a ready file,
// and that file enters. Returns false just when such a copy fails, with the files to clean up in
// change.ready.
bool PageListController::PlanCopyIn(std::vector<std::string>& paths, const std::string& dir, int beforePage,
                                    bool renumber, bool move, PageChange& change) {
    CopyInNames names(dir, prefix_, beforePage);
    std::vector<PageChange::Page> incoming;
    std::set<std::string> moving;
    for (auto it = paths.begin(); it != paths.end();) {
        const std::string ext(pages::Extension(*it));
        if (!pages::IsPageExtension(ext) || !pages::FileExists(*it)) {
            it = paths.erase(it);
            continue;
        }
        const std::string name = names.Next(ext);
        if (move) {
            incoming.push_back({*it, name});
            moving.insert(*it);
        } else {
            const std::string ready = ReadyPath(dir, ext);
            // Noted before the copy starts, so the caller's clean-up also covers a file that was
            // only partly written.
            change.ready.push_back(ready);
            if (!platform::fs::CopyFile(*it, ready, false, steps_)) return false;
            // The copy starts with its source's picture, when it has one.
            if (it->find(catalog_.ImagesRoot()) != std::string::npos && pages::FileExists(ThumbnailPath(*it)))
                platform::fs::CopyFile(ThumbnailPath(*it), ThumbnailPath(ready), false, steps_);
            change.follow.push_back({*it, ready});
            incoming.push_back({ready, name});
        }
        ++it;
    }
    // The plan is still empty here, since no source was usable.
    if (incoming.empty()) return true;
    // Sources leave their files (renumbered with the flag); the target
    // takes the pages where their names sort.
    if (renumber) {
        for (const std::string& p : moving) {
            // A page that stays in its directory is handled with the target below.
            if (pages::DirectoryOf(p) == dir) continue;
            PageChange::Dir& d = DirOf(change, pages::DirectoryOf(p), prefix_, true);
            Drop(d, moving);
            Emptied(change, d);
        }
    }
    PageChange::Dir& target = DirOf(change, dir, prefix_, renumber);
    // A page moved within its own file is taken from its old place before it is inserted,
    // otherwise it would be listed twice.
    Drop(target, moving);
    for (const PageChange::Page& in : incoming) {
        // The search needs target.pages in page-name order, and each insertion keeps it so. Among
        // equal names the incoming page goes behind those already there.
        auto at = std::upper_bound(target.pages.begin(), target.pages.end(), in, [](const auto& a, const auto& b) {
            return pages::ComparePageNames(a.name, b.name) < 0;
        });
        target.pages.insert(at, in);
    }
    return true;
}

std::string PageListController::MadeFileDir(const std::string& typeName, const std::string& folderName,
                                            const std::string& fileName) {
    const std::string dir = catalog_.ImagesRoot() + typeName + "/" + folderName + "/" + fileName + "/";
    // The empty string tells callers that the directory could not be made.
    return catalog_.ForceDir(dir) ? dir : std::string();
}

// On return paths holds the sources that were copied, so it is emptied on every failure.
void PageListController::CopyPagesInto(std::vector<std::string>* paths, const std::string& typeName,
                                       const std::string& folderName, const std::string& fileName, int beforePage,
                                       bool renumber) {
    std::vector<std::string> selected;
    paths = OrSelected(*this, paths, selected);
    const std::string dir = MadeFileDir(typeName, folderName, fileName);
    if (dir.empty()) {
        paths->clear();  // nothing can be copied there
        return;
    }
    Preparing preparing(*this);
    PageChange change;
    change.title = "复制页面";
    if (!PlanCopyIn(*paths, dir, beforePage, renumber, false, change)) {
        // Saved before the clean-up, whose own file calls may overwrite errno.
        const int err = errno;
        // Just the ready copies and their thumbnails are removed; the plan has not been applied,
        // so no existing page has changed.
        for (const std::string& r : change.ready) {
            steps_.Unlink(r);
            steps_.Unlink(ThumbnailPath(r));
        }
        catalog_.Ui().Error(std::string("页面操作“复制页面”未能进行，页面保持原样：无法复制页面：") +
                            std::strerror(err));
        paths->clear();
        return;
    }
    if (!ApplyOrSay(change)) {
        paths->clear();
        return;
    }
    if (renumber) ShowChangedDirs(change);
}

// One journal for the whole move: the pages leave their files and take
// their places in the target together, or not at all.
void PageListController::MovePagesInto(std::vector<std::string>* paths, const std::string& typeName,
                                       const std::string& folderName, const std::string& fileName, int beforePage,
                                       bool renumber, std::string* refused) {
    std::vector<std::string> selected;
    paths = OrSelected(*this, paths, selected);
    const std::string dir = MadeFileDir(typeName, folderName, fileName);
    if (dir.empty()) {
        paths->clear();  // nothing can be moved there
        return;
    }
    PageChange change;
    change.title = "移动页面";
    // The result needs no check: for a move nothing is copied while planning, and that is the one
    // case in which PlanCopyIn returns false.
    PlanCopyIn(*paths, dir, beforePage, renumber, true, change);
    // None of the paths was an existing page, so there is no change to apply.
    if (paths->empty()) return;
    if (!ApplyOrSay(change, refused)) {
        paths->clear();
        return;
    }
    if (renumber) ShowChangedDirs(change);
}

// Works through the move journal left in the images root, judging each entry by which of its two
// files exist. Without a source the move is done; with both, the source is deleted; with the
// source alone, it is copied and then deleted.
void PageListController::FinishInterruptedMove() {
    const std::string& root = catalog_.ImagesRoot();
    const std::string journal = root + pages::kMoveJournal;
    if (!pages::FileExists(journal)) return;
    // Only pages, and only within this archive's page store, both ends.
    for (const pages::PageMove& m : pages::ReadMoveJournal(journal, root)) {
        const std::string &from = m.from, &to = m.to;
        if (!pages::IsPageFileName(pages::FileNameOf(from), prefix_) ||
            !pages::IsPageFileName(pages::FileNameOf(to), prefix_) ||
            !archive::IsBelowRoot(root, pages::DirectoryOf(from)) ||
            !archive::IsBelowRoot(root, pages::DirectoryOf(to)))
            continue;
        if (!pages::FileExists(from)) continue;                                  // moved already
        if (!pages::FileExists(to) && !CopyPageFile(from, to, false)) continue;  // stays where it was
        // If the source cannot be deleted, the target is removed instead, so that the page does
        // not remain in two files.
        if (!DeletePage(from)) DeletePage(to);
    }
    // Removed last, so a stop during the loop leaves the journal for the next start, when finished
    // entries are skipped because their source is gone.
    steps_.Unlink(journal);
}

}  // namespace docketeer::pagelist
