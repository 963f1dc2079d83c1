// TImageManager: the archive model. It keeps the archive tree, the database
// rows and tables, and the page directories in step: file types, folders and
// files are created and deleted here together with their tables, rows,
// directories and tree nodes; index-field definitions and index values are
// read and written here. One instance per program run, owned by the main
// window; every archive change of the workspace and indexing code goes
// through it.
//
// Page files, page names and page events, and the page list with its
// thumbnails, are further operations of this class: they go into their own
// source files in this folder (all *.cpp here are built into dk_archive),
// declared in the marked sections below.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "docketeer/store/archive/archive_names.h"
#include "docketeer/store/archive/archive_tree.h"
#include "docketeer/store/archive/field_record.h"
#include "docketeer/store/archive/page_list_view.h"
#include "docketeer/store/common/message_sink.h"
#include "docketeer/store/database/connection.h"
#include "docketeer/store/pages/progress.h"
#include "platform/win32/windef.h"

namespace docketeer::pagelist {
class PageListModel;
}

namespace docketeer::archive {

/// A page file event: a path and another path (empty where there is none).
using TPageFileEvent = std::function<void(const std::string& path, const std::string& other)>;
using TNotifyEvent = std::function<void(class TImageManager& sender)>;

inline constexpr const char* kMsgQueryFailed = "查询资料夹数据库错误";
inline constexpr const char* kMsgDropFieldFailed = "删除字段%s不成功";
inline constexpr const char* kMsgAlterFieldFailed = "修改字段%s不成功！";
inline constexpr const char* kMsgAddFieldFailed = "增加字段%s不成功！";

/// The node's kind from its image index: 1 type, 2 folder, 3 file, else 0.
int NodeKind(const TreeNode* node);

class TImageManager {
public:
    /// `list` may be null until the page list exists. `archiveRoot` ends
    /// with "/"; the images and thumbnail roots below it are created.
    TImageManager(ArchiveTree& tree, PageListView* list, database::Connection& connection,
                  common::MessageSink& ui, const std::string& archiveRoot);
    virtual ~TImageManager();
    TImageManager(const TImageManager&) = delete;
    TImageManager& operator=(const TImageManager&) = delete;

    // ---- Tree and rows ------------------------------------------------------

    /// Rebuilds the tree from the database. `statusList`: folder statuses
    /// separated by "," (empty: every folder).
    void LoadTree(const std::string& statusList);

    /// A name unique in `table`.`nameColumn` (among the rows whose
    /// `filterColumn` equals `filterValue` when a filter column is given):
    /// the base itself when `tryBaseFirst` and free, else base + "(n)" for the
    /// first free n. A candidate equal to `currentName` counts as free.
    /// Names compare without regard to case. False (and `out` unchanged)
    /// when the look-up fails.
    bool MakeUniqueName(const std::string& base, const std::string& table, const std::string& nameColumn,
                        const std::string& filterColumn, const std::string& filterValue, bool tryBaseFirst,
                        const std::string& currentName, std::string& out);

    /// New file type with its FIELDDEFINE file-name row and INFO table.
    /// Null on failure or when `addNode` is off.
    TreeNode* NewFileType(bool addNode);
    /// New folder under the type of `node`; `name` empty for the default.
    /// The new node, the type node when `addNode` is off, null on failure.
    TreeNode* NewFolder(TreeNode* node, const std::string& name, bool addNode);
    /// New file in the folder of `node` (a folder or a file node). A name
    /// that cannot be a directory becomes "非法字符". The new node, the folder
    /// node when `addNode` is off, null on failure.
    TreeNode* NewFile(TreeNode* node, const std::string& name, bool addNode, bool keepFreeName);

    /// Each deletion changes the database in one transaction and removes the
    /// directories only after it committed. False when nothing was deleted.
    bool DeleteFileType(int32_t typeId, TreeNode* node, bool removeNode);
    bool DeleteFolder(int32_t typeId, int32_t folderId, TreeNode* node, bool removeNode);
    bool DeleteFile(int32_t typeId, int32_t folderId, int32_t fileId, TreeNode* node, bool removeNode);

    TreeNode* FindChildById(TreeNode* parent, int32_t id) const;
    /// Exact, case-sensitive comparison of the node text.
    TreeNode* FindChildByName(TreeNode* parent, const std::string& name) const;
    /// "type/folder/file" (doubled or "\" separators accepted) -> file node.
    TreeNode* FindNodeByPath(const std::string& path) const;
    /// The node's directory below the images root without trailing "/"
    /// (with the images root in front when asked); no node: the shown one's.
    void NodeDir(TreeNode* node, bool withImagesRoot, std::string& out) const;
    std::string NodeDir(TreeNode* node, bool withImagesRoot) const;

    // ---- Field definitions and index values ---------------------------------

    /// Fills `list` with the type's definitions in field order; on a failed
    /// query the list stays empty and "查询资料夹数据库错误" is shown.
    void LoadFieldDefs(int32_t typeId, FieldList& list, bool withFileName);
    /// Makes the type's definitions and INFO columns those of `list` (its
    /// order is the new order), all in one transaction. False, with the
    /// database as before and a message, when a step fails.
    bool ApplyFieldDefs(int32_t typeId, const FieldList& list);
    static void ClearFieldDefs(FieldList& list) { list.clear(); }
    /// One value per field, in field order. A failure to read the file name
    /// throws DbError; a failure of the index table leaves the rest out.
    void ReadIndexValues(const FieldList& fields, std::vector<std::string>& values, int32_t typeId,
                         int32_t folderId, int32_t fileId);
    /// Writes the values (one per field, the file name's entry skipped); an
    /// empty value leaves a number empty. False, row unchanged, when a value
    /// does not fit its field or the write fails.
    bool WriteIndexValues(const FieldList& fields, const std::vector<std::string>& values, int32_t typeId,
                          int32_t folderId, int32_t fileId);

    // ---- Page directories ---------------------------------------------------

    /// Creates a directory below the images root with its parents, then its
    /// thumbnail mirror; the result is that of the first.
    bool ForceDir(const std::string& dir);
    /// Removes a directory below the images root with its contents, then its
    /// thumbnail mirror; the result is that of the first.
    bool DeleteDir(const std::string& dir);
    /// `path` with the first images root (any case) replaced by the thumbnail root.
    std::string ThumbMirror(const std::string& path) const;

    // ---- Page files and page list (further source files) --------------------
    // Defined in docketeer/store/pagelist (target dk_pagelist). List
    // operations act on FListView when it is a pagelist::PageListModel.

    /// Prefix + number in seven digits; a negative number gives prefix + "Z".
    std::string PageFileName(int pageNumber) const;
    /// Full path of the page of a page-list item ("" for no such item).
    std::string PagePath(int itemIndex) const;
    std::string ThumbnailPath(const std::string& pagePath) const;
    /// Each fires its event after the page file's own operation succeeded,
    /// then treats the thumbnail (whose failure is ignored).
    bool DeletePage(const std::string& path);
    /// Copies a page, replacing an existing target.
    bool CopyPage(const std::string& source, const std::string& target);
    /// Renames a page; never replaces an existing file.
    bool RenamePage(const std::string& oldPath, const std::string& newPath);
    /// Renumbers the pages of one file; `relDir` is below the images root.
    /// True when every final rename succeeded. Finishes an interrupted
    /// renumbering of the directory first.
    bool RenumberPages(const std::string& relDir, std::vector<std::string>* extensions, bool updateList,
                       pages::Progress* progress);
    /// Null `paths`: the selected pages. Grouped by directory; with
    /// `renumber` each directory is renumbered and a file left without pages
    /// is deleted.
    void DeletePages(std::vector<std::string>* paths, bool renumber);
    /// Copies pages in before `beforePage` (0 or less: at the end) under
    /// names that sort into place and never replace a file. `paths` is left
    /// holding the sources that were copied.
    void CopyPagesInto(std::vector<std::string>* paths, const std::string& typeName, const std::string& folderName,
                       const std::string& fileName, int beforePage, bool renumber);
    void MovePagesInto(std::vector<std::string>* paths, const std::string& typeName, const std::string& folderName,
                       const std::string& fileName, int beforePage, bool renumber);
    bool IsShownDir(const std::string& dir) const;

    /// Fills the page list with the pages of a folder's files or of one file.
    void ShowNode(TreeNode* node, pages::Progress* progress);
    void ArrangeThumbnails(int first);
    int FindPageItem(const std::string& fileName, const std::string& pageNumber, int first) const;
    void GetSelectedPagePaths(std::vector<std::string>& paths) const;
    std::string ItemFileName(int itemIndex) const;
    int ItemFileIndex(int itemIndex) const;
    int ItemFileId(int itemIndex) const;
    void MovePagesBefore(int targetItem, std::vector<std::string>* paths);
    void MovePagesToNode(TreeNode* node, std::vector<std::string>* paths, int beforePage);
    /// A BMP thumbnail fitting width x height; true only when the page (or
    /// `dib`) could be scaled and written. See pagelist::MakeThumbnail.
    bool MakeThumbnail(const std::string& pagePath, const std::string& thumbPath, DibHandle dib, int width,
                       int height);
    /// Gives a visible item without a thumbnail its framed picture; true
    /// when the item got an image.
    bool DrawThumbnailItem(int itemIndex);
    /// FListView as the page-list model, or null.
    pagelist::PageListModel* PageList() const;


    // ---- State read and written by the workspace and indexing code ----------

    ArchiveTree& FTreeView;
    PageListView* FListView;
    database::Connection& FConnection;
    std::string FPagePrefix = "P";
    bool FLoading = false;
    bool FListCurrent = false;
    std::string FShownNodeDir;
    TreeNode* FShownNode = nullptr;
    int32_t FCurTypeID = 0;
    int32_t FCurFolderID = 0;
    int32_t FCurFileID = 0;
    std::string FCurTypeName;
    std::string FCurFolderName;
    std::string FCurFileName;
    std::string FImagesRoot;
    std::string FThumbRoot;

    TPageFileEvent OnPageRenamed;
    TPageFileEvent OnPageDeleted;
    TPageFileEvent OnPageCopied;
    TNotifyEvent OnPagesRenumbered;

protected:
    /// Empties the page list when there is one.
    void ClearPageList();
    /// Forgets the shown node when it is `node` or below it (before removal).
    void ForgetShownNode(const TreeNode* node);
    /// The INFO table of a type, the folder table of a folder.
    static std::string InfoTable(int32_t typeId);
    static std::string FolderTable(int32_t typeId, int32_t folderId);

    common::MessageSink& FUi;
    database::Query FQuery;
    database::Query FExecQuery;
};

}  // namespace docketeer::archive
