/*
 * Keeps types, folders and files in step across the database tables, the tree and the directories
 * below the images and thumbnail roots. Creating finds a free name, writes rows and tables, and
 * then makes the directory and, if asked, the node. Deleting changes the database first, then the
 * directory, then the node, because the path is built from the node's names. The field methods
 * keep the FIELDDEFINE rows and the columns of a type's INFO table alike. Loading, creating and
 * deleting share query_, so one result must be read and closed before the next is opened.
 */
#include "docketeer/store/archive/catalog.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <unordered_set>

#include "docketeer/store/database/jet_sql.h"
#include "docketeer/store/database/program_paths.h"
#include "docketeer/store/database/sign_in.h"

namespace docketeer::archive {

namespace fs = std::filesystem;
using database::DbError;
using database::Param;
using database::Params;
using database::Transaction;

namespace {

// New ids and orders are the column's largest value + 1 (1 in an empty
// table), taken separately.
void NextIdAndOrder(database::Query& q, const std::string& table, const std::string& idColumn,
                    const std::string& orderColumn, int32_t& id, int32_t& order) {
    // MAX gives one row even for an empty table, so no Eof check is needed. Ids 1, 2 and 7 give 8:
    // gaps are not filled, but once the row with the largest id is deleted, that id is handed out
    // again. Whatever refers to an id must therefore go when its row goes.
    q.Open("Select MAX(" + idColumn + ") as A1, MAX(" + orderColumn + ") as A2 From " + table);
    id = static_cast<int32_t>(q.FieldByName("A1").AsInteger() + 1);
    order = static_cast<int32_t>(q.FieldByName("A2").AsInteger() + 1);
    q.Close();
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The key under which the database's NOCASE comparison sees a name.
std::string NoCaseKey(const std::string& s) {
    // Folds ASCII letters alone, as SQLite's NOCASE does; bytes of other characters stay as they
    // are and the length does not change.
    std::string k = s;
    for (char& c : k) c = LowerAscii(c);
    return k;
}

std::string LikeEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        // The backslash is the escape character that MakeUniqueName names in its LIKE, so it is
        // escaped as well. "x_y" becomes "x\_y" and no longer matches "xay".
        if (c == '\\' || c == '%' || c == '_') out += '\\';
        out += c;
    }
    return out;
}

std::string Format1(const char* pattern, const std::string& arg) {
    std::string p = pattern;
    size_t at = p.find("%s");
    // Replaces the first "%s" alone, and the inserted text is not searched again, so a caption
    // that itself holds "%s" comes out unchanged.
    return at == std::string::npos ? p : p.replace(at, 2, arg);
}

TNodeData TypeData(int32_t id, int32_t order, int32_t fieldType) { return {id, order, fieldType, -1, -1}; }
TNodeData FolderData(int32_t id, int32_t order, int32_t status) { return {id, order, -1, status, -1}; }
TNodeData FileData(int32_t id, int32_t order) { return {id, order, 1, 1, -1}; }

// A text value as it is bound into a column of the field's type; false when
// it is no number for a number field. Empty numbers are NULL.
bool FieldParam(const FieldRecord& f, const std::string& text, Param& out) {
    // Values for text and memo columns are bound as typed, blanks included; trimming is for
    // numbers.
    if (f.FieldType != kFieldInteger && f.FieldType != kFieldReal) {
        out = text;
        return true;
    }
    std::string t = database::TrimControl(text);
    if (t.empty()) {
        out = nullptr;
        return true;
    }
    char* end = nullptr;
    errno = 0;
    if (f.FieldType == kFieldInteger) {
        long long v = std::strtoll(t.c_str(), &end, 10);
        // The whole text must be a number: "12a" stops before its end and is refused. "3000000000"
        // fits a long long but not the 32-bit range, so it is refused too.
        if (*end != '\0' || errno != 0 || v < INT32_MIN || v > INT32_MAX) return false;
        out = static_cast<int64_t>(v);
    } else {
        double v = std::strtod(t.c_str(), &end);
        // errno catches what a double cannot hold, such as "1e999", where strtod still reads to
        // the end of the text.
        if (*end != '\0' || errno != 0) return false;
        out = v;
    }
    return true;
}

}  // namespace

int NodeKind(const TreeNode* node) {
    // Null and the root both give 0, so a climb through Parent() that runs while the kind is not 0
    // stops below the root and also copes with a null start.
    if (!node) return 0;
    int i = node->ImageIndex();
    return (i >= kTypeKind && i <= kFileKind) ? i : 0;
}

Catalog::Catalog(ArchiveTree& tree, database::Connection& connection, common::MessageSink& ui,
                 const std::string& archiveRoot)
    : tree_(tree), connection_(connection), ui_(ui), query_(connection), execQuery_(connection) {
    // Both roots must end with "/": IsBelowRoot compares them as plain prefixes, and paths are
    // made by appending names directly.
    std::string root = archiveRoot;
    if (root.empty() || root.back() != '/') root += '/';
    // An archive copied from a case-insensitive disk keeps its spelling.
    imagesRoot_ = database::FindNoCase(root, "Images") + "/";
    thumbRoot_ = database::FindNoCase(root, "Thumbnail") + "/";
    std::error_code ec;
    // A failure here is not reported; ForceDir creates missing parents again and checks the
    // result.
    fs::create_directories(imagesRoot_, ec);
    fs::create_directories(thumbRoot_, ec);
}

// Table names cannot be bound as parameters. They are built from numbers alone, such as INFO3 for
// type 3 and IMG3_12 for its folder 12, so no stored text enters the statement.
std::string Catalog::InfoTable(int32_t typeId) { return "INFO" + std::to_string(typeId); }

std::string Catalog::FolderTable(int32_t typeId, int32_t folderId) {
    return "IMG" + std::to_string(typeId) + "_" + std::to_string(folderId);
}

std::string Catalog::OwnDir(const TreeNode* node) const {
    std::string dir;
    // Builds the path from the node upwards: "f/" first, then "A/f/", with the images root put in
    // front at the end. One unusable name on the way gives "" for the whole path, as do a null
    // node and the root.
    for (const TreeNode* n = node; NodeKind(n) != 0; n = n->Parent()) {
        if (!IsOwnDirName(n->Text())) return {};
        dir = n->Text() + "/" + dir;
    }
    return dir.empty() ? dir : imagesRoot_ + dir;
}

void Catalog::DeleteOwnDir(const TreeNode* node) {
    // A blank or ".." name from the database would name its parent's or
    // another node's directory: such a node keeps every directory.
    if (const std::string dir = OwnDir(node); !dir.empty()) DeleteDir(dir);
}

void Catalog::RemoveNode(TreeNode* node) {
    // The observer is told first, while the node can still be read; Delete frees it together with
    // its subtree.
    if (observer_) observer_->NodeRemoving(*node);
    tree_.Delete(node);
}

// ---- Tree ---------------------------------------------------------------------

void Catalog::LoadTree(const std::string& statusList) {
    // Both ways out of this method must reach EndUpdate, or the observer would wait for the end of
    // the reset and later changes would not be reported.
    tree_.BeginUpdate();
    TreeNode* root = tree_.AddRoot(kRootText, kRootKind);
    // A row that cannot be read fails the whole list of types, as a query
    // that cannot be opened does: the tree holds the root alone.
    try {
        query_.Open("SELECT * FROM APP Order By APPORDER");
        for (; !query_.Eof(); query_.Next())
            tree_.AddChild(root, query_.FieldByName("APPNAME").AsTrimmed(), kTypeKind,
                           TypeData(static_cast<int32_t>(query_.FieldByName("APPID").AsInteger()),
                                    static_cast<int32_t>(query_.FieldByName("APPORDER").AsInteger()),
                                    static_cast<int32_t>(query_.FieldByName("FIELDTYPE").AsInteger())));
        query_.Close();
    } catch (const DbError&) {
        // Types read before the failure are taken out again, so a partial list is not shown as if
        // it were complete. Deleting from the end keeps the remaining positions unchanged.
        query_.Close();
        while (root->Count() > 0) tree_.Delete(root->Item(root->Count() - 1));
        tree_.EndUpdate();
        ui_.Info(kMsgQueryFailed);
        return;
    }

    // Statuses go into the statement as numbers only.
    std::string condition = "1=1";
    if (!statusList.empty()) {
        // An empty list loads folders of every status. Otherwise the condition starts false and
        // each number widens it: "1, 3,x" gives "1=0 Or STATUS = 1 Or STATUS = 3". A list without
        // one valid number therefore shows no folders. The query puts the condition in brackets,
        // since And binds tighter than Or and the APPID test would otherwise apply to the last
        // status alone.
        condition = "1=0";
        size_t pos = 0;
        while (pos <= statusList.size()) {
            size_t comma = statusList.find(',', pos);
            std::string item = database::TrimControl(
                statusList.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
            char* end = nullptr;
            long v = std::strtol(item.c_str(), &end, 10);
            if (!item.empty() && *end == '\0') condition += " Or STATUS = " + std::to_string(v);
            if (comma == std::string::npos) break;
            // A trailing comma leaves pos equal to the size, which the loop still accepts; the
            // item is then empty and adds nothing.
            pos = comma + 1;
        }
    }
    // One read transaction for the thousands of folder queries instead of
    // one each.
    bool ownRead = !connection_.InTransaction();
    // Outside a transaction, SAVEPOINT starts one in SQLite and releasing it ends it. If the
    // caller already has a transaction, its own is used and left open.
    if (ownRead) try {
            connection_.Execute("SAVEPOINT load_tree");
        } catch (const DbError&) {
            // Loading goes on without the savepoint, and the flag keeps RELEASE from naming one
            // that was not made.
            ownRead = false;
        }
    // A table that cannot be read costs only its own nodes: the rest loads,
    // and the operator is told which type or folder shows nothing.
    std::vector<std::string> failed;
    // Runs one list query and calls add for each row, with query_ standing on that row. The child
    // count taken before lets a failure remove just the nodes this call added, and the parent's
    // name goes into the list of failures.
    auto load = [&](TreeNode* parent, const std::string& sql, auto&& add) {
        const int before = parent->Count();
        try {
            query_.Open(sql);
            for (; !query_.Eof(); query_.Next()) add();
            query_.Close();
        } catch (const DbError&) {
            query_.Close();
            while (parent->Count() > before) tree_.Delete(parent->Item(parent->Count() - 1));
            failed.push_back(parent->Text());
        }
    };
    // Walks the nodes already in the tree and not an open result, because load uses query_ again
    // for each parent.
    for (int t = 0; t < root->Count(); ++t) {
        TreeNode* type = root->Item(t);
        load(type,
             "Select * from BATCH Where (" + condition + ") and APPID=" + std::to_string(type->Data()->Id) +
                 " order by BATCHORDER",
             [&] {
                 tree_.AddChild(type, query_.FieldByName("BATCHNAME").AsTrimmed(), kFolderKind,
                                FolderData(static_cast<int32_t>(query_.FieldByName("BATCHID").AsInteger()),
                                           static_cast<int32_t>(query_.FieldByName("BATCHORDER").AsInteger()),
                                           static_cast<int32_t>(query_.FieldByName("STATUS").AsInteger())));
             });
    }
    // Each folder has a file table of its own, so this takes one query per folder. The folders
    // exist as nodes by now, and their ids give the table names.
    for (int t = 0; t < root->Count(); ++t) {
        TreeNode* type = root->Item(t);
        for (int f = 0; f < type->Count(); ++f) {
            TreeNode* folder = type->Item(f);
            load(folder,
                 "Select IMAGEID, IMAGENAME, IMAGEORDER from " + FolderTable(type->Data()->Id, folder->Data()->Id) +
                     " Order by IMAGEORDER",
                 [&] {
                     tree_.AddChild(folder, query_.Fields(1).AsTrimmed(), kFileKind,
                                    FileData(static_cast<int32_t>(query_.Fields(0).AsInteger()),
                                             static_cast<int32_t>(query_.Fields(2).AsInteger())));
                 });
        }
    }
    if (ownRead) try {
            connection_.Execute("RELEASE load_tree");
        } catch (const DbError&) {
        }
    tree_.EndUpdate();
    // Told after EndUpdate, so the observer's reset is complete before the message appears. Two
    // names A and B are joined as A”、“B, with the marks between them and none outside.
    if (!failed.empty()) {
        std::string names;
        for (const std::string& n : failed) names += (names.empty() ? "" : "”、“") + n;
        ui_.Info(Format1(kMsgTablesSkipped, names));
    }
}

bool Catalog::MakeUniqueName(const std::string& base, const std::string& table, const std::string& nameColumn,
                             const std::string& filterColumn, const std::string& filterValue, bool tryBaseFirst,
                             const std::string& currentName, std::string& out) {
    using database::IsPlainIdentifier;
    // Table and column names are pasted into the statement, so anything but a plain identifier is
    // refused. An empty filter column means that names are compared across the whole table.
    if (!IsPlainIdentifier(table) || !IsPlainIdentifier(nameColumn) ||
        (!filterColumn.empty() && !IsPlainIdentifier(filterColumn)))
        return false;
    // A node that keeps its own name must not collide with its own row.
    if (tryBaseFirst && !currentName.empty() && currentName == base) {
        out = base;
        return true;
    }
    // One look-up for the base and every "base(...)" name, then the first
    // free candidate in memory: a folder of thousands of files would
    // otherwise take one query per number.
    std::unordered_set<std::string> taken;
    try {
        std::string sql = "SELECT " + nameColumn + " FROM " + table + " WHERE (" + nameColumn + "=?1 OR " + nameColumn +
                          " LIKE ?2 ESCAPE '\\')";
        // The pattern finds "base(" with anything behind it. Extra hits such as "base(old)" do no
        // harm, because candidates are compared whole against the set.
        Params params{base, LikeEscape(base) + "(%"};
        if (!filterColumn.empty()) {
            sql += " AND " + filterColumn + "=?3";
            // A filter value that is a number from end to end, such as the type id "7", is bound
            // as a number, any other as text.
            char* end = nullptr;
            long long v = std::strtoll(filterValue.c_str(), &end, 10);
            if (!filterValue.empty() && *end == '\0')
                params.emplace_back(static_cast<int64_t>(v));
            else
                params.emplace_back(filterValue);
        }
        database::Query q(connection_);
        q.Open(sql, params);
        for (; !q.Eof(); q.Next()) taken.insert(NoCaseKey(q.Fields(0).AsString()));
    } catch (const DbError&) {
        // A failed look-up must not pass for an empty set, which would make a taken name look
        // free.
        return false;
    }
    if (tryBaseFirst && !taken.count(NoCaseKey(base))) {
        out = base;
        return true;
    }
    // Takes the lowest free number: with "a", "a(1)" and "a(3)" taken, the result is "a(2)". The
    // set is finite, so the loop ends. The current name counts as free here as well, so a node
    // named "a(1)" can keep it.
    for (int64_t n = 1;; ++n) {
        std::string candidate = base + "(" + std::to_string(n) + ")";
        if ((!currentName.empty() && currentName == candidate) || !taken.count(NoCaseKey(candidate))) {
            out = candidate;
            return true;
        }
    }
}

TreeNode* Catalog::NewFileType(bool addNode) {
    std::string name;
    // The base is not tried, so the first new type already carries "(1)".
    if (!MakeUniqueName(kDefaultTypeName, "APP", "APPNAME", "", "", false, "", name)) return nullptr;
    int32_t id = 0, order = 0;
    try {
        // The ids, the APP row, the file name field and the INFO table stand or fall together. The
        // id is taken inside the transaction, next to the insert that uses it.
        Transaction tx(connection_);
        NextIdAndOrder(query_, "APP", "APPID", "APPORDER", id, order);
        connection_.Execute("INSERT INTO APP(APPID, APPNAME, APPORDER, FIELDTYPE) VALUES(?1, ?2, ?3, 0)",
                            {int64_t{id}, name, int64_t{order}});
        connection_.Execute(database::FileNameFieldInsert(id));
        connection_.Execute("CREATE TABLE " + InfoTable(id) + "(BATCHID INTEGER, IMAGEID INTEGER)");
        tx.Commit();
    } catch (const DbError&) {
        query_.Close();
        return nullptr;
    }
    ForceDir(imagesRoot_ + name);
    // Null comes back here as well when no node is wanted or the tree is empty, although the type
    // now exists. A caller that passes addNode as false cannot tell success from failure by the
    // result.
    if (!addNode || !tree_.Root()) return nullptr;
    return tree_.AddChild(tree_.Root(), name, kTypeKind, TypeData(id, order, 0));
}

TreeNode* Catalog::NewFolder(TreeNode* node, const std::string& givenName, bool addNode) {
    // The node may be a type, a folder or a file; the climb ends at its type. The root and null
    // have kind 0 and are refused below.
    TreeNode* type = node;
    while (type && NodeKind(type) > kTypeKind) type = type->Parent();
    if (NodeKind(type) != kTypeKind) return nullptr;
    const int32_t typeId = type->Data()->Id;

    std::string name;
    bool given = !givenName.empty();
    // A given name is used as it stands when it is free within this type, while the default name
    // is numbered from "(1)". A name that cannot be a directory, such as "a/b", is replaced by
    // kIllegalNameText before the look-up.
    if (!MakeUniqueName(given ? UsableArchiveName(givenName) : std::string(kDefaultFolderName), "BATCH", "BATCHNAME",
                        "APPID", std::to_string(typeId), given, "", name))
        return nullptr;
    int32_t id = 0, order = 0;
    try {
        Transaction tx(connection_);
        // Folder ids are counted over the whole BATCH table, not per type. DeleteFolder relies on
        // this when it deletes the row by BATCHID alone.
        NextIdAndOrder(query_, "BATCH", "BATCHID", "BATCHORDER", id, order);
        connection_.Execute(
            "INSERT INTO BATCH(APPID, BATCHID, BATCHNAME, BATCHORDER, STATUS) VALUES(?1, ?2, ?3, ?4, 1)",
            {int64_t{typeId}, int64_t{id}, name, int64_t{order}});
        connection_.Execute("Create Table " + FolderTable(typeId, id) +
                            " (IMAGEID INTEGER PRIMARY KEY, IMAGENAME CHAR(50), IMAGEORDER INTEGER)");
        tx.Commit();
    } catch (const DbError&) {
        query_.Close();
        return nullptr;
    }
    // Without a new node the type's node is returned, so null stands for failure here, unlike in
    // NewFileType.
    TreeNode* result = type;
    if (addNode) result = tree_.AddChild(type, name, kFolderKind, FolderData(id, order, 1));
    ForceDir(imagesRoot_ + type->Text() + "/" + name);
    return result;
}

TreeNode* Catalog::NewFile(TreeNode* node, const std::string& givenName, bool addNode, bool keepFreeName) {
    // For a file node the new file becomes its sibling.
    TreeNode* folder = NodeKind(node) == kFileKind ? node->Parent() : node;
    if (NodeKind(folder) != kFolderKind) return nullptr;
    TreeNode* type = folder->Parent();
    const std::string table = FolderTable(type->Data()->Id, folder->Data()->Id);

    std::string name;
    bool given = !givenName.empty();
    // Without keepFreeName even a free given name gets a number: "a" becomes "a(1)". No filter is
    // needed, since the table holds the files of this folder alone.
    if (!MakeUniqueName(given ? UsableArchiveName(givenName) : std::string(kDefaultFileName), table, "IMAGENAME", "",
                        "", given && keepFreeName, "", name))
        return nullptr;
    int32_t id = 0, order = 0;
    try {
        // File ids start at 1 in each folder, so a file is identified by folder id and file id
        // together, as in the rows of the INFO table.
        NextIdAndOrder(query_, table, "IMAGEID", "IMAGEORDER", id, order);
        connection_.Execute("INSERT INTO " + table + "(IMAGEID, IMAGENAME, IMAGEORDER) VALUES(?1, ?2, ?3)",
                            {int64_t{id}, name, int64_t{order}});
    } catch (const DbError&) {
        query_.Close();
        return nullptr;
    }
    TreeNode* result = folder;
    if (addNode) result = tree_.AddChild(folder, name, kFileKind, FileData(id, order));
    ForceDir(imagesRoot_ + type->Text() + "/" + folder->Text() + "/" + name);
    return result;
}

// ---- Deletion -----------------------------------------------------------------

bool Catalog::DeleteFileType(int32_t typeId, TreeNode* node, bool removeNode) {
    const std::string id = std::to_string(typeId);
    try {
        Transaction tx(connection_);
        connection_.Execute("Delete From APP Where APPID=" + id);
        // Ids first: a table cannot be dropped while a query reads the list.
        std::vector<int64_t> folders;
        query_.Open("Select BATCHID from BATCH where APPID=" + id);
        for (; !query_.Eof(); query_.Next()) folders.push_back(query_.Fields(0).AsInteger());
        query_.Close();
        // A table that is already gone is fine; any other failure undoes all,
        // so no table is left behind to block a new folder with the same id.
        for (int64_t f : folders)
            connection_.Execute("DROP TABLE IF EXISTS " + FolderTable(typeId, static_cast<int32_t>(f)));
        connection_.Execute("Delete from BATCH Where APPID=" + id);
        connection_.Execute("Delete from FIELDDEFINE Where APPID=" + id);
        connection_.Execute("DROP TABLE IF EXISTS " + InfoTable(typeId));
        tx.Commit();
    } catch (const DbError&) {
        query_.Close();
        return false;
    }
    // The node supplies the directory names. If none is given and the tree does not hold the type,
    // the directories stay and the result is still true, because the database part is done.
    if (!node) node = FindChildById(tree_.Root(), typeId);
    // Comes before RemoveNode, which frees the node whose names make up the path.
    if (node) DeleteOwnDir(node);
    if (node && removeNode) RemoveNode(node);
    return true;
}

bool Catalog::DeleteFolder(int32_t typeId, int32_t folderId, TreeNode* node, bool removeNode) {
    try {
        Transaction tx(connection_);
        connection_.Execute("Delete From BATCH Where BATCHID=" + std::to_string(folderId));
        connection_.Execute("DROP TABLE IF EXISTS " + FolderTable(typeId, folderId));
        // A type may lack its INFO table; deleting from a missing table would raise an error and
        // undo the whole deletion.
        if (connection_.TableExists(InfoTable(typeId)))
            connection_.Execute("Delete From " + InfoTable(typeId) + " Where BATCHID=" + std::to_string(folderId));
        tx.Commit();
    } catch (const DbError&) {
        return false;
    }
    // FindChildById hands a null parent on as null, so a type that is not in the tree ends the
    // search without a check in between.
    if (!node) node = FindChildById(FindChildById(tree_.Root(), typeId), folderId);
    if (!node) return true;
    DeleteOwnDir(node);
    if (removeNode) RemoveNode(node);
    return true;
}

bool Catalog::DeleteFile(int32_t typeId, int32_t folderId, int32_t fileId, TreeNode* node, bool removeNode) {
    try {
        Transaction tx(connection_);
        connection_.Execute("Delete From " + FolderTable(typeId, folderId) +
                            " Where IMAGEID=" + std::to_string(fileId));
        // Index rows go with the file, or a new file with the same id would
        // inherit them.
        if (connection_.TableExists(InfoTable(typeId)))
            connection_.Execute("Delete From " + InfoTable(typeId) + " Where BATCHID=" + std::to_string(folderId) +
                                " And IMAGEID=" + std::to_string(fileId));
        tx.Commit();
    } catch (const DbError&) {
        return false;
    }
    // Searches by id level by level, because a file id is unique only inside its folder.
    if (!node) node = FindChildById(FindChildById(FindChildById(tree_.Root(), typeId), folderId), fileId);
    if (!node) return true;
    DeleteOwnDir(node);
    if (removeNode) RemoveNode(node);
    return true;
}

bool Catalog::DeleteFileAt(const std::string& relDir) {
    // Accepts exactly "type/folder/file". With fewer or more slashes, a trailing one included,
    // nothing is deleted and the result is true. Without any slash, first + 1 wraps round to 0 and
    // the second search finds nothing either.
    const size_t first = relDir.find('/'), second = relDir.find('/', first + 1);
    if (first == std::string::npos || second == std::string::npos || relDir.find('/', second + 1) != std::string::npos)
        return true;
    const std::string type = relDir.substr(0, first), folder = relDir.substr(first + 1, second - first - 1),
                      file = relDir.substr(second + 1);
    // The first row whose name is the directory's, in tree order, as the
    // tree finds a node by its path.
    auto idOf = [this](const std::string& sql, const std::string& name) {
        // 0 stands for "not found", which works because new ids start at 1. Names are trimmed as
        // in LoadTree, so both compare the same text.
        int32_t id = 0;
        query_.Open(sql);
        for (; !query_.Eof() && !id; query_.Next())
            if (query_.Fields(1).AsTrimmed() == name) id = static_cast<int32_t>(query_.Fields(0).AsInteger());
        query_.Close();
        return id;
    };
    int32_t typeId = 0, folderId = 0, fileId = 0;
    try {
        typeId = idOf("Select APPID, APPNAME from APP Order By APPORDER", type);
        if (typeId)
            folderId = idOf(
                "Select BATCHID, BATCHNAME from BATCH Where APPID=" + std::to_string(typeId) + " Order By BATCHORDER",
                folder);
        // A folder row whose file table is gone counts as having no such file, not as an error.
        if (folderId && connection_.TableExists(FolderTable(typeId, folderId)))
            fileId =
                idOf("Select IMAGEID, IMAGENAME from " + FolderTable(typeId, folderId) + " Order By IMAGEORDER", file);
    } catch (const DbError&) {
        query_.Close();
        return false;
    }
    // When the row cannot be deleted the directory is kept as well, so no listed file loses its
    // pages.
    if (fileId && !DeleteFile(typeId, folderId, fileId, nullptr, true)) return false;
    // Also when the tree is not loaded yet, and when the row went before.
    if (IsOwnDirName(type) && IsOwnDirName(folder) && IsOwnDirName(file)) DeleteDir(imagesRoot_ + relDir);
    return true;
}

// ---- Look-ups -----------------------------------------------------------------

TreeNode* Catalog::FindChildById(TreeNode* parent, int32_t id) const {
    if (!parent) return nullptr;
    for (int i = 0; i < parent->Count(); ++i) {
        TreeNode* c = parent->Item(i);
        if (c->Data() && c->Data()->Id == id) return c;
    }
    return nullptr;
}

TreeNode* Catalog::FindChildByName(TreeNode* parent, const std::string& name) const {
    if (!parent) return nullptr;
    for (int i = 0; i < parent->Count(); ++i)
        if (parent->Item(i)->Text() == name) return parent->Item(i);
    return nullptr;
}

TreeNode* Catalog::FindNodeByPath(const std::string& path) const {
    std::vector<std::string> parts;
    std::string cur;
    // The added "/" closes the last part. Empty parts are dropped, so "/A//f\x" reads as A, f, x.
    // Parts after the third are ignored, and a path below a file therefore finds that file; fewer
    // than three give null.
    for (char c : path + "/") {
        if (c == '/' || c == '\\') {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (parts.size() < 3) return nullptr;
    TreeNode* n = tree_.Root();
    for (size_t i = 0; i < 3 && n; ++i) n = FindChildByName(n, parts[i]);
    return n;
}

std::string Catalog::NodeDir(const TreeNode* node, bool withImagesRoot, const TreeNode* anchor,
                             const std::string& anchorDir) const {
    std::string dir;
    // anchorDir stands in for the path of the anchor and everything above it. For file x in folder
    // f, with f as anchor and "A/g" as anchorDir, the climb makes "x/", then "A/g/x/", and the
    // last slash is cut off. If the anchor is not met on the way up, the node's own full path
    // results. Names are not checked here as they are in OwnDir.
    if (!node || node == anchor) {
        dir = anchorDir;
    } else {
        for (const TreeNode* n = node; NodeKind(n) != 0; n = n->Parent()) {
            if (n == anchor) {
                dir = anchorDir + "/" + dir;
                break;
            }
            dir = n->Text() + "/" + dir;
        }
        if (!dir.empty()) dir.pop_back();
    }
    return withImagesRoot ? imagesRoot_ + dir : dir;
}

// ---- Field definitions --------------------------------------------------------

void Catalog::LoadFieldDefs(int32_t typeId, FieldList& list, bool withFileName) {
    list.clear();
    std::string sql = "SELECT * FROM FIELDDEFINE WHERE APPID=" + std::to_string(typeId) +
                      (withFileName ? "" : " and InName<>'ImageName'") + " Order By FIELDORDER";
    try {
        database::Query q(connection_);
        q.Open(sql);
        // Columns by position once: the 4.0 layout lacks the recognition ones.
        auto column = [&](const char* name) -> int {
            for (int i = 0; i < q.FieldCount(); ++i)
                if (NoCaseKey(q.FieldName(i)) == NoCaseKey(name)) return i;
            return -1;
        };
        // The order of this array is the order in which the record is filled below; the two must
        // be changed together.
        const int c[13] = {column("APPID"),       column("INNAME"),     column("OUTNAME"),    column("FIELDTYPE"),
                           column("FIELDLENGTH"), column("ISREQUIRED"), column("FIELDORDER"), column("RecogModule"),
                           column("RecogType"),   column("FLeft"),      column("FTop"),       column("FRight"),
                           column("FBottom")};
        // A column the table lacks has position -1 and reads as 0 or as empty text, so old layouts
        // load without a special case.
        auto num = [&](int i) { return i < 0 ? 0 : static_cast<int32_t>(q.Fields(i).AsInteger()); };
        auto text = [&](int i) { return i < 0 ? std::string() : q.Fields(i).AsTrimmed(); };
        for (; !q.Eof(); q.Next()) {
            FieldRecord f;
            f.AppId = num(c[0]);
            f.InName = text(c[1]);
            f.OutName = text(c[2]);
            f.FieldType = num(c[3]);
            f.FieldLength = num(c[4]);
            f.IsRequired = num(c[5]);
            f.FieldOrder = num(c[6]);
            f.RecogModule = num(c[7]);
            f.RecogType = num(c[8]);
            f.FLeft = num(c[9]);
            f.FTop = num(c[10]);
            f.FRight = num(c[11]);
            f.FBottom = num(c[12]);
            list.push_back(std::move(f));
        }
    } catch (const DbError&) {
        // Fields read before the failure are dropped, so the caller gets the complete list or an
        // empty one.
        list.clear();
        ui_.Info(kMsgQueryFailed);
    }
}

bool Catalog::ApplyFieldDefs(int32_t typeId, const FieldList& list) {
    // Works by comparing the stored fields with the new list by InName. Stored F1 and F2 against a
    // new list of F2 and F3 drop F1, update F2 and add F3. All steps share one transaction, so the
    // columns and their definitions change together or not at all.
    FieldList old;
    LoadFieldDefs(typeId, old, true);
    const std::string id = std::to_string(typeId);
    const std::string info = InfoTable(typeId);
    auto findOld = [&](const std::string& inName) -> const FieldRecord* {
        for (const FieldRecord& f : old)
            if (f.InName == inName) return &f;
        return nullptr;
    };
    auto fail = [&](const char* pattern, const std::string& caption) {
        // Rolled back before the message, so no transaction is open while the operator is told.
        // The false result lets callers leave with "return fail(...)".
        connection_.RollbackTrans();
        ui_.Info(Format1(pattern, caption));
        return false;
    };
    try {
        connection_.BeginTrans();
    } catch (const DbError&) {
        return false;
    }
    for (const FieldRecord& o : old) {
        // The file name is stored in the folder tables and has no column in the INFO table. Its
        // definition stays even when the new list leaves it out.
        if (o.IsFileName()) continue;
        bool kept = false;
        for (const FieldRecord& n : list) kept = kept || n.InName == o.InName;
        if (kept) continue;
        try {
            // Thrown so that a bad name takes the same way out as a database error, with rollback
            // and message.
            if (!database::IsPlainIdentifier(o.InName)) throw DbError("bad field name");
            connection_.Execute("ALTER TABLE " + info + " DROP COLUMN " + o.InName);
            connection_.Execute("DELETE FROM FIELDDEFINE WHERE APPID=" + id + " and INNAME=?1", {o.InName});
        } catch (const DbError&) {
            return fail(kMsgDropFieldFailed, o.OutName);
        }
    }
    for (size_t j = 0; j < list.size(); ++j) {
        const FieldRecord& n = list[j];
        const FieldRecord* o = findOld(n.InName);
        try {
            // Inner names become column names: only generated names are accepted.
            if (!database::IsPlainIdentifier(n.InName)) throw DbError("bad field name");
            const std::string type = FieldColumnType(n);
            if (o) {
                // The column is touched just when its type or length differs; a new caption or
                // position changes nothing but the definition row.
                if (o->FieldType != n.FieldType || o->FieldLength != n.FieldLength)
                    connection_.Execute("ALTER TABLE " + info + " ALTER COLUMN " + n.InName + " " + type);
                connection_.Execute(
                    "UPDATE FIELDDEFINE SET OUTNAME=?1,FIELDTYPE=?2,FIELDLENGTH=?3,ISREQUIRED=?4,FIELDORDER=?5,"
                    "RecogModule=?6,RecogType=?7,FLeft=?8,FTop=?9,FRight=?10,FBottom=?11 WHERE APPID=" +
                        id + " and INNAME=?12",
                    {n.OutName, int64_t{n.FieldType}, int64_t{n.FieldLength}, int64_t{n.IsRequired},
                     static_cast<int64_t>(j), int64_t{n.RecogModule}, int64_t{n.RecogType}, int64_t{n.FLeft},
                     int64_t{n.FTop}, int64_t{n.FRight}, int64_t{n.FBottom}, n.InName});
            } else {
                connection_.Execute("ALTER TABLE " + info + " ADD COLUMN " + n.InName + " " + type);
                connection_.Execute(
                    "INSERT INTO FIELDDEFINE (APPID, INNAME, OUTNAME, FIELDTYPE, FIELDLENGTH, ISREQUIRED,FIELDORDER,"
                    "RecogModule,RecogType,FLeft,FTop,FRight,FBottom) VALUES(" +
                        id + ",?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12)",
                    {n.InName, n.OutName, int64_t{n.FieldType}, int64_t{n.FieldLength}, int64_t{n.IsRequired},
                     int64_t{n.FieldOrder}, int64_t{n.RecogModule}, int64_t{n.RecogType}, int64_t{n.FLeft},
                     int64_t{n.FTop}, int64_t{n.FRight}, int64_t{n.FBottom}});
            }
        } catch (const DbError&) {
            return fail(o ? kMsgAlterFieldFailed : kMsgAddFieldFailed, n.OutName);
        }
    }
    try {
        connection_.CommitTrans();
    } catch (const DbError&) {
        // A failed commit can leave the transaction open, which would block the next one. An error
        // from the rollback itself adds nothing to the false result.
        try {
            connection_.RollbackTrans();
        } catch (const DbError&) {
        }
        return false;
    }
    return true;
}

void Catalog::ReadIndexValues(const FieldList& fields, std::vector<std::string>& values, int32_t typeId,
                              int32_t folderId, int32_t fileId) {
    values.clear();
    size_t first = 0;
    // The file name is looked for in first place only and comes from the folder's table; the other
    // values come from the INFO table. Values keep the order of the fields, so callers can match
    // them by position.
    if (!fields.empty() && fields[0].IsFileName()) {
        database::Query q(connection_);
        q.Open("Select ImageName from " + FolderTable(typeId, folderId) + " Where ImageID=" + std::to_string(fileId));
        values.push_back(q.Eof() ? std::string() : database::TrimControl(q.Fields(0).AsString()));
        first = 1;
    }
    std::string names;
    for (size_t i = first; i < fields.size(); ++i) {
        // Stops before any index value is read; values then holds the file name at most and is
        // shorter than the field list.
        if (!database::IsPlainIdentifier(fields[i].InName)) return;
        names += (names.empty() ? "" : ",") + fields[i].InName;
    }
    if (names.empty()) return;
    try {
        database::Query q(connection_);
        q.Open("Select " + names + " From " + InfoTable(typeId) + " Where BATCHID=" + std::to_string(folderId) +
               " And IMAGEID=" + std::to_string(fileId));
        // A file without an index row still gets one empty text per column, so the positions keep
        // matching the fields.
        for (int i = 0; i < q.FieldCount(); ++i)
            values.push_back(q.Eof() ? std::string() : database::TrimControl(q.Fields(i).AsString()));
    } catch (const DbError&) {
    }
}

bool Catalog::WriteIndexValues(const FieldList& fields, const std::vector<std::string>& values, int32_t typeId,
                               int32_t folderId, int32_t fileId) {
    std::vector<std::string> names;
    Params params;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].IsFileName()) continue;  // renamed through the tree, never here
        if (!database::IsPlainIdentifier(fields[i].InName)) return false;
        Param p;
        // Values are checked before the first statement runs, so one bad number means nothing is
        // written. Missing values at the end count as empty, which becomes NULL in a number
        // column.
        if (!FieldParam(fields[i], i < values.size() ? values[i] : std::string(), p)) return false;
        names.push_back(fields[i].InName);
        params.push_back(std::move(p));
    }
    if (names.empty()) return true;
    const std::string info = InfoTable(typeId);
    const std::string where = " Where BATCHID=" + std::to_string(folderId) + " And IMAGEID=" + std::to_string(fileId);
    try {
        database::Query q(connection_);
        q.Open("Select BATCHID From " + info + where);
        // The INFO table has no unique key on its two ids, so a plain insert would give an indexed
        // file a second row. The look-up decides between update and insert.
        bool exists = !q.Eof();
        q.Close();
        // One statement: it changes the whole row or nothing.
        std::string sql;
        if (exists) {
            // Parameters are numbered in the order of names, which is also the order of params: F1
            // and F2 give "F1=?1,F2=?2". The two ids are written as digits and take no parameter
            // number, so both statements use the same list.
            for (size_t i = 0; i < names.size(); ++i) sql += (i ? "," : "") + names[i] + "=?" + std::to_string(i + 1);
            sql = "UPDATE " + info + " SET " + sql + where;
        } else {
            std::string cols = "BATCHID,IMAGEID", marks = std::to_string(folderId) + "," + std::to_string(fileId);
            for (size_t i = 0; i < names.size(); ++i) {
                cols += "," + names[i];
                marks += ",?" + std::to_string(i + 1);
            }
            sql = "INSERT INTO " + info + "(" + cols + ") VALUES(" + marks + ")";
        }
        connection_.Execute(sql, params);
    } catch (const DbError&) {
        return false;
    }
    return true;
}

// ---- Page directories ---------------------------------------------------------

std::string Catalog::ThumbMirror(const std::string& path) const {
    // Compared without case, then cut from the original text; this works because the key has the
    // same length as the path. With roots "/d/Images/" and "/d/Thumbnail/", "/d/images/A/f" gives
    // "/d/Thumbnail/A/f". A path outside the images root comes back unchanged.
    std::string lp = NoCaseKey(path), lr = NoCaseKey(imagesRoot_);
    size_t at = lp.find(lr);
    if (at == std::string::npos) return path;
    return path.substr(0, at) + thumbRoot_ + path.substr(at + imagesRoot_.size());
}

bool Catalog::ForceDir(const std::string& dir) {
    // Names come from the database or from the user; a path with a "..", or the images root
    // itself, is refused before anything is created.
    if (!IsBelowRoot(imagesRoot_, dir)) return false;
    std::error_code ec;
    fs::create_directories(dir, ec);
    // Asks the disk instead of the return value, because create_directories also returns false
    // when the directory was already there. Failure to make the thumbnail directory does not
    // change the result.
    if (!fs::is_directory(dir, ec)) return false;
    fs::create_directories(ThumbMirror(dir), ec);
    return true;
}

bool Catalog::DeleteDir(const std::string& dir) {
    std::error_code ec;
    // Only below the images root: a name can never reach outside of it.
    if (!IsBelowRoot(imagesRoot_, dir)) return false;
    // remove_all gives the number of entries removed, and on an error the largest possible value,
    // which is why ec is tested too. A directory that was not there gives false, but its thumbnail
    // copy is still removed, with an error code of its own.
    bool removed = fs::remove_all(dir, ec) > 0 && !ec;
    std::error_code ec2;
    fs::remove_all(ThumbMirror(dir), ec2);
    return removed;
}

}  // namespace docketeer::archive
