/*
 * Builds PDF files in a temporary directory and has outside tools judge them: qpdf checks the
 * structure, and the poppler tools read back images, fonts, text and page sizes. The source pages
 * are made in code, so sizes, codings and even single pixels are known beforehand. A typical case
 * opens a document, begins a page, adds an image or text, closes the document and only then reads
 * the file. Several cases skip ClosePage and so also depend on Close ending the open page. RunTool
 * drops stderr, so a tool that is not installed shows up only as a non-zero status or empty
 * output.
 */
#include "docketeer/indexing/pdf/pdf_document.h"

#include <gtest/gtest.h>
#include <jpeglib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "docketeer/indexing/pdf/pdf_api.h"
#include "docketeer/indexing/pdf/pdf_output.h"
#include "docketeer/indexing/pdf/testing/page_files.h"
#include "platform/codepage/codepage.h"
#include "platform/testing/temp_dir.h"

namespace docketeer::indexing::pdf {
namespace {

namespace fs = std::filesystem;
using platform::testing::ReadText;
using platform::testing::TempDir;
using testing::RunTool;
using testing::SaveG4Tiff;
using testing::SavePage;

// Quotes a path as one shell word for RunTool; the path itself must hold no single quote, which
// would end the word early.
std::string Q(const std::string& p) { return "'" + p + "'"; }

// GoogleTest builds a new fixture for each test, so every test has its own TempDir and names such
// as "a.jpg" can be used again in another test.
class PdfDocumentTest : public ::testing::Test {
protected:
    TempDir dir{"pdfdoc"};
    // Joins without a separator, so dir.path has to end in one.
    std::string P(const std::string& name) const { return dir.path + name; }
};

// One row of the image table: how to make the source file, and what the writer and pdfimages
// should say about it. The resolution is there to work out the page size.
struct ImageCase {
    const char* name;
    std::function<bool(const std::string&)> make;
    ImageCoding coding;
    const char* pdfimagesEnc;  // "enc" column of pdfimages -list
    const char* colour;        // "color" column
    int widthPx, heightPx, dpi;
};

TEST_F(PdfDocumentTest, EachImageKindGoesInWithItsCodingSizeAndPixels) {
    // The source file decides the coding. JPEGs stay JPEG, a G4 TIFF in one strip is taken as a
    // single strip, and one with 16 rows per strip has 300 / 16, rounded up to 19 strips, to join.
    // The BMPs and the LZW TIFF come out as Flate, which pdfimages lists as "image". The 123-pixel
    // mono page leaves 5 unused bits at the end of each 16-byte row, so row padding is covered as
    // well.
    const std::vector<ImageCase> cases = {
        {"colour.jpg", [](auto& p) { return SavePage(p, 300, 200, 24, 300); }, ImageCoding::kDct, "jpeg", "rgb", 300,
         200, 300},
        {"grey.jpg", [](auto& p) { return SavePage(p, 240, 160, 8, 200); }, ImageCoding::kDct, "jpeg", "gray", 240, 160,
         200},
        {"g4one.tif", [](auto& p) { return SaveG4Tiff(p, 400, 300, 300, 0); }, ImageCoding::kCcittSingleStrip, "ccitt",
         "gray", 400, 300, 300},
        {"g4black.tif", [](auto& p) { return SaveG4Tiff(p, 400, 300, 300, 0, PHOTOMETRIC_MINISBLACK); },
         ImageCoding::kCcittSingleStrip, "ccitt", "gray", 400, 300, 300},
        {"g4strips.tif", [](auto& p) { return SaveG4Tiff(p, 400, 300, 200, 16); }, ImageCoding::kCcittJoined, "ccitt",
         "gray", 400, 300, 200},
        {"colour.bmp", [](auto& p) { return SavePage(p, 120, 90, 24, 150); }, ImageCoding::kFlate, "image", "rgb", 120,
         90, 150},
        {"mono.bmp", [](auto& p) { return SavePage(p, 123, 77, 1, 100); }, ImageCoding::kFlate, "image", "gray", 123,
         77, 100},
        {"grey.tif", [](auto& p) { return SavePage(p, 100, 80, 8, 96, 1, imageio::kTiffLzw); }, ImageCoding::kFlate,
         "image", "gray", 100, 80, 96},
    };
    // All cases share one document, so case i is page i + 1 and also line i of the pdfimages list.
    PdfDocument doc;
    const std::string pdf = P("kinds.pdf");
    ASSERT_TRUE(doc.Open(pdf));
    for (const ImageCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.make(P(c.name)));
        ASSERT_TRUE(doc.BeginPage());
        ASSERT_TRUE(doc.AddImage(P(c.name))) << doc.Error();
        EXPECT_EQ(doc.LastImageCoding(), c.coding);
        ASSERT_TRUE(doc.ClosePage());
    }
    ASSERT_TRUE(doc.Close()) << doc.Error();

    // qpdf gives status 0 only when it finds neither errors nor warnings.
    EXPECT_EQ(RunTool("qpdf --check " + Q(pdf)).status, 0);
    EXPECT_EQ(testing::PdfInfoValue(pdf, "Pages"), std::to_string(cases.size()));
    const std::string list = RunTool("pdfimages -list " + Q(pdf)).out;
    std::istringstream lines(list);
    std::string line;
    std::getline(lines, line);
    std::getline(lines, line);  // two header lines
    for (size_t i = 0; i < cases.size(); ++i) {
        const ImageCase& c = cases[i];
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(std::getline(lines, line));
        std::istringstream f(line);
        std::string page, num, type, width, height, colour, comp, bpc, enc;
        // The columns are split at white space and read up to "enc"; the rest of the line is not
        // looked at. An extra image on a page, such as a mask, would add a line and shift every
        // later case.
        f >> page >> num >> type >> width >> height >> colour >> comp >> bpc >> enc;
        EXPECT_EQ(page, std::to_string(i + 1));
        EXPECT_EQ(width, std::to_string(c.widthPx));
        EXPECT_EQ(height, std::to_string(c.heightPx));
        EXPECT_EQ(colour, c.colour);
        EXPECT_EQ(enc, c.pdfimagesEnc);
        // One pixel spans 72 / dpi points.
        const std::string size = testing::PdfInfoValue(pdf, "Page    " + std::to_string(i + 1) + " size",
                                                       "-f " + std::to_string(i + 1) + " -l " + std::to_string(i + 1));
        // pdfinfo pads the page number to four columns, which is why the key above has four spaces
        // before a one-digit page. From page 10 on the key would need one fewer.
        double w = 0, h = 0;
        ASSERT_EQ(std::sscanf(size.c_str(), "%lf x %lf", &w, &h), 2) << size;
        // For example, 240 pixels at 200 dpi make 240 * 72 / 200 = 86.4 points.
        EXPECT_NEAR(w, c.widthPx * 72.0 / c.dpi, 0.01);
        EXPECT_NEAR(h, c.heightPx * 72.0 / c.dpi, 0.01);
    }
}

// Shows that a JPEG is passed through and not coded again: `pdfimages -j` saves a DCT stream as it
// stands, so the extracted file equals the source only if the embedded bytes do.
TEST_F(PdfDocumentTest, JpegBytesAreThoseOfTheFile) {
    ASSERT_TRUE(SavePage(P("a.jpg"), 200, 100, 24, 300));
    PdfDocument doc;
    ASSERT_TRUE(doc.Open(P("a.pdf")));
    doc.BeginPage();
    ASSERT_TRUE(doc.AddImage(P("a.jpg")));
    ASSERT_TRUE(doc.Close());
    ASSERT_EQ(RunTool("pdfimages -j " + Q(P("a.pdf")) + " " + Q(P("out"))).status, 0);
    EXPECT_EQ(ReadText(P("out-000.jpg")), ReadText(P("a.jpg")));
}

// A CMYK JPEG written with libjpeg's defaults carries the Adobe marker.
bool SaveCmykJpeg(const std::string& path, bool adobeMarker) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    // The standard libjpeg error handler exits the process, so a libjpeg error ends the test
    // program here and does not come back as false.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = 16;
    c.image_height = 8;
    c.input_components = 4;
    c.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&c);
    // Must follow jpeg_set_defaults, which turns the marker on for CMYK, and come before
    // jpeg_start_compress, which begins writing the file.
    c.write_Adobe_marker = adobeMarker ? TRUE : FALSE;
    jpeg_start_compress(&c, TRUE);
    // One row of 16 pixels with 4 samples each, used for all 8 lines; the test looks at the PDF's
    // image dictionary, not at the colours.
    std::vector<JSAMPLE> row(16 * 4, 40);
    while (c.next_scanline < c.image_height) {
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    // Writes the last buffered bytes to `f`, so it has to run before fclose.
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return std::fclose(f) == 0;
}

// Adobe's CMYK JPEGs store inverted ink; only they get the inverting decode
// array, or every page from such a file comes out as a negative.
TEST_F(PdfDocumentTest, AdobeCmykJpegKeepsItsInvertedDecode) {
    // Both rounds use the same file names; the second overwrites the first.
    for (bool adobe : {true, false}) {
        SCOPED_TRACE(adobe ? "Adobe marker" : "no marker");
        ASSERT_TRUE(SaveCmykJpeg(P("c.jpg"), adobe));
        PdfDocument doc;
        ASSERT_TRUE(doc.Open(P("c.pdf")));
        doc.BeginPage();
        ASSERT_TRUE(doc.AddImage(P("c.jpg")));
        ASSERT_TRUE(doc.Close());
        const std::string pdf = ReadText(P("c.pdf"));
        EXPECT_NE(pdf.find("/DeviceCMYK"), std::string::npos);
        // Comparing the search result with `adobe` checks both directions: the array is there with
        // the marker and absent without it. Searching the raw bytes works because the image
        // dictionary is not compressed.
        EXPECT_EQ(pdf.find("/Decode [1 0 1 0 1 0 1 0]") != std::string::npos, adobe);
    }
}

// A cross-reference entry for an object never written would point readers at
// byte 0: such a file is reported as failed, not finished.
TEST_F(PdfDocumentTest, ObjectReservedButNeverWrittenFailsTheFinish) {
    for (bool writeAll : {true, false}) {
        SCOPED_TRACE(writeAll ? "all written" : "one left out");
        std::string error;
        auto out = PdfOutput::Create(P("o.pdf"), &error);
        ASSERT_TRUE(out) << error;
        out->Write("%PDF-1.4\n");
        // Reserve returns 1, 2 and 3 here, so the catalog can name the page tree before that
        // object exists.
        const int catalog = out->Reserve();
        const int pages = out->Reserve();
        const int spare = out->Reserve();
        out->BeginObject(catalog);
        out->Write("<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>");
        out->EndObject();
        out->BeginObject(pages);
        out->Write("<< /Type /Pages /Kids [] /Count 0 >>");
        out->EndObject();
        if (writeAll) {
            out->BeginObject(spare);
            out->Write("null");
            out->EndObject();
        }
        // In the second round the spare object keeps its offset of -1, so Finish returns false
        // although every byte reached the disk. The 0 means there is no info object, and the
        // trailer then has no /Info.
        EXPECT_EQ(out->Finish(catalog, 0), writeAll);
    }
}

// The image as a reader decodes it holds the file's black pixels: catches
// inverted fax data and strips joined in the wrong order.
TEST_F(PdfDocumentTest, BilevelPagesDecodeToTheirPixels) {
    struct Case {
        const char* name;
        uint16_t photometric;
        int rowsPerStrip;
    };
    // Zero rows per strip means one strip. At 7 rows the 96 lines make 14 strips, the last with 5
    // rows; at 5 rows they make 20, the last with a single row. Short last strips are thus part of
    // the joining test, in both photometric senses.
    for (const Case& c :
         {Case{"white.tif", PHOTOMETRIC_MINISWHITE, 0}, Case{"black.tif", PHOTOMETRIC_MINISBLACK, 0},
          Case{"strips.tif", PHOTOMETRIC_MINISWHITE, 7}, Case{"strips-black.tif", PHOTOMETRIC_MINISBLACK, 5}}) {
        SCOPED_TRACE(c.name);
        const int w = 144, h = 96, dpi = 72;
        ASSERT_TRUE(SaveG4Tiff(P(c.name), w, h, dpi, c.rowsPerStrip, c.photometric));
        PdfDocument doc;
        ASSERT_TRUE(doc.Open(P("bw.pdf")));
        doc.BeginPage();
        ASSERT_TRUE(doc.AddImage(P(c.name)));
        ASSERT_TRUE(doc.Close());
        ASSERT_EQ(RunTool("pdfimages " + Q(P("bw.pdf")) + " " + Q(P("bw"))).status, 0);
        // For a bilevel image pdfimages writes a binary PBM: a text header, then packed rows from
        // the top. Here the header "P4", "144 96" takes 10 bytes with its line ends, and the
        // pixels start right after it.
        const std::string pbm = ReadText(P("bw-000.pbm"));
        const std::string head = "P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
        ASSERT_EQ(pbm.substr(0, head.size()), head);
        // Draws the page again with the size and default seed that SaveG4Tiff used, so its bits
        // are the expected picture.
        DibHandle dib = testing::MakeDocumentPage(w, h, 1, dpi);
        platform::ScopedGlobal owner(dib);
        platform::ScopedGlobalLock lock(dib);
        platform::DibView v;
        v.Open(lock.get(), lock.size());
        int wrong = 0, black = 0;
        const size_t rowBytes = (w + 7) / 8;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool want = (v.Row(h - 1 - y)[x >> 3] >> (7 - (x & 7))) & 1;
                // For x = 10, y = 2 this is byte 10 + 2 * 18 + 1 = 47 of the file, and the pixel
                // is bit 5 of it.
                const auto byte = static_cast<uint8_t>(pbm[head.size() + y * rowBytes + (x >> 3)]);
                const bool got = (byte >> (7 - (x & 7))) & 1;  // PBM: 1 is black
                black += want;
                wrong += want != got;
            }
        // Without this, two blank pages would agree in every pixel and the test would pass on
        // nothing.
        EXPECT_GT(black, 100);
        EXPECT_EQ(wrong, 0);
    }
}

// Covers a page with text and no image, in both kinds of font: the two-byte Chinese one and a
// one-byte Latin one. Each text must come back from pdftotext as the UTF-8 that went in.
TEST_F(PdfDocumentTest, ChineseAndLatinTextIsFoundWithItsFonts) {
    PdfDocument doc;
    ASSERT_TRUE(doc.Open(P("t.pdf")));
    ASSERT_TRUE(doc.BeginPage(585, 842));
    ASSERT_TRUE(doc.SetFont("STSong-Light", "GB-EUC-H", 28));
    // "堃" and "喆" are GBK characters outside GB 2312.
    ASSERT_TRUE(doc.AddText("目  录 堃喆…12", 230, 750));
    ASSERT_TRUE(doc.SetFont("Helvetica", "winansi", 12));
    ASSERT_TRUE(doc.AddText("Caf\xC3\xA9 Invoice", 50, 600, 200));
    ASSERT_TRUE(doc.ClosePage());
    ASSERT_TRUE(doc.Close());
    EXPECT_EQ(RunTool("qpdf --check " + Q(P("t.pdf"))).status, 0);
    const std::string fonts = RunTool("pdffonts " + Q(P("t.pdf"))).out;
    // The font was asked for with GB-EUC-H, yet the file must name GBK-EUC-H, because the narrower
    // encoding has no codes for the two characters outside GB 2312.
    EXPECT_NE(fonts.find("STSong-Light-GBK-EUC-H"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("CID Type 0"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("Helvetica"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("WinAnsi"), std::string::npos) << fonts;
    const std::string text = RunTool("pdftotext -enc UTF-8 " + Q(P("t.pdf")) + " -").out;
    EXPECT_NE(text.find("堃喆…12"), std::string::npos) << text;
    EXPECT_NE(text.find("目"), std::string::npos) << text;
    EXPECT_NE(text.find("Caf\xC3\xA9 Invoice"), std::string::npos) << text;
    // Only the first 9 characters, "585 x 842", are compared; pdfinfo puts a unit after the
    // numbers.
    EXPECT_EQ(testing::PdfInfoValue(P("t.pdf"), "Page size").substr(0, 9), "585 x 842");
}

// Mixes one-byte Latin and two-byte Chinese codes in a single string of the Chinese font. Digits,
// hyphen and spaces have to read back in place, which fails if the font's map to Unicode covers
// the Chinese codes alone.
TEST_F(PdfDocumentTest, LatinInTheChineseFontReadsBackAsWritten) {
    PdfDocument doc;
    ASSERT_TRUE(doc.Open(P("latin.pdf")));
    ASSERT_TRUE(doc.BeginPage(585, 842));
    ASSERT_TRUE(doc.SetFont("STSong-Light", "GBK-EUC-H", 12));
    ASSERT_TRUE(doc.AddText("Invoice 12", 50, 700));
    ASSERT_TRUE(doc.AddText("HT-2024 发票 Page 0001", 50, 650));
    ASSERT_TRUE(doc.ClosePage());
    ASSERT_TRUE(doc.Close());
    EXPECT_EQ(RunTool("qpdf --check " + Q(P("latin.pdf"))).status, 0);
    const std::string text = RunTool("pdftotext -enc UTF-8 " + Q(P("latin.pdf")) + " -").out;
    EXPECT_NE(text.find("Invoice 12"), std::string::npos) << text;
    EXPECT_NE(text.find("HT-2024 发票 Page 0001"), std::string::npos) << text;
}

// The two-byte codes mapped by the Chinese font's ToUnicode CMap: each
// "N beginbfchar" block's entry count, and code -> UTF-16 (hex) over every
// bfchar entry and bfrange.
struct TextMap {
    std::vector<int> blocks;
    std::map<unsigned, std::string> codes;
};
// Has qpdf rewrite the file with plain streams, so that the CMap can be read as text, then parses
// it line by line. Only the first CMap is read, so the document should hold just one. If qpdf
// fails or there is no CMap the result is empty, which the caller sees as too few blocks.
TextMap ReadTextMap(const std::string& pdf, const std::string& uncompressed) {
    TextMap m;
    if (RunTool("qpdf --qdf --object-streams=disable " + Q(pdf) + " " + Q(uncompressed)).status != 0) return m;
    const std::string all = ReadText(uncompressed);
    const size_t begin = all.find("begincmap"), end = all.find("endcmap", begin);
    if (begin == std::string::npos || end == std::string::npos) return m;
    std::istringstream in(all.substr(begin, end - begin));
    std::string line;
    enum { kNone, kChar, kRange } inBlock = kNone;
    // Drops the angle brackets and reads the rest as hex: "<B0A1>" gives 0xB0A1.
    auto hex = [](const std::string& s) {
        return static_cast<unsigned>(std::stoul(s.substr(1, s.size() - 2), nullptr, 16));
    };
    // Entries are told apart by their word count, so this relies on the CMap having one entry per
    // line with spaces between the codes: two words for a bfchar entry, three for a bfrange.
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string x; words >> x;) w.push_back(x);
        if (w.size() == 2 && w[1] == "beginbfchar") {
            m.blocks.push_back(std::stoi(w[0]));
            inBlock = kChar;
        } else if (w.size() == 2 && w[1] == "beginbfrange") {
            inBlock = kRange;
        } else if (!w.empty() && (w[0] == "endbfchar" || w[0] == "endbfrange")) {
            inBlock = kNone;
        } else if (inBlock == kChar && w.size() == 2) {
            // The target stays as the file's hex text, so it is later compared digit for digit,
            // letter case included.
            m.codes[hex(w[0])] = w[1].substr(1, w[1].size() - 2);
        } else if (inBlock == kRange && w.size() == 3) {
            // A range counts up from its target. With <20> <7E> <0020>, code 0x41 is 0x21 past the
            // first and maps to "0041".
            const unsigned first = hex(w[0]), last = hex(w[1]), to = hex(w[2]);
            for (unsigned c = first; c <= last; ++c) {
                char u[8];
                std::snprintf(u, sizeof u, "%04X", to + (c - first));
                m.codes[c] = u;
            }
        }
    }
    return m;
}

// More distinct Chinese characters than one bfchar block may hold: the
// map comes in blocks of at most 100, gives every character its Unicode,
// and the space of the Chinese font reads back as a space.
TEST_F(PdfDocumentTest, ManyChineseCharactersMapBackInBlocksOfAtMostAHundred) {
    std::vector<std::string> chars;  // GB 2312 rows 16 and 17: 188 characters
    std::map<unsigned, std::string> want;
    for (unsigned lead : {0xB0u, 0xB1u})
        for (unsigned trail = 0xA1; trail <= 0xFE; ++trail) {
            const char gbk[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            chars.push_back(platform::codepage::GbkToUtf8(std::string_view(gbk, 2)));
            ASSERT_FALSE(chars.back().empty());
            const std::u16string u = platform::codepage::Utf8ToUtf16(chars.back());
            ASSERT_EQ(u.size(), 1u);
            char hex[8];
            // Four upper-case digits, the same form ReadTextMap builds for ranges.
            std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(u[0]));
            // The key is the two-byte code as one number: 0xB0 and 0xA1 give 0xB0A1.
            want[lead << 8 | trail] = hex;
        }
    PdfDocument doc;
    ASSERT_TRUE(doc.Open(P("many.pdf")));
    ASSERT_TRUE(doc.BeginPage(585, 842));
    ASSERT_TRUE(doc.SetFont(kSongFont, kSongEncoding, 10));
    std::vector<std::string> lines;
    // Sixteen characters to a line make 12 lines, the last with 12 characters. Their baselines run
    // from 786 down to 632, well above the extra line at 400.
    for (size_t i = 0; i < chars.size(); i += 16) {
        std::string line;
        for (size_t k = i; k < std::min(chars.size(), i + 16); ++k) line += chars[k];
        lines.push_back(line);
        ASSERT_TRUE(doc.AddText(line, 40, 800 - 14 * static_cast<double>(lines.size())));
    }
    // Uses four characters already on the page, so the space is the one new code it brings in.
    ASSERT_TRUE(doc.AddText(chars[0] + chars[1] + " " + chars[2] + chars[3], 40, 400));
    ASSERT_TRUE(doc.ClosePage());
    ASSERT_TRUE(doc.Close());

    const TextMap map = ReadTextMap(P("many.pdf"), P("plain.pdf"));
    // 188 characters at no more than 100 per block need at least two blocks.
    ASSERT_GE(map.blocks.size(), 2u);
    int entries = 0;
    for (int n : map.blocks) {
        EXPECT_GE(n, 1);
        EXPECT_LE(n, 100);
        entries += n;
    }
    // Equality means a character used twice still has one entry. The space must then come from a
    // bfrange, as a bfchar entry for it would make 189.
    EXPECT_EQ(entries, static_cast<int>(want.size()));
    for (const auto& [code, unicode] : want) {
        auto it = map.codes.find(code);
        ASSERT_NE(it, map.codes.end()) << std::hex << code;
        EXPECT_EQ(it->second, unicode) << std::hex << code;
    }
    ASSERT_TRUE(map.codes.count(0x20));
    EXPECT_EQ(map.codes.at(0x20), "0020");

    const std::string text = RunTool("pdftotext -enc UTF-8 " + Q(P("many.pdf")) + " -").out;
    for (const std::string& line : lines) EXPECT_NE(text.find(line), std::string::npos) << line;
    EXPECT_NE(text.find(chars[0] + chars[1] + " " + chars[2] + chars[3]), std::string::npos) << text;
}

// Makes the same image page with and without text and compares the two renderings. The page is 600
// * 72 / 150 = 288 points wide and 192 high, so both text positions lie on it, and any painted
// glyph could change the picture.
TEST_F(PdfDocumentTest, TextOverAnImageIsSearchableButNeverPainted) {
    ASSERT_TRUE(SaveG4Tiff(P("p.tif"), 600, 400, 150, 0));
    for (bool withText : {false, true}) {
        PdfDocument doc;
        ASSERT_TRUE(doc.Open(P(withText ? "with.pdf" : "without.pdf")));
        doc.BeginPage();
        ASSERT_TRUE(doc.AddImage(P("p.tif")));
        if (withText) {
            ASSERT_TRUE(doc.SetFont("Helvetica", "winansi", 14));
            ASSERT_TRUE(doc.AddText("Quarterly", 40, 100, 80));
            ASSERT_TRUE(doc.SetFont("STSong-Light", "GB-EUC-H", 14));
            ASSERT_TRUE(doc.AddText("季度报告", 40, 60));
        }
        ASSERT_TRUE(doc.Close());
    }
    const std::string text = RunTool("pdftotext -enc UTF-8 " + Q(P("with.pdf")) + " -").out;
    EXPECT_NE(text.find("Quarterly"), std::string::npos) << text;
    EXPECT_NE(text.find("季度报告"), std::string::npos) << text;
    ASSERT_EQ(RunTool("pdftoppm -r 50 " + Q(P("with.pdf")) + " " + Q(P("with"))).status, 0);
    ASSERT_EQ(RunTool("pdftoppm -r 50 " + Q(P("without.pdf")) + " " + Q(P("without"))).status, 0);
    const std::string a = ReadText(P("with-1.ppm")), b = ReadText(P("without-1.ppm"));
    // Two empty reads would compare equal as well, so at least one picture must have content.
    EXPECT_FALSE(a.empty());
    // Compared as a plain bool, so that a failure does not print two whole images.
    EXPECT_TRUE(a == b);
}

// Builds a three-level outline and then a second top-level entry, and reads the tree back through
// qpdf's JSON. The number returned for an entry is what later entries name as their parent, so
// parents have to be created first.
TEST_F(PdfDocumentTest, OutlineHasUtf16TitlesNestingAndFitDestinations) {
    ASSERT_TRUE(SavePage(P("a.jpg"), 50, 50, 8, 72));
    PdfDocument doc;
    ASSERT_TRUE(doc.Open(P("o.pdf")));
    for (int i = 0; i < 3; ++i) {
        doc.BeginPage();
        ASSERT_TRUE(doc.AddImage(P("a.jpg")));
        ASSERT_TRUE(doc.ClosePage());
    }
    const int first = doc.CreateBookmark(u"第一章", "destination={type fitwindow page 2}");
    ASSERT_GT(first, 0);
    // The empty destname makes an entry that leads to no page. The second character of its title
    // is U+20000, a surrogate pair in UTF-16, so titles have to keep such pairs together.
    const int child = doc.CreateBookmark(u"节 𠀀", "destname={} parent=" + std::to_string(first));
    ASSERT_GT(child, 0);
    ASSERT_GT(doc.CreateBookmark(u"Appendix", "destination={type fitwindow page 3} parent=" + std::to_string(child)),
              0);
    ASSERT_GT(doc.CreateBookmark(u"末", "destination={type fitwindow page 1}"), 0);
    // Three kinds of bad options give -1: a page without its number, a parent that was never
    // returned, and a word that is no option. The document must still close and pass qpdf
    // afterwards.
    EXPECT_EQ(doc.CreateBookmark(u"x", "destination={type fitwindow page }"), -1);
    EXPECT_EQ(doc.CreateBookmark(u"x", "destname={} parent=99"), -1);
    EXPECT_EQ(doc.CreateBookmark(u"x", "something"), -1);
    ASSERT_TRUE(doc.Close());
    EXPECT_EQ(RunTool("qpdf --check " + Q(P("o.pdf"))).status, 0);
    const std::string json = RunTool("qpdf --json --json-key=outlines " + Q(P("o.pdf"))).out;
    // Titles in order, with their destination pages (null: none).
    auto at = [&](const std::string& s) { return json.find(s); };
    const size_t t1 = at("\"title\": \"第一章\""), t2 = at("\"title\": \"节 𠀀\""), t3 = at("\"title\": \"Appendix\""),
                 t4 = at("\"title\": \"末\"");
    ASSERT_NE(t1, std::string::npos) << json;
    ASSERT_NE(t2, std::string::npos) << json;
    ASSERT_NE(t3, std::string::npos) << json;
    ASSERT_NE(t4, std::string::npos) << json;
    EXPECT_NE(json.find("\"/Fit\""), std::string::npos);
    // The JSON lists each entry's keys alphabetically ("destpageposfrom1",
    // "kids", "title"), so a child's fields lie between its parent's
    // destination and title.
    const size_t p2 = at("\"destpageposfrom1\": 2"), p3 = at("\"destpageposfrom1\": 3"),
                 p1 = at("\"destpageposfrom1\": 1");
    // Traced through the tree: the first chapter gives page 2, then its kids open; the child has
    // no page, its own kid gives page 3 and the title "Appendix"; then the child's and the
    // chapter's titles close the nesting. The last entry follows with page 1 and its title. If
    // "Appendix" were not nested, page 3 would come after the chapter's title.
    EXPECT_LT(p2, p3);
    EXPECT_LT(p3, t3);
    EXPECT_LT(t3, t2);
    EXPECT_LT(t2, t1);
    EXPECT_LT(t1, p1);
    EXPECT_LT(p1, t4);
    EXPECT_EQ(json.find("\"destpageposfrom1\": 4"), std::string::npos);
}

// Measures the file while the document is still open: ClosePage has to flush, or the size would
// lag behind. Each page must add at least the JPEG's full size, so the same image used three times
// is stored three times.
TEST_F(PdfDocumentTest, EachClosedPageIsOnDiskAtOnce) {
    ASSERT_TRUE(SavePage(P("a.jpg"), 400, 400, 24, 200));
    const auto jpegBytes = fs::file_size(P("a.jpg"));
    PdfDocument doc;
    ASSERT_TRUE(doc.Open(P("s.pdf")));
    uintmax_t last = 0;
    for (int i = 0; i < 3; ++i) {
        doc.BeginPage();
        ASSERT_TRUE(doc.AddImage(P("a.jpg")));
        ASSERT_TRUE(doc.ClosePage());
        const auto now = fs::file_size(P("s.pdf"));
        EXPECT_GE(now, last + jpegBytes);
        last = now;
    }
    ASSERT_TRUE(doc.Close());
    EXPECT_EQ(RunTool("qpdf --check " + Q(P("s.pdf"))).status, 0);
}

// An image that cannot be read fails its own AddImage call and nothing more: the page can still be
// closed, later pages work, and all four are counted at the end.
TEST_F(PdfDocumentTest, UnreadableImagesLeaveABlankPageAndAValidFile) {
    // Starts like a JPEG, with the start-of-image and APP0 markers, but has no frame header. The
    // length is given as 11 bytes: four marker bytes and the seven letters.
    platform::testing::WriteText(P("bad.jpg"), std::string("\xFF\xD8\xFF\xE0garbage", 11));
    platform::testing::WriteText(P("empty.tif"), "");
    ASSERT_TRUE(SavePage(P("ok.jpg"), 60, 60, 24, 72));
    PdfDocument doc;
    ASSERT_TRUE(doc.Open(P("b.pdf")));
    for (const char* name : {"bad.jpg", "empty.tif", "missing.bmp", "ok.jpg"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(doc.BeginPage());
        EXPECT_EQ(doc.AddImage(P(name)), std::string(name) == "ok.jpg");
        if (std::string(name) != "ok.jpg") {
            // The failed call must also leave a message for the caller to show.
            EXPECT_FALSE(doc.Error().empty());
        }
        ASSERT_TRUE(doc.ClosePage());
    }
    ASSERT_TRUE(doc.Close());
    EXPECT_EQ(RunTool("qpdf --check " + Q(P("b.pdf"))).status, 0);
    EXPECT_EQ(testing::PdfInfoValue(P("b.pdf"), "Pages"), "4");
}

TEST_F(PdfDocumentTest, FailuresAreReported) {
    PdfDocument doc;
    EXPECT_FALSE(doc.Open(P("no/such/folder/x.pdf")));
    EXPECT_FALSE(doc.Error().empty());
    // Without an open file a page cannot begin either.
    EXPECT_FALSE(doc.BeginPage());
    // A full disk: the page does not reach it, and the file is not complete.
    ASSERT_TRUE(SavePage(P("a.jpg"), 300, 300, 24, 72));
    PdfDocument full;
    // On Linux this device opens normally and fails every write with ENOSPC, so the error can only
    // appear once bytes are flushed. ClosePage is the first call required to report it, and Close
    // must still report it afterwards.
    ASSERT_TRUE(full.Open("/dev/full"));
    full.BeginPage();
    full.AddImage(P("a.jpg"));
    EXPECT_FALSE(full.ClosePage());
    EXPECT_FALSE(full.Close());
    // Text needs a font, fonts need a known name.
    PdfDocument t;
    ASSERT_TRUE(t.Open(P("t.pdf")));
    t.BeginPage(100, 100);
    // No font has been set on this page yet.
    EXPECT_FALSE(t.AddText("x", 1, 1));
    EXPECT_FALSE(t.SetFont("Comic", "winansi", 10));
    EXPECT_FALSE(t.SetFont("Helvetica", "winansi", 0));
    // The refused calls above must not mark the document as failed, so it still closes well.
    EXPECT_TRUE(t.Close());
}

// Keeps two documents open at once through the handle API, with a font and a page of its own for
// each, and checks that the text of each ends up in its own file.
TEST(StreamingPdfApiTest, HandlesAreSeparateDocumentsAndUnknownHandlesFail) {
    TempDir dir("pdfapi");
    StreamingPdfApi api;
    const PdfHandle a = api.OpenPDF(dir.path + "a.pdf");
    const PdfHandle b = api.OpenPDF(dir.path + "b.pdf");
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    ASSERT_NE(a, b);
    // Zero is the handle of a failed open, which is why the two good handles are checked against
    // it first.
    EXPECT_EQ(api.OpenPDF(dir.path + "none/x.pdf"), 0);
    ASSERT_TRUE(api.BeginPagePDFEx(a, 585, 842));
    ASSERT_TRUE(api.SetFontPDF(a, "STSong-Light", "GB-EUC-H", 12));
    ASSERT_TRUE(api.AddTextPDF(a, "甲", 50, 50));
    ASSERT_TRUE(api.ClosePagePDF(a));
    ASSERT_TRUE(api.BeginPagePDFEx(b, 100, 100));
    ASSERT_TRUE(api.SetFontPDF(b, "Helvetica", "winansi", 12));
    ASSERT_TRUE(api.AddTextPDFEx(b, "Bee", 5, 5, 30, 0));
    ASSERT_TRUE(api.ClosePagePDF(b));
    EXPECT_TRUE(api.ClosePDF(a));
    EXPECT_TRUE(api.ClosePDF(b));
    // Closing gives the handle up, so a second close finds no document and fails, like a number
    // that was never handed out.
    EXPECT_FALSE(api.ClosePDF(a));
    EXPECT_FALSE(api.BeginPagePDF(12345));
    // Bookmark calls return a number, so their failure value is -1 and not false.
    EXPECT_EQ(api.CreateBookMarkPDF(12345, u"x", "destname={}"), -1);
    for (const char* name : {"a.pdf", "b.pdf"}) EXPECT_EQ(RunTool("qpdf --check " + Q(dir.path + name)).status, 0);
    EXPECT_NE(RunTool("pdftotext -enc UTF-8 " + Q(dir.path + "a.pdf") + " -").out.find("甲"), std::string::npos);
    EXPECT_NE(RunTool("pdftotext " + Q(dir.path + "b.pdf") + " -").out.find("Bee"), std::string::npos);
}

}  // namespace
}  // namespace docketeer::indexing::pdf
