#include "docketeer/indexing/export/pdf_export.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string_view>

#include "docketeer/store/pages/ordered_work.h"

#include "platform/codepage/codepage.h"

namespace docketeer::indexing::exporter {

namespace {

namespace fs = std::filesystem;
namespace cp = platform::codepage;

constexpr int kContentsTitleX = 230;
constexpr int kContentsTitleY = 750;
constexpr double kContentsTitleSize = 28;
// Two half-width spaces of the title's size.
constexpr double kContentsTitleSpacing = 2 * 0.5 * kContentsTitleSize;
constexpr double kContentsLineSize = 12;
constexpr int kContentsLineX = 50;
constexpr int kContentsFirstY = 690;
constexpr int kContentsNextPageY = 670;
constexpr int kContentsLineStep = 24;
constexpr int kContentsBottomY = 70;
// A contents line shorter than this (UTF-16 units) is filled with leaders.
constexpr size_t kLeaderWidth = 38;
constexpr const char* kLeader = "…";

/// Size of a file on disk, 0 when it cannot be read.
int64_t FileSizeOf(const std::string& path) {
    std::error_code ec;
    const auto n = fs::file_size(path, ec);
    return ec ? 0 : static_cast<int64_t>(n);
}

/// The folder part of a path, up to and including its last separator.
std::string FolderOf(const std::string& path) {
    const size_t at = path.find_last_of("/\\:");
    return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

bool IsFile(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

size_t Utf16Length(const std::string& utf8) { return cp::Utf8ToUtf16(utf8, cp::OnInvalid::Replace).size(); }

/// Why the writer failed, in the system's words.
std::string Reason(int err) { return err != 0 ? std::strerror(err) : "文件未能写完整"; }

/// The caller's progress while a recognised page is waited for: a stop
/// asked meanwhile cancels the pages under recognition at once, instead of
/// after they have run to their end.
class CancellingProgress : public pages::Progress {
public:
    CancellingProgress(pages::Progress* inner, std::atomic<bool>& cancel) : inner_(inner), cancel_(cancel) {}
    void Reset(int maximum) override { inner_->Reset(maximum); }
    void SetMaximum(int maximum) override { inner_->SetMaximum(maximum); }
    void Step() override { inner_->Step(); }
    void Show() override { inner_->Show(); }
    void Hide() override { inner_->Hide(); }
    void SetText(const std::string& what) override { inner_->SetText(what); }
    void KeepAlive() override {
        inner_->KeepAlive();
        if (inner_->StopRequested()) cancel_ = true;
    }
    bool StopRequested() const override { return inner_->StopRequested(); }

private:
    pages::Progress* inner_;
    std::atomic<bool>& cancel_;
};

}  // namespace

int TargetPage(const std::string& target) {
    if (target.size() < 2) return -1;
    std::string_view digits(target);
    digits.remove_prefix(1);
    bool negative = false;
    if (digits.front() == '+' || digits.front() == '-') {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty() || digits.size() > 9) return -1;
    int n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    if (negative) n = -n;
    return n >= 1 ? n : -1;
}

PdfExportResult PdfExporter::ExportPdf(const std::string& tempPdf, const std::string& pageText, int count,
                                       const std::vector<std::string>* pages, std::vector<std::string>* parts,
                                       bool withBookmarks, int ocrLanguage, int64_t maxSize,
                                       pages::Progress* progress) {
    PdfExportResult result;
    const bool textLayer = ocr_ != nullptr && ocrLanguage >= 1;
    const double factor = textLayer ? 1.08 : 1.01;
    if (pages != nullptr && count > static_cast<int>(pages->size())) count = static_cast<int>(pages->size());
    auto pagePath = [&](int j) { return pages != nullptr ? (*pages)[static_cast<size_t>(j)] : pageText; };
    auto estimate = [&](int j) { return static_cast<int64_t>(std::llround(FileSizeOf(pagePath(j)) * factor)); };

    // The bookmark lines of the file, when it has a bookmark file.
    std::vector<std::string> lines;
    FTreeStrings.Lines().clear();
    if (withBookmarks && pages != nullptr && !pages->empty()) {
        const std::string bookmarkFile = FolderOf((*pages)[0]) + "bookmark.dat";
        if (IsFile(bookmarkFile)) {
            try {
                FTreeStrings.LoadFromFile(bookmarkFile);
                lines = FTreeStrings.Lines();
            } catch (const bookmarks::BookmarkFileError&) {
                // An unreadable bookmark file costs the contents and the
                // outline, not the pages.
                FTreeStrings.Lines().clear();
            }
        }
    }

    // Page indexes (0-based) that top-level bookmarks point at, for part
    // boundaries.
    std::vector<int> topTargets;
    // What each outline entry adds to a part at its end, at most.
    struct EntryBytes {
        int level, page;
        int64_t bytes;
    };
    std::vector<EntryBytes> entryBytes;
    for (size_t k = 0; k + 1 < lines.size(); k += 2) {
        int level = 0;
        const std::string_view title = bookmarks::TMyTntTreeStrings::StripIndent(lines[k], level);
        const int page = TargetPage(lines[k + 1]);
        if (level == 0 && page >= 1) topTargets.push_back(page - 1);
        entryBytes.push_back({level, page, 230 + 4 * static_cast<int64_t>(Utf16Length(std::string(title)))});
    }
    // The outline entries of a part of pages first..last (from 1): those
    // targeting its pages or none, and the sections running into it.
    auto outlineBytes = [&](int first, int last) {
        int64_t n = 0;
        std::map<int, int64_t> runningIn;  // by level: the last entry before the part
        for (const EntryBytes& e : entryBytes) {
            if (e.page == -1 || (e.page >= first && e.page <= last))
                n += e.bytes;
            else if (e.page >= 1 && e.page < first)
                runningIn[e.level] = e.bytes;
        }
        for (const auto& [level, bytes] : runningIn) n += bytes;
        return n;
    };
    // Per page still to come: its entries in the page tree and the
    // cross-reference (page, contents, image, mask).
    constexpr int64_t kPageCloseBytes = 12 + 4 * 20;

    // The text layer is the slow part: pages are recognised ahead on the
    // idle cores while this thread writes them in order. A stop cancels the
    // pages under recognition; the engine gives up within a word.
    std::atomic<bool> cancel{false};
    std::optional<CancellingProgress> waiting;
    if (progress != nullptr) waiting.emplace(progress, cancel);
    std::optional<pages::OrderedWork<std::optional<OcrPage>>> recognised;
    if (textLayer && count > 0) {
        const int threads = ocrThreads_ > 0 ? ocrThreads_ : pages::IdleCores();
        recognised.emplace(count, threads, 2 * threads,
                           [&](int, int j) { return ocr_->Recognize(pagePath(j), ocrLanguage, &cancel); });
    }

    const std::string folder = FolderOf(tempPdf);
    std::string current = tempPdf;
    int i = 0;
    while (i < count) {
        const int s = i;
        int end = count;
        if (!lines.empty() && parts != nullptr && maxSize > 0) {
            int64_t sum = 0;
            int j = s;
            for (; j < count; ++j) {
                sum += estimate(j);
                if (sum > maxSize) break;
            }
            if (j < count && j > s) {
                int best = -1;
                for (int p : topTargets)
                    if (p > s && p <= j && p > best) best = p;
                if (best < 0)
                    for (int p : topTargets)
                        if (p > j && (best < 0 || p < best)) best = p;
                if (best >= 0) end = best;
            }
            end = std::min(end, count);
        }

        const pdf::PdfHandle h = api_.OpenPDF(current);
        if (h == 0) {
            result.ok = false;
            result.error = "无法创建文件“" + current + "”：" + Reason(api_.LastErrorPDF());
            break;
        }
        if (s > 0 && parts != nullptr) parts->push_back(current);
        const int contentsPages = withBookmarks ? WritePdfContents(h, lines) : 0;

        int64_t sizeSoFar = 0;
        int j = s;
        bool failed = false;
        std::string lastPath;
        while (j < end) {
            const std::string path = pagePath(j);
            // What the file's end will hold counts too: the page tree, the
            // outline, the text map and the cross-reference.
            if (parts != nullptr && maxSize > 0 && sizeSoFar > 0 &&
                sizeSoFar + estimate(j) + api_.CloseBytesPDF(h) + kPageCloseBytes +
                        (withBookmarks ? outlineBytes(s + 1, j + 1) : 0) >
                    maxSize)
                break;
            if (progress != nullptr) progress->KeepAlive();
            if (pages::Stopped(progress)) {
                result.stopped = true;
                failed = true;
                break;
            }
            lastPath = path;
            api_.BeginPagePDF(h);
            // The page could not be written: what the disk refused ends the file.
            auto notWritten = [&] {
                result.error = "无法写入页面“" + path + "”到“" + current + "”：" + Reason(api_.LastErrorPDF());
                failed = true;
            };
            // A page that is not passed through as it is gets encoded here:
            // beside the caller's thread. An image that cannot be read stays
            // a blank page; one that was read but not written is a failure.
            if (!pages::RunAside(progress, [&] { return api_.AddImagePDF(h, path); })) {
                if (api_.LastErrorPDF() != 0) {
                    notWritten();
                    break;
                }
                result.unreadablePages.push_back(path);
            }
            if (recognised) {
                std::optional<OcrPage> words = recognised->Take(waiting ? &*waiting : nullptr);
                if (cancel) {
                    result.stopped = true;
                    failed = true;
                    break;
                }
                if (words) WriteOcrTextLayer(h, *words, ocrLanguage);
            }
            ++j;
            if (!api_.ClosePagePDF(h)) {
                notWritten();
                break;
            }
            ++result.pagesWritten;
            sizeSoFar = FileSizeOf(current);
            if (progress != nullptr) progress->Step();
        }
        const bool remaining = !failed && j < count;
        if (withBookmarks && !failed) WritePdfOutline(h, FolderOf(lastPath) + "bookmark.dat", s + 1, j, contentsPages);
        const bool closed = api_.ClosePDF(h);
        if (!closed || failed) {
            result.ok = false;
            if (result.stopped)
                result.error = "导出已停止";
            else if (result.error.empty())
                result.error = "无法写入文件“" + current + "”：" + Reason(api_.LastErrorPDF());
            break;
        }
        if (remaining) {
            if (parts != nullptr && parts->empty()) parts->push_back(tempPdf);
            current = folder + kTempPdfName + std::to_string(j) + ".pdf";
        }
        i = j;
    }
    // Pages recognised past a stop or a failure are cancelled and waited for
    // with the window alive.
    if (recognised) {
        cancel = true;
        recognised->Finish(progress);
    }
    return result;
}

int PdfExporter::WritePdfContents(pdf::PdfHandle h, const std::vector<std::string>& lines) {
    if (lines.size() < 2) return 0;
    api_.BeginPagePDFEx(h, kContentsWidthPt, kContentsHeightPt);
    api_.SetFontPDF(h, pdf::kSongFont, pdf::kSongEncoding, kContentsTitleSize);
    api_.SetCharSpacingPDF(h, kContentsTitleSpacing);
    api_.AddTextPDF(h, kContentsTitleWord, kContentsTitleX, kContentsTitleY);
    api_.SetCharSpacingPDF(h, 0);
    api_.SetFontPDF(h, pdf::kSongFont, pdf::kSongEncoding, kContentsLineSize);
    int y = kContentsFirstY;
    int pageCount = 1;
    for (size_t k = 0; k + 1 < lines.size(); k += 2) {
        if (y < kContentsBottomY) {
            api_.ClosePagePDF(h);
            api_.BeginPagePDFEx(h, kContentsWidthPt, kContentsHeightPt);
            api_.SetFontPDF(h, pdf::kSongFont, pdf::kSongEncoding, kContentsLineSize);
            y = kContentsNextPageY;
            ++pageCount;
        }
        int level = 0;
        const std::string_view title = bookmarks::TMyTntTreeStrings::StripIndent(lines[k], level);
        std::string text = std::string(static_cast<size_t>(level), ' ') + std::string(title);
        const int page = TargetPage(lines[k + 1]);
        if (page > 0) {
            const size_t length = Utf16Length(text);
            for (size_t n = length; n < kLeaderWidth; ++n) text += kLeader;
            text += std::to_string(page);
        }
        api_.AddTextPDF(h, text, kContentsLineX, y);
        y -= kContentsLineStep;
    }
    api_.ClosePagePDF(h);
    return pageCount;
}

void PdfExporter::WriteOcrTextLayer(pdf::PdfHandle h, const OcrPage& page, int language) {
    // The writer places the image at 72 dots per inch when its file names no
    // resolution; the words must land where the image does.
    const double r = page.dpi >= 10 ? page.dpi : 72.0;
    const double scale = 72.0 / r;
    // Chinese mode: the words of one line (in layout order, their boxes
    // overlapping in height) share one baseline, the line's lowest bottom,
    // so readers keep them on one line.
    std::vector<int> baseline(page.words.size());
    for (size_t a = 0; a < page.words.size();) {
        size_t b = a + 1;
        int top = page.words[a].top, bottom = page.words[a].bottom;
        while (b < page.words.size()) {
            const OcrWord& n = page.words[b];
            const int overlap = std::min(bottom, n.bottom) - std::max(top, n.top);
            if (n.left < page.words[b - 1].left || 2 * overlap < std::min(bottom - top, n.bottom - n.top)) break;
            top = std::min(top, n.top);
            bottom = std::max(bottom, n.bottom);
            ++b;
        }
        for (size_t k = a; k < b; ++k) baseline[k] = language == kOcrEnglish ? page.words[k].bottom : bottom;
        a = b;
    }
    double lastSize = -100;
    for (size_t k = 0; k < page.words.size(); ++k) {
        const OcrWord& w = page.words[k];
        const double size = w.fontSizePt > 0 ? w.fontSizePt : std::floor((w.bottom - w.top) * scale) + 1;
        if (std::fabs(size - lastSize) >= 1) {
            if (language == kOcrEnglish)
                api_.SetFontPDF(h, pdf::kHelveticaFont, pdf::kHelveticaEncoding, size);
            else
                api_.SetFontPDF(h, pdf::kSongFont, pdf::kSongEncoding, size);
            lastSize = size;
        }
        const double x = w.left * scale;
        const double y = (page.heightPx - 1 - baseline[k]) * scale;
        const double width = (w.right - w.left) * scale;
        // Each word is fitted to its box: drawn wider it runs into the next
        // word, narrower it leaves gaps that readers take for columns.
        api_.AddTextPDFEx(h, w.text, x, y, width, 0);
    }
}

void PdfExporter::WritePdfOutline(pdf::PdfHandle h, const std::string& bookmarkFile, int firstPage, int lastPage,
                                  int contentsPages) {
    const std::vector<std::string>& lines = FTreeStrings.Lines();
    if (!IsFile(bookmarkFile) || lines.size() < 2) return;
    struct Entry {
        int parent = -1;  // index into entries
        int level = 0;
        int outlineId = -1;
        std::string title;
        int page = -1;
    };
    std::vector<Entry> entries;
    for (size_t k = 0; k + 1 < lines.size(); k += 2) {
        Entry e;
        e.title = std::string(bookmarks::TMyTntTreeStrings::StripIndent(lines[k], e.level));
        e.page = TargetPage(lines[k + 1]);
        if (entries.empty() || e.level == 0) {
            e.level = 0;
            e.parent = -1;
        } else {
            const int p = static_cast<int>(entries.size()) - 1;
            const Entry& prev = entries.back();
            if (e.level == prev.level) {
                e.parent = prev.parent;
            } else if (e.level == prev.level + 1) {
                e.parent = p;
            } else if (e.level < prev.level) {
                int a = p;
                while (a >= 0 && entries[static_cast<size_t>(a)].level > e.level)
                    a = entries[static_cast<size_t>(a)].parent;
                e.parent = a >= 0 ? entries[static_cast<size_t>(a)].parent : -1;
            } else {
                continue;  // more than one level deeper: dropped, the previous entry stays
            }
        }
        entries.push_back(std::move(e));
    }
    for (size_t k = 0; k < entries.size(); ++k) {
        Entry& e = entries[k];
        e.outlineId = -1;
        if (e.parent >= 0 && entries[static_cast<size_t>(e.parent)].outlineId == -1) continue;
        if (e.page > 0 && e.page < firstPage) {
            // The section that began before this part continues into it.
            for (size_t n = k + 1; n < entries.size(); ++n)
                if (entries[n].level == e.level) {
                    if (entries[n].page > firstPage) e.page = firstPage;
                    break;
                }
        }
        if (e.page != -1 && (e.page < firstPage || e.page > lastPage)) continue;
        std::string options = e.page == -1 ? "destname={}"
                                           : "destination={type fitwindow page " +
                                                 std::to_string(e.page - firstPage + 1 + contentsPages) + "}";
        if (e.parent >= 0) options += " parent=" + std::to_string(entries[static_cast<size_t>(e.parent)].outlineId);
        e.outlineId = api_.CreateBookMarkPDF(h, cp::Utf8ToUtf16(e.title, cp::OnInvalid::Replace), options);
    }
}

}  // namespace docketeer::indexing::exporter
