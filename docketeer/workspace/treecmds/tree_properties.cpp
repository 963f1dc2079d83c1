/*
 * Prepares the properties sheet of a tree node as plain texts and carries out a change of the
 * archive root. FillProperties picks labels and counts by the node's level, and an empty label
 * tells the form to hide that row. ChangeRoot checks the folder first and writes the setting last,
 * so the settings file is not touched for a folder that cannot be used.
 */
#include "docketeer/workspace/treecmds/tree_properties.h"

#include <filesystem>

#include "docketeer/workspace/treecmds/tree_rename.h"
#include "platform/ini/ini_file.h"

namespace docketeer::treecmds {

namespace {
// The trailing space separates the word from the name in the caption; the root gets no word.
const char* KindWord(int level) {
    switch (level) {
        case archive::kTypeKind:
            return "文件类型 ";
        case archive::kFolderKind:
            return "文件夹 ";
        case archive::kFileKind:
            return "文件 ";
        default:
            return "";
    }
}
}  // namespace

PropertiesTexts FillProperties(const archive::TreeNode& node, const std::string& location, int pageCount) {
    PropertiesTexts t;
    const int level = node.Level();
    t.isRoot = level == archive::kRootKind;
    t.caption = std::string(KindWord(level)) + node.Text() + " 属性";
    t.name = node.Text();
    t.location = location;
    t.folderLabel = "文件夹";
    t.fileLabel = "文件";
    t.pageLabel = "页面";
    // Counts two levels down: folders for the root, files for a type. A type with folders of 3 and
    // 4 files shows 2 folders and 7 files.
    int grandChildren = 0;
    for (int i = 0; i < node.Count(); ++i) grandChildren += node.Item(i)->Count();
    const std::string pages = std::to_string(pageCount) + "页";
    switch (level) {
        case archive::kRootKind:
            // The root has no rows of its own: the folder row counts types and the file row counts
            // folders.
            t.folderLabel = "文件类型 ";
            t.fileLabel = "文件夹 ";
            t.folderBox = std::to_string(node.Count()) + "个";
            t.fileBox = std::to_string(grandChildren) + "个";
            t.pageLabel.clear();
            break;
        case archive::kTypeKind:
            t.folderBox = std::to_string(node.Count()) + "个";
            t.fileBox = std::to_string(grandChildren) + "份";
            t.pageLabel.clear();
            break;
        case archive::kFolderKind:
            t.folderLabel.clear();
            t.fileBox = std::to_string(node.Count()) + "份";
            t.pageBox = pages;
            break;
        default:
            t.folderLabel.clear();
            t.fileLabel.clear();
            t.pageBox = pages;
    }
    return t;
}

// The division drops the remainder: 12345 bytes give 12k, with the exact number in brackets.
std::string UsedSpaceText(uint64_t bytes) { return std::to_string(bytes / 1024) + "k (" + Grouped(bytes) + "字节)"; }

std::string FreeSpaceText(uint64_t bytes) {
    return std::to_string(bytes / 1024 / 1024) + "M (" + Grouped(bytes) + "字节)";
}

RootChange ChangeRoot(const std::string& shown, const std::string& chosen, const std::string& settingsPath,
                      common::MessageSink& ui) {
    // Trailing slashes do not make a different folder: "/data//" compares equal to "/data". The
    // size check keeps "/" itself from becoming empty.
    auto bare = [](std::string s) {
        while (s.size() > 1 && s.back() == '/') s.pop_back();
        return s;
    };
    if (bare(chosen) == bare(shown)) return RootChange::Unchanged;
    std::error_code ec;
    // The error code overloads keep a failure from throwing; the directory check that follows
    // catches it, and also catches a path that names a plain file.
    if (!chosen.empty() && !std::filesystem::exists(chosen, ec)) std::filesystem::create_directories(chosen, ec);
    if (chosen.empty() || !std::filesystem::is_directory(chosen, ec)) {
        ui.Error("位置输入错误！");
        return RootChange::BadLocation;
    }
    if (!platform::WriteProfileString(settingsPath, "SYSTEM", "ROOTPATH", chosen)) {
        // Without the setting a restart would come back on the old root.
        ui.Error("无法写入设置文件“" + settingsPath + "”，档案位置没有改变。");
        return RootChange::NotWritten;
    }
    return RootChange::Written;
}

}  // namespace docketeer::treecmds
