/*
 * Builds a PDF 1.4 file as a stream, writing each object as soon as it is complete so that
 * finished pages need not stay in memory. The calls run Open, then for each page BeginPage, its
 * images, fonts and texts, and ClosePage, and finally Close. Page operators collect in content_
 * until ClosePage writes them. The page tree, the Chinese text map and the outline depend on the
 * whole document and wait for Close. StreamingPdfApi puts numbered handles over these documents
 * and keeps the error number of failed calls.
 */
#include "docketeer/indexing/pdf/pdf_document.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>

#include "docketeer/indexing/pdf/pdf_fonts.h"
#include "docketeer/indexing/pdf/pdf_images.h"
#include "platform/codepage/codepage.h"

namespace docketeer::indexing::pdf {

namespace {

// A4 in points, 210 x 297 mm at 72 points an inch, rounded. A page keeps this size when it is
// given none and no image is placed on it.
constexpr double kA4WidthPt = 595;
constexpr double kA4HeightPt = 842;
// Content streams shorter than this stay uncompressed: Flate would not pay.
constexpr size_t kDeflateContentBytes = 256;
// Indexed by FontId, so the order must follow that enum. AddText writes these names and ClosePage
// binds them to font objects.
const char* const kFontResource[] = {"/FSong", "/FHelv"};

std::string Hex(std::string_view bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string s = "<";
    s.reserve(bytes.size() * 2 + 2);
    for (char ch : bytes) {
        // Without the unsigned cast a byte of 0x80 or more could shift to a negative index.
        const auto b = static_cast<unsigned char>(ch);
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s + ">";
}

/// A PDF literal string: the bytes as they are, with the three special
/// characters escaped and line ends written as octal (readers would
/// otherwise normalise them).
std::string Literal(std::string_view bytes) {
    std::string s = "(";
    s.reserve(bytes.size() + 2);
    for (char ch : bytes) {
        // Escaping goes by byte, also inside two-byte GBK codes, whose second byte can be a
        // backslash (0x5C). A reader undoes the escapes before it decodes characters, so the code
        // comes back whole.
        if (ch == '(' || ch == ')' || ch == '\\') {
            s += '\\';
            s += ch;
        } else if (ch == '\r') {
            s += "\\015";
        } else if (ch == '\n') {
            s += "\\012";
        } else {
            s += ch;
        }
    }
    return s + ")";
}

// The leading FE FF marks a PDF text string as big-endian UTF-16. U+5408 gives <FEFF5408>; a
// character outside the basic plane goes out as its two surrogates.
std::string Utf16BeHex(const std::u16string& text) {
    std::string bytes = "\xFE\xFF";
    for (char16_t c : text) {
        bytes += static_cast<char>(c >> 8);
        bytes += static_cast<char>(c & 0xFF);
    }
    return Hex(bytes);
}

// The accepted names all lead to the same font objects, which are written with GBK-EUC-H whichever
// name was asked for.
bool IsGbEncoding(const std::string& e) {
    return e == "GB-EUC-H" || e == "GBK-EUC-H" || e == "GBpc-EUC-H" || e == "UniGB-UCS2-H";
}

}  // namespace

PdfDocument::~PdfDocument() = default;

// Images may not be drawn inside a text object, and a page's content must not end inside one, so
// AddImage and ClosePage both call this. It does nothing when no text object is open.
void PdfDocument::EndText() {
    if (inText_) content_ += "ET\n";
    inText_ = false;
}

// Returns false so that a caller can record the error and leave in one statement.
bool PdfDocument::Fail(const std::string& what, int errorNumber) {
    error_ = what;
    errorNumber_ = errorNumber;
    return false;
}

bool PdfDocument::Open(const std::string& path) {
    if (out_) return Fail("a file is already open");
    error_.clear();
    errorNumber_ = 0;
    out_ = PdfOutput::Create(path, &error_);
    if (!out_) return Fail(error_, errno);
    path_ = path;
    // The binary comment tells transfer programs that the file is not text.
    out_->Write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    // Each page names the page tree as its parent, so the tree's number is needed now, although
    // Close writes the object once all pages are known.
    pagesObject_ = out_->Reserve();
    return true;
}

bool PdfDocument::BeginPage() {
    if (!out_) return Fail("no open file");
    // A page still open is finished first; if that fails, no new page starts.
    if (pageOpen_ && !ClosePage()) return false;
    pageOpen_ = true;
    imagePage_ = true;
    sized_ = false;
    pageWidth_ = kA4WidthPt;
    pageHeight_ = kA4HeightPt;
    content_.clear();
    pageImages_.clear();
    // No font carries over from the previous page: AddText fails until SetFont has been called
    // again.
    curFont_ = -1;
    curSpacing_ = 0;
    inText_ = false;
    // `used` belongs to the page and decides which fonts its resources list. The font's object
    // number and collected codes belong to the document and stay.
    for (Font& f : fonts_) f.used = false;
    return true;
}

bool PdfDocument::BeginPage(double widthPt, double heightPt) {
    // Written as negated comparisons so that NaN is refused as well.
    if (!(widthPt > 0) || !(heightPt > 0)) return Fail("a page needs a positive size");
    if (!BeginPage()) return false;
    // These values must be set after the plain BeginPage, which resets them to those of an image
    // page. With imagePage_ false, AddText paints its text.
    imagePage_ = false;
    sized_ = true;
    pageWidth_ = widthPt;
    pageHeight_ = heightPt;
    return true;
}

bool PdfDocument::AddImage(const std::string& path) {
    if (!pageOpen_) return Fail("no open page");
    EmbeddedImage image;
    std::string error;
    // Cleared first, so a failed image does not leave the coding of the one before.
    lastCoding_ = ImageCoding::kNone;
    // An image that was read but could not be written is the disk's fault.
    if (out_->Failed() || !WriteImageObject(*out_, path, &image, &error) || out_->Failed())
        return out_->Failed()
                   ? Fail(std::string("write failed: ") + std::strerror(out_->ErrorNumber()), out_->ErrorNumber())
                   : Fail(error);
    lastCoding_ = image.coding;
    // Pixels become points through the image's own resolution: 2480 pixels at 300 dpi are 595.2
    // points.
    const double w = image.widthPx * 72.0 / image.dpiX;
    const double h = image.heightPx * 72.0 / image.dpiY;
    // Only the first image sizes the page, and none does when a size was given to BeginPage.
    if (!sized_) {
        pageWidth_ = w;
        pageHeight_ = h;
        sized_ = true;
    }
    pageImages_.push_back(image.object);
    EndText();
    // An image fills a unit square, which the matrix stretches to w by h points at the origin. q
    // and Q confine that matrix to the image, so later texts keep the page's scale.
    content_ +=
        "q " + PdfNumber(w) + " 0 0 " + PdfNumber(h) + " 0 0 cm /Im" + std::to_string(pageImages_.size()) + " Do Q\n";
    return true;
}

bool PdfDocument::SetFont(const std::string& name, const std::string& encoding, double sizePt) {
    if (!pageOpen_) return Fail("no open page");
    // The first test refuses zero, negative sizes and NaN, the second infinity.
    if (!(sizePt > 0) || !std::isfinite(sizePt)) return Fail("a font needs a positive size");
    FontId id;
    if (name == kSongFont && IsGbEncoding(encoding))
        id = kSong;
    else if (name == kHelveticaFont && (encoding == kHelveticaEncoding || encoding == "WinAnsiEncoding"))
        id = kHelvetica;
    else
        return Fail("unknown font " + name + " with encoding " + encoding);
    // A font's objects are written once per document, on first use; object number 0 means not yet.
    if (fonts_[id].object == 0 && !WriteFontObjects(id)) return false;
    fonts_[id].used = true;
    // Nothing goes into the content here. AddText compares these values with what the text object
    // last set and writes the operator only when they differ.
    curFont_ = id;
    curSize_ = sizePt;
    return true;
}

bool PdfDocument::WriteFontObjects(FontId id) {
    PdfOutput& o = *out_;
    const int font = o.Reserve();
    if (id == kHelvetica) {
        std::string widths;
        // Codes 32 to 255 make 224 widths, matching /FirstChar and /LastChar below.
        for (int c = 32; c <= 255; ++c) widths += std::to_string(HelveticaWidth(static_cast<unsigned char>(c))) + " ";
        o.BeginObject(font);
        o.Write(
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /FirstChar 32 "
            "/LastChar 255 /Widths [" +
            widths + "] >>");
        o.EndObject();
    } else {
        // The numbers are reserved ahead because the main font object refers to the other three
        // before they are written.
        const int cidFont = o.Reserve();
        const int descriptor = o.Reserve();
        // Readers map the CIDs of the Latin half of GBK to full-width
        // characters; the text map says what each code stands for.
        fonts_[id].toUnicode = o.Reserve();
        o.BeginObject(font);
        o.Write(
            "<< /Type /Font /Subtype /Type0 /BaseFont /STSong-Light-GBK-EUC-H /Encoding /GBK-EUC-H "
            "/DescendantFonts [" +
            std::to_string(cidFont) + " 0 R] /ToUnicode " + std::to_string(fonts_[id].toUnicode) + " 0 R >>");
        o.EndObject();
        // The GBK CMap sends single bytes to the half-width CIDs 814..907
        // and the space to 7716; everything else is full width.
        o.BeginObject(cidFont);
        o.Write(
            "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /STSong-Light /CIDSystemInfo << /Registry "
            "(Adobe) /Ordering (GB1) /Supplement 2 >> /FontDescriptor " +
            std::to_string(descriptor) + " 0 R /DW 1000 /W [814 907 500 7716 7716 500] >>");
        o.EndObject();
        o.BeginObject(descriptor);
        o.Write(
            "<< /Type /FontDescriptor /FontName /STSong-Light /Flags 6 /FontBBox [-25 -254 1000 880] "
            "/ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 880 /StemV 93 >>");
        o.EndObject();
    }
    fonts_[id].object = font;
    return !o.Failed() || Fail(std::string("write failed: ") + std::strerror(o.ErrorNumber()), o.ErrorNumber());
}

bool PdfDocument::SetCharSpacing(double spacingPt) {
    if (!pageOpen_) return Fail("no open page");
    if (!std::isfinite(spacingPt)) return Fail("character spacing out of range");
    // Only stored; AddText writes it before the next text that needs it. Negative values are
    // accepted and draw characters closer together.
    curSpacing_ = spacingPt;
    return true;
}

bool PdfDocument::AddText(const std::string& utf8, double xPt, double yPt, double widthPt) {
    if (!pageOpen_) return Fail("no open page");
    if (curFont_ < 0) return Fail("no font set");
    if (!std::isfinite(xPt) || !std::isfinite(yPt)) return Fail("text position out of range");
    // From here on the text is in the font's own bytes: one per character for Helvetica, one or
    // two for the Chinese font.
    const std::string bytes = curFont_ == kSong ? Utf8ToGbkText(utf8) : Utf8ToWinAnsi(utf8);
    if (bytes.empty()) return true;
    if (curFont_ == kSong)
        for (size_t i = 0; i + 1 < bytes.size(); ++i) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            // A byte from 0x81 to 0xFE opens a two-byte code; others stand alone and are covered
            // by the fixed ASCII range in WriteToUnicode.
            if (b < 0x81 || b > 0xFE) continue;
            // Collects the code for the text map: bytes BA CF become 0xBACF.
            fonts_[kSong].codes.insert(static_cast<uint16_t>(b << 8 | static_cast<unsigned char>(bytes[i + 1])));
            // Steps over the second byte, which may itself lie in the range of first bytes and
            // would then shift the pairing of the rest.
            ++i;
        }
    // One text object per run of texts, each operator only when its value
    // changes and positions relative to the previous text: a page of OCR
    // words stays a small part of the page's size.
    if (!inText_) {
        // Text over a page image is the searchable layer: never painted.
        content_ += imagePage_ ? "BT 3 Tr\n" : "BT\n";
        inText_ = true;
        // No font has this number, so the first text of the object always writes its font.
        textFont_ = -1;
        textScale_ = 100;
        textSpacing_ = 0;
        // BT puts the line origin back at (0, 0), so the first move below carries the full
        // position.
        lineX_ = lineY_ = 0;
    }
    if (textFont_ != curFont_ || textSize_ != curSize_) {
        content_ += std::string(kFontResource[curFont_]) + " " + PdfNumber(curSize_) + " Tf\n";
        textFont_ = curFont_;
        textSize_ = curSize_;
    }
    // Tz takes a percentage of the natural width. Glyph widths are in thousandths of the font
    // size: a sum of 2000 at size 10 is 20 points, and a wanted width of 25 gives 125. Without a
    // usable width the scale is 100.
    double scale = 100;
    if (widthPt > 0 && std::isfinite(widthPt)) {
        double natural = 0;
        if (curFont_ == kSong)
            natural = SongWidth(bytes);
        else
            for (char c : bytes) natural += HelveticaWidth(static_cast<unsigned char>(c));
        natural *= curSize_ / 1000.0;
        // Text of no natural width keeps scale 100, which also avoids a division by zero.
        if (natural > 0) scale = std::round(10000.0 * widthPt / natural) / 100.0;
    }
    if (scale != textScale_) {
        content_ += PdfNumber(scale) + " Tz\n";
        textScale_ = scale;
    }
    if (curSpacing_ != textSpacing_) {
        content_ += PdfNumber(curSpacing_) + " Tc\n";
        textSpacing_ = curSpacing_;
    }
    // The position itself is rounded, not the step, so errors do not add up over a long run. Texts
    // at x 72 and 100.5 are written as moves of 72 and 28.5.
    const double x = std::round(xPt * 100) / 100, y = std::round(yPt * 100) / 100;
    const std::string show = PdfNumber(x - lineX_) + " " + PdfNumber(y - lineY_) + " Td " + Literal(bytes) + " Tj\n";
    // Readers split letter-spaced characters into words of their own; the
    // text it stands for keeps it one word for search and copy.
    if (curSpacing_ != 0)
        content_ += "/Span << /ActualText " +
                    Utf16BeHex(platform::codepage::Utf8ToUtf16(utf8, platform::codepage::OnInvalid::Replace)) +
                    " >> BDC " + show + "EMC\n";
    else
        content_ += show;
    // Td counts from the start of the previous line, and showing text does not move that start. So
    // this keeps where the text began, not where it ended.
    lineX_ = x;
    lineY_ = y;
    return true;
}

bool PdfDocument::ClosePage() {
    if (!pageOpen_) return Fail("no open page");
    // Cleared before anything is written, so that a page whose closing fails is not closed a
    // second time by BeginPage or Close.
    pageOpen_ = false;
    EndText();
    PdfOutput& o = *out_;
    const int contents = o.Reserve();
    o.BeginObject(contents);
    if (content_.size() >= kDeflateContentBytes) {
        // /Length has to be the size after compression, so the stream is packed before its
        // dictionary is written.
        const std::string packed = DeflateString(content_);
        o.Write("<< /Length " + std::to_string(packed.size()) + " /Filter /FlateDecode >>\nstream\n");
        o.Write(packed);
    } else {
        o.Write("<< /Length " + std::to_string(content_.size()) + " >>\nstream\n");
        o.Write(content_);
    }
    // The line break before endstream is not part of the data and is not counted in /Length.
    o.Write("\nendstream");
    o.EndObject();

    const int page = o.Reserve();
    std::string d = "<< /Type /Page /Parent " + std::to_string(pagesObject_) + " 0 R /MediaBox [0 0 " +
                    PdfNumber(pageWidth_) + " " + PdfNumber(pageHeight_) + "] /Resources <<";
    if (fonts_[kSong].used || fonts_[kHelvetica].used) {
        d += " /Font <<";
        for (int f = 0; f < kFontCount; ++f)
            if (fonts_[f].used)
                d += " " + std::string(kFontResource[f]) + " " + std::to_string(fonts_[f].object) + " 0 R";
        d += " >>";
    }
    if (!pageImages_.empty()) {
        d += " /XObject <<";
        // /Im numbers start at 1 and follow the order of AddImage, which already wrote the same
        // names into the content.
        for (size_t i = 0; i < pageImages_.size(); ++i)
            d += " /Im" + std::to_string(i + 1) + " " + std::to_string(pageImages_[i]) + " 0 R";
        d += " >>";
    }
    d += " >> /Contents " + std::to_string(contents) + " 0 R >>";
    o.BeginObject(page);
    o.Write(d);
    o.EndObject();
    // The position in this list is the page number less one, which is how bookmarks find their
    // page.
    pageObjects_.push_back(page);
    content_.clear();
    // clear alone would keep the buffer of a text-heavy page allocated; this asks for it to be
    // released.
    content_.shrink_to_fit();
    // The page counts as closed only when its bytes have left the buffer, so a full disk shows up
    // here and not at the end of the document.
    if (!o.Flush()) return Fail(std::string("write failed: ") + std::strerror(o.ErrorNumber()), o.ErrorNumber());
    return true;
}

// Only checks and stores the entry; WriteOutline writes it at Close. "destination={type fitwindow
// page 3} parent=1" gives page 3 under entry 1.
int PdfDocument::CreateBookmark(const std::u16string& title, const std::string& options) {
    if (!out_) {
        Fail("no open file");
        return -1;
    }
    Bookmark b;
    b.title = title;
    std::string rest = options;
    const size_t parentAt = rest.find(" parent=");
    // The parent part is cut off first, so that what remains must match one of the two destination
    // forms by itself.
    if (parentAt != std::string::npos) {
        const std::string id = rest.substr(parentAt + 8);
        rest.erase(parentAt);
        char* end = nullptr;
        // strtol reports a number out of range through errno and does not clear it on success, so
        // an older value would be mistaken for a failure.
        errno = 0;
        const long p = std::strtol(id.c_str(), &end, 10);
        // A parent must already exist, so a child's id is always higher than its parent's. The
        // counting in WriteOutline relies on this.
        if (id.empty() || *end != '\0' || errno != 0 || p < 1 || p > static_cast<long>(bookmarks_.size())) {
            Fail("unknown parent in " + options);
            return -1;
        }
        b.parent = static_cast<int>(p);
    }
    static const std::string kDest = "destination={type fitwindow page ";
    if (rest == "destname={}") {
        b.page = 0;
    } else if (rest.rfind(kDest, 0) == 0 && rest.size() > kDest.size() + 1 && rest.back() == '}') {
        // The test above made sure that the last character is the closing brace, which the final -
        // 1 drops.
        const std::string n = rest.substr(kDest.size(), rest.size() - kDest.size() - 1);
        char* end = nullptr;
        errno = 0;
        const long p = std::strtol(n.c_str(), &end, 10);
        // The page need not exist yet, so bookmarks can be made ahead of their pages. The upper
        // bound keeps the number within int.
        if (n.empty() || *end != '\0' || errno != 0 || p < 1 || p > 1 << 30) {
            Fail("bad destination in " + options);
            return -1;
        }
        b.page = static_cast<int>(p);
    } else {
        Fail("unknown bookmark options " + options);
        return -1;
    }
    bookmarks_.push_back(std::move(b));
    // The new size is the entry's id, so ids start at 1 and 0 is left for the outline root.
    return static_cast<int>(bookmarks_.size());
}

bool PdfDocument::WriteOutline(int* outlinesObject) {
    *outlinesObject = 0;
    if (bookmarks_.empty()) return true;
    PdfOutput& o = *out_;
    const size_t n = bookmarks_.size();
    std::vector<int> objects(n + 1);  // by id; [0] is the outline root
    // Entries point to their neighbours in both directions, so each needs its number before the
    // first is written.
    for (size_t i = 0; i <= n; ++i) objects[i] = o.Reserve();
    std::vector<std::vector<int>> children(n + 1);
    for (size_t i = 0; i < n; ++i) children[bookmarks_[i].parent].push_back(static_cast<int>(i + 1));
    // Every entry opened: an entry's count is all its descendants.
    std::vector<int> count(n + 1, 0);
    // Runs from the last id down. Children have higher ids, so count[i] is complete when it is
    // added to the parent. For a chain 1, 2, 3 this gives count[2] = 1, count[1] = 2 and count[0]
    // = 3.
    for (size_t i = n; i >= 1; --i) {
        const int parent = bookmarks_[i - 1].parent;
        count[parent] += 1 + count[i];
    }
    auto ref = [&](int id) { return std::to_string(objects[id]) + " 0 R"; };
    o.BeginObject(objects[0]);
    // front() and back() are valid here: the first bookmark had no earlier entry to name as its
    // parent, so the root has at least one child.
    o.Write("<< /Type /Outlines /First " + ref(children[0].front()) + " /Last " + ref(children[0].back()) + " /Count " +
            std::to_string(count[0]) + " >>");
    o.EndObject();
    for (size_t id = 1; id <= n; ++id) {
        const Bookmark& b = bookmarks_[id - 1];
        const std::vector<int>& siblings = children[b.parent];
        const auto at = std::find(siblings.begin(), siblings.end(), static_cast<int>(id)) - siblings.begin();
        std::string d = "<< /Title " + Utf16BeHex(b.title) + " /Parent " + ref(b.parent);
        if (at > 0) d += " /Prev " + ref(siblings[at - 1]);
        if (static_cast<size_t>(at) + 1 < siblings.size()) d += " /Next " + ref(siblings[at + 1]);
        if (!children[id].empty())
            d += " /First " + ref(children[id].front()) + " /Last " + ref(children[id].back()) + " /Count " +
                 std::to_string(count[id]);
        // An entry whose page was never written keeps its title but gets no destination, as does
        // one made with page 0.
        if (b.page >= 1 && b.page <= static_cast<int>(pageObjects_.size()))
            d += " /Dest [" + std::to_string(pageObjects_[b.page - 1]) + " 0 R /Fit]";
        d += " >>";
        o.BeginObject(objects[id]);
        o.Write(d);
        o.EndObject();
    }
    *outlinesObject = objects[0];
    return true;
}

int64_t PdfDocument::CloseBytes() const {
    if (!out_) return 0;
    // Bounds, not counts: object numbers below ten million, a title's
    // UTF-16 as four hex digits, the text map before compression.
    const auto outline = static_cast<int64_t>(bookmarks_.size());
    // Twelve bytes a page: up to seven digits and " 0 R " in the list of kids.
    int64_t n = 200 + 12 * static_cast<int64_t>(pageObjects_.size());  // page tree
    n += 400;                                                          // catalog, info, trailer
    // A cross-reference entry is 20 bytes. Bookmarks are added because their objects get numbers
    // only at Close; the 8 leaves room for the other objects written then.
    n += 20 * (out_->ObjectCount() + outline + 8);                     // cross-reference
    n += 60;                                                           // outline root
    for (const Bookmark& b : bookmarks_) n += 230 + 4 * static_cast<int64_t>(b.title.size());
    if (fonts_[kSong].toUnicode != 0) n += 500 + 20 * static_cast<int64_t>(fonts_[kSong].codes.size());
    return n;
}

// The Chinese font's ToUnicode CMap: the one-byte codes are ASCII, the
// two-byte codes those the document shows, each with its Unicode.
void PdfDocument::WriteToUnicode() {
    Font& f = fonts_[kSong];
    // No number was reserved because the Chinese font was never set, so there is no map to write.
    if (f.toUnicode == 0) return;
    auto hex = [](unsigned v, int digits) {
        static const char* d = "0123456789ABCDEF";
        std::string s(digits, '0');
        for (int i = digits - 1; i >= 0; --i, v >>= 4) s[i] = d[v & 15];
        return s;
    };
    std::string pairs;
    int inBlock = 0;
    std::string body;
    // A bfchar block states its number of entries ahead of them, so the pairs are held back until
    // the block is full or the codes run out.
    auto flush = [&] {
        if (inBlock == 0) return;
        body += std::to_string(inBlock) + " beginbfchar\n" + pairs + "endbfchar\n";
        pairs.clear();
        inBlock = 0;
    };
    for (uint16_t code : f.codes) {
        // Takes the code apart into the two bytes it was built from in AddText: 0xBACF becomes BA
        // CF.
        const char gbk[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
        const std::u16string u = platform::codepage::Utf8ToUtf16(
            platform::codepage::GbkToUtf8(std::string_view(gbk, 2), platform::codepage::OnInvalid::Replace),
            platform::codepage::OnInvalid::Replace);
        if (u.empty()) continue;
        std::string dst;
        // A character outside the basic plane gives two units and so eight digits.
        for (char16_t c : u) dst += hex(c, 4);
        // Code BACF gives the line "<BACF> <5408>".
        pairs += "<" + hex(code, 4) + "> <" + dst + ">\n";
        // A CMap block may hold at most 100 entries.
        if (++inBlock == 100) flush();
    }
    flush();
    // The two code space ranges tell a reader where one-byte and two-byte codes begin, matching
    // the split in AddText. The single bfrange maps 20 to 7E onto the same Unicode values.
    const std::string cmap =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Docketeer-GBK-UCS2 def\n/CMapType 2 def\n"
        "2 begincodespacerange\n<00> <80>\n<8140> <FEFE>\nendcodespacerange\n"
        "1 beginbfrange\n<20> <7E> <0020>\nendbfrange\n" +
        body + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    const std::string packed = DeflateString(cmap);
    PdfOutput& o = *out_;
    // Fills the number that the font object has referred to since WriteFontObjects reserved it.
    o.BeginObject(f.toUnicode);
    o.Write("<< /Length " + std::to_string(packed.size()) + " /Filter /FlateDecode >>\nstream\n");
    o.Write(packed);
    o.Write("\nendstream");
    o.EndObject();
}

bool PdfDocument::Close() {
    if (!out_) return Fail("no open file");
    bool ok = true;
    // A last page that fails does not stop the closing: the output is still released and the state
    // reset, and the failure is returned at the end.
    if (pageOpen_) ok = ClosePage();
    PdfOutput& o = *out_;
    std::string kids;
    for (int p : pageObjects_) kids += std::to_string(p) + " 0 R ";
    o.BeginObject(pagesObject_);
    o.Write("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pageObjects_.size()) + " >>");
    o.EndObject();
    // Runs after the last page is closed, when no further text can add a code.
    WriteToUnicode();
    int outlines = 0;
    // The outline comes before the catalog, which needs its object number, and after the pages,
    // whose numbers its destinations use.
    WriteOutline(&outlines);
    const int catalog = o.Reserve();
    o.BeginObject(catalog);
    std::string c = "<< /Type /Catalog /Pages " + std::to_string(pagesObject_) + " 0 R";
    if (outlines > 0) c += " /Outlines " + std::to_string(outlines) + " 0 R /PageMode /UseOutlines";
    o.Write(c + " >>");
    o.EndObject();
    const int info = o.Reserve();
    o.BeginObject(info);
    o.Write("<< /Producer (Docketeer) >>");
    o.EndObject();
    const bool finished = o.Finish(catalog, info);
    // Read before reset, which destroys the output together with its error number.
    const int err = o.ErrorNumber();
    out_.reset();
    pageObjects_.clear();
    bookmarks_.clear();
    // Object numbers hold for one file only. If they were kept, a file opened next would take its
    // fonts for written and refer to objects it does not contain.
    for (Font& f : fonts_) f = Font{};
    // Without a system error the file is reported as incomplete, with error number 0.
    if (!finished) return Fail(err ? std::string("write failed: ") + std::strerror(err) : "incomplete file", err);
    return ok;
}

// ---- Handle table ---------------------------------------------------------

struct StreamingPdfApi::Table {
    std::map<PdfHandle, std::unique_ptr<PdfDocument>> docs;
    // Starts at 1, as 0 means no document, and only counts up, so the handle of a closed document
    // is not given out again.
    PdfHandle next = 1;
};

StreamingPdfApi::StreamingPdfApi() : table_(std::make_unique<Table>()) {}
StreamingPdfApi::~StreamingPdfApi() = default;

PdfDocument* StreamingPdfApi::Document(PdfHandle h) {
    auto it = table_->docs.find(h);
    return it == table_->docs.end() ? nullptr : it->second.get();
}

PdfHandle StreamingPdfApi::OpenPDF(const std::string& path) {
    auto doc = std::make_unique<PdfDocument>();
    // A document that fails to open never enters the table. Note takes its error number before the
    // object goes away on return.
    if (!Note(doc.get(), doc->Open(path))) return 0;
    const PdfHandle h = table_->next++;
    table_->docs[h] = std::move(doc);
    return h;
}

bool StreamingPdfApi::BeginPagePDF(PdfHandle h) {
    PdfDocument* d = Document(h);
    // The pattern of the calls below: an unknown handle gives a null document, the && skips the
    // call, and Note records the failure.
    return Note(d, d && d->BeginPage());
}
bool StreamingPdfApi::BeginPagePDFEx(PdfHandle h, int widthPt, int heightPt) {
    PdfDocument* d = Document(h);
    return Note(d, d && d->BeginPage(widthPt, heightPt));
}
bool StreamingPdfApi::AddImagePDF(PdfHandle h, const std::string& imagePath) {
    PdfDocument* d = Document(h);
    return Note(d, d && d->AddImage(imagePath));
}
bool StreamingPdfApi::SetFontPDF(PdfHandle h, const std::string& fontName, const std::string& encoding, double sizePt) {
    PdfDocument* d = Document(h);
    return Note(d, d && d->SetFont(fontName, encoding, sizePt));
}
bool StreamingPdfApi::AddTextPDF(PdfHandle h, const std::string& text, double xPt, double yPt) {
    PdfDocument* d = Document(h);
    return Note(d, d && d->AddText(text, xPt, yPt));
}
bool StreamingPdfApi::SetCharSpacingPDF(PdfHandle h, double spacingPt) {
    PdfDocument* d = Document(h);
    return Note(d, d && d->SetCharSpacing(spacingPt));
}
bool StreamingPdfApi::AddTextPDFEx(PdfHandle h, const std::string& text, double xPt, double yPt, double widthPt,
                                   double) {
    PdfDocument* d = Document(h);
    return Note(d, d && d->AddText(text, xPt, yPt, widthPt));
}
bool StreamingPdfApi::ClosePagePDF(PdfHandle h) {
    PdfDocument* d = Document(h);
    return Note(d, d && d->ClosePage());
}
int64_t StreamingPdfApi::CloseBytesPDF(PdfHandle h) {
    PdfDocument* d = Document(h);
    return d ? d->CloseBytes() : 0;
}
int StreamingPdfApi::CreateBookMarkPDF(PdfHandle h, const std::u16string& title, const std::string& options) {
    PdfDocument* d = Document(h);
    return d ? d->CreateBookmark(title, options) : -1;
}
bool StreamingPdfApi::ClosePDF(PdfHandle h) {
    auto it = table_->docs.find(h);
    if (it == table_->docs.end()) return Note(nullptr, false);
    // The error number is taken before the erase destroys the document. The entry goes even when
    // closing failed, so the handle cannot be used again.
    const bool ok = Note(it->second.get(), it->second->Close());
    table_->docs.erase(it);
    return ok;
}

bool StreamingPdfApi::Note(const PdfDocument* d, bool ok) {
    // A successful call leaves the earlier number in place, so it means something only right after
    // a failure. An unknown handle has no document to ask and counts as EBADF.
    if (!ok) lastError_ = d ? d->ErrorNumber() : EBADF;
    return ok;
}

}  // namespace docketeer::indexing::pdf
