// A PDF file written page by page: every object goes to disk as soon as it is
// complete, so memory stays flat whatever the page count and the file's size
// on disk after ClosePage is the size of the pages so far. Only the page
// object numbers and the outline entries stay in memory until Close.
//
// Images are embedded without decoding where PDF can carry their coding:
//   JPEG (baseline or progressive)           -> DCTDecode, bytes as in the file
//   TIFF, 1 bit, CCITT G4, one strip          -> CCITTFaxDecode, bytes as stored
//   TIFF, 1 bit, CCITT G4, several strips     -> the strips joined into one G4
//                                                strip by libtiff
//   anything else the image library reads     -> its pixels, Flate-compressed
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "docketeer/indexing/pdf/pdf_api.h"
#include "docketeer/indexing/pdf/pdf_images.h"
#include "docketeer/indexing/pdf/pdf_output.h"

namespace docketeer::indexing::pdf {

class PdfDocument {
public:
    PdfDocument() = default;
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    /// Creates or replaces the file. False, with Error(), when it cannot.
    bool Open(const std::string& path);
    /// Image page: sized by its first image.
    bool BeginPage();
    /// Fixed-size page with visible text.
    bool BeginPage(double widthPt, double heightPt);
    bool AddImage(const std::string& path);
    bool SetFont(const std::string& name, const std::string& encoding, double sizePt);
    bool SetCharSpacing(double spacingPt);
    /// `widthPt` <= 0: natural width.
    bool AddText(const std::string& utf8, double xPt, double yPt, double widthPt = 0);
    bool ClosePage();
    int CreateBookmark(const std::u16string& title, const std::string& options);
    bool Close();

    /// What the last failed call met; empty when nothing failed.
    const std::string& Error() const { return error_; }
    /// errno of the last failure when the system refused (0 otherwise).
    int ErrorNumber() const { return errorNumber_; }
    /// How the last image was embedded.
    ImageCoding LastImageCoding() const { return lastCoding_; }
    int PageCount() const { return static_cast<int>(pageObjects_.size()); }
    /// At most how many bytes Close would still write.
    int64_t CloseBytes() const;
    bool IsOpen() const { return out_ != nullptr; }

private:
    struct Font {
        int object = 0;            // 0 while not written
        bool used = false;         // on the current page
        int toUnicode = 0;         // the Chinese font's text map, written at Close
        std::set<uint16_t> codes;  // two-byte codes shown with it
    };
    struct Bookmark {
        std::u16string title;
        int parent = 0;  // id, 0 for top level
        int page = 0;    // 1-based page of this file, 0 for none
    };
    enum FontId { kSong = 0, kHelvetica = 1, kFontCount = 2 };

    bool Fail(const std::string& what, int errorNumber = 0);
    void EndText();
    bool WriteFontObjects(FontId id);
    bool WriteOutline(int* outlinesObject);
    void WriteToUnicode();

    std::unique_ptr<PdfOutput> out_;
    std::string path_;
    std::string error_;
    int errorNumber_ = 0;
    int pagesObject_ = 0;
    std::vector<int> pageObjects_;
    std::vector<Bookmark> bookmarks_;
    Font fonts_[kFontCount];

    // The page being built.
    bool pageOpen_ = false;
    bool imagePage_ = false;
    bool sized_ = false;
    double pageWidth_ = 0;
    double pageHeight_ = 0;
    std::string content_;
    std::vector<int> pageImages_;
    int curFont_ = -1;
    double curSize_ = 0;
    double curSpacing_ = 0;
    // Text state as written into the content stream.
    bool inText_ = false;
    int textFont_ = -1;
    double textSize_ = 0;
    double textScale_ = 100;
    double textSpacing_ = 0;
    double lineX_ = 0;
    double lineY_ = 0;
    ImageCoding lastCoding_ = ImageCoding::kNone;
};

/// The real writer behind the handle-based calls.
class StreamingPdfApi : public PdfApi {
public:
    StreamingPdfApi();
    ~StreamingPdfApi() override;
    PdfHandle OpenPDF(const std::string& path) override;
    bool BeginPagePDF(PdfHandle h) override;
    bool BeginPagePDFEx(PdfHandle h, int widthPt, int heightPt) override;
    bool AddImagePDF(PdfHandle h, const std::string& imagePath) override;
    bool SetFontPDF(PdfHandle h, const std::string& fontName, const std::string& encoding, double sizePt) override;
    bool AddTextPDF(PdfHandle h, const std::string& text, double xPt, double yPt) override;
    bool SetCharSpacingPDF(PdfHandle h, double spacingPt) override;
    bool AddTextPDFEx(PdfHandle h, const std::string& text, double xPt, double yPt, double widthPt,
                      double reserved) override;
    bool ClosePagePDF(PdfHandle h) override;
    int64_t CloseBytesPDF(PdfHandle h) override;
    int CreateBookMarkPDF(PdfHandle h, const std::u16string& title, const std::string& options) override;
    bool ClosePDF(PdfHandle h) override;

    /// The open document of a handle, or null.
    PdfDocument* Document(PdfHandle h);
    int LastErrorPDF() const override { return lastError_; }

private:
    /// Keeps the error number of a failed call on `d` (null: an unknown handle).
    bool Note(const PdfDocument* d, bool ok);

    struct Table;
    std::unique_ptr<Table> table_;
    int lastError_ = 0;
};

}  // namespace docketeer::indexing::pdf
