// Deskew angle: generated A4 text pages at known angles, depth and polarity
// independence, the bound path, and the search's own limits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "adapters/bridge.h"
#include "lumenar/lumenar.h"
#include "operations/gray_image.h"
#include "synthetic_page.h"

namespace lumenar {
namespace {

using testing::PageHolder;
using testing::Polarity;
using testing::SyntheticPage;

constexpr int kA4Width = 1654;  // 200 dpi
constexpr int kA4Height = 2339;

double ObliquityOf(const SyntheticPage& page, int bitCount, Polarity polarity = Polarity::BlackZero) {
    PageHolder h(page.ToDib(bitCount, polarity));
    return GetObliquity(h);
}

/// Test name of a page kind at an angle: "Grid_minus2_5" for -2.5 degrees.
std::string CaseName(const char* kind, double angle) {
    const int tenths = static_cast<int>(std::lround(std::fabs(angle) * 10));
    return std::string(kind) + (angle < 0 ? "_minus" : "_") + std::to_string(tenths / 10) + "_" +
           std::to_string(tenths % 10);
}

// ---- the angle table ------------------------------------------------------
//
// Generated A4 pages at 150 dpi turned by every angle a scan may have: each
// kind of page at 1, 8 and 24 bits (off-white paper and dark grey ink, so
// the grey depths are not plain black and white) within 0.1 degree.

constexpr int kPageW = 1240, kPageH = 1754;
constexpr uint8_t kPaper = 238, kInk = 35;

enum class PageKind { FullText, Paragraph, Sparse, Dirty };

const char* KindName(PageKind k) {
    switch (k) {
        case PageKind::FullText:
            return "FullText";
        case PageKind::Paragraph:
            return "Paragraph";
        case PageKind::Sparse:
            return "Sparse";
        case PageKind::Dirty:
            return "Dirty";
    }
    return "?";
}

SyntheticPage::TextBlock Block(int left, int top, int right, int bottom) {
    return SyntheticPage::TextBlock{left, top, right, bottom, 16, 40, kInk};
}

SyntheticPage MakePage(PageKind kind, double angle) {
    SyntheticPage p(kPageW, kPageH, kPaper);
    switch (kind) {
        case PageKind::FullText:
            p.AddTextLines(angle, Block(110, 110, kPageW - 110, kPageH - 110));
            break;
        case PageKind::Paragraph:
            p.AddTextLines(angle, Block(95, 760, 1145, 990), 2);
            break;
        case PageKind::Sparse:  // a title, three short address lines, a signature
            p.AddTextLines(angle, Block(400, 390, 840, 420), 3);
            p.AddTextLines(angle, Block(240, 500, 640, 620), 4);
            p.AddTextLines(angle, Block(700, 1250, 1050, 1280), 5);
            break;
        case PageKind::Dirty: {
            p.AddTextLines(angle, Block(110, 110, kPageW - 110, kPageH - 110), 6);
            // The scanner's dark edges stay square to the scan, the paper's
            // punch holes and the specks of dust wherever they are.
            p.FillRect(0, 0, 22, kPageH, 15);
            p.FillRect(0, kPageH - 18, kPageW, kPageH, 15);
            p.FillDisc(60, 450, 20, 10);
            p.FillDisc(60, 1300, 20, 10);
            uint32_t state = 11;
            auto next = [&](int n) {
                state = state * 1664525u + 1013904223u;
                return static_cast<int>((state >> 8) % static_cast<uint32_t>(n));
            };
            for (int i = 0; i < 400; ++i) {
                const int x = next(kPageW), y = next(kPageH), k = 1 + next(3);
                p.FillRect(x, y, x + k, y + k, 0);
            }
            break;
        }
    }
    return p;
}

struct AngleCase {
    PageKind kind;
    double angle;
};

std::vector<AngleCase> AngleCases() {
    std::vector<double> angles;
    for (int i = -20; i <= 20; ++i) angles.push_back(i * 0.5);  // every half degree to 10
    for (double a : {12.0, 15.0, 20.0, 25.0, 30.0, 35.0, 40.0, 44.0, 45.0}) {
        angles.push_back(a);
        angles.push_back(-a);
    }
    std::vector<AngleCase> cases;
    for (PageKind k : {PageKind::FullText, PageKind::Paragraph, PageKind::Sparse, PageKind::Dirty})
        for (double a : angles) cases.push_back({k, a});
    return cases;
}

class DeskewTable : public ::testing::TestWithParam<AngleCase> {};

TEST_P(DeskewTable, WithinATenthOfADegreeAtEveryDepth) {
    const AngleCase c = GetParam();
    const SyntheticPage page = MakePage(c.kind, c.angle);
    const double expected = c.angle == -45 ? 45 : c.angle;  // the boundary is decided one way
    for (int bits : {1, 8, 24}) EXPECT_NEAR(ObliquityOf(page, bits), expected, 0.1) << bits << " bits";
}

INSTANTIATE_TEST_SUITE_P(Pages, DeskewTable, ::testing::ValuesIn(AngleCases()),
                         [](const ::testing::TestParamInfo<AngleCase>& info) {
                             return CaseName(KindName(info.param.kind), info.param.angle);
                         });

// ---- pages without text lines ---------------------------------------------
//
// Ruled and tiled pages have strong directions besides their lines: the
// diagonal of a grid or a checkerboard, a photo's texture. Each must come
// out at its true angle within 0.2 degree, never at the diagonal; a page
// without lines (a photo) is not turned.

enum class FigureKind { Grid, Table, Checkerboard, Photo, PhotoWithCaption };

const char* FigureName(FigureKind k) {
    switch (k) {
        case FigureKind::Grid:
            return "Grid";
        case FigureKind::Table:
            return "Table";
        case FigureKind::Checkerboard:
            return "Checkerboard";
        case FigureKind::Photo:
            return "Photo";
        case FigureKind::PhotoWithCaption:
            return "PhotoWithCaption";
    }
    return "?";
}

constexpr double kTenMm = 1240 / 21.0;  // 10 mm at 150 dpi

/// The rect [left, left + w) x [top, top + h) of the straight page, turned
/// clockwise by angleDeg about the page centre.
void FillPlaced(SyntheticPage& p, double angleDeg, double left, double top, double w, double h, uint8_t grey) {
    const double a = angleDeg * 3.14159265358979323846 / 180, c = std::cos(a), s = std::sin(a);
    const double ux = left + w / 2 - p.width() / 2.0, uy = top + h / 2 - p.height() / 2.0;
    p.FillTurnedRect(p.width() / 2.0 + ux * c - uy * s, p.height() / 2.0 + ux * s + uy * c, w, h, angleDeg, grey);
}

SyntheticPage MakeFigure(FigureKind kind, double angle) {
    SyntheticPage p(kPageW, kPageH, kPaper);
    const double left = kTenMm, top = kTenMm, right = kPageW - kTenMm, bottom = kPageH - kTenMm;
    switch (kind) {
        case FigureKind::Grid:  // 10-mm squares ruled 2 pixels wide over the whole sheet
            for (double y = top; y <= bottom; y += kTenMm) FillPlaced(p, angle, left, y, right - left + 2, 2, kInk);
            for (double x = left; x <= right; x += kTenMm) FillPlaced(p, angle, x, top, 2, bottom - top + 2, kInk);
            break;
        case FigureKind::Table: {  // ruled rows and columns, a word or two in each cell
            const double rowH = 44, cols[] = {100, 330, 560, 900, 1140};
            for (double y = 200; y <= 1500; y += rowH) FillPlaced(p, angle, cols[0], y, cols[4] - cols[0] + 2, 2, kInk);
            for (double x : cols) FillPlaced(p, angle, x, 200, 2, 1500 - 200 + 2, kInk);
            for (int c = 0; c < 4; ++c)
                p.AddTextLines(
                    angle,
                    SyntheticPage::TextBlock{static_cast<int>(cols[c]) + 12, 214, static_cast<int>(cols[c + 1]) - 12,
                                             1500, 14, static_cast<int>(rowH), kInk},
                    c + 1);
            break;
        }
        case FigureKind::Checkerboard: {  // 10-mm squares, 16 x 24 of them
            for (int j = 0; j < 24; ++j)
                for (int i = 0; i < 16; ++i)
                    if ((i + j) % 2 == 0)
                        FillPlaced(p, angle, 148 + i * kTenMm, 168 + j * kTenMm, kTenMm, kTenMm, kInk);
            break;
        }
        case FigureKind::Photo:
        case FigureKind::PhotoWithCaption: {
            // Overlapping blobs of every grey over a ground shaded in rings.
            const double pl = 120, pt = 150, pw = 1000, ph = 1100;
            for (int k = 0; k < 30; ++k)
                p.FillDisc(kPageW / 2.0, pt + ph / 2, 20 * (30 - k), static_cast<uint8_t>(230 - 6 * k));
            uint32_t state = 5;
            auto next = [&](int n) {
                state = state * 1664525u + 1013904223u;
                return static_cast<int>((state >> 8) % static_cast<uint32_t>(n));
            };
            const double a = angle * 3.14159265358979323846 / 180, c = std::cos(a), s = std::sin(a);
            for (int i = 0; i < 300; ++i) {
                const double ux = pl + 60 + next(static_cast<int>(pw) - 120) - kPageW / 2.0;
                const double uy = pt + 60 + next(static_cast<int>(ph) - 120) - kPageH / 2.0;
                p.FillDisc(kPageW / 2.0 + ux * c - uy * s, kPageH / 2.0 + ux * s + uy * c, 8 + next(50),
                           static_cast<uint8_t>(20 + next(200)));
            }
            if (kind == FigureKind::PhotoWithCaption) p.AddTextLines(angle, Block(120, 1330, 1120, 1600), 7);
            break;
        }
    }
    return p;
}

struct FigureCase {
    FigureKind kind;
    double angle;
};

std::vector<FigureCase> FigureCases() {
    std::vector<FigureCase> cases;
    for (FigureKind k : {FigureKind::Grid, FigureKind::Table, FigureKind::Checkerboard, FigureKind::PhotoWithCaption})
        for (double a : {0.0, 0.3, -0.7, 1.5, -2.0, 3.0, -5.0, 7.5, -10.0, 15.0, -25.0, 35.0, -44.0})
            cases.push_back({k, a});
    cases.push_back({FigureKind::Photo, 0.0});
    return cases;
}

class DeskewFigures : public ::testing::TestWithParam<FigureCase> {};

TEST_P(DeskewFigures, TrueAngleNeverTheDiagonal) {
    const FigureCase c = GetParam();
    const SyntheticPage page = MakeFigure(c.kind, c.angle);
    for (int bits : {1, 8, 24}) EXPECT_NEAR(ObliquityOf(page, bits), c.angle, 0.2) << bits << " bits";
}

INSTANTIATE_TEST_SUITE_P(Pages, DeskewFigures, ::testing::ValuesIn(FigureCases()),
                         [](const ::testing::TestParamInfo<FigureCase>& info) {
                             return CaseName(FigureName(info.param.kind), info.param.angle);
                         });

// ---- whole pages turned on the scanner ------------------------------------
//
// A sheet laid askew on the glass: an upright page of printed matter
// (letters with stems, bowls, ascenders and descenders; paragraphs, a ruled
// table, a photo with its caption) turned as a whole, its edges and corners
// with it, on a canvas that is white or dark where the sheet does not reach.
// Every angle up to a quarter turn either way comes back within 0.1 degree
// at 150 to 600 dpi and at 1, 8 and 24 bits.

enum class SheetKind { Paragraphs, Table, PhotoAndCaption, CopyrightBlock, DotIndex, DenseWords, StaggeredIndex };

const char* SheetName(SheetKind k) {
    switch (k) {
        case SheetKind::Paragraphs:
            return "Paragraphs";
        case SheetKind::Table:
            return "Table";
        case SheetKind::PhotoAndCaption:
            return "PhotoAndCaption";
        case SheetKind::CopyrightBlock:
            return "CopyrightBlock";
        case SheetKind::DotIndex:
            return "DotIndex";
        case SheetKind::DenseWords:
            return "DenseWords";
        case SheetKind::StaggeredIndex:
            return "StaggeredIndex";
    }
    return "?";
}

constexpr uint8_t kSheetPaper = 242, kPrint = 28;

/// Pseudo-random draws for the page drawings, the same on every run.
struct Draws {
    uint32_t state;
    int operator()(int n) {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 8) % static_cast<uint32_t>(n));
    }
};

/// Printed words of x-height xh between left and right on the baseline:
/// letters made of stems, bowls and bars as a sans-serif face has them.
void PrintLine(SyntheticPage& p, double left, double right, double base, double xh, Draws& draw) {
    const double st = std::max(1.0, xh * 0.13), w = xh * 0.85;
    auto bar = [&](double l, double t, double r, double b) {
        p.FillRect(static_cast<int>(std::lround(l)), static_cast<int>(std::lround(t)), static_cast<int>(std::lround(r)),
                   static_cast<int>(std::lround(b)), kPrint);
    };
    auto bowl = [&](double x) {
        p.FillDisc(x + w / 2, base - xh / 2, xh / 2, kPrint);
        p.FillDisc(x + w / 2, base - xh / 2, xh / 2 - st, kSheetPaper);
    };
    double x = left;
    while (x < right) {
        for (int letters = 1 + draw(9); letters > 0 && x < right; --letters) {
            double advance = w + 2 * st;
            switch (draw(8)) {
                case 0:  // o
                    bowl(x);
                    break;
                case 1:  // n
                    bar(x, base - xh, x + st, base);
                    bar(x + w - st, base - xh * 0.8, x + w, base);
                    bar(x, base - xh, x + w - st, base - xh + st);
                    break;
                case 2:  // l
                    bar(x, base - xh * 1.45, x + st, base);
                    advance = 3 * st;
                    break;
                case 3:  // p
                    bowl(x);
                    bar(x, base - xh, x + st, base + xh * 0.45);
                    break;
                case 4:  // i
                    bar(x, base - xh, x + st, base);
                    p.FillDisc(x + st / 2, base - xh * 1.35, st * 0.8, kPrint);
                    advance = 3 * st;
                    break;
                case 5:  // e
                    bowl(x);
                    bar(x + st, base - xh * 0.55, x + w - st, base - xh * 0.55 + st);
                    break;
                case 6:  // d
                    bowl(x);
                    bar(x + w - st, base - xh * 1.45, x + w, base);
                    break;
                default:  // s
                    for (double t : {base - xh, base - xh / 2 - st / 2, base - st}) bar(x, t, x + w, t + st);
                    bar(x, base - xh, x + st, base - xh / 2);
                    bar(x + w - st, base - xh / 2, x + w, base);
                    break;
            }
            x += advance;
        }
        x += xh * 0.7;  // the space between words
    }
}

/// Paragraphs of 10-point print filling [left, right) x [top, bottom): an
/// indented first line, a short last line, a blank line between them.
void PrintParagraphs(SyntheticPage& p, double left, double top, double right, double bottom, double mm, Draws& draw) {
    const double xh = 1.8 * mm, pitch = 4.6 * mm;
    double base = top + 1.5 * xh;
    while (base < bottom) {
        const int lines = 3 + draw(8);
        for (int l = 0; l < lines && base < bottom; ++l, base += pitch) {
            const double end = l + 1 == lines ? left + (right - left) * (20 + draw(60)) / 100 : right - draw(8) * mm;
            PrintLine(p, left + (l == 0 ? 8 * mm : 0), end, base, xh, draw);
        }
        base += pitch;
    }
}

/// An index page's two columns, in millimetres: each entry a word, dot
/// leaders and a page number, the columns' entries `pitch` apart from
/// `first` below the top margin.
struct IndexLayout {
    double gutter, heading, pitch[2], first[2];
    int entries[2];
    double word, wordSpread, xh, numberXh, number, leadersEnd;
};

void PrintIndex(SyntheticPage& p, double left, double right, double top, double mm, Draws& draw, const IndexLayout& l) {
    const double colW = (right - left - l.gutter * mm) / 2;
    PrintLine(p, left, left + l.heading * mm, top + 8 * mm, 4.5 * mm, draw);
    for (int c = 0; c < 2; ++c) {
        const double cl = left + c * (colW + l.gutter * mm), cr = cl + colW;
        double base = top + l.first[c] * mm;
        for (int e = 0; e < l.entries[c]; ++e, base += l.pitch[c] * mm) {
            const double word = cl + (l.word + draw(static_cast<int>(l.wordSpread))) * mm;
            PrintLine(p, cl, word, base, l.xh * mm, draw);
            for (double x = word + 1.5 * mm; x < cr - l.leadersEnd * mm; x += 1.05 * mm)
                p.FillDisc(x, base - 0.2 * mm, 0.2 * mm, kPrint);
            PrintLine(p, cr - l.number * mm, cr, base, l.numberXh * mm, draw);
        }
    }
}

/// An A4 or letter sheet at `dpi`, upright.
SyntheticPage UprightSheet(SheetKind kind, int width, int height, double dpi) {
    const double mm = dpi / 25.4, margin = 22 * mm;
    const double left = margin, right = width - margin, top = margin, bottom = height - margin;
    SyntheticPage p(width, height, kSheetPaper);
    Draws draw{static_cast<uint32_t>(kind) + 17};
    switch (kind) {
        case SheetKind::Paragraphs:
            PrintParagraphs(p, left, top, right, bottom, mm, draw);
            break;
        case SheetKind::Table: {  // a heading, then ruled rows of four cells
            PrintParagraphs(p, left, top, right, top + 30 * mm, mm, draw);
            const double rowH = 8 * mm, cols[] = {left, left + 40 * mm, left + 80 * mm, right - 40 * mm, right};
            const int rule = std::max(1, static_cast<int>(0.3 * mm));
            const double tableTop = top + 40 * mm;
            for (double y = tableTop; y + rowH <= bottom; y += rowH) {
                p.FillRect(static_cast<int>(left), static_cast<int>(y), static_cast<int>(right) + rule,
                           static_cast<int>(y) + rule, kPrint);
                for (int c = 0; c < 4; ++c)
                    PrintLine(p, cols[c] + 2 * mm,
                              cols[c] + 2 * mm + (cols[c + 1] - cols[c] - 4 * mm) * (3 + draw(7)) / 10, y + 5.5 * mm,
                              1.8 * mm, draw);
            }
            const int tableBottom = static_cast<int>(tableTop + std::floor((bottom - tableTop) / rowH) * rowH) + rule;
            for (double x : cols)
                p.FillRect(static_cast<int>(x), static_cast<int>(tableTop), static_cast<int>(x) + rule, tableBottom,
                           kPrint);
            break;
        }
        case SheetKind::PhotoAndCaption: {  // text, a photo of overlapping blobs over a shaded ground, its caption
            PrintParagraphs(p, left, top, right, top + 50 * mm, mm, draw);
            const double pt = top + 60 * mm, ph = 100 * mm, pw = right - left;
            p.FillRect(static_cast<int>(left), static_cast<int>(pt), static_cast<int>(right), static_cast<int>(pt + ph),
                       200);
            for (int k = 0; k < 8; ++k)
                p.FillDisc(left + pw / 2, pt + ph / 2, ph / 2 * (8 - k) / 8, static_cast<uint8_t>(190 - 20 * k));
            for (int i = 0; i < 150; ++i)
                p.FillDisc(left + 5 * mm + draw(static_cast<int>(pw - 10 * mm)),
                           pt + 5 * mm + draw(static_cast<int>(ph - 10 * mm)), mm * (2 + draw(9)),
                           static_cast<uint8_t>(20 + draw(200)));
            PrintLine(p, left + 20 * mm, right - 20 * mm, pt + ph + 7 * mm, 1.5 * mm, draw);
            PrintParagraphs(p, left, pt + ph + 15 * mm, right, bottom, mm, draw);
            break;
        }
        case SheetKind::CopyrightBlock: {  // eight lines in the lower third, the last four indented
            const double top3 = height * 0.7, pitch = 4.6 * mm;
            for (int l = 0; l < 8; ++l)
                PrintLine(p, left + (l < 4 ? 0 : 10 * mm), right - (l < 4 ? 0 : 10 * mm) - draw(10) * mm,
                          top3 + l * pitch, 1.8 * mm, draw);
            break;
        }
        case SheetKind::DotIndex:  // a heading, two columns of entries with dot leaders to the page numbers
            PrintIndex(p, left, right, top, mm, draw,
                       {.gutter = 10,
                        .heading = 110,
                        .pitch = {3.7, 3.7},
                        .first = {20, 20},
                        .entries = {22, 22},
                        .word = 20,
                        .wordSpread = 25,
                        .xh = 1.6,
                        .numberXh = 1.8,
                        .number = 5,
                        .leadersEnd = 8});
            break;
        case SheetKind::StaggeredIndex:  // an index whose second column's entries fall between the first's
            PrintIndex(p, left, right, top, mm, draw,
                       {.gutter = 8,
                        .heading = 90,
                        .pitch = {3.5, 3.8},
                        .first = {20, 21.6},
                        .entries = {28, 25},
                        .word = 15,
                        .wordSpread = 30,
                        .xh = 1.3,
                        .numberXh = 1.3,
                        .number = 4,
                        .leadersEnd = 6});
            break;
        case SheetKind::DenseWords: {  // about 70 lines of short words in small print
            const double pitch = (bottom - top) / 70;
            for (double base = top + pitch; base < bottom; base += pitch)
                PrintLine(p, left, right - draw(20) * mm, base, 1.4 * mm, draw);
            break;
        }
    }
    return p;
}

struct SheetCase {
    SheetKind kind;
    int dpi;
    double angle;
    bool darkGround;  // the canvas around the sheet
    bool wholeSheet;  // the canvas holds every corner (else it is the sheet's size)
};

std::vector<SheetCase> SheetCases() {
    const double angles[] = {-45, -44, -41.5, -38, -33.5, -29, -24,  -20.5, -6.5, 0,
                             2,   17,  20,    23,  31.5,  39,  42.5, 44,    45};
    // Each kind meets every resolution, ground and canvas over the angles.
    const int dpis[] = {150, 200, 300};
    std::vector<SheetCase> cases;
    for (int j = 0; j < static_cast<int>(std::size(angles)); ++j)
        for (int k = 0; k < 3; ++k)
            cases.push_back(
                {static_cast<SheetKind>(k), dpis[(j + k) % 3], angles[j], (j + k / 2) % 2 == 1, (j / 2 + k) % 2 == 1});
    for (double a : {-41.0, 37.5}) cases.push_back({SheetKind::Paragraphs, 600, a, a > 0, a < 0});
    return cases;
}

void PrintTo(const SheetCase& c, std::ostream* os) {
    *os << SheetName(c.kind) << " at " << c.angle << " degrees, " << c.dpi << " dpi";
}

/// Sheet size in pixels: A4, or US letter at 200 dpi.
void SheetSize(int dpi, int* width, int* height) {
    if (dpi == 200) {
        *width = 1700, *height = 2200;
    } else {
        *width = static_cast<int>(std::lround(210 / 25.4 * dpi)),
        *height = static_cast<int>(std::lround(297 / 25.4 * dpi));
    }
}

/// Each upright sheet is drawn once for the whole table.
const SyntheticPage& CachedSheet(SheetKind kind, int dpi) {
    static std::map<std::pair<SheetKind, int>, SyntheticPage> sheets;
    auto it = sheets.find({kind, dpi});
    if (it == sheets.end()) {
        int w = 0, h = 0;
        SheetSize(dpi, &w, &h);
        it = sheets.emplace(std::make_pair(kind, dpi), UprightSheet(kind, w, h, dpi)).first;
    }
    return it->second;
}

class DeskewSheets : public ::testing::TestWithParam<SheetCase> {};

TEST_P(DeskewSheets, WholeTurnedSheetWithinATenthOfADegree) {
    const SheetCase c = GetParam();
    int w = 0, h = 0;
    SheetSize(c.dpi, &w, &h);
    const double r = c.angle * 3.14159265358979323846 / 180;
    const int cw = c.wholeSheet ? static_cast<int>(std::ceil(w * std::cos(r) + h * std::fabs(std::sin(r)))) : w;
    const int ch = c.wholeSheet ? static_cast<int>(std::ceil(w * std::fabs(std::sin(r)) + h * std::cos(r))) : h;
    const SyntheticPage page = CachedSheet(c.kind, c.dpi).Turned(c.angle, c.darkGround ? 20 : 255, cw, ch);
    const double expected = c.angle == -45 ? 45 : c.angle;  // the boundary is decided one way
    for (int bits : {1, 8, 24}) EXPECT_NEAR(ObliquityOf(page, bits), expected, 0.1) << bits << " bits";
}

INSTANTIATE_TEST_SUITE_P(Pages, DeskewSheets, ::testing::ValuesIn(SheetCases()),
                         [](const ::testing::TestParamInfo<SheetCase>& info) {
                             const SheetCase& c = info.param;
                             return CaseName(SheetName(c.kind), c.angle) + "_" + std::to_string(c.dpi) + "dpi" +
                                    (c.darkGround ? "_dark" : "_white") + (c.wholeSheet ? "_whole" : "_cut");
                         });

// Pages a scanner meets besides full pages of paragraphs, at 300 dpi: a
// copyright block of eight lines in the lower third of a white sheet, an
// index with dot leaders, a page of about 70 lines of short words turned
// far, an index whose second column's entries do not line up with the
// first's turned a few tenths, also on a dark lid with the canvas cut back
// to the sheet (the ground's wedges then reach the image's top and bottom).
// Each is text and comes back within a tenth of a degree.
class DeskewLayouts : public ::testing::TestWithParam<SheetCase> {};

TEST_P(DeskewLayouts, TextOfEveryLayoutWithinATenthOfADegree) {
    const SheetCase c = GetParam();
    int w = 0, h = 0;
    SheetSize(c.dpi, &w, &h);
    const SyntheticPage page = CachedSheet(c.kind, c.dpi).Turned(c.angle, c.darkGround ? 20 : 255, w, h);
    for (int bits : {1, 8, 24}) EXPECT_NEAR(ObliquityOf(page, bits), c.angle, 0.1) << bits << " bits";
}

INSTANTIATE_TEST_SUITE_P(Pages, DeskewLayouts,
                         ::testing::Values(SheetCase{SheetKind::CopyrightBlock, 300, 2, false, false},
                                           SheetCase{SheetKind::CopyrightBlock, 300, -11.5, false, false},
                                           SheetCase{SheetKind::DotIndex, 300, -5, false, false},
                                           SheetCase{SheetKind::DotIndex, 300, 5, false, false},
                                           SheetCase{SheetKind::DotIndex, 300, 0.7, false, false},
                                           SheetCase{SheetKind::DenseWords, 300, 40, false, false},
                                           SheetCase{SheetKind::DenseWords, 300, -42, false, false},
                                           SheetCase{SheetKind::DenseWords, 300, 44, false, false},
                                           SheetCase{SheetKind::StaggeredIndex, 300, 0.2, false, false},
                                           SheetCase{SheetKind::StaggeredIndex, 300, 0.3, false, false},
                                           SheetCase{SheetKind::StaggeredIndex, 150, -0.2, false, false},
                                           SheetCase{SheetKind::StaggeredIndex, 200, 0.2, true, false},
                                           SheetCase{SheetKind::StaggeredIndex, 300, 0.2, true, false}),
                         [](const ::testing::TestParamInfo<SheetCase>& info) {
                             const SheetCase& c = info.param;
                             return CaseName(SheetName(c.kind), c.angle) + "_" + std::to_string(c.dpi) + "dpi" +
                                    (c.darkGround ? "_dark" : "");
                         });

// Lines at -45 degrees and at 45 are one family a quarter turn apart: a
// sheet turned exactly 45 degrees either way shows its lines along one
// diagonal and its columns and long edges along the other. Every such page
// is decided one way, as 45, whichever of the two is stronger and wherever
// beside the boundary the search places the peak (an index whose columns'
// entries do not line up places it a tenth inside).
TEST(Deskew, ExactlyFortyFiveIsDecidedOneWay) {
    struct Case {
        SheetKind kind;
        int dpi;
        bool darkGround, wholeSheet;
    };
    const Case cases[] = {{SheetKind::Paragraphs, 150, true, true},      {SheetKind::CopyrightBlock, 150, true, true},
                          {SheetKind::DotIndex, 150, true, true},        {SheetKind::StaggeredIndex, 150, false, false},
                          {SheetKind::StaggeredIndex, 150, false, true}, {SheetKind::StaggeredIndex, 300, false, false},
                          {SheetKind::StaggeredIndex, 300, true, false}};
    for (const Case& c : cases)
        for (double angle : {45.0, -45.0}) {
            const SyntheticPage& sheet = CachedSheet(c.kind, c.dpi);
            const int side = static_cast<int>(std::ceil((sheet.width() + sheet.height()) * std::sqrt(0.5)));
            const SyntheticPage page =
                c.wholeSheet ? sheet.Turned(angle, c.darkGround ? 20 : 255, side, side)
                             : sheet.Turned(angle, c.darkGround ? 20 : 255, sheet.width(), sheet.height());
            for (int bits : {1, 8, 24})
                EXPECT_NEAR(ObliquityOf(page, bits), 45.0, 0.1)
                    << SheetName(c.kind) << " at " << angle << ", " << c.dpi << " dpi, "
                    << (c.darkGround ? "dark " : "white ") << (c.wholeSheet ? "whole" : "cut") << ", " << bits
                    << " bits";
        }
}

// A colour photo filling a 300-dpi A4 page, thresholded at half as a 1-bit
// scan makes it: mostly black, a few white blobs where it is light, and one
// long straight edge where a lit wall meets the shade. No text lines: 0 at
// every depth, whatever the seed of its blobs.
TEST(Deskew, ThresholdedPhotoGivesZero) {
    const int w = 2480, h = 3508;
    for (uint32_t seed : {29u, 3u, 8u, 41u}) {
        SyntheticPage p(w, h, 60);
        Draws draw{seed};
        // The lit wall: everything right of a line leaning 34.5 degrees.
        const double slope = std::tan(34.5 * 3.14159265358979323846 / 180);
        for (int y = 0; y < h / 2; ++y)
            for (int x = static_cast<int>(w * 0.6 + y * slope); x < w; ++x) p.at(x, y) = 200;
        for (int i = 0; i < 6; ++i)  // highlights
            p.FillDisc(draw(w), draw(h), 60 + draw(300), static_cast<uint8_t>(180 + draw(70)));
        for (int i = 0; i < 40; ++i)  // small lights
            p.FillDisc(draw(w), draw(h), 5 + draw(30), static_cast<uint8_t>(150 + draw(100)));
        for (int bits : {1, 8, 24}) EXPECT_EQ(ObliquityOf(p, bits), 0.0) << "seed " << seed << ", " << bits << " bits";
    }
}

// The same photo where nearly all of it is shade: a black page with one lit
// tongue whose long straight edge leans 34.5 degrees, dark holes in it and a
// few small lights. One edge of a region is not a family of lines: 0.
TEST(Deskew, ThresholdedPhotoWithOneLongEdgeGivesZero) {
    const int w = 2480, h = 3508;  // A4, 300 dpi
    SyntheticPage p(w, h, 0);
    Draws draw{29};
    p.FillTurnedRect(900, 2700, 3000, 900, 34.5, 255);
    for (int i = 0; i < 60; ++i) p.FillDisc(draw(w), 1800 + draw(h - 1800), 10 + draw(80), 0);
    for (int i = 0; i < 30; ++i) p.FillDisc(draw(w), draw(h), 5 + draw(30), 255);
    for (int bits : {1, 8, 24}) EXPECT_EQ(ObliquityOf(p, bits), 0.0) << bits << " bits";
}

// A thresholded photo of a stem across leaves: black, blobs of light, and one
// thin lit stem leaning 43.5 degrees. One line is no family of lines: 0.
TEST(Deskew, PhotoWithOneStemGivesZero) {
    const int w = 1240, h = 1754;  // A4, 150 dpi
    SyntheticPage p(w, h, 0);
    Draws draw{7};
    for (int i = 0; i < 40; ++i) p.FillDisc(draw(w), draw(h), 15 + draw(70), 255);
    p.FillTurnedRect(700, 1000, 1300, 9, 43.5, 255);
    for (int bits : {1, 8, 24}) EXPECT_EQ(ObliquityOf(p, bits), 0.0) << bits << " bits";
}

// A white sheet holding one line of text, or one rule, and nothing else (a
// cover sheet's title, a signature line): that line is the page's skew.
TEST(Deskew, OneLineOnABlankSheetIsStraightened) {
    for (int dpi : {150, 300}) {
        const int w = 2480 * dpi / 300, h = 3508 * dpi / 300, s = dpi / 150;  // A4
        for (double angle : {0.5, 3.0, -7.0, 20.0}) {
            SyntheticPage text(w, h), rule(w, h);
            text.AddTextLines(angle, SyntheticPage::TextBlock{150 * s, 750 * s, 1090 * s, 780 * s, 22 * s, 55 * s, 0},
                              3);
            rule.FillTurnedRect(w / 2.0, h / 2.0, 900 * s, 3 * s, angle, 0);
            for (int bits : {1, 8}) {
                EXPECT_NEAR(ObliquityOf(text, bits), angle, 0.1)
                    << "text, " << dpi << " dpi, " << angle << " degrees, " << bits << " bits";
                EXPECT_NEAR(ObliquityOf(rule, bits), angle, 0.1)
                    << "rule, " << dpi << " dpi, " << angle << " degrees, " << bits << " bits";
            }
        }
    }
}

// A lit band across a dark photo, one side a straight edge leaning 30
// degrees, the other ragged (a plank's grain, a stem against its blur):
// the straight edge holds nearly all the energy. One edge is no family of
// lines even where another bounds a band with it: 0.
TEST(Deskew, PhotoWithOneStraightEdgeOfABandGivesZero) {
    const int w = 1240, h = 1754;  // A4, 150 dpi
    SyntheticPage p(w, h, 0);
    const double slope = std::tan(30 * 3.14159265358979323846 / 180);
    for (int x = 0; x < w; ++x) {
        const double top = 500 + x * slope, ragged = top + 260 + 20 * std::sin(x * 0.05) + 12 * std::sin(x * 0.31);
        for (int y = static_cast<int>(top); y < std::min(h, static_cast<int>(ragged)); ++y) p.at(x, y) = 230;
    }
    Draws draw{5};
    for (int i = 0; i < 30; ++i) p.FillDisc(draw(w), draw(h), 5 + draw(25), 200);
    for (int bits : {1, 8, 24}) EXPECT_EQ(ObliquityOf(p, bits), 0.0) << bits << " bits";
}

TEST(Deskew, BlankPageGivesExactlyZero) {
    SyntheticPage page(kA4Width, kA4Height);
    for (int bits : {1, 8, 24}) EXPECT_EQ(ObliquityOf(page, bits), 0.0) << bits;
}

TEST(Deskew, SamePictureAtEveryDepthGivesTheSameAngle) {
    SyntheticPage page(kA4Width, kA4Height);
    page.AddTextLines(2.5, 7);
    const double oneBit = ObliquityOf(page, 1);
    EXPECT_NEAR(oneBit, 2.5, 0.1);
    EXPECT_EQ(ObliquityOf(page, 1, Polarity::WhiteZero), oneBit);
    EXPECT_EQ(ObliquityOf(page, 8), oneBit);
    EXPECT_EQ(ObliquityOf(page, 8, Polarity::WhiteZero), oneBit);
    EXPECT_EQ(ObliquityOf(page, 24), oneBit);
    EXPECT_EQ(ObliquityOf(page, 32), oneBit);
    // Grey content reads alike from a grey palette and from colour pixels.
    page.FillDisc(800, 1200, 300, 90);
    const double grey = ObliquityOf(page, 8);
    EXPECT_EQ(ObliquityOf(page, 24), grey);
    EXPECT_EQ(ObliquityOf(page, 32), grey);
}

TEST(Deskew, UnreadableHandleGivesZero) {
    EXPECT_EQ(GetObliquity(nullptr), 0.0);
    PageHolder twoBit(testing::MakePage(2, 64, 64));
    EXPECT_EQ(GetObliquity(twoBit), 0.0);
    // Narrower than one reduction block: nothing left to search.
    PageHolder narrow(testing::MakePage(1, 3, kA4Height));
    EXPECT_EQ(GetObliquity(narrow), 0.0);
}

TEST(Deskew, SearchRunsOnAboutAThousandRows) {
    EXPECT_EQ(SkewReductionStep(1000), 2);
    EXPECT_EQ(SkewReductionStep(299), 1);
    EXPECT_EQ(SkewReductionStep(1), 1);
    EXPECT_EQ(SkewReductionStep(kA4Height), 5);
    EXPECT_EQ(SkewReductionStep(3508), 7);
    EXPECT_EQ(SkewSearchStep(3508), 3);
    EXPECT_EQ(SkewSearchStep(kA4Height), 2);
    EXPECT_EQ(SkewSearchStep(1754), 1);
    EXPECT_EQ(SkewSearchStep(1), 1);
}

TEST(Deskew, ReducedLoadEqualsLoadThenDownsample) {
    SyntheticPage page(403, 311);
    page.AddTextLines(4, SyntheticPage::TextBlock{20, 20, 380, 290, 9, 21, 60}, 3);
    page.FillDisc(200, 150, 40, 128);
    // 1-bit pages with ink in either palette entry.
    const std::pair<int, Polarity> kinds[] = {{1, Polarity::BlackZero},
                                              {1, Polarity::WhiteZero},
                                              {8, Polarity::BlackZero},
                                              {24, Polarity::BlackZero},
                                              {32, Polarity::BlackZero}};
    for (const auto& [bits, polarity] : kinds) {
        PageHolder h(page.ToDib(bits, polarity));
        CPackedDib dib;
        ASSERT_TRUE(dib.Fill(h));
        CGrayImage full, reduced, expected;
        ASSERT_TRUE(full.LoadFromDib(dib));
        // 1-bit pages count the bits of blocks up to 7 wide, eight a word.
        for (int step : {2, 3, 5, 7, 8}) {
            ASSERT_TRUE(expected.Downsample(full, PageRect{}, step, step));
            ASSERT_TRUE(reduced.LoadFromDibReduced(dib, step));
            ASSERT_EQ(reduced.Width(), 403 / step);
            ASSERT_EQ(reduced.Height(), 311 / step);
            EXPECT_TRUE(std::equal(expected.Data(), expected.Data() + expected.SizeBytes(), reduced.Data()))
                << bits << " bits, step " << step;
        }
    }
}

/// Block means of the page read one pixel at a time from its stored bytes:
/// palette entries or blue, green, red, each (R div 4 + G div 2 + B div 4)
/// XOR 255.
std::vector<uint8_t> ReducedByHand(DibHandle h, int step) {
    const BITMAPINFOHEADER hdr = testing::Header(h);
    const int w = hdr.biWidth, ht = hdr.biHeight, bits = hdr.biBitCount;
    auto ink = [](uint32_t r, uint32_t g, uint32_t b) { return (r / 4 + g / 2 + b / 4) ^ 255u; };
    std::vector<uint32_t> inkOf(256);
    for (uint32_t i = 0; i < 256 && bits == 8; ++i) {
        const RGBQUAD q = testing::PaletteEntry(h, i);
        inkOf[i] = ink(q.rgbRed, q.rgbGreen, q.rgbBlue);
    }
    std::vector<uint8_t> out;
    for (int by = 0; by < ht / step; ++by)
        for (int bx = 0; bx < w / step; ++bx) {
            uint32_t sum = 0;
            for (int y = by * step; y < (by + 1) * step; ++y)
                for (int x = bx * step; x < (bx + 1) * step; ++x) {
                    const uint32_t v = testing::GetPixelTop(h, x, y);
                    sum += bits == 8 ? inkOf[v] : ink((v >> 16) & 255, (v >> 8) & 255, v & 255);
                }
            out.push_back(static_cast<uint8_t>(sum / static_cast<uint32_t>(step * step)));
        }
    return out;
}

TEST(Deskew, ReducedLoadOfGreyAndColourPagesMatchesPixelByPixel) {
    // A turned sheet on off-white paper with a dark ground at its corners,
    // a strip of every grey level, and sides no step divides.
    const SyntheticPage upright = UprightSheet(SheetKind::Paragraphs, 997, 1283, 120);
    SyntheticPage page = upright.Turned(3.5, 60, 1003, 1291);
    for (int x = 0; x < 256 * 3; ++x) page.FillRect(100 + x, 20, 101 + x, 41, static_cast<uint8_t>(x / 3));
    auto tinted = [&](int bits, bool alpha) {
        DibHandle h = testing::MakePage(bits, page.width(), page.height());
        testing::SetEach(h, [&](int x, int stored) {
            const uint32_t g = page.at(x, page.height() - 1 - stored);
            return (alpha ? 0x80000000u : 0u) | (g << 16) | ((g * 7 / 8) << 8) | (g * 3 / 5 + 40 * (x % 3 == 0));
        });
        return h;
    };
    auto withPalette = [&](Polarity polarity, const std::function<RGBQUAD(uint32_t)>& entry) {
        DibHandle h = page.ToDib(8, polarity);
        uint8_t* block = testing::Lock(h);
        if (entry)
            for (uint32_t i = 0; i < 256; ++i) {
                const RGBQUAD q = entry(i);
                std::memcpy(block + 40 + 4 * i, &q, 4);
            }
        GlobalUnlock(h);
        return h;
    };
    auto sepia = [](uint32_t i) {
        return RGBQUAD{static_cast<BYTE>(i * 3 / 5), static_cast<BYTE>(i * 7 / 8), static_cast<BYTE>(i), 0};
    };
    // The grey ramp but for one entry: no longer read as the plain ramp.
    auto rampButOne = [](uint32_t i) {
        const BYTE v = static_cast<BYTE>(i == 200 ? 90 : i);
        return RGBQUAD{v, v, v, 0};
    };
    const std::pair<const char*, DibHandle> pages[] = {
        {"8-bit grey ramp", withPalette(Polarity::BlackZero, nullptr)},
        {"8-bit descending ramp", withPalette(Polarity::WhiteZero, nullptr)},
        {"8-bit sepia palette", withPalette(Polarity::BlackZero, sepia)},
        {"8-bit ramp but one entry", withPalette(Polarity::BlackZero, rampButOne)},
        {"24-bit colour", tinted(24, false)},
        {"32-bit colour", tinted(32, true)},
    };
    for (const auto& [name, handle] : pages) {
        PageHolder h(handle);
        CPackedDib dib;
        ASSERT_TRUE(dib.Fill(h)) << name;
        for (int step : {2, 3, 4, 5, 7, 8}) {
            CGrayImage reduced;
            ASSERT_TRUE(reduced.LoadFromDibReduced(dib, step));
            const std::vector<uint8_t> expected = ReducedByHand(h, step);
            ASSERT_EQ(static_cast<size_t>(reduced.SizeBytes()), expected.size()) << name << ", step " << step;
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), reduced.Data())) << name << ", step " << step;
        }
    }
}

TEST(Deskew, FindSkewAngleOnTheWorkImageMatchesTheExport) {
    SyntheticPage page(kA4Width, kA4Height);
    page.AddTextLines(-3.2, 5);
    PageHolder h(page.ToDib(8));
    CPackedDib dib;
    ASSERT_TRUE(dib.Fill(h));
    CGrayImage image;
    ASSERT_TRUE(image.LoadFromDib(dib));
    EXPECT_EQ(image.FindSkewAngle(), GetObliquity(h));
}

// Energy from the fast evaluator agrees with the plain sheared profile: the
// edges padded below with blank rows, so that no line wraps back onto the
// page, each entry less the mean of the entries around it.
class ProfileEnergy final : public SkewEnergySource {
public:
    explicit ProfileEnergy(const CGrayImage& edges) : half_(DetailHalfWindow(edges.Height())) {
        EXPECT_TRUE(padded_.Create(edges.Width(), edges.Height() + edges.Width() + 4 * half_ + 1));
        for (int y = 0; y < edges.Height(); ++y)
            for (int x = 0; x < edges.Width(); ++x) padded_.Row(y)[x] = edges.At(x, y);
    }
    double Energy(double a) override {
        std::vector<float> p;
        padded_.ShearedRowProfile(PageRect{}, 'h', p, std::tan(a * 0.0174532925));
        return EnergyAboveMean(p, half_);
    }
    static double EnergyAboveMean(const std::vector<float>& p, int half) {
        const int n = static_cast<int>(p.size());
        double e = 0;
        for (int i = 0; i < n; ++i) {
            double mean = 0;
            for (int j = -half; j <= half; ++j) mean += p[((i + j) % n + n) % n];
            const double d = p[i] - mean / (2 * half + 1);
            e += d * d;
        }
        return e;
    }

private:
    CGrayImage padded_;
    int half_;
};

// The same on quarters of a row: column x's line starts (x - w / 2) * slope
// rows down, rounded to a quarter; each pixel covers one row from there and
// half a row more as its edge fades.
class QuarterRowEnergy final : public SkewEnergySource {
public:
    explicit QuarterRowEnergy(const CGrayImage& edges) : edges_(edges), half_(DetailHalfWindow(edges.Height())) {}
    double Energy(double a) override {
        const int w = edges_.Width(), h = edges_.Height();
        const int pad = 4 * (w + 2 * half_ + 4);
        std::vector<float> quarters(static_cast<size_t>(4 * h + 2 * pad), 0.0f);
        for (int x = 0; x < w; ++x) {
            const int64_t q = RoundToInt64((x - w * 0.5) * std::tan(a * 0.0174532925) * 4);
            for (int y = 0; y < h; ++y)
                for (int k = 0; k < 4; ++k) quarters[pad + 4 * y - q + k] += edges_.At(x, y);
        }
        std::vector<float> spread(quarters.size(), 0.0f);
        for (size_t i = 1; i < quarters.size(); ++i) spread[i] = quarters[i] + quarters[i - 1];
        return ProfileEnergy::EnergyAboveMean(spread, 4 * half_);
    }

private:
    const CGrayImage& edges_;
    int half_;
};

/// Edges d < 4 rows from the top or bottom border count d / 4.
void TaperBorderEdges(CGrayImage* e) {
    for (int d = 0; d < 4; ++d)
        for (int y : {d, e->Height() - 1 - d})
            for (int x = 0; x < e->Width(); ++x) e->Row(y)[x] = static_cast<uint8_t>(e->Row(y)[x] * d / 4);
}

TEST(Deskew, SearchOnThePlainProfileGivesTheSameAngle) {
    // Text inside a margin, and a whole sheet turned far with its lines
    // reaching the top and bottom of the scan.
    SyntheticPage text(kA4Width, kA4Height);
    text.AddTextLines(6.3, 11);
    const SyntheticPage& textPage = text;
    const SyntheticPage sheet = UprightSheet(SheetKind::Paragraphs, kA4Width, kA4Height, 200).Turned(-38, 20);
    for (const SyntheticPage* page : {&textPage, &sheet}) {
        PageHolder h(page->ToDib(1));
        CPackedDib dib;
        ASSERT_TRUE(dib.Fill(h));
        CGrayImage reduced;
        ASSERT_TRUE(reduced.LoadFromDibReduced(dib, 5));
        CGrayImage half, edges, halfEdges;
        ASSERT_TRUE(half.Downsample(reduced, PageRect{}, 2, 2));
        ASSERT_TRUE(RowEdges(reduced, &edges));
        ASSERT_TRUE(RowEdges(half, &halfEdges));
        for (CGrayImage* e : {&edges, &halfEdges}) TaperBorderEdges(e);
        QuarterRowEnergy plain(edges);
        ProfileEnergy plainHalf(halfEdges);
        const double angle = reduced.FindSkewAngle(false);
        const std::vector<SkewLevel> levels{{&plainHalf, SkewGridStepDeg(halfEdges.Width())},
                                            {&plain, SkewGridStepDeg(edges.Width())}};
        EXPECT_NEAR(SearchSkewAngle(levels), angle, 1e-9);
        EXPECT_NEAR(angle, page == &textPage ? 6.3 : -38, 0.1);
    }
}

TEST(Deskew, EnergyOfRulesAcrossTheWholePageMatchesThePlainProfile) {
    // A ledger sheet: text between black rules that cross the whole page.
    // Near 0 degrees each rule's edge is one run of columns as wide as the
    // page with the strongest edge in every column, far more than a row of
    // a narrow run can hold.
    SyntheticPage page(kA4Width, kA4Height);
    page.AddTextLines(0.0, 7);
    for (int y = 150; y + 150 < kA4Height; y += 120) page.FillRect(0, y, kA4Width, y + 5, 0);
    PageHolder h(page.ToDib(8));
    CPackedDib dib;
    ASSERT_TRUE(dib.Fill(h));
    CGrayImage image, edges;
    ASSERT_TRUE(image.LoadFromDibReduced(dib, 2));
    ASSERT_TRUE(RowEdges(image, &edges));
    TaperBorderEdges(&edges);
    ProfileEnergy plainRows(edges);
    QuarterRowEnergy plainParts(edges);
    const std::unique_ptr<SkewEnergySource> rows = RowEdgeEnergy(image, false), parts = RowEdgeEnergy(image, true);
    for (double a : {0.0, 0.01, -0.03, 0.06, -0.2, 1.5, -30.0}) {
        const double expectRows = plainRows.Energy(a), expectParts = plainParts.Energy(a);
        EXPECT_NEAR(rows->Energy(a), expectRows, 1e-9 * expectRows) << a << " degrees, whole rows";
        EXPECT_NEAR(parts->Energy(a), expectParts, 1e-9 * expectParts) << a << " degrees, parts of rows";
    }
}

// Lines, rules and bars have the same paper either side; the sheet on a dark
// ground is a band between two edges. Only a lone edge of a region (a lit
// wall on a dark photo) counts as such in the energy along it.
TEST(Deskew, OnlyALoneEdgeOfARegionIsTakenOutOfThePeak) {
    struct Case {
        const char* name;
        std::function<void(SyntheticPage&)> draw;
        double share;  // at least (a lone edge) or at most (anything else)
        bool lone;
    };
    const Case cases[] = {
        {"text", [](SyntheticPage& p) { p.AddTextLines(0.0, 7); }, 0.05, false},
        {"rules",
         [](SyntheticPage& p) {
             for (int y = 300; y < 400; y += 20) p.FillRect(100, y, 500, y + 3, 0);
         },
         0.05, false},
        {"bar", [](SyntheticPage& p) { p.FillRect(50, 300, 550, 360, 0); }, 0.05, false},
        {"sheet on a dark ground",
         [](SyntheticPage& p) {
             p.FillRect(0, 0, 600, 120, 20);
             p.FillRect(0, 680, 600, 800, 20);
         },
         0.05, false},
        {"lit wall on a dark page",
         [](SyntheticPage& p) {
             p.FillRect(0, 0, 600, 800, 0);
             p.FillRect(0, 0, 600, 350, 255);
         },
         0.9, true},
    };
    for (const Case& c : cases) {
        SyntheticPage page(600, 800);
        c.draw(page);
        PageHolder h(page.ToDib(8));
        CPackedDib dib;
        ASSERT_TRUE(dib.Fill(h));
        CGrayImage image;
        ASSERT_TRUE(image.LoadFromDib(dib));
        const double share = RowEdgeEnergy(image, false)->LoneShare(0.0, true);
        if (c.lone)
            EXPECT_GE(share, c.share) << c.name;
        else
            EXPECT_LE(share, c.share) << c.name;
    }
}

TEST(Deskew, GridIsFineEnoughForThePeakAndHasZeroOnIt) {
    for (int width : {1, 50, 354, 1000, 5000}) {
        const double step = SkewGridStepDeg(width);
        EXPECT_GE(step, 0.09) << width;
        EXPECT_LE(step, 0.5) << width;
        const double n = 45.0 / step;
        EXPECT_NEAR(n, std::round(n), 1e-9) << width;
    }
    // Lines a few rows tall across 354 columns: a peak about 0.3 degree wide.
    EXPECT_LT(SkewGridStepDeg(354), 0.35);
}

TEST(Deskew, RowEdgesAreTheDifferenceToTheRowBelow) {
    CGrayImage image, edges;
    ASSERT_TRUE(image.Create(3, 3));
    image.Row(0)[0] = 10, image.Row(1)[0] = 250, image.Row(2)[0] = 7, image.Row(1)[2] = 1;
    ASSERT_TRUE(RowEdges(image, &edges));
    ASSERT_EQ(edges.Width(), 3);
    ASSERT_EQ(edges.Height(), 2);
    const uint8_t expected[] = {240, 0, 1, 243, 0, 1};
    EXPECT_TRUE(std::equal(expected, expected + 6, edges.Data()));
    CGrayImage oneRow;
    ASSERT_TRUE(oneRow.Create(5, 1));
    EXPECT_FALSE(RowEdges(oneRow, &edges));
}

// Energy curves of pages that are not text: the search keeps near-0
// answers unless a further peak is clearly higher, and turns nothing without
// a narrow peak.
TEST(Deskew, NearZeroWinsTiesAndBroadHillsGiveZero) {
    struct Curve final : SkewEnergySource {
        std::vector<std::pair<double, double>> peaks;  // angle, height; each 0.6 degree wide
        double hill = 0;                               // a broad hill around 10 degrees
        double Energy(double a) override {
            double e = 100 + hill / (1.0 + (a - 10) * (a - 10) / 100);
            for (auto [at, height] : peaks) e = std::max(e, 100 + height - height / 0.3 * std::fabs(a - at));
            return e;
        }
    };
    struct Row {
        std::vector<std::pair<double, double>> peaks;
        double hill, expected;
    };
    const Row rows[] = {
        {{{0.0, 1000}, {44.5, 1000}}, 0, 0.0},     // a straight checkerboard's ink: diagonal as high as 0
        {{{-2.0, 980}, {-42.0, 1000}}, 0, -2.0},   // within the tie share
        {{{-2.0, 800}, {-42.0, 1000}}, 0, -42.0},  // clearly higher further out
        {{{7.3, 1000}}, 300, 7.3},                 // a narrow peak on a hill
        {{}, 1000, 0.0},                           // a picture: a broad hill alone
        {{{9.5, 300}}, 1000, 0.0},                 // a bump on the hill is no text line
    };
    for (const Row& row : rows) {
        Curve curve;
        curve.peaks = row.peaks;
        curve.hill = row.hill;
        EXPECT_NEAR(SearchSkewAngle(curve, 0.25, curve), row.expected, 0.02) << row.expected;
    }
}

// A peak a few thousandths from 0 (square blocks of a photo or a barcode
// sheet) is an upright page: exactly 0. A hundredth and more is a turn.
TEST(Deskew, PeakWithinAHundredthOfZeroGivesExactlyZero) {
    struct Peak final : SkewEnergySource {
        double at = 0;
        double Energy(double a) override { return 100 + 1000 * std::max(0.0, 1 - std::fabs(a - at) / 0.3); }
    };
    for (double at : {0.004, -0.006, 0.02, -0.03}) {
        Peak peak;
        peak.at = at;
        const double found = SearchSkewAngle(peak, 0.25, peak);
        if (std::fabs(at) < 0.01)
            EXPECT_EQ(found, 0.0) << at;
        else
            EXPECT_NEAR(found, at, 0.005) << at;
    }
}

TEST(Deskew, ConstantEnergyGivesZero) {
    struct Flat final : SkewEnergySource {
        double Energy(double) override { return 5.0; }
    } flat;
    EXPECT_EQ(SearchSkewAngle(flat, 0.25, flat), 0.0);
}

// A narrow peak between grid points, beside a broad hill elsewhere that is
// higher on the grid's coarse neighbourhood: the best grid point decides.
TEST(Deskew, NarrowPeakAnywhereInTheRangeIsFound) {
    for (double peak : {-44.93, -44.7, -17.3, -0.12, 0.07, 7.3, 29.61, 44.9}) {
        struct Peak final : SkewEnergySource {
            double at = 0;
            int calls = 0;
            double Energy(double a) override {
                ++calls;
                const double d = std::fabs(a - at);
                const double hill = 500.0 / (1.0 + (a + 30) * (a + 30) / 400);  // broad, lower
                return std::max(hill, 1000.0 - 1600.0 * d);                     // 0.6 degree wide
            }
        } source;
        source.at = peak;
        // Beside -45 the answer is its match a quarter turn on.
        const double expected = peak < -44.75 ? peak + 90 : peak;
        EXPECT_NEAR(SearchSkewAngle(source, 0.25, source), expected, 0.02) << peak;
        EXPECT_LT(source.calls, 400);
    }
}

TEST(GrayImageRotate, TurnsClockwiseAsDisplayed) {
    // A horizontal bar turned by +10 degrees falls to the right.
    CGrayImage image;
    ASSERT_TRUE(image.Create(201, 201));
    for (int x = 20; x < 181; ++x)
        for (int y = 98; y < 103; ++y) image.Row(y)[x] = 255;
    image.Rotate(10, 100, 100);
    auto inkRow = [&](int x) {
        int best = 0, row = -1;
        for (int y = 0; y < 201; ++y)
            if (image.At(x, y) > best) best = image.At(x, y), row = y;
        return row;
    };
    EXPECT_GT(inkRow(170), 100 + 8);
    EXPECT_LT(inkRow(30), 100 - 8);
    EXPECT_EQ(image.At(0, 0), 0);
}

TEST(GrayImageRotate, TinyAnglesLeaveTheImageAlone) {
    CGrayImage image;
    ASSERT_TRUE(image.Create(10, 10));
    image.Row(3)[4] = 200;
    image.Rotate(0.049, 5, 5);
    EXPECT_EQ(image.At(4, 3), 200);
}

}  // namespace
}  // namespace lumenar
