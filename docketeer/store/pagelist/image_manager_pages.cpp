// TImageManager: page names, paths, page files and the page events.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "docketeer/store/archive/image_manager.h"
#include "docketeer/store/archive/archive_names.h"
#include "docketeer/store/pagelist/page_list_model.h"
#include "docketeer/store/pagelist/page_list_rules.h"
#include "docketeer/store/pages/page_files.h"
#include "docketeer/store/pages/page_names.h"
#include "docketeer/store/pages/renumber.h"

namespace docketeer::archive {

using pagelist::PageItem;
using pagelist::PageListModel;
using pages::Files;

namespace {

// Copies a page and keeps its thumbnail in step. A target thumbnail that
// cannot be copied is removed, so the page's own picture is made anew.
bool CopyPageFile(TImageManager& m, const std::string& source, const std::string& target, bool replace) {
    // The copy comes first and returns at once on failure, so errno still holds its cause for
    // CopyPagesInto, which tests it for EEXIST.
    if (!Files().CopyFile(source, target, replace)) return false;
    if (m.OnPageCopied) m.OnPageCopied(source, target);
    const std::string thumb = m.ThumbnailPath(target);
    // Only a source below the images root has a thumbnail to carry over. For a page from elsewhere
    // the copy is not tried, and a picture already standing at the target's thumbnail path is
    // removed.
    if (source.find(m.FImagesRoot) == std::string::npos ||
        !Files().CopyFile(m.ThumbnailPath(source), thumb, true))
        Files().Unlink(thumb);
    return true;
}

// The caller's list, or the paths of the selected pages in `own`.
std::vector<std::string>* OrSelected(const TImageManager& m, std::vector<std::string>* paths,
                                     std::vector<std::string>& own) {
    // Null means the selection, while an empty list stays empty and selects nothing. The result
    // may point into `own`, so the caller's vector must outlive it.
    if (paths) return paths;
    m.GetSelectedPagePaths(own);
    return &own;
}

// "a" becomes "a/" and "a/" stays as it is. An empty string stays empty, so that joining it to a
// root adds no second slash.
std::string WithSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

}  // namespace

// Null when there is no view or when the view is of another type; callers must test for it.
PageListModel* TImageManager::PageList() const { return dynamic_cast<PageListModel*>(FListView); }

std::string TImageManager::PageFileName(int pageNumber) const { return pages::PageFileName(FPagePrefix, pageNumber); }

// Builds the path from the shown type and folder plus the row's own file name, number and
// extension: type "A", folder "B" and a row of file "C" with number 7 and ".jpg" give "A/B/C/"
// below the root, then PageFileName(7) and ".jpg". Without a page list, or with an index out of
// range, the result is empty.
std::string TImageManager::PagePath(int itemIndex) const {
    const PageListModel* list = PageList();
    if (!list || itemIndex < 0 || itemIndex >= list->Count()) return {};
    const PageItem& it = list->Item(itemIndex);
    return FImagesRoot + FCurTypeName + "/" + FCurFolderName + "/" + it.Sub(pagelist::kSubFileName) + "/" +
           PageFileName(std::atoi(it.Sub(pagelist::kSubPageNumber).c_str())) + it.Sub(pagelist::kSubExtension);
}

std::string TImageManager::ThumbnailPath(const std::string& pagePath) const {
    return pages::ThumbnailPath(pagePath, FImagesRoot, FThumbRoot);
}

bool TImageManager::DeletePage(const std::string& path) {
    if (!Files().Unlink(path)) return false;
    // Fires only once the page is gone, with an empty second path, and before its thumbnail is
    // removed.
    if (OnPageDeleted) OnPageDeleted(path, std::string());
    Files().Unlink(ThumbnailPath(path));
    return true;
}

// Overwrites an existing target, unlike the copies made by CopyPagesInto.
bool TImageManager::CopyPage(const std::string& source, const std::string& target) {
    return CopyPageFile(*this, source, target, true);
}

bool TImageManager::RenamePage(const std::string& oldPath, const std::string& newPath) {
    // An existing page at the new name makes this fail before the event fires or a thumbnail
    // moves.
    if (!Files().RenameNoReplace(oldPath, newPath)) return false;
    if (OnPageRenamed) OnPageRenamed(oldPath, newPath);
    const std::string from = ThumbnailPath(oldPath), to = ThumbnailPath(newPath);
    // A stale picture must not stay at the new name when the page's own
    // thumbnail cannot follow.
    if (from != to && !Files().RenameReplace(from, to)) Files().Unlink(to);
    return true;
}

// True when `dir` belongs to what the list shows, ignoring ASCII case. With a current file it must
// be exactly that file's directory; without one, anything under the shown folder counts.
bool TImageManager::IsShownDir(const std::string& dir) const {
    const std::string d = pages::LowerAscii(WithSlash(dir));
    const std::string base = pages::LowerAscii(FImagesRoot + FCurTypeName + "/" + FCurFolderName + "/");
    if (FCurTypeName.empty() || FCurFolderName.empty() || d.compare(0, base.size(), base) != 0) return false;
    return FCurFileName.empty() || d == base + pages::LowerAscii(FCurFileName) + "/";
}

// Returns false before touching anything when the directory lies outside the images root, and then
// leaves `extensions` unset. Otherwise the result is that of the renaming, given after the list
// has been rebuilt.
bool TImageManager::RenumberPages(const std::string& relDir, std::vector<std::string>* extensions, bool updateList,
                                  pages::Progress* progress) {
    const std::string rel = WithSlash(relDir);
    const std::string dir = FImagesRoot + rel;
    // A name read from a database could point outside the page store.
    if (!archive::IsBelowRoot(FImagesRoot, dir)) return false;
    auto rename = [this](const std::string& from, const std::string& to) { return RenamePage(from, to); };
    // Recovery may rename pages, so it has to run before the names are collected.
    pages::RecoverRenumber(dir, rename);
    const std::vector<std::string> names = pages::CollectPages(dir, FPagePrefix);

    PageListModel* list = updateList ? PageList() : nullptr;
    pagelist::FileBlock block;
    if (list && IsShownDir(dir)) {
        // The file's name is what follows the shown type and folder.
        std::string fileName = rel.substr(std::min(rel.size(), FCurTypeName.size() + FCurFolderName.size() + 2));
        // With type "A" and folder "B", "A/B/C/" loses its first 1 + 1 + 2 characters, which
        // leaves "C/" and here "C".
        if (!fileName.empty() && fileName.back() == '/') fileName.pop_back();
        // A shown file is the node itself, and a shown folder is searched for the child of that
        // name. With neither, the order passed on is -1.
        const TreeNode* node = NodeKind(FShownNode) == kFileKind ? FShownNode
                               : NodeKind(FShownNode) == kFolderKind ? FindChildByName(FShownNode, fileName)
                                                                     : nullptr;
        const int order = node && node->Data() ? node->Data()->Order : -1;
        // The rows are located before any page is renamed, while the list still matches the old
        // state.
        block = pagelist::FindFileBlock(*list, fileName, order, FPagePrefix);
    }
    pages::RenumberResult r = pages::RenumberNames(
        dir, names, FPagePrefix, rename,
        [&](int pending) {
            if (!progress) return;
            // Two steps for each pending page, plus one for each page when a list is to be
            // updated: 3 pending of 10 pages give 2 * 3 + 10 = 16.
            progress->Reset(2 * pending + (list ? static_cast<int>(names.size()) : 0));
            progress->Show();
        },
        [&] {
            if (progress) {
                progress->Step();
                progress->Step();
            }
        });
    if (extensions) *extensions = r.extensions;
    if (list && IsShownDir(dir)) {
        pagelist::RebuildFileBlock(*list, block, names, r.extensions, FCurFileName.empty(), progress);
        if (OnPagesRenumbered) OnPagesRenumbered(*this);
    }
    if (progress) progress->Hide();
    return r.ok;
}

void TImageManager::DeletePages(std::vector<std::string>* paths, bool renumber) {
    std::vector<std::string> selected;
    paths = OrSelected(*this, paths, selected);
    // Sorting a copy leaves the caller's list in its own order.
    std::vector<std::string> sorted = *paths;
    std::sort(sorted.begin(), sorted.end(), pages::PageNameLess());
    // Grouped by directory explicitly: the sort can interleave two folders
    // whose names differ by a hyphen, and renumbering one of them between
    // deletions would delete the wrong pages.
    std::vector<std::pair<std::string, std::vector<std::string>>> groups;
    // Maps a directory to its index in `groups`, so pages of x, y, x end up as two groups, x with
    // two pages and y with one.
    std::unordered_map<std::string, size_t> groupOf;
    for (const std::string& p : sorted) {
        const std::string dir = pages::DirectoryOf(p);
        auto [it, added] = groupOf.emplace(dir, groups.size());
        if (added) groups.push_back({dir, {}});
        groups[it->second].second.push_back(p);
    }
    for (const auto& [dir, members] : groups) {
        // The whole group goes before renumbering, as its paths are the old names: with pages 1 to
        // 5, closing the gap after deleting 2 would turn page 5 into 4, and a later delete of 4
        // would hit it.
        for (const std::string& p : members) DeletePage(p);
        if (!renumber) continue;
        const std::string rel = pages::ReplaceRootNoCase(dir, FImagesRoot, "");
        RenumberPages(rel, nullptr, true, nullptr);
        // A directory left without pages also loses its file entry, but only when renumbering was
        // asked for.
        if (!pages::CollectPages(dir, FPagePrefix).empty()) continue;
        TreeNode* file = FindNodeByPath(rel);
        // A file node needs a folder and a type above it, since DeleteFile takes the ids of all
        // three.
        if (!file || !file->Parent() || !file->Parent()->Parent()) continue;
        TreeNode* folder = file->Parent();
        TreeNode* type = folder->Parent();
        if (!type->Data() || !folder->Data() || !file->Data()) continue;
        DeleteFile(type->Data()->Id, folder->Data()->Id, file->Data()->Id, file, true);
    }
}

// Sources that are not pages or could not be copied are erased from `paths`, so on return it names
// just those copied. MovePagesInto relies on this.
void TImageManager::CopyPagesInto(std::vector<std::string>* paths, const std::string& typeName,
                                  const std::string& folderName, const std::string& fileName, int beforePage,
                                  bool renumber) {
    std::vector<std::string> selected;
    paths = OrSelected(*this, paths, selected);
    const std::string rel = typeName + "/" + folderName + "/" + fileName + "/";
    const std::string dir = FImagesRoot + rel;
    if (!ForceDir(dir)) {
        paths->clear();  // nothing can be copied there
        return;
    }
    // Every name of the directory, in any case: a new page never takes the
    // name of one that is there.
    std::unordered_set<std::string> taken;
    std::vector<std::string> present;
    pages::ListFiles(dir + "*", pages::kListDirectories, present);
    for (const std::string& n : present) taken.insert(pages::LowerAscii(n));
    // Runs on across all the pages, so each number is tried once. If 1 and 2 are taken, the first
    // page gets 3 and the next starts at 4.
    int counter = 1;
    for (auto it = paths->begin(); it != paths->end();) {
        const std::string ext(pages::Extension(*it));
        if (!pages::IsPageExtension(ext)) {
            it = paths->erase(it);
            continue;
        }
        bool copied = false;
        for (;;) {
            std::string name = pages::CopyInName(FPagePrefix, beforePage, counter, ext);
            while (taken.count(pages::LowerAscii(name))) name = pages::CopyInName(FPagePrefix, beforePage, ++counter, ext);
            taken.insert(pages::LowerAscii(name));
            ++counter;
            // Does not replace, so a file that appeared after the listing is kept and the copy
            // fails with EEXIST.
            if (CopyPageFile(*this, *it, dir + name, false)) {
                copied = true;
                break;
            }
            if (errno != EEXIST) break;  // made meanwhile: take the next number
        }
        it = copied ? it + 1 : paths->erase(it);
    }
    if (renumber) RenumberPages(rel, nullptr, true, nullptr);
}

void TImageManager::MovePagesInto(std::vector<std::string>* paths, const std::string& typeName,
                                  const std::string& folderName, const std::string& fileName, int beforePage,
                                  bool renumber) {
    std::vector<std::string> selected;
    // Resolved once here, so that copying and deleting work on the same list even if the selection
    // changes in between.
    paths = OrSelected(*this, paths, selected);
    // No renumbering yet: when the target is also a source directory, it would rename pages that
    // are still to be deleted by their old paths.
    CopyPagesInto(paths, typeName, folderName, fileName, beforePage, false);
    DeletePages(paths, renumber);
    // DeletePages renumbers just the directories it deleted from, so the target needs its own
    // pass.
    if (renumber) RenumberPages(typeName + "/" + folderName + "/" + fileName, nullptr, true, nullptr);
}

}  // namespace docketeer::archive
