/*
 * Drives the dialog through real ini files in temporary folders and checks controls, model and
 * file against one another. The tests call the click handlers directly and run no event loop, and
 * main selects the offscreen platform so that no display is needed.
 */
#include "docketeer/workspace/imageops/settings_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>

#include "platform/ini/ini_file.h"
#include "platform/testing/temp_dir.h"

namespace docketeer::imageops {
namespace {

using platform::testing::TempDir;
using platform::testing::WriteText;

TEST(SettingsDialog, LoadPutsDefaultsAndClampedValuesIntoTheControls) {
    TempDir dir;
    // 5000 lies above the limit and 30 is the lowest red-head position; the keys left out must
    // come up with their defaults.
    WriteText(dir.path + "settings.ini", "[ImagePorcess]\nBlankPage_MaxBlack=5000\nReadHead_Distance=30\n");
    TFormImgProcSetting dlg;
    dlg.ApplyOcrAvailability(true);
    dlg.LoadSettings(dir.path + "settings.ini");
    EXPECT_EQ(dlg.Spin("BlankPage_MaxBlack")->value(), 1000);
    EXPECT_EQ(dlg.Spin("BlankPage_Threshold")->value(), 150);
    EXPECT_EQ(dlg.Spin("AutoBinary_MaxColor")->value(), 5);
    EXPECT_EQ(dlg.lb_redhead->text(), "0");
    EXPECT_EQ(dlg.lb_beijing->text(), "160");
    EXPECT_TRUE(dlg.rb_AutoBeijing->isChecked());
    EXPECT_TRUE(dlg.track_AutoBeijing->isEnabled());
    EXPECT_FALSE(dlg.track_beijing->isEnabled());
    EXPECT_TRUE(dlg.Check("RemoveHole_LeftEdge")->isChecked());
    EXPECT_EQ(dlg.cmbOCRLanguage->currentText(), QString::fromUtf8(kOcrChinese));
    EXPECT_TRUE(dlg.gbBarcodeBookmark->isHidden());
}

TEST(SettingsDialog, CancelAfterMovingATrackBarRestoresItAndItsLabel) {
    TempDir dir;
    // Starts in fixed mode, so the switch to automatic below is a real change for Cancel to undo.
    WriteText(dir.path + "settings.ini", "[ImagePorcess]\nReadHead_Distance=40\nAutoBeijing=0\n");
    TFormImgProcSetting dlg;
    dlg.LoadSettings(dir.path + "settings.ini");
    EXPECT_EQ(dlg.lb_redhead->text(), "10");
    EXPECT_TRUE(dlg.track_beijing->isEnabled());
    dlg.track_redhead->setValue(70);
    // 70 - 30 = 40: the label follows the slider through valueChanged alone.
    EXPECT_EQ(dlg.lb_redhead->text(), "40");
    dlg.rb_AutoBeijing->setChecked(true);
    EXPECT_FALSE(dlg.track_beijing->isEnabled());
    dlg.btn_CancelClick();
    EXPECT_EQ(dlg.track_redhead->value(), 40);
    EXPECT_EQ(dlg.lb_redhead->text(), "10");
    EXPECT_TRUE(dlg.rb_Beijing->isChecked());
    EXPECT_EQ(dlg.Settings().ReadHead_Distance, 40);
}

TEST(SettingsDialog, OkSavesTheControlsAndTheModelFollows) {
    TempDir dir;
    const std::string path = dir.path + "settings.ini";
    // Neither key has a control in the dialog, and the save must leave both in the file as they
    // were.
    WriteText(path, "[ImagePorcess]\nThumbSize=300\n[SYSTEM]\nROOTPATH=/a/\n");
    TFormImgProcSetting dlg;
    dlg.ApplyOcrAvailability(true);
    dlg.LoadSettings(path);
    dlg.Spin("Noise_Large")->setValue(9);
    dlg.cmbOCRLanguage->setCurrentIndex(1);
    dlg.Check("RemoveHole_TopEdge")->setChecked(true);
    dlg.btn_OkClick();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.Settings().Noise_Large, 9);
    // The id of the second language in the list, not the Noise_Large value set above.
    EXPECT_EQ(dlg.Settings().OcrLanguageId(), 9);
    platform::IniFile ini = platform::IniFile::Load(path);
    EXPECT_EQ(ini.ReadInteger("ImagePorcess", "Noise_Large", 0), 9);
    EXPECT_EQ(ini.ReadString("ImagePorcess", "RemoveHole_TopEdge"), "1");
    EXPECT_EQ(ini.ReadInteger("ImagePorcess", "ThumbSize", 0), 300);
    EXPECT_EQ(ini.ReadString("SYSTEM", "ROOTPATH"), "/a/");
}

TEST(SettingsDialog, AFailedSaveIsToldAndTheDialogKeepsItsValues) {
    TempDir dir;
    std::filesystem::create_directories(dir.path + "settings.ini");  // a folder: cannot be written
    common::RecordingMessageSink ui;
    TFormImgProcSetting dlg(&ui);
    // A folder cannot be read as settings, but its path is kept, which is what makes OK fail
    // below.
    dlg.LoadSettings(dir.path + "settings.ini");
    dlg.Spin("Noise_Small")->setValue(8);
    // -1 is neither Accepted nor Rejected, so a call to accept or reject would show in result().
    dlg.setResult(-1);
    dlg.btn_OkClick();
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].caption, "错误");
    EXPECT_EQ(dlg.result(), -1) << "not closed";
    EXPECT_EQ(dlg.Spin("Noise_Small")->value(), 8);
    // The model took the value before the write failed.
    EXPECT_EQ(dlg.Settings().Noise_Small, 8);
}

TEST(SettingsDialog, WithoutOcrTheGroupIsHiddenAndTheIdIsChinese) {
    TFormImgProcSetting dlg;
    // Shown first so that the layout has given the dialog a real height to compare with.
    dlg.show();
    const int before = dlg.height();
    dlg.ApplyOcrAvailability(false);
    EXPECT_TRUE(dlg.grbOCR->isHidden());
    EXPECT_LT(dlg.height(), before);
    // An empty list has no current entry, yet the id still comes out as 2052.
    EXPECT_EQ(dlg.cmbOCRLanguage->currentIndex(), -1);
    EXPECT_EQ(dlg.Settings().OcrLanguageId(), 2052);
}

}  // namespace
}  // namespace docketeer::imageops

int main(int argc, char** argv) {
    // Must be set before QApplication is built, because its constructor loads the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
