/*
 * Recognises work files by their bare names alone, without looking at the disk. The patterns share
 * Numbered, which checks a fixed head, a run of digits and a fixed tail.
 */
#include "docketeer/store/capture/work_names.h"

#include <algorithm>

#include "platform/fs/atomic_write.h"

namespace docketeer::capture {

namespace {

// ASCII digits only; an empty text is not a number.
bool Digits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// "head" + digits (at least `minDigits`) + "tail".
bool Numbered(const std::string& name, const std::string& head, const std::string& tail, size_t minDigits) {
    // The length test comes first so that head and tail cannot overlap and the length passed to
    // substr cannot wrap. With no digits required "tmppdf.pdf" passes, while "thumb.bmp" is one
    // character short.
    if (name.size() < head.size() + tail.size() + minDigits || name.rfind(head, 0) != 0 || !EndsWith(name, tail))
        return false;
    const std::string middle = name.substr(head.size(), name.size() - head.size() - tail.size());
    return middle.empty() ? minDigits == 0 : Digits(middle);
}

}  // namespace

bool IsScannedPageName(const std::string& name) {
    for (const char* ext : {".tif", ".jpg"}) {
        // The head is empty, so "12.tif" matches and "tmptif.tif" does not.
        if (Numbered(name, "", ext, 1)) return true;
        if (name.rfind("未存入-", 0) == 0 && EndsWith(name, ext)) return true;
    }
    return false;
}

bool IsWorkThumbnailName(const std::string& name) { return Numbered(name, "thumb", ".bmp", 1); }

bool IsWorkFileName(const std::string& name) {
    return IsScannedPageName(name) || IsWorkThumbnailName(name) || platform::fs::IsPendingName(name) ||
           Numbered(name, "tmppdf", ".pdf", 0) || name == "tmptif.tif";
}

}  // namespace docketeer::capture
