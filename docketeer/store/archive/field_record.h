// One index-field definition of a file type: a row of FIELDDEFINE.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace docketeer::archive {

/// Field types, also the values of FieldRecord::FieldType.
enum FieldTypeValue : int32_t { kFieldText = 0, kFieldInteger = 1, kFieldReal = 2, kFieldMemo = 3 };

/// Inner name of the file-name pseudo-field; its value lives in IMAGENAME.
inline constexpr const char* kFileNameField = "ImageName";

struct FieldRecord {
    int32_t AppId = 0;
    std::string InName;
    std::string OutName;
    int32_t FieldType = kFieldText;
    int32_t FieldLength = 0;
    int32_t IsRequired = 0;
    int32_t FieldOrder = 0;
    int32_t RecogModule = 0;  // 0 typed by hand, 1 read from a barcode
    int32_t RecogType = 0;    // 0 any, 1 Code 128, 2 Code 39
    int32_t FLeft = 0;
    int32_t FTop = 0;
    int32_t FRight = 0;
    int32_t FBottom = 0;

    bool IsFileName() const { return InName == kFileNameField; }
    /// The recognition area is in use when right or bottom is not 0.
    bool HasArea() const { return FRight != 0 || FBottom != 0; }
};

/// The definitions of one type, in field order.
using FieldList = std::vector<FieldRecord>;

/// The column type of a field in the type's INFO table.
std::string FieldColumnType(const FieldRecord& f);

}  // namespace docketeer::archive
