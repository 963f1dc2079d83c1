/*
 * Carries a scanned page from the work folder into the archive and then brings the page list in
 * line with it. PlacePage works out the work paths and picks insert, replace or append; each of
 * these moves the file first and touches the list only once the file stands. The path of the
 * stored page is held in lastPlaced_, which is what RemoveLastPage later acts on. Failed
 * placements end in KeepUnplaced, which sets the page aside under a fresh name and reports it.
 */
#include "docketeer/store/capture/page_placement.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <utility>

#include "docketeer/store/capture/page_replace.h"
#include "docketeer/store/database/connection.h"
#include "docketeer/store/pagelist/page_list_rules.h"
#include "docketeer/store/pages/page_files.h"
#include "docketeer/store/pages/page_names.h"

namespace docketeer::capture {

namespace fs = std::filesystem;
using archive::TreeNode;

PagePlacer::PagePlacer(archive::TImageManager& archive, WorkFiles& work, common::MessageSink& ui,
                       std::function<BarcodeFields()> fields, std::function<void(TreeNode*)> selectNode,
                       const platform::fs::FileSteps& steps)
    : archive_(archive),
      work_(work),
      ui_(ui),
      fields_(std::move(fields)),
      selectNode_(std::move(selectNode)),
      steps_(steps) {}

// Walks down by id from root to type, folder and file. A level that is not found leaves the later
// ones null, so the result is null as well.
TreeNode* PagePlacer::FindFile(const FileRef& ref) const {
    TreeNode* root = archive_.Tree().Root();
    if (!root) return nullptr;
    TreeNode* type = archive_.FindChildById(root, ref.typeId);
    TreeNode* folder = type ? archive_.FindChildById(type, ref.folderId) : nullptr;
    TreeNode* file = folder ? archive_.FindChildById(folder, ref.fileId) : nullptr;
    return archive::NodeKind(file) == archive::kFileKind ? file : nullptr;
}

// Needs a node with a parent and a grandparent that all carry data; nothing is checked here, so
// callers test for the file kind first.
FileRef PagePlacer::RefOf(const TreeNode* file) {
    const TreeNode* folder = file->Parent();
    const TreeNode* type = folder->Parent();
    return FileRef{type->Data()->Id, folder->Data()->Id, file->Data()->Id};
}

bool PagePlacer::MoveNoReplace(const std::string& from, const std::string& to) const {
    if (steps_.RenameNoReplace(from, to) == 0) return true;
    // A rename cannot cross file systems and fails with EXDEV. Any other error, such as an
    // existing target, ends the move with the source untouched.
    if (errno != EXDEV) return false;
    // The work folder on another file system: a whole copy that never replaces, then the work file goes.
    if (!platform::fs::CopyFile(from, to, false, steps_)) return false;
    // The copy already stands at the target, so the move counts as done whatever this removal
    // returns.
    steps_.Unlink(from);
    return true;
}

void PagePlacer::KeepUnplaced(const std::string& workPage, const std::string& workThumb, const std::string& why) {
    const fs::path page(workPage);
    char stamp[32];
    std::time_t now = std::time(nullptr);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
    std::string kept;
    // The counter belongs to the object and rises on every try, so a taken name is not tried
    // twice: if the name ending in -5 exists, the next try ends in -6. The time stamp stays the
    // same for all the tries.
    for (int tries = 0; tries < 100; ++tries) {
        kept = (page.parent_path() /
                ("未存入-" + std::string(stamp) + "-" + std::to_string(++kept_) + page.extension().string()))
                   .string();
        if (MoveNoReplace(workPage, kept)) break;
        // An empty name after the last try makes the message below give the original work path,
        // where the page still lies.
        kept.clear();
    }
    if (pages::FileExists(workThumb)) steps_.Unlink(workThumb);
    ui_.Error("扫描的页面未能存入档案（" + why + "），图像保留在 " + (kept.empty() ? workPage : kept) +
              "。扫描已停止。");
}

int PagePlacer::ItemOf(const std::string& path) {
    pagelist::PageListModel& list = archive_.PageList();
    // Searches from the end, so a page just appended is found at the first comparison.
    for (int i = list.Count() - 1; i >= 0; --i)
        if (archive_.PagePath(i) == path) return i;
    return -1;
}

void PagePlacer::RemoveLastPage() {
    // The page this scan placed, by its path: the list may show another file by now.
    if (lastPlaced_.empty()) return;
    // Taken and cleared in one step: a second call before the next placement stops at the check
    // above and deletes nothing more.
    const std::string path = std::exchange(lastPlaced_, std::string());
    // The list item goes only if the page is on show; the page itself is deleted either way.
    if (const int item = ItemOf(path); item >= 0) archive_.PageList().RemoveItem(item);
    archive_.DeletePage(path);
}

std::optional<FileRef> PagePlacer::NewFile(const std::string& name, const std::vector<std::string>* values) {
    TreeNode* selected = archive_.Tree().Selected();
    if (!selected) return std::nullopt;
    // Remembered before the new file is made, because it decides below whether the selection moves
    // on to that file.
    const bool fileSelected = archive::NodeKind(selected) == archive::kFileKind;
    TreeNode* node = archive_.NewFile(selected, name, true, true);
    if (archive::NodeKind(node) != archive::kFileKind) return std::nullopt;
    const FileRef ref = RefOf(node);
    if (values && fields_) {
        try {
            const archive::FieldList fields = fields_().fields;
            std::vector<std::string> current;
            archive_.ReadIndexValues(fields, current, ref.typeId, ref.folderId, ref.fileId);
            // Entry 0 of the index values is left as read, so barcode values start at entry 1:
            // with three entries and two values, entries 1 and 2 take values 0 and 1. Surplus
            // entries keep their content and surplus values are dropped.
            for (size_t i = 1; i < current.size() && i - 1 < values->size(); ++i) current[i] = (*values)[i - 1];
            archive_.WriteIndexValues(fields, current, ref.typeId, ref.folderId, ref.fileId);
        } catch (const std::exception&) {
            // Index values from barcodes are a convenience: the page is placed without them.
        }
    }
    // With a file selected, the selection passes to the new one; with another kind of node
    // selected, it stays where it was. The callback, when given, takes over both selecting and
    // showing.
    if (fileSelected) {
        if (selectNode_) {
            selectNode_(node);
        } else {
            archive_.Tree().SetSelected(node);
            archive_.ShowNode(node, nullptr);
        }
    }
    return ref;
}

PlaceResult PagePlacer::PlacePage(const PagePlacement& p) {
    const std::string workPage = work_.PagePath(p.workNumber, p.bitsPerPixel);
    const std::string workThumb = work_.ThumbnailPath(p.workNumber);
    const std::string ext = pages::PageExtensionFor(p.bitsPerPixel);
    // Cleared before anything can fail, so that after a failed placement RemoveLastPage does not
    // delete the page of an earlier one.
    lastPlaced_.clear();
    PlaceResult result;
    // A replacement that names no page to replace falls through to append, which is why
    // PlaceAppend still tests for the replace mode. Only append fills in the file reference of the
    // result.
    if (p.mode == ScanMode::kInsert) {
        result.stored = PlaceInsert(p, workPage, workThumb, ext);
    } else if (p.mode == ScanMode::kReplace && !p.replacing.empty()) {
        result.stored = PlaceReplace(p, workPage, workThumb, ext);
    } else {
        result = PlaceAppend(p, workPage, workThumb, ext);
    }
    // A thumbnail that did not move is only a cache; a page that did not move was kept aside.
    if (pages::FileExists(workThumb)) steps_.Unlink(workThumb);
    return result;
}

bool PagePlacer::PlaceInsert(const PagePlacement& p, const std::string& workPage, const std::string& workThumb,
                             const std::string& ext) {
    // The insert name is a path without its extension; the extension follows from the bit depth of
    // the processed page.
    const std::string target = p.insertName + ext;
    if (!MoveNoReplace(workPage, target)) {
        KeepUnplaced(workPage, workThumb, "无法移到 " + target);
        return false;
    }
    lastPlaced_ = target;
    // The result is ignored on purpose: a thumbnail that stays behind is removed at the end of
    // PlacePage.
    MoveNoReplace(workThumb, archive_.ThumbnailPath(target));
    // Another file on show: the page takes its place when its own file is renumbered.
    if (!archive_.IsShownDir(fs::path(target).parent_path().string())) return true;
    pagelist::PageListModel& list = archive_.PageList();
    const int count = list.Count();
    // A position past the end means the end: target 12 in a list of 8 gives 8, and the neighbour
    // read below is then the last item, 7.
    const int at = std::clamp(p.target, 0, count);
    // The item takes its file from the page it now stands before.
    pagelist::PageItem item;
    if (count > 0) {
        const pagelist::PageItem& next = list.Item(at < count ? at : count - 1);
        // Stays 0 when the neighbour's page number is not numeric, as stoi throws before anything
        // is assigned.
        int nextPage = 0;
        try {
            nextPage = std::stoi(next.Sub(pagelist::kSubPageNumber));
        } catch (const std::exception&) {
        }
        // The number counts on from the neighbour: next page 5 and work number 3 give 5 + 3 - 1 =
        // 7.
        item.SubItems = {next.Sub(pagelist::kSubFileName), std::to_string(nextPage + p.workNumber - 1),
                         next.Sub(pagelist::kSubFileOrder), ext, target};
    } else {
        item.SubItems = {"", std::to_string(p.workNumber), "", ext, target};
    }
    item.Caption = std::string(pagelist::kInsertScanCaption) + std::to_string(p.workNumber);
    item.ImageIndex = pagelist::kImageNone;
    list.InsertItem(at, std::move(item));
    archive_.ArrangeThumbnails(at - 1);
    list.MakeVisible(at);
    return true;
}

bool PagePlacer::PlaceReplace(const PagePlacement& p, const std::string& workPage, const std::string& workThumb,
                              const std::string& ext) {
    const std::string& old = p.replacing;
    PageReplacement r;
    r.oldPage = old;
    // Only the extension may change: a page 0005.tif replaced by a .jpg scan becomes 0005.jpg in
    // the same folder.
    r.newPage = fs::path(old).replace_extension(ext).string();
    r.thumbnail = archive_.ThumbnailPath(old);
    r.workPage = workPage;
    r.workThumb = workThumb;
    // Journal paths are followed only below this root, so it must cover the work folder as well as
    // the pages, and it must end with a slash.
    const std::string root = fs::path(archive_.ImagesRoot()).parent_path().parent_path().string() + "/";
    switch (ReplacePage(r, work_.Dir() + kReplaceJournal, root, steps_)) {
        case ReplaceOutcome::kReplaced:
        case ReplaceOutcome::kReplacedPending:  // the old page's leftover goes at the next replacement or start
            break;
        case ReplaceOutcome::kKept:
            KeepUnplaced(workPage, workThumb, "无法替换 " + old + "，原页面未变");
            return false;
        case ReplaceOutcome::kPending:
            KeepUnplaced(workPage, workThumb, "替换 " + old + " 中断，下次启动时恢复原页面");
            return false;
    }
    lastPlaced_ = r.newPage;
    // The list follows when it still shows the page.
    const int item = ItemOf(old);
    if (item < 0) return true;
    pagelist::PageListModel& list = archive_.PageList();
    list.Change(item, [&](pagelist::PageItem& it) {
        // An item may have fewer columns than the extension needs, so it is widened before the
        // write.
        if (it.SubItems.size() <= pagelist::kSubExtension) it.SubItems.resize(pagelist::kSubExtension + 1);
        it.SubItems[pagelist::kSubExtension] = ext;
        it.ImageIndex = pagelist::kImageNone;
    });
    list.ClearSelection();
    list.SetSelected(item, true);
    list.MakeVisible(item);
    return true;
}

PlaceResult PagePlacer::PlaceAppend(const PagePlacement& p, const std::string& workPage, const std::string& workThumb,
                                    const std::string& ext) {
    // The file is sought by its reference first, then in the selected file; failing both, a new
    // file is made under the selected node.
    TreeNode* node = p.file ? FindFile(*p.file) : nullptr;
    if (!node) {
        TreeNode* selected = archive_.Tree().Selected();
        if (archive::NodeKind(selected) == archive::kFileKind)
            node = selected;
        else if (selected)
            node = archive_.NewFile(selected, "", true, false);
    }
    // Also reached when nothing is selected or no file could be made.
    if (archive::NodeKind(node) != archive::kFileKind) {
        KeepUnplaced(workPage, workThumb, "没有可存入页面的文件");
        return {};
    }
    const FileRef ref = RefOf(node);
    pagelist::PageListModel& list = archive_.PageList();
    int pageNo = p.target;
    // Reached when no page to replace was named. The page goes after the last listed one if that
    // belongs to this file: last page 7 gives 8. Otherwise, or if that number cannot be read, it
    // becomes page 1.
    if (p.mode == ScanMode::kReplace) {
        pageNo = 1;
        if (list.Count() > 0 && list.Item(list.Count() - 1).Sub(pagelist::kSubFileName) == node->Text()) {
            try {
                pageNo = std::stoi(list.Item(list.Count() - 1).Sub(pagelist::kSubPageNumber)) + 1;
            } catch (const std::exception&) {
            }
        }
    }
    const std::string dir = archive_.NodeDir(node, true);
    // The folder has to exist before the move, which does not create it.
    archive_.ForceDir(dir);
    const std::string target = dir + "/" + archive_.PageFileName(pageNo) + ext;
    if (!MoveNoReplace(workPage, target)) {
        KeepUnplaced(workPage, workThumb, "目标 " + target + " 已存在或无法写入");
        // The file was found or made even though the page was not stored, so its reference still
        // goes back to the caller.
        return {false, ref};
    }
    lastPlaced_ = target;
    // The work thumbnail replaces one left from an earlier page of that name.
    const std::string thumb = archive_.ThumbnailPath(target);
    if (pages::FileExists(workThumb))
        steps_.Rename(workThumb, thumb);
    else if (pages::FileExists(thumb))
        steps_.Unlink(thumb);

    // The list shows the page when it shows this file or its folder.
    const archive::ShownPages& shown = archive_.Shown();
    // A list showing any other node is left alone; the page is already on disk by now.
    const bool fileShown = shown.FShownNode == node;
    const bool folderShown = shown.FShownNode == node->Parent();
    if (fileShown || folderShown) {
        pagelist::PageItem item;
        item.SubItems = {node->Text(), std::to_string(pageNo), std::to_string(node->Data() ? node->Data()->Order : 0),
                         ext};
        item.Caption = pagelist::PageCaption(node->Text(), pageNo, folderShown);
        item.ImageIndex = pagelist::kImageNone;
        const int at = list.AddItem(std::move(item));
        archive_.ArrangeThumbnails(at);
        archive_.DrawThumbnailItem(at);
        list.MakeVisible(at);
        list.Invalidate();
    }
    return {true, ref};
}

}  // namespace docketeer::capture
