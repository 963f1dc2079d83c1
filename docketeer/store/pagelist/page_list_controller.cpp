/*
 * Fills the page list for the chosen folder or file, adjusts it after renames, moves and rewritten
 * pages, and gives its items their pictures on demand. ShowNode adds items with text only and
 * records in shown_ what they stand for; the rename and move code reads those names later. An item
 * whose ImageIndex is kImageNone is waiting for a picture: DrawThumbnailItem supplies it once the
 * item is in view, and ForgetPictures puts items back into that state. The move methods leave the
 * file work to MovePagesInto and then select the pages where they landed, using the list of paths
 * it hands back.
 */
#include <algorithm>
#include <cstdlib>
#include <unordered_set>

#include "docketeer/store/pagelist/page_list_controller.h"
#include "docketeer/store/pagelist/page_list_model.h"
#include "docketeer/store/pagelist/page_list_rules.h"
#include "docketeer/store/pagelist/thumbnails.h"
#include "docketeer/store/pages/page_files.h"
#include "docketeer/store/pages/page_names.h"

namespace docketeer::pagelist {

using archive::kFileKind;
using archive::kFolderKind;
using archive::kTypeKind;
using archive::NodeKind;
using archive::TreeNode;

void PageListController::ShowNode(TreeNode* node, pages::Progress* progress) {
    PageListModel& list = list_;
    loading_ = true;
    listCurrent_ = true;
    list.BeginUpdate();
    bool filled = false;
    const int kind = NodeKind(node);
    std::vector<TreeNode*> files;
    bool changed = true;
    if (kind == kFolderKind || kind == kFileKind) {
        TreeNode* folder = kind == kFolderKind ? node : node->Parent();
        TreeNode* type = folder->Parent();
        // A folder counts as already shown only when FCurFileID is 0, which is set after a
        // complete fill. A fill that was stopped leaves -1, so showing the same folder again
        // starts over.
        changed = kind == kFolderKind
                      ? !(shown_.FCurTypeName == type->Text() && shown_.FCurFolderName == folder->Text() &&
                          shown_.FCurFileID == 0)
                      : !(shown_.FCurTypeName == type->Text() && shown_.FCurFolderName == folder->Text() &&
                          shown_.FCurFileName == node->Text());
        if (changed) {
            list.Clear();
            shown_.FCurTypeName = type->Text();
            shown_.FCurTypeID = type->Data() ? type->Data()->Id : 0;
            shown_.FCurFolderName = folder->Text();
            shown_.FCurFolderID = folder->Data() ? folder->Data()->Id : 0;
            shown_.FCurFileName = kind == kFileKind ? node->Text() : std::string();
            // Marks the fill as unfinished; the real value replaces it only if the loop below
            // reaches its end.
            shown_.FCurFileID = -1;
            if (kind == kFolderKind) {
                for (int i = 0; i < node->Count(); ++i) files.push_back(node->Item(i));
            } else {
                files.push_back(node);
            }
        }
    } else {
        // A type, or no usable node, has no pages to list: the list is emptied and `changed` is
        // set to false so that the filling below is skipped.
        list.Clear();
        shown_.FCurFolderID = shown_.FCurFileID = 0;
        shown_.FCurFolderName.clear();
        shown_.FCurFileName.clear();
        shown_.FCurTypeID = kind == kTypeKind && node->Data() ? node->Data()->Id : 0;
        shown_.FCurTypeName = kind == kTypeKind ? node->Text() : std::string();
        changed = false;
    }

    if (changed) {
        // The directory comes from the catalogue because this class's own NodeDir works through
        // the kept directory, which still belongs to the previous node here. Both fields must be
        // set before the loop, whose NodeDir calls rely on them.
        shown_.FShownNodeDir = catalog_.NodeDir(node, false);  // the whole way
        shown_.FShownNode = node;
        // Progress counts files when there are several. For a single file it counts pages and
        // appears only above ten of them: 11 pages show it, 10 do not.
        const bool several = files.size() > 1;
        if (progress) {
            progress->Reset(several ? static_cast<int>(files.size()) : 0);
            if (several) progress->Show();
        }
        bool stopped = false;
        for (TreeNode* file : files) {
            const std::string rel = NodeDir(file, false);
            // A shown folder reads its files' directories and never makes
            // them: a file on its way out would get its directories back.
            if (kind == kFileKind) catalog_.ForceDir(catalog_.ImagesRoot() + rel);
            std::vector<std::string> exts;
            // Yields one extension per page in page order, so page p has exts[p - 1]. The list is
            // not updated from there because the items are added right below.
            RenumberPages(rel, &exts, false, nullptr);
            if (progress && !several && exts.size() > 10) {
                progress->SetMaximum(static_cast<int>(exts.size()));
                progress->Show();
            }
            const std::string order = file->Data() ? std::to_string(file->Data()->Order) : std::string();
            for (size_t p = 1; p <= exts.size(); ++p) {
                // loading_ was set at the start, so finding it false means that something else,
                // such as a nested ShowNode running to its end, finished the loading meanwhile.
                // Adding more items would then mix two fills.
                if (!loading_) {
                    stopped = true;
                    break;
                }
                PageItem item;
                // The order matters: other methods read these by index, and DrawThumbnailItem
                // skips an item with fewer than four of them.
                item.SubItems = {file->Text(), std::to_string(p), order, exts[p - 1]};
                item.Caption = PageCaption(file->Text(), static_cast<int>(p), kind == kFolderKind);
                list.AddItem(std::move(item));
                if (progress && !several) progress->Step();
            }
            if (stopped) break;
            if (progress && several) progress->Step();
        }
        if (!stopped) {
            list.ArrangeThumbnails(0);
            if (list.Count() > 0) list.MakeVisible(0);
            // Only a complete fill gets its final id, with 0 standing for the whole folder.
            shown_.FCurFileID = kind == kFolderKind ? 0 : (node->Data() ? node->Data()->Id : 0);
            shown_.FCurFileName = kind == kFolderKind ? std::string() : node->Text();
            filled = true;
        }
    }
    loading_ = false;
    list.EndUpdate();
    if (progress) progress->Hide();
    if (filled) listCurrent_ = false;
}

void PageListController::NodeRenamed(const TreeNode* node, const std::string& oldName) {
    const TreeNode* shownNode = shown_.FShownNode;
    if (!node || !shownNode) return;
    const int kind = NodeKind(node);
    // A file of a shown folder lies below the shown node, not above it.
    const bool fileOfShownFolder = kind == kFileKind && node->Parent() == shownNode;
    if (!node->Contains(shownNode) && !fileOfShownFolder) return;
    if (kind == kTypeKind && shown_.FCurTypeName == oldName) shown_.FCurTypeName = node->Text();
    if (kind == kFolderKind && shown_.FCurFolderName == oldName) shown_.FCurFolderName = node->Text();
    if (kind == kFileKind) {
        if (shown_.FCurFileName == oldName) shown_.FCurFileName = node->Text();
        // Captions are built differently for a whole folder and for a single file, so the rebuilt
        // ones must follow the same choice ShowNode made.
        const bool wholeFolder = shown_.FCurFileID == 0;
        list_.BeginUpdate();
        for (int i = 0; i < list_.Count(); ++i) {
            if (list_.Item(i).Sub(kSubFileName) != oldName) continue;
            list_.Change(i, [&](PageItem& it) {
                it.SubItems[kSubFileName] = node->Text();
                if (it.Caption.rfind(kInsertScanCaption, 0) != 0)  // a placed scan keeps its caption
                    it.Caption = PageCaption(node->Text(), std::atoi(it.Sub(kSubPageNumber).c_str()), wholeFolder);
            });
        }
        list_.EndUpdate();
    }
    // Computed anew from the tree, since the renamed node is part of the shown path or its text
    // may have changed below it.
    shown_.FShownNodeDir = catalog_.NodeDir(shownNode, false);
}

void PageListController::ArrangeThumbnails(int first) { list_.ArrangeThumbnails(first); }

// Items marked kImageFailed are reset as well, so a page that could not get an image is tried
// again after it was rewritten.
void PageListController::ForgetPictures(const std::vector<std::string>& pagePaths) {
    if (pagePaths.empty()) return;
    const std::unordered_set<std::string> written(pagePaths.begin(), pagePaths.end());
    list_.BeginUpdate();
    for (int i = 0; i < list_.Count(); ++i)
        if (list_.Item(i).ImageIndex != kImageNone && written.count(PagePath(i)))
            list_.Change(i, [](PageItem& it) { it.ImageIndex = kImageNone; });
    list_.EndUpdate();
}

// Returns the first match at or after `first`, or -1; a negative `first` starts at 0. Page numbers
// are compared as text, so "7" does not match "07".
int PageListController::FindPageItem(const std::string& fileName, const std::string& pageNumber, int first) const {
    const PageListModel& list = list_;
    for (int i = std::max(first, 0); i < list.Count(); ++i) {
        const PageItem& it = list.Item(i);
        if (it.Sub(kSubFileName) == fileName && it.Sub(kSubPageNumber) == pageNumber) return i;
    }
    return -1;
}

void PageListController::GetSelectedPagePaths(std::vector<std::string>& paths) const {
    paths.clear();
    for (int i : list_.SelectedIndices()) paths.push_back(PagePath(i));
}

std::string PageListController::ItemFileName(int itemIndex) const {
    const PageListModel& list = list_;
    return itemIndex >= 0 && itemIndex < list.Count() ? list.Item(itemIndex).Sub(kSubFileName) : std::string();
}

// Goes by the tree's current selection, not by shown_. With a file selected the name plays no
// part; with a folder selected it picks the child.
TreeNode* PageListController::ItemFileNode(const std::string& fileName) const {
    TreeNode* selected = catalog_.Tree().Selected();
    switch (NodeKind(selected)) {
        case kFolderKind:
            return catalog_.FindChildByName(selected, fileName);
        case kFileKind:
            return selected;
        default:
            return nullptr;
    }
}

int PageListController::ItemFileIndex(int itemIndex) const {
    const TreeNode* file = ItemFileNode(ItemFileName(itemIndex));
    return file ? file->Index() : -1;
}

// Gives -1 both when no file node is found and when the node carries no data.
int PageListController::ItemFileId(int itemIndex) const {
    const TreeNode* file = ItemFileNode(ItemFileName(itemIndex));
    return file && file->Data() ? file->Data()->Id : -1;
}

void PageListController::MovePagesBefore(int targetItem, std::vector<std::string>* paths) {
    PageListModel& list = list_;
    if (targetItem < 0 || targetItem >= list.Count()) return;
    std::vector<std::string> moved;
    if (paths)
        moved = *paths;
    else
        GetSelectedPagePaths(moved);
    list.BeginUpdate();
    // Moved pages that stand before the target leave a gap, so the block lands that much earlier.
    // Moving items 1 and 4 before item 3 gives before = 1 and newFirst = 2, and items 2 and 3 are
    // selected afterwards. This must be counted before the move, while PagePath still gives the
    // old paths.
    int before = 0;
    for (int i = 0; i < targetItem; ++i)
        if (std::find(moved.begin(), moved.end(), PagePath(i)) != moved.end()) ++before;
    const int newFirst = targetItem - before;
    const PageItem& target = list.Item(targetItem);
    // Name and number are copied out first because the move can change the list that `target`
    // refers into.
    const std::string file = target.Sub(kSubFileName);
    const int page = std::atoi(target.Sub(kSubPageNumber).c_str());
    // `page` is the target's number within its own file, not its position in the list. If the move
    // is refused, `moved` comes back empty and nothing is selected or scrolled to.
    MovePagesInto(&moved, shown_.FCurTypeName, shown_.FCurFolderName, file, page, true);
    list.ClearSelection();
    for (int k = 0; k < static_cast<int>(moved.size()) && newFirst + k < list.Count(); ++k)
        list.SetSelected(newFirst + k, true);
    list.ArrangeThumbnails(0);
    list.EndUpdate();
    if (!moved.empty() && newFirst < list.Count()) list.MakeVisible(newFirst);
    if (paths) *paths = moved;
}

void PageListController::MovePagesToNode(TreeNode* node, std::vector<std::string>* paths, int beforePage,
                                         std::string* refused) {
    const int kind = NodeKind(node);
    if (kind != kFolderKind && kind != kFileKind) return;
    std::vector<std::string> moved;
    if (paths)
        moved = *paths;
    else
        GetSelectedPagePaths(moved);
    PageListModel& list = list_;
    list.BeginUpdate();
    // Pages dropped on a folder go into a new file made there; dropped on a file, they join that
    // file.
    TreeNode* target = kind == kFolderKind ? catalog_.NewFile(node, std::string(), true, false) : node;
    // The target directory is built from three names, so the file must exist and have both a
    // folder and a type above it.
    if (target && target->Parent() && target->Parent()->Parent()) {
        const TreeNode* folder = target->Parent();
        const TreeNode* type = folder->Parent();
        MovePagesInto(&moved, type->Text(), folder->Text(), target->Text(), beforePage, true, refused);
        list.ClearSelection();
        if (IsShownDir(catalog_.ImagesRoot() + type->Text() + "/" + folder->Text() + "/" + target->Text())) {
            // List positions of the target file's pages; in a whole folder they need not start at
            // 0, so page numbers cannot serve as item indices.
            std::vector<int> block;
            for (int i = 0; i < list.Count(); ++i)
                if (list.Item(i).Sub(kSubFileName) == target->Text()) block.push_back(i);
            const int count = static_cast<int>(moved.size());
            // With two pages brought from another file, beforePage 3 gives from = 2 and selects
            // pages 3 and 4. At the end of a file that now has 7 pages, from = 5 selects pages 6
            // and 7.
            const int from = beforePage > 0 ? std::min(beforePage - 1, static_cast<int>(block.size()))
                                            : std::max(0, static_cast<int>(block.size()) - count);
            for (int k = from; k < from + count && k < static_cast<int>(block.size()); ++k)
                list.SetSelected(block[static_cast<size_t>(k)], true);
        }
        list.ArrangeThumbnails(0);
    }
    list.EndUpdate();
    std::vector<int> sel = list.SelectedIndices();
    if (!sel.empty()) list.MakeVisible(sel.front());
    if (paths) *paths = moved;
}

bool PageListController::MakeThumbnail(const std::string& pagePath, const std::string& thumbPath, DibHandle dib,
                                       int width, int height) {
    // The namespace is needed: without it the name would find this member instead of the free
    // function.
    return pagelist::MakeThumbnail(pagePath, thumbPath, dib, width, height, fallbackPicture_, steps_, loader_);
}

bool PageListController::DrawThumbnailItem(int itemIndex) {
    PageListModel& list = list_;
    if (itemIndex < 0 || itemIndex >= list.Count()) return false;
    const PageItem& item = list.Item(itemIndex);
    // An item that has an image, or is marked kImageFailed, is finished and is not drawn again
    // here.
    if (item.SubItems.size() < 4 || item.ImageIndex != kImageNone) return false;
    listCurrent_ = true;
    const Rect r = list.IconRect(itemIndex);
    if (r.bottom <= 0 || r.top >= list.ClientHeight()) return false;  // drawn when scrolled into view

    // Custom drawing stays off until the item has been redrawn, so that the redraw does not come
    // back in here. A return added in between would leave it off.
    list.SetCustomDrawAttached(false);
    // A placed scan with a fifth sub-item is drawn from its work image instead of a page path.
    const bool insertScan = item.Caption.rfind(kInsertScanCaption, 0) == 0 && item.SubItems.size() > 4;
    const std::string page = insertScan ? item.Sub(kSubWorkImage) : PagePath(itemIndex);
    const std::string thumb = ThumbnailPath(page);
    const int w = list.IconWidth(), h = list.IconHeight();
    // The cached thumbnail spares decoding the page on later showings; the
    // first showing scales the picture it has just made.
    Bitmap picture;
    const int side = pages::kThumbnailCacheSide;
    // True in either branch when no picture of the page could be obtained.
    const bool fallback = pages::FileExists(thumb)
                              ? !LoadPicture(thumb, picture, w - kFrameInsetPx, h - kFrameInsetPx, loader_)
                              : !MakeThumbnailAndPicture(page, thumb, side, side, w - kFrameInsetPx, h - kFrameInsetPx,
                                                         picture, fallbackPicture_, steps_, loader_);
    // Without the fallback file the built-in picture is shown: an item that
    // gets no picture would be drawn, and its page decoded, on every repaint.
    if (fallback && !LoadPicture(fallbackPicture_, picture, 0, 0, loader_)) picture = FallbackBitmap();
    bool added = false;
    {
        Bitmap framed = FrameThumbnail(picture, w, h);
        // ShowNode clears this flag when it completes a fill. If that happened while the picture
        // was being made, itemIndex may now mean another page, so the picture is dropped.
        if (listCurrent_) {
            // Passed without moving, because the retry below needs the same bitmap. The retry is
            // made only if the image list holds something, as clearing an empty one would gain
            // nothing.
            int image = list.AddImage(framed);
            if (image < 0 && list.ImageCount() > 0) {
                // The image list is full: start again, every item is drawn anew.
                list.BeginUpdate();
                // Clearing makes every stored image index stale, so the items must return to
                // kImageNone in the same update.
                list.ClearImages();
                for (int i = 0; i < list.Count(); ++i)
                    if (list.Item(i).ImageIndex != kImageNone)
                        list.Change(i, [](PageItem& it) { it.ImageIndex = kImageNone; });
                list.EndUpdate();
                image = list.AddImage(std::move(framed));
            }
            // kImageFailed differs from kImageNone so that an item refused an image is not
            // attempted on each repaint.
            list.Change(itemIndex, [&](PageItem& it) { it.ImageIndex = image >= 0 ? image : kImageFailed; });
            added = image >= 0;
        }
    }
    list.RedrawItem(itemIndex);
    list.SetCustomDrawAttached(true);
    list.Invalidate();
    return added;
}

}  // namespace docketeer::pagelist
