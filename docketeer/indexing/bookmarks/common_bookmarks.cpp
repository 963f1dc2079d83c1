/*
 * Holds the XML document of the common bookmarks and applies edits of its default captions.
 * Loading puts an empty built-in document in place of an absent or damaged file; for a damaged one
 * it also picks a spare name, and the next save renames the old file to it before writing. An edit
 * runs Show, SetLines, then Ok or Cancel: Ok checks and stores the captions, adds missing barcode
 * codes and saves, while Cancel goes back to the file. Both classes share one document, so other
 * changes made in it are saved or dropped along with the captions.
 */
#include "docketeer/indexing/bookmarks/common_bookmarks.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "docketeer/indexing/bookmarks/barcode_code.h"
#include "docketeer/store/database/program_paths.h"
#include "platform/codepage/codepage.h"

namespace docketeer::bookmarks {

namespace xml = platform::xml;

namespace {

constexpr const char* kFileName = "Bookmarks.xml";
constexpr const char* kBuiltIn =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BookMarks version=\"1.0\">\n</BookMarks>\n";

bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// A free name beside `path` for a damaged file: "Bookmarks.xml.damaged",
// then with a number.
std::string AsideName(const std::string& path) {
    std::string name = path + ".damaged";
    // If "Bookmarks.xml.damaged" exists, "Bookmarks.xml.damaged1" is tried next. The name is only
    // chosen here; nothing is renamed yet.
    for (int n = 1; Exists(name); ++n) name = path + ".damaged" + std::to_string(n);
    return name;
}

}  // namespace

std::string TrimCaption(const std::string& text) {
    size_t b = 0, e = text.size();
    // Taking the byte as unsigned keeps UTF-8 bytes from 0x80 up out of the blanks, so Chinese
    // text is not cut.
    auto blank = [](unsigned char c) { return c <= ' ' || c == 0x7F; };
    while (b < e && blank(text[b])) ++b;
    while (e > b && blank(text[e - 1])) --e;
    return text.substr(b, e - b);
}

std::string CheckGbk(const std::string& text) {
    try {
        platform::codepage::Utf8ToGbk(text);
        return {};
    } catch (const platform::codepage::CodePageError& e) {
        // Name the character at the offset the converter stopped at.
        size_t at = std::min(e.Offset(), text.size());
        size_t len = 1;
        unsigned char lead = at < text.size() ? text[at] : 0;
        // The lead byte gives the length of the UTF-8 character, so the message shows it whole:
        // 0xE4 starts one of three bytes. At the end of the text lead is 0 and substr yields an
        // empty string.
        if (lead >= 0xF0)
            len = 4;
        else if (lead >= 0xE0)
            len = 3;
        else if (lead >= 0xC0)
            len = 2;
        return "“" + text + "”中的字符“" + text.substr(at, len) + "”无法保存。";
    }
}

// The file name is appended without a separator, so appDir has to end in one.
CommonBookmarks::CommonBookmarks(std::string appDir) : appDir_(std::move(appDir)), filePath_(appDir_ + kFileName) {
    SetBuiltIn();
}

void CommonBookmarks::SetBuiltIn() { doc_ = xml::Document::Parse(kBuiltIn); }

std::string CommonBookmarks::FilePath() const { return filePath_; }

std::string CommonBookmarks::Load() {
    filePath_ = database::FindNoCase(appDir_, kFileName);
    asidePath_.clear();
    try {
        doc_ = xml::Document::Load(filePath_);
        // A document without a root is treated like malformed XML and takes the same way through
        // the catch below.
        if (!doc_.Root()) throw xml::XmlError(xml::XmlError::Kind::kMalformed, "没有根元素");
        return {};
    } catch (const xml::XmlError& e) {
        SetBuiltIn();
        // A missing file is a normal start: no message, and asidePath_ stays empty because there
        // is nothing to put aside.
        if (e.kind() == xml::XmlError::Kind::kMissing) return {};
        asidePath_ = AsideName(filePath_);
        return "常用书签文件“" + filePath_ + "”无法读取（" + e.what() + "），本次使用空文件；保存时原文件将改名为“" +
               asidePath_ + "”。";
    }
}

void CommonBookmarks::Save() {
    // The damaged file is moved away before the write. If that fails, the throw leaves asidePath_
    // set, so the next save tries again.
    if (!asidePath_.empty() && Exists(filePath_)) {
        if (std::rename(filePath_.c_str(), asidePath_.c_str()) != 0)
            throw xml::XmlError(xml::XmlError::Kind::kWrite, "无法将“" + filePath_ + "”改名为“" + asidePath_ +
                                                                 "”，书签未保存：" + std::strerror(errno));
    }
    asidePath_.clear();
    doc_.Save(filePath_);
}

void CommonBookmarks::Revert() {
    // While asidePath_ is set, the file on disk is the damaged one and reading it again is
    // pointless.
    if (asidePath_.empty() && Exists(filePath_)) {
        try {
            doc_ = xml::Document::Load(filePath_);
            if (doc_.Root()) return;
        } catch (const xml::XmlError&) {
        }
    }
    // Reached when nothing usable could be read: the document is emptied, so the abandoned edits
    // do not survive. A file without a root may just have replaced doc_, hence the test.
    if (!doc_.Root()) SetBuiltIn();
    doc_.Root().RemoveChildren();
}

xml::Element CommonBookmarks::Section(const char* name) const {
    xml::Element root = doc_.Root();
    return root ? root.FirstChild(name) : xml::Element();
}

xml::Element CommonBookmarks::EnsureSection(const char* name) {
    if (xml::Element s = Section(name)) return s;
    if (!doc_.Root()) SetBuiltIn();
    return doc_.Root().AppendChild(name);
}

std::vector<std::string> CommonBookmarks::DefaultCaptions() const {
    std::vector<std::string> captions;
    if (xml::Element d = Section(kDefault))
        for (const xml::Element& e : d.Children()) captions.push_back(e.Text());
    return captions;
}

void CommonBookmarks::StoreDefault(const std::vector<std::string>& lines) {
    xml::Element d = EnsureSection(kDefault);
    d.RemoveChildren();
    for (const std::string& line : lines) {
        std::string caption = TrimCaption(line);
        if (!caption.empty()) d.AppendChild("BookMark").SetText(caption);
    }
}

// Only adds entries: captions that already have a code keep it, and codes of captions no longer in
// use stay.
std::vector<std::string> CommonBookmarks::SyncBarcodeBookmarks() {
    std::vector<std::string> skipped;
    xml::Element codes = EnsureSection(kBarCode);
    std::vector<std::string> captions = DefaultCaptions();
    if (xml::Element folders = Section(kFolders))
        for (const xml::Element& entry : folders.Children())
            for (const xml::Element& e : entry.Children()) captions.push_back(e.Text());
    for (const std::string& caption : captions) {
        // Also covers repeats: a caption found under both the defaults and a folder gets one
        // entry.
        if (xml::FindChildByAttr(codes, "text", caption)) continue;
        // Tested first because BarcodeCodeOf would throw and end the run for the remaining
        // captions.
        if (!CheckGbk(caption).empty()) {
            skipped.push_back(caption);
            continue;
        }
        const std::string code = BarcodeCodeOf(caption);
        std::string candidate = code;
        // Different digests can give the same digits, as nibbles 0 and 10 both become "0". A taken
        // code gets 1, 2 and so on appended.
        for (int n = 1; xml::FindChildByAttr(codes, "code", candidate); ++n) candidate = code + std::to_string(n);
        xml::Element entry = codes.AppendChild("BookMark");
        entry.SetAttr("text", caption);
        entry.SetAttr("code", candidate);
    }
    return skipped;
}

EditBookmarksModel::EditBookmarksModel(CommonBookmarks& bookmarks) : bookmarks_(bookmarks) {}

void EditBookmarksModel::Show() {
    bookmarks_.EnsureSection(CommonBookmarks::kDefault);
    bookmarks_.EnsureSection(CommonBookmarks::kFolders);
    lines_ = bookmarks_.DefaultCaptions();
    modified_ = false;
}

void EditBookmarksModel::SetLines(std::vector<std::string> lines) {
    lines_ = std::move(lines);
    modified_ = true;
}

std::string EditBookmarksModel::Ok() {
    // All lines are checked before the document is touched, so a refused list changes nothing.
    for (const std::string& line : lines_)
        if (std::string problem = CheckGbk(line); !problem.empty()) return problem;
    std::vector<std::string> skipped;
    try {
        // Unchanged lines are not stored again, but the codes are still brought up to date and the
        // file written.
        if (modified_) bookmarks_.StoreDefault(lines_);
        skipped = bookmarks_.SyncBarcodeBookmarks();
        bookmarks_.Save();
    } catch (const std::exception& e) {
        // modified_ stays set here, so another Ok stores the lines once more.
        return e.what();
    }
    modified_ = false;
    notice_.clear();
    for (const std::string& caption : skipped) notice_ += "“" + caption + "”";
    if (!notice_.empty()) notice_ = "常用书签" + notice_ + "含有 GBK 无法表示的字符，未生成条码编码；其余书签已保存。";
    return {};
}

void EditBookmarksModel::Cancel() {
    bookmarks_.Revert();
    lines_ = bookmarks_.DefaultCaptions();
    modified_ = false;
}

}  // namespace docketeer::bookmarks
