/*
 * Operates the merge and order dialogs as live Qt widgets. The merge dialog takes its choice from
 * the settings file when shown and writes it back on OK, so show() has to come before a button is
 * picked.
 */
#include "docketeer/workspace/pageops/pageop_dialogs.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QRadioButton>

#include "platform/testing/temp_dir.h"

namespace docketeer::pageops {
namespace {

TEST(PageOpDialogs, MergeShowsTheStoredChoiceAndOkWritesIt) {
    platform::testing::TempDir dir;
    const std::string path = dir.path + "settings.ini";
    PageOpDialog dialog(PageOpSettings::Kind::Merge, path);
    dialog.show();  // no file: long edge, delete originals
    EXPECT_EQ(dialog.Settings().type, 2);
    EXPECT_EQ(dialog.Settings().fileOption, 0);
    dialog.findChildren<QRadioButton*>()[1]->setChecked(true);  // 上下合并
    dialog.findChild<QPushButton*>("btn_Ok")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.Saved());
    // Loading afresh from the path proves that the choice reached the file, not just the dialog's
    // memory.
    EXPECT_EQ(PageOpSettings::Load(path, PageOpSettings::Kind::Merge).type, 1);
}

TEST(PageOpDialogs, OrderOffersFourModes) {
    TFormOrder order;
    EXPECT_EQ(order.findChildren<QRadioButton*>().size(), 4);
    EXPECT_EQ(order.Mode(), OrderMode::Reverse);
}

}  // namespace
}  // namespace docketeer::pageops
