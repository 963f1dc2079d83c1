// A PdfApi that records every call as a line of text and keeps a stand-in
// file on disk: each closed page adds the bytes of its images (and 100 for
// the page itself), so size checks see a file that grows like a real one.
#pragma once

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "docketeer/indexing/pdf/pdf_api.h"
#include "platform/codepage/codepage.h"

namespace docketeer::indexing::testing {

class RecordingPdfApi : public pdf::PdfApi {
public:
    static constexpr int kPageOverhead = 100;

    std::vector<std::string> calls;
    /// Paths whose OpenPDF fails; images whose AddImagePDF fails as unreadable.
    std::set<std::string> failOpen, failImage;
    /// ClosePagePDF fails from this closed-page count on (-1: never).
    int failClosePageAfter = -1;
    /// The system's error of a failed open or write.
    int failErrno = ENOSPC;

    pdf::PdfHandle OpenPDF(const std::string& path) override {
        calls.push_back("Open " + path);
        if (failOpen.count(path)) return Failed(failErrno), 0;
        std::ofstream(path, std::ios::binary | std::ios::trunc);
        const pdf::PdfHandle h = next_++;
        docs_[h] = Doc{path, 0};
        return h;
    }
    bool BeginPagePDF(pdf::PdfHandle h) override { return Log(h, "BeginPage"); }
    bool BeginPagePDFEx(pdf::PdfHandle h, int w, int hh) override {
        return Log(h, "BeginPageEx " + std::to_string(w) + " " + std::to_string(hh));
    }
    bool AddImagePDF(pdf::PdfHandle h, const std::string& path) override {
        if (!Log(h, "Image " + path)) return false;
        if (failImage.count(path)) return Failed(0);
        std::error_code ec;
        docs_[h].pending += static_cast<int64_t>(std::filesystem::file_size(path, ec));
        return !ec;
    }
    bool SetFontPDF(pdf::PdfHandle h, const std::string& name, const std::string& enc, double size) override {
        return Log(h, "Font " + name + " " + enc + " " + Num(size));
    }
    bool AddTextPDF(pdf::PdfHandle h, const std::string& text, double x, double y) override {
        return Log(h, "Text " + text + " @" + Num(x) + "," + Num(y));
    }
    bool SetCharSpacingPDF(pdf::PdfHandle h, double spacing) override { return Log(h, "CharSpacing " + Num(spacing)); }
    bool AddTextPDFEx(pdf::PdfHandle h, const std::string& text, double x, double y, double w, double r) override {
        return Log(h, "TextEx " + text + " @" + Num(x) + "," + Num(y) + " w" + Num(w) + " r" + Num(r));
    }
    bool ClosePagePDF(pdf::PdfHandle h) override {
        if (!Log(h, "ClosePage")) return false;
        if (failClosePageAfter >= 0 && closedPages_ >= failClosePageAfter) return Failed(failErrno);
        ++closedPages_;
        Doc& d = docs_[h];
        std::ofstream(d.path, std::ios::binary | std::ios::app)
            << std::string(static_cast<size_t>(d.pending + kPageOverhead), 'x');
        d.pending = 0;
        return true;
    }
    int CreateBookMarkPDF(pdf::PdfHandle h, const std::u16string& title, const std::string& options) override {
        if (!Log(h, "Bookmark " + platform::codepage::Utf16ToUtf8(title) + " | " + options)) return -1;
        return ++docs_[h].bookmarks;
    }
    bool ClosePDF(pdf::PdfHandle h) override {
        const bool ok = Log(h, "Close");
        docs_.erase(h);
        return ok;
    }
    int LastErrorPDF() const override { return lastError_; }

    /// The calls that start with `prefix`.
    std::vector<std::string> Calls(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& c : calls)
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }

    static std::string Num(double v) {
        std::ostringstream s;
        s << v;
        return s.str();
    }

private:
    struct Doc {
        std::string path;
        int64_t pending = 0;
        int bookmarks = 0;
    };
    bool Failed(int err) {
        lastError_ = err;
        return false;
    }
    bool Log(pdf::PdfHandle h, const std::string& line) {
        calls.push_back(line);
        return docs_.count(h) != 0;
    }
    std::map<pdf::PdfHandle, Doc> docs_;
    pdf::PdfHandle next_ = 1;
    int closedPages_ = 0;
    int lastError_ = 0;
};

}  // namespace docketeer::indexing::testing
