/*
 * Builds the scan panel's state as one ordered table and looks entries up in it by name. The
 * constructor fills the table with captions, defaults and ranges, and both forms of lookup go
 * through Find. Cut mode is worked out from the combo's text, and CutModeChanged brings the
 * page-count box into line with that choice.
 */
#include "docketeer/workspace/scanpanel/panel_controls.h"

#include <algorithm>
#include <stdexcept>

#include "docketeer/store/capture/scan_options.h"

namespace docketeer::workspace::scanpanel {
namespace {

Control Check(const char* name, const char* caption, bool checked = false) {
    Control c;
    c.name = name;
    c.kind = ControlKind::kCheck;
    c.caption = caption;
    c.checked = checked;
    return c;
}

Control Combo(const char* name, const char* caption, std::vector<std::string> items, int index = 0) {
    Control c;
    c.name = name;
    c.kind = ControlKind::kCombo;
    c.caption = caption;
    c.items = std::move(items);
    c.index = index;
    return c;
}

Control Spin(const char* name, const char* caption, int value, int min, int max) {
    Control c;
    c.name = name;
    c.kind = ControlKind::kSpin;
    c.caption = caption;
    c.value = value;
    c.min = min;
    c.max = max;
    return c;
}

}  // namespace

// An index outside the list, such as -1 for no choice, gives an empty string.
std::string Control::Text() const {
    if (editable) return text;
    return index >= 0 && index < static_cast<int>(items.size()) ? items[index] : std::string();
}

// A continuous-scan delay of 45 is stored as 30, the top of its 1 to 30 range. The constructor
// sets value directly, so defaults there must already lie within their range.
void Control::SetValue(int v) { value = std::clamp(v, min, max); }

PanelControls::PanelControls() {
    // Component order: templates are written in it.
    controls_.push_back(Check(kDeskew, "自动纠偏"));
    controls_.push_back(Combo(kCutMode, "分割", {"手工分隔", kCutBlankText, kCutFixedCountText, kCutBarcodeText}));
    controls_.push_back(Combo(kRotate, "旋转", {"不旋转", "左转90度", "右转90度", "旋转180度"}));
    controls_.push_back(Check(kAutoCrop, "智能裁剪"));
    controls_.push_back(Check(kCropBlackBox, "去黑边"));
    // Free text stands on its own here: index stays -1 and Text() returns the typed name even when
    // no item matches it.
    Control type = Combo(kTypeName, "模板", {});
    type.editable = true;
    type.index = -1;
    type.text = kDefaultTemplate;
    controls_.push_back(type);
    Control cut = Spin(kCutPages, "页", 1, 1, 999999);
    cut.visible = false;
    controls_.push_back(cut);
    controls_.push_back(Check(kDelBlank, "删除空白页"));
    controls_.push_back(Check(kAutoDivide, "智能拆页"));
    // The index, capped at 2, is sent to the device as its pixel type, so the fourth item is sent
    // as 2, like the third. Reordering the items changes what is requested.
    controls_.push_back(Combo(kImage, "扫描为", {"黑白(1位)", "灰度(8位)", "彩色(24位)", "自动判断"}));
    // Index 3 selects "200". The item's text is parsed as the resolution, so each item must stay a
    // plain number.
    controls_.push_back(Combo(kDpi, "分辨率", {"75", "100", "150", "200", "240", "300", "400", "600", "1200"}, 3));
    controls_.push_back(Check(kBeijing, "背景平滑"));
    controls_.push_back(Check(kShowScanSetup, "显示扫描界面", true));
    controls_.push_back(Check(kZhedie, "折叠扫描"));
    controls_.push_back(Check(kContinuous, "连续扫描(平板)"));
    controls_.push_back(Check(kScanPages, "指定页数(送纸器)"));
    controls_.push_back(Spin(kContinuousSpin, "秒", 5, 1, 30));
    controls_.push_back(Spin(kScanPagesSpin, "页", 1, 1, 999999));
    controls_.push_back(Combo(kPaperSource, "纸张来源", {"自动选择设备", "文档进纸器", "平板"}));
    controls_.push_back(Check(kDuplex, "双面扫描", true));
    Control name;
    name.name = kEdtScanerName;
    name.kind = ControlKind::kEdit;
    name.enabled = false;  // read-only
    controls_.push_back(name);
}

// The pointer leads into controls_, so adding or removing entries through the mutable All() can
// leave it dangling.
Control* PanelControls::Find(const std::string& name) {
    for (Control& c : controls_)
        if (c.name == name) return &c;
    return nullptr;
}

const Control* PanelControls::Find(const std::string& name) const {
    return const_cast<PanelControls*>(this)->Find(name);
}

Control& PanelControls::operator[](const std::string& name) {
    if (Control* c = Find(name)) return *c;
    throw std::out_of_range("no control " + name);
}

const Control& PanelControls::operator[](const std::string& name) const {
    return const_cast<PanelControls&>(*this)[name];
}

// Text that matches none of the three constants, including an empty one, counts as manual cutting.
int PanelControls::CutMode() const {
    const std::string t = (*this)[kCutMode].Text();
    if (t == kCutBlankText) return capture::kCutBlankPage;
    if (t == kCutFixedCountText) return capture::kCutFixedCount;
    if (t == kCutBarcodeText) return capture::kCutBarcode;
    return capture::kCutManual;
}

// Changing the combo's index does not trigger this, so it has to be called after each change of
// cut mode.
void PanelControls::CutModeChanged() { (*this)[kCutPages].visible = (*this)[kCutMode].Text() == kCutFixedCountText; }

}  // namespace docketeer::workspace::scanpanel
