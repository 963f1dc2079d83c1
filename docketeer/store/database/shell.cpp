/*
 * Adds up the file sizes of a folder tree, turns path lists into clipboard blocks and back, and
 * prepares what the folder and file dialogs need. CopyFilesToClipboard hands the block from
 * BuildFileList to the FileClipboard, and GetClipboardFiles runs the block it receives through
 * ParseFileList. Both turn exceptions into false, so their callers need no try block. No state is
 * kept between calls; everything travels in the arguments.
 */
#include "docketeer/store/database/shell.h"

#include <filesystem>

namespace docketeer::database {

namespace fs = std::filesystem;

uint64_t FolderSize(const std::string& folder) {
    uint64_t total = 0;
    std::error_code ec;
    // An error ends the walk and the sum so far is returned, so a folder that cannot be opened
    // gives 0. Errors of single entries go to ec2 and do not stop the loop.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& e = *it;
        std::string name = e.path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        std::error_code ec2;
        // A link to a folder could loop; only real folders are walked.
        if (e.is_directory(ec2) && !e.is_symlink(ec2)) {
            total += FolderSize(e.path().string() + "/");
        } else if (e.is_regular_file(ec2)) {
            // On failure file_size returns the largest uintmax_t, so n may be added only when ec2
            // is clear.
            uintmax_t n = e.file_size(ec2);
            if (!ec2) total += n;
        }
    }
    return total;
}

namespace {

// Lowest byte first on every host: 20 is stored as the bytes 20, 0, 0, 0. The vector must already
// reach to at + 4.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(b[at + i]) << (8 * i);
    return v;
}

// Each branch takes the shortest form that holds cp: U+6863 falls in the third and becomes E6 A1
// A3.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::vector<uint8_t> BuildFileList(const std::vector<std::string>& paths) {
    size_t size = kFileListHeaderSize + 1;
    // Each path takes its bytes plus a NUL, and the 1 above is the closing NUL. "/a" and "/bc"
    // give 21 + 3 + 4 = 28 bytes: the paths start at 20 and 23, and byte 27 ends the list. The
    // zero-filled block supplies the NULs, so only the text is copied. An empty path would read
    // back as the end of the list.
    for (const std::string& p : paths) size += p.size() + 1;
    std::vector<uint8_t> block(size, 0);
    Put32(block, 0, kFileListHeaderSize);  // pFiles; pt, fNC and fWide stay 0
    size_t at = kFileListHeaderSize;
    for (const std::string& p : paths) {
        std::copy(p.begin(), p.end(), block.begin() + static_cast<std::ptrdiff_t>(at));
        at += p.size() + 1;
    }
    return block;
}

std::optional<std::vector<std::string>> ParseFileList(const std::vector<uint8_t>& block) {
    if (block.size() < kFileListHeaderSize) return std::nullopt;
    uint32_t offset = Get32(block, 0);
    bool wide = Get32(block, 16) != 0;
    // The list may start after a longer header, but not inside the fixed one. An offset equal to
    // the block size passes and yields an empty list.
    if (offset < kFileListHeaderSize || offset > block.size()) return std::nullopt;
    std::vector<std::string> paths;
    size_t at = offset;
    const size_t unit = wide ? 2 : 1;
    while (at + unit <= block.size()) {
        std::string path;
        bool ended = false;
        while (at + unit <= block.size()) {
            uint32_t ch = wide ? (block[at] | (uint32_t(block[at + 1]) << 8)) : block[at];
            at += unit;
            if (ch == 0) {
                ended = true;
                break;
            }
            if (!wide) {
                path += static_cast<char>(ch);
                continue;
            }
            // A high surrogate is joined with the low one after it: D83D DE00 gives 0x10000 +
            // (0x3D << 10) + 0x200 = U+1F600. The second unit is consumed only when it really is a
            // low surrogate.
            if (ch >= 0xD800 && ch < 0xDC00 && at + 2 <= block.size()) {
                uint32_t lo = block[at] | (uint32_t(block[at + 1]) << 8);
                if (lo >= 0xDC00 && lo < 0xE000) {
                    at += 2;
                    ch = 0x10000 + ((ch - 0xD800) << 10) + (lo - 0xDC00);
                }
            }
            AppendUtf8(path, ch);
        }
        if (!ended) return std::nullopt;  // unterminated: not a file list
        if (path.empty()) break;          // the final NUL
        paths.push_back(std::move(path));
    }
    return paths;
}

bool CopyFilesToClipboard(FileClipboard& clipboard, const std::vector<std::string>& paths) {
    try {
        return clipboard.SetFileList(BuildFileList(paths));
    } catch (...) {
        return false;
    }
}

bool GetClipboardFiles(FileClipboard& clipboard, std::vector<std::string>& paths) {
    paths.clear();
    try {
        auto block = clipboard.FileList();
        if (!block) return false;
        auto parsed = ParseFileList(*block);
        if (!parsed) return false;
        paths = std::move(*parsed);
    } catch (...) {
        paths.clear();
        return false;
    }
    return !paths.empty();
}

bool BrowseForFolder(FolderPicker& picker, const std::string& title, const std::string& root, std::string& folder) {
    std::error_code ec;
    if (!folder.empty() && !fs::is_directory(folder, ec)) folder.clear();
    // The picker works on a copy, so a cancelled dialog cannot change the caller's folder beyond
    // the clearing above.
    std::string chosen = folder;
    if (!picker.Pick(title, root, chosen)) return false;
    folder = chosen;
    return true;
}

std::vector<FileFilter> ParseFileFilter(const std::string& filter) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t bar; (bar = filter.find('|', start)) != std::string::npos; start = bar + 1)
        parts.push_back(filter.substr(start, bar - start));
    parts.push_back(filter.substr(start));
    std::vector<FileFilter> out;
    // Parts are taken in pairs, text then patterns; a last text without a partner is left out.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        FileFilter f{parts[i], {}};
        size_t from = 0;
        const std::string& list = parts[i + 1];
        // The end of the list counts as a final semicolon. For "*.a;*.b" from runs 0, 4, 8 and
        // stops past the size of 7; empty pieces are skipped.
        for (size_t semi; from <= list.size(); from = semi + 1) {
            semi = list.find(';', from);
            if (semi == std::string::npos) semi = list.size();
            std::string p = list.substr(from, semi - from);
            if (!p.empty()) f.patterns.push_back(p);
        }
        if (!f.patterns.empty()) out.push_back(std::move(f));
    }
    return out;
}

}  // namespace docketeer::database
