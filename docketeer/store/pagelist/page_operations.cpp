// PageListController: page names, paths, page files and the page events.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "docketeer/store/pagelist/page_list_controller.h"
#include "docketeer/store/pagelist/page_list_model.h"
#include "docketeer/store/pagelist/page_list_rules.h"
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
    if (paths) return paths;
    m.GetSelectedPagePaths(own);
    return &own;
}

std::string WithSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

}  // namespace

PageListController::PageListController(archive::Catalog& catalog, PageListModel& list, std::string fallbackPicture,
                                       const platform::fs::FileSteps& steps)
    : catalog_(catalog), list_(list), fallbackPicture_(std::move(fallbackPicture)), steps_(steps) {
    catalog_.SetObserver(this);
}

PageListController::~PageListController() { catalog_.SetObserver(nullptr); }

std::string PageListController::NodeDir(const TreeNode* node, bool withImagesRoot) const {
    return catalog_.NodeDir(node, withImagesRoot, shown_.FShownNode, shown_.FShownNodeDir);
}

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
            for (int i = list_.Count() - 1; i >= 0; --i)
                if (list_.ItemFileName(i) == file->Text()) list_.RemoveItem(i);
            list_.ArrangeThumbnails(0);
        }
    }
    if (node.Contains(shown_.FShownNode)) shown_.FShownNode = nullptr;
}

// A target thumbnail that cannot be copied is removed, so the page's own
// picture is made anew.
bool PageListController::CopyPageFile(const std::string& source, const std::string& target, bool replace) {
    if (!platform::fs::CopyFile(source, target, replace, steps_)) return false;
    if (events_.OnPageCopied) events_.OnPageCopied(source, target);
    const std::string thumb = ThumbnailPath(target);
    if (source.find(catalog_.ImagesRoot()) == std::string::npos ||
        !platform::fs::CopyFile(ThumbnailPath(source), thumb, true, steps_))
        steps_.Unlink(thumb);
    return true;
}

std::string PageListController::PageFileName(int pageNumber) const { return pages::PageFileName(prefix_, pageNumber); }

std::string PageListController::PagePath(int itemIndex) const {
    if (itemIndex < 0 || itemIndex >= list_.Count()) return {};
    const PageItem& it = list_.Item(itemIndex);
    return catalog_.ImagesRoot() + shown_.FCurTypeName + "/" + shown_.FCurFolderName + "/" + it.Sub(kSubFileName) + "/" +
           PageFileName(std::atoi(it.Sub(kSubPageNumber).c_str())) + it.Sub(kSubExtension);
}

std::string PageListController::ThumbnailPath(const std::string& pagePath) const {
    return pages::ThumbnailPath(pagePath, catalog_.ImagesRoot(), catalog_.ThumbRoot());
}

bool PageListController::DeletePage(const std::string& path) {
    if (steps_.Unlink(path) != 0) return false;
    if (events_.OnPageDeleted) events_.OnPageDeleted(path, std::string());
    steps_.Unlink(ThumbnailPath(path));
    return true;
}

bool PageListController::CopyPage(const std::string& source, const std::string& target) {
    return CopyPageFile(source, target, true);
}

bool PageListController::RenamePage(const std::string& oldPath, const std::string& newPath) {
    if (steps_.RenameNoReplace(oldPath, newPath) != 0) return false;
    if (events_.OnPageRenamed) events_.OnPageRenamed(oldPath, newPath);
    const std::string from = ThumbnailPath(oldPath), to = ThumbnailPath(newPath);
    // A stale picture must not stay at the new name when the page's own
    // thumbnail cannot follow.
    if (from != to && steps_.Rename(from, to) != 0) steps_.Unlink(to);
    return true;
}

bool PageListController::IsShownDir(const std::string& dir) const {
    const std::string d = pages::LowerAscii(WithSlash(dir));
    const std::string base = pages::LowerAscii(catalog_.ImagesRoot() + shown_.FCurTypeName + "/" + shown_.FCurFolderName + "/");
    if (shown_.FCurTypeName.empty() || shown_.FCurFolderName.empty() || d.compare(0, base.size(), base) != 0) return false;
    return shown_.FCurFileName.empty() || d == base + pages::LowerAscii(shown_.FCurFileName) + "/";
}

bool PageListController::RenumberPages(const std::string& relDir, std::vector<std::string>* extensions, bool updateList,
                                  pages::Progress* progress) {
    const std::string rel = WithSlash(relDir);
    const std::string dir = catalog_.ImagesRoot() + rel;
    // A name read from a database could point outside the page store.
    if (!archive::IsBelowRoot(catalog_.ImagesRoot(), dir)) return false;
    auto rename = [this](const std::string& from, const std::string& to) { return RenamePage(from, to); };
    pages::RecoverRenumber(dir, rename, steps_);
    const std::vector<std::string> names = pages::CollectPages(dir, prefix_);

    PageListModel* list = updateList ? &list_ : nullptr;
    FileBlock block;
    if (list && IsShownDir(dir)) {
        // The file's name is what follows the shown type and folder.
        std::string fileName = rel.substr(std::min(rel.size(), shown_.FCurTypeName.size() + shown_.FCurFolderName.size() + 2));
        if (!fileName.empty() && fileName.back() == '/') fileName.pop_back();
        const TreeNode* node = NodeKind(shown_.FShownNode) == kFileKind ? shown_.FShownNode
                               : NodeKind(shown_.FShownNode) == kFolderKind
                                   ? catalog_.FindChildByName(shown_.FShownNode, fileName)
                                   : nullptr;
        const int order = node && node->Data() ? node->Data()->Order : -1;
        block = FindFileBlock(*list, fileName, order, prefix_);
    }
    pages::RenumberResult r = pages::RenumberNames(
        dir, names, prefix_, rename, steps_,
        [&](int pending) {
            if (!progress) return;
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
        RebuildFileBlock(*list, block, names, r.extensions, shown_.FCurFileName.empty(), progress);
        if (events_.OnPagesRenumbered) events_.OnPagesRenumbered();
    }
    if (progress) progress->Hide();
    return r.ok;
}

void PageListController::DeletePages(std::vector<std::string>* paths, bool renumber) {
    std::vector<std::string> selected;
    paths = OrSelected(*this, paths, selected);
    std::vector<std::string> sorted = *paths;
    std::sort(sorted.begin(), sorted.end(), pages::PageNameLess());
    // Grouped by directory explicitly: the sort can interleave two folders
    // whose names differ by a hyphen, and renumbering one of them between
    // deletions would delete the wrong pages.
    std::vector<std::pair<std::string, std::vector<std::string>>> groups;
    std::unordered_map<std::string, size_t> groupOf;
    for (const std::string& p : sorted) {
        const std::string dir = pages::DirectoryOf(p);
        auto [it, added] = groupOf.emplace(dir, groups.size());
        if (added) groups.push_back({dir, {}});
        groups[it->second].second.push_back(p);
    }
    for (const auto& [dir, members] : groups) {
        for (const std::string& p : members) DeletePage(p);
        if (!renumber) continue;
        const std::string rel = pages::ReplaceRootNoCase(dir, catalog_.ImagesRoot(), "");
        RenumberPages(rel, nullptr, true, nullptr);
        if (!pages::CollectPages(dir, prefix_).empty()) continue;
        TreeNode* file = catalog_.FindNodeByPath(rel);
        if (!file || !file->Parent() || !file->Parent()->Parent()) continue;
        TreeNode* folder = file->Parent();
        TreeNode* type = folder->Parent();
        if (!type->Data() || !folder->Data() || !file->Data()) continue;
        catalog_.DeleteFile(type->Data()->Id, folder->Data()->Id, file->Data()->Id, file, true);
    }
}

void PageListController::CopyPagesInto(std::vector<std::string>* paths, const std::string& typeName,
                                  const std::string& folderName, const std::string& fileName, int beforePage,
                                  bool renumber) {
    std::vector<std::string> selected;
    paths = OrSelected(*this, paths, selected);
    const std::string rel = typeName + "/" + folderName + "/" + fileName + "/";
    const std::string dir = catalog_.ImagesRoot() + rel;
    if (!catalog_.ForceDir(dir)) {
        paths->clear();  // nothing can be copied there
        return;
    }
    // Every name of the directory, in any case: a new page never takes the
    // name of one that is there.
    std::unordered_set<std::string> taken;
    std::vector<std::string> present;
    pages::ListFiles(dir + "*", pages::kListDirectories, present);
    for (const std::string& n : present) taken.insert(pages::LowerAscii(n));
    int counter = 1;
    for (auto it = paths->begin(); it != paths->end();) {
        const std::string ext(pages::Extension(*it));
        if (!pages::IsPageExtension(ext)) {
            it = paths->erase(it);
            continue;
        }
        bool copied = false;
        for (;;) {
            std::string name = pages::CopyInName(prefix_, beforePage, counter, ext);
            while (taken.count(pages::LowerAscii(name))) name = pages::CopyInName(prefix_, beforePage, ++counter, ext);
            taken.insert(pages::LowerAscii(name));
            ++counter;
            if (CopyPageFile(*it, dir + name, false)) {
                copied = true;
                break;
            }
            if (errno != EEXIST) break;  // made meanwhile: take the next number
        }
        it = copied ? it + 1 : paths->erase(it);
    }
    if (renumber) RenumberPages(rel, nullptr, true, nullptr);
}

void PageListController::MovePagesInto(std::vector<std::string>* paths, const std::string& typeName,
                                  const std::string& folderName, const std::string& fileName, int beforePage,
                                  bool renumber) {
    std::vector<std::string> selected;
    paths = OrSelected(*this, paths, selected);
    CopyPagesInto(paths, typeName, folderName, fileName, beforePage, false);
    DeletePages(paths, renumber);
    if (renumber) RenumberPages(typeName + "/" + folderName + "/" + fileName, nullptr, true, nullptr);
}

}  // namespace docketeer::pagelist
