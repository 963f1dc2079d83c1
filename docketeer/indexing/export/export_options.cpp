/*
 * Keeps the export dialog as a list of named controls and derives from it what an export needs.
 * Loading overlays stored values on the constructor's defaults, FormShow then runs the export-type
 * rule over them, and later clicks run the individual rules. The rules call one another and
 * communicate only through the shared control list, so the order of calls decides which enabled
 * flag or selection stands. Choices finally flattens the list into plain values, while loading and
 * saving walk the same list by control name.
 */
#include "docketeer/indexing/export/export_options.h"

#include <optional>
#include <stdexcept>

#include "platform/ini/ini_file.h"

namespace docketeer::indexing::exporter {

namespace {

const std::vector<std::string> kFileTypes = {"TIFF文件", "BMP文件", "JPG文件", "PDF文件"};
// Selections are kept and stored as positions, and CBFileTypeChange sets fixed positions, so
// reordering these lists changes what a saved file means. CompressionCode also matches the labels
// by their exact text.
const std::vector<std::string> kCompress1 = {"不压缩", "CCITT Group 4", "Packbits"};
const std::vector<std::string> kCompress8 = {"不压缩", "Packbits", "JPEG", "LZW"};
// Both name arrays are indexed by DepthList, so their entries must stay in the order 1, 8, 24
// bits.
const char* const kFileTypeList[3] = {"CBFileType2", "CBFileType8", "CBFileType24"};
const char* const kCompressList[3] = {"CBCompressType2", "CBCompressType8", "CBCompressType24"};

ControlState Text(const char* name, const std::string& text, bool enabled = true) {
    ControlState c;
    c.name = name;
    c.kind = ControlKind::kText;
    c.text = text;
    c.enabled = enabled;
    return c;
}
ControlState Check(const char* name, ControlKind kind, bool checked, bool enabled = true) {
    ControlState c;
    c.name = name;
    c.kind = kind;
    c.checked = checked;
    c.enabled = enabled;
    return c;
}
ControlState List(const char* name, ControlKind kind, std::vector<std::string> items, int index) {
    ControlState c;
    c.name = name;
    c.kind = kind;
    c.items = std::move(items);
    c.itemIndex = index;
    return c;
}
ControlState Spin(const char* name, int value, int minimum, int maximum, bool enabled = true) {
    ControlState c;
    c.name = name;
    c.kind = ControlKind::kSpin;
    c.value = value;
    c.minimum = minimum;
    c.maximum = maximum;
    c.enabled = enabled;
    return c;
}

// Booleans are written "1"/"0"; anything but 0 reads as true.
const char* kEnabled = "Enabled";

}  // namespace

// The sign is added after padding and does not count as a digit: 7 with 4 digits gives "0007", -7
// gives "-0007". A longer number is never cut, so 12345 with 4 digits stays "12345".
std::string FormatSerial(int value, int digits) {
    std::string s = std::to_string(value < 0 ? -value : value);
    if (digits > 0 && static_cast<int>(s.size()) < digits) s.insert(0, static_cast<size_t>(digits) - s.size(), '0');
    return value < 0 ? "-" + s : s;
}

// Each name is both the lookup key for C and the key in the ini file, so renaming a control
// orphans its stored value. The enabled flags here are starting values that the rules recompute.
ExportOptions::ExportOptions() {
    // In the order the form creates them: the order of "Export.ini".
    controls_ = {
        List("RGIndex", ControlKind::kRadioGroup, {"不导出", "纯文本格式", "XML格式"}, kIndexNone),
        Text("edtSourceFiles", ""),
        Text("edtExportPath", ""),
        Check("chkExportDir", ControlKind::kCheck, false),
        List("RGExportType", ControlKind::kRadioGroup, {"单页文件", "多页TIFF文件", "多页PDF文件"}, kMultiPagePdf),
        List("CBCompressType2", ControlKind::kCombo, kCompress1, 1),
        List("CBCompressType24", ControlKind::kCombo, kCompress8, 3),
        List("CBCompressType8", ControlKind::kCombo, kCompress8, 3),
        List("CBFileType2", ControlKind::kCombo, kFileTypes, kFileTiff),
        List("CBFileType8", ControlKind::kCombo, kFileTypes, kFileTiff),
        List("CBFileType24", ControlKind::kCombo, kFileTypes, kFileTiff),
        Text("edtFileName", "Img", false),
        Check("RBZDY", ControlKind::kRadioButton, false, false),
        Check("RBWJM", ControlKind::kRadioButton, true, false),
        Spin("spinBegin", 1, 0, 99999),
        Spin("spinedtWS", 4, 0, 255),
        Check("chkCreateFilePath", ControlKind::kCheck, true),
        Check("chkShuqian", ControlKind::kCheck, true, false),
        Check("chkTextPdf", ControlKind::kCheck, true),
        Spin("SpinMaxFileSize", 4, 1, 999999999, false),
        Check("chkMaxFileSize", ControlKind::kCheck, false),
    };
}

// The list is filled once in the constructor and never resized afterwards, so the rules can hold a
// returned reference while they look up other controls.
ControlState& ExportOptions::C(const std::string& name) {
    for (ControlState& c : controls_)
        if (c.name == name) return c;
    throw std::out_of_range("no export control " + name);
}

const ControlState& ExportOptions::C(const std::string& name) const {
    // The cast is harmless because the lookup itself modifies nothing and the result is handed
    // back as const.
    return const_cast<ExportOptions*>(this)->C(name);
}

void ExportOptions::RGExportTypeClick() {
    const int type = C("RGExportType").itemIndex;
    C("chkShuqian").enabled = type == kMultiPagePdf;
    // This is a coarse first setting; for single pages the CBFileTypeChange calls at the end
    // disable the lists again whose file type is not TIFF.
    for (const char* name : kCompressList) C(name).enabled = type != kMultiPagePdf;
    for (int d = 0; d < 3; ++d) {
        ControlState& list = C(kFileTypeList[d]);
        list.enabled = type == kSinglePages;
        // Multi-page output fixes the file type of all three depths. Single pages keep the current
        // types, so after a switch from multi-page PDF they still say PDF until the user changes
        // them.
        if (type == kMultiPageTiff || type == kMultiPagePdf) {
            list.itemIndex = type == kMultiPageTiff ? kFileTiff : kFilePdf;
            CBFileTypeChange(static_cast<DepthList>(d));
        }
    }
    ControlState& perFile = C("chkCreateFilePath");
    if (type == kSinglePages) {
        // With the folder structure option on, the box is locked but still ticked: single pages
        // then go into one folder per archive file.
        perFile.enabled = !C("chkExportDir").checked;
        perFile.checked = true;
    } else {
        perFile.enabled = false;
        perFile.checked = false;
    }
    // Setting the box in code is not a click, so its rule is run by hand. For multi-page types
    // this also drops a custom prefix, because the box was just cleared.
    chkCreateFilePathClick();
    for (const char* name : {"RBWJM", "RBZDY", "spinedtWS", "spinBegin"}) C(name).enabled = type == kSinglePages;
    C("edtFileName").enabled = type == kSinglePages && C("RBZDY").checked;
    if (type == kSinglePages) {
        RBZDYClick();
        for (int d = 0; d < 3; ++d) CBFileTypeChange(static_cast<DepthList>(d));
    }
}

// Runs on a file type change and from RGExportTypeClick. An index outside the four types, such as
// -1, leaves the compression list untouched.
void ExportOptions::CBFileTypeChange(DepthList d) {
    ControlState& list = C(kCompressList[d]);
    switch (C(kFileTypeList[d]).itemIndex) {
        case kFileTiff:
            list.enabled = true;
            list.editText.clear();
            // Any earlier choice is overwritten each time this runs for TIFF, including when
            // FormShow reapplies the export type.
            list.itemIndex = d == kDepth1 ? 1 : d == kDepth8 ? 2 : 3;  // G4, JPEG, LZW
            break;
        case kFileBmp:
            list.enabled = false;
            list.editText.clear();
            list.itemIndex = 0;
            break;
        case kFileJpg:
            list.enabled = false;
            // Only the displayed text changes; itemIndex keeps its old value. That does not affect
            // the output, since the export run uses the compression code for TIFF pages only.
            list.editText = "JPEG";
            break;
        case kFilePdf:
            list.enabled = false;
            list.editText = "默认";
            break;
        default:
            break;
    }
}

void ExportOptions::chkCreateFilePathClick() {
    if (!C("chkCreateFilePath").checked) {
        C("RBWJM").enabled = false;
        C("RBZDY").enabled = false;
        C("RBWJM").checked = true;
        C("RBZDY").checked = false;
        // Clearing RBZDY above must be followed by its rule, or the prefix box would stay
        // editable.
        RBZDYClick();
    } else {
        C("RBWJM").enabled = true;
        C("RBZDY").enabled = true;
    }
}

void ExportOptions::RBZDYClick() { C("edtFileName").enabled = C("RBZDY").checked; }

void ExportOptions::chkMaxFileSizeClick() { C("SpinMaxFileSize").enabled = C("chkMaxFileSize").checked; }

void ExportOptions::FolderChosen(const std::string& path) {
    C("edtExportPath").text = path;
    btnOkEnabled = !path.empty();
}

void ExportOptions::FormShow(const ShowContext& context) {
    C("chkTextPdf").visible = context.autoRotateVisible;
    C("chkTextPdf").enabled = context.ocrAvailable;
    C("edtSourceFiles").text = context.sourceDir;
    lblExporttype = context.folderSelected ? "导出文件夹" : "导出文件";
    // Must come after the settings are loaded: it replaces stored enabled flags that no longer fit
    // the export type.
    RGExportTypeClick();
    // The path may come from the loaded settings, so OK can be available without a new folder
    // choice.
    btnOkEnabled = !C("edtExportPath").text.empty();
}

bool ExportOptions::PrefixValid() const {
    const ControlState& e = C("edtFileName");
    // A disabled prefix box is not used for naming, so leftover text in it must not block the
    // export.
    if (!e.enabled) return true;
    return e.text.find_first_of(kForbiddenPrefixChars) == std::string::npos;
}

namespace {
std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// Goes by label because one position means different things in the two lists: index 1 is CCITT
// Group 4 (4) for 1 bit but Packbits (32773) for 8 and 24 bits. No selection, the first entry and
// an index past the end all give 1, uncompressed.
int CompressionCode(const ControlState& list) {
    if (list.itemIndex <= 0 || list.itemIndex >= static_cast<int>(list.items.size())) return 1;
    const std::string& t = list.items[static_cast<size_t>(list.itemIndex)];
    if (t == "CCITT Group 4") return 4;
    if (t == "Packbits") return 32773;
    if (t == "JPEG") return 7;
    if (t == "LZW") return 5;
    return 1;
}
}  // namespace

ExportChoices ExportOptions::Choices(int settingsOcrLanguage) const {
    ExportChoices c;
    c.exportPath = C("edtExportPath").text;
    c.exportDir = C("chkExportDir").checked;
    c.exportType = C("RGExportType").itemIndex;
    c.createFilePath = C("chkCreateFilePath").checked;
    // Needs both the radio button and an enabled box, the same condition under which PrefixValid
    // checks the text.
    c.customPrefix = C("RBZDY").checked && C("edtFileName").enabled;
    c.prefix = Trim(C("edtFileName").text);
    c.digits = C("spinedtWS").value;
    c.begin = C("spinBegin").value;
    for (int d = 0; d < 3; ++d) {
        c.fileType[d] = C(kFileTypeList[d]).itemIndex;
        c.compression[d] = CompressionCode(C(kCompressList[d]));
    }
    c.bookmarks = C("chkShuqian").checked;
    c.ocrLanguage = C("chkTextPdf").checked ? settingsOcrLanguage : -1;
    const int mb = C("SpinMaxFileSize").value;
    // Widened before multiplying, since 2048 MB would already overflow a 32-bit int. A value of 4
    // gives 4194304 bytes; an unticked box gives 0.
    c.maxFileSize = C("chkMaxFileSize").checked && mb > 0 ? static_cast<int64_t>(mb) * 1048576 : 0;
    c.index = C("RGIndex").itemIndex;
    return c;
}

bool ExportOptions::LoadExportSettings(const std::string& path) {
    std::optional<platform::IniFile> ini = platform::IniFile::LoadForUpdate(path);
    if (!ini) return false;
    auto flag = [&](const std::string& section, const std::string& key, bool def) {
        return ini->ReadInteger(section, key, def ? 1 : 0) != 0;
    };
    for (ControlState& c : controls_) {
        c.enabled = flag(kEnabled, c.name, c.enabled);
        switch (c.kind) {
            case ControlKind::kText:
                c.text = ini->ReadString("Text", c.name, c.text);
                break;
            case ControlKind::kCheck:
            case ControlKind::kRadioButton:
                c.checked = flag("Checked", c.name, c.checked);
                break;
            case ControlKind::kRadioGroup:
            case ControlKind::kCombo: {
                const int i = ini->ReadInteger("ItemIndex", c.name, c.itemIndex);
                // -1 is accepted as "nothing selected"; a four-entry list therefore takes -1 to 3.
                if (i >= -1 && i < static_cast<int>(c.items.size())) c.itemIndex = i;
                break;
            }
            case ControlKind::kSpin: {
                const int v = ini->ReadInteger("Value", c.name, c.value);
                // An out-of-range number is dropped, not clamped: 300 for spinedtWS, whose range
                // is 0 to 255, leaves the current value.
                if (v >= c.minimum && v <= c.maximum) c.value = v;
                break;
            }
        }
    }
    return true;
}

bool ExportOptions::SaveExportSettings(const std::string& path) const {
    // An unreadable file is replaced whole: its content is lost anyway.
    platform::IniFile ini = platform::IniFile::LoadForUpdate(path).value_or(platform::IniFile());
    for (const ControlState& c : controls_) {
        // Each control gets this entry plus one in the section for its kind; sections and keys
        // must match those in LoadExportSettings. Visibility and editText are not stored, as
        // FormShow and CBFileTypeChange set them again.
        ini.WriteString(kEnabled, c.name, c.enabled ? "1" : "0");
        switch (c.kind) {
            case ControlKind::kText:
                ini.WriteString("Text", c.name, c.text);
                break;
            case ControlKind::kCheck:
            case ControlKind::kRadioButton:
                ini.WriteString("Checked", c.name, c.checked ? "1" : "0");
                break;
            case ControlKind::kRadioGroup:
            case ControlKind::kCombo:
                ini.WriteInteger("ItemIndex", c.name, c.itemIndex);
                break;
            case ControlKind::kSpin:
                ini.WriteInteger("Value", c.name, c.value);
                break;
        }
    }
    return ini.Save(path);
}

}  // namespace docketeer::indexing::exporter
