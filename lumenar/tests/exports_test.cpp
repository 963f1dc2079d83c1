// The shared library as the main program binds it: all 36 names resolve, and
// the contract every export keeps, called through the library.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "lumenar/lumenar.h"
#include "page_builder.h"

namespace lumenar {
namespace {

using testing::Header;
using testing::MakePage;
using testing::PageHolder;
using testing::PageSpec;
using testing::Polarity;

// Loads the built library with dlopen and drives its exports through two tables, Rows for those
// that return a page and Measures for those that return a number. Each entry hides one export and
// its fixed arguments behind a common signature, so the tests can run all entries over kDepths and
// over malformed pages. The 30 rows and 6 measures together cover the 36 names listed here, so a
// new export needs a name in this list, an entry in one of the tables and a new count in the first
// test.
const char* const kExports[] = {"AddWaterMark",
                                "AddWaterMarkEx",
                                "AdjustBrightness",
                                "AdjustBrightnessAndContrast",
                                "AdjustContrast",
                                "Combine",
                                "ConvertHongTou",
                                "ConvertHongTouEx",
                                "ConvertMode",
                                "Crop",
                                "Denoise",
                                "DenoiseRect",
                                "Fill",
                                "FillOutside",
                                "Flip",
                                "GetBinaryThresholdByOtsu",
                                "GetBinaryThresholdByRidCal",
                                "GetLess",
                                "GetObliquity",
                                "ImageAnd",
                                "ImageOr",
                                "Invert",
                                "IsBlankPage",
                                "JudgeColorMode",
                                "Mirror",
                                "RemoveBorder",
                                "RemoveHole",
                                "Resize",
                                "Rotate",
                                "RotateEx",
                                "RotateEx1",
                                "RotateExpand",
                                "TestPrecision",
                                "TextEffect",
                                "TextEffectRect",
                                "Thumbnail"};

// Owns the dlopen handle for as long as the object lives. Function pointers obtained from it are
// valid only until the destructor unloads the library.
class Library {
public:
    // RTLD_NOW binds the library's own undefined functions at load time, so a missing one shows up
    // as a failed open and not in the middle of a later call. RTLD_LOCAL keeps its symbols out of
    // the lookups of other libraries.
    Library() : h_(dlopen(LUMENAR_SO_PATH, RTLD_NOW | RTLD_LOCAL)) {}
    ~Library() {
        if (h_ != nullptr) dlclose(h_);
    }
    bool ok() const { return h_ != nullptr; }
    // Check ok() before relying on this: on Linux a null handle has the same value as
    // RTLD_DEFAULT, so dlsym would search the running program instead of the library. That is why
    // the tests assert ok() first.
    void* sym(const char* name) const { return dlsym(h_, name); }
    template <class F>
    F* fn(const char* name) const {
        // The cast is unchecked. F has to match the export's parameters and calling convention
        // exactly, or the call passes its arguments wrongly without any compile error.
        return reinterpret_cast<F*>(sym(name));
    }

private:
    void* h_;
};

// The library is opened on the first call and shared by all tests until the program exits, so
// pointers captured in the tables stay usable throughout.
const Library& Lib() {
    static Library lib;
    return lib;
}

TEST(Exports, AllThirtySixNamesResolve) {
    // dlerror is read only when the assertion fails, and then it gives the loader's reason for the
    // failed open.
    ASSERT_TRUE(Lib().ok()) << dlerror();
    EXPECT_EQ(std::size(kExports), 36u);
    for (const char* name : kExports) EXPECT_NE(Lib().sym(name), nullptr) << name;
    // Internals stay hidden.
    EXPECT_EQ(Lib().sym("_ZN7lumenar7iplCopyEPKNS_8IplImageEPS0_"), nullptr);
}

// ---- the contract table -------------------------------------------------------

// How a result's block is laid out: SameSize keeps the input block's size and
// biSizeImage; Resized is exactly 40 + 4N + stride * height with biSizeImage
// set; ToGrey8 is Resized with 1-bit pages made 8-bit grey; ToBlackWhite is
// Resized at 1 bit with a black/white table of its own.
enum class Kind { SameSize, Resized, ToGrey8, ToBlackWhite };

// Depths (other than 4 and 16, which no export takes) an export refuses.
enum Refuses : unsigned { kNone = 0, kOneBit = 1, kColour = 2 };

// One export under test: how to call it on a page, what shape its result must have and which
// readable depths it turns down.
struct Row {
    const char* name;
    Kind kind;
    // Holds the function pointer and the remaining arguments, so exports with quite different
    // signatures all look like page in, page out. The caller owns the returned handle.
    std::function<DibHandle(DibHandle)> call;
    unsigned refuses = kNone;
};

// Builds the table afresh on each call. The aliases below spell out each signature by hand and are
// the only link between an export's name and its parameters. The helper lambdas capture by
// reference but die with this function, so the callables they return hold the function pointer and
// arguments by value.
std::vector<Row> Rows() {
    const Library& l = Lib();
    using Turn = DibHandle WINAPI(DibHandle, double, int32_t, int32_t, int32_t);
    using One = DibHandle WINAPI(DibHandle);
    using Fit = DibHandle WINAPI(DibHandle, int32_t, int32_t);
    using RectFn = DibHandle WINAPI(DibHandle, PageRect*, int32_t);
    using Join = DibHandle WINAPI(DibHandle, DibHandle, BOOL);
    using Level = DibHandle WINAPI(DibHandle, int32_t);
    using Pair = DibHandle WINAPI(DibHandle, DibHandle);
    using Block = DibHandle WINAPI(DibHandle, DibHandle, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
    using Red = DibHandle WINAPI(DibHandle, DibHandle, int32_t, int32_t, int32_t, int32_t);
    using RedEx = DibHandle WINAPI(DibHandle, DibHandle, int32_t, int32_t, int32_t, int32_t, int32_t);
    using Mode = DibHandle WINAPI(DibHandle, int32_t, int32_t);
    using CropFn = DibHandle WINAPI(DibHandle, PageRect*, int32_t, int32_t);
    using Border = DibHandle WINAPI(DibHandle, int32_t, int32_t, int32_t);
    using Holes =
        DibHandle WINAPI(DibHandle, BOOL, BOOL, BOOL, BOOL, int32_t, int32_t, int32_t, int32_t, int32_t, double);
    // Turns about (5, 3), a point inside the 13 x 7 contract page.
    auto turn = [&](const char* n, double deg) {
        return [f = l.fn<Turn>(n), deg](DibHandle h) { return f(h, deg, 5, 3, 1); };
    };
    auto one = [&](const char* n) { return [f = l.fn<One>(n)](DibHandle h) { return f(h); }; };
    // The rectangle sticks out of the contract page at the left and at the bottom, so these rows
    // exercise clipping too: columns 0 to 5 and rows 2 to 6 remain. It is built anew for each call
    // because the export receives a pointer it could write through.
    auto rect = [&](const char* n, int32_t value) {
        return [f = l.fn<RectFn>(n), value](DibHandle h) {
            PageRect r{-3, 2, 6, 40};
            return f(h, &r, value);
        };
    };
    auto level = [&](const char* n, int32_t v) { return [f = l.fn<Level>(n), v](DibHandle h) { return f(h, v); }; };
    // Passes the same handle as both pages, so the two always agree in size and depth, and a null
    // or malformed page arrives in both places at once.
    auto self = [&](const char* n) { return [f = l.fn<Pair>(n)](DibHandle h) { return f(h, h); }; };
    // A block combined with itself leaves the page as it was, ImageAnd's own
    // write into page 1 included.
    auto block = [&](const char* n) { return [f = l.fn<Block>(n)](DibHandle h) { return f(h, h, 1, 2, 1, 2, 6, 4); }; };
    // The mark is a good 8-bit page of 5 x 3 with values from 0 to 200. It belongs to the callable
    // and is released on return, so the live handle count afterwards grows by the result alone. In
    // the malformed and null tests only the page is bad, never the mark.
    auto mark = [&](const char* n) {
        return [f = l.fn<Pair>(n)](DibHandle h) {
            PageHolder m(MakePage(8, 5, 3));
            testing::SetEach(m, [](int x, int y) { return static_cast<uint32_t>(40 * x + 20 * y); });
            return f(h, m);
        };
    };
    return {
        // geometry
        {"Rotate", Kind::Resized, turn("Rotate", 17.5)},
        {"RotateEx", Kind::Resized, turn("RotateEx", -33)},
        {"RotateEx1", Kind::Resized, turn("RotateEx1", 33)},
        {"RotateExpand", Kind::Resized, turn("RotateExpand", 90)},
        {"Mirror", Kind::SameSize, one("Mirror")},
        {"Flip", Kind::SameSize, one("Flip")},
        {"Invert", Kind::SameSize, one("Invert")},
        {"Thumbnail", Kind::ToGrey8, [f = l.fn<Fit>("Thumbnail")](DibHandle h) { return f(h, 6, 6); }},
        {"Resize", Kind::Resized, [f = l.fn<Fit>("Resize")](DibHandle h) { return f(h, 20, 9); }},
        {"Fill", Kind::SameSize, rect("Fill", 255)},
        {"FillOutside", Kind::SameSize, rect("FillOutside", 255)},
        {"Combine", Kind::Resized, [f = l.fn<Join>("Combine")](DibHandle h) { return f(h, h, TRUE); }},
        // tone and colour
        {"AdjustBrightness", Kind::SameSize, level("AdjustBrightness", 40), kOneBit},
        {"AdjustContrast", Kind::SameSize, level("AdjustContrast", 30), kOneBit},
        {"AdjustBrightnessAndContrast", Kind::SameSize,
         [f = l.fn<Mode>("AdjustBrightnessAndContrast")](DibHandle h) { return f(h, -20, 30); }, kOneBit},
        {"AddWaterMark", Kind::SameSize, mark("AddWaterMark")},
        {"AddWaterMarkEx", Kind::SameSize, mark("AddWaterMarkEx")},
        {"ConvertMode", Kind::ToBlackWhite, [f = l.fn<Mode>("ConvertMode")](DibHandle h) { return f(h, 1, 128); }},
        // A page that is not a colour and grey pair comes back as a copy.
        {"ConvertHongTou", Kind::SameSize,
         [f = l.fn<Red>("ConvertHongTou")](DibHandle h) { return f(h, h, 0, 0, 0, 40); }},
        {"ConvertHongTouEx", Kind::SameSize,
         [f = l.fn<RedEx>("ConvertHongTouEx")](DibHandle h) { return f(h, h, 0, 0, 0, 40, 120); }},
        {"GetLess", Kind::SameSize, self("GetLess")},
        {"ImageAnd", Kind::Resized, block("ImageAnd")},
        {"ImageOr", Kind::Resized, block("ImageOr")},
        // page clean-up
        {"RemoveHole", Kind::SameSize,
         [f = l.fn<Holes>("RemoveHole")](DibHandle h) { return f(h, TRUE, TRUE, TRUE, TRUE, 4, 1, 3, 1, 5, 0.5); }},
        {"TextEffect", Kind::SameSize, level("TextEffect", 2), kColour},
        {"TextEffectRect", Kind::SameSize, rect("TextEffectRect", -1), kColour},
        {"Crop", Kind::Resized,
         [f = l.fn<CropFn>("Crop")](DibHandle h) {
             // Sticks out at the left and the bottom like the rectangle of the rect helper, so
             // Crop has to clip as well.
             PageRect r{-3, 2, 6, 40};
             return f(h, &r, 0, 2);
         }},
        {"RemoveBorder", Kind::Resized, [f = l.fn<Border>("RemoveBorder")](DibHandle h) { return f(h, 128, 0, 0); }},
        {"Denoise", Kind::SameSize, level("Denoise", 3)},
        {"DenoiseRect", Kind::SameSize, rect("DenoiseRect", 5)},
    };
}

// A page format to try. The palette order matters for the 1-bit entries, which is why that depth
// is listed in both orders.
struct DepthCase {
    int bits;
    Polarity pol;
    bool readable;  // a depth the exports take at all
};
const DepthCase kDepths[] = {{1, Polarity::BlackZero, true},   {1, Polarity::WhiteZero, true},
                             {4, Polarity::BlackZero, false},  {8, Polarity::BlackZero, true},
                             {16, Polarity::BlackZero, false}, {24, Polarity::BlackZero, true},
                             {32, Polarity::BlackZero, true}};

// Covers only depths an export could read but declines: kColour means 24 and 32 bits. It answers
// false for 4 and 16, which the caller must rule out through DepthCase::readable.
bool Refused(unsigned refuses, int bits) {
    return ((refuses & kOneBit) && bits == 1) || ((refuses & kColour) && bits >= 24);
}

// Labels a failure with export and format, for example "Mirror 1-bit white-zero".
std::string Trace(const char* name, const DepthCase& d) {
    return std::string(name) + " " + std::to_string(d.bits) + "-bit" +
           (d.pol == Polarity::WhiteZero ? " white-zero" : "");
}

/// A 13 x 7 page whose block is longer than it needs to be, with a
/// biSizeImage of 0 and a resolution of its own.
DibHandle ContractPage(const DepthCase& d) {
    PageSpec spec;
    spec.bitCount = d.bits;
    // An odd width makes the rows end inside a byte at 1 bit and need padding at 8 and 24 bits: 13
    // pixels take strides of 4, 16 and 40 bytes.
    spec.width = 13;
    spec.height = 7;
    spec.polarity = d.pol;
    // Zero shows which exports fill the field in: SameSize results must still carry the 0, all
    // others the true image size.
    spec.sizeImage = 0;
    // The two resolutions differ, so a result that swaps or resets them is noticed.
    spec.xPelsPerMeter = 1234;
    spec.yPelsPerMeter = 5678;
    // The slack separates a result that keeps the input's block size from one whose size was
    // worked out from the header.
    spec.slack = 12;
    DibHandle page = MakePage(spec);
    testing::SetEach(page, [](int x, int y) { return static_cast<uint32_t>(x * 7 + y * 3); });
    return page;
}

// Runs each row at each depth and checks in turn that the input is untouched, that a refusal
// returns null without a leak, and that a result has the header, block size and palette its Kind
// promises.
TEST(Exports, ImageContractOverDepths) {
    ASSERT_TRUE(Lib().ok());
    for (const Row& row : Rows()) {
        for (const DepthCase& d : kDepths) {
            SCOPED_TRACE(Trace(row.name, d));
            PageHolder page(ContractPage(d));
            const auto before = testing::Bytes(page);
            // Taken after the page was made, so the page itself is already counted and any
            // increase comes from the call.
            const SIZE_T live = GlobalLiveCount();
            PageHolder out(row.call(page));
            // Checked before the branch on refusal, so the rule covers calls that return null as
            // well.
            EXPECT_EQ(testing::Bytes(page), before) << "input changed";
            if (!d.readable || Refused(row.refuses, d.bits)) {
                EXPECT_EQ(out.get(), nullptr);
                EXPECT_EQ(GlobalLiveCount(), live) << "handle leaked";
                continue;
            }
            // Fatal, because the header and size checks below need a real block to read.
            ASSERT_NE(out.get(), nullptr);
            // Page and result are held by separate holders, so an export that handed back its
            // input would leave two owners for one handle.
            EXPECT_NE(out.get(), page.get());
            // Exactly one more handle than before: the result. A work image left behind would make
            // it two.
            EXPECT_EQ(GlobalLiveCount(), live + 1);
            const BITMAPINFOHEADER in = Header(page), res = Header(out);
            EXPECT_EQ(res.biXPelsPerMeter, 1234);
            EXPECT_EQ(res.biYPelsPerMeter, 5678);
            // Thumbnail changes the depth of 1-bit pages only; at 8, 24 and 32 bits the result
            // keeps the depth of the page.
            const bool grey = row.kind == Kind::ToGrey8 && d.bits == 1;
            const int bits = row.kind == Kind::ToBlackWhite ? 1 : grey ? 8 : d.bits;
            EXPECT_EQ(res.biBitCount, bits);
            if (row.kind == Kind::SameSize) {
                EXPECT_EQ(GlobalSize(out), GlobalSize(page));
                EXPECT_EQ(res.biSizeImage, 0u);
                EXPECT_EQ(res.biWidth, 13);
                EXPECT_EQ(res.biHeight, 7);
            } else {
                // The palette has 2 entries at 1 bit, 256 at 8 bits and none for colour.
                // ConvertMode on the 13 x 7 page thus gives a stride of 4, an image of 28 bytes
                // and a block of 40 + 8 + 28 = 76 bytes, without the input's slack.
                const uint32_t entries = platform::DibPaletteEntries(res);
                const auto image = static_cast<uint32_t>(testing::Stride(res.biBitCount, res.biWidth) * res.biHeight);
                EXPECT_EQ(res.biSizeImage, image);
                EXPECT_EQ(GlobalSize(out), 40 + 4 * entries + image);
            }
            // The palette must come over byte for byte. Left out are the results that bring a
            // table of their own, black/white or grey, and colour pages, which have no palette.
            if (row.kind != Kind::ToBlackWhite && !grey && d.bits <= 8) {
                for (uint32_t i = 0; i < platform::DibPaletteEntries(in); ++i)
                    ASSERT_EQ(std::memcmp(&testing::Bytes(out)[40 + 4 * i], &before[40 + 4 * i], 4), 0);
            }
        }
    }
}

// The exports that answer a number: the value for a page they cannot read,
// and whether 4- and 16-bit pages are among those (the analysis exports read
// them through the grey work image).
struct Measure {
    const char* name;
    std::function<double(DibHandle)> call;
    // Also the answer expected for malformed pages and for a null handle, at whatever depth.
    double unreadable;
    bool readsOddDepths;
};

// Brings the exports that return numbers to one signature. Integer results are widened to double,
// which is exact for 32-bit values, so comparing with == stays valid.
std::vector<Measure> Measures() {
    const Library& l = Lib();
    using Angle = double WINAPI(DibHandle);
    using Level = int32_t WINAPI(DibHandle);
    using Test = int32_t WINAPI(DibHandle, int32_t);
    using Target = int32_t WINAPI(DibHandle, int32_t, double*, double*);
    auto level = [&](const char* n) { return [f = l.fn<Level>(n)](DibHandle h) { return static_cast<double>(f(h)); }; };
    return {
        {"GetObliquity", [f = l.fn<Angle>("GetObliquity")](DibHandle h) { return f(h); }, 0.0, true},
        {"GetBinaryThresholdByOtsu", level("GetBinaryThresholdByOtsu"), 255, true},
        {"GetBinaryThresholdByRidCal", level("GetBinaryThresholdByRidCal"), 127, true},
        {"TestPrecision",
         [f = l.fn<Target>("TestPrecision")](DibHandle h) {
             // The 7s are sentinels. If the call reports failure by a non-zero result and either
             // value has changed, the lambda returns -2, which differs from the ordinary failure
             // value -1 and is tested for by name in the next test.
             double eh = 7, ev = 7;
             const int32_t r = f(h, 10, &eh, &ev);
             if (r != 0 && (eh != 7 || ev != 7)) return -2.0;  // outputs written on failure
             return static_cast<double>(r);
         },
         -1, true},
        {"IsBlankPage", [f = l.fn<Test>("IsBlankPage")](DibHandle h) { return static_cast<double>(f(h, 128)); }, -1,
         false},
        {"JudgeColorMode", [f = l.fn<Test>("JudgeColorMode")](DibHandle h) { return static_cast<double>(f(h, 5)); }, -1,
         false},
    };
}

// Measuring must leave the page and the handle count alone at each depth. The returned number is
// checked only for IsBlankPage and JudgeColorMode: -1 at 4 and 16 bits, not negative elsewhere.
// For the four analysis exports only the side effects are checked here.
TEST(Exports, MeasureContractOverDepths) {
    ASSERT_TRUE(Lib().ok());
    for (const Measure& m : Measures()) {
        for (const DepthCase& d : kDepths) {
            SCOPED_TRACE(Trace(m.name, d));
            PageHolder page(ContractPage(d));
            const auto before = testing::Bytes(page);
            const SIZE_T live = GlobalLiveCount();
            const double v = m.call(page);
            EXPECT_EQ(testing::Bytes(page), before) << "input changed";
            EXPECT_EQ(GlobalLiveCount(), live) << "handle leaked";
            EXPECT_NE(v, -2.0) << "outputs written on failure";
            if (!d.readable && !m.readsOddDepths) {
                EXPECT_EQ(v, m.unreadable);
            } else if (d.readable && !m.readsOddDepths) {
                EXPECT_GE(v, 0);  // the test exports measure every depth they take
            }
        }
    }
}

// Each malformed variant of one good page goes to every export in both tables, which must report
// failure and leave the bytes alone.
TEST(Exports, MalformedPagesGiveNullOrTheFailureValueFromEveryExport) {
    ASSERT_TRUE(Lib().ok());
    PageHolder good(MakePage(1, 30, 9));
    for (const testing::Spoil& s : testing::MalformedPages()) {
        // Spoils a copy, so the good page can serve as the start for the next variant.
        PageHolder bad(testing::SpoiltCopy(good, s));
        const auto before = testing::Bytes(bad);
        // Kind and refuses play no part here: a malformed page must give null from each row.
        for (const Row& row : Rows()) EXPECT_EQ(row.call(bad), nullptr) << row.name << ": " << s.name;
        for (const Measure& m : Measures()) EXPECT_EQ(m.call(bad), m.unreadable) << m.name << ": " << s.name;
        // Compared once after all the calls, so a failure names the kind of damage but not the
        // export that wrote to the page.
        EXPECT_EQ(testing::Bytes(bad), before) << s.name;
    }
    // With a null handle the rows that use the page twice pass null for both arguments, while the
    // watermark rows still supply a good mark.
    for (const Row& row : Rows()) EXPECT_EQ(row.call(nullptr), nullptr) << row.name;
    for (const Measure& m : Measures()) EXPECT_EQ(m.call(nullptr), m.unreadable) << m.name;
}

}  // namespace
}  // namespace lumenar
