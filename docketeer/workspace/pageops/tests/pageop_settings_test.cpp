/*
 * Round-trips the merge and divide choices through an ini file in a temporary folder, covering a
 * missing file, bad values and unrelated keys.
 */
#include "docketeer/workspace/pageops/pageop_settings.h"

#include <gtest/gtest.h>

#include "platform/testing/temp_dir.h"

namespace docketeer::pageops {
namespace {

using platform::testing::ReadText;
using platform::testing::TempDir;
using platform::testing::WriteText;
using Kind = PageOpSettings::Kind;

TEST(PageOpSettings, DefaultsClampingAndOtherKeysKept) {
    TempDir dir;
    const std::string path = dir.path + "Settings.ini";
    PageOpSettings s = PageOpSettings::Load(path, Kind::Merge);  // no file
    EXPECT_EQ(s.type, 2);
    EXPECT_EQ(s.fileOption, 0);
    WriteText(path, "[SYSTEM]\nROOTPATH=/x\nThumbSize=200\n[DivideSettings]\nDivideType=9\nFileOption=x\n");
    s = PageOpSettings::Load(path, Kind::Divide);
    // The stored 9 is out of range and "x" is no number; each falls back to its default, so 9
    // becomes 2, not the nearest valid type.
    EXPECT_EQ(s.type, 2);
    EXPECT_EQ(s.fileOption, 0);
    s.type = 3;
    s.fileOption = 1;
    // The kind passed here picks the section, so settings loaded for Divide can be stored for
    // Merge.
    ASSERT_TRUE(s.Save(path, Kind::Merge));
    PageOpSettings back = PageOpSettings::Load(path, Kind::Merge);
    EXPECT_EQ(back.type, 3);
    EXPECT_EQ(back.fileOption, 1);
    const std::string text = ReadText(path);
    EXPECT_NE(text.find("ThumbSize=200"), std::string::npos);
    EXPECT_NE(text.find("[MergeSettings]"), std::string::npos);
}

}  // namespace
}  // namespace docketeer::pageops
