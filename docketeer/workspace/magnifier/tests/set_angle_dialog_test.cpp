/*
 * Types into the angle dialog's edit, clicks its up arrow, and checks that the slider, the text
 * and the reported angle agree after each step.
 */
#include "docketeer/workspace/magnifier/set_angle_dialog.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QToolButton>

namespace docketeer::magnifier {
namespace {

TEST(SetAngleDialog, EditTrackBarAndArrowsStayInStep) {
    TFormSetAngle dialog;
    int previews = 0;
    dialog.RefreshRotationPreview = [&] { ++previews; };
    dialog.edtAngle->selectAll();
    QTest::keyClicks(dialog.edtAngle, "725");
    // 725 less two full turns is 5 degrees, and the slider counts tenths, so 50.
    EXPECT_EQ(dialog.TrackBar1->value(), 50);
    EXPECT_EQ(dialog.edtAngle->text(), "725");  // a folded text stays as typed
    EXPECT_GT(previews, 0);
    dialog.edtAngle->clear();
    QTest::keyClicks(dialog.edtAngle, "1.25");
    // The second decimal is cut, not rounded up: 1.25 gives 12 tenths and the text 1.2.
    EXPECT_EQ(dialog.TrackBar1->value(), 12);
    EXPECT_EQ(dialog.edtAngle->text(), "1.2");
    QTest::keyClicks(dialog.edtAngle, "x");  // not a number: nothing changes
    EXPECT_EQ(dialog.TrackBar1->value(), 12);
    dialog.findChild<QToolButton*>("UpDown1Up")->click();
    EXPECT_EQ(dialog.edtAngle->text(), "1.3");
    EXPECT_DOUBLE_EQ(dialog.AngleDeg(), 1.3);
}

}  // namespace
}  // namespace docketeer::magnifier
