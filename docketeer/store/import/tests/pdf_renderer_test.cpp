#include "docketeer/store/import/pdf_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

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

TEST(PdfRenderer, BadDocumentsAreRefused) {
    TempDir dir;
    const std::string good = MakePdf({{true}});
    WriteText(dir.path + "corrupt.pdf", "%PDF-1.4\nthis is not a pdf at all");
    WriteText(dir.path + "empty.pdf", "");
    auto r = MakePopplerRenderer();
    EXPECT_FALSE(r->Open(dir.path + "corrupt.pdf"));
    EXPECT_FALSE(r->Open(dir.path + "empty.pdf"));
    EXPECT_FALSE(r->Open(dir.path + "missing.pdf"));
    EXPECT_EQ(r->PageCount(), 0);
    // A password-protected copy, made by qpdf when it is installed.
    WriteText(dir.path + "good.pdf", good);
    const std::string cmd =
        "qpdf --encrypt secret secret 256 -- '" + dir.path + "good.pdf' '" + dir.path + "locked.pdf' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) == 0) EXPECT_FALSE(r->Open(dir.path + "locked.pdf"));
}

TEST(PdfRenderer, HugePageIsRefusedBeforeRendering) {
    TempDir dir;
    WriteText(dir.path + "huge.pdf", MakePdf({{true, 14400, 14400}}));  // 200 x 200 inches
    auto r = MakePopplerRenderer();
    ASSERT_TRUE(r->Open(dir.path + "huge.pdf"));
    EXPECT_EQ(r->RenderPage(0), nullptr);
}

}  // namespace
}  // namespace docketeer::import
