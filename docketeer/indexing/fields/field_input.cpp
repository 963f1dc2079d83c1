/*
 * Holds the index values of one shown file while the operator edits them. Refresh loads the field
 * list and the values, SetValue changes one cell and marks the set as pending, and SavePending
 * checks and writes the whole set. Both lists share row numbers, with row 0 the read-only file
 * name. Refresh drops unsaved edits, so SavePending has to run before the panel moves to another
 * node.
 */
#include "docketeer/indexing/fields/field_input.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace docketeer::fields {

bool AcceptsKey(int32_t type, char32_t key) {
    if (type != archive::kFieldInteger && type != archive::kFieldReal) return true;
    if ((key >= U'0' && key <= U'9') || key == U'+' || key == U'-') return true;
    return type == archive::kFieldReal && key == U'.';
}

std::string FilterPasted(int32_t type, const std::string& utf8, bool& refused) {
    refused = false;
    if (type != archive::kFieldInteger && type != archive::kFieldReal) return utf8;
    std::string out;
    // Works byte by byte: of a non-ASCII character the lead byte sets the flag and the
    // continuation bytes are dropped silently. "-3.5元x" gives "-3.5" with refused set.
    for (unsigned char c : utf8) {
        if (c < 0x80 && AcceptsKey(type, c))
            out += static_cast<char>(c);
        else if ((c & 0xC0) != 0x80)
            refused = true;
    }
    return out;
}

BarcodeFlags BarcodeFlagsOf(const archive::FieldList& fields, bool haveReader) {
    BarcodeFlags f;
    if (!haveReader) return f;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].RecogModule != 1) continue;
        f.hasBarcodeField = true;
        // Row 0 is the file name, so a barcode there leaves this flag off.
        if (i > 0) f.barcodeFieldNotFirst = true;
        if (fields[i].IsRequired == 1) f.barcodeFieldRequired = true;
    }
    return f;
}

std::string CheckValue(const archive::FieldRecord& field, const std::string& value) {
    if (value.empty()) return {};
    if (field.FieldType == archive::kFieldInteger || field.FieldType == archive::kFieldReal) {
        errno = 0;
        char* end = nullptr;
        if (field.FieldType == archive::kFieldInteger) {
            long long v = std::strtoll(value.c_str(), &end, 10);
            // Trailing text, as in "12x", or a lone sign leaves *end non-zero; errno catches what
            // overflows long long, and the bounds hold the value to 32 bits.
            if (*end || errno || v < -2147483648LL || v > 2147483647LL)
                return "“" + field.OutName + "”须为整数：" + value;
        } else {
            double v = std::strtod(value.c_str(), &end);
            if (*end || errno || !std::isfinite(v)) return "“" + field.OutName + "”须为数字：" + value;
        }
    }
    if (field.FieldType == archive::kFieldText && field.FieldLength > 0) {
        int chars = 0;
        // Counts UTF-8 characters, not bytes, by skipping continuation bytes: "金额" is 2, not 6.
        for (unsigned char c : value)
            if ((c & 0xC0) != 0x80) ++chars;
        if (chars > field.FieldLength)
            return "“" + field.OutName + "”最多" + std::to_string(field.FieldLength) + "个字符。";
    }
    return {};
}

FieldInputModel::FieldInputModel(IndexStore& store, common::MessageSink& ui, bool haveBarcodeReader)
    : store_(store), ui_(ui), haveBarcodeReader_(haveBarcodeReader) {}

void FieldInputModel::Refresh(int32_t typeId, int32_t folderId, int32_t fileId, bool isFile) {
    // ForceReload sets appId_ to -1, so the next type id differs and the definitions load even for
    // the same type.
    if (typeId != appId_) {
        appId_ = typeId;
        fields_.clear();
        flags_ = {};
        if (typeId != 0) {
            store_.LoadFieldDefs(typeId, fields_);
            flags_ = BarcodeFlagsOf(fields_, haveBarcodeReader_);
        }
    }
    values_.clear();
    folderId_ = folderId;
    fileId_ = fileId;
    isFile_ = isFile && typeId != 0;
    if (isFile_) store_.ReadIndexValues(fields_, values_, typeId, folderId, fileId);
    pending_ = false;
}

int FieldInputModel::MaxLength(int row) const {
    if (row < 0 || row >= static_cast<int>(fields_.size())) return 0;
    return fields_[row].FieldType == archive::kFieldText ? fields_[row].FieldLength : 0;
}

void FieldInputModel::SetValue(int row, const std::string& value) {
    if (!Editable(row) || values_[row] == value) return;
    values_[row] = value;
    pending_ = true;
}

bool FieldInputModel::SavePending() {
    if (!pending_) return true;
    if (!isFile_ || !store_.FileExists(appId_, folderId_, fileId_)) {
        pending_ = false;  // the file is gone: its values go with it
        return false;
    }
    // The whole set is checked before the write; the first misfit returns with pending_ still set,
    // so the edits can be corrected.
    for (size_t i = 1; i < fields_.size() && i < values_.size(); ++i)
        if (std::string problem = CheckValue(fields_[i], values_[i]); !problem.empty()) {
            ui_.Error(problem);
            return false;
        }
    const bool ok = store_.WriteIndexValues(fields_, values_, appId_, folderId_, fileId_);
    if (!ok) ui_.Error("保存失败！");
    pending_ = false;
    return ok;
}

}  // namespace docketeer::fields
