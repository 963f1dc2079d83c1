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
    if (paths) return paths;
    m.GetSelectedPagePaths(own);
    return &own;
}

std::string WithSlash(std::string dir) {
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
    CopyInNames(const std::string& dir, const std::string& prefix, int beforePage)
        : prefix_(prefix), before_(beforePage) {
        std::vector<std::string> present;
        pages::ListFiles(dir + "*", pages::kListDirectories, present);
        for (const std::string& n : present) Take(n);
    }
    std::string Next(const std::string& ext) {
        std::string name = pages::CopyInName(prefix_, before_, counter_++, ext);
        while (Taken(name)) name = pages::CopyInName(prefix_, before_, counter_++, ext);
        Take(name);
        return name;
    }

private:
    bool Taken(const std::string& n) const {
        return taken_.count(pages::LowerAscii(n)) || taken_.count(pages::LowerAscii(Stem(n)));
    }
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
    FinishInterruptedMove();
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

// The target's picture goes before the page takes the name, and a source
// thumbnail that cannot be copied leaves none: a thumbnail is gone or right,
// never another page's, wherever a run stops.
bool PageListController::CopyPageFile(const std::string& source, const std::string& target, bool replace) {
    if (!replace && pages::FileExists(target)) {
        errno = EEXIST;
        return false;
    }
    const std::string thumb = ThumbnailPath(target);
    steps_.Unlink(thumb);
    if (!platform::fs::CopyFile(source, target, replace, steps_)) return false;
    if (events_.OnPageCopied) events_.OnPageCopied(source, target);
    if (source.find(catalog_.ImagesRoot()) == std::string::npos ||
        !platform::fs::CopyFile(ThumbnailPath(source), thumb, true, steps_))
        steps_.Unlink(thumb);
    return true;
}

std::string PageListController::PageFileName(int pageNumber) const { return pages::PageFileName(prefix_, pageNumber); }

std::string PageListController::PagePath(int itemIndex) const {
    if (itemIndex < 0 || itemIndex >= list_.Count()) return {};
    const PageItem& it = list_.Item(itemIndex);
    return catalog_.ImagesRoot() + shown_.FCurTypeName + "/" + shown_.FCurFolderName + "/" + it.Sub(kSubFileName) +
           "/" + PageFileName(std::atoi(it.Sub(kSubPageNumber).c_str())) + it.Sub(kSubExtension);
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
    if (from != to && steps_.Rename(from, to) != 0) steps_.Unlink(to);
    return true;
}

void PageListController::RemoveOrphanPictures(const std::string& dir, const std::vector<std::string>& names) {
    const std::string thumbDir = catalog_.ThumbMirror(dir);
    std::unordered_set<std::string> stems;
    for (const std::string& n : names) stems.insert(Stem(n));
    std::vector<std::string> pictures;
    pages::ListFiles(thumbDir + "*", 0, pictures);
    for (const std::string& p : pictures)
        if (pages::IsPageFileName(p, prefix_) && pages::LowerAscii(std::string(pages::Extension(p))) == ".bmp" &&
            !stems.count(Stem(p)))
            steps_.Unlink(thumbDir + p);
    pages::RemoveLeftovers(thumbDir, steps_);
}

bool PageListController::IsShownDir(const std::string& dir) const {
    const std::string d = pages::LowerAscii(WithSlash(dir));
    const std::string base =
        pages::LowerAscii(catalog_.ImagesRoot() + shown_.FCurTypeName + "/" + shown_.FCurFolderName + "/");
    if (shown_.FCurTypeName.empty() || shown_.FCurFolderName.empty() || d.compare(0, base.size(), base) != 0)
        return false;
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
    RemoveOrphanPictures(dir, names);

    PageListModel* list = updateList ? &list_ : nullptr;
    FileBlock block;
    if (list && IsShownDir(dir)) {
        // The file's name is what follows the shown type and folder.
        std::string fileName =
            rel.substr(std::min(rel.size(), shown_.FCurTypeName.size() + shown_.FCurFolderName.size() + 2));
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
        if (renumber) FinishSourceDir(dir);
    }
}

void PageListController::FinishSourceDir(const std::string& dir) {
    const std::string rel = pages::ReplaceRootNoCase(dir, catalog_.ImagesRoot(), "");
    RenumberPages(rel, nullptr, true, nullptr);
    if (!pages::CollectPages(dir, prefix_).empty()) return;
    TreeNode* file = catalog_.FindNodeByPath(rel);
    if (!file || !file->Parent() || !file->Parent()->Parent()) return;
    TreeNode* folder = file->Parent();
    TreeNode* type = folder->Parent();
    if (!type->Data() || !folder->Data() || !file->Data()) return;
    catalog_.DeleteFile(type->Data()->Id, folder->Data()->Id, file->Data()->Id, file, true);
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
    CopyInNames names(dir, prefix_, beforePage);
    for (auto it = paths->begin(); it != paths->end();) {
        const std::string ext(pages::Extension(*it));
        if (!pages::IsPageExtension(ext)) {
            it = paths->erase(it);
            continue;
        }
        bool copied = false;
        for (int attempt = 0; attempt < 100 && !copied; ++attempt) {
            copied = CopyPageFile(*it, dir + names.Next(ext), false);
            if (!copied && errno != EEXIST) break;  // made meanwhile: take the next number
        }
        it = copied ? it + 1 : paths->erase(it);
    }
    if (renumber) RenumberPages(rel, nullptr, true, nullptr);
}

// The move is journalled before the first copy and the journal removed once
// every source is gone, before any renumbering can give a source's name to
// another page: a run stopped in between is finished at the next start.
void PageListController::MovePagesInto(std::vector<std::string>* paths, const std::string& typeName,
                                       const std::string& folderName, const std::string& fileName, int beforePage,
                                       bool renumber) {
    std::vector<std::string> selected;
    paths = OrSelected(*this, paths, selected);
    const std::string& root = catalog_.ImagesRoot();
    const std::string rel = typeName + "/" + folderName + "/" + fileName + "/";
    const std::string dir = root + rel;
    if (!catalog_.ForceDir(dir)) {
        paths->clear();  // nothing can be moved there
        return;
    }
    std::vector<pages::PageMove> moves;
    CopyInNames names(dir, prefix_, beforePage);
    for (auto it = paths->begin(); it != paths->end();) {
        const std::string ext(pages::Extension(*it));
        if (!pages::IsPageExtension(ext)) {
            it = paths->erase(it);
            continue;
        }
        moves.push_back({*it, dir + names.Next(ext)});
        ++it;
    }
    if (moves.empty()) return;
    const std::string journal = root + pages::kMoveJournal;
    if (!pages::WriteMoveJournal(journal, moves, steps_)) {
        paths->clear();  // nothing moved
        return;
    }
    std::vector<std::string> moved;
    for (const pages::PageMove& m : moves) {
        if (!CopyPageFile(m.from, m.to, false)) continue;
        // A source that cannot go takes its copy back: one file holds it.
        if (!DeletePage(m.from)) {
            DeletePage(m.to);
            continue;
        }
        moved.push_back(m.from);
    }
    steps_.Unlink(journal);
    *paths = moved;
    if (!renumber) return;
    std::vector<std::string> dirs;
    for (const std::string& p : moved)
        if (std::find(dirs.begin(), dirs.end(), pages::DirectoryOf(p)) == dirs.end())
            dirs.push_back(pages::DirectoryOf(p));
    for (const std::string& d : dirs) FinishSourceDir(d);
    RenumberPages(rel, nullptr, true, nullptr);
}

void PageListController::FinishInterruptedMove() {
    const std::string& root = catalog_.ImagesRoot();
    const std::string journal = root + pages::kMoveJournal;
    if (!pages::FileExists(journal)) return;
    for (const pages::PageMove& m : pages::ReadMoveJournal(journal)) {
        const std::string &from = m.from, &to = m.to;
        // Only pages, and only into this archive's page store.
        if (!pages::IsPageFileName(pages::FileNameOf(from), prefix_) ||
            !pages::IsPageFileName(pages::FileNameOf(to), prefix_) ||
            !archive::IsBelowRoot(root, pages::DirectoryOf(to)))
            continue;
        if (!pages::FileExists(from)) continue;                                  // moved already
        if (!pages::FileExists(to) && !CopyPageFile(from, to, false)) continue;  // stays where it was
        if (!DeletePage(from)) DeletePage(to);
    }
    steps_.Unlink(journal);
}

}  // namespace docketeer::pagelist
