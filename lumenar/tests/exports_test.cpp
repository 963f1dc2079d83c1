// The shared library as the main program binds it: all 36 names resolve, and
// the contract every geometry export keeps, called through the library.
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

const char* const kExports[] = {
    "AddWaterMark", "AddWaterMarkEx", "AdjustBrightness", "AdjustBrightnessAndContrast", "AdjustContrast",
    "Combine", "ConvertHongTou", "ConvertHongTouEx", "ConvertMode", "Crop", "Denoise", "DenoiseRect", "Fill",
    "FillOutside", "Flip", "GetBinaryThresholdByOtsu", "GetBinaryThresholdByRidCal", "GetLess",
    "GetObliquity", "ImageAnd", "ImageOr", "Invert", "IsBlankPage", "JudgeColorMode", "Mirror",
    "RemoveBorder", "RemoveHole", "Resize", "Rotate", "RotateEx", "RotateEx1", "RotateExpand",
    "TestPrecision", "TextEffect", "TextEffectRect", "Thumbnail"};

class Library {
public:
    Library() : h_(dlopen(LUMENAR_SO_PATH, RTLD_NOW | RTLD_LOCAL)) {}
    ~Library() {
        if (h_ != nullptr) dlclose(h_);
    }
    bool ok() const { return h_ != nullptr; }
    void* sym(const char* name) const { return dlsym(h_, name); }
    template <class F>
    F* fn(const char* name) const {
        return reinterpret_cast<F*>(sym(name));
    }

private:
    void* h_;
};

const Library& Lib() {
    static Library lib;
    return lib;
}

TEST(Exports, AllThirtySixNamesResolve) {
    ASSERT_TRUE(Lib().ok()) << dlerror();
    EXPECT_EQ(std::size(kExports), 36u);
    for (const char* name : kExports) EXPECT_NE(Lib().sym(name), nullptr) << name;
    // Internals stay hidden.
    EXPECT_EQ(Lib().sym("_ZN7lumenar7iplCopyEPKNS_8IplImageEPS0_"), nullptr);
}

// ---- the contract table -------------------------------------------------------

enum class Kind { SameSize, Resized, ToGrey8 };  // ToGrey8: 1-bit pages become 8-bit grey

struct Row {
    const char* name;
    Kind kind;
    std::function<DibHandle(DibHandle)> call;
};

std::vector<Row> Rows() {
    const Library& l = Lib();
    using Turn = DibHandle WINAPI(DibHandle, double, int32_t, int32_t, int32_t);
    using One = DibHandle WINAPI(DibHandle);
    using Fit = DibHandle WINAPI(DibHandle, int32_t, int32_t);
    using RectFn = DibHandle WINAPI(DibHandle, PageRect*, int32_t);
    using Join = DibHandle WINAPI(DibHandle, DibHandle, BOOL);
    auto turn = [&](const char* n, double deg) {
        return [f = l.fn<Turn>(n), deg](DibHandle h) { return f(h, deg, 5, 3, 1); };
    };
    auto one = [&](const char* n) { return [f = l.fn<One>(n)](DibHandle h) { return f(h); }; };
    auto rect = [&](const char* n) {
        return [f = l.fn<RectFn>(n)](DibHandle h) {
            PageRect r{-3, 2, 6, 40};
            return f(h, &r, 255);
        };
    };
    return {
        {"Rotate", Kind::Resized, turn("Rotate", 17.5)},
        {"RotateEx", Kind::Resized, turn("RotateEx", -33)},
        {"RotateEx1", Kind::Resized, turn("RotateEx1", 33)},
        {"RotateExpand", Kind::Resized, turn("RotateExpand", 90)},
        {"Mirror", Kind::SameSize, one("Mirror")},
        {"Flip", Kind::SameSize, one("Flip")},
        {"Invert", Kind::SameSize, one("Invert")},
        {"Thumbnail", Kind::ToGrey8, [f = l.fn<Fit>("Thumbnail")](DibHandle h) { return f(h, 6, 6); }},
        {"Resize", Kind::Resized, [f = l.fn<Fit>("Resize")](DibHandle h) { return f(h, 20, 9); }},
        {"Fill", Kind::SameSize, rect("Fill")},
        {"FillOutside", Kind::SameSize, rect("FillOutside")},
        {"Combine", Kind::Resized, [f = l.fn<Join>("Combine")](DibHandle h) { return f(h, h, TRUE); }},
    };
}

struct DepthCase {
    int bits;
    Polarity pol;
    bool supported;
};
const DepthCase kDepths[] = {{1, Polarity::BlackZero, true}, {1, Polarity::WhiteZero, true},
                             {4, Polarity::BlackZero, false}, {8, Polarity::BlackZero, true},
                             {16, Polarity::BlackZero, false}, {24, Polarity::BlackZero, true},
                             {32, Polarity::BlackZero, true}};

TEST(Exports, GeometryContractOverDepths) {
    ASSERT_TRUE(Lib().ok());
    for (const Row& row : Rows()) {
        for (const DepthCase& d : kDepths) {
            SCOPED_TRACE(std::string(row.name) + " " + std::to_string(d.bits) + "-bit" +
                         (d.pol == Polarity::WhiteZero ? " white-zero" : ""));
            PageSpec spec;
            spec.bitCount = d.bits;
            spec.width = 13;
            spec.height = 7;
            spec.polarity = d.pol;
            spec.sizeImage = 0;
            spec.xPelsPerMeter = 1234;
            spec.yPelsPerMeter = 5678;
            spec.slack = 12;  // a block longer than it needs to be
            PageHolder page(MakePage(spec));
            testing::SetEach(page, [](int x, int y) { return static_cast<uint32_t>(x * 7 + y * 3); });
            const auto before = testing::Bytes(page);
            const SIZE_T live = GlobalLiveCount();
            PageHolder out(row.call(page));
            EXPECT_EQ(testing::Bytes(page), before) << "input changed";
            if (!d.supported) {
                EXPECT_EQ(out.get(), nullptr);
                continue;
            }
            ASSERT_NE(out.get(), nullptr);
            EXPECT_NE(out.get(), page.get());
            EXPECT_EQ(GlobalLiveCount(), live + 1);
            const BITMAPINFOHEADER in = Header(page), res = Header(out);
            EXPECT_EQ(res.biXPelsPerMeter, 1234);
            EXPECT_EQ(res.biYPelsPerMeter, 5678);
            const bool grey = row.kind == Kind::ToGrey8 && d.bits == 1;
            EXPECT_EQ(res.biBitCount, grey ? 8 : d.bits);
            if (row.kind == Kind::SameSize) {
                EXPECT_EQ(GlobalSize(out), GlobalSize(page));
                EXPECT_EQ(res.biSizeImage, 0u);
                EXPECT_EQ(res.biWidth, 13);
                EXPECT_EQ(res.biHeight, 7);
            } else {
                const uint32_t entries = platform::DibPaletteEntries(res);
                const auto image = static_cast<uint32_t>(testing::Stride(res.biBitCount, res.biWidth) * res.biHeight);
                EXPECT_EQ(res.biSizeImage, image);
                EXPECT_EQ(GlobalSize(out), 40 + 4 * entries + image);
            }
            if (!grey && d.bits <= 8) {
                for (uint32_t i = 0; i < platform::DibPaletteEntries(in); ++i)
                    ASSERT_EQ(std::memcmp(&testing::Bytes(out)[40 + 4 * i], &before[40 + 4 * i], 4), 0);
            }
        }
    }
}

TEST(Exports, MalformedPagesGiveNullFromEveryGeometryExport) {
    ASSERT_TRUE(Lib().ok());
    PageHolder good(MakePage(1, 30, 9));
    for (const testing::Spoil& s : testing::MalformedPages()) {
        PageHolder bad(testing::SpoiltCopy(good, s));
        for (const Row& row : Rows()) EXPECT_EQ(row.call(bad), nullptr) << row.name << ": " << s.name;
    }
    for (const Row& row : Rows()) EXPECT_EQ(row.call(nullptr), nullptr) << row.name;
}

}  // namespace
}  // namespace lumenar
