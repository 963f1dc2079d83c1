#include "docketeer/store/import/pdf_renderer.h"

#include <gtest/gtest.h>

#include <cmath>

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

}  // namespace
}  // namespace docketeer::import
