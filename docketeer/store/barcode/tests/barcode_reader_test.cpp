#include "docketeer/store/barcode/barcode_reader.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <gtest/gtest.h>

#include "docketeer/store/barcode/testing/barcode_pages.h"
#include "docketeer/store/capture/testing/test_pages.h"

namespace {

using namespace docketeer::barcode;
using docketeer::capture::testing::FillBox;
using docketeer::capture::testing::MakePage;

// Draws the symbol with its quiet zone at (x, y), `scale` pixels per module.
void DrawBarcode(DibHandle page, ZXing::BarcodeFormat format, const std::string& text, int x, int y, int scale,
                 int heightPx) {
    ZXing::BitMatrix m = ZXing::MultiFormatWriter(format).setMargin(0).encode(text, 0, 1);
    for (int i = 0; i < m.width(); ++i)
        if (m.get(i, 0)) FillBox(page, x + i * scale, y, x + (i + 1) * scale, y + heightPx);
}

struct Case {
    const char* name;
    int bits;
    ZXing::BarcodeFormat format;
    const char* encoded;
    const char* want;
    int32_t type;
};

TEST(BarcodeReader, ReadsCode128AndExtendedCode39AtEveryDepthWithTheirPlaceOnThePage) {
    auto reader = MakeBarcodeReader(ReaderSettings{});
    ASSERT_TRUE(reader);
    const Case cases[] = {
        {"code128 1-bit", 1, ZXing::BarcodeFormat::Code128, "DOC-2026-0042", "DOC-2026-0042", kTypeCode128},
        {"code128 8-bit", 8, ZXing::BarcodeFormat::Code128, "A1b2", "A1b2", kTypeCode128},
        {"code128 24-bit", 24, ZXing::BarcodeFormat::Code128, "file 7/x", "file 7/x", kTypeCode128},
        {"code39 32-bit", 32, ZXing::BarcodeFormat::Code39, "ABC-123", "ABC-123", kTypeCode39},
        // Full-ASCII Code 39: "+A" reads as a lower-case "a".
        {"code39 extended", 1, ZXing::BarcodeFormat::Code39, "X+Y+Z1", "Xyz1", kTypeCode39},
    };
    for (const Case& c : cases) {
        DibHandle page = MakePage(900, 600, c.bits, 200);
        DrawBarcode(page, c.format, c.encoded, 200, 400, 3, 80);
        BarcodeResults r = reader->Read(page);
        ASSERT_EQ(r.size(), 1u) << c.name;
        EXPECT_EQ(r[0].text, c.want) << c.name;
        EXPECT_EQ(r[0].type, c.type) << c.name;
        // The rectangle lies on the drawn symbol, in top-down page pixels.
        EXPECT_GE(r[0].rectangle.left, 195) << c.name;
        EXPECT_LE(r[0].rectangle.left, 215) << c.name;
        // The whole bar height, not only the rows the symbol was read on.
        EXPECT_GE(r[0].rectangle.top, 395) << c.name;
        EXPECT_LE(r[0].rectangle.top, 405) << c.name;
        EXPECT_GE(r[0].rectangle.bottom, 475) << c.name;
        EXPECT_LE(r[0].rectangle.bottom, 485) << c.name;
        EXPECT_GT(r[0].rectangle.right, r[0].rectangle.left + 100) << c.name;
        GlobalFree(page);
    }
}

TEST(BarcodeReader, SeveralBarcodesComeTopToBottomAndInterleaved25IsOff) {
    auto reader = MakeBarcodeReader(ReaderSettings{});
    DibHandle page = MakePage(1000, 900, 8, 200);
    DrawBarcode(page, ZXing::BarcodeFormat::Code39, "SECOND", 100, 600, 3, 80);
    DrawBarcode(page, ZXing::BarcodeFormat::Code128, "FIRST", 100, 100, 3, 80);
    DrawBarcode(page, ZXing::BarcodeFormat::ITF, "12345678", 100, 350, 3, 80);
    BarcodeResults r = reader->Read(page);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].text, "FIRST");
    EXPECT_EQ(r[1].text, "SECOND");
    GlobalFree(page);
}

// Scans as they come: symbols turned by up to 5 degrees, grainy grey paper
// (as much grain as makes the reader's local levels fail on grey pages) or
// its 1-bit threshold, from 150 to 600 dpi. Each is read, and nothing else.
// Code 39 is drawn at a 2:1 ratio of 0.66-mm to 0.33-mm elements, which at
// 150 dpi are 1 to 3 and 3 to 5 pixels wide.
TEST(BarcodeReader, ReadsTurnedSymbolsOnGrainyScansAtEveryResolution) {
    auto reader = MakeBarcodeReader(ReaderSettings{});
    struct Row {
        ZXing::BarcodeFormat format;
        int dpi, bits;
        double angle;
        double widthMm = 105, heightMm = 148;  // A4 at 400 dpi is first read at half its size
        int grain = 60;
    };
    using F = ZXing::BarcodeFormat;
    const Row rows[] = {
        {F::Code128, 150, 8, -5},
        {F::Code128, 150, 1, 4.5},
        {F::Code39, 150, 8, -2},
        {F::Code39, 150, 8, 0.5},
        {F::Code39, 150, 1, 3},
        {F::Code39, 150, 1, -1.5},
        {F::Code39, 150, 1, 0, 105, 148, 5},  // straight on clean paper: no steps to even out
        {F::Code39, 150, 1, 0.2, 105, 148, 5},
        {F::Code128, 200, 8, 2},
        {F::Code39, 200, 8, -3},
        {F::Code39, 200, 1, 5},
        {F::Code128, 300, 8, 0},
        {F::Code128, 300, 8, -5},
        {F::Code39, 300, 8, 3.5},
        {F::Code39, 300, 1, -4},
        {F::Code128, 600, 8, 5},
        {F::Code39, 600, 8, -2},
        {F::Code128, 600, 1, -1},
        {F::Code39, 400, 8, 1.5, 210, 297},
        {F::Code128, 400, 1, -3, 210, 297},
    };
    uint32_t seed = 1;
    for (const Row& row : rows) {
        docketeer::barcode::testing::BarcodeScan s;
        s.format = row.format;
        s.text = docketeer::barcode::testing::BarcodeText(row.format, seed);
        s.dpi = row.dpi;
        s.bits = row.bits;
        s.angleDeg = row.angle;
        s.widthMm = row.widthMm;
        s.heightMm = row.heightMm;
        s.grain = row.grain;
        s.seed = seed++;
        DibHandle page = docketeer::barcode::testing::MakeBarcodeScan(s);
        const BarcodeResults r = reader->Read(page);
        ASSERT_EQ(r.size(), 1u) << s.text << " " << row.dpi << " dpi " << row.bits << " bits";
        EXPECT_EQ(r[0].text, s.text) << row.dpi << " dpi " << row.bits << " bits";
        // Its rectangle holds the middle of the symbol's left half.
        const double mm = row.dpi / 25.4;
        EXPECT_LE(r[0].rectangle.left, (s.xMm + 5) * mm);
        EXPECT_GE(r[0].rectangle.right, (s.xMm + 10) * mm);
        EXPECT_LE(r[0].rectangle.top, (s.yMm + 5) * mm);
        EXPECT_GE(r[0].rectangle.bottom, (s.yMm + 5) * mm);
        GlobalFree(page);
    }
}

// Zones are read with a quiet zone around them and give what the whole page
// gives there, in page pixels; overlapping zones give a symbol once.
TEST(BarcodeReader, ZonesGiveTheSymbolsWithinThemAsTheWholePageDoes) {
    auto reader = MakeBarcodeReader(ReaderSettings{});
    struct Case {
        const char* name;
        std::vector<BarcodeRect> zones;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"around the second", {{93, 590, 700, 690}}, {"SECOND"}},
        {"both, the lower zone first", {{90, 590, 700, 690}, {90, 90, 700, 190}}, {"FIRST", "SECOND"}},
        {"two halves of one", {{90, 590, 400, 690}, {300, 590, 700, 690}}, {"SECOND"}},
        {"bare paper", {{700, 300, 800, 400}}, {}},
        {"no zones", {}, {}},
    };
    for (int bits : {1, 8}) {  // 1 bit: zones starting inside a byte
        DibHandle page = MakePage(1000, 900, bits, 200);
        DrawBarcode(page, ZXing::BarcodeFormat::Code128, "FIRST", 100, 100, 3, 80);
        DrawBarcode(page, ZXing::BarcodeFormat::Code39, "SECOND", 100, 600, 3, 80);
        const BarcodeResults whole = reader->Read(page);
        ASSERT_EQ(whole.size(), 2u);
        for (const Case& c : cases) {
            const BarcodeResults r = reader->ReadZones(page, c.zones);
            ASSERT_EQ(r.size(), c.texts.size()) << c.name << " " << bits;
            for (size_t i = 0; i < r.size(); ++i) {
                EXPECT_EQ(r[i].text, c.texts[i]) << c.name;
                const BarcodeResult& w = whole[r[i].text == "FIRST" ? 0 : 1];
                EXPECT_NEAR(r[i].rectangle.left, w.rectangle.left, 2) << c.name << " " << bits;
                EXPECT_NEAR(r[i].rectangle.top, w.rectangle.top, 2) << c.name << " " << bits;
                EXPECT_NEAR(r[i].rectangle.right, w.rectangle.right, 2) << c.name << " " << bits;
                EXPECT_NEAR(r[i].rectangle.bottom, w.rectangle.bottom, 2) << c.name << " " << bits;
            }
        }
        GlobalFree(page);
    }
}

TEST(BarcodeReader, BlankUnreadableAndOddPagesGiveNoResults) {
    auto reader = MakeBarcodeReader(ReaderSettings{});
    DibHandle blank = MakePage(300, 200, 1);
    EXPECT_TRUE(reader->Read(blank).empty());
    GlobalFree(blank);
    EXPECT_TRUE(reader->Read(nullptr).empty());
    EXPECT_TRUE(reader->ReadZones(nullptr, {{0, 0, 10, 10}}).empty());
    DibHandle junk = GlobalAlloc(GHND, 20);
    EXPECT_TRUE(reader->Read(junk).empty());
    GlobalFree(junk);
    EXPECT_FALSE(MakeBarcodeReader(ReaderSettings{false, false, false, false}));
}

}  // namespace
