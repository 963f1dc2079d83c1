// The calls the export makes into a PDF writer, one document per handle.
// StreamingPdfApi is the real writer; tests of the export logic record the
// calls with a fake.
#pragma once

#include <cstdint>
#include <string>

namespace docketeer::indexing::pdf {

/// The writer's two fonts and the encodings this program asks for them in
/// (see SetFontPDF).
inline constexpr const char* kSongFont = "STSong-Light";
inline constexpr const char* kSongEncoding = "GB-EUC-H";
inline constexpr const char* kHelveticaFont = "Helvetica";
inline constexpr const char* kHelveticaEncoding = "winansi";

/// A document handle; 0 is none.
using PdfHandle = std::intptr_t;

/// Every call on an unknown handle answers false (or -1, or 0).
/// Texts are UTF-8; the writer converts them to the current font's encoding.
class PdfApi {
public:
    virtual ~PdfApi() = default;

    /// Creates (or replaces) the file. 0 when it cannot be created.
    virtual PdfHandle OpenPDF(const std::string& path) = 0;
    /// Starts a page for one page image; its size follows the first image
    /// placed on it (A4 when none is).
    virtual bool BeginPagePDF(PdfHandle h) = 0;
    /// Starts a page of the given size in points; its text is visible.
    virtual bool BeginPagePDFEx(PdfHandle h, int widthPt, int heightPt) = 0;
    /// Places the image with its lower left at the page's origin, one pixel
    /// spanning 72 / dpi points. False when the image cannot be read; the
    /// page then stays blank.
    virtual bool AddImagePDF(PdfHandle h, const std::string& imagePath) = 0;
    /// Font for the following texts: "STSong-Light" with a GB encoding
    /// ("GB-EUC-H" or "GBK-EUC-H", both written as GBK-EUC-H so every GBK
    /// character is kept) or "Helvetica" with "winansi".
    virtual bool SetFontPDF(PdfHandle h, const std::string& fontName, const std::string& encoding, double sizePt) = 0;
    /// Text with its lower left at (x, y). On an image page the text is
    /// invisible (a searchable layer under the picture).
    virtual bool AddTextPDF(PdfHandle h, const std::string& text, double xPt, double yPt) = 0;
    /// Extra space after every character of the following texts, in points
    /// (the PDF's character spacing): letter-spaced text still reads back as
    /// one word. Each page starts at 0.
    virtual bool SetCharSpacingPDF(PdfHandle h, double spacingPt) = 0;
    /// As AddTextPDF, stretched or squeezed to `widthPt`; `reserved` is 0.
    virtual bool AddTextPDFEx(PdfHandle h, const std::string& text, double xPt, double yPt, double widthPt,
                              double reserved) = 0;
    /// Ends the page: its objects are on disk when this returns true.
    virtual bool ClosePagePDF(PdfHandle h) = 0;
    /// An outline entry. `options`: "destname={}" (no destination) or
    /// "destination={type fitwindow page N}" (page N of this file, from 1),
    /// optionally followed by " parent=ID". Returns the entry's id (> 0),
    /// or -1 for a malformed option list or unknown parent.
    virtual int CreateBookMarkPDF(PdfHandle h, const std::u16string& title, const std::string& options) = 0;
    /// At most how many bytes ClosePDF would still write (page tree, outline
    /// entries made so far, text maps, cross-reference), for size limits.
    virtual int64_t CloseBytesPDF(PdfHandle) { return 0; }
    /// Writes the page tree, the outline and the cross-reference table and
    /// closes the file; the handle is gone afterwards whatever the result.
    virtual bool ClosePDF(PdfHandle h) = 0;
    /// The system's error number (errno) of the last call that failed: a
    /// file that cannot be created, a full disk. 0 when that call failed for
    /// a reason of its own (an image that cannot be read, a bad argument).
    virtual int LastErrorPDF() const = 0;
};

}  // namespace docketeer::indexing::pdf
