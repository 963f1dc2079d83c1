/*
 * Works out how many bits per pixel a page needs, and recolours letterhead pages pixel by pixel.
 * The depth judgement either looks for grey levels or measures coloured marks; the latter runs
 * each pixel through a spread test, a check of its vertical neighbours and a check for a mark
 * directly above or below. The letterhead pass is separate: it classifies a pixel by how far red
 * or blue leads the other channels, then overwrites it.
 */
#include "operations/colour_judge.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace lumenar {

// The spread between the strongest and weakest channel decides, with a stricter limit for dark
// pixels. With blue and green at 120, red 150 passes on its spread of 30; a blue of 150 over 120
// would need 155.
bool IsColouredPixel(int blue, int green, int red) {
    const int hi = std::max({blue, green, red});
    const int lo = std::min({blue, green, red});
    if (hi >= lo + 80) return true;
    if (hi <= 110) return false;
    // Red marks (stamps, letterheads) count from a smaller spread.
    return hi >= lo + 35 || (red == hi && hi >= lo + 30);
}

bool IsNearlyWhitePixel(int blue, int green, int red) { return blue > 220 && green > 220 && red > 220; }

namespace {

constexpr int kBlackBelow = 10;
constexpr int kWhiteAbove = 245;
constexpr int kNeighbourDistance2 = 800;

// A single pixel with unequal channels settles on 24 at once. Otherwise black and middle greys are
// tallied, and paper above 245 is left out of both.
int GreyLevelDepth(const platform::DibView& page) {
    const int step = ColourPixelStep(page.bitCount);
    int64_t black = 0, grey = 0;
    for (int y = 0; y < page.height; ++y) {
        const uint8_t* p = page.Row(y);
        for (int x = 0; x < page.width; ++x, p += step) {
            if (p[0] != p[1] || p[1] != p[2]) return 24;
            if (p[0] < kBlackBelow)
                ++black;
            else if (p[0] <= kWhiteAbove)
                ++grey;
        }
    }
    if (grey == 0) return 1;
    // Mostly black pages count as two-level despite some grey edges: 3 black against 5 grey gives
    // 1, since 5 / 2 is 2.
    return black > grey / 2 ? 1 : 8;
}

// A coloured pixel counts only when its vertical neighbours are paper or the
// same colour: this drops the colour fringes that scanners leave on the edges
// of black strokes.
bool NeighbourAgrees(const uint8_t* p, const uint8_t* n) {
    if (IsNearlyWhitePixel(n[0], n[1], n[2])) return true;
    const int db = p[0] - n[0], dg = p[1] - n[1], dr = p[2] - n[2];
    // Squared distance avoids a root: differences of 16 in all three channels give 768 and agree,
    // 17 give 867 and do not.
    return db * db + dg * dg + dr * dr < kNeighbourDistance2;
}

// The least spread of the three channels that any coloured pixel has.
constexpr int kLeastColourSpread = 30;

// Marks of row y over columns [x0, x1]; returns whether any was set.
bool MarkRow(const platform::DibView& page, int y, int x0, int x1, int step, uint8_t* marks) {
    // Both neighbour rows are read unchecked, so y must lie between 1 and height - 2.
    const uint8_t* row = page.Row(y);
    const uint8_t* below = page.Row(y - 1);
    const uint8_t* above = page.Row(y + 1);
    std::memset(marks + x0, 0, static_cast<size_t>(x1 - x0 + 1));
    bool any = false;
    for (int x = x0; x <= x1; ++x) {
        const int64_t o = static_cast<int64_t>(x) * step;
        const uint8_t* p = row + o;
        // Paper and grey ink fail here, before the full predicate.
        const int hi = std::max(p[0], std::max(p[1], p[2]));
        const int lo = std::min(p[0], std::min(p[1], p[2]));
        // This limit must not exceed the smallest spread IsColouredPixel accepts, or coloured
        // pixels would be lost here.
        if (hi - lo < kLeastColourSpread) continue;
        if (IsColouredPixel(p[0], p[1], p[2]) && NeighbourAgrees(p, below + o) && NeighbourAgrees(p, above + o)) {
            marks[x] = 1;
            any = true;
        }
    }
    return any;
}

int ColourCoverageDepth(const platform::DibView& page, int sensitivity) {
    const int w = page.width, h = page.height;
    const int64_t area = static_cast<int64_t>(w) * h;
    if (area == 0) return 1;
    // Margins of 1 % are left out; rows need a neighbour on both sides and
    // columns stay inside the row even on pages narrower than 100 pixels.
    const int y0 = std::max(h / 100, 1);
    // y1 is inclusive. A height of 2 gives y0 = 1 and y1 = 0, so no row is examined.
    const int y1 = std::min(h - h / 100, h - 2);
    const int x0 = w / 100;
    const int x1 = std::min(w - w / 100, w - 1);
    const int step = ColourPixelStep(page.bitCount);

    int64_t count = 0;
    if (y0 <= y1 && x0 <= x1) {
        // Three mark rows are enough, because a mark is only compared with the rows directly
        // before and after it.
        std::vector<uint8_t> ring(3 * static_cast<size_t>(w), 0);
        uint8_t* prev = ring.data();
        uint8_t* cur = prev + w;
        uint8_t* next = cur + w;
        bool anyPrev = false;
        bool anyCur = MarkRow(page, y0, x0, x1, step, cur);
        for (int y = y0; y <= y1; ++y) {
            bool anyNext = false;
            if (y + 1 <= y1) anyNext = MarkRow(page, y + 1, x0, x1, step, next);
            // The flags also guard the buffers: after the last row, next still holds old marks,
            // and anyNext is false.
            if (anyCur && (anyPrev || anyNext)) {
                for (int x = x0; x <= x1; ++x)
                    if (cur[x] && ((anyPrev && prev[x]) || (anyNext && next[x]))) ++count;
            }
            // The two swaps move each row back one place and hand the oldest buffer to next for
            // reuse.
            std::swap(prev, cur);
            std::swap(cur, next);
            anyPrev = anyCur;
            anyCur = anyNext;
        }
    }
    const double perTenThousand = static_cast<double>(count) * 10000.0 / static_cast<double>(area);
    // The share is taken of the whole page, margins included, and a tie stays at 1. On a million
    // pixels with sensitivity 5, 500 marks give 1 and 501 give 24.
    return static_cast<double>(sensitivity) >= perTenThousand ? 1 : 24;
}

}  // namespace

int JudgeColourDepth(const platform::DibView& page, int sensitivity) {
    switch (page.bitCount) {
        case 1:
            return 1;
        case 8:
            return 8;
        case 24:
        case 32:
            return sensitivity < 0 ? GreyLevelDepth(page) : ColourCoverageDepth(page, sensitivity);
        default:
            return -1;
    }
}

LetterheadTone ClassifyLetterheadPixel(int blue, int green, int red, const LetterheadRule& rule) {
    const int redLead = red - std::max(blue, green);
    // The second test ignores the rule's settings: red 80 over 20 leads by 60, more than 50, and
    // is a mark even below a floor of 90.
    const bool redMark = (red >= rule.redFloor && redLead >= rule.difference) || redLead > (red < 100 ? 50 : red / 2);
    if (redMark) return LetterheadTone::Red;
    if (rule.keepBlue && blue >= rule.redFloor && blue - std::max(red, green) >= rule.difference)
        return LetterheadTone::Blue;
    return LetterheadTone::Grey;
}

void ApplyLetterhead(const platform::DibView& page, uint8_t* pageBits, const platform::DibView& grey,
                     const LetterheadRule& rule) {
    const int step = ColourPixelStep(page.bitCount);
    for (int y = 0; y < page.height; ++y) {
        // Pixels are read and written through pageBits, while page supplies only size, depth and
        // stride. The fourth byte of a 32-bit pixel is left as it was.
        uint8_t* p = pageBits + static_cast<int64_t>(y) * page.stride;
        const uint8_t* g = grey.Row(y);
        for (int x = 0; x < page.width; ++x, p += step) {
            switch (ClassifyLetterheadPixel(p[0], p[1], p[2], rule)) {
                case LetterheadTone::Red:
                    p[0] = 0;
                    p[1] = 0;
                    p[2] = 255;
                    break;
                case LetterheadTone::Blue:
                    p[0] = 255;
                    p[1] = 0;
                    p[2] = 0;
                    break;
                case LetterheadTone::Grey:
                    p[0] = p[1] = p[2] = g[x];
                    break;
            }
        }
    }
}

}  // namespace lumenar
