/*
 * Checks how image processing settings travel between an ini file and an ImageProcessSettings
 * object. The loading tests write a small ini file into a temporary folder, load it and compare
 * fields, which pins the defaults and limits by example. The saving tests store over an existing
 * file and look at it through the ini layer, to see what else in it survives. The OCR language
 * list has to be set before a load, because the stored name is matched against that list.
 */
#include "docketeer/store/imageops/process_settings.h"

#include <gtest/gtest.h>

#include "platform/ini/ini_file.h"
#include "platform/testing/temp_dir.h"

namespace docketeer::imageops {
namespace {

using platform::testing::ReadText;
using platform::testing::TempDir;
using platform::testing::WriteText;

TEST(ProcessSettings, AMissingSectionGivesEveryDefault) {
    TempDir dir;
    WriteText(dir.path + "Settings.ini", "[SYSTEM]\nROOTPATH=/x/\n");
    ImageProcessSettings s;
    // Moved off their defaults first, so the checks below pass only if the load writes defaults
    // back over earlier values.
    s.Noise_Small = 9;
    s.BlankPage_Threshold = 1;
    s.AutoBeijing = false;
    ASSERT_TRUE(s.LoadSettings(dir.path + "Settings.ini"));
    EXPECT_EQ(s.BlankPage_Threshold, 150);
    EXPECT_EQ(s.AutoBinary_MaxColor, 5);
    EXPECT_EQ(s.Noise_Small, 3);
    EXPECT_TRUE(s.AutoBeijing);
    EXPECT_TRUE(s.RemoveHole_LeftEdge);
    EXPECT_FALSE(s.RemoveHole_TopEdge);
    EXPECT_EQ(s.BeijingThreshold, 160);
    EXPECT_EQ(s.RedHeadLabel(), "0");
    EXPECT_EQ(s.FRedHeadR, 255);
    EXPECT_EQ(s.FRedHeadG, 0);
}

// A whole number outside its range moves to the nearest limit, while text that is not a whole
// number gives the default.
TEST(ProcessSettings, StoredValuesAreClampedOrDefaultedOnLoad) {
    struct Case {
        const char* key;
        const char* stored;
        int want;
    };
    // For example, 5000 drops to 1000 and 0 rises to 1, but "7.5" is not cut to 7: it gives the
    // default 160. A leading space is accepted, so " 20" loads as 20.
    const Case cases[] = {
        {"BlankPage_MaxBlack", "5000", 1000},
        {"BlankPage_MaxBlack", "0", 1},
        {"Noise_Small", "abc", 3},
        {"Noise_Small", "", 3},
        {"Noise_Large", "12", 9},
        {"RemoveHole_Threshold", "-3", 40},
        {"ReadHead_Distance", "10", 30},
        {"ReadHead_Distance", "99", 75},
        {"AutoBeijingThreshold", "-90", -50},
        {"AutoBeijingThreshold", " 20", 20},
        {"BeijingThreshold", "7.5", 160},
        {"RemoveHole_Margin", "400", 400},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // The section name must match the loader's spelling exactly as it stands here. Under
        // another name every row would load defaults, and the rows that expect a default would
        // still pass.
        WriteText(dir.path + "s.ini", std::string("[ImagePorcess]\n") + c.key + "=" + c.stored + "\n");
        ImageProcessSettings s;
        ASSERT_TRUE(s.LoadSettings(dir.path + "s.ini"));
        // Find gives the table entry of the key, and its intField is a pointer to the member to
        // read. Each key above must therefore be an integer setting in the table.
        EXPECT_EQ(s.*ImageProcessSettings::Find(c.key)->intField, c.want) << c.key << "=" << c.stored;
    }
}

TEST(ProcessSettings, BooleansAreAnyNonZeroInteger) {
    struct Case {
        const char* stored;
        bool want;
    };
    for (const Case& c : {Case{"1", true}, Case{"-1", true}, Case{"7", true}, Case{"0", false},
                          Case{"yes", false} /* not a number: the default, false */}) {
        TempDir dir;
        // Section and key are in lower case on purpose: the default is false, so the true rows
        // pass only if the lookup ignores case.
        WriteText(dir.path + "s.ini", std::string("[imageporcess]\nremovehole_topedge=") + c.stored + "\n");
        ImageProcessSettings s;
        ASSERT_TRUE(s.LoadSettings(dir.path + "s.ini"));
        EXPECT_EQ(s.RemoveHole_TopEdge, c.want) << c.stored;
    }
}

TEST(ProcessSettings, SaveWritesEveryKeyInTableOrderAndKeepsTheRestOfTheFile) {
    TempDir dir;
    const std::string path = dir.path + "Settings.ini";
    // ThumbSize and the other sections are not in the settings table, so they show that a save
    // leaves foreign entries alone.
    WriteText(path,
              "[SYSTEM]\nROOTPATH=/archive/\n[ImagePorcess]\nThumbSize=320\nNoise_Large=8\n"
              "[MergeSettings]\nDirection=1\n[DivideSettings]\nMode=2\n");
    ImageProcessSettings s;
    s.SetOcrLanguages({kOcrChinese, kOcrEnglish});
    ASSERT_TRUE(s.LoadSettings(path));
    EXPECT_EQ(s.Noise_Large, 8);
    s.BeijingThreshold = 99;
    // The index counts from 0, so 1 picks kOcrEnglish.
    s.SetOcrLanguageIndex(1);
    ASSERT_TRUE(s.SaveSettings(path));

    platform::IniFile ini = platform::IniFile::Load(path);
    EXPECT_EQ(ini.ReadString("SYSTEM", "ROOTPATH"), "/archive/");
    EXPECT_EQ(ini.ReadInteger("ImagePorcess", "ThumbSize", 0), 320);
    EXPECT_EQ(ini.ReadInteger("MergeSettings", "Direction", 0), 1);
    EXPECT_EQ(ini.ReadInteger("DivideSettings", "Mode", 0), 2);
    EXPECT_EQ(ini.ReadString("ImagePorcess", "OCR_Language"), kOcrEnglish);
    EXPECT_EQ(ini.ReadString("ImagePorcess", "RemoveHole_LeftEdge"), "1");
    EXPECT_EQ(ini.ReadString("ImagePorcess", "AutoBeijing"), "1");
    EXPECT_EQ(ini.ReadInteger("ImagePorcess", "BeijingThreshold", 0), 99);
    // The existing key keeps its line; the new ones follow in table order.
    std::vector<std::string> keys = ini.Keys("ImagePorcess");
    std::vector<std::string> want = {"ThumbSize", "Noise_Large"};
    // ThumbSize and Noise_Large come first, then the other 23 table entries, 25 keys in all.
    for (const SettingDef& d : ImageProcessSettings::Table())
        if (std::string(d.key) != "Noise_Large") want.push_back(d.key);
    EXPECT_EQ(keys, want);
    // A setting added to the table has to be counted here too.
    EXPECT_EQ(ImageProcessSettings::Table().size(), 24u);

    ImageProcessSettings back;
    back.SetOcrLanguages({kOcrChinese, kOcrEnglish});
    ASSERT_TRUE(back.LoadSettings(path));
    EXPECT_EQ(back.BeijingThreshold, 99);
    EXPECT_EQ(back.OcrLanguageId(), kOcrLanguageEnglish);
}

TEST(ProcessSettings, OcrLanguageChoiceAndId) {
    struct Case {
        std::vector<std::string> list;
        const char* stored;
        const char* chosen;
        int id;
    };
    const Case cases[] = {
        {{kOcrChinese, kOcrEnglish}, "英文", "英文", 9},
        {{kOcrChinese, kOcrEnglish}, "中文(简体)", "中文(简体)", 2052},
        {{kOcrChinese, kOcrEnglish}, "Deutsch", "中文(简体)", 2052},  // not in the list: the first item
        {{kOcrChinese, kOcrEnglish}, "", "中文(简体)", 2052},
        {{}, "英文", "", 2052},  // no OCR: nothing chosen
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteText(dir.path + "s.ini", std::string("[ImagePorcess]\nOCR_Language=") + c.stored + "\n");
        ImageProcessSettings s;
        s.SetOcrLanguages(c.list);
        ASSERT_TRUE(s.LoadSettings(dir.path + "s.ini"));
        EXPECT_EQ(s.OcrLanguage(), c.chosen) << c.stored;
        EXPECT_EQ(s.OcrLanguageId(), c.id) << c.stored;
    }
}

// No language list is set, so nothing is chosen; the save must not put that empty choice over the
// stored name.
TEST(ProcessSettings, WithoutOcrASaveKeepsTheStoredLanguage) {
    TempDir dir;
    WriteText(dir.path + "s.ini", "[ImagePorcess]\nOCR_Language=英文\n");
    ImageProcessSettings s;
    ASSERT_TRUE(s.LoadSettings(dir.path + "s.ini"));
    ASSERT_TRUE(s.SaveSettings(dir.path + "s.ini"));
    EXPECT_EQ(platform::GetProfileString(dir.path + "s.ini", "ImagePorcess", "OCR_Language"), "英文");
}

TEST(ProcessSettings, AFileThatCannotBeWrittenIsReportedAndKeepsTheValues) {
    TempDir dir;
    ImageProcessSettings s;
    s.Noise_Small = 6;
    // A save does not create the missing parent folder; it returns false.
    EXPECT_FALSE(s.SaveSettings(dir.path + "missing-folder/Settings.ini"));
    EXPECT_EQ(s.Noise_Small, 6);
    // A folder standing where the file should be cannot be read or written.
    std::filesystem::create_directories(dir.path + "Settings.ini");
    EXPECT_FALSE(s.SaveSettings(dir.path + "Settings.ini"));
    EXPECT_FALSE(s.LoadSettings(dir.path + "Settings.ini"));
    EXPECT_EQ(s.Noise_Small, 6) << "a failed load changes nothing";
}

TEST(ProcessSettings, ClampBringsEditedValuesIntoRange) {
    ImageProcessSettings s;
    s.Noise_MEDIUM = 0;
    s.BlankPage_MaxBlack = 5000;
    s.AutoBeijingThreshold = 51;
    s.Clamp();
    EXPECT_EQ(s.Noise_MEDIUM, 1);
    EXPECT_EQ(s.BlankPage_MaxBlack, 1000);
    EXPECT_EQ(s.AutoBeijingThreshold, 50);
    // 45 lies within 30 to 75, and the label shows how far it is above 30.
    s.ReadHead_Distance = 45;
    EXPECT_EQ(s.RedHeadLabel(), "15");
}

}  // namespace
}  // namespace docketeer::imageops
