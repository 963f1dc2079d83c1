// TImageManager::ExportPdf and its three helpers, kept with the export code
// rather than in the archive model below it: the pages of one archive file
// into a PDF with contents pages and an outline from the file's
// "bookmark.dat", an optional OCR text layer, and part files under a size
// limit. Plain C++ over the PdfApi calls, so the rules are tested with a
// recording writer and the real writer is tested on its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "docketeer/indexing/export/text_layer.h"
#include "docketeer/indexing/pdf/pdf_api.h"
#include "docketeer/store/bookmarks/tree_strings.h"
#include "docketeer/store/pages/progress.h"

namespace docketeer::indexing::exporter {

/// Contents page geometry, in points.
inline constexpr int kContentsWidthPt = 585;
inline constexpr int kContentsHeightPt = 842;
/// The contents title as it reads, and as it is drawn: its characters set
/// apart by character spacing as wide as the two spaces between them, so
/// that it still reads back (and is found) as one word.
inline constexpr const char* kContentsTitle = "目  录";
inline constexpr const char* kContentsTitleWord = "目录";
inline constexpr const char* kTempPdfName = "tmppdf";

/// What an export did beyond the part list.
struct PdfExportResult {
    /// False when the export stopped early: a file could not be created or
    /// written. `error` then says which and why.
    bool ok = true;
    std::string error;
    /// Pages whose image could not be read; each is a blank page in the PDF
    /// so the page numbers of the outline stay right.
    std::vector<std::string> unreadablePages;
    /// Pages written, over all parts.
    int pagesWritten = 0;
    /// The progress asked to stop: the output ends unfinished (ok is false)
    /// and the caller removes it.
    bool stopped = false;
};

/// The page number of a bookmark target ("P0000012" -> 12): the target
/// without its first character as a decimal integer; -1 when that is not a
/// number or below 1.
int TargetPage(const std::string& target);

class PdfExporter {
public:
    /// `ocr` may be null (no OCR engine): no text layer is ever written.
    PdfExporter(pdf::PdfApi& api, TextLayerSource* ocr) : api_(api), ocr_(ocr) {}
    /// The OCR engine for later exports; null: no text layer.
    void SetTextLayerSource(TextLayerSource* ocr) { ocr_ = ocr; }
    /// Threads that recognise pages; 0 (the default): the idle cores.
    void SetOcrThreads(int threads) { ocrThreads_ = threads; }

    /// Writes `count` pages into `tempPdf`, and into further part files
    /// beside it when `maxSize` would be passed.
    /// \param pages  the page image paths in order; null for a one-page PDF
    ///               whose page is `pageText`
    /// \param parts  receives every part file (the first is `tempPdf`) when
    ///               the output was split; stays empty otherwise; null: never split
    /// \param ocrLanguage  kOcrChinese or kOcrEnglish; below 1: no text layer
    /// \param maxSize  bytes; 0 or less: no limit
    /// Notes: (1) A part file is listed only once it was created by this run,
    /// so a failed part never hands on a stale file of an earlier run.
    /// (2) A part ends before the page whose size estimate would take the
    /// file above the limit; its first page is always written.
    /// (3) With a text layer the pages are recognised on worker threads (as
    /// many as there are idle cores) and written in order on the calling
    /// thread. `progress` keeps the caller's window alive meanwhile and is
    /// asked before every page whether to stop.
    PdfExportResult ExportPdf(const std::string& tempPdf, const std::string& pageText, int count,
                              const std::vector<std::string>* pages, std::vector<std::string>* parts,
                              bool withBookmarks, int ocrLanguage, int64_t maxSize, pages::Progress* progress);

    /// Contents pages for the bookmark lines; the number of pages written
    /// (0 without lines).
    int WritePdfContents(pdf::PdfHandle h, const std::vector<std::string>& lines);
    /// The words of one recognised page as text under its image.
    void WriteOcrTextLayer(pdf::PdfHandle h, const OcrPage& page, int language);
    /// The outline of the pages FirstPage..LastPage (archive page numbers)
    /// from FTreeStrings; nothing when `bookmarkFile` does not exist.
    void WritePdfOutline(pdf::PdfHandle h, const std::string& bookmarkFile, int firstPage, int lastPage,
                         int contentsPages);

    /// The lines of the file's "bookmark.dat", as last loaded.
    bookmarks::TMyTntTreeStrings FTreeStrings;

private:
    pdf::PdfApi& api_;
    TextLayerSource* ocr_;
    int ocrThreads_ = 0;
};

}  // namespace docketeer::indexing::exporter
