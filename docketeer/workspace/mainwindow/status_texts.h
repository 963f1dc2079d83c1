// Texts of the main window's status bar.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace docketeer::workspace::mainwindow {

std::string FolderCountText(int folders);  // " %d 个文件夹"
std::string FileCountText(int files);      // " %d 个文件"
std::string PageCountText(int pages);      // " %d 个页面"

/// Panel 0 after a tree selection: a type counts its folders, a folder its
/// files, a file the pages in the list; the root (and no node) leaves the
/// panel as it was.
std::optional<std::string> NodeCountText(int nodeLevel, int childCount, int pageCount);

/// A page file's size: bytes below 1024, else "%.1fK", from 1 MiB "%.1fM".
std::string PageSizeText(uint64_t bytes);

/// Panel 1 for exactly one selected page: caption, upper-case extension
/// and, when the file was found, its size.
std::string PageDetailsText(const std::string& caption, const std::string& pagePath, std::optional<uint64_t> fileSize);

/// Panel 1 for several selected pages.
std::string SelectedPagesText(int selected);  // "选定%d个页面"

}  // namespace docketeer::workspace::mainwindow
