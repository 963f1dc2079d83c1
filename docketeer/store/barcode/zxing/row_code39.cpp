#include "docketeer/store/barcode/zxing/row_code39.h"

#include <algorithm>
#include <string>

namespace docketeer::barcode {
namespace {

// The symbology's characters and their nine elements (bar, space, ... bar;
// the first element in the highest bit, 1 for wide).
constexpr char kChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*";
constexpr uint16_t kPatterns[] = {
    0x034, 0x121, 0x061, 0x160, 0x031, 0x130, 0x070, 0x025, 0x124, 0x064,  // 0-9
    0x109, 0x049, 0x148, 0x019, 0x118, 0x058, 0x00D, 0x10C, 0x04C, 0x01C,  // A-J
    0x103, 0x043, 0x142, 0x013, 0x112, 0x052, 0x007, 0x106, 0x046, 0x016,  // K-T
    0x181, 0x0C1, 0x1C0, 0x091, 0x190, 0x0D0, 0x085, 0x184, 0x0C4, 0x0A8,  // U-$
    0x0A2, 0x08A, 0x02A, 0x094,                                            // / + % *
};
static_assert(sizeof kPatterns / sizeof kPatterns[0] == sizeof kChars - 1);

constexpr int kRowStep = 2;               // rows looked at
constexpr int kAgreeing = 3;              // rows that must read a symbol alike
constexpr int kRowsApart = 4 * kRowStep;  // rows of one symbol follow closer than this

// The character of nine element widths; 0 when its three widest elements
// are not each wider than the six others, or they make no character.
char Character(const int* w) {
    int sorted[9];
    std::copy(w, w + 9, sorted);
    std::sort(sorted, sorted + 9, [](int a, int b) { return a > b; });
    const int widestNarrow = sorted[3];
    if (sorted[2] <= widestNarrow) return 0;
    if (sorted[0] > 4 * (sorted[8] + 1)) return 0;  // no symbol is that uneven
    uint16_t pattern = 0;
    for (int i = 0; i < 9; ++i) pattern = static_cast<uint16_t>(pattern << 1 | (w[i] > widestNarrow ? 1 : 0));
    for (size_t c = 0; c < sizeof kPatterns / sizeof kPatterns[0]; ++c)
        if (kPatterns[c] == pattern) return kChars[c];
    return 0;
}

int Sum(const int* w) {
    int s = 0;
    for (int i = 0; i < 9; ++i) s += w[i];
    return s;
}

struct RowRead {
    std::string text;
    int y, left, right;  // right exclusive
};

// The symbols along one row, given as alternating runs starting with paper.
void ReadRow(const std::vector<int>& runs, int y, std::vector<RowRead>& out) {
    const int n = static_cast<int>(runs.size());
    int x = 0;
    for (int i = 1; i + 9 <= n; i += 2) {  // runs at odd places are ink
        x += runs[i - 1];
        const int* start = &runs[static_cast<size_t>(i)];
        const int charWidth = Sum(start);
        if (runs[i - 1] * 2 < charWidth || Character(start) != '*') {
            x += runs[i];
            continue;
        }
        // Characters after the start, each behind a gap, up to the stop.
        std::string text;
        int at = i + 9;
        int end = x + charWidth;
        bool stopped = false;
        while (at + 10 <= n) {
            const int gap = runs[at];
            const int* c = &runs[static_cast<size_t>(at + 1)];
            const int width = Sum(c);
            if (gap * 2 > charWidth || width * 10 < charWidth * 7 || width * 10 > charWidth * 14) break;
            const char ch = Character(c);
            if (ch == 0) break;
            end += gap + width;
            at += 10;
            if (ch == '*') {
                stopped = true;
                break;
            }
            text += ch;
        }
        if (stopped && !text.empty() && at < n && runs[at] * 2 >= charWidth) {
            out.push_back({text, y, x, end});
            // Past the symbol; the run after it is paper.
            for (int k = i; k < at; ++k) x += runs[k];
            i = at - 1;
            continue;
        }
        x += runs[i];
    }
}

// The runs of one row, alternating, starting with paper (maybe none).
void Runs(const uint8_t* row, int width, uint8_t level, std::vector<int>& runs) {
    runs.clear();
    bool ink = false;
    int run = 0;
    for (int x = 0; x < width; ++x) {
        if ((row[x] < level) != ink) {
            runs.push_back(run);
            ink = !ink;
            run = 0;
        }
        ++run;
    }
    runs.push_back(run);
}

// The same runs right to left, again starting with paper.
void Reversed(const std::vector<int>& runs, std::vector<int>& out) {
    out.assign(runs.rbegin(), runs.rend());
    if (runs.size() % 2 == 0) out.insert(out.begin(), 0);  // the row ends in ink
}

}  // namespace

BarcodeResults ReadCode39Rows(const std::vector<uint8_t>& grey, int width, int height, uint8_t level, bool fullAscii) {
    std::vector<RowRead> reads;
    std::vector<int> runs, back;
    std::vector<RowRead> upsideDown;
    for (int y = 0; y < height; y += kRowStep) {
        Runs(grey.data() + static_cast<size_t>(y) * width, width, level, runs);
        ReadRow(runs, y, reads);
        // A page fed upside down carries its symbols right to left.
        Reversed(runs, back);
        upsideDown.clear();
        ReadRow(back, y, upsideDown);
        for (RowRead& r : upsideDown) reads.push_back({std::move(r.text), y, width - r.right, width - r.left});
    }

    // Rows over one symbol: a group while they keep following each other.
    struct Group {
        RowRead first;
        int rows = 1, lastY = 0, left = 0, right = 0;
        bool conflict = false;
    };
    std::vector<Group> groups;
    for (const RowRead& r : reads) {
        auto g = std::find_if(groups.begin(), groups.end(), [&](const Group& g) {
            return r.y - g.lastY <= kRowsApart && r.left < g.right && g.left < r.right;
        });
        if (g == groups.end()) {
            groups.push_back({r, 1, r.y, r.left, r.right, false});
            continue;
        }
        g->conflict |= r.text != g->first.text;
        ++g->rows;
        g->lastY = r.y;
        g->left = std::min(g->left, r.left);
        g->right = std::max(g->right, r.right);
    }
    BarcodeResults out;
    for (const Group& g : groups) {
        if (g.conflict || g.rows < kAgreeing) continue;
        if (fullAscii && g.first.text.find_first_of("$%/+") != std::string::npos) continue;
        out.push_back({g.first.text, kTypeCode39, {g.left, g.first.y, g.right, g.lastY + 1}});
    }
    return out;
}

bool MayHoldCode39(const std::vector<uint8_t>& grey, int width, int height, uint8_t level) {
    constexpr uint16_t kStar = 0x094, kStarBackwards = 0x052;
    std::vector<int> runs;
    for (int y = 0; y < height; y += 2 * kRowStep) {
        Runs(grey.data() + static_cast<size_t>(y) * width, width, level, runs);
        const int n = static_cast<int>(runs.size());
        for (int i = 1; i + 9 < n; i += 2) {
            const int* w = &runs[static_cast<size_t>(i)];
            const auto [least, most] = std::minmax_element(w, w + 9);
            const int split = *least + *most;  // twice the middle of the two
            uint16_t pattern = 0;
            int wide = 0;
            for (int k = 0; k < 9; ++k) {
                const bool isWide = 2 * w[k] > split;
                pattern = static_cast<uint16_t>(pattern << 1 | (isWide ? 1 : 0));
                wide += isWide;
            }
            if (wide != 3) continue;
            const int charWidth = Sum(w);
            if ((pattern == kStar && runs[i - 1] * 2 >= charWidth) ||
                (pattern == kStarBackwards && runs[i + 9] * 2 >= charWidth))
                return true;
        }
    }
    return false;
}

}  // namespace docketeer::barcode
