// The scan panel in the running window (offscreen) with SANE's test device,
// which has no duplex: an append scan with "双面扫描" checked (its default)
// tells the operator once, runs single-sided, and leaves the box unchecked
// and disabled on the panel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QtTest>
#include <fstream>

#include "docketeer/store/archive/image_manager.h"
#include "docketeer/workspace/scanpanel/con_scan_dialog.h"
#include "docketeer/workspace/scanpanel/tform3.h"
#include "docketeer/workspace/testing/started_workspace.h"

namespace docketeer::workspace::scanpanel {
namespace {

using testing::StartedWorkspace;

TEST(ScanPanelWindow, ADeviceWithoutDuplexClearsAndDisablesTheBoxAndSaysSo) {
    StartedWorkspace started("scanpanel_gui");
    std::ofstream((started.base / "sane" / "dll.conf").string()) << "test\n";
    ASSERT_TRUE(started.Start());
    TForm3* panel = started.ws->Form3();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(archive::NodeKind(started.ws->ImageManager()->Tree().Selected()), archive::kFileKind);
    ASSERT_GE(panel->Rules().SourceIndex(), 0);
    PanelControls& c = panel->Rules().Controls();
    c[kPaperSource].index = 1;  // document feeder
    c[kScanPages].checked = true;
    c[kScanPagesSpin].value = 2;
    c[kDpi].index = 0;  // 75 dpi
    panel->SyncFromModel();
    auto* duplex = qobject_cast<QCheckBox*>(panel->ControlWidget(kDuplex));
    ASSERT_NE(duplex, nullptr);
    ASSERT_TRUE(duplex->isChecked());

    StartedWorkspace::WhenModal<TFormConScan>([](TFormConScan* prompt) { prompt->Button2->click(); });
    started.form->RunCommand("MN_SCANNER_APPENDSCAN");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !started.form->ScanRunning(); }, 30000));

    ASSERT_FALSE(started.ui.boxes.empty());
    EXPECT_EQ(started.ui.boxes.front().text,
              "扫描仪“" + panel->Rules().Controls()[kEdtScanerName].text + "”不支持双面扫描，本次按单面扫描。");
    EXPECT_EQ(started.ui.boxes.size(), 1u);
    EXPECT_FALSE(duplex->isChecked());
    EXPECT_FALSE(duplex->isEnabled());
    EXPECT_EQ(started.ws->ImageManager()->PageList().Count(), 2);
}

}  // namespace
}  // namespace docketeer::workspace::scanpanel
