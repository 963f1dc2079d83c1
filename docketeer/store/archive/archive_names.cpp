/*
 * Checks names that become directories and gives the SQL type of a field's column.
 * IsValidArchiveName is the strict test for names about to be given, while IsOwnDirName and
 * IsBelowRoot judge names already stored, asking just that each one stays a directory inside its
 * parent.
 */
#include "docketeer/store/archive/archive_names.h"

#include <cstring>

#include "docketeer/store/archive/field_record.h"

namespace docketeer::archive {

bool IsValidArchiveName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    // Read as unsigned, so the bytes of a Chinese name, all above 127, are not taken for negative
    // values below 32.
    for (unsigned char c : name)
        if (c < 32 || c == 127 || std::strchr(kForbiddenNameChars, c)) return false;
    return true;
}

std::string UsableArchiveName(const std::string& name) {
    std::string n = name;
    while (!n.empty() && n.back() == ' ') n.pop_back();
    return IsValidArchiveName(n) ? n : kIllegalNameText;
}

bool IsOwnDirName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

bool IsBelowRoot(const std::string& root, const std::string& dir) {
    if (root.empty() || dir.size() <= root.size() || dir.compare(0, root.size(), root) != 0) return false;
    std::string rel = dir.substr(root.size());
    if (!rel.empty() && rel.back() == '/') rel.pop_back();
    if (rel.empty()) return false;
    size_t pos = 0;
    // Walks the parts between slashes: below "/a/", the path "/a/x/../y" is refused at its second
    // part, and "/a/x/y/" passes.
    for (;;) {
        const size_t slash = rel.find('/', pos);
        const std::string part = rel.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string::npos) return true;
        pos = slash + 1;
    }
}

std::string FieldColumnType(const FieldRecord& f) {
    switch (f.FieldType) {
        case kFieldText:
            return "char(" + std::to_string(f.FieldLength) + ")";
        case kFieldInteger:
            return "int";
        case kFieldReal:
            return "double";
        default:
            return "memo";
    }
}

}  // namespace docketeer::archive
