// A host of the real Bracken.dll: everything through ControlInterface.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "bracken/bracken.h"
#include "tests/testing.h"
#include "windows/scale_helper.h"

namespace bracken::testing {
namespace {

std::vector<UINT> windowMessages, controlMessages;

int WINAPI WindowMessages(HWND, UINT message, WPARAM, LPARAM) {
    windowMessages.push_back(message);
    return 0;
}

LRESULT CALLBACK ControlMessages(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    controlMessages.push_back(message);
    return DefWindowProcA(window, message, wparam, lparam);
}

TEST(HostTest, AHostMakesAWindowAndAControlThroughTheTable) {
    Fakes fakes;
    HMODULE dll = LoadLibraryA((ProgramFolder() + "Bracken.dll").c_str());
    ASSERT_NE(dll, nullptr);
    auto get = reinterpret_cast<ControlInterfaceProc>(reinterpret_cast<void*>(GetProcAddress(dll, "ControlInterface")));
    const ControlEntryTable& table = *get();
    const WORD version[4] = {0, 9, 1, 1};
    ASSERT_EQ(table.Library_CheckVersion(version), 0);

    HGLOBAL background = MakeDib(40, 30, RGB(12, 34, 56));
    WindowDesc desc = {};
    desc.instance = GetModuleHandleA(nullptr);
    desc.style = WS_POPUP;
    desc.designWidth = 400;
    desc.designHeight = 300;
    desc.shape.kind = kShapeRect;
    desc.shape.rect = {0, 0, 400, 300};
    desc.backgroundSource = kImageCallerDib;
    desc.background = reinterpret_cast<ImageRef>(background);
    desc.messageProc = WindowMessages;
    HWND window = table.Window_CreateCustom(&desc);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(windowMessages.front(), UINT{WM_CREATE});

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

    EXPECT_TRUE(table.Window_Destroy(window));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_EQ(windowMessages.back(), UINT{WM_NCDESTROY});
    EXPECT_EQ(controlMessages.back(), UINT{WM_NCDESTROY});
    ASSERT_TRUE(FreeLibrary(dll));
    EXPECT_EQ(fakes.Service().LiveDibs(), 0);
    EXPECT_EQ(fakes.Service().LiveBitmaps(), 0);
    EXPECT_TRUE(IsReadableDib(background));
    GlobalFree(background);
}

}  // namespace
}  // namespace bracken::testing
