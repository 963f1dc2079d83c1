// The rules of the index-field designer ("定制索引字段"): the field list of
// one file type with its properties and field areas on the type's template
// image, saved in one step through the archive catalogue.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "docketeer/store/archive/field_record.h"
#include "docketeer/store/common/message_sink.h"

namespace docketeer::fields {

/// Names of the field types, by FieldRecord::FieldType.
inline const std::array<const char*, 4> FieldTypeNames = {"字符型", "整数型", "实数型", "备注型"};
inline const std::array<const char*, 2> RecogModuleNames = {"手工录入", "条码识别"};
inline const std::array<const char*, 3> RecogTypeNames = {"全部类型", "128码", "39码"};

/// "新建字段" + the smallest n from 1 that no caption in `captions` uses.
std::string NewFieldCaption(const std::vector<std::string>& captions);
/// "F" + one more than the largest number of the inner names given
/// ("ImageName" and "BZ" skipped; a name's number is the name less its first
/// character).
std::string NewFieldInName(const std::vector<std::string>& inNames);

/// "字段区域: 全图" or "字段区域: l,t,r,b".
std::string AreaLabel(const archive::FieldRecord& f);

/// Applies the edited list to the archive: the catalogue's ApplyFieldDefs.
class FieldStore {
public:
    virtual ~FieldStore() = default;
    virtual void LoadFieldDefs(int32_t typeId, archive::FieldList& list) = 0;  ///< with the file-name row
    virtual bool ApplyFieldDefs(int32_t typeId, const archive::FieldList& list) = 0;
};

class FieldDesignerModel {
public:
    static constexpr int kNone = -1;
    static constexpr int kCaptionColumnLength = 50;  ///< OutName's column width in characters

    FieldDesignerModel(FieldStore& store, common::MessageSink& ui, int32_t appId);

    /// Loads the list; the first row (the file name) is selected.
    void Show();
    const archive::FieldList& Rows() const { return rows_; }
    int Selected() const { return selected_; }
    void Select(int row) { selected_ = row >= 0 && row < static_cast<int>(rows_.size()) ? row : kNone; }
    bool Modified() const { return modified_; }

    // ---- Columns and property visibility ---------------------------------
    std::string TypeText(int row) const;
    std::string LengthText(int row) const;    ///< empty unless text
    std::string RequiredText(int row) const;  ///< "是" or empty
    /// The first row's type, length and required controls are disabled.
    bool PropertiesEnabled(int row) const { return row > 0; }
    bool LengthVisible(int row) const;
    bool ModuleVisible(int row) const;     ///< text and memo only
    bool SymbologyVisible(int row) const;  ///< module is barcode

    // ---- Property changes of the selected row ----------------------------
    void SetType(int type);
    void SetLength(int length);  ///< text only; clamped to 1..255
    void SetRequired(bool required);
    void SetModule(int module);
    void SetSymbology(int symbology);

    // ---- List ------------------------------------------------------------
    /// Adds (or, with `insert` and a selection, inserts after it) a new text
    /// field of length 50; it becomes the selected row. Its index.
    int AddField(bool insert);
    /// False (with "此项不能重命名或删除。") for the first row.
    bool CanRename(int row);
    /// In-place rename; trimmed; an empty caption keeps the old one.
    bool Rename(int row, const std::string& caption);
    bool DeleteField(int row);

    // ---- Areas on the template image ---------------------------------------
    /// A rectangle drawn in image pixels, clamped to the image; smaller than
    /// 100 square pixels is ignored. Asks before replacing an area.
    bool DrawArea(int left, int top, int right, int bottom, int imageWidth, int imageHeight);
    /// Asks, then clears the selected field's area.
    bool DeleteArea();
    /// The template was turned: nothing else changes, but a turned image of
    /// other proportions may leave areas outside; they are clamped on save.

    // ---- Save and close ------------------------------------------------------
    /// Checks the captions (not empty, fit their column, GBK), writes the
    /// order and applies the list. Shows the success box only on success; on
    /// failure the edits and Modified() stay.
    bool Save(int imageWidth = 0, int imageHeight = 0);
    /// Closing: asks "是否保存所作的修改？" when modified; Yes saves.
    void Close();

private:
    archive::FieldRecord* Current();

    FieldStore& store_;
    common::MessageSink& ui_;
    int32_t appId_;
    archive::FieldList loaded_;       ///< as loaded
    std::vector<std::string> given_;  ///< inner names given while open: a deleted one is not given again
    archive::FieldList rows_;
    int selected_ = kNone;
    bool modified_ = false;
};

/// Maps between template-image pixels and view pixels, as the view draws
/// the image (centred when smaller than the view).
struct ViewMapping {
    int imageWidth = 0, imageHeight = 0;
    int scaleWidth = 0, scaleHeight = 0;  ///< the image as drawn
    int clientWidth = 0, clientHeight = 0;
    int scrollX = 0, scrollY = 0;

    int OffsetX() const { return clientWidth > scaleWidth ? (clientWidth - scaleWidth) / 2 : 0; }
    int OffsetY() const { return clientHeight > scaleHeight ? (clientHeight - scaleHeight) / 2 : 0; }
    int ToViewX(int x) const;
    int ToViewY(int y) const;
    int ToImageX(int vx) const;
    int ToImageY(int vy) const;
};

/// The pointer's cursor near the selected area's edges.
enum class AreaCursor { Cross, SizeHor, SizeVer, SizeNwSe, SizeNeSw };
/// `zoomPercent` sets the band: round(500 / zoom + 1) image pixels.
AreaCursor CursorAt(const archive::FieldRecord& area, int imageX, int imageY, double zoomPercent);

/// The designer's zoom steps: x1.5 up to 1000, /1.5 down to 1; unchanged at the ends.
double ZoomIn(double zoom);
double ZoomOut(double zoom);

}  // namespace docketeer::fields
