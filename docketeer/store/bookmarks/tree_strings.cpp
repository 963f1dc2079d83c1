/*
 * Moves bookmarks between file bytes, a flat list of UTF-8 lines and a tree. Loading reads the
 * whole file, decodes it and splits it into lines, from which the tree is built as a separate
 * step. Saving goes the other way, from tree to lines to bytes, and looks at the file already on
 * disk before replacing it. The line list is the shared state, and its order carries meaning: even
 * indexes hold titles, odd ones targets.
 */
#include "docketeer/store/bookmarks/tree_strings.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "docketeer/store/bookmarks/line_breaks.h"
#include "docketeer/store/bookmarks/unmarked_text.h"
#include "platform/codepage/codepage.h"

namespace docketeer::bookmarks {

using platform::codepage::Encoding;

void TMyTntTreeStrings::AssignTree(const BookmarkTree& tree) {
    lines_.clear();
    for (const BookmarkNode* node : tree.InTreeOrder()) {
        lines_.push_back(std::string(node->Level(), '\t') + node->Title());
        // Pushed even when empty, since a missing line would shift each later title into a
        // target's place.
        lines_.push_back(node->Target());
    }
}

std::string_view TMyTntTreeStrings::StripIndent(std::string_view line, int& level) {
    size_t n = 0;
    while (n < line.size() && (line[n] == '\t' || line[n] == ' ')) ++n;
    // The cap keeps the cast within int and leaves room for the `prevLevel + 1` comparison in
    // BuildTree.
    level = static_cast<int>(std::min<size_t>(n, 1u << 30));
    return line.substr(n);
}

// Places each pair relative to the last node kept, using only `prev` and its level. With indents
// 0, 2, 1 the second pair is dropped and the third becomes a child of the first.
void TMyTntTreeStrings::BuildTree(BookmarkTree& tree, std::vector<std::string>* targets) const {
    tree.Clear();
    BookmarkNode* prev = nullptr;
    int prevLevel = -1;
    // Written as `i + 1 < size` because `size - 1` would wrap around on an empty list.
    for (size_t i = 0; i + 1 < lines_.size(); i += 2) {
        int level = 0;
        std::string_view title = StripIndent(lines_[i], level);
        BookmarkNode* parent = nullptr;
        int newLevel = 0;
        if (!prev) {
            newLevel = 0;
        } else if (level == prevLevel) {
            parent = prev->Parent();
            newLevel = prevLevel;
        } else if (level == prevLevel + 1) {
            parent = prev;
            newLevel = level;
        } else if (level < prevLevel) {
            // Sibling of the nearest ancestor at that level.
            BookmarkNode* a = prev->Parent();
            // `a` is not null here: a level below `prevLevel` means `prev` is at level 1 or
            // deeper. Going from level 3 to 1, `a` climbs from level 2 to level 1, and its parent
            // takes the new node.
            int aLevel = prevLevel - 1;
            while (aLevel > level) {
                a = a->Parent();
                --aLevel;
            }
            parent = a->Parent();
            newLevel = level;
        } else {
            // `prev` and `prevLevel` stay as they were, so the next pair is measured against the
            // last node kept.
            continue;  // more than one level deeper: the pair is dropped
        }
        prev = tree.Append(parent, title, lines_[i + 1]);
        prevLevel = newLevel;
        if (targets && prev->HasTarget()) targets->push_back(prev->Target());
    }
}

void TMyTntTreeStrings::SetFileBytes(std::string_view bytes) {
    Encoding encoding = Encoding::Gbk;
    guessed_ = false;
    if (bytes.starts_with("\xFF\xFE")) {
        encoding = Encoding::Utf16LE;
        bytes.remove_prefix(2);
    } else if (bytes.starts_with("\xFE\xFF")) {
        encoding = Encoding::Utf16BE;
        bytes.remove_prefix(2);
    } else if (bytes.starts_with("\xEF\xBB\xBF")) {
        encoding = Encoding::Utf8;
        bytes.remove_prefix(3);
    } else {
        const UnmarkedReading reading = ReadingOfUnmarked(bytes);
        encoding = reading.encoding;
        guessed_ = reading.guessed;
    }
    std::string text;
    try {
        // The strict attempt comes first because its failure is what sets `damaged_`; the second
        // pass replaces what is invalid.
        text = platform::codepage::Convert(bytes, encoding, Encoding::Utf8);
        damaged_ = false;
    } catch (const platform::codepage::CodePageError&) {
        damaged_ = true;
        text = platform::codepage::Convert(bytes, encoding, Encoding::Utf8, platform::codepage::OnInvalid::Replace);
    }
    // Cut after decoding, as UTF-16 holds zero bytes inside ordinary ASCII characters. Without a
    // NUL, `find` gives npos and the size wins.
    text.resize(std::min(text.find('\0'), text.size()));

    lines_.clear();
    size_t start = 0;
    for (size_t i = 0; i < text.size();) {
        size_t breakLen = LineBreakAt(text, i);
        if (breakLen == 0) {
            ++i;
            continue;
        }
        lines_.push_back(text.substr(start, i - start));
        i += breakLen;
        start = i;
    }
    // Keeps a last line that has no break; text ending in a break adds no empty line.
    if (start < text.size()) lines_.push_back(text.substr(start));
}

std::string TMyTntTreeStrings::FileBytes() const {
    std::string text;
    for (const std::string& line : lines_) {
        text += line;
        text += "\r\n";
    }
    try {
        return "\xFF\xFE" + platform::codepage::Convert(text, Encoding::Utf8, Encoding::Utf16LE);
    } catch (const platform::codepage::CodePageError& e) {
        throw BookmarkFileError(std::string("书签文字无法保存：") + e.what());
    }
}

namespace {

std::string ReadFileBytes(const std::filesystem::path& path) {
    auto fail = [&](int err) { return BookmarkFileError(ReadErrorText(path, std::strerror(err))); };
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) throw fail(errno);
    std::string bytes;
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) bytes.append(buf, n);
    // `fread` returns 0 both at the end and on an error, so only `ferror` tells a short read from
    // a complete one.
    if (std::ferror(f.get())) throw fail(errno ? errno : EIO);
    return bytes;
}

}  // namespace

void TMyTntTreeStrings::LoadFromFile(const std::filesystem::path& path) { SetFileBytes(ReadFileBytes(path)); }

void TMyTntTreeStrings::SaveToFile(const std::filesystem::path& path, const FileSteps& steps) const {
    // Encoded before the disk is touched, so a line that cannot be encoded throws with nothing
    // written. A failed copy of the original likewise throws before the replacement.
    const std::string bytes = FileBytes();
    KeepUncertainOriginal(path, steps);
    std::string error = ReplaceFileContent(path, bytes, steps);
    if (!error.empty()) throw BookmarkFileError(error);
}

void KeepUncertainOriginal(const std::filesystem::path& path, const FileSteps& steps) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return;
    std::string original;
    try {
        original = ReadFileBytes(path);
    } catch (const BookmarkFileError&) {
        return;  // unreadable: the write that follows reports the folder's state
    }
    // Judged from the bytes on disk now, not from the flags of the object being saved, whose lines
    // may come from a tree or another file.
    TMyTntTreeStrings old;
    old.SetFileBytes(original);
    if (old.Uncertain()) KeepOriginal(path, original, steps);
}

void KeepOriginal(const std::filesystem::path& path, std::string_view original, const FileSteps& steps) {
    std::error_code ec;
    std::filesystem::path keep = path;
    keep += ".orig";
    for (int n = 2; std::filesystem::exists(keep, ec) && n < 1000; ++n) {
        // Kept already by an earlier rewrite that did not happen.
        try {
            if (ReadFileBytes(keep) == original) return;
        } catch (const BookmarkFileError&) {
        }
        // Restarts from `path` so that suffixes don't pile up: after ".orig" comes ".orig2". A
        // copy that cannot be read counts as taken.
        keep = path;
        keep += ".orig" + std::to_string(n);
    }
    std::string error = ReplaceFileContent(keep, original, steps);
    if (!error.empty()) throw BookmarkFileError(error);
}

}  // namespace docketeer::bookmarks
