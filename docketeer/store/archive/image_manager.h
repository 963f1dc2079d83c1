// TImageManager: the archive model of the program, one per workspace. A thin
// front over the two parts that own their state:
//   archive::Catalog               tree, rows, unique names, field
//                                  definitions, index values, page directories
//   pagelist::PageListController   page files and their events, renumbering,
//                                  the page list and its thumbnails, and what
//                                  the list shows
// Every operation forwards to one of them under its usual name; code that
// needs only one part may take that part (Archive(), Pages()) instead of the
// whole. ExportPdf belongs to the export code (indexing::exporter::
// PdfExporter): the store sits below the export and knows nothing of it.
//
// Where the fields of the archive model went: FTreeView, FConnection,
// FQuery, FExecQuery, FImagesRoot and FThumbRoot belong to the catalogue
// (Tree(), Connection(), ImagesRoot(), ThumbRoot()); FListView, FPagePrefix,
// FLoading, FListCurrent, the shown node (FShownNode, FShownNodeDir,
// FCurTypeID, FCurFolderID, FCurFileID, FCurTypeName, FCurFolderName,
// FCurFileName) and the four page events (OnPageRenamed, OnPageDeleted,
// OnPageCopied, OnPagesRenumbered) to the page-list controller.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "docketeer/store/archive/catalog.h"
#include "docketeer/store/common/message_sink.h"
#include "docketeer/store/database/connection.h"
#include "docketeer/store/database/program_paths.h"
#include "docketeer/store/imageio/imageio.h"
#include "docketeer/store/pagelist/page_list_controller.h"
#include "docketeer/store/pagelist/page_list_model.h"
#include "docketeer/store/pages/progress.h"
#include "platform/fs/atomic_write.h"
#include "platform/win32/windef.h"

struct PageRect;

namespace docketeer::imageops {
class ImageProcessSettings;
}

namespace docketeer::archive {

using pagelist::PageEvents;
using pagelist::ShownPages;
using pagelist::TNotifyEvent;
using pagelist::TPageFileEvent;

class TImageManager {
public:
    /// The archive of `paths.archiveRoot` on `connection` (open and signed
    /// in), shown in `tree` and `list`; the images and thumbnail roots are
    /// created. None of the references is owned; each must outlive the
    /// manager. `steps` makes every change to a page or thumbnail file.
    TImageManager(ArchiveTree& tree, pagelist::PageListModel& list, database::Connection& connection,
                  common::MessageSink& ui, const database::ProgramPaths& paths,
                  const platform::fs::FileSteps& steps = platform::fs::SystemFileSteps());
    TImageManager(const TImageManager&) = delete;
    TImageManager& operator=(const TImageManager&) = delete;

    archive::Catalog& Archive() { return catalog_; }
    pagelist::PageListController& Pages() { return pages_; }

    ArchiveTree& Tree() const { return catalog_.Tree(); }
    database::Connection& Connection() const { return catalog_.Connection(); }
    const std::string& ImagesRoot() const { return catalog_.ImagesRoot(); }
    const std::string& ThumbRoot() const { return catalog_.ThumbRoot(); }
    const std::string& PagePrefix() const { return pages_.PagePrefix(); }
    const ShownPages& Shown() const { return pages_.Shown(); }
    bool Loading() const { return pages_.Loading(); }
    bool ListCurrent() const { return pages_.ListCurrent(); }
    void SetPageEvents(PageEvents events) { pages_.SetEvents(std::move(events)); }
    /// True while the page events of a finished operation fire: it has
    /// rewritten the bookmark files on disk itself.
    bool BookmarkFilesDone() const { return pages_.BookmarkFilesDone(); }

    // ---- Tree and rows (Catalog) --------------------------------------------

    void LoadTree(const std::string& statusList) { catalog_.LoadTree(statusList); }
    bool MakeUniqueName(const std::string& base, const std::string& table, const std::string& nameColumn,
                        const std::string& filterColumn, const std::string& filterValue, bool tryBaseFirst,
                        const std::string& currentName, std::string& out) {
        return catalog_.MakeUniqueName(base, table, nameColumn, filterColumn, filterValue, tryBaseFirst, currentName,
                                       out);
    }
    TreeNode* NewFileType(bool addNode) { return catalog_.NewFileType(addNode); }
    TreeNode* NewFolder(TreeNode* node, const std::string& name, bool addNode) {
        return catalog_.NewFolder(node, name, addNode);
    }
    TreeNode* NewFile(TreeNode* node, const std::string& name, bool addNode, bool keepFreeName) {
        return catalog_.NewFile(node, name, addNode, keepFreeName);
    }
    bool DeleteFileType(int32_t typeId, TreeNode* node, bool removeNode) {
        return catalog_.DeleteFileType(typeId, node, removeNode);
    }
    bool DeleteFolder(int32_t typeId, int32_t folderId, TreeNode* node, bool removeNode) {
        return catalog_.DeleteFolder(typeId, folderId, node, removeNode);
    }
    bool DeleteFile(int32_t typeId, int32_t folderId, int32_t fileId, TreeNode* node, bool removeNode) {
        return catalog_.DeleteFile(typeId, folderId, fileId, node, removeNode);
    }
    TreeNode* FindChildById(TreeNode* parent, int32_t id) const { return catalog_.FindChildById(parent, id); }
    TreeNode* FindChildByName(TreeNode* parent, const std::string& name) const {
        return catalog_.FindChildByName(parent, name);
    }
    TreeNode* FindNodeByPath(const std::string& path) const { return catalog_.FindNodeByPath(path); }
    /// Through the shown node's kept directory (the page list's).
    std::string NodeDir(const TreeNode* node, bool withImagesRoot) const {
        return pages_.NodeDir(node, withImagesRoot);
    }
    void NodeDir(const TreeNode* node, bool withImagesRoot, std::string& out) const {
        out = pages_.NodeDir(node, withImagesRoot);
    }

    // ---- Field definitions and index values (Catalog) -----------------------

    void LoadFieldDefs(int32_t typeId, FieldList& list, bool withFileName) {
        catalog_.LoadFieldDefs(typeId, list, withFileName);
    }
    bool ApplyFieldDefs(int32_t typeId, const FieldList& list) { return catalog_.ApplyFieldDefs(typeId, list); }
    static void ClearFieldDefs(FieldList& list) { archive::Catalog::ClearFieldDefs(list); }
    void ReadIndexValues(const FieldList& fields, std::vector<std::string>& values, int32_t typeId, int32_t folderId,
                         int32_t fileId) {
        catalog_.ReadIndexValues(fields, values, typeId, folderId, fileId);
    }
    bool WriteIndexValues(const FieldList& fields, const std::vector<std::string>& values, int32_t typeId,
                          int32_t folderId, int32_t fileId) {
        return catalog_.WriteIndexValues(fields, values, typeId, folderId, fileId);
    }

    // ---- Page directories (Catalog) -----------------------------------------

    bool ForceDir(const std::string& dir) { return catalog_.ForceDir(dir); }
    bool DeleteDir(const std::string& dir) { return catalog_.DeleteDir(dir); }
    std::string ThumbMirror(const std::string& path) const { return catalog_.ThumbMirror(path); }

    // ---- Page files (PageListController) ------------------------------------

    std::string PageFileName(int pageNumber) const { return pages_.PageFileName(pageNumber); }
    std::string PagePath(int itemIndex) const { return pages_.PagePath(itemIndex); }
    std::string ThumbnailPath(const std::string& pagePath) const { return pages_.ThumbnailPath(pagePath); }
    bool DeletePage(const std::string& path) { return pages_.DeletePage(path); }
    bool CopyPage(const std::string& source, const std::string& target) { return pages_.CopyPage(source, target); }
    bool RenamePage(const std::string& oldPath, const std::string& newPath) {
        return pages_.RenamePage(oldPath, newPath);
    }
    bool RenumberPages(const std::string& relDir, std::vector<std::string>* extensions, bool updateList,
                       pages::Progress* progress) {
        return pages_.RenumberPages(relDir, extensions, updateList, progress);
    }
    void DeletePages(std::vector<std::string>* paths, bool renumber) { pages_.DeletePages(paths, renumber); }
    void CopyPagesInto(std::vector<std::string>* paths, const std::string& typeName, const std::string& folderName,
                       const std::string& fileName, int beforePage, bool renumber) {
        pages_.CopyPagesInto(paths, typeName, folderName, fileName, beforePage, renumber);
    }
    void MovePagesInto(std::vector<std::string>* paths, const std::string& typeName, const std::string& folderName,
                       const std::string& fileName, int beforePage, bool renumber, std::string* refused = nullptr) {
        pages_.MovePagesInto(paths, typeName, folderName, fileName, beforePage, renumber, refused);
    }
    bool IsShownDir(const std::string& dir) const { return pages_.IsShownDir(dir); }

    // ---- Page list and thumbnails (PageListController) ----------------------

    void ShowNode(TreeNode* node, pages::Progress* progress) { pages_.ShowNode(node, progress); }
    void ArrangeThumbnails(int first) { pages_.ArrangeThumbnails(first); }
    int FindPageItem(const std::string& fileName, const std::string& pageNumber, int first) const {
        return pages_.FindPageItem(fileName, pageNumber, first);
    }
    void GetSelectedPagePaths(std::vector<std::string>& paths) const { pages_.GetSelectedPagePaths(paths); }
    std::string ItemFileName(int itemIndex) const { return pages_.ItemFileName(itemIndex); }
    int ItemFileIndex(int itemIndex) const { return pages_.ItemFileIndex(itemIndex); }
    int ItemFileId(int itemIndex) const { return pages_.ItemFileId(itemIndex); }
    void MovePagesBefore(int targetItem, std::vector<std::string>* paths) { pages_.MovePagesBefore(targetItem, paths); }
    void MovePagesToNode(TreeNode* node, std::vector<std::string>* paths, int beforePage,
                         std::string* refused = nullptr) {
        pages_.MovePagesToNode(node, paths, beforePage, refused);
    }
    bool MakeThumbnail(const std::string& pagePath, const std::string& thumbPath, DibHandle dib, int width,
                       int height) {
        return pages_.MakeThumbnail(pagePath, thumbPath, dib, width, height);
    }
    bool DrawThumbnailItem(int itemIndex) { return pages_.DrawThumbnailItem(itemIndex); }
    /// The page list (FListView).
    pagelist::PageListModel& PageList() const { return pages_.List(); }

    // ---- Page clean-up (imageops) -------------------------------------------

    /// The settings the dispatcher reads at each call: the settings dialog's
    /// model, which lives for the whole run. Defaults until one is set.
    void SetProcessSettings(const imageops::ImageProcessSettings* settings) { processSettings_ = settings; }
    /// The page processed by the menu command `opName` (imageops::ProcessImage):
    /// a new page the caller frees, or 0 when the page stays as it was. The
    /// blank-page search selects item `itemIndex` of the page list when the
    /// page is blank.
    DibHandle ProcessImage(const std::string& opName, imageio::TImageRec& rec, const PageRect& selection,
                           double angleDeg, int itemIndex = -1);

private:
    archive::Catalog catalog_;
    pagelist::PageListController pages_;  // after the catalogue: it observes it
    const imageops::ImageProcessSettings* processSettings_ = nullptr;
};

}  // namespace docketeer::archive
