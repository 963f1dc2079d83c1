// The rules of the index entry panel: one row per index field of the shown
// file's type, the key filter by field type, the barcode-field flags the
// capture pipeline reads, and saving pending values.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "docketeer/store/archive/field_record.h"
#include "docketeer/store/common/message_sink.h"

namespace docketeer::fields {

/// Integer fields take "0".."9", "+" and "-"; real fields also "."; text and
/// memo take everything. Anything refused (Backspace included) beeps.
bool AcceptsKey(int32_t fieldType, char32_t key);
/// Pasted text goes through the same filter: the accepted characters, and
/// whether any was refused (one beep).
std::string FilterPasted(int32_t fieldType, const std::string& utf8, bool& refused);

/// What the capture pipeline reads about the shown type's barcode fields.
struct BarcodeFlags {
    bool hasBarcodeField = false;
    bool barcodeFieldNotFirst = false;
    bool barcodeFieldRequired = false;
};
/// Only with a barcode reader: flags from the fields read from barcodes.
BarcodeFlags BarcodeFlagsOf(const archive::FieldList& fields, bool haveBarcodeReader);

/// The archive behind the panel.
class IndexStore {
public:
    virtual ~IndexStore() = default;
    virtual void LoadFieldDefs(int32_t typeId, archive::FieldList& list) = 0;  ///< with the file-name row
    virtual void ReadIndexValues(const archive::FieldList& fields, std::vector<std::string>& values, int32_t typeId,
                                 int32_t folderId, int32_t fileId) = 0;
    virtual bool WriteIndexValues(const archive::FieldList& fields, const std::vector<std::string>& values,
                                  int32_t typeId, int32_t folderId, int32_t fileId) = 0;
    /// The file still exists (a pending value never reaches a file deleted meanwhile).
    virtual bool FileExists(int32_t typeId, int32_t folderId, int32_t fileId) = 0;
};

class FieldInputModel {
public:
    FieldInputModel(IndexStore& store, common::MessageSink& ui, bool haveBarcodeReader);

    /// Shows the node: reloads the definitions when the type changed (or a
    /// reload was forced), then the file's values; a non-file shows nothing.
    void Refresh(int32_t typeId, int32_t folderId, int32_t fileId, bool isFile);
    /// The designer closed: the next refresh reloads the definitions.
    void ForceReload() { appId_ = -1; }

    const archive::FieldList& Fields() const { return fields_; }
    const std::vector<std::string>& Values() const { return values_; }
    const BarcodeFlags& Flags() const { return flags_; }
    /// Row 0 (the file name) is read-only.
    bool Editable(int row) const { return row > 0 && row < static_cast<int>(values_.size()); }
    /// Characters a text field's cell takes; 0 for no limit.
    int MaxLength(int row) const;

    /// The operator changed a value.
    void SetValue(int row, const std::string& value);
    bool Pending() const { return pending_; }

    /// Saves when values are pending. A value that does not fit its field is
    /// refused with a message naming the field, and the values stay pending;
    /// a failed write says "保存失败！". False when something was refused or failed.
    bool SavePending();

private:
    IndexStore& store_;
    common::MessageSink& ui_;
    bool haveBarcodeReader_;
    int32_t appId_ = -1;
    int32_t folderId_ = 0, fileId_ = 0;
    bool isFile_ = false;
    archive::FieldList fields_;
    std::vector<std::string> values_;
    BarcodeFlags flags_;
    bool pending_ = false;
};

/// Empty when `value` fits `field`, else the reason for the operator.
std::string CheckValue(const archive::FieldRecord& field, const std::string& value);

}  // namespace docketeer::fields
