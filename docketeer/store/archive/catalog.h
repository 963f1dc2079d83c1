// The archive catalogue: the archive tree, the database rows and tables
// behind it, the page directories named by its nodes, the index-field
// definitions of each file type and the index values of each file. File
// types, folders and files are created and deleted here together with their
// tables, rows, directories and tree nodes.
//
// It knows nothing of the page list: whoever shows pages is told before a
// node goes (CatalogObserver) and decides itself what to drop.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "docketeer/store/archive/archive_names.h"
#include "docketeer/store/archive/archive_tree.h"
#include "docketeer/store/archive/field_record.h"
#include "docketeer/store/common/message_sink.h"
#include "docketeer/store/database/connection.h"

namespace docketeer::archive {

inline constexpr const char* kMsgQueryFailed = "查询资料夹数据库错误";
/// The types or folders whose table could not be read while the tree loaded.
inline constexpr const char* kMsgTablesSkipped = "查询资料夹数据库错误：“%s”的内容未能读出，已跳过。";
inline constexpr const char* kMsgDropFieldFailed = "删除字段%s不成功";
inline constexpr const char* kMsgAlterFieldFailed = "修改字段%s不成功！";
inline constexpr const char* kMsgAddFieldFailed = "增加字段%s不成功！";

/// The node's kind from its image index: 1 type, 2 folder, 3 file, else 0.
int NodeKind(const TreeNode* node);

/// Told before a type, folder or file node is removed from the tree, while
/// the node and its ancestors still carry their names.
class CatalogObserver {
public:
    virtual ~CatalogObserver() = default;
    virtual void NodeRemoving(const TreeNode& node) = 0;
};

class Catalog {
public:
    /// `archiveRoot` ends with "/"; the images and thumbnail roots below it
    /// (found in any case) are created.
    Catalog(ArchiveTree& tree, database::Connection& connection, common::MessageSink& ui,
            const std::string& archiveRoot);
    Catalog(const Catalog&) = delete;
    Catalog& operator=(const Catalog&) = delete;

    void SetObserver(CatalogObserver* observer) { observer_ = observer; }

    ArchiveTree& Tree() const { return tree_; }
    database::Connection& Connection() const { return connection_; }
    common::MessageSink& Ui() const { return ui_; }
    /// Archive root + "Images/" and + "Thumbnail/" (existing spelling kept).
    const std::string& ImagesRoot() const { return imagesRoot_; }
    const std::string& ThumbRoot() const { return thumbRoot_; }

    // ---- Tree and rows ------------------------------------------------------

    /// Rebuilds the tree from the database. `statusList`: folder statuses
    /// separated by "," (empty: every folder). A type or folder whose table
    /// cannot be read is shown without children and named in one message;
    /// everything else loads.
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
    /// node's own directory only after it committed. A node whose path holds
    /// a name that cannot be a directory of its own (blank, "." or "..", a
    /// "/") keeps every directory. False when nothing was deleted.
    bool DeleteFileType(int32_t typeId, TreeNode* node, bool removeNode);
    bool DeleteFolder(int32_t typeId, int32_t folderId, TreeNode* node, bool removeNode);
    bool DeleteFile(int32_t typeId, int32_t folderId, int32_t fileId, TreeNode* node, bool removeNode);
    /// Deletes the file whose directory is `relDir` ("type/folder/file"
    /// below the images root) as DeleteFile does, its node too when the tree
    /// holds it. The file is found by the names in the database, so no tree
    /// need be loaded; a directory that no file's row names any more (a
    /// deletion stopped before its directory went) is removed. False when
    /// the database could not be read or changed.
    bool DeleteFileAt(const std::string& relDir);

    TreeNode* FindChildById(TreeNode* parent, int32_t id) const;
    /// Exact, case-sensitive comparison of the node text.
    TreeNode* FindChildByName(TreeNode* parent, const std::string& name) const;
    /// "type/folder/file" (doubled or "\" separators accepted) -> file node.
    TreeNode* FindNodeByPath(const std::string& path) const;
    /// The node's directory below the images root without trailing "/"
    /// (with the images root in front when asked). A walk that reaches
    /// `anchor` uses `anchorDir` for it and stops there (the page list keeps
    /// its shown node's directory so).
    std::string NodeDir(const TreeNode* node, bool withImagesRoot, const TreeNode* anchor = nullptr,
                        const std::string& anchorDir = {}) const;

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
    void ReadIndexValues(const FieldList& fields, std::vector<std::string>& values, int32_t typeId, int32_t folderId,
                         int32_t fileId);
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

    /// The INFO table of a type, the folder table of a folder.
    static std::string InfoTable(int32_t typeId);
    static std::string FolderTable(int32_t typeId, int32_t folderId);

private:
    /// Images root + the texts from the type down to `node` + "/"; "" when
    /// one of them is not a directory name of its own (IsOwnDirName).
    std::string OwnDir(const TreeNode* node) const;
    void DeleteOwnDir(const TreeNode* node);
    /// Tells the observer, then removes the node with everything below it.
    void RemoveNode(TreeNode* node);

    ArchiveTree& tree_;
    database::Connection& connection_;
    common::MessageSink& ui_;
    std::string imagesRoot_;
    std::string thumbRoot_;
    CatalogObserver* observer_ = nullptr;
    database::Query query_;
    database::Query execQuery_;
};

}  // namespace docketeer::archive
