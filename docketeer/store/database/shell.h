// Shell utilities: folder size, file lists on the clipboard and the folder
// picker. The clipboard and the picker are interfaces that the GUI
// implements; the file-list block is built and parsed here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace docketeer::database {

/// Total bytes of the files in `folder` and all its sub-folders (hidden
/// entries and symbolic links to folders are not counted). 0 when missing.
uint64_t FolderSize(const std::string& folder);

/// The clipboard's file-list block (the CF_HDROP layout): a 20-byte header
/// (list offset 20, drop point 0,0, not non-client, not wide) followed by
/// the paths, each ended by a NUL, and one more NUL. Paths are UTF-8.
inline constexpr size_t kFileListHeaderSize = 20;
std::vector<uint8_t> BuildFileList(const std::vector<std::string>& paths);
/// The paths of a block; none when it is not a file-list block. Wide
/// (UTF-16) blocks are read too.
std::optional<std::vector<std::string>> ParseFileList(const std::vector<uint8_t>& block);

/// The system clipboard's file list.
class FileClipboard {
public:
    virtual ~FileClipboard() = default;
    /// Empties the clipboard and puts the block on it; false on failure.
    virtual bool SetFileList(const std::vector<uint8_t>& block) = 0;
    /// The file-list block on the clipboard, or none.
    virtual std::optional<std::vector<uint8_t>> FileList() = 0;
};

/// True when the list was placed on the clipboard.
bool CopyFilesToClipboard(FileClipboard& clipboard, const std::vector<std::string>& paths);
/// Empties `paths` and fills it from the clipboard; true when it holds a path.
bool GetClipboardFiles(FileClipboard& clipboard, std::vector<std::string>& paths);

/// The shell's folder dialog.
class FolderPicker {
public:
    virtual ~FolderPicker() = default;
    /// Shows the dialog with `title`, rooted at `root` (empty: everything),
    /// `folder` pre-selected when not empty; true and `folder` set when the
    /// operator chose one.
    virtual bool Pick(const std::string& title, const std::string& root, std::string& folder) = 0;
};

/// Forgets a pre-selected folder that does not exist, then asks the picker.
bool BrowseForFolder(FolderPicker& picker, const std::string& title, const std::string& root, std::string& folder);

/// One choice of a file dialog's filter: its text and its patterns.
struct FileFilter {
    std::string description;            ///< "TIFF文件"
    std::vector<std::string> patterns;  ///< {"*.tif"}
};
/// The choices of a filter written "text|*.a;*.b|text|*.c"; a text without
/// patterns is dropped.
std::vector<FileFilter> ParseFileFilter(const std::string& filter);

/// The shell's open and save dialogs. Patterns match without regard to
/// letter case.
class FilePicker {
public:
    virtual ~FilePicker() = default;
    /// The chosen files (one unless `multiple`); none when cancelled.
    virtual std::vector<std::string> Open(const std::string& title, const std::string& filter, bool multiple) = 0;
    /// The chosen path, `defaultExt` (".xml") added when the name has no
    /// extension; an existing file is replaced only when the operator says
    /// so in the dialog. Empty when cancelled.
    virtual std::string Save(const std::string& title, const std::string& filter, const std::string& defaultExt,
                             const std::string& initialPath) = 0;
};

}  // namespace docketeer::database
