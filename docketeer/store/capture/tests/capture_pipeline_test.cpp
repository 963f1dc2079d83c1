/*
 * Feeds generated pages one at a time into a CapturePipeline whose outputs are doubles or a real
 * temporary folder, and checks the commands that reach the sink as one joined string. In each scan
 * a Begin call sets the mode, the target and any open file, StartBatch sets the cut and the
 * rotation, and Acquire then takes the images in order; BatchEnded and EndCommand close a batch or
 * the whole command. The image calls do real work, but skew angles and barcode results are
 * scripted in advance, so a test must queue them before the page that uses them. In a "place" line
 * the first number is the page's position in the file and the second its work number.
 */
#include "docketeer/store/capture/capture_pipeline.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <sstream>

#include "docketeer/store/barcode/fake/fake_barcode_reader.h"
#include "docketeer/store/capture/testing/recording_sink.h"
#include "docketeer/store/capture/testing/test_pages.h"
#include "platform/fs/testing/created_files.h"
#include "platform/fs/testing/failing_steps.h"
#include "platform/testing/temp_dir.h"

namespace {

using namespace docketeer::capture;
using docketeer::archive::FieldRecord;
using docketeer::barcode::BarcodeResult;
using docketeer::barcode::BarcodeResults;
using docketeer::barcode::FakeBarcodeReader;
namespace pages = docketeer::capture::testing;
using pages::DrawTextLines;
using pages::MakePage;
using platform::fs::testing::FailingSteps;

// Real page calls, with the skew angle scripted and the turns recorded.
class ScriptedImaging : public PageImaging {
public:
    // One angle is used up per GetObliquity call. Once the queue is empty the page counts as
    // straight, so tests that script nothing see no deskew in the log.
    std::deque<double> angles;
    std::vector<std::string> log;
    double GetObliquity(DibHandle) override {
        if (angles.empty()) return 0;
        double a = angles.front();
        angles.pop_front();
        return a;
    }
    // Logs the angle and then really rotates, so the stored page has the size a true rotation
    // gives. The stream prints six significant digits, enough to tell 0.0501 from 0.05.
    DibHandle Rotate(DibHandle p, double d, int32_t cx, int32_t cy) override {
        std::ostringstream s;
        s << "deskew " << d;
        log.push_back(s.str());
        return PageImaging::Rotate(p, d, cx, cy);
    }
    // The cast drops any fraction of the angle, which loses nothing for the quarter and half turns
    // tested here.
    DibHandle RotateExpand(DibHandle p, double d) override {
        log.push_back("turn " + std::to_string(static_cast<int>(d)));
        return PageImaging::RotateExpand(p, d);
    }
};

using pages::Join;
using pages::MemoryWork;
using pages::RecordingSink;

// The defaults give a sheet of 8 by 11.3 inches at 30 dpi, small enough to keep the tests quick.
// Strokes 20 pixels high every 25 rows make ten rows of four, about 29% black, far from blank. The
// caller hands the page to Acquire and does not free it.
DibHandle Text(int bits = 1, int w = 240, int h = 340, int dpi = 30) {
    DibHandle d = MakePage(w, h, bits, dpi);
    DrawTextLines(d, w, h, 25);
    return d;
}
DibHandle Blank(int bits = 1) { return MakePage(240, 340, bits, 30); }

// The pipeline is declared last because members are built in this order and it is given the others
// by reference, by address or through lambdas on this object. It is also destroyed first, while
// they still exist. For the same reason a Rig must not be copied or moved.
struct Rig {
    ScriptedImaging imaging;
    MemoryWork work;
    RecordingSink sink;
    FakeBarcodeReader reader;
    // Handed out by a callback that copies it at the time of the call, so a test can fill it in
    // after the Rig is built. The resolution below works the same way.
    BarcodeFields fields;
    std::optional<Resolution> resolution;
    CapturePipeline pipeline;

    // By default a field takes the first result of its recognition type (0
    // any, 1 Code 128); with `areaRule` the dispatcher's rule, areas included.
    explicit Rig(bool areaRule = false)
        : pipeline{PipelineDeps{imaging, work, sink, &reader, [this] { return fields; },
                                areaRule ? FieldValuePicker{} : FirstOfItsType, [this] { return resolution; }}} {}

    // Gives an empty string when the field is not read from barcodes or no result has its type. A
    // field of recognition type 1 given only {"C39", 6} therefore stays empty, since it accepts
    // nothing but result type 3.
    static std::string FirstOfItsType(const FieldRecord& f, const BarcodeResults& r) {
        for (const BarcodeResult& b : r)
            if (f.RecogModule == 1 && (f.RecogType == 0 || (f.RecogType == 1 && b.type == 3))) return b.text;
        return std::string();
    }

    // "T" a page with text, "B" a blank page, "C" text with a barcode result scripted.
    void Feed(const std::string& pages, const PipelineOptions& o, std::vector<BarcodeResults> codes = {}) {
        // Counts only the "C" pages, so `codes` holds one entry per barcode page and not one per
        // page. A "C" beyond its end gets the barcode "SEP".
        size_t code = 0;
        for (char c : pages) {
            // Results must be queued before Acquire, which does the reading. A page without a
            // barcode gets an empty result where reads are expected, so that a later page's codes
            // are not used up early. The cut mode comes from the pipeline's state, so Begin and
            // StartBatch must come before Feed.
            if (c == 'C')
                reader.Script(code < codes.size() ? codes[code++] : BarcodeResults{{"SEP", 3, {}}});
            else if (o.autoDivide || pipeline.State().FCutMode == kCutBarcode)
                reader.Script({});
            pipeline.Acquire(c == 'B' ? Blank() : Text(), o);
        }
    }
};

PipelineOptions Options(bool duplex, bool deleteBlank = false) {
    PipelineOptions o;
    o.duplex = duplex;
    o.deleteBlank = deleteBlank;
    return o;
}

// ---- Cut decisions -------------------------------------------------------------

struct CutCase {
    // Used as the failure message, so it states the rule under test.
    const char* name;
    bool fileSelected;  // a file with 3 pages shown, else a folder
    int cutMode;
    int cutPages;
    bool duplex;
    bool deleteBlank;
    // One letter per image in the form Feed takes. In duplex, images 1 and 2 are the front and
    // back of the first sheet, 3 and 4 of the second.
    const char* pages;
    const char* want;
};

// Work numbers count images, blank ones included, while positions count pages kept in the file. In
// the duplex case "TTBBTB" image 3 is placed before its back is known; image 4 is blank too, so
// the front is removed and the cut is made. Image 5 then opens file 102 as "place 1/5".
TEST(CapturePipeline, CutDecisionsOfAppendScans) {
    const CutCase cases[] = {
        {"simplex blank-page cut: blank sheets separate and are not stored", false, kCutBlankPage, 0, false, false,
         "TBTT", "new , place 1/1 f101, new , place 1/3 f102, place 2/4 f102"},
        {"the first page of a blank-page cut always starts a file, even with a file selected", true, kCutBlankPage, 0,
         false, false, "T", "new , place 1/1 f101"},
        {"duplex: a sheet blank on both sides removes its placed front and separates", false, kCutBlankPage, 0, true,
         false, "TTBBTB",
         "new , place 1/1 f101, place 2/2 f101, place 3/3 f101, remove, new , place 1/5 f102, place 2/6 f102"},
        {"duplex with blank pages deleted: nothing to remove", false, kCutBlankPage, 0, true, true, "TTBBTT",
         "new , place 1/1 f101, place 2/2 f101, new , place 1/5 f102, place 2/6 f102"},
        {"duplex: one blank side is kept", false, kCutBlankPage, 0, true, false, "TB",
         "new , place 1/1 f101, place 2/2 f101"},
        {"fixed count 5 into a file of 3 pages", true, kCutFixedCount, 5, false, false, "TTTT",
         "place 4/1 f7, place 5/2 f7, new , place 1/3 f101, place 2/4 f101"},
        {"manual cut with a folder selected: one new file", false, kCutManual, 0, false, false, "TT",
         "new , place 1/1 f101, place 2/2 f101"},
        {"manual cut deleting blanks", true, kCutManual, 0, false, true, "TBT", "place 4/1 f7, place 5/3 f7"},
        {"barcode cut: the page with the barcode starts a file", true, kCutBarcode, 0, false, false, "TCT",
         "place 4/1 f7, new , place 1/2 f101, place 2/3 f101"},
    };
    for (const CutCase& c : cases) {
        // A fresh Rig for each case restarts the sink's file ids, so the first new file is always
        // 101. Id 7 marks the file that was selected beforehand.
        Rig rig;
        // Appending goes on after the pages already there: with 3 pages the next position is 4. A
        // fixed count of 5 includes those 3, so only two more pages fit before a new file starts.
        rig.pipeline.BeginAppend(c.fileSelected ? std::optional<FileRef>(FileRef{1, 1, 7}) : std::nullopt,
                                 c.fileSelected ? 3 : 0, c.cutMode, c.cutPages);
        rig.pipeline.StartBatch(c.cutMode, kRotateNone);
        rig.Feed(c.pages, Options(c.duplex, c.deleteBlank));
        EXPECT_EQ(Join(rig.sink.log), c.want) << c.name;
    }
}

// The pages hold both a blank and a barcode, which would cut an append scan. Here all four are
// placed in a row from position 2, blank included, and the "-" shows that no file was passed
// along. The replace list has four paths, one per page, so none runs past its end.
TEST(CapturePipeline, InsertAndReplaceNeverStartFiles) {
    for (ScanMode mode : {ScanMode::kInsert, ScanMode::kReplace}) {
        for (int cut : {kCutBlankPage, kCutFixedCount, kCutBarcode}) {
            Rig rig;
            if (mode == ScanMode::kInsert)
                rig.pipeline.BeginInsert(2, "/a/f/", 3, "P");
            else
                rig.pipeline.BeginReplace(2, {"/a/f/P3.tif", "/a/f/P4.tif", "/a/f/P5.tif", "/a/f/P6.tif"});
            rig.pipeline.StartBatch(cut, kRotateNone);
            rig.Feed("TBCT", Options(false));
            EXPECT_EQ(Join(rig.sink.log), "place 2/1 -, place 3/2 -, place 4/3 -, place 5/4 -")
                << static_cast<int>(mode) << " cut " << cut;
        }
    }
}

// ---- Barcode separators and names -------------------------------------------------

FieldRecord Field(const char* name, int recog, int required, int recogType = 0) {
    // A `recog` of 1 makes this a barcode field, and a `recogType` of 0 lets it take any barcode.
    // Only a required field can hold back a new file.
    FieldRecord f;
    f.InName = name;
    f.RecogModule = recog;
    f.IsRequired = required;
    f.RecogType = recogType;
    return f;
}

struct BarcodeCase {
    const char* name;
    bool fileOpen;
    std::vector<FieldRecord> fields;
    // What the barcode page reads as. An empty list does not mean a page without barcodes: the
    // loop below replaces it with a "C39" of type 6.
    BarcodeResults codes;
    const char* want;
};

// In the veto case "No" is required and takes only type 3, but the page carries type 6. The page
// therefore goes on in file 7 as "place 5/2", although "ImageName" could have used the text. With
// no file open the page needs one anyway, and that file is named C39.
TEST(CapturePipeline, BarcodeSeparatorsNamesAndTheRequiredFieldVeto) {
    const BarcodeCase cases[] = {
        {"no barcode fields: default name", true, {}, {{"X1", 3, {}}}, "place 4/1 f7, new , place 1/2 f101"},
        {"file named by the file-name field",
         true,
         {Field("ImageName", 1, 0)},
         {{"INV-1", 3, {}}},
         "place 4/1 f7, new INV-1, place 1/2 f101"},
        {"barcode text that cannot be a folder name",
         true,
         {Field("ImageName", 1, 0)},
         {{"../etc", 3, {}}},
         "place 4/1 f7, new 非法字符, place 1/2 f101"},
        {"a barcode of the wrong type names the file 无条码",
         true,
         {Field("ImageName", 1, 0, 1)},
         {{"C39", 6, {}}},
         "place 4/1 f7, new 无条码, place 1/2 f101"},
        {"required field missing while a file is open: no new file",
         true,
         {Field("ImageName", 1, 0), Field("No", 1, 1, 1)},
         {{"C39", 6, {}}},
         "place 4/1 f7, place 5/2 f7"},
        {"required field present",
         true,
         {Field("ImageName", 1, 0), Field("No", 1, 1, 1)},
         {{"A7", 3, {}}},
         "place 4/1 f7, new A7, place 1/2 f101"},
        {"required field missing and no file open: a default-named file",
         false,
         {Field("ImageName", 1, 0), Field("No", 1, 1, 1)},
         {},
         "new C39, place 1/1 f101"},
    };
    for (const BarcodeCase& c : cases) {
        Rig rig;
        rig.fields.fields = c.fields;
        for (const auto& f : c.fields) {
            if (f.RecogModule == 1) rig.fields.hasBarcodeField = true;
            // Compares addresses to find a barcode field behind the first, so the loop must go by
            // reference; a copy would never match the front element.
            if (f.RecogModule == 1 && &f != &c.fields.front()) rig.fields.barcodeFieldNotFirst = true;
        }
        // The count of 3 is passed even with no file open, where it has no effect: the new file's
        // first page is still placed at 1.
        rig.pipeline.BeginAppend(c.fileOpen ? std::optional<FileRef>(FileRef{1, 1, 7}) : std::nullopt, 3, kCutBarcode,
                                 0);
        rig.pipeline.StartBatch(kCutBarcode, kRotateNone);
        BarcodeResults second = c.codes;
        if (second.empty()) second = {{"C39", 6, {}}};
        // With a file open a plain page goes first, which shows that the file takes pages before
        // the barcode page makes its decision.
        rig.Feed(c.fileOpen ? "TC" : "C", Options(false), {second});
        EXPECT_EQ(Join(rig.sink.log), c.want) << c.name;
    }
}

TEST(CapturePipeline, IndexValuesOfLaterFieldsComeFromTheSameBarcodes) {
    Rig rig;
    rig.fields = {{Field("ImageName", 1, 0, 1), Field("Typed", 0, 0), Field("No", 1, 0, 0)}, true, true};
    rig.pipeline.BeginAppend(std::nullopt, 0, kCutBarcode, 0);
    rig.pipeline.StartBatch(kCutBarcode, kRotateNone);
    rig.Feed("C", Options(false), {{{"N-5", 3, {}}}});
    EXPECT_EQ(Join(rig.sink.log), "new N-5, place 1/1 f101");
    ASSERT_EQ(rig.sink.values.size(), 1u);
    // The first field names the file and is left out of the values. The others keep their order
    // and their places: "Typed" is not read from barcodes and gives an empty string, so "N-5"
    // still lines up with "No".
    EXPECT_EQ(rig.sink.values[0], (std::vector<std::string>{"", "N-5"}));
}

// A field with an area is looked for only near it; the whole page is read
// as well only where a barcode anywhere would start a file.
TEST(CapturePipeline, BarcodeFieldsWithAreasAreReadOnlyNearThem) {
    using docketeer::barcode::BarcodeRect;
    const BarcodeRect area{100, 100, 300, 160};
    // The area is 200 wide and 60 high, so each side moves out by 400 and 120: 100 - 400 = -300,
    // 100 - 120 = -20, 300 + 400 = 700, 160 + 120 = 280. The zone is expected unclipped, negative
    // edges included.
    const BarcodeRect zone{-300, -20, 700, 280};  // widened by twice its width and height
    const BarcodeResult inArea{"INV-9", 3, {120, 110, 280, 150}};
    // Starts at row 800, well below the zone's bottom edge at 280, so only a read of the whole
    // page could find it.
    const BarcodeResult elsewhere{"ELSE", 3, {500, 800, 700, 850}};
    auto withArea = [&](const char* name, int required) {
        FieldRecord f = Field(name, 1, required);
        f.FLeft = area.left, f.FTop = area.top, f.FRight = area.right, f.FBottom = area.bottom;
        return f;
    };
    using Reads = std::vector<std::optional<std::vector<BarcodeRect>>>;
    // A list of rectangles is a read limited to those zones; nullopt is a read of the whole page.
    const Reads zoneOnly = {std::vector<BarcodeRect>{zone}};
    const Reads zoneThenPage = {std::vector<BarcodeRect>{zone}, std::nullopt};
    const Reads page = {std::nullopt};
    struct Case {
        const char* name;
        int cut;
        bool fileOpen;
        std::vector<FieldRecord> fields;
        std::vector<BarcodeResults> script;  // one per read, in order
        Reads firstPageReads, secondPageReads;
        const char* want;
    };
    // Where nothing is required, a page whose zone is empty is read a second time in full. In the
    // second case reads 1 and 2 belong to page 1 and find nothing; read 3 misses page 2's zone and
    // read 4 finds a code elsewhere. That code starts a file but cannot name it, being outside the
    // area. With a manual cut only the page that opens the file is read.
    const Case cases[] = {
        {"a required field in its area, a file open: the zone only",
         kCutBarcode,
         true,
         {withArea("ImageName", 1)},
         {{}, {inArea}},
         zoneOnly,
         zoneOnly,
         "place 4/1 f7, new INV-9, place 1/2 f101"},
        {"nothing required: a barcode elsewhere still starts a file",
         kCutBarcode,
         true,
         {withArea("ImageName", 0)},
         {{}, {}, {}, {elsewhere}},
         zoneThenPage,
         zoneThenPage,
         "place 4/1 f7, new 无条码, place 1/2 f101"},
        {"nothing required, the barcode in the area: no second read",
         kCutBarcode,
         true,
         {withArea("ImageName", 0)},
         {{}, {}, {inArea}},
         zoneThenPage,
         zoneOnly,
         "place 4/1 f7, new INV-9, place 1/2 f101"},
        {"a barcode field without an area: the whole page",
         kCutBarcode,
         true,
         {withArea("ImageName", 0), Field("No", 1, 0)},
         {{}, {inArea}},
         page,
         page,
         "place 4/1 f7, new INV-9, place 1/2 f101"},
        {"a new file named from its area",
         kCutManual,
         false,
         {withArea("ImageName", 0)},
         {{inArea}},
         zoneOnly,
         {},
         "new INV-9, place 1/1 f101, place 2/2 f101"},
    };
    for (const Case& c : cases) {
        Rig rig(true);
        // The size test is enough for the "not first" flag because every field in these cases is a
        // barcode field.
        rig.fields = {c.fields, true, c.fields.size() > 1};
        rig.pipeline.BeginAppend(c.fileOpen ? std::optional<FileRef>(FileRef{1, 1, 7}) : std::nullopt, 3, c.cut, 0);
        rig.pipeline.StartBatch(c.cut, kRotateNone);
        // Queued directly and not through Feed, which scripts one result per page, while a page
        // here may take none, one or two reads.
        for (const BarcodeResults& r : c.script) rig.reader.Script(r);
        rig.pipeline.Acquire(Text(), Options(false));
        EXPECT_EQ(rig.reader.zonesRead, c.firstPageReads) << c.name;
        // Emptied so that the next comparison sees the second page's reads alone.
        rig.reader.zonesRead.clear();
        rig.pipeline.Acquire(Text(), Options(false));
        EXPECT_EQ(rig.reader.zonesRead, c.secondPageReads) << c.name;
        EXPECT_EQ(Join(rig.sink.log), c.want) << c.name;
    }
}

// ---- Geometry: rotation by side, deskew, split ----------------------------------------

TEST(CapturePipeline, FixedRotationTurnsBacksTheOtherWay) {
    struct Case {
        int rotate;
        bool duplex;
        const char* want;
    };
    // In duplex every second image is a back and turns with the opposite sign; the third image
    // shows that the next front turns the first way again. A half turn is the same for both sides.
    for (const Case& c : {Case{kRotateLeft90, true, "turn -90, turn 90, turn -90"},
                          Case{kRotateRight90, true, "turn 90, turn -90, turn 90"},
                          Case{kRotateLeft90, false, "turn -90, turn -90, turn -90"},
                          Case{kRotate180, true, "turn 180, turn 180, turn 180"}}) {
        Rig rig;
        rig.pipeline.BeginAppend(FileRef{1, 1, 7}, 0, kCutManual, 0);
        rig.pipeline.StartBatch(kCutManual, c.rotate);
        rig.Feed("TTT", Options(c.duplex));
        EXPECT_EQ(Join(rig.imaging.log), c.want) << c.rotate;
        // A quarter turn stores the page on its side.
        if (c.rotate != kRotate180) {
            // The fed page is 240 by 340, so after a quarter turn its width is the old height.
            EXPECT_EQ(rig.work.pages[1].width, 340);
        }
    }
}

// The limit is strict and applies to both signs: 0.05 and -0.05 leave the page alone, 0.0501 does
// not. The page is turned by the negative of the measured angle, so -2.5 is undone by 2.5.
TEST(CapturePipeline, DeskewOnlyAboveFivehundredthsOfADegree) {
    Rig rig;
    rig.imaging.angles = {0.05, -0.05, 0.0501, -2.5};
    PipelineOptions o = Options(false);
    o.deskew = true;
    rig.pipeline.BeginAppend(FileRef{1, 1, 7}, 0, kCutManual, 0);
    rig.pipeline.StartBatch(kCutManual, kRotateNone);
    rig.Feed("TTTT", o);
    EXPECT_EQ(Join(rig.imaging.log), "deskew -0.0501, deskew 2.5");
}

TEST(CapturePipeline, DoubleSheetRuleSplitsA3EitherWayRoundAndNothingElse) {
    struct Case {
        const char* name;
        double wCm, hCm;
        bool want;
    };
    const Case cases[] = {
        {"A3 landscape", 42.0, 29.7, true},         {"A3 portrait", 29.7, 42.0, true},
        {"A4 portrait", 21.0, 29.7, false},         {"A4 landscape", 29.7, 21.0, false},
        {"A3 with 2 cm cut off", 40.0, 28.0, true}, {"A5 landscape", 21.0, 14.8, false},
        {"long receipt", 8.0, 60.0, false},         {"square", 30.0, 30.0, false},
        {"29.7 x 35 cm", 29.7, 35.0, false},        {"35 x 29.7 cm", 35.0, 29.7, false},
    };
    for (int dpi : {100, 200, 300}) {
        for (const Case& c : cases) {
            // Truncated to whole pixels, as 42.0 cm at 300 dpi gives 4960, so the rule has to
            // allow for sizes slightly under the nominal ones.
            int w = static_cast<int>(c.wCm / 2.54 * dpi), h = static_cast<int>(c.hCm / 2.54 * dpi);
            EXPECT_EQ(IsDoubleSheet(w, h, dpi, dpi), c.want) << c.name << " at " << dpi;
        }
    }
    // Without a usable resolution the paper size cannot be worked out, so even a large image stays
    // whole.
    EXPECT_FALSE(IsDoubleSheet(4000, 2800, -1, -1));
    // A device whose two resolutions differ: each side is measured at its own.
    for (const Case& c : cases) {
        int w = static_cast<int>(c.wCm / 2.54 * 300), h = static_cast<int>(c.hCm / 2.54 * 150);
        EXPECT_EQ(IsDoubleSheet(w, h, 300, 150), c.want) << c.name << " at 300 x 150";
        // A double sheet is cut across its length on paper: an A3 portrait sheet here is more pixels wide than tall.
        if (c.wCm != c.hCm) {
            // At 300 x 150 an A3 portrait sheet is 3507 by 2480 pixels, yet 29.7 by 42 cm on
            // paper, so it must not count as wide. Comparing pixels alone would cut it along the
            // wrong side. The square is left out because it has no longer side.
            EXPECT_EQ(IsWideSheet(w, h, 300, 150), c.wCm > c.hCm) << c.name;
        }
    }
}

TEST(CapturePipeline, ASplitSheetGivesTwoPagesOnTheSameSide) {
    Rig rig;
    rig.resolution = Resolution{50, 50};
    PipelineOptions o = Options(true);
    o.autoDivide = true;
    rig.pipeline.BeginAppend(FileRef{1, 1, 7}, 0, kCutManual, 0);
    rig.pipeline.StartBatch(kCutManual, kRotateLeft90);
    // Gives 826 by 584 pixels, so each half is 413 by 584 before it is turned.
    const int w = static_cast<int>(42.0 / 2.54 * 50), h = static_cast<int>(29.7 / 2.54 * 50);  // A3 landscape
    for (int sheet = 0; sheet < 2; ++sheet) {
        DibHandle a3 = MakePage(w, h, 1, 50);
        DrawTextLines(a3, w, h, 25);
        rig.pipeline.Acquire(a3, o);
    }
    EXPECT_EQ(Join(rig.sink.log), "place 1/1 f7, place 2/2 f7, place 3/3 f7, place 4/4 f7");
    // Front sheet halves turn left, back sheet halves right: sides count images, not halves.
    EXPECT_EQ(Join(rig.imaging.log), "turn -90, turn -90, turn 90, turn 90");
    // The quarter turn makes the half's width of 413 its height, which also shows that the sheet
    // was cut before the halves were turned.
    EXPECT_EQ(rig.work.pages[1].height, w / 2);
}

// ---- Folded sheets -------------------------------------------------------------------

TEST(CapturePipeline, FoldedHalvesJoinAcrossBatchesAndALeftoverIsFreed) {
    // Counts the live global memory blocks before the Rig exists. The inner scope destroys the Rig
    // before the count is taken again, so a half page still held would show up as a difference.
    const SIZE_T before = GlobalLiveCount();
    {
        Rig rig;
        PipelineOptions o = Options(false);
        o.folded = true;
        rig.pipeline.BeginAppend(FileRef{1, 1, 7}, 0, kCutManual, 0);
        rig.pipeline.StartBatch(kCutManual, kRotateNone);
        // Images 1 and 2 join into one page of 2 x 240 = 480 pixels; image 3 has no partner yet
        // and waits.
        rig.Feed("TTT", o);
        EXPECT_EQ(Join(rig.sink.log), "place 1/1 f7");
        EXPECT_EQ(rig.work.pages[1].width, 480);  // side by side
        EXPECT_TRUE(rig.pipeline.HasPendingHalf());
        // Continue: the waiting half pairs with the next batch's first image.
        rig.pipeline.BatchEnded();
        rig.pipeline.StartBatch(kCutManual, kRotateNone);
        EXPECT_TRUE(rig.pipeline.HasPendingHalf());
        rig.Feed("T", o);
        // The position goes on to 2 while the work number starts again at 1, because StartBatch
        // began a new batch.
        EXPECT_EQ(Join(rig.sink.log), "place 1/1 f7, place 2/1 f7");
        rig.Feed("T", o);
        rig.pipeline.EndCommand();  // Stop: the odd half is freed
        EXPECT_FALSE(rig.pipeline.HasPendingHalf());
        // Counts images and not joined pages, 3 + 1 + 1, and keeps counting across batches; the
        // half that was freed is included.
        EXPECT_EQ(rig.pipeline.State().FAcquireCount, 5);
    }
    EXPECT_EQ(GlobalLiveCount(), before);
}

// ---- Resolution, colour and storage ---------------------------------------------------

TEST(CapturePipeline, PagesCarryTheScannedResolution) {
    struct Case {
        std::optional<Resolution> asked;
        int frameDpi;
        int want;
    };
    // When the resolution callback gives nothing or zero, the page takes the one in the frame's
    // own header: 200 in the third case and 150 in the fourth. A fractional 300.5 is stored as
    // 300.
    for (const Case& c : {Case{Resolution{200, 200}, 200, 200}, Case{Resolution{300.5, 300.5}, 300, 300},
                          Case{std::nullopt, 200, 200}, Case{Resolution{0, 0}, 150, 150}}) {
        Rig rig;
        rig.resolution = c.asked;
        rig.pipeline.BeginAppend(FileRef{1, 1, 7}, 0, kCutManual, 0);
        rig.pipeline.StartBatch(kCutManual, kRotateNone);
        rig.pipeline.Acquire(Text(1, 240, 340, c.frameDpi), Options(false));
        EXPECT_EQ(rig.work.pages[1].xDpi, c.want);
        EXPECT_EQ(rig.work.pages[1].yDpi, c.want);
    }
}

TEST(CapturePipeline, AutomaticColourStoresTextAndBlankPagesInBlackAndWhite) {
    Rig rig;
    PipelineOptions o = Options(false);
    o.image = kImageAuto;
    rig.pipeline.BeginAppend(FileRef{1, 1, 7}, 0, kCutManual, 0);
    rig.pipeline.StartBatch(kCutManual, kRotateNone);
    rig.pipeline.Acquire(Text(24), o);
    rig.pipeline.Acquire(Blank(24), o);
    DibHandle photo = MakePage(240, 340, 24, 30);
    // The colour arguments are in blue, green, red order. The box covers 200 x 300 of the 240 x
    // 340 pixels, about 74%, so the page cannot pass for text.
    pages::FillBox(photo, 20, 20, 220, 320, 30, 60, 220);  // a large red picture
    rig.pipeline.Acquire(photo, o);
    EXPECT_EQ(rig.work.pages[1].bits, 1);
    EXPECT_EQ(rig.work.pages[2].bits, 1);
    EXPECT_EQ(rig.work.pages[3].bits, 24);
}

TEST(CapturePipeline, BadFramesPlaceNothingAndAPageThatCannotBeWrittenStopsTheScan) {
    const SIZE_T before = GlobalLiveCount();
    {
        Rig rig;
        rig.pipeline.BeginAppend(FileRef{1, 1, 7}, 0, kCutManual, 0);
        rig.pipeline.StartBatch(kCutManual, kRotateNone);
        // Twelve bytes cannot hold even a 40-byte bitmap header. The frame is dropped without
        // stopping the scan and uses up no work number: the next good page is still "place 1/1".
        rig.pipeline.Acquire(GlobalAlloc(GHND, 12), Options(false));  // not a page
        rig.pipeline.Acquire(Text(), Options(false));
        rig.work.failSaves = true;
        rig.pipeline.Acquire(Text(), Options(false));
        ASSERT_TRUE(rig.pipeline.Stopped());
        EXPECT_NE(rig.pipeline.StopReason().find("扫描已停止"), std::string::npos);
        // Later images are not taken, even once the disk has room again: the operator rescans from the stop.
        rig.work.failSaves = false;
        rig.pipeline.Acquire(Text(), Options(false));
        EXPECT_EQ(Join(rig.sink.log), "place 1/1 f7");
        // A new command starts afresh.
        rig.pipeline.BeginAppend(FileRef{1, 1, 7}, 2, kCutManual, 0);
        rig.pipeline.StartBatch(kCutManual, kRotateNone);
        rig.pipeline.Acquire(Text(), Options(false));
        EXPECT_FALSE(rig.pipeline.Stopped());
        // BeginAppend was told of 2 pages, so the page lands at position 3, with work numbers
        // starting again at 1.
        EXPECT_EQ(Join(rig.sink.log), "place 1/1 f7, place 3/1 f7");
    }
    EXPECT_EQ(GlobalLiveCount(), before);
}

// An append scan of `pages` text pages on a real work folder written through `steps`.
struct WorkFolderScan {
    // The whole scan runs inside the constructor, so a test only looks at the outcome. The members
    // declared below are already built when this body starts, and `steps` must outlive the object.
    WorkFolderScan(const std::string& dir, const platform::fs::FileSteps& steps, int pages) : work(dir, steps) {
        pipeline.BeginAppend(FileRef{1, 1, 7}, 0, kCutManual, 0);
        pipeline.StartBatch(kCutManual, kRotateNone);
        for (int i = 0; i < pages; ++i) pipeline.Acquire(Text(), Options(false));
    }
    WorkFolder work;
    ScriptedImaging imaging;
    RecordingSink sink;
    // Runs with no barcode reader and no callbacks, which a plain append with a manual cut does
    // not need. It stays the last member because it is built from the three above.
    CapturePipeline pipeline{PipelineDeps{imaging, work, sink, nullptr, nullptr, nullptr, nullptr}};
};

// A work folder that cannot take a page (read-only, a rename refused, a
// full disk) stops the scan at its first page with nothing left behind.
TEST(CapturePipeline, AWorkFolderThatCannotTakeAPageStopsTheScanBeforeAnyPageIsPlaced) {
    platform::testing::TempDir dir("work");
    FailingSteps readOnly(FailingSteps::Step::kCreate), noRename(FailingSteps::Step::kRename);
    platform::fs::testing::FullUnder full(dir.path);
    const struct {
        const char* name;
        const platform::fs::FileSteps& steps;
    } folders[] = {{"read-only", readOnly}, {"no rename", noRename}, {"full", full}};
    // The three folders share one directory, so a file left by one case would also spoil the next;
    // the emptiness check at the end guards both.
    for (const auto& folder : folders) {
        SCOPED_TRACE(folder.name);
        WorkFolderScan scan(dir.path, folder.steps, 2);
        EXPECT_TRUE(scan.pipeline.Stopped());
        EXPECT_NE(scan.pipeline.StopReason().find(dir.path), std::string::npos);
        EXPECT_TRUE(scan.sink.log.empty()) << Join(scan.sink.log);
        // Two pages were offered but only the first was counted, so the scan stopped at the
        // failure and did not try the second.
        EXPECT_EQ(scan.pipeline.State().FScanCount, 1);
        EXPECT_TRUE(std::filesystem::is_empty(dir.path)) << "no half-written work file";
    }
}

// A scanned page and its thumbnail are each written once, under one work
// name made through the work folder's file steps and renamed into place:
// nothing else is made in the folder.
TEST(CapturePipeline, WorkPagesAreWrittenOnceUnderTheirWorkNames) {
    platform::testing::TempDir dir("work");
    platform::fs::testing::CountingSteps steps;
    platform::fs::testing::CreatedFiles made({dir.path});
    // The watch has to be running before the scan starts, or files made early would be missed and
    // the comparison below would prove nothing.
    ASSERT_TRUE(made.Watching(1));
    WorkFolderScan scan(dir.path, steps, 2);
    EXPECT_FALSE(scan.pipeline.Stopped()) << scan.pipeline.StopReason();
    EXPECT_EQ(Join(scan.sink.log), "place 1/1 f7, place 2/2 f7");
    const std::vector<std::string> throughSteps = steps.Created();
    EXPECT_EQ(throughSteps.size(), 4u) << "a page and its thumbnail, twice";
    // The folder watch and the file steps must name the same files in the same order. A file made
    // behind the steps' back would appear only in the watch.
    EXPECT_EQ(made.Take(), throughSteps);
    EXPECT_EQ(platform::testing::Listing(dir.path),
              (std::vector<std::string>{"1.tif", "2.tif", "thumb1.bmp", "thumb2.bmp"}));
}

TEST(CapturePipeline, AScannedPageLeftInTheWorkFolderIsNeverWrittenOver) {
    platform::testing::TempDir dir("work");
    // Takes the very name the first scanned page would use. The scan must stop there and not
    // replace it, as the file may be the only copy of that page.
    platform::testing::WriteText(dir.path + "1.tif", "a page no one could place");
    WorkFolderScan scan(dir.path, platform::fs::SystemFileSteps(), 1);
    EXPECT_TRUE(scan.pipeline.Stopped());
    EXPECT_TRUE(scan.sink.log.empty());
    EXPECT_EQ(platform::testing::ReadText(dir.path + "1.tif"), "a page no one could place");
}

TEST(CapturePipeline, APageTheArchiveRefusesStopsTheScan) {
    Rig rig;
    // Placements are counted from 0, so the first is accepted and the second refused. The third
    // image never reaches the sink, because the refusal stops the pipeline.
    rig.sink.failFrom = 1;
    rig.pipeline.BeginAppend(FileRef{1, 1, 9}, 0, kCutManual, 0);
    rig.pipeline.StartBatch(kCutManual, kRotateNone);
    rig.Feed("TTT", Options(false));
    EXPECT_EQ(Join(rig.sink.log), "place 1/1 f9, refused 2/2 f9");
    EXPECT_TRUE(rig.pipeline.Stopped());
    EXPECT_TRUE(rig.pipeline.StopReason().empty());  // the sink has said where the page is
}

TEST(CapturePipeline, ReplacePagesPastTheEndOfTheListGoIntoOneFile) {
    Rig rig;
    rig.pipeline.BeginReplace(1, {"/img/t/f/A/P0000002.tif"});
    rig.pipeline.StartBatch(kCutManual, kRotateNone);
    rig.Feed("TTTT", Options(false));
    // Page 2 finds the list used up and is sent without a file, hence its "-"; the sink answers
    // with new file 101. The pipeline must keep that answer and send it with pages 3 and 4, or
    // each would end up in a file of its own.
    EXPECT_EQ(Join(rig.sink.log), "place 1/1 -, place 2/2 -, place 3/3 f101, place 4/4 f101");
    ASSERT_EQ(rig.sink.placed.size(), 4u);
    EXPECT_EQ(rig.sink.placed[0].replacing, "/img/t/f/A/P0000002.tif");
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(rig.sink.placed[i].replacing, "") << i;
}

// ---- Insert scans over several batches --------------------------------------------------

TEST(CapturePipeline, ContinuousInsertScansKeepBatchOrder) {
    Rig rig;
    rig.pipeline.BeginInsert(2, "/img/t/f/doc/", 3, "P");
    rig.pipeline.StartBatch(kCutManual, kRotateNone);
    rig.Feed("TT", Options(false));
    rig.pipeline.BatchEnded();  // the caller renumbers: the two pages are now pages 3 and 4
    rig.pipeline.StartBatch(kCutManual, kRotateNone);
    rig.Feed("T", Options(false));
    std::vector<std::string> names;
    for (const auto& p : rig.sink.placed) names.push_back(p.insertName + " @" + std::to_string(p.target));
    // The name joins the page number the batch starts from with a counter that restarts in each
    // batch. Two pages went in after page 2, so the next batch starts from 2 + 2 = 4 and its names
    // sort after the earlier ones. Without that step the third page would repeat P0000002_00001.
    EXPECT_EQ(names, (std::vector<std::string>{"/img/t/f/doc/P0000002_00001 @2", "/img/t/f/doc/P0000002_00002 @3",
                                               "/img/t/f/doc/P0000004_00001 @4"}));
    // Before page 1 the base is page number 0.
    Rig first;
    first.pipeline.BeginInsert(0, "/d/", 1, "P");
    first.pipeline.StartBatch(kCutManual, kRotateNone);
    first.Feed("T", Options(false));
    EXPECT_EQ(first.sink.placed.at(0).insertName, "/d/P0000000_00001");
}

}  // namespace
