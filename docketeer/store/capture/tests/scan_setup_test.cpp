/*
 * Runs ScanSetup against a made-up option list and a map of remembered values, and checks which
 * settings it shows, takes, keeps and sends. Most tests build it from Flatbed() with no device
 * behind it and read back names, paper sizes and values. The last two tests build it on a
 * FakeScanner whose options shift when a switch is set, and read the fake's log of sets to see
 * what was sent and in which order. Values travel as text throughout, so numbers are compared in
 * printed form, such as "296.9".
 */
#include "docketeer/store/capture/scan_setup.h"

#include <gtest/gtest.h>

#include "docketeer/store/capture/fake/fake_scanner.h"

namespace docketeer::capture {
namespace {

using Type = OptionDesc::Type;
using Unit = OptionDesc::Unit;

OptionDesc Number(const char* name, Type type, Unit unit, double min, double max, double quant = 0) {
    OptionDesc o;
    o.name = name;
    o.title = name;
    o.type = type;
    o.unit = unit;
    o.range = OptionDesc::Range{min, max, quant};
    return o;
}

// A flatbed of 215.9 x 296.9 mm with the usual settings and two of its own.
std::vector<OptionDesc> Flatbed() {
    // A group is a heading without a value, so the tests expect it in neither list of names.
    OptionDesc group;
    group.name = "";
    group.type = Type::kGroup;
    OptionDesc mode;
    mode.name = "mode";
    mode.type = Type::kString;
    mode.strings = {"Lineart", "Gray", "Color"};
    OptionDesc res;
    res.name = "resolution";
    res.type = Type::kInt;
    res.unit = Unit::kDpi;
    res.numbers = {75, 150, 300, 600};
    OptionDesc preview;
    preview.name = "preview";
    preview.type = Type::kBool;
    OptionDesc lamp = Number("lamp-off-time", Type::kInt, Unit::kNone, 0, 60);
    // Readable but not settable: it must stay out of both lists, and Set must refuse it.
    lamp.settable = false;
    OptionDesc calibrate;
    calibrate.name = "calibrate";
    calibrate.type = Type::kButton;
    OptionDesc halftone;
    halftone.name = "halftone";
    halftone.type = Type::kString;
    halftone.strings = {"None", "Bayer"};
    OptionDesc speed;
    speed.name = "speed";
    speed.type = Type::kInt;
    // The gap between 2 and 4 lets a test ask for 3, which is not on the list.
    speed.numbers = {1, 2, 4};
    return {group,
            mode,
            res,
            Number("tl-x", Type::kFixed, Unit::kMm, 0, 215.9),
            Number("tl-y", Type::kFixed, Unit::kMm, 0, 296.9),
            Number("br-x", Type::kFixed, Unit::kMm, 0, 215.9),
            Number("br-y", Type::kFixed, Unit::kMm, 0, 296.9),
            Number("brightness", Type::kInt, Unit::kPercent, -100, 100, 5),
            preview,
            lamp,
            calibrate,
            halftone,
            speed};
}

// The group, the four area corners, the read-only lamp time and the button are expected in neither
// list.
TEST(ScanSetup, TheUsualSettingsComeFirstAndTheRestSettableIsAdvanced) {
    ScanSetup s(Flatbed(), {});
    EXPECT_EQ(s.BasicNames(), (std::vector<std::string>{"mode", "resolution", "brightness"}));
    EXPECT_EQ(s.AdvancedNames(), (std::vector<std::string>{"preview", "halftone", "speed"}));
}

TEST(ScanSetup, PaperSizesAreThoseTheAreaHoldsAndChoosingOneSetsTheArea) {
    // The remembered area is 90 x 100 mm and matches no paper, so the setup starts as custom.
    ScanSetup s(Flatbed(), {{"tl-x", "10"}, {"tl-y", "0"}, {"br-x", "100"}, {"br-y", "100"}});
    // A4 is 297 mm long and the glass 296.9 mm, yet A4 is offered: the fit has to allow at least
    // that 0.1 mm. Letter uses the full width of 215.9 mm.
    EXPECT_EQ(s.PaperNames(), (std::vector<std::string>{"A4", "Letter", "B5 (JIS)", "A5", "A6", kPaperFull}));
    EXPECT_EQ(s.Paper(), kPaperCustom);
    ASSERT_TRUE(s.ChoosePaper("A5"));
    // Choosing a paper also moves the top left corner, here from 10 back to 0, so the bottom right
    // corner equals the paper's size, 148 x 210.
    EXPECT_EQ(s.Values().at("tl-x"), "0");
    EXPECT_EQ(s.Values().at("br-x"), "148");
    EXPECT_EQ(s.Values().at("br-y"), "210");
    EXPECT_EQ(s.Paper(), "A5");
    EXPECT_FALSE(s.ChoosePaper("A3"));  // larger than the glass
    ASSERT_TRUE(s.ChoosePaper(kPaperFull));
    EXPECT_EQ(s.Values().at("br-y"), "296.9");
    EXPECT_EQ(s.Paper(), kPaperFull);
}

TEST(ScanSetup, ValuesKeepToTheirRangeOrList) {
    // `kept` is the text stored after Set, or nullptr where nothing may be stored. Numbers that do
    // not fit are moved to an allowed value: 250 becomes the maximum 100, and 12 lies 22.4 steps
    // of 5 above -100, so it becomes 22 steps, which is 10. Unknown words, and text that is only
    // partly a number, are refused instead.
    struct Case {
        const char* name;
        const char* value;
        bool taken;
        const char* kept;
    } cases[] = {
        {"halftone", "Bayer", true, "Bayer"},
        {"halftone", "Infrared", false, nullptr},
        {"speed", "3", true, "2"},
        {"brightness", "250", true, "100"},
        {"brightness", "12", true, "10"},
        {"brightness", "12abc", false, nullptr},
        {"lamp-off-time", "5", false, nullptr},
        {"calibrate", "1", false, nullptr},
        {"preview", "1", true, "1"},
        {"preview", "yes", false, nullptr},
        {"no-such-option", "1", false, nullptr},
    };
    for (const Case& c : cases) {
        // A new setup for each case, because brightness occurs three times and a value kept from
        // one case would spoil the count in the next.
        ScanSetup s(Flatbed(), {});
        EXPECT_EQ(s.Set(c.name, c.value), c.taken) << c.name << "=" << c.value;
        if (c.kept) {
            EXPECT_EQ(s.Values().at(c.name), c.kept) << c.name;
        } else {
            EXPECT_EQ(s.Values().count(c.name), 0u) << c.name;
        }
    }
}

TEST(ScanSetup, RememberedValuesThatNoLongerFitAreDropped) {
    // "Infrared" is not among the modes and "gone" is no option of this device; each is dropped by
    // itself, and the resolution beside them survives.
    ScanSetup s(Flatbed(), {{"mode", "Infrared"}, {"resolution", "300"}, {"gone", "1"}});
    EXPECT_EQ(s.Values(), (std::map<std::string, std::string>{{"resolution", "300"}}));
}

TEST(ScanSetup, AnAreaInPixelsOffersNoPaperSizes) {
    auto options = Flatbed();
    // In Flatbed() only the four area corners are in millimetres, so this changes the area and
    // nothing else. Paper sizes are lengths and cannot be compared with pixels.
    for (OptionDesc& o : options)
        if (o.unit == Unit::kMm) o.unit = Unit::kPixel;
    ScanSetup s(options, {});
    EXPECT_TRUE(s.PaperNames().empty());
    EXPECT_FALSE(s.ChoosePaper("A4"));
}

// Mode, depth and resolution come from the panel's "扫描为" and "分辨率" at
// each batch: the dialog shows them as the device has them but changes,
// sends and keeps none of them (a colour mode over a 1-bit depth, or a
// depth the frame reader cannot take, would end the batch with nothing).
TEST(ScanSetup, WhatThePanelDecidesIsShownButNeitherChangedNorKept) {
    std::vector<OptionDesc> options = Flatbed();
    OptionDesc depth;
    depth.name = "depth";
    depth.type = Type::kInt;
    depth.unit = Unit::kBit;
    depth.numbers = {1, 8, 16};
    options.push_back(depth);
    ScanSetup s(options,
                {{"mode", "Gray"}, {"depth", "1"}, {"resolution", "300"}, {"brightness", "20"}, {"preview", "1"}});
    ASSERT_EQ(s.Values().at("depth"), "1");  // shown as the device has it
    // `decidedBy` is the caption of the panel control that governs the option, or nullptr where
    // the operator may change it.
    struct Case {
        const char* name;
        const char* value;
        const char* decidedBy;
    } cases[] = {
        {"mode", "Color", "扫描为"},       {"depth", "16", "扫描为"},         {"resolution", "600", "分辨率"},
        {"x-resolution", "600", "分辨率"}, {"y-resolution", "600", "分辨率"}, {"brightness", "30", nullptr},
    };
    for (const Case& c : cases) {
        const std::string before = s.Values().count(c.name) ? s.Values().at(c.name) : "";
        // DecidedBy may return a null pointer, from which no std::string may be built, so "-"
        // stands for null on both sides.
        EXPECT_EQ(ScanSetup::DecidedBy(c.name) ? std::string(ScanSetup::DecidedBy(c.name)) : "-",
                  c.decidedBy ? c.decidedBy : "-")
            << c.name;
        EXPECT_EQ(ScanSetup::Keeps(c.name), !c.decidedBy) << c.name;
        // This device has no x-resolution or y-resolution. DecidedBy and Keeps go by the name
        // alone and are checked for them too; Editable and Set need an option that exists.
        if (!s.Find(c.name)) continue;
        EXPECT_EQ(s.Editable(c.name), !c.decidedBy) << c.name;
        EXPECT_EQ(s.Set(c.name, c.value), !c.decidedBy) << c.name;
        if (c.decidedBy) {
            EXPECT_EQ(s.Values().at(c.name), before) << c.name;
        }
    }
    EXPECT_FALSE(s.Editable("lamp-off-time"));  // not settable at all
    EXPECT_FALSE(s.Editable("no-such-option"));
    // Brightness is 30, not the remembered 20, because the last case of the loop set it. Mode,
    // depth and resolution have values but are left out.
    const std::map<std::string, std::string> chosen = {{"brightness", "30"}, {"preview", "1"}};
    EXPECT_EQ(s.ChosenValues(), chosen);
}

// A device whose "lamp" switch makes "duration" settable and says that
// its options changed.
struct SwitchDevice {
    SwitchDevice() {
        OptionDesc lamp;
        lamp.name = "lamp";
        lamp.type = Type::kBool;
        OptionDesc time = Number("duration", Type::kInt, Unit::kNone, 1, 60);
        // Hidden until the lamp is switched on.
        time.active = time.settable = false;
        OptionDesc depth;
        depth.name = "depth";
        depth.type = Type::kInt;
        depth.numbers = {1, 8};
        // The handler below reaches "duration" as options[1], so the order of this list matters.
        device.options = {lamp, time, depth, Number("brightness", Type::kInt, Unit::kPercent, -100, 100)};
        device.optionValues = {{"lamp", "0"}, {"depth", "8"}, {"brightness", "0"}};
        // Returning true means that the options must be read again. The handler holds `this`, so a
        // SwitchDevice has to stay where it was built.
        device.onSetOption = [this](const std::string& name, const std::string& value) {
            if (name != "lamp") return false;
            device.options[1].active = device.options[1].settable = value == "1";
            if (value == "1")
                device.optionValues["duration"] = "10";
            else
                device.optionValues.erase("duration");
            return true;
        };
    }
    FakeScanner device;
};

TEST(ScanSetup, AChangeTheDeviceAnswersWithNewOptionsReadsThemAgain) {
    SwitchDevice d;
    ScanSetup s(OptionsOf(d.device), {});
    EXPECT_EQ(s.AdvancedNames(), (std::vector<std::string>{"lamp", "depth"}));
    // Set only records the value; the log checked further down has no brightness entry.
    EXPECT_TRUE(s.Set("brightness", "40"));  // not sent yet
    EXPECT_TRUE(s.Change("lamp", "1"));
    EXPECT_EQ(s.AdvancedNames(), (std::vector<std::string>{"lamp", "duration", "depth"}));
    EXPECT_EQ(s.Values().at("duration"), "10");
    EXPECT_EQ(s.Values().at("brightness"), "40");  // the operator's, kept across the new reading
    // The result tells whether the options were read again, not whether the value was taken:
    // "duration=20" is in the log all the same.
    EXPECT_FALSE(s.Change("duration", "20"));
    EXPECT_EQ(d.device.optionSets, (std::vector<std::string>{"lamp=1", "duration=20"}));
    EXPECT_FALSE(s.Change("duration", "x"));  // refused values are not sent
    EXPECT_EQ(d.device.optionSets.size(), 2u);
}

TEST(ScanSetup, KeptValuesReachTheDeviceAfterTheSwitchThatEnablesThemButNotThePanels) {
    SwitchDevice d;
    // "duration" comes before its switch "lamp" among the kept values.
    ScanSetup s(OptionsOf(d.device),
                {{"duration", "30"}, {"lamp", "1"}, {"depth", "1"}, {"mode", "Gray"}, {"gone", "1"}});
    EXPECT_EQ(s.Values().at("lamp"), "1");
    EXPECT_EQ(s.Values().at("duration"), "30");
    EXPECT_EQ(s.Values().at("depth"), "8");  // as the panel set it
    // Both values arrive although the map yields "duration" first, when it is not yet settable.
    // "depth" and "mode" belong to the panel and "gone" does not exist, so none of them is sent.
    EXPECT_EQ(d.device.optionSets, (std::vector<std::string>{"lamp=1", "duration=30"}));
    // Without the switch, a kept duration has nothing to go to.
    // The operator cannot change the depth either: nothing goes to the device.
    EXPECT_FALSE(s.Change("depth", "1"));
    EXPECT_EQ(s.Values().at("depth"), "8");
    EXPECT_EQ(d.device.optionSets.size(), 2u);
    SwitchDevice off;
    // With the lamp off the duration stays inactive, so its kept value is dropped.
    ScanSetup t(OptionsOf(off.device), {{"duration", "30"}, {"lamp", "0"}});
    EXPECT_EQ(t.Values().count("duration"), 0u);
}

}  // namespace
}  // namespace docketeer::capture
