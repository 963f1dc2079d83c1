/*
 * Builds the status bar strings from plain numbers and paths, keeping no state and touching no
 * widget or file. Counts share one formatter, and the text for a single page includes the
 * formatted size when the caller supplies one.
 */
#include "docketeer/workspace/mainwindow/status_texts.h"

#include <cctype>
#include <cstdio>

namespace docketeer::workspace::mainwindow {

namespace {
std::string Count(const char* unit, int n) {
    std::string text = " ";
    text += std::to_string(n);
    text += ' ';
    text += unit;
    return text;
}
}  // namespace

std::string FolderCountText(int folders) { return Count("个文件夹", folders); }
std::string FileCountText(int files) { return Count("个文件", files); }
std::string PageCountText(int pages) { return Count("个页面", pages); }

// Levels 1 and 2 ignore `pageCount`, and level 3 ignores `childCount`.
std::optional<std::string> NodeCountText(int nodeLevel, int childCount, int pageCount) {
    switch (nodeLevel) {
        case 1:
            return FolderCountText(childCount);
        case 2:
            return FileCountText(childCount);
        case 3:
            return PageCountText(pageCount);
        default:
            return std::nullopt;
    }
}

std::string PageSizeText(uint64_t bytes) {
    char buf[64];
    // 1023 gives "1023" and 1536 gives "1.5K".
    if (bytes < 1024)
        std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(bytes));
    else if (bytes < 1048576)
        std::snprintf(buf, sizeof buf, "%.1fK", static_cast<double>(bytes) / 1024);
    else
        std::snprintf(buf, sizeof buf, "%.1fM", static_cast<double>(bytes) / 1048576);
    return buf;
}

std::string PageDetailsText(const std::string& caption, const std::string& pagePath, std::optional<uint64_t> fileSize) {
    std::string ext;
    size_t slash = pagePath.find_last_of('/');
    size_t dot = pagePath.find_last_of('.');
    // The dot must come after the last slash, so "/a.b/page" has no extension.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) ext = pagePath.substr(dot);
    // Only a real extension is shown bare and in upper case.
    if (ext.size() > 1) {
        ext.erase(0, 1);
        // The cast to unsigned char is needed because toupper is undefined for negative values
        // other than EOF, which bytes of UTF-8 text can be.
        for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    std::string text = caption + " | 页面类型：" + ext + " ";
    if (fileSize) text += "| 页面大小：" + PageSizeText(*fileSize) + " 字节";
    return text;
}

std::string SelectedPagesText(int selected) { return "选定" + std::to_string(selected) + "个页面"; }

}  // namespace docketeer::workspace::mainwindow
