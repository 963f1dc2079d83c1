/*
 * Edits one archive type's index fields in memory and writes them back as a whole list. Show loads
 * the rows and resets the state; the setters, AddField, Rename, DeleteField and the area calls
 * then change rows_ and raise modified_. Nothing reaches the store until Save has checked the
 * captions, numbered the rows and had the list accepted. The free functions at the end serve the
 * page picture: they convert between image and view pixels, pick the mouse cursor near an area's
 * edges and step the zoom.
 */
#include "docketeer/indexing/fields/field_designer.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "docketeer/store/database/connection.h"
#include "platform/codepage/codepage.h"

namespace docketeer::fields {

namespace {

// Characters as the caption column counts them.
size_t CharCount(const std::string& utf8) {
    size_t n = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

// Takes the lowest free number, so gaps are refilled: with 1 and 3 in use the result ends in 2.
std::string NewFieldCaption(const std::vector<std::string>& captions) {
    std::set<std::string> used(captions.begin(), captions.end());
    for (int n = 1;; ++n) {
        std::string c = "新建字段" + std::to_string(n);
        if (!used.count(c)) return c;
    }
}

// Goes one above the highest number in use and leaves gaps alone: F2 and F7 give F8. The first
// character is not checked, so any one-byte prefix followed by digits counts.
std::string NewFieldInName(const std::vector<std::string>& inNames) {
    long long top = 0;
    for (const std::string& name : inNames) {
        if (name == archive::kFileNameField || name == "BZ" || name.size() < 2) continue;
        const std::string digits = name.substr(1);
        // At most nine digits keeps std::stoll from throwing on an oversized number; longer names
        // are passed over.
        if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) continue;
        top = std::max(top, std::stoll(digits));
    }
    return "F" + std::to_string(top + 1);
}

// Four zeros stand for the whole image, which is also the state DeleteArea restores.
std::string AreaLabel(const archive::FieldRecord& f) {
    if (!f.FLeft && !f.FTop && !f.FRight && !f.FBottom) return "字段区域: 全图";
    return "字段区域: " + std::to_string(f.FLeft) + "," + std::to_string(f.FTop) + "," + std::to_string(f.FRight) +
           "," + std::to_string(f.FBottom);
}

FieldDesignerModel::FieldDesignerModel(FieldStore& store, common::MessageSink& ui, int32_t appId)
    : store_(store), ui_(ui), appId_(appId) {}

void FieldDesignerModel::Show() {
    loaded_.clear();
    store_.LoadFieldDefs(appId_, loaded_);
    // loaded_ keeps the names as they were at loading, so AddField still knows them after their
    // rows are deleted.
    rows_ = loaded_;
    given_.clear();
    modified_ = false;
    selected_ = rows_.empty() ? kNone : 0;
}

// The pointer leads into rows_, so it must not be kept across AddField, DeleteField, Show or Save.
archive::FieldRecord* FieldDesignerModel::Current() { return selected_ == kNone ? nullptr : &rows_[selected_]; }

std::string FieldDesignerModel::TypeText(int row) const {
    int t = rows_.at(row).FieldType;
    return t >= 0 && t < 4 ? FieldTypeNames[t] : "";
}
std::string FieldDesignerModel::LengthText(int row) const {
    return rows_.at(row).FieldType == archive::kFieldText ? std::to_string(rows_.at(row).FieldLength) : "";
}
std::string FieldDesignerModel::RequiredText(int row) const { return rows_.at(row).IsRequired == 1 ? "是" : ""; }
bool FieldDesignerModel::LengthVisible(int row) const { return rows_.at(row).FieldType == archive::kFieldText; }
bool FieldDesignerModel::ModuleVisible(int row) const {
    int t = rows_.at(row).FieldType;
    return t == archive::kFieldText || t == archive::kFieldMemo;
}
// SetType leaves RecogModule as it was, so the field type has to be tested again here, not just
// the module.
bool FieldDesignerModel::SymbologyVisible(int row) const {
    return ModuleVisible(row) && rows_.at(row).RecogModule != 0;
}

// Row 0 is locked for type, length and required flag, while its module, symbology and area stay
// editable. Only text has a length: leaving text zeroes it, and coming back starts at 50.
void FieldDesignerModel::SetType(int type) {
    archive::FieldRecord* f = Current();
    if (!f || selected_ == 0 || type < 0 || type > 3) return;
    modified_ = true;
    f->FieldType = type;
    if (type != archive::kFieldText)
        f->FieldLength = 0;
    else if (f->FieldLength == 0)
        f->FieldLength = 50;
}

void FieldDesignerModel::SetLength(int length) {
    archive::FieldRecord* f = Current();
    if (!f || selected_ == 0 || f->FieldType != archive::kFieldText) return;
    modified_ = true;
    f->FieldLength = std::clamp(length, 1, 255);
}

void FieldDesignerModel::SetRequired(bool required) {
    archive::FieldRecord* f = Current();
    if (!f || selected_ == 0) return;
    modified_ = true;
    f->IsRequired = required ? 1 : 0;
}

void FieldDesignerModel::SetModule(int module) {
    archive::FieldRecord* f = Current();
    if (!f || module < 0 || module > 1) return;
    modified_ = true;
    f->RecogModule = module;
}

void FieldDesignerModel::SetSymbology(int symbology) {
    archive::FieldRecord* f = Current();
    if (!f || symbology < 0 || symbology > 2) return;
    modified_ = true;
    f->RecogType = symbology;
}

int FieldDesignerModel::AddField(bool insert) {
    std::vector<std::string> captions, inNames;
    for (const auto& r : rows_) {
        captions.push_back(r.OutName);
        inNames.push_back(r.InName);
    }
    // Names from loading and names handed out since Show count too, so deleting a row does not
    // free its internal name for a new field. Captions are compared with the current rows only.
    for (const auto& r : loaded_) inNames.push_back(r.InName);
    inNames.insert(inNames.end(), given_.begin(), given_.end());
    archive::FieldRecord f;
    f.AppId = appId_;
    f.InName = NewFieldInName(inNames);
    f.OutName = NewFieldCaption(captions);
    given_.push_back(f.InName);
    f.FieldType = archive::kFieldText;
    f.FieldLength = 50;
    // Inserts below the selected row; without a selection, or when insert is false, the field goes
    // to the end.
    int at = insert && selected_ != kNone ? selected_ + 1 : static_cast<int>(rows_.size());
    rows_.insert(rows_.begin() + at, f);
    selected_ = at;
    modified_ = true;
    return at;
}

// Tells the user why row 0 is refused; other bad rows fail silently. DeleteField relies on this
// check before erasing.
bool FieldDesignerModel::CanRename(int row) {
    if (row == 0) {
        ui_.Show(common::MessageIcon::Information, common::kCaptionInfo, "此项不能重命名或删除。");
        return false;
    }
    return row > 0 && row < static_cast<int>(rows_.size());
}

bool FieldDesignerModel::Rename(int row, const std::string& caption) {
    if (row <= 0 || row >= static_cast<int>(rows_.size())) return false;
    const std::string text = database::TrimControl(caption);
    if (text.empty() || text == rows_[row].OutName) return false;
    rows_[row].OutName = text;
    modified_ = true;
    return true;
}

bool FieldDesignerModel::DeleteField(int row) {
    if (!CanRename(row)) return false;
    rows_.erase(rows_.begin() + row);
    modified_ = true;
    // Selects the row that moved up, or the new last one. Row 0 cannot be deleted, so the index
    // never falls below 0.
    selected_ = std::min(row, static_cast<int>(rows_.size()) - 1);
    return true;
}

// Accepts corners in either order. The size test comes after clamping, so only the part inside the
// image counts: 10 by 10 pixels passes, 9 by 11 (99) is dropped without a message.
bool FieldDesignerModel::DrawArea(int left, int top, int right, int bottom, int imageWidth, int imageHeight) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    if (imageWidth > 0 && imageHeight > 0) {
        left = std::clamp(left, 0, imageWidth);
        right = std::clamp(right, 0, imageWidth);
        top = std::clamp(top, 0, imageHeight);
        bottom = std::clamp(bottom, 0, imageHeight);
    }
    // Widened to long long because the product of two int sides could overflow.
    if (static_cast<long long>(right - left) * (bottom - top) < 100) return false;
    archive::FieldRecord* f = Current();
    if (!f) {
        ui_.Show(common::MessageIcon::Information, common::kCaptionInfo, "请先选择要设置区域的字段。");
        return false;
    }
    // Asks only when an area is already set; a first drawing goes straight in.
    if ((f->FRight != 0 || f->FBottom != 0) && !ui_.Ask("确定要替换原字段区域吗？")) return false;
    f->FLeft = left;
    f->FTop = top;
    f->FRight = right;
    f->FBottom = bottom;
    modified_ = true;
    return true;
}

bool FieldDesignerModel::DeleteArea() {
    archive::FieldRecord* f = Current();
    if (!f || !ui_.Ask("确定要删除字段区域吗?")) return false;
    f->FLeft = f->FTop = f->FRight = f->FBottom = 0;
    modified_ = true;
    return true;
}

// Checks all captions before storing anything and stops at the first problem, so a failed save
// leaves the rows and modified_ untouched.
bool FieldDesignerModel::Save(int imageWidth, int imageHeight) {
    for (size_t i = 0; i < rows_.size(); ++i) {
        const std::string& caption = rows_[i].OutName;
        std::string problem;
        if (database::TrimControl(caption).empty())
            problem = "第" + std::to_string(i + 1) + "个字段的名称为空。";
        else if (CharCount(caption) > kCaptionColumnLength)
            problem = "字段名称“" + caption + "”太长。";
        else
            try {
                // The result is discarded; the call only tests whether the caption can be
                // expressed in GBK.
                platform::codepage::Utf8ToGbk(caption);
            } catch (const platform::codepage::CodePageError&) {
                problem = "字段名称“" + caption + "”含有无法保存的字符。";
            }
        if (!problem.empty()) {
            ui_.Error(problem);
            return false;
        }
    }
    // Works on a copy, so the new order numbers and clamped areas reach rows_ only once the store
    // has accepted them.
    archive::FieldList list = rows_;
    for (size_t i = 0; i < list.size(); ++i) {
        list[i].FieldOrder = static_cast<int32_t>(i);
        if (imageWidth > 0 && imageHeight > 0 && list[i].HasArea()) {
            list[i].FLeft = std::clamp(list[i].FLeft, 0, imageWidth);
            list[i].FRight = std::clamp(list[i].FRight, 0, imageWidth);
            list[i].FTop = std::clamp(list[i].FTop, 0, imageHeight);
            list[i].FBottom = std::clamp(list[i].FBottom, 0, imageHeight);
        }
    }
    if (!store_.ApplyFieldDefs(appId_, list)) return false;  // the catalogue reported why
    rows_ = list;
    modified_ = false;
    ui_.Show(common::MessageIcon::Information, common::kCaptionInfo, "索引字段定义成功，完成数据库修改操作");
    return true;
}

void FieldDesignerModel::Close() {
    if (modified_ && ui_.Ask("是否保存所作的修改？")) Save();
}

// Scales first, then adds the offset and subtracts the scroll position. With an image 2000 wide
// shown at 1000, x = 500 lands at 250 before those shifts. A zero image size gives 0 instead of a
// division by zero.
int ViewMapping::ToViewX(int x) const {
    return imageWidth ? static_cast<int>(std::lround(double(x) * scaleWidth / imageWidth)) + OffsetX() - scrollX : 0;
}
int ViewMapping::ToViewY(int y) const {
    return imageHeight ? static_cast<int>(std::lround(double(y) * scaleHeight / imageHeight)) + OffsetY() - scrollY : 0;
}
// Undoes the shifts before scaling back. Rounding can cost a pixel at reduced size: at half scale
// 501 becomes 251 in the view and returns as 502.
int ViewMapping::ToImageX(int vx) const {
    return scaleWidth ? static_cast<int>(std::lround(double(vx - OffsetX() + scrollX) * imageWidth / scaleWidth)) : 0;
}
int ViewMapping::ToImageY(int vy) const {
    return scaleHeight ? static_cast<int>(std::lround(double(vy - OffsetY() + scrollY) * imageHeight / scaleHeight))
                       : 0;
}

AreaCursor CursorAt(const archive::FieldRecord& a, int x, int y, double zoom) {
    if (!a.HasArea() || zoom <= 0) return AreaCursor::Cross;
    // The grab margin is in image pixels and widens as the zoom falls: 6 at zoom 100, 2 at zoom
    // 1000.
    const int tol = static_cast<int>(std::lround(500.0 / zoom + 1));
    // Without this test a point level with an edge but far beyond its ends would get a resize
    // cursor.
    if (x < a.FLeft - tol || x > a.FRight + tol || y < a.FTop - tol || y > a.FBottom + tol) return AreaCursor::Cross;
    // Left wins over right, and top over bottom, when an area is so small that both edges are
    // within reach.
    const bool left = std::abs(x - a.FLeft) < tol, right = !left && std::abs(x - a.FRight) < tol;
    const bool top = std::abs(y - a.FTop) < tol, bottom = !top && std::abs(y - a.FBottom) < tol;
    if ((left && top) || (right && bottom)) return AreaCursor::SizeNwSe;
    if ((right && top) || (left && bottom)) return AreaCursor::SizeNeSw;
    if (left || right) return AreaCursor::SizeHor;
    if (top || bottom) return AreaCursor::SizeVer;
    return AreaCursor::Cross;
}

// A step that would pass the limit is refused, not shortened: 700 stays 700, since 1050 exceeds
// 1000. ZoomOut does the same at its lower limit of 1.
double ZoomIn(double zoom) { return zoom * 1.5 > 1000 ? zoom : zoom * 1.5; }
double ZoomOut(double zoom) { return zoom / 1.5 < 1 ? zoom : zoom / 1.5; }

}  // namespace docketeer::fields
