// A host of the real Bracken.dll: everything through ControlInterface.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "bracken/bracken.h"
#include "tests/failing_heap.h"
#include "tests/testing.h"
#include "windows/scale_helper.h"

namespace bracken::testing {
namespace {

// Both lists are written by the callbacks below and never cleared, which works because a single
// test uses them. That test looks at the first and last entries only, so the messages in between
// may change freely.
std::vector<UINT> windowMessages, controlMessages;

int WINAPI WindowMessages(HWND, UINT message, WPARAM, LPARAM) {
    windowMessages.push_back(message);
    return 0;
}

// Everything goes on to DefWindowProcA, whose answer to WM_NCCREATE is TRUE. A window procedure
// that answers 0 there makes the creation fail.
LRESULT CALLBACK ControlMessages(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    controlMessages.push_back(message);
    return DefWindowProcA(window, message, wparam, lparam);
}

TEST(HostTest, AHostMakesAWindowAndAControlThroughTheTable) {
    Fakes fakes;
    HMODULE dll = LoadLibraryA((ProgramFolder() + "Bracken.dll").c_str());
    ASSERT_NE(dll, nullptr);
    // The step through void* keeps compilers from warning about a cast between unrelated function
    // types.
    auto get = reinterpret_cast<ControlInterfaceProc>(reinterpret_cast<void*>(GetProcAddress(dll, "ControlInterface")));
    const ControlEntryTable& table = *get();
    const WORD version[4] = {0, 9, 1, 1};
    ASSERT_EQ(table.Library_CheckVersion(version), 0);

    // The background stays the host's own: it must still be readable after the DLL is unloaded,
    // and the host frees it at the end.
    HGLOBAL background = MakeDib(40, 30, RGB(12, 34, 56));
    WindowDesc desc = CoreTest::Desc(400, 300);
    desc.backgroundSource = kImageCallerDib;
    desc.background = reinterpret_cast<ImageRef>(background);
    desc.messageProc = WindowMessages;
    HWND window = table.Window_CreateCustom(&desc);
    ASSERT_NE(window, nullptr);
    // The window's messageProc hears WM_CREATE first, so nothing sent before it arrives here,
    // while the control's procedure below already sees WM_NCCREATE.
    EXPECT_EQ(windowMessages.front(), UINT{WM_CREATE});

    // The rectangle is left, top, right and bottom, not a size: the control is 50 by 25, and
    // Control_GetRect must give the same 45 back as bottom.
    OwnerDrawnDesc sub = {{10, 20, 60, 45}, ControlMessages};
    ControlDesc control = {};
    control.id = 5;
    control.owner = window;
    control.flags = kFlagEnabled;
    control.kind = kKindOwnerDrawn;
    control.sub = &sub;
    HWND child = table.Control_Create(&control);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(controlMessages.front(), UINT{WM_NCCREATE});
    RECT rect;
    ASSERT_EQ(table.Control_GetRect(child, &rect, 0), 1);
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.bottom, 45);
    EXPECT_EQ(table.Control_GetId(child), 5);
    EXPECT_TRUE(table.IsWindowEnabled(child));
    table.EnableWindow(child, FALSE);
    EXPECT_FALSE(table.IsWindowEnabled(child));

    // The child is not destroyed separately. Windows takes it down with its parent, and both
    // callbacks must have WM_NCDESTROY as their last message.
    EXPECT_TRUE(table.Window_Destroy(window));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_EQ(windowMessages.back(), UINT{WM_NCDESTROY});
    EXPECT_EQ(controlMessages.back(), UINT{WM_NCDESTROY});
    // The image counts are read after unloading, so they also cover what is released while the DLL
    // goes.
    ASSERT_TRUE(FreeLibrary(dll));
    EXPECT_EQ(fakes.Service().LiveDibs(), 0);
    EXPECT_EQ(fakes.Service().LiveBitmaps(), 0);
    EXPECT_TRUE(IsReadableDib(background));
    GlobalFree(background);
}

// Memory running out for good part-way through an entry: the first refused
// allocation throws, and the throw itself finds no memory either.
class ExhaustedHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        dll_ = LoadLibraryA((ProgramFolder() + "Bracken.dll").c_str());
        ASSERT_NE(dll_, nullptr);
        auto get =
            reinterpret_cast<ControlInterfaceProc>(reinterpret_cast<void*>(GetProcAddress(dll_, "ControlInterface")));
        table_ = get();
        heap_ = std::make_unique<FailingHeap>(dll_);
        // Without this check a heap that never reached the DLL would let the sweeps pass with no
        // allocation refused.
        ASSERT_TRUE(heap_->routed());
        // The baseline is taken before the test makes a window, so a later surplus comes from the
        // test body.
        windows_ = ThreadWindows().size();
        desc_ = CoreTest::Desc(800, 600);
        desc_.backgroundSource = kImageResource;
        desc_.background = fakes::FakeResourceId(8, 6, 9);
    }
    void TearDown() override {
        // The heap was built on the loaded DLL, so it goes before the DLL does. Both steps also
        // cope with a SetUp that stopped early and left null members.
        heap_.reset();
        if (dll_) FreeLibrary(dll_);
    }
    // No window of the thread and no image of the fakes left.
    void ExpectNothingLeft(long n) {
        EXPECT_EQ(ThreadWindows().size(), windows_) << "allocation " << n;
        EXPECT_EQ(fakes_.Service().LiveDibs(), 0) << "allocation " << n;
        EXPECT_EQ(fakes_.Service().LiveBitmaps(), 0) << "allocation " << n;
    }

    Fakes fakes_;
    HMODULE dll_ = nullptr;
    const ControlEntryTable* table_ = nullptr;
    std::unique_ptr<FailingHeap> heap_;
    size_t windows_ = 0;
    WindowDesc desc_ = {};
};

TEST_F(ExhaustedHostTest, ASkinnedWindowIsMadeWholeOrNotAtAll) {
    HWND window = nullptr;
    // The first lambda is one attempt and the second checks its outcome. Each attempt assigns
    // window again, so the check judges that attempt and not an earlier one.
    ExhaustFromEachAllocation(
        *heap_, [&] { window = table_->Window_CreateSkinned(&desc_); },
        [&](long n) {
            // A window that was made is destroyed first, so the same check for leftovers fits
            // success and failure alike.
            if (window) {
                EXPECT_TRUE(table_->Window_Destroy(window));
            }
            ExpectNothingLeft(n);
        });
    EXPECT_NE(window, nullptr);  // the last attempt, with memory enough
}

TEST_F(ExhaustedHostTest, AddingAListItemAnswersMinusOneAndKeepsTheList) {
    HWND window = table_->Window_CreateSkinned(&desc_);
    ASSERT_NE(window, nullptr);
    ListDesc list = {};
    list.background = {{10, 10, 210, 110}, kFrameRaised, 0, RGB(255, 255, 255), RGB(0, 0, 0), 0, RGB(200, 200, 200)};
    ControlDesc desc = {};
    desc.id = 9;
    desc.owner = window;
    desc.flags = kFlagEnabled;
    desc.kind = kKindListBox;
    desc.sub = &list;
    HWND control = table_->Control_Create(&desc);
    ASSERT_NE(control, nullptr);
    // This item goes in before any allocation is refused; it is the one that must survive each
    // failed addition.
    ASSERT_EQ(table_->ListBox_AddString(control, "first", 0), 0);
    int answer = 0;
    ExhaustFromEachAllocation(
        *heap_, [&] { answer = table_->ListBox_AddString(control, "a longer text than the first", 0); },
        [&](long n) {
            int count = table_->ListBox_GetCount(control);
            // A failure must leave the count at 1. A success makes it 2, and the new item is
            // deleted again so that the next attempt also starts from one item.
            if (answer == -1) {
                EXPECT_EQ(count, 1) << "allocation " << n;
            } else {
                EXPECT_EQ(count, 2) << "allocation " << n;
                EXPECT_EQ(table_->ListBox_DeleteString(control, answer, 0), 1);
            }
        });
    EXPECT_EQ(answer, 0);  // with memory enough: the text sorts first
    EXPECT_TRUE(table_->Window_Destroy(window));
    ExpectNothingLeft(0);
}

}  // namespace
}  // namespace bracken::testing
