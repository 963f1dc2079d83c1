// The export dialog's controls as plain state, the rules that enable and set
// them, and "Export.ini" where their states survive from run to run. The Qt
// form shows this state and calls the rules; it holds none of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace docketeer::indexing::exporter {

/// The six kinds of control that "Export.ini" stores.
enum class ControlKind { kText, kCheck, kRadioGroup, kRadioButton, kSpin, kCombo };

struct ControlState {
    std::string name;
    ControlKind kind = ControlKind::kText;
    bool enabled = true;
    bool visible = true;
    bool checked = false;            // check boxes, radio buttons
    int itemIndex = -1;              // radio groups, drop-down lists
    std::string text;                // text boxes
    int value = 0;                   // spin boxes
    int minimum = 0, maximum = 0;    // spin boxes
    std::vector<std::string> items;  // radio groups, drop-down lists
    /// Drop-down lists shown as an edit field with this text instead of
    /// their selection ("JPEG", "默认"); empty: list style.
    std::string editText;
};

enum ExportType { kSinglePages = 0, kMultiPageTiff = 1, kMultiPagePdf = 2 };
enum FileType { kFileTiff = 0, kFileBmp = 1, kFileJpg = 2, kFilePdf = 3 };
enum IndexKind { kIndexNone = 0, kIndexText = 1, kIndexXml = 2 };
/// The three colour depths with their own file-type and compression lists.
enum DepthList { kDepth1 = 0, kDepth8 = 1, kDepth24 = 2 };

inline constexpr const char* kExportIniName = "Export.ini";
inline constexpr const char* kCaptionExport = "文件导出";
inline constexpr const char* kMsgBadPrefix = "页面命名错误";
inline constexpr const char* kMsgExportDirFailed = "导出目录创建失败，请重新选择。";
inline constexpr const char* kMsgStopExport = "导出正在进行。是否停止导出？（当前文件不导出，已写完的文件保留）";
inline constexpr const char* kMsgOverLimit = "共有%d个文件大小超过限制。";
inline constexpr const char* kPickFolderTitle = "选择目录";
/// Asked before an export when the shown file's bookmarks could not be
/// saved: the contents pages and outline come from the files on disk.
inline std::string UnsavedBookmarksQuestion(const std::string& reason) {
    return "书签保存失败：" + reason + "\n导出将使用磁盘上的书签，不含未保存的修改。是否继续导出？";
}
/// Characters a custom page-name prefix may not hold.
inline constexpr const char* kForbiddenPrefixChars = "/\\:*?<>|";

/// What the export reads from the dialog, settled when it starts.
struct ExportChoices {
    std::string exportPath;
    bool exportDir = false;  ///< reproduce type/folder below the export folder
    int exportType = kMultiPagePdf;
    bool createFilePath = true;  ///< single pages: one folder per archive file
    bool customPrefix = false;   ///< single pages in per-file folders: {p}{n}
    std::string prefix;          ///< trimmed
    int digits = 4;
    int begin = 1;
    int fileType[3] = {kFileTiff, kFileTiff, kFileTiff};
    /// TIFF compression codes (1, 4, 5, 7, 32773) by depth list.
    int compression[3] = {4, 5, 5};
    bool bookmarks = true;
    int ocrLanguage = -1;     ///< -1: no text layer
    int64_t maxFileSize = 0;  ///< bytes, 0: no limit
    int index = kIndexNone;
};

/// What the dialog needs to know when it is shown.
struct ShowContext {
    bool autoRotateVisible = false;  ///< the main window's automatic-rotation item
    bool ocrAvailable = false;
    std::string sourceDir;        ///< archive-relative directory of the shown node
    bool folderSelected = false;  ///< the tree's selected node is a folder
};

class ExportOptions {
public:
    ExportOptions();

    /// The control of that name; throws std::out_of_range for an unknown name.
    ControlState& C(const std::string& name);
    const ControlState& C(const std::string& name) const;
    /// Every stored control, in the order the form creates them.
    const std::vector<ControlState>& Controls() const { return controls_; }
    /// Labels and buttons that are not stored.
    std::string lblExporttype;
    bool btnOkEnabled = false;

    // ---- Rules ----
    /// Export type (and folder-structure option) rules.
    void RGExportTypeClick();
    void chkExportDirClick() { RGExportTypeClick(); }
    /// The compression list of one depth follows its file type.
    void CBFileTypeChange(DepthList list);
    void chkCreateFilePathClick();
    void RBZDYClick();
    void chkMaxFileSizeClick();
    /// A folder chosen in the picker.
    void FolderChosen(const std::string& path);
    void FormShow(const ShowContext& context);

    /// The choices of an export; `settingsOcrLanguage` is the language of
    /// the image-processing settings.
    ExportChoices Choices(int settingsOcrLanguage) const;
    /// False when the prefix is in use and holds a forbidden character.
    bool PrefixValid() const;

    // ---- "Export.ini" ----
    /// Reads the file when it exists; every value falls back to the
    /// control's current one, values out of a control's range are ignored.
    /// False when the file exists but cannot be read (nothing changed).
    bool LoadExportSettings(const std::string& path);
    /// Writes every stored control (created or replaced whole). False when
    /// the file cannot be written.
    bool SaveExportSettings(const std::string& path) const;

private:
    std::vector<ControlState> controls_;
};

/// A page or file serial with at least `digits` digits, zero-padded
/// (0 digits: the plain number).
std::string FormatSerial(int value, int digits);

}  // namespace docketeer::indexing::exporter
