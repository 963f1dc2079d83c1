// Progress controls and tabs through the function table: percentages and
// their text, the bar's travel; page clicks with vetoes and disabled pages,
// painting order, page controls and bad input.
#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "controls/progress.h"
#include "controls/tab.h"
#include "controls/text_controls.h"
#include "core/library.h"
#include "core/records.h"
#include "tests/testing.h"

namespace bracken::testing {
namespace {

// The notify callback is a plain function without a context argument, so what it records and what
// it answers live outside the fixture. SetUp resets both, or one test's notes and veto would reach
// the next.
std::vector<NotifyRecord> notes;
int answer = 1;
int WINAPI Record(NotifyRecord* record) {
    // The record is copied, so the tests can read it after the callback has returned.
    notes.push_back(*record);
    return answer;
}

// Shared base of the progress, page and host handle tests. It supplies the owner window, controls
// that report to Record, and DIBs that stay alive until TearDown.
class TabTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        notes.clear();
        answer = 1;
        WindowDesc desc = Desc(1024, 768);
        desc.backgroundSource = kImageResource;
        desc.background = fakes::FakeResourceId(8, 6, 9);
        owner_ = Track(table().Window_CreateSkinned(&desc));
        ASSERT_NE(owner_, nullptr);
    }
    void TearDown() override {
        for (HGLOBAL dib : dibs_) GlobalFree(dib);
        CoreTest::TearDown();
    }
    // The fixture owns each DIB it hands out and frees it in TearDown. The controls merely use
    // them through kImageCallerDib, so a control that freed one would cause a double free.
    ImageRef Dib(int width, int height, COLORREF colour) {
        dibs_.push_back(MakeDib(width, height, colour));
        return reinterpret_cast<ImageRef>(dibs_.back());
    }
    // The type behind sub has to match kind, which the compiler cannot check through a void
    // pointer. The result is null when creation fails and is not tracked here; a caller that wants
    // that wraps the call in Track.
    HWND Create(int kind, const void* sub, const TooltipDesc* const* tips = nullptr) {
        ControlDesc desc = {};
        desc.id = 30 + kind;
        desc.owner = owner_;
        desc.tooltips = tips;
        desc.flags = kFlagEnabled;
        desc.kind = kind;
        desc.notify = Record;
        desc.sub = sub;
        return table().Control_Create(&desc);
    }
    // Every call paints the whole control again on a new canvas, so the pixel shows the state at
    // this moment. The default size is a little larger than the 200 x 120 pages of the tab tests.
    static COLORREF Pixel(HWND window, int x, int y, int width = 220, int height = 140) {
        MemoryCanvas canvas(width, height);
        SendMessageA(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.dc()), PRF_CLIENT);
        return canvas.Pixel(x, y);
    }
    HWND owner_ = nullptr;
    std::vector<HGLOBAL> dibs_;
};

// ---- progress ----

class ProgressTest : public TabTest {
protected:
    // The records are members and not locals, so a test can change one field of desc_ and create
    // again. The bar is 100 pixels wide, which makes one percent one pixel. Mode 1 uncovers the
    // bar in place, mode 0 slides it in.
    HWND Progress(unsigned total, int mode) {
        percent_ = {{10, 40, 60, 56}, 1, 0, DT_LEFT, RGB(0, 0, 0), RGB(0, 0, 0), static_cast<COLORREF>(-1)};
        bar_ = {};
        bar_.shape.kind = kShapeRect;
        bar_.shape.rect = {0, 0, 100, 10};
        bar_.source = kImageCallerDib;
        bar_.images[0] = Dib(100, 10, RGB(0, 200, 0));
        desc_ = {nullptr, &percent_, total, mode, {10, 10, 110, 20}, 0, &bar_};
        return Create(kKindProgress, &desc_);
    }
    // The percentage is shown by a text control of its own, reached through the progress object.
    // The first cast is not checked, so the handle must belong to a progress control; a missing
    // text reads as an empty string.
    static std::string Text(HWND progress) {
        auto* object = dynamic_cast<CMyProgress*>(ControlOf(progress));
        auto* text = dynamic_cast<CMyText*>(ControlOf(object->percentWindow()));
        return text && text->text() ? text->text() : "";
    }
    TextDesc percent_ = {};
    PictureDesc bar_ = {};
    ProgressDesc desc_ = {};
};

TEST_F(ProgressTest, StepsAnswerPercentagesAndShowThem) {
    HWND progress = Track(Progress(3, 1));
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(Text(progress), "0%");
    // With a total of 3 the percentages are rounded down, 1 of 3 to 33 and 2 of 3 to 66. The
    // fourth step goes past the total and stays at 100.
    struct Step {
        int count, percent;
        const char* text;
    } steps[] = {{1, 33, "33%"}, {1, 66, "66%"}, {1, 100, "100%"}, {1, 100, "100%"}};
    for (const Step& s : steps) {
        EXPECT_EQ(table().Progress_StepBy(progress, s.count), s.percent);
        EXPECT_EQ(Text(progress), s.text);
    }
    auto* object = dynamic_cast<CMyProgress*>(ControlOf(progress));
    // In this mode the object counts the uncovered pixels: all 100 once the total is reached.
    // Stepping does not notify the host.
    EXPECT_EQ(object->bar()->uncovered(), 100);
    EXPECT_TRUE(notes.empty());
}

TEST_F(ProgressTest, LargeCountsAndZeroTotal) {
    HWND big = Track(Progress(100000000u, 0));
    ASSERT_NE(big, nullptr);
    // 50,000,000 x 100 passes 32 bits.
    EXPECT_EQ(table().Progress_StepBy(big, 50000000), 50);
    HWND zero = Track(Progress(0, 0));
    ASSERT_NE(zero, nullptr);
    // A total of 0 counts as finished and answers 100; no percentage can be divided out of it.
    EXPECT_EQ(table().Progress_StepBy(zero, 1), 100);
    // The owner is a real window but no progress control. It gets the same 0 as a null handle.
    EXPECT_EQ(table().Progress_StepBy(owner_, 1), 0);
    EXPECT_EQ(table().Progress_StepBy(nullptr, 1), 0);
}

TEST_F(ProgressTest, SlidingBarMovesInFromTheLeft) {
    HWND progress = Track(Progress(4, 0));
    ASSERT_NE(progress, nullptr);
    auto* object = dynamic_cast<CMyProgress*>(ControlOf(progress));
    HWND bar = object->bar()->window();
    // GetWindowRect answers in screen coordinates. Mapping the rectangle as two points brings both
    // corners into the progress control's client area, where the bar's travel can be compared.
    auto left = [&] {
        RECT r;
        GetWindowRect(bar, &r);
        MapWindowPoints(nullptr, progress, reinterpret_cast<POINT*>(&r), 2);
        return r.left;
    };
    // At 0 percent the bar lies a full width to the left, out of view. One step of 4 is 25 percent
    // and moves it 25 pixels to -75; at the total it rests at 0.
    EXPECT_EQ(left(), -100);
    table().Progress_StepBy(progress, 1);
    EXPECT_EQ(left(), -75);
    table().Progress_StepBy(progress, 3);
    EXPECT_EQ(left(), 0);
}

TEST_F(ProgressTest, MissingPercentTextFailsAndLeavesNothing) {
    // Called to fill desc_ with a valid description. The attempt below then differs from it by
    // nothing but the missing percent record.
    Progress(3, 0);
    desc_.percent = nullptr;
    EXPECT_EQ(Create(kKindProgress, &desc_), nullptr);
}

// ---- tab ----

constexpr COLORREF kImages[3][3] = {
    {RGB(10, 0, 0), RGB(20, 0, 0), RGB(30, 0, 0)},
    {RGB(0, 10, 0), RGB(0, 20, 0), RGB(0, 30, 0)},
    {RGB(0, 0, 10), RGB(0, 0, 20), RGB(0, 0, 30)},
};

// Builds a tab of overlapping pages on the shared fixture. In kImages the first index is the page
// and the second its state: 0 normal, 1 selected, 2 disabled. No colour repeats, so a pixel names
// both the page and the state painted there.
class PagesTest : public TabTest {
protected:
    // Three pages: ears 50 wide along the top (20 high), one body below.
    HWND Tab(int initial = 0, int count = 3) {
        // All three pages are filled in whatever count says; count goes into the description
        // alone, so a test can pass a bad one with valid pages behind it.
        for (int i = 0; i < 3; ++i) {
            int l = 10 + 60 * i, r = l + 50;
            // The outline goes round the ear and then the body. Page 1 has l = 70 and r = 120, so
            // its ear covers x 70 to 120 and y 0 to 20. The body, 200 wide from y 20 to 120, is
            // the same for every page, which is why the pages hide one another there.
            const POINT outline[8] = {{l, 0}, {r, 0}, {r, 20}, {200, 20}, {200, 120}, {0, 120}, {0, 20}, {l, 20}};
            std::copy(std::begin(outline), std::end(outline), points_[i]);
            pages_[i] = {};
            pages_[i].shape.kind = kShapePolygon;
            pages_[i].shape.polygon.count = 8;
            pages_[i].shape.polygon.points = points_[i];
            pages_[i].source = kImageCallerDib;
            for (int k = 0; k < 3; ++k) pages_[i].images[k] = Dib(200, 120, kImages[i][k]);
        }
        desc_ = {initial, count, pages_};
        return Create(kKindTab, &desc_, tips_);
    }
    POINT points_[3][8] = {};
    PictureDesc pages_[3] = {};
    TabDesc desc_ = {};
    TooltipDesc tip_ = {kTooltipText, reinterpret_cast<ULONG_PTR>("page")};
    const TooltipDesc* tips_[4] = {&tip_, &tip_, &tip_, nullptr};
};

TEST_F(PagesTest, ClicksOnEarsSelectPagesUnlessVetoedOrDisabled) {
    HWND tab = Track(Tab());
    ASSERT_NE(tab, nullptr);
    auto* object = dynamic_cast<CMyTab*>(ControlOf(tab));
    EXPECT_TRUE(IsWindowVisible(object->pageWindow(0)));
    EXPECT_FALSE(IsWindowVisible(object->pageWindow(1)));
    // Clicks the middle of an ear, for page 2 at (155, 10). The message goes to the tab itself, in
    // its client coordinates.
    auto click = [&](int page) { SendMessageA(tab, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10 + 60 * page + 25, 10)); };
    click(2);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].code, kNotifySelChanged);
    EXPECT_EQ(notes[0].value, 2);
    EXPECT_EQ(notes[0].control, tab);
    EXPECT_EQ(table().Tab_GetCurSel(tab), 2);
    EXPECT_TRUE(IsWindowVisible(object->pageWindow(2)));
    EXPECT_FALSE(IsWindowVisible(object->pageWindow(0)));
    answer = 0;  // veto
    // The host is asked before the page changes: with an answer of 0 the selection stays on page
    // 2.
    click(1);
    EXPECT_EQ(table().Tab_GetCurSel(tab), 2);
    answer = 1;
    EXPECT_EQ(table().Tab_EnablePage(tab, 1, 0), 1);
    // The vetoed click was recorded as well, so the list is emptied before checking that a click
    // on the disabled page does not even ask the host.
    notes.clear();
    click(1);
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(table().Tab_GetCurSel(tab), 2);
    // A selection made by the program moves the page without asking or telling the host.
    EXPECT_EQ(table().Tab_SetCurSel(tab, 0), 1);
    EXPECT_EQ(table().Tab_GetCurSel(tab), 0);
    EXPECT_TRUE(notes.empty());
    // Pages count from 0, so 3 is the first index past the end.
    EXPECT_EQ(table().Tab_SetCurSel(tab, 3), 0);
    EXPECT_EQ(table().Tab_EnablePage(tab, 3, 1), 0);
}

TEST_F(PagesTest, TheCurrentPageIsPaintedWholeAndTheOthersShowTheirEars) {
    HWND tab = Track(Tab(1));
    ASSERT_NE(tab, nullptr);
    table().Tab_EnablePage(tab, 2, 0);
    InvalidateRect(tab, nullptr, FALSE);
    // This point lies in the body of all three pages, so its colour tells which page was painted
    // on top.
    EXPECT_EQ(Pixel(tab, 100, 80), kImages[1][1]);  // body: the current page selected
    EXPECT_EQ(Pixel(tab, 95, 10), kImages[1][1]);   // its own ear
    EXPECT_EQ(Pixel(tab, 35, 10), kImages[0][0]);   // page 0's ear, normal
    EXPECT_EQ(Pixel(tab, 155, 10), kImages[2][2]);  // page 2's ear, disabled
    ImageRef again[3] = {Dib(200, 120, RGB(1, 1, 1)), Dib(200, 120, RGB(2, 2, 2)), Dib(200, 120, RGB(3, 3, 3))};
    PageImageSet set = {kImageCallerDib, again};
    EXPECT_EQ(table().Tab_SetPageImages(tab, 0, &set), 1);
    // Page 0 is neither current nor disabled, so of the new images the first one shows on its ear.
    EXPECT_EQ(Pixel(tab, 35, 10), RGB(1, 1, 1));
    EXPECT_EQ(table().Tab_SetPageImages(tab, 3, &set), 0);
    // The tab's region is the union of the pages: outside every ear nothing.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    // GetWindowRgn copies into a region that must already exist, and answers ERROR for a window
    // without one. The copy belongs to the test, which deletes it.
    ASSERT_NE(GetWindowRgn(tab, region), ERROR);
    EXPECT_TRUE(PtInRegion(region, 35, 10));
    // The first ear starts at x 10 and the body at y 20, so (5, 10) falls outside both.
    EXPECT_FALSE(PtInRegion(region, 5, 10));
    DeleteObject(region);
}

TEST_F(PagesTest, PageControlsLiveOnTheirPage) {
    HWND tab = Track(Tab());
    ASSERT_NE(tab, nullptr);
    auto* object = dynamic_cast<CMyTab*>(ControlOf(tab));
    RECT rect = {20, 30, 60, 50};
    FrameDesc frame = {rect, kFrameRaised, 0, RGB(255, 255, 255), RGB(0, 0, 0), 0, 0};
    StaticDesc sub = {9, &frame};
    ControlDesc desc = {};
    // The description names the skinned window as owner, yet the control must end up as a child of
    // page 1's own window.
    desc.owner = owner_;
    desc.flags = kFlagEnabled;
    desc.kind = kKindStatic;
    desc.sub = &sub;
    HWND child = table().Tab_AddPageControl(tab, 1, &desc);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(GetParent(child), object->pageWindow(1));
    EXPECT_EQ(table().Tab_AddPageControl(tab, 3, &desc), nullptr);
    table().Tab_RemovePageControl(tab, 1, child);
    // Removing a page control destroys its window; it is not just taken off the page.
    EXPECT_FALSE(IsWindow(child));
}

TEST_F(PagesTest, PageTooltipsCoverTheirEars) {
    HWND tab = Track(Tab());
    ASSERT_NE(tab, nullptr);
    auto* object = dynamic_cast<CMyTab*>(ControlOf(tab));
    auto* page = dynamic_cast<CMyTabPage*>(ControlOf(object->pageWindow(1)));
    HWND tips = page->tooltipWindow();
    ASSERT_NE(tips, nullptr);
    EXPECT_EQ(SendMessageA(tips, TTM_GETTOOLCOUNT, 0, 0), 2);
    TTTOOLINFOA info = {};
    // The V2 size ends before the structure's last, later member, so common controls that do not
    // know that member accept it too.
    info.cbSize = TTTOOLINFOA_V2_SIZE;
    // The page's tooltip window holds two tools. The one at index 1 is attached to the tab and not
    // to the page, and its rectangle is page 1's ear, 10 + 60 = 70 to 120.
    ASSERT_TRUE(SendMessageA(tips, TTM_ENUMTOOLSA, 1, reinterpret_cast<LPARAM>(&info)));
    EXPECT_EQ(info.hwnd, tab);
    EXPECT_EQ(info.rect.left, 70);
    EXPECT_EQ(info.rect.right, 120);
    EXPECT_EQ(info.rect.top, 0);
    EXPECT_EQ(info.rect.bottom, 20);
    // The text request over page 1's ear on the tab answers page 1's text.
    NMTTDISPINFOA request = {};
    request.hdr.hwndFrom = tips;
    request.hdr.idFrom = reinterpret_cast<UINT_PTR>(object->pageWindow(1));
    request.hdr.code = TTN_GETDISPINFOA;
    SendMessageA(tab, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&request));
    ASSERT_NE(request.lpszText, nullptr);
    EXPECT_STREQ(request.lpszText, "page");
}

// The tooltip windows of this thread, top-level or not.
std::vector<HWND> TooltipWindows() {
    std::vector<HWND> tips;
    for (HWND window : ThreadWindows()) {
        char name[64] = {};
        GetClassNameA(window, name, sizeof name);
        // Window class names do not depend on case, so the comparison must not either.
        if (lstrcmpiA(name, TOOLTIPS_CLASSA) == 0) tips.push_back(window);
    }
    return tips;
}

TEST_F(PagesTest, EveryTooltipWindowIsATopMostPopUpOfTheWindow) {
    // A tip that were an ordinary window would be managed, shown behind the
    // window it explains or not at all, and take the activation.
    HWND tab = Track(Tab());
    ASSERT_NE(tab, nullptr);
    // A tip on an ordinary control makes the window's shared tooltip window come into being, next
    // to the three that belong to the pages: 1 + 3 = 4.
    TooltipDesc own = {kTooltipText, reinterpret_cast<ULONG_PTR>("frame")};
    const TooltipDesc* ownTips[1] = {&own};
    FrameDesc frame = {{20, 30, 60, 50}, kFrameRaised, 0, RGB(255, 255, 255), RGB(0, 0, 0), 0, 0};
    StaticDesc sub = {9, &frame};
    ControlDesc desc = {};
    desc.owner = owner_;
    desc.tooltips = ownTips;
    desc.flags = kFlagEnabled;
    desc.kind = kKindStatic;
    desc.sub = &sub;
    ASSERT_NE(table().Tab_AddPageControl(tab, 1, &desc), nullptr);

    std::vector<HWND> tips = TooltipWindows();
    EXPECT_EQ(tips.size(), 4u);  // one for the window's controls, one per page
    for (HWND tip : tips) {
        auto style = static_cast<DWORD>(GetWindowLongA(tip, GWL_STYLE));
        // Masking with both bits shows that WS_POPUP is set and WS_CHILD is not.
        EXPECT_EQ(style & (WS_POPUP | WS_CHILD), DWORD{WS_POPUP}) << tip;
        EXPECT_NE(GetWindowLongA(tip, GWL_EXSTYLE) & WS_EX_TOPMOST, 0) << tip;
        // Windows keeps an owned window above its owner and destroys it together with the owner.
        EXPECT_EQ(GetWindow(tip, GW_OWNER), owner_) << tip;
    }
}

TEST_F(PagesTest, AnEarsTipShowsWhileThePointerRestsOnIt) {
    HWND tab = Track(Tab());
    ASSERT_NE(tab, nullptr);
    auto* object = dynamic_cast<CMyTab*>(ControlOf(tab));
    HWND tips = dynamic_cast<CMyTabPage*>(ControlOf(object->pageWindow(2)))->tooltipWindow();
    ASSERT_NE(tips, nullptr);
    // Cuts the wait before a tip appears to 10 milliseconds, so the loop below normally ends
    // early.
    SendMessageA(tips, TTM_SETDELAYTIME, TTDT_INITIAL, 10);
    // The pointer comes to rest on page 2's ear, which page 0 does not cover;
    // the window stays above those of tests running beside this one.
    SetWindowPos(owner_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    POINT ear = {155, 10};
    // ClientToScreen overwrites its point, and the client coordinates are needed again for the
    // mouse message.
    POINT screen = ear;
    ClientToScreen(tab, &screen);
    ASSERT_TRUE(SetCursorPos(screen.x, screen.y));
    // Makes sure that no other window covers the ear, and that the point belongs to the tab and
    // not to a page window lying on it.
    ASSERT_EQ(WindowFromPoint(screen), tab);
    SendMessageA(tab, WM_MOUSEMOVE, 0, MAKELPARAM(ear.x, ear.y));
    // The tooltip works with timers, whose messages arrive only if this thread pumps them, so the
    // wait dispatches instead of just sleeping. It gives up after 5 seconds. The unsigned
    // subtraction stays right even if the tick count wraps round in between.
    for (DWORD start = GetTickCount(); !IsWindowVisible(tips) && GetTickCount() - start < 5000;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        Sleep(10);
    }
    EXPECT_TRUE(IsWindowVisible(tips));
    char text[32] = {};
    TTTOOLINFOA info = {};
    info.cbSize = TTTOOLINFOA_V2_SIZE;
    info.lpszText = text;
    ASSERT_TRUE(SendMessageA(tips, TTM_GETCURRENTTOOLA, 0, reinterpret_cast<LPARAM>(&info)));
    // The tip shown must be the one for page 2, known by the page's window handle as its id.
    EXPECT_EQ(info.uId, reinterpret_cast<UINT_PTR>(object->pageWindow(2)));
    EXPECT_EQ(GetForegroundWindow() == tips, false);  // the tip never takes the activation
}

TEST_F(PagesTest, BadDescriptionsFail) {
    // With three pages the last valid start page is 2. A tab without pages and a negative start
    // page are refused as well.
    EXPECT_EQ(Tab(3), nullptr);
    EXPECT_EQ(Tab(0, 0), nullptr);
    EXPECT_EQ(Tab(-1), nullptr);
    // Neither a null handle nor a window that is no tab may get further than the neutral answer.
    for (HWND other : {HWND(nullptr), owner_}) {
        EXPECT_EQ(table().Tab_GetCurSel(other), 0);
        EXPECT_EQ(table().Tab_SetCurSel(other, 0), 0);
        EXPECT_EQ(table().Tab_AddPageControl(other, 0, nullptr), nullptr);
    }
}

}  // namespace
}  // namespace bracken::testing

namespace bracken::testing {
namespace {

// The host's pen and brush handles named by backgrounds stay the host's:
// only their colours are taken.
class HostHandleTest : public TabTest {};

TEST_F(HostHandleTest, HostPensAndBrushesOutliveTheControls) {
    HPEN hostPen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
    HBRUSH hostBrush = CreateSolidBrush(RGB(4, 5, 6));
    // An assertion that fails in here leaves the lambda alone, so the handles are still checked
    // and deleted below.
    auto round = [&] {
        // One host pen serves for both pens of the frame, and the source fields mark pen and brush
        // as handles. The menu's popup and the list box below both take this background.
        BkgndDesc popup = {{0, 0, 0, 0},
                           kFrameEtched,
                           kPenSourceHandles,
                           reinterpret_cast<ULONG_PTR>(hostPen),
                           reinterpret_cast<ULONG_PTR>(hostPen),
                           kFillSourceHandles,
                           reinterpret_cast<ULONG_PTR>(hostBrush)};
        PictureDesc item = {};
        item.shape.kind = kShapeRect;
        item.shape.rect = {300, 300, 320, 310};
        item.source = kImageCallerDib;
        item.images[0] = Dib(20, 10, RGB(9, 9, 9));
        MenuDesc menu = {1, 0, &popup, &item};
        HWND menuWindow = Create(kKindMenuVertical, &menu);
        ASSERT_NE(menuWindow, nullptr);
        // The item is 20 x 10, so (2, 2) hits it and opens the popup, which puts the host's pen
        // and brush to use.
        SendMessageA(menuWindow, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
        SendMessageA(menuWindow, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(-500, -500));  // closes it

        ListDesc list = {};
        list.background = popup;
        list.background.rect = {10, 200, 110, 300};
        HWND listWindow = Create(kKindListBox, &list);
        ASSERT_NE(listWindow, nullptr);
        // Gives the list a line to draw, on a canvas of the same 100 x 100 as its rectangle.
        table().ListBox_AddString(listWindow, "a", 0);
        MemoryCanvas canvas(100, 100);
        SendMessageA(listWindow, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.dc()), PRF_CLIENT);
        table().Control_Destroy(listWindow);
        table().Control_Destroy(menuWindow);
        // Messages still waiting after the controls are destroyed are handled first, so that any
        // late cleanup has run before the handles are looked at.
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    };
    round();
    LOGPEN pen;
    // GetObject answers the number of bytes it copied and 0 for a deleted handle. The full size
    // shows that pen and brush outlived both controls.
    EXPECT_EQ(GetObjectA(hostPen, sizeof pen, &pen), static_cast<int>(sizeof pen));
    LOGBRUSH brush;
    EXPECT_EQ(GetObjectA(hostBrush, sizeof brush, &brush), static_cast<int>(sizeof brush));
    DeleteObject(hostPen);
    DeleteObject(hostBrush);
}

}  // namespace
}  // namespace bracken::testing
