// Picture menus: the pop-up's layout and placement on the fake's screen,
// opening with code 3, hidden and disabled items, a choice by pointer with
// code 2, the current item chosen again, and the entries.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "controls/menu.h"
#include "core/library.h"
#include "core/records.h"
#include "tests/testing.h"

namespace bracken::testing {
namespace {

// Checks popup geometry as plain arithmetic through PlanPopup, then drives menu controls with sent
// mouse messages. The fixture supplies an owner window and four items with one colour per state,
// Menu() creates the control, and Record() adds each notification to this vector. A choice runs as
// a press and release on the face, a move sent to the menu, then a release sent to the item's own
// window. Tests then compare the recorded codes, the selection and the painted colours. The vector
// outlives a single test, so SetUp must empty it.
std::vector<NotifyRecord> notes;
// Stores a copy of the record rather than the pointer, so tests can read it after the callback has
// returned.
int WINAPI Record(NotifyRecord* record) {
    notes.push_back(*record);
    return 1;
}

// Popups normally sit 2 pixels off the face and flip to the other side, with backwards set, when
// they would leave the screen. For "above", 760 + 2 + 33 = 795 passes 768, so the top becomes 700
// - 2 - 33 = 665. Where neither side fits, as with the face from 10 to 740, the popup stays 2
// pixels inside a screen edge and overlaps the face. Across the opening direction it is shifted
// back instead: "right edge" ends at 1024 and starts at 974.
TEST(PopupPlanTest, PlacesThePopupBesideTheFaceWithinTheScreen) {
    const std::vector<SIZE> cells = {{20, 10}, {30, 10}};  // cell 30 x 10
    // hs 8, vs 6: vertical 30 + 16 + 4 = 50 wide, 20 + 3 * 3 + 4 = 33 high;
    // horizontal 60 + 24 + 4 = 88 wide, 10 + 6 + 4 = 20 high.
    struct Case {
        const char* name;
        bool vertical;
        RECT face;
        RECT rect;
        bool backwards;
    } cases[] = {
        {"below", true, {100, 100, 140, 120}, {97, 122, 147, 155}, false},
        {"above", true, {100, 700, 140, 760}, {97, 665, 147, 698}, true},
        {"right edge", true, {1000, 100, 1020, 120}, {974, 122, 1024, 155}, false},
        {"top of the screen", true, {100, 10, 140, 740}, {97, 2, 147, 35}, true},
        {"bottom of the screen", true, {100, 30, 140, 750}, {97, 733, 147, 766}, false},
        {"right", false, {100, 100, 140, 120}, {142, 102, 230, 122}, false},
        {"left", false, {980, 100, 1020, 120}, {890, 102, 978, 122}, true},
        {"bottom", false, {100, 760, 140, 768}, {142, 748, 230, 768}, false},
    };
    for (const Case& c : cases) {
        PopupPlan plan = PlanPopup(cells, c.vertical, 8, 6, c.face, 1024, 768);
        EXPECT_EQ(plan.rect.left, c.rect.left) << c.name;
        EXPECT_EQ(plan.rect.top, c.rect.top) << c.name;
        EXPECT_EQ(plan.rect.right, c.rect.right) << c.name;
        EXPECT_EQ(plan.rect.bottom, c.rect.bottom) << c.name;
        EXPECT_EQ(plan.backwards, c.backwards) << c.name;
    }
}

// Three distinct colours let a single pixel tell which of an item's pictures was painted.
constexpr COLORREF kNormal = RGB(10, 20, 30), kDisabled = RGB(200, 10, 10), kLit = RGB(10, 200, 10);

class MenuTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        notes.clear();
        WindowDesc desc = Desc(1024, 768);
        desc.backgroundSource = kImageResource;
        desc.background = fakes::FakeResourceId(8, 6, 9);
        owner_ = Track(table().Window_CreateSkinned(&desc));
        // A fatal failure in SetUp keeps the test body from running, so no menu is created on a
        // null owner.
        ASSERT_NE(owner_, nullptr);
        for (int i = 0; i < 4; ++i) {
            PictureDesc& p = items_[i];
            p = {};
            p.shape.kind = kShapeRect;
            // Widths grow by 4 per item (20, 24, 28, 32), so a width identifies an item and item 3
            // sets the popup's cell size. The rectangle must match the size of the DIBs below.
            p.shape.rect = {100, 100, 120 + 4 * i, 112};
            p.source = kImageCallerDib;
            dibs_.push_back(MakeDib(20 + 4 * i, 12, kNormal));
            dibs_.push_back(MakeDib(20 + 4 * i, 12, kLit));
            dibs_.push_back(MakeDib(20 + 4 * i, 12, kDisabled));
            // Slot 0 is the normal picture, 1 the highlighted and 2 the disabled one. Counting
            // back from the end of dibs_ picks this item's three; the slots hold handles, so later
            // growth of the vector does not disturb them.
            p.images[0] = reinterpret_cast<ImageRef>(dibs_[dibs_.size() - 3]);
            p.images[1] = reinterpret_cast<ImageRef>(dibs_[dibs_.size() - 2]);
            p.images[2] = reinterpret_cast<ImageRef>(dibs_.back());
        }
        popup_ = {{0, 0, 0, 0}, kFrameRaised, 0, RGB(255, 255, 255), RGB(0, 0, 0), 0, RGB(128, 128, 128)};
    }
    void TearDown() override {
        // The item DIBs remain the fixture's property, so it frees them itself.
        for (HGLOBAL dib : dibs_) GlobalFree(dib);
        CoreTest::TearDown();
    }
    // Returns null when the description is refused, and leaves tracking to the caller. The
    // description points at menu_, popup_ and items_, which are members and so outlast this call.
    // A test that wants tooltips must set tips_ first.
    HWND Menu(int kind, int count = 4, int current = 0) {
        menu_ = {count, current, &popup_, items_};
        ControlDesc desc = {};
        desc.id = 21;
        desc.owner = owner_;
        desc.flags = kFlagEnabled;
        desc.tooltips = tips_;
        desc.kind = kind;
        desc.notify = Record;
        desc.sub = &menu_;
        return table().Control_Create(&desc);
    }
    // SendMessageA returns only after the window has handled the message, so effects can be
    // checked at once. Negative coordinates survive the packing as signed 16-bit words: -300
    // travels as 0xFED4.
    static void Send(HWND window, UINT message, POINT p, WPARAM keys = 0) {
        SendMessageA(window, message, keys, MAKELPARAM(p.x, p.y));
    }
    // Runs whatever is queued and returns once the queue is empty, without waiting. Sent messages
    // bypass this queue, so tests call it to let posted ones take effect before checking the
    // outcome.
    static void Pump() {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
    static CMyMenu* Object(HWND menu) { return dynamic_cast<CMyMenu*>(ControlOf(menu)); }
    // The centre of `item` in the menu's client coordinates.
    static POINT Over(HWND menu, HWND item) {
        RECT r;
        GetWindowRect(item, &r);
        POINT p = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        // Moves are sent to the menu, not to the item, so the point must be relative to the menu
        // even though it lies outside its client area.
        ScreenToClient(menu, &p);
        return p;
    }
    // Has the item paint itself into a small memory canvas and samples one pixel, so the result
    // does not depend on what is visible on the screen.
    COLORREF Shown(HWND item) {
        MemoryCanvas canvas(8, 8);
        SendMessageA(item, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.dc()), PRF_CLIENT);
        return canvas.Pixel(2, 2);
    }
    std::vector<int> Codes() const {
        std::vector<int> codes;
        for (const NotifyRecord& n : notes) codes.push_back(n.code);
        return codes;
    }

    HWND owner_ = nullptr;
    PictureDesc items_[4] = {};
    std::vector<HGLOBAL> dibs_;
    BkgndDesc popup_ = {};
    MenuDesc menu_ = {};
    const TooltipDesc* const* tips_ = nullptr;  // the next menu's tooltip array
};

TEST_F(MenuTest, PressOpensAPopupOfTheVisibleItems) {
    HWND menu = Track(Menu(9));
    ASSERT_NE(menu, nullptr);
    // With four items the valid indices are 0 to 3; the calls with 4 test one past the end and
    // must return 0.
    EXPECT_EQ(table().Menu_HideItem(menu, 1, 0), 1);
    EXPECT_EQ(table().Menu_DisableItem(menu, 2, 0), 1);
    EXPECT_EQ(table().Menu_HideItem(menu, 4, 0), 0);
    EXPECT_EQ(table().Menu_DisableItem(menu, 4, 0), 0);
    Send(menu, WM_LBUTTONDOWN, {5, 5}, MK_LBUTTON);
    Send(menu, WM_LBUTTONUP, {5, 5});
    CMyMenu* object = Object(menu);
    ASSERT_TRUE(object->open());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].code, kNotifyMenuOpening);
    EXPECT_EQ(notes[0].value, 0);
    // Positions here count visible items only: with item 1 hidden, the windows at 0, 1 and 2 stand
    // for items 0, 2 and 3.
    ASSERT_EQ(object->itemWindows().size(), 3u);  // the hidden item has no cell
    // Cells of the largest item (32 x 12) with the fake's spacings 8 and 6.
    RECT popup;
    GetWindowRect(object->popup(), &popup);
    EXPECT_EQ(popup.right - popup.left, 32 + 2 * 8 + 4);
    EXPECT_EQ(popup.bottom - popup.top, 3 * 12 + 4 * 3 + 4);
    RECT face;
    GetWindowRect(menu, &face);
    EXPECT_EQ(popup.top, face.bottom + 2);
    int pauses = 0;
    // The comparison adds 1 for each recorded 20 ms pause, so pauses of other lengths do not
    // count.
    for (UINT ms : seams_.pauses) pauses += ms == 20;
    EXPECT_EQ(pauses, 10);  // rolled out in ten steps
    EXPECT_EQ(Shown(object->itemWindows()[1]), kDisabled);
    EXPECT_EQ(Shown(object->itemWindows()[0]), kNormal);
    // Over the disabled item: no highlight; over item 3: highlighted.
    Send(menu, WM_MOUSEMOVE, Over(menu, object->itemWindows()[1]));
    EXPECT_EQ(Shown(object->itemWindows()[1]), kDisabled);
    // The disabled item leaves the capture with the menu, while an enabled one takes it over. That
    // is why the other tests send the choosing release to the item's window.
    EXPECT_EQ(GetCapture(), menu);
    Send(menu, WM_MOUSEMOVE, Over(menu, object->itemWindows()[2]));
    EXPECT_EQ(Shown(object->itemWindows()[2]), kLit);
    EXPECT_EQ(GetCapture(), object->itemWindows()[2]);
}

TEST_F(MenuTest, ChoosingAnItemNotifiesItAndChoosingTheCurrentOneDoesNot) {
    HWND menu = Track(Menu(9));
    ASSERT_NE(menu, nullptr);
    CMyMenu* object = Object(menu);
    for (int pick : {3, 3}) {
        // Emptying the list each round leaves just the second round's codes for the check after
        // the loop, when item 3 is already current.
        notes.clear();
        Send(menu, WM_LBUTTONDOWN, {5, 5}, MK_LBUTTON);
        Send(menu, WM_LBUTTONUP, {5, 5});
        ASSERT_TRUE(object->open());
        HWND item = object->itemWindows()[pick];
        Send(menu, WM_MOUSEMOVE, Over(menu, item));
        Send(item, WM_LBUTTONUP, {3, 3});
        Pump();
        EXPECT_FALSE(object->open());
        EXPECT_EQ(table().Menu_GetSelection(menu), 3);
        EXPECT_EQ(table().Button_GetState(menu), 0);
    }
    // First round: opening and the choice; second round: opening only.
    EXPECT_EQ(Codes(), std::vector<int>{kNotifyMenuOpening});
}

TEST_F(MenuTest, FirstChoiceNotifiesTheNewItem) {
    HWND menu = Track(Menu(9));
    ASSERT_NE(menu, nullptr);
    CMyMenu* object = Object(menu);
    Send(menu, WM_LBUTTONDOWN, {5, 5}, MK_LBUTTON);
    Send(menu, WM_LBUTTONUP, {5, 5});
    HWND item = object->itemWindows()[2];
    Send(menu, WM_MOUSEMOVE, Over(menu, item));
    Send(item, WM_LBUTTONUP, {3, 3});
    Pump();
    // The extra parentheses are required: the preprocessor would otherwise split the macro
    // argument at the comma inside the braces.
    ASSERT_EQ(Codes(), (std::vector<int>{kNotifyMenuOpening, kNotifySelChanged}));
    // The value is the zero-based index of the chosen item, while control and id name the menu
    // itself, not the item's window.
    EXPECT_EQ(notes[1].value, 2);
    EXPECT_EQ(notes[1].control, menu);
    EXPECT_EQ(notes[1].id, 21);
    RECT face;
    GetClientRect(menu, &face);
    EXPECT_EQ(face.right, 28);  // the face takes the item's picture
}

TEST_F(MenuTest, AClickOutsideClosesWithoutChoice) {
    HWND menu = Track(Menu(8));
    ASSERT_NE(menu, nullptr);
    CMyMenu* object = Object(menu);
    Send(menu, WM_LBUTTONDOWN, {5, 5}, MK_LBUTTON);
    Send(menu, WM_LBUTTONUP, {5, 5});
    ASSERT_TRUE(object->open());
    RECT popup, face;
    GetWindowRect(object->popup(), &popup);
    GetWindowRect(menu, &face);
    EXPECT_EQ(popup.left, face.right + 2);  // kind 8: beside the face
    // The point is far up and left of the face in the menu's client coordinates, away from the
    // popup on its right.
    Send(menu, WM_LBUTTONDOWN, {-300, -300}, MK_LBUTTON);
    EXPECT_FALSE(object->open());
    // The popup is already closed here; pumping gives a late notification the chance to show up
    // before the codes are compared.
    Pump();
    EXPECT_EQ(Codes(), std::vector<int>{kNotifyMenuOpening});
}

TEST_F(MenuTest, ItemsTakeTheirTooltipsByIndexPastAnItemWithout) {
    // Null entries keep their places in the array. If they were skipped, "second" would move to
    // index 0 and the later lookups would fail.
    Tips tips({nullptr, "second", nullptr, "fourth"});
    tips_ = tips.data();
    HWND menu = Track(Menu(9, 4, 3));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(TipText(menu), "fourth");  // the current item's
    EXPECT_EQ(table().Menu_SetSelection(menu, 1), 1);
    EXPECT_EQ(TipText(menu), "second");
}

TEST_F(MenuTest, EntriesAndBadDescriptions) {
    HWND menu = Track(Menu(19));
    ASSERT_NE(menu, nullptr);
    // Item 0 is already current, yet the call returns 1: the result reports a valid index, not a
    // change.
    EXPECT_EQ(table().Menu_SetSelection(menu, 0), 1);
    EXPECT_EQ(table().Menu_SetSelection(menu, 4), 0);
    EXPECT_EQ(table().Menu_SetSelection(menu, 1), 1);
    EXPECT_EQ(table().Menu_GetSelection(menu), 1);
    // Selecting through the table sends no notification, unlike a choice by pointer.
    EXPECT_TRUE(notes.empty());
    // A menu needs at least one item, and its current index must lie from 0 to count - 1;
    // otherwise creation returns null.
    EXPECT_EQ(Menu(9, 0, 0), nullptr);
    EXPECT_EQ(Menu(9, 4, 4), nullptr);
    EXPECT_EQ(Menu(9, 4, -1), nullptr);
    for (HWND other : {HWND(nullptr), owner_}) {
        // 0 is also the index of the first item, so this result alone cannot tell a window that is
        // no menu from a menu with item 0 selected.
        EXPECT_EQ(table().Menu_GetSelection(other), 0);
        EXPECT_EQ(table().Menu_SetSelection(other, 1), 0);
        EXPECT_EQ(table().Menu_HideItem(other, 0, 0), 0);
    }
}

}  // namespace
}  // namespace bracken::testing
