/*
 * Builds, recognises and orders the names of page files. The naming and the ordering depend on
 * each other: the names made for copied-in pages fall into place only because ComparePageNames
 * skips dashes and weighs "." below digits and digits below letters. Renumbering names end in a
 * page extension again, so that the page tests still accept them. Case is folded for ASCII letters
 * only, which leaves the bytes of UTF-8 names alone and keeps every length.
 */
#include "docketeer/store/pages/page_names.h"

#include <sys/random.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <random>

namespace docketeer::pages {

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Sort weight of one byte: "." < other signs < digits < letters < non-ASCII.
int Weight(unsigned char c) {
    // Each class has a band 0x100 wide, so no byte can reach into the next one. Capitals get the
    // weight of their small letters.
    if (c == '.') return 0;
    if (c >= '0' && c <= '9') return 0x200 + c;
    if (c >= 'a' && c <= 'z') return 0x300 + c;
    if (c >= 'A' && c <= 'Z') return 0x300 + (c - 'A' + 'a');
    if (c >= 0x80) return 0x400 + c;
    return 0x100 + c;
}

}  // namespace

std::string PageFileName(const std::string& prefix, int number) {
    // "Z" weighs more than any digit, so such a name sorts behind the numbered pages of its
    // prefix.
    if (number < 0) return prefix + "Z";
    char buf[16];
    // Number 7 gives "0000007". The equal width lets a comparison byte by byte follow the numbers.
    std::snprintf(buf, sizeof buf, "%7.7d", number);
    return prefix + buf;
}

int ComparePageNames(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    for (;;) {
        while (i < a.size() && a[i] == '-') ++i;
        while (j < b.size() && b[j] == '-') ++j;
        // A name that ends first, dashes aside, sorts first.
        if (i == a.size() || j == b.size()) {
            if (i != a.size()) return 1;
            if (j != b.size()) return -1;
            break;
        }
        int wa = Weight(static_cast<unsigned char>(a[i])), wb = Weight(static_cast<unsigned char>(b[j]));
        if (wa != wb) return wa < wb ? -1 : 1;
        ++i;
        ++j;
    }
    // Names that differ only in dashes or case are told apart by their bytes, so 0 means identical
    // names and the order is the same on every run.
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::string_view Extension(std::string_view path) {
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder: "/v1.2/page" has no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
    return path.substr(dot);
}

std::string LowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = Lower(c);
    return out;
}

std::string PageExtensionFor(int bitsPerPixel) { return bitsPerPixel < 8 ? ".tif" : ".jpg"; }

bool IsPageExtension(std::string_view ext) {
    std::string e = LowerAscii(ext);
    return e == ".tif" || e == ".jpg" || e == ".bmp";
}

bool IsPageFileName(std::string_view name, const std::string& prefix) {
    // Asking for four bytes beyond the prefix keeps prefix and extension from overlapping. What
    // stands between them is not checked.
    if (name.size() < prefix.size() + 4) return false;
    if (LowerAscii(name.substr(0, prefix.size())) != LowerAscii(prefix)) return false;
    return IsPageExtension(name.substr(name.size() - 4));
}

std::string CopyInName(const std::string& prefix, int before, int counter, std::string_view ext) {
    // Prefix "P", before 8 and counter 2 give "P0000007-00002.tif". Against "P0000007.tif" the
    // dash is skipped and "0" outweighs ".", so the copy sorts after page 7 and before page 8.
    // Without a page to go before, the "Z" form puts it at the end.
    std::string base = before > 0 ? PageFileName(prefix, before - 1) + "-" : PageFileName(prefix, -1);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%5.5d", counter);
    return base + buf + LowerAscii(ext);
}

std::string RenumberTempName(const std::string& currentName, const std::string& guidText) {
    std::string_view name = currentName;
    // The extension is repeated behind the GUID: "P0000007.tif" becomes "P0000007.tif{...}.tif".
    return currentName + guidText + LowerAscii(name.substr(name.size() >= 4 ? name.size() - 4 : 0));
}

bool IsRenumberTempName(std::string_view name) {
    constexpr size_t kGuid = 38;  // "{8-4-4-4-12}"
    if (name.size() < kGuid + 4) return false;
    // The GUID is looked for just before the last four bytes; whether those are a page extension
    // is left to the caller.
    std::string_view g = name.substr(name.size() - 4 - kGuid, kGuid);
    for (size_t i = 0; i < kGuid; ++i) {
        char c = g[i];
        bool ok = (i == 0)                                    ? c == '{'
                  : (i == kGuid - 1)                          ? c == '}'
                  : (i == 9 || i == 14 || i == 19 || i == 24) ? c == '-'
                                                              : std::isxdigit(static_cast<unsigned char>(c)) != 0;
        if (!ok) return false;
    }
    return true;
}

std::string NewGuidText() {
    unsigned char b[16];
    // A failed or short read is replaced whole by bytes from random_device.
    if (getrandom(b, sizeof b, 0) != static_cast<ssize_t>(sizeof b)) {
        std::random_device rd;
        for (unsigned char& x : b) x = static_cast<unsigned char>(rd());
    }
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
    // The top two bits become 10, the variant mark, so this group begins with 8, 9, A or B.
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    // The text takes 38 characters and the closing NUL.
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[0], b[1],
                  b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return buf;
}

std::string ReplaceRootNoCase(const std::string& path, const std::string& root, const std::string& by) {
    if (root.empty()) return path;
    // Lowering keeps the length, so an offset found in the lowered copy holds in the original. The
    // first match counts, wherever in the path it lies.
    size_t at = LowerAscii(path).find(LowerAscii(root));
    if (at == std::string::npos) return path;
    return path.substr(0, at) + by + path.substr(at + root.size());
}

std::string ThumbnailPath(const std::string& pagePath, const std::string& imagesRoot, const std::string& thumbRoot) {
    std::string p = pagePath;
    std::string_view ext = Extension(p);
    // The extension is a view into p and must not be read once p has been assigned. With roots
    // "/a/img/" and "/a/thumb/", "/a/img/0001/p.tif" becomes "/a/thumb/0001/p.bmp".
    if (ext.size() == 4) p = p.substr(0, p.size() - 4) + ".bmp";
    return ReplaceRootNoCase(p, imagesRoot, thumbRoot);
}

std::string DirectoryOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    // The slash stays on the directory, so DirectoryOf and FileNameOf joined give the path again.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FileNameOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace docketeer::pages
