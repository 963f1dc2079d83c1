// TImageManager::ProcessImage: the dispatcher on the archive model, with the
// settings it was given and the page list it selects blank pages in.
#include <gtest/gtest.h>

#include "docketeer/store/imageops/dispatcher.h"
#include "docketeer/store/pagelist/tests/pages_fixture.h"

namespace docketeer {
namespace {

class ManagerDispatchTest : public testing::PagesTest {};

TEST_F(ManagerDispatchTest, BlankSearchSelectsTheItemAndSettingsAreReadAtTheCall) {
    for (int i = 0; i < 3; ++i) {
        pagelist::PageItem it;
        it.SubItems = {"F", std::to_string(i + 1), "1", ".jpg"};
        list_.AddItem(it);
    }
    DibHandle blank = testing::MakePage(300, 300, 8, 255);
    DibHandle grey = testing::MakePage(300, 300, 8, 100);
    imageio::TImageRec rec{0, 0, blank};
    EXPECT_EQ(mgr_->ProcessImage("MN_IMAGE_SEARCHBLANKPAGE", rec, {}, 0, 1), nullptr);
    EXPECT_EQ(list_.SelectedIndices(), std::vector<int>{1});
    EXPECT_EQ(rec.XDpi, 200);

    // A mid-grey page is ink below the default threshold of 150 but not
    // below 90: the settings in force at the call decide.
    imageio::TImageRec g{300, 300, grey};
    mgr_->ProcessImage("MN_IMAGE_SEARCHBLANKPAGE", g, {}, 0, 2);
    EXPECT_FALSE(list_.Item(2).Selected);
    imageops::ImageProcessSettings s;
    s.BlankPage_Threshold = 90;
    mgr_->SetProcessSettings(&s);
    mgr_->ProcessImage("MN_IMAGE_SEARCHBLANKPAGE", g, {}, 0, 2);
    EXPECT_TRUE(list_.Item(2).Selected);
    mgr_->ProcessImage("MN_IMAGE_SEARCHBLANKPAGE", g, {}, 0, 99);  // no such item: nothing
    mgr_->SetProcessSettings(nullptr);

    DibHandle out = mgr_->ProcessImage("MN_IMAGE_INVERSE", g, {}, 0);
    ASSERT_NE(out, nullptr);
    GlobalFree(out);
    GlobalFree(blank);
    GlobalFree(grey);
}

}  // namespace
}  // namespace docketeer
