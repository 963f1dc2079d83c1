/*
 * Holds the rules of the tree commands and the rename itself. A rename trims and checks the name,
 * looks for a duplicate, then changes the database row and the image directory as one unit, and
 * only afterwards moves the thumbnails and the node's text. Whatever stops it, the caller gets
 * back the name the node still has. The other functions work on their arguments alone, so forms
 * and tests can call them without a catalog.
 */
#include "docketeer/workspace/treecmds/tree_rename.h"

#include <cerrno>
#include <filesystem>

#include "docketeer/store/archive/archive_names.h"
#include "docketeer/store/database/connection.h"

namespace docketeer::treecmds {

namespace {

// Counts characters, not bytes, by skipping UTF-8 continuation bytes (binary 10xxxxxx). "名a" has
// four bytes and counts as 2.
size_t CharCount(const std::string& utf8) {
    size_t n = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

const char* DuplicateText(int kind) {
    switch (kind) {
        case archive::kTypeKind:
            return "无法重命名 %s,指定的类型名与现有类型重名！";
        case archive::kFolderKind:
            return "无法重命名 %s,指定的文件夹名与现有文件夹重名！";
        default:
            return "无法重命名 %s,指定的文件名与现有文件重名！";
    }
}

// The pattern must contain %s, or replace would throw. Only the pattern is searched, so a %s
// inside the name stays as it is.
std::string Format(const char* pattern, const std::string& name) {
    std::string s = pattern;
    s.replace(s.find("%s"), 2, name);
    return s;
}

}  // namespace

// Strips ASCII control characters, spaces and DEL from both ends. Taking bytes as unsigned keeps
// those of multibyte characters above the limit, so they are not cut. A name of blanks only
// becomes empty.
std::string TrimName(const std::string& name) {
    size_t b = 0, e = name.size();
    auto blank = [](unsigned char c) { return c <= ' ' || c == 0x7F; };
    while (b < e && blank(name[b])) ++b;
    while (e > b && blank(name[e - 1])) --e;
    return name.substr(b, e - b);
}

std::string Grouped(unsigned long long x) {
    std::string digits = std::to_string(x), out;
    // Length of the leading group, 1 to 3 digits. For 1234567 it is 1, so commas go in before
    // positions 1 and 4; for 999 it is 3 and no comma is added.
    const size_t first = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i >= first && (i - first) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

bool PickerOkEnabled(int mode, int level, int selectedIndex, int sourceIndex) {
    switch (mode) {
        case 0:
            return level == 2 || level == 3;
        case 1:
            return level == 1 || level == 2;
        default:
            return level == 3 && selectedIndex != sourceIndex;
    }
}

DeleteAction ChooseDelete(bool treeFocused, int nodeLevel, bool listFocused, int selectedPages, bool viewerShown,
                          bool viewerHasImage, bool viewerHasSelection) {
    if (treeFocused) return nodeLevel > archive::kRootKind ? DeleteAction::Node : DeleteAction::None;
    // With the list focused but no page selected, the choice falls through to the viewer rules
    // below.
    if (listFocused && selectedPages > 0) return DeleteAction::Pages;
    if (!viewerShown || !viewerHasImage) return DeleteAction::None;
    // A marked area wins over selected pages, so only the area is cleared while one exists.
    if (viewerHasSelection) return DeleteAction::ViewerArea;
    return selectedPages > 0 ? DeleteAction::ViewerPages : DeleteAction::None;
}

std::string DeleteNodeQuestion(int level, const std::string& name) {
    const char* kind = level == archive::kTypeKind ? "文件类型 " : level == archive::kFolderKind ? "文件夹 " : "文件 ";
    return std::string("确定要删除") + kind + "“" + name + "”吗?";
}

TreeRename::TreeRename(archive::Catalog& catalog, common::MessageSink& ui, std::string appTitle,
                       const platform::fs::FileSteps& steps)
    : catalog_(catalog), ui_(ui), appTitle_(std::move(appTitle)), steps_(steps) {}

// Returns the text the node has afterwards. A changed result means that the row, the image
// directory and the tree all carry the new name.
std::string TreeRename::Rename(archive::TreeNode* node, const std::string& newName) {
    const int kind = archive::NodeKind(node);
    if (kind == archive::kRootKind || !node->Data()) return node ? node->Text() : std::string();
    const std::string old = node->Text();
    const std::string name = TrimName(newName);
    // Compared after trimming, so adding blanks around the present name ends here without a box or
    // a query.
    if (name.empty() || name == old) return old;
    if (!archive::IsValidArchiveName(name)) {
        ui_.Show(common::MessageIcon::Information, appTitle_, "名称不能包括以下字符:/\\:*?<>|");
        return old;
    }
    if (CharCount(name) > kNameColumnLength) {
        ui_.Show(common::MessageIcon::Information, common::kCaptionInfo,
                 "名称“" + name + "”太长，最多" + std::to_string(kNameColumnLength) + "个字符。");
        return old;
    }

    const int32_t id = node->Data()->Id;
    std::string find, update;
    database::Params keys;
    switch (kind) {
        case archive::kTypeKind:
            find = "Select APPID From APP Where APPNAME=?1";
            update = "Update APP Set APPNAME=?1 Where APPID=?2";
            break;
        case archive::kFolderKind:
            find = "Select BATCHID From BATCH Where BATCHNAME=?1 And APPID=?2";
            update = "Update BATCH Set BATCHNAME=?1 Where BATCHID=?2";
            // Bound as ?2, after the name, to limit the lookup to folders of the same type. Types
            // need no such key, and files need none because each folder has its own table.
            keys.push_back(int64_t(node->Parent()->Data()->Id));
            break;
        default: {
            // A table name cannot be a bound parameter, so it is built from the numeric ids of the
            // type and the folder; the names are always bound.
            const std::string table =
                archive::Catalog::FolderTable(node->Parent()->Parent()->Data()->Id, node->Parent()->Data()->Id);
            find = "Select IMAGEID From " + table + " Where IMAGENAME=?1";
            update = "Update " + table + " Set IMAGENAME=?1 Where IMAGEID=?2";
        }
    }
    database::Connection& db = catalog_.Connection();
    try {
        database::Query q(db);
        database::Params p{name};
        p.insert(p.end(), keys.begin(), keys.end());
        q.Open(find, p);
        if (!q.Eof()) {
            ui_.Show(common::MessageIcon::Information, common::kCaptionInfo, Format(DuplicateText(kind), old));
            return old;
        }
    } catch (const std::exception&) {
        return old;
    }

    // Taken before the tree changes, while the path still ends in the old name. Cutting that many
    // bytes and adding the new name turns "T/F" into "T/New".
    const std::string oldRel = catalog_.NodeDir(node, false);
    const std::string newRel = oldRel.substr(0, oldRel.size() - old.size()) + name;
    // Both paths are checked before anything is written, so a path outside the image root ends the
    // rename with nothing to undo.
    if (!archive::IsBelowRoot(catalog_.ImagesRoot(), catalog_.ImagesRoot() + oldRel) ||
        !archive::IsBelowRoot(catalog_.ImagesRoot(), catalog_.ImagesRoot() + newRel))
        return old;
    // The row is updated first because a transaction can be rolled back and a directory rename
    // cannot. A failed update therefore leaves the disk untouched, and a failed directory step
    // leaves without a commit.
    try {
        database::Transaction tx(db);
        db.Execute(update, {name, int64_t(id)});
        if (steps_.RenameDirNoReplace(catalog_.ImagesRoot() + oldRel, catalog_.ImagesRoot() + newRel) != 0) {
            ui_.Show(common::MessageIcon::Information, common::kCaptionInfo, "重命名文件目录失败！");
            return old;  // the transaction rolls back
        }
        try {
            tx.Commit();
        } catch (...) {
            // The directory has already moved when the commit fails, so it is moved back to match
            // the old row before the error goes on to the outer handler.
            steps_.RenameDirNoReplace(catalog_.ImagesRoot() + newRel, catalog_.ImagesRoot() + oldRel);
            throw;
        }
    } catch (const std::exception&) {
        return old;
    }
    // Thumbnails are a cache: when they cannot follow they go, so that no
    // later item of the old name finds pictures of other pages.
    const std::string oldThumbs = catalog_.ThumbRoot() + oldRel, newThumbs = catalog_.ThumbRoot() + newRel;
    // The rename is already committed here, so file system errors are collected in the code
    // instead of being thrown.
    std::error_code ec;
    if (std::filesystem::exists(oldThumbs, ec) && steps_.RenameDirNoReplace(oldThumbs, newThumbs) != 0)
        std::filesystem::remove_all(oldThumbs, ec);
    // Comes last, so the tree shows the new name only once the database and the image directory
    // have it.
    catalog_.Tree().SetText(node, name);
    return name;
}

}  // namespace docketeer::treecmds
