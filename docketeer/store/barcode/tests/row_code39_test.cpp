/*
 * Checks the row-wise Code 39 reading on symbols drawn as ink (0) on paper (255) and split at 128.
 * Element widths in modules come from ZXing's own writer, and a width function turns them into
 * pixels for each row, so a case can distort single elements or rows. One test compares complete
 * readings, where an empty list means the symbol must be refused. The other tests the cheaper look
 * that precedes costly readings.
 */
#include "docketeer/store/barcode/zxing/row_code39.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace docketeer::barcode {
namespace {

constexpr int kWidth = 400;

// The writer's Code 39 elements (1 narrow, 2 wide modules), bars first.
std::vector<int> Elements(const std::string& text) {
    // With no margin the first run is the start character's first bar, so even indexes are bars
    // and odd ones spaces; Draw relies on that.
    const ZXing::BitMatrix m = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::Code39).setMargin(0).encode(text, 0, 1);
    std::vector<int> e;
    for (int x = 0; x < m.width();) {
        int run = 1;
        while (x + run < m.width() && m.get(x + run, 0) == m.get(x, 0)) ++run;
        e.push_back(run);
        x += run;
    }
    return e;
}

// Draws rows [y0, y1) of the symbol from x = 30, each element as wide as
// `px`(row, element index, modules) says.
void Draw(std::vector<uint8_t>& img, const std::string& text, int y0, int y1,
          const std::function<int(int, int, int)>& px) {
    const std::vector<int> e = Elements(text);
    for (int y = y0; y < y1; ++y) {
        // Each row starts again at 30, so the left edge stays fixed while the right one moves with
        // the widths.
        int x = 30;
        for (size_t i = 0; i < e.size(); ++i) {
            const int w = px(y, static_cast<int>(i), e[i]);
            if (i % 2 == 0)
                for (int k = x; k < x + w && k < kWidth; ++k) img[static_cast<size_t>(y) * kWidth + k] = 0;
            x += w;
        }
    }
}

void Mirror(std::vector<uint8_t>& img) {
    for (size_t y = 0; y < img.size() / kWidth; ++y)
        std::reverse(img.begin() + y * kWidth, img.begin() + (y + 1) * kWidth);
}

// Narrow one or two pixels, wide three or four, changing with row and place:
// the split zxing-cpp's reader gets wrong.
int Jittered(int y, int i, int modules) { return modules == 1 ? 1 + (y + i) % 2 : 3 + (y * 3 + i) % 2; }

// The symbol in rows 10 to 40 with a stroke of ink `gap` pixels after its
// stop character in every row: no quiet zone there.
void DrawWithInkAfter(std::vector<uint8_t>& img, const std::string& text, int gap) {
    Draw(img, text, 10, 40, Jittered);
    const std::vector<int> e = Elements(text);
    for (int y = 10; y < 40; ++y) {
        // The end is summed anew for each row because the jitter moves it; a fixed column would
        // not keep `gap` exact.
        int end = 30;
        for (size_t i = 0; i < e.size(); ++i) end += Jittered(y, static_cast<int>(i), e[i]);
        for (int x = end + gap; x < end + gap + 6; ++x) img[static_cast<size_t>(y) * kWidth + x] = 0;
    }
}

TEST(ReadCode39Rows, ReadsNarrowElementsOfOneOrTwoPixelsAndNothingUnsure) {
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> draw;
        bool fullAscii;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"one symbol", [](auto& img) { Draw(img, "DOC-42", 10, 40, Jittered); }, true, {"DOC-42"}},
        {"upside down",
         [](auto& img) {
             Draw(img, "DOC-42", 10, 40, Jittered);
             Mirror(img);
         },
         true,
         {"DOC-42"}},
        {"two symbols, top first",
         [](auto& img) {
             Draw(img, "UPPER", 10, 30, Jittered);
             // Row 50 comes 22 rows after the last one read above (28), more than the 8 that still
             // join a group, so two results are due.
             Draw(img, "LOWER", 50, 70, Jittered);
         },
         true,
         {"UPPER", "LOWER"}},
        {"a narrow element as wide as a wide one in every row",
         [](auto& img) {
             // Element 12 is the third of "D" (start 0 to 8, gap 9, "D" from 10). At 3 pixels it
             // ties with the wide bars, so no three elements stand out.
             Draw(img, "DOC-42", 10, 40, [](int y, int i, int m) { return i == 12 ? 3 : Jittered(y, i, m); });
         },
         true,
         {}},
        {"too few rows", [](auto& img) { Draw(img, "DOC-42", 10, 14, Jittered); }, true, {}},
        {"rows over one symbol reading two texts",
         [](auto& img) {
             Draw(img, "DOC-42", 10, 40, Jittered);
             // Row 40 follows row 38 in the same columns, so both texts fall into one group, and
             // the conflict drops it whole.
             Draw(img, "DOC-43", 40, 70, Jittered);
         },
         true,
         {}},
        {"no quiet zone before the start",
         [](auto& img) {
             Draw(img, "DOC-42", 10, 40, Jittered);
             // Leaves two pixels of paper before a start character 19 wide; half its width is
             // required.
             for (int y = 10; y < 40; ++y)
                 for (int x = 24; x < 28; ++x) img[static_cast<size_t>(y) * kWidth + x] = 0;
         },
         true,
         {}},
        {"ink two pixels after the stop", [](auto& img) { DrawWithInkAfter(img, "DOC-42", 2); }, true, {}},
        {"ink touching the stop", [](auto& img) { DrawWithInkAfter(img, "DOC-42", 0); }, true, {}},
        {"ink touching the stop, upside down",
         [](auto& img) {
             DrawWithInkAfter(img, "DOC-42", 0);
             Mirror(img);
         },
         true,
         {}},
        {"shift characters left to the full-ASCII reading",
         [](auto& img) { Draw(img, "A+B", 10, 40, Jittered); },
         true,
         {}},
        {"shift characters as they are without full ASCII",
         [](auto& img) { Draw(img, "A+B", 10, 40, Jittered); },
         false,
         {"A+B"}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> img(static_cast<size_t>(kWidth) * 80, 255);
        c.draw(img);
        const BarcodeResults r = ReadCode39Rows(img, kWidth, 80, 128, c.fullAscii);
        // Must be an ASSERT: the loop below indexes `want` by the result's position.
        ASSERT_EQ(r.size(), c.want.size()) << c.name;
        for (size_t i = 0; i < r.size(); ++i) {
            EXPECT_EQ(r[i].text, c.want[i]) << c.name;
            EXPECT_EQ(r[i].type, kTypeCode39) << c.name;
            // Mirroring moves the fixed edge from left 30 to exclusive right 370.
            EXPECT_TRUE(r[i].rectangle.left == 30 || r[i].rectangle.right == kWidth - 30) << c.name;
        }
    }
}

// The cheap look for start and stop characters finds them either way round
// and not in bare paper or strokes of text.
TEST(MayHoldCode39, FindsStartOrStopCharactersEitherWayRound) {
    std::vector<uint8_t> img(static_cast<size_t>(kWidth) * 80, 255);
    EXPECT_FALSE(MayHoldCode39(img, kWidth, 80, 128));
    for (int y = 10; y < 70; y += 6)  // strokes of text
        for (int x = 20; x < 380; x += 7)
            for (int k = 0; k < 2 + (x / 7) % 3; ++k) img[static_cast<size_t>(y) * kWidth + x + k] = 0;
    // Any nine runs from a stroke hold four or five wide ones, never the three required.
    EXPECT_FALSE(MayHoldCode39(img, kWidth, 80, 128));
    std::vector<uint8_t> symbol(static_cast<size_t>(kWidth) * 80, 255);
    Draw(symbol, "DOC-42", 10, 40, Jittered);
    EXPECT_TRUE(MayHoldCode39(symbol, kWidth, 80, 128));
    // The start character now lies reversed at the right, its quiet zone after it.
    Mirror(symbol);
    EXPECT_TRUE(MayHoldCode39(symbol, kWidth, 80, 128));
}

}  // namespace
}  // namespace docketeer::barcode
