// The scan panel's controls without widgets: one table of check boxes,
// combo boxes, spin edits and the scanner-name box, in the panel's component
// order (the order templates are written in). The Qt form binds a widget to
// each entry by name and mirrors its state both ways.
#pragma once

#include <string>
#include <vector>

namespace docketeer::workspace::scanpanel {

enum class ControlKind { kCheck, kCombo, kSpin, kEdit };

struct Control {
    std::string name;
    ControlKind kind = ControlKind::kCheck;
    std::string caption;             ///< check boxes; the label of the others
    std::vector<std::string> items;  ///< combo boxes
    bool editable = false;           ///< combo boxes whose text is free
    bool checked = false;
    int index = 0;     ///< combo boxes: the chosen item, -1 for none
    std::string text;  ///< editable combo boxes and edits
    int value = 0;     ///< spin edits
    int min = 0, max = 0;
    bool visible = true;
    bool enabled = true;

    /// A combo box's shown text: its own for an editable one, else the chosen item's.
    std::string Text() const;
    void SetValue(int v);  ///< clamped to min..max
};

// Names of the controls.
inline constexpr const char* kEdtScanerName = "edtScanerName";
inline constexpr const char* kTypeName = "ComboBox_TYPENAME";
inline constexpr const char* kImage = "ComboBox_IMAGE";
inline constexpr const char* kDpi = "ComboBox_DPI";
inline constexpr const char* kRotate = "ComboBox_ROTATE";
inline constexpr const char* kCutMode = "ComboBox_CUTMODE";
inline constexpr const char* kCutPages = "Spin_CutPages";
inline constexpr const char* kCropBlackBox = "chkbox_CROPBLACKBOX";
inline constexpr const char* kDelBlank = "chkbox_DELBLANK";
inline constexpr const char* kDeskew = "chkbox_DESKEW";
inline constexpr const char* kAutoDivide = "chkbox_AUTODIVIDE";
inline constexpr const char* kAutoCrop = "chkbox_AUTOCROP";
inline constexpr const char* kBeijing = "chkbox_BEIJING";
inline constexpr const char* kPaperSource = "ComboBox_PAPERSOURCE";
inline constexpr const char* kDuplex = "chkbox_Duplex";
inline constexpr const char* kScanPages = "chkbox_ScanPages";
inline constexpr const char* kScanPagesSpin = "Spin_ScanPages";
inline constexpr const char* kContinuous = "chkbox_ContinuousScan";
inline constexpr const char* kContinuousSpin = "Spin_ContinuousScan";
inline constexpr const char* kZhedie = "chkbox_Zhedie";
inline constexpr const char* kShowScanSetup = "chkbox_ShowScanSetup";

inline constexpr const char* kDefaultTemplate = "默认模板";
inline constexpr const char* kCutFixedCountText = "固定页数";
inline constexpr const char* kCutBarcodeText = "条码分割";
inline constexpr const char* kCutBlankText = "空白页分隔";

class PanelControls {
public:
    /// Every control with its caption, items, default and range.
    PanelControls();

    Control* Find(const std::string& name);
    const Control* Find(const std::string& name) const;
    /// Throws std::out_of_range for a name that is not in the table.
    Control& operator[](const std::string& name);
    const Control& operator[](const std::string& name) const;

    /// The controls in component order.
    const std::vector<Control>& All() const { return controls_; }
    std::vector<Control>& All() { return controls_; }

    /// The cut-mode item indexes after "条码分割" was removed stay those of
    /// the remaining items, so the mode is the item's text, not its index.
    int CutMode() const;
    /// The page-count box shows only while "固定页数" is chosen.
    void CutModeChanged();

private:
    std::vector<Control> controls_;
};

}  // namespace docketeer::workspace::scanpanel
