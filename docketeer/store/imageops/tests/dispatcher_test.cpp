/*
 * Tests ProcessImage(), which turns a command name, a page and the settings into image library
 * calls and hands back a new page or null. The first group passes a RecordingLumenar and compares
 * the exact calls, the results and the handles left alive, including after failures. The second
 * group leaves that argument out and checks pixels, sizes and angles on synthetic pages. In both,
 * the test owns the input page and the result and has to free them, because the fixture compares
 * the live handle count before and after.
 */
#include "docketeer/store/imageops/dispatcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "docketeer/store/imageops/testing/recording_lumenar.h"
#include "page_builder.h"
#include "synthetic_page.h"

namespace docketeer::imageops {
namespace {

using imageio::TImageRec;
using testing::RecordingLumenar;
using Strings = std::vector<std::string>;

// Every test must leave as many live handles as it found.
class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override { live_ = GlobalLiveCount(); }
    // Runs after a failed ASSERT too. Such a test returns before its GlobalFree calls, so a leak
    // message may merely follow from the first failure.
    void TearDown() override { EXPECT_EQ(GlobalLiveCount(), live_) << "handles leaked"; }
    // Also the baseline inside the tests: with just the input page alive the count is live_ + 1,
    // and with a result live_ + 2.
    SIZE_T live_ = 0;
};

// The caller frees the page. At the default size the centre is 20, 15.
DibHandle Page(int bits, int w = 40, int h = 30) { return lumenar::testing::MakePage(bits, w, h); }

// The calls are compared as a whole and in order, so an extra call fails a row as surely as a
// missing one. An empty list means the library must not be touched.
struct Expect {
    const char* op;
    int bits;
    Strings calls;
    bool result;  // a new page comes back
};

// Settings other than the defaults, so that each argument is seen to come
// from its own key.
ImageProcessSettings Tuned() {
    ImageProcessSettings s;
    s.Noise_Small = 2;
    s.Noise_MEDIUM = 4;
    s.Noise_Large = 8;
    s.RemoveBlackBorder_Threshold = 90;
    s.AutoCrop_EdgeWidth = 25;
    s.ReadHead_Distance = 40;
    // Left and bottom are on, top and right off. The library takes them as left, top, right,
    // bottom, so the record reads -1,0,0,-1, with -1 for true.
    s.RemoveHole_LeftEdge = true;
    s.RemoveHole_TopEdge = false;
    s.RemoveHole_RightEdge = false;
    s.RemoveHole_BottomEdge = true;
    s.RemoveHole_Margin = 300;
    s.RemoveHole_MinCount = 3;
    s.RemoveHole_MaxCount = 20;
    s.RemoveHole_MinSize = 12;
    s.RemoveHole_MaxSize = 90;
    // A percentage in the settings but a fraction for the library: 70 is expected as 0.7.
    s.RemoveHole_Threshold = 70;
    s.AutoBeijing = true;
    // Added to the measured threshold: the fake answers 128, so the page is converted at 138.
    s.AutoBeijingThreshold = 10;
    s.BlankPage_Threshold = 140;
    s.BlankPage_MaxBlack = 20;
    return s;
}

TEST_F(DispatchTest, EachNameMakesItsLibraryCalls) {
    const PageRect sel{3, 4, 20, 25};
    // In the red letterhead rows r1 is the 8-bit page, r2 its 1-bit form cut at the measured 128,
    // and r3 that form back at 8 bits, which is combined with the untouched input. The background
    // rows bring the 1-bit page back to the input's depth before ImageOr joins the two over the
    // full 41 x 31.
    const std::vector<Expect> table = {
        {"MN_IMAGE_MIRROR", 24, {"Mirror(page)"}, true},
        {"MN_IMAGE_FLIP", 1, {"Flip(page)"}, true},
        {"MN_IMAGE_INVERSE", 8, {"Invert(page)"}, true},
        {"MN_IMAGE_DESPECLE_SMALL", 1, {"Denoise(page,2)"}, true},
        {"MN_IMAGE_DESPECLE_MEDIUM", 1, {"Denoise(page,4)"}, true},
        {"MN_IMAGE_DESPECLE_LARGE", 1, {"Denoise(page,8)"}, true},
        {"MN_IMAGE_REMOVEBLACKBORDER", 8, {"RemoveBorder(page,90,0,0)"}, true},
        {"MN_IMAGE_CROP", 24, {"Crop(page,{3 4 20 25},0,0)"}, true},
        {"MN_IMAGE_AUTOCROP", 1, {"Crop(page,{0 0 0 0},2,25)"}, true},
        {"MN_IMAGE_ROTATE_L90", 1, {"RotateExpand(page,-90,0,0,0)"}, true},
        {"MN_IMAGE_ROTATE_R90", 1, {"RotateExpand(page,90,0,0,0)"}, true},
        {"MN_IMAGE_ROTATE_180", 1, {"RotateExpand(page,180,0,0,0)"}, true},
        // 41 x 31 page: the centre is w div 2, h div 2.
        {"MN_IMAGE_ROTATE_CUSTOM", 8, {"Rotate(page,12.5,20,15,1)"}, true},
        {"MN_FILE_DELETE", 1, {"Fill(page,{3 4 20 25},255)"}, true},
        {"MN_IMAGE_CLEARINSIDE", 1, {"Fill(page,{3 4 20 25},255)"}, true},
        {"MN_IMAGE_CLEAROUTSIDE", 1, {"FillOutside(page,{3 4 20 25},255)"}, true},
        {"MN_IMAGE_TEXTDARKER", 1, {"TextEffect(page,1)"}, true},
        {"MN_IMAGE_TEXTLIGHTER", 8, {"TextEffect(page,-1)"}, true},
        {"MN_IMAGE_REMOVEHOLE", 1, {"RemoveHole(page,-1,0,0,-1,300,3,20,12,90,0.7)"}, true},
        {"MN_IMAGE_REDHEAD",
         24,
         {"ConvertMode(page,8,0)", "GetBinaryThresholdByRidCal(r1)", "ConvertMode(r1,1,128)", "ConvertMode(r2,8,0)",
          "ConvertHongTou(page,r3,255,0,0,40)"},
         true},
        {"MN_IMAGE_REDHEAD",
         32,
         {"ConvertMode(page,8,0)", "GetBinaryThresholdByRidCal(r1)", "ConvertMode(r1,1,128)", "ConvertMode(r2,8,0)",
          "ConvertHongTou(page,r3,255,0,0,40)"},
         true},
        {"MN_IMAGE_REDHEAD", 8, {}, false},
        {"MN_IMAGE_REDHEAD", 1, {}, false},
        {"MN_IMAGE_BEIJING",
         24,
         {"GetBinaryThresholdByRidCal(page)", "ConvertMode(page,1,138)", "ConvertMode(r1,24,0)",
          "ImageOr(page,r2,0,0,0,0,41,31)"},
         true},
        {"MN_IMAGE_BEIJING",
         8,
         {"GetBinaryThresholdByRidCal(page)", "ConvertMode(page,1,138)", "ConvertMode(r1,8,0)",
          "ImageOr(page,r2,0,0,0,0,41,31)"},
         true},
        {"MN_IMAGE_BEIJING", 1, {}, false},
        {"MN_IMAGE_SEARCHBLANKPAGE", 1, {"IsBlankPage(page,140)"}, false},
        // Handled by the caller or by no row at all: nothing is called.
        {"MN_IMAGE_AUTOROTATE", 1, {}, false},
        {"MN_IMAGE_BRIGHTCONTRAST", 24, {}, false},
        {"mn_image_mirror", 1, {}, false},
        {"", 1, {}, false},
    };
    const ImageProcessSettings s = Tuned();
    for (const Expect& e : table) {
        SCOPED_TRACE(std::string(e.op) + " at " + std::to_string(e.bits) + " bits");
        TImageRec rec{300, 300, Page(e.bits, 41, 31)};
        // A new fake for each row, so the page names start again at r1.
        RecordingLumenar lib(rec.Dib);
        // A copy that is passed in and checked afterwards. The fake writes -7 into any rectangle
        // it receives, so a selection handed straight to the library would no longer hold 3 and
        // 25.
        PageRect selection = sel;
        DibHandle out = ProcessImage(e.op, rec, selection, 12.5, s, {}, lib);
        EXPECT_EQ(lib.calls, e.calls);
        EXPECT_EQ(out != nullptr, e.result);
        if (e.result) {
            EXPECT_EQ(out, lib.last) << "the last call's page is the result";
        }
        EXPECT_EQ(selection.left, 3);
        EXPECT_EQ(selection.bottom, 25) << "the caller's selection is never written";
        // Only the input and the result are left alive.
        EXPECT_EQ(GlobalLiveCount(), live_ + 1 + (out ? 1 : 0));
        GlobalFree(out);
        GlobalFree(rec.Dib);
    }
}

TEST_F(DispatchTest, ResolutionBelowTenBecomes200EvenWhenNothingIsDone) {
    struct Case {
        int xDpi, yDpi;
        const char* op;
        int wantX, wantY;
    };
    // The horizontal value decides for both: 9 x 300 becomes 200 x 200 and loses its 300, while 10
    // x 7 stays as it is.
    const Case cases[] = {
        {0, 0, "MN_IMAGE_MIRROR", 200, 200},
        {9, 300, "MN_IMAGE_AUTOROTATE", 200, 200},
        {10, 7, "MN_IMAGE_MIRROR", 10, 7},
        {300, 600, "unknown", 300, 600},
        {-5, 0, "MN_IMAGE_SEARCHBLANKPAGE", 200, 200},
    };
    for (const Case& c : cases) {
        TImageRec rec{c.xDpi, c.yDpi, Page(1)};
        RecordingLumenar lib(rec.Dib);
        // The resolution is corrected in rec itself, so the returned page can be freed at once.
        GlobalFree(ProcessImage(c.op, rec, {}, 0, ImageProcessSettings(), {}, lib));
        EXPECT_EQ(rec.XDpi, c.wantX) << c.op;
        EXPECT_EQ(rec.YDpi, c.wantY) << c.op;
        GlobalFree(rec.Dib);
    }
}

TEST_F(DispatchTest, DeskewTurnsOnlyAboveFiveHundredthsAndNeverAtRandom) {
    struct Case {
        double measured;
        Strings tail;  // calls after GetObliquity
    };
    // The turn is the measured angle with its sign reversed: -2.5 measured gives a rotation by
    // 2.5. The limit itself, 0.05 either way, does not turn the page.
    const Case cases[] = {
        {0.0, {}},
        {0.05, {}},
        {-0.05, {}},
        {0.0501, {"Rotate(page,-0.0501,20,15,1)"}},
        {-2.5, {"Rotate(page,2.5,20,15,1)"}},
    };
    for (const Case& c : cases) {
        // Many runs: a one-in-twenty extra degree would show up.
        for (int run = 0; run < 60; ++run) {
            TImageRec rec{200, 200, Page(1, 41, 31)};
            RecordingLumenar lib(rec.Dib);
            lib.obliquity = c.measured;
            DibHandle out = ProcessImage("MN_IMAGE_DESKEW", rec, {}, 0, ImageProcessSettings(), {}, lib);
            Strings want = {"GetObliquity(page)"};
            want.insert(want.end(), c.tail.begin(), c.tail.end());
            ASSERT_EQ(lib.calls, want) << c.measured;
            // A straight page gives null, not a copy, so null here means "no change" and not a
            // failure.
            EXPECT_EQ(out != nullptr, !c.tail.empty());
            GlobalFree(out);
            GlobalFree(rec.Dib);
        }
    }
}

TEST_F(DispatchTest, BackgroundThresholdIsClampedToTheByteRange) {
    struct Case {
        bool automatic;
        int computed, offset, fixed;
        int want;
    };
    // In automatic mode the offset is added and then clamped: 240 + 30 = 270 becomes 255, and 10 -
    // 50 = -40 becomes 0. In fixed mode 240 and 30 are ignored and 160 is used as it stands.
    const Case cases[] = {
        {true, 240, 30, 0, 255},    {true, 10, -50, 0, 0},
        {true, 100, 20, 0, 120},    {true, -1, 0, 0, 0},  // the library could not measure
        {false, 240, 30, 160, 160}, {false, 0, 0, 255, 255},
    };
    for (const Case& c : cases) {
        ImageProcessSettings s;
        s.AutoBeijing = c.automatic;
        s.AutoBeijingThreshold = c.offset;
        s.BeijingThreshold = c.fixed;
        TImageRec rec{200, 200, Page(24)};
        RecordingLumenar lib(rec.Dib);
        lib.ridCal = c.computed;
        GlobalFree(ProcessImage("MN_IMAGE_BEIJING", rec, {}, 0, s, {}, lib));
        const std::string convert = "ConvertMode(page,1," + std::to_string(c.want) + ")";
        // Searched for anywhere in the record, since the conversion comes second after a
        // measurement but first with a fixed threshold.
        EXPECT_NE(std::find(lib.calls.begin(), lib.calls.end(), convert), lib.calls.end())
            << c.computed << "+" << c.offset;
        // A fixed threshold must not cost a measuring call, so the measurement comes first exactly
        // when the mode is automatic.
        EXPECT_EQ(lib.calls.front() == "GetBinaryThresholdByRidCal(page)", c.automatic);
        GlobalFree(rec.Dib);
    }
}

TEST_F(DispatchTest, BlankSearchMarksOnlyAMeasuredBlankPageAndNeverChangesIt) {
    struct Case {
        int measure;
        bool marked;
    };
    // Limit 10 per ten thousand; -1 is a page the library could not read.
    const Case cases[] = {{0, true}, {9, true}, {10, false}, {5000, false}, {-1, false}};
    for (const Case& c : cases) {
        TImageRec rec{200, 200, Page(8)};
        RecordingLumenar lib(rec.Dib);
        lib.blank = c.measure;
        // The callback is the one way to learn the outcome, as the command returns null for blank
        // and written pages alike.
        int marks = 0;
        DibHandle out = ProcessImage(
            "MN_IMAGE_SEARCHBLANKPAGE", rec, {}, 0, ImageProcessSettings(), [&] { ++marks; }, lib);
        EXPECT_EQ(out, nullptr);
        // The measure must be below the limit: 9 marks the page and 10 does not. -1 is below it
        // too, so a failed measurement needs its own test or unreadable pages would be marked
        // blank.
        EXPECT_EQ(marks, c.marked ? 1 : 0) << c.measure;
        GlobalFree(rec.Dib);
    }
}

TEST_F(DispatchTest, AFailedOrThrowingStepFreesWhatWasMadeAndAnswersZero) {
    struct Case {
        const char* op;
        int bits;
        const char* failing;
        const char* throwing;
    };
    // Both kinds of failure are tried late in a chain, where most is at stake: when ConvertHongTou
    // fails, three intermediate pages are waiting to be freed.
    const Case cases[] = {
        {"MN_IMAGE_REDHEAD", 24, "ConvertMode", ""},
        {"MN_IMAGE_REDHEAD", 24, "ConvertHongTou", ""},
        {"MN_IMAGE_REDHEAD", 24, "", "GetBinaryThresholdByRidCal"},
        {"MN_IMAGE_REDHEAD", 24, "", "ConvertHongTou"},
        {"MN_IMAGE_BEIJING", 8, "ImageOr", ""},
        {"MN_IMAGE_BEIJING", 8, "", "ImageOr"},
        {"MN_IMAGE_DESKEW", 1, "", "Rotate"},
        {"MN_IMAGE_DESKEW", 1, "", "GetObliquity"},
        {"MN_IMAGE_MIRROR", 1, "Mirror", ""},
        {"MN_IMAGE_SEARCHBLANKPAGE", 1, "", "IsBlankPage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.op) + " " + c.failing + c.throwing);
        TImageRec rec{200, 200, Page(c.bits)};
        RecordingLumenar lib(rec.Dib);
        // Tests the first character, so an empty name adds nothing to the set.
        if (*c.failing) lib.failing.insert(c.failing);
        lib.throwing = c.throwing;
        // Above the 0.05 limit, otherwise the deskew command would stop before it reached the
        // Rotate that is to throw.
        lib.obliquity = 3.0;
        lib.blank = 0;
        // The exception has to end inside ProcessImage and become null; one that escaped would
        // fail the test.
        EXPECT_EQ(ProcessImage(c.op, rec, {}, 0, ImageProcessSettings(), {}, lib), nullptr);
        EXPECT_EQ(GlobalLiveCount(), live_ + 1) << "only the input page is left";
        GlobalFree(rec.Dib);
    }
}

TEST_F(DispatchTest, AnUnreadablePageAnswersZeroWithoutCallingTheLibrary) {
    // A header claiming more rows than the block holds.
    DibHandle shortBlock = Page(8, 40, 30);
    {
        platform::ScopedGlobalLock lock(shortBlock);
        // At 8 bits and 40 pixels a row, 3000 rows need 120000 bytes, while the block was made for
        // 30 rows, or 1200. Trusting the header would read far past its end.
        static_cast<BITMAPINFOHEADER*>(lock.get())->biHeight = 3000;
    }
    DibHandle compressed = Page(8, 10, 10);
    {
        platform::ScopedGlobalLock lock(compressed);
        // 1 is BI_RLE8, under which the bytes no longer stand for plain rows of pixels.
        static_cast<BITMAPINFOHEADER*>(lock.get())->biCompression = 1;
    }
    // The cast gives all three entries one type; a bare nullptr beside two handles would not
    // compile in this list.
    for (DibHandle dib : {static_cast<DibHandle>(nullptr), shortBlock, compressed}) {
        // Run for every command name, so the page check has to come before any of them reaches the
        // library. The same three pages serve all runs and are freed after the loops.
        for (const char* op : OperationNames()) {
            TImageRec rec{200, 200, dib};
            RecordingLumenar lib(dib);
            EXPECT_EQ(ProcessImage(op, rec, {}, 0, ImageProcessSettings(), {}, lib), nullptr) << op;
            EXPECT_TRUE(lib.calls.empty()) << op;
        }
    }
    GlobalFree(shortBlock);
    GlobalFree(compressed);
}

// ---- On the real library ----------------------------------------------------------

lumenar::testing::SyntheticPage TextPage(int w, int h, double angle) {
    // The text keeps 30 pixels from each edge, so width and height must both be more than 60.
    lumenar::testing::SyntheticPage p(w, h);
    p.AddTextLines(angle, lumenar::testing::SyntheticPage::TextBlock{30, 30, w - 30, h - 30, 8, 20});
    return p;
}

TEST_F(DispatchTest, EveryCommandRunsOnRealPagesOfEveryDepth) {
    const ImageProcessSettings s;
    for (int bits : {1, 8, 24, 32}) {
        DibHandle page = TextPage(300, 200, 0).ToDib(bits);
        for (const char* op : OperationNames()) {
            SCOPED_TRACE(std::string(op) + " at " + std::to_string(bits));
            TImageRec rec{300, 300, page};
            // No library is passed, so the default one does the work. The page is shared by all
            // commands of one depth, so none may change or free it.
            DibHandle out = ProcessImage(op, rec, PageRect{50, 40, 150, 120}, 7.0, s);
            const std::string name = op;
            // The commands that rightly return null: the blank search reports by callback, the red
            // letterhead needs colour, the background command skips 1-bit pages, and the text
            // effects stop at 8 bits.
            const bool never = name == "MN_IMAGE_SEARCHBLANKPAGE" || (name == "MN_IMAGE_REDHEAD" && bits < 24) ||
                               (name == "MN_IMAGE_BEIJING" && bits == 1) ||
                               (name.rfind("MN_IMAGE_TEXT", 0) == 0 && bits > 8) ||
                               name == "MN_IMAGE_DESKEW";  // a straight page
            EXPECT_EQ(out != nullptr, !never);
            if (out) {
                const platform::DibShape got = platform::ReadDibShape(out).value_or(platform::DibShape{});
                EXPECT_GT(got.width, 0);
                if (name.find("ROTATE_L90") != std::string::npos || name.find("ROTATE_R90") != std::string::npos) {
                    // A quarter turn swaps the sides, so the 300 x 200 page comes back 200 wide.
                    EXPECT_EQ(got.width, 200);
                }
                if (name == "MN_IMAGE_CROP") {
                    // The selection runs from 50 to 150 and from 40 to 120, hence 100 x 80.
                    EXPECT_EQ(got.width, 100);
                    EXPECT_EQ(got.height, 80);
                }
            }
            GlobalFree(out);
        }
        GlobalFree(page);
    }
}

TEST_F(DispatchTest, DeskewStraightensATurnedPage) {
    DibHandle page = TextPage(800, 600, 3.0).ToDib(1);
    TImageRec rec{300, 300, page};
    DibHandle out = ProcessImage("MN_IMAGE_DESKEW", rec, {}, 0, ImageProcessSettings());
    ASSERT_NE(out, nullptr);
    // Measured again on the result: the page was drawn at 3 degrees, and less than half a degree
    // may remain.
    EXPECT_LT(std::fabs(GetObliquity(out)), 0.5);
    GlobalFree(out);
    GlobalFree(page);
}

TEST_F(DispatchTest, BlankSearchOnRealPages) {
    DibHandle blank = lumenar::testing::SyntheticPage(300, 300).ToDib(8);
    DibHandle text = TextPage(300, 300, 0).ToDib(8);
    // Each page is paired with the number of marks it should cause: one for the empty page, none
    // for the one with text.
    for (auto [dib, want] : {std::pair{blank, 1}, std::pair{text, 0}}) {
        TImageRec rec{300, 300, dib};
        int marks = 0;
        EXPECT_EQ(ProcessImage("MN_IMAGE_SEARCHBLANKPAGE", rec, {}, 0, ImageProcessSettings(), [&] { ++marks; }),
                  nullptr);
        EXPECT_EQ(marks, want);
    }
    GlobalFree(blank);
    GlobalFree(text);
}

TEST_F(DispatchTest, RedLetterheadKeepsRedAndGreysTheRest) {
    lumenar::testing::SyntheticPage grey(120, 80);
    DibHandle page = grey.ToDib(24);
    {
        // A red bar at the top, dark text below.
        platform::ScopedGlobalLock lock(page);
        platform::DibView v;
        ASSERT_TRUE(v.Open(lock.get(), lock.size()));
        auto* bits = const_cast<uint8_t*>(v.bits);
        // Rows are stored bottom-up, so rows 60 to 69 of 80 lie near the top of the picture.
        for (int y = 60; y < 70; ++y)
            for (int x = 10; x < 110; ++x) {
                uint8_t* px = bits + y * v.stride + 3 * x;
                // The bytes of a pixel are in the order blue, green, red, so this is a strong but
                // not pure red.
                px[0] = 30, px[1] = 30, px[2] = 220;
            }
        for (int y = 10; y < 20; ++y)
            for (int x = 10; x < 110; ++x) std::fill_n(bits + y * v.stride + 3 * x, 3, 20);
    }
    TImageRec rec{300, 300, page};
    DibHandle out = ProcessImage("MN_IMAGE_REDHEAD", rec, {}, 0, ImageProcessSettings());
    ASSERT_NE(out, nullptr);
    platform::ScopedGlobalLock lock(out);
    platform::DibView v;
    ASSERT_TRUE(v.Open(lock.get(), lock.size()));
    // Row 65, column 50 lies well inside the bar. The offset counts three bytes a pixel, so it
    // holds for a 24-bit result.
    const uint8_t* red = v.bits + 65 * v.stride + 3 * 50;
    // The bar was painted with 220 red and 30 green. Finding 255 and 0 shows that the pixel was
    // replaced by the pure red of the settings and not copied.
    EXPECT_EQ(red[2], 255);
    EXPECT_EQ(red[1], 0);
    GlobalFree(out);
    GlobalFree(page);
}

}  // namespace
}  // namespace docketeer::imageops
