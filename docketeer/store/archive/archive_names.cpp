#include "docketeer/store/archive/archive_names.h"

#include <cstring>

#include "docketeer/store/archive/field_record.h"

namespace docketeer::archive {

bool IsValidArchiveName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char c : name)
        if (c < 32 || c == 127 || std::strchr(kForbiddenNameChars, c)) return false;
    return true;
}

std::string UsableArchiveName(const std::string& name) {
    std::string n = name;
    while (!n.empty() && n.back() == ' ') n.pop_back();
    return IsValidArchiveName(n) ? n : kIllegalNameText;
}

std::string FieldColumnType(const FieldRecord& f) {
    switch (f.FieldType) {
        case kFieldText: return "char(" + std::to_string(f.FieldLength) + ")";
        case kFieldInteger: return "int";
        case kFieldReal: return "double";
        default: return "memo";
    }
}

}  // namespace docketeer::archive
