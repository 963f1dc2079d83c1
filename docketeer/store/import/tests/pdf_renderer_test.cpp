#include "docketeer/store/import/pdf_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "docketeer/store/import/tests/test_pdf.h"
#include "platform/dib/dib.h"
#include "platform/testing/temp_dir.h"

namespace docketeer::import {
namespace {

using platform::testing::TempDir;
using platform::testing::WriteText;
using testing::MakePdf;

struct Page {
    int width = 0, height = 0, dpm = 0, bits = 0;
    int dark = 0;  // pixels darker than mid-grey
};

Page Inspect(DibHandle dib) {
    Page p;
    platform::ScopedGlobalLock lock(dib);
    platform::DibView v;
    if (!v.Open(lock.get(), lock.size())) return p;
    p.width = v.width, p.height = v.height, p.bits = v.bitCount, p.dpm = v.header->biXPelsPerMeter;
    for (int y = 0; y < v.height; ++y)
        for (int x = 0; x < v.width; ++x)
            if (v.Row(y)[x * 3 + 1] < 128) ++p.dark;
    return p;
}

TEST(PdfRenderer, PagesAt200DpiOnWhiteWithTheirInk) {
    TempDir dir;
    const std::string path = dir.path + "a.pdf";
    WriteText(path, MakePdf({{false}, {true, 288, 432}}));
    auto r = MakePopplerRenderer();
    ASSERT_TRUE(r->Open(path));
    ASSERT_EQ(r->PageCount(), 2);
    DibHandle blank = r->RenderPage(0);
    ASSERT_TRUE(blank);
    Page b = Inspect(blank);
    EXPECT_EQ(b.width, 1653);  // 595 pt at 200 dpi
    EXPECT_EQ(b.height, 2339);
    EXPECT_EQ(b.bits, 24);
    EXPECT_EQ(b.dpm, std::lround(200 / 0.0254));
    EXPECT_EQ(b.dark, 0);
    GlobalFree(blank);

    DibHandle inked = r->RenderPage(1);
    ASSERT_TRUE(inked);
    Page k = Inspect(inked);
    EXPECT_EQ(k.width, 800);
    EXPECT_EQ(k.height, 1200);

    EXPECT_NEAR(k.dark, 522 * 833, 522 * 833 / 50);  // the box, cut at the page edge: 188 x 300 pt
    GlobalFree(inked);
    EXPECT_EQ(r->RenderPage(2), nullptr);
    EXPECT_EQ(r->RenderPage(-1), nullptr);
}

TEST(PdfRenderer, BadDocumentsAreRefusedAndALockedOneSaysSo) {
    TempDir dir;
    WriteText(dir.path + "corrupt.pdf", "%PDF-1.4\nthis is not a pdf at all");
    WriteText(dir.path + "empty.pdf", "");
    WriteText(dir.path + "locked.pdf", MakePdf({{true}}, /*locked=*/true));
    auto r = MakePopplerRenderer();
    for (const char* name : {"corrupt.pdf", "empty.pdf", "missing.pdf"}) {
        EXPECT_FALSE(r->Open(dir.path + name)) << name;
        EXPECT_FALSE(r->Locked()) << name;
        EXPECT_EQ(r->PageCount(), 0) << name;
    }
    EXPECT_FALSE(r->Open(dir.path + "locked.pdf"));
    EXPECT_TRUE(r->Locked());
    EXPECT_EQ(r->RenderPage(0), nullptr);
    WriteText(dir.path + "open.pdf", MakePdf({{true}}));
    EXPECT_TRUE(r->Open(dir.path + "open.pdf"));
    EXPECT_FALSE(r->Locked());
}

// However large a page declares itself, it is rendered within the pixel
// budget at a lower whole dpi, and its pixels over that dpi give back its
// size on paper.
TEST(PdfRenderer, LargePagesFitThePixelBudgetAndKeepTheirSize) {
    TempDir dir;
    struct Case {
        double widthPt, heightPt;
        int64_t budget;
    } cases[] = {
        {6800, 6800, PdfRenderer::kMaxPagePixels},  // 2.4 x 2.4 m
        {14400, 14400, 4000000},                    // the largest page a PDF allows
        {14400, 20, 4000000},                       // a long strip
        {595, 842, 4000000},                        // A4 at 200 dpi needs 3.9 million pixels
    };
    for (const Case& c : cases) {
        WriteText(dir.path + "big.pdf", MakePdf({{true, c.widthPt, c.heightPt}}));
        auto r = MakePopplerRenderer(c.budget);
        ASSERT_TRUE(r->Open(dir.path + "big.pdf"));
        const int64_t announced = r->PagePixels(0);
        DibHandle dib = r->RenderPage(0);
        ASSERT_TRUE(dib) << c.widthPt << "x" << c.heightPt;
        const Page p = Inspect(dib);
        GlobalFree(dib);
        const int dpi = platform::PpmToDpi(p.dpm);
        EXPECT_LE(int64_t{p.width} * p.height, c.budget) << c.widthPt;
        // Known before rendering, as the import's workers share their memory
        // by it: never below what is made (each side may be a pixel over).
        EXPECT_GE(announced, int64_t{p.width} * p.height) << c.widthPt;
        EXPECT_LE(announced, int64_t{p.width + 1} * (p.height + 1)) << c.widthPt;
        EXPECT_LE(dpi, PdfRenderer::kDpi);
        EXPECT_GT(dpi, 0);
        // The page's size in points from its pixels and dpi, to a pixel.
        EXPECT_NEAR(p.width * 72.0 / dpi, c.widthPt, 72.0 / dpi) << c.widthPt;
        EXPECT_NEAR(p.height * 72.0 / dpi, c.heightPt, 72.0 / dpi) << c.heightPt;
        if (c.widthPt == 595) {
            EXPECT_EQ(dpi, PdfRenderer::kDpi);
        }
    }
}

// A page as its bands came, top band first, put together bottom up as a
// DIB holds it; empty when a band was out of order or over `bandPixels` by
// more than a row.
std::vector<uint8_t> Assembled(PdfRenderer& r, int index, int64_t bandPixels, int& width, int& height, int& dpi) {
    std::vector<uint8_t> rows;
    int next = 0;
    const bool ok = r.RenderBands(index, bandPixels, [&](const PageBand& b) {
        if (b.top != next || int64_t{b.width} * (b.rows - 1) > bandPixels) return false;
        width = b.width, height = b.height, dpi = b.dpi;
        for (int y = 0; y < b.rows; ++y) {
            const uint8_t* row = b.first + (y * b.stride);
            rows.insert(rows.begin(), row, row + 3 * b.width);  // the next row goes below
        }
        next += b.rows;
        return true;
    });
    if (!ok || next != height) rows.clear();
    return rows;
}

// The pixels of a whole rendered page, rows bottom up without padding.
std::vector<uint8_t> Pixels(DibHandle dib, int& width, int& height, int& dpi) {
    platform::ScopedGlobalLock lock(dib);
    platform::DibView v;
    std::vector<uint8_t> rows;
    if (!v.Open(lock.get(), lock.size())) return rows;
    width = v.width, height = v.height, dpi = platform::PpmToDpi(v.header->biYPelsPerMeter);
    for (int y = 0; y < v.height; ++y) rows.insert(rows.end(), v.Row(y), v.Row(y) + 3 * v.width);
    return rows;
}

// A page rendered in bands of any height is the page rendered whole: the
// same size, resolution and pixels, turned and cropped pages too, and a
// page over the pixel budget at its lower dpi. Bands come in order, each
// within its pixels.
TEST(PdfRenderer, APageInBandsIsThePageRenderedWhole) {
    TempDir dir;
    WriteText(dir.path + "a.pdf", MakePdf({{true}, {true, 842, 595}, {true, 301.5, 433.3}, {true, 6800, 6800}}));
    // A page shown turned a quarter, of a crop box within its media box.
    WriteText(dir.path + "turned.pdf",
              testing::AssemblePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /CropBox [40 60 500 800] "
                                    "/Rotate 90 /Contents 4 0 R >>",
                                    "<< /Length 29 >>\nstream\n0 0 0 rg 100 100 200 300 re f\nendstream"}));
    const struct {
        const char* file;
        int page;
    } pages[] = {{"a.pdf", 0}, {"a.pdf", 1}, {"a.pdf", 2}, {"a.pdf", 3}, {"turned.pdf", 0}};
    for (const auto& c : pages) {
        auto r = MakePopplerRenderer(4000000);
        ASSERT_TRUE(r->Open(dir.path + c.file));
        EXPECT_TRUE(r->RendersInBands());
        int w = 0, h = 0, dpi = 0;
        DibHandle dib = r->RenderPage(c.page);
        ASSERT_TRUE(dib) << c.file << " " << c.page;
        const std::vector<uint8_t> whole = Pixels(dib, w, h, dpi);
        GlobalFree(dib);
        for (const int64_t band : {int64_t{w} * 401, int64_t{w} * h / 3, int64_t{1} << 40}) {
            SCOPED_TRACE(std::string(c.file) + " page " + std::to_string(c.page) + ", band " + std::to_string(band));
            int bw = 0, bh = 0, bdpi = 0;
            const std::vector<uint8_t> banded = Assembled(*r, c.page, band, bw, bh, bdpi);
            EXPECT_EQ(bw, w);
            EXPECT_EQ(bh, h);
            EXPECT_EQ(bdpi, dpi);
            EXPECT_TRUE(banded == whole);
        }
    }
    auto r = MakePopplerRenderer();
    ASSERT_TRUE(r->Open(dir.path + "a.pdf"));
    EXPECT_FALSE(r->RenderBands(4, 1 << 20, [](const PageBand&) { return true; }));
    // A band refused ends the page there.
    int bands = 0;
    EXPECT_FALSE(r->RenderBands(0, 1 << 18, [&](const PageBand&) { return ++bands < 2; }));
    EXPECT_EQ(bands, 2);
}

}  // namespace
}  // namespace docketeer::import
