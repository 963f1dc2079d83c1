// Control windows through the function table: the factory, the owner-drawn
// kind, the generic entries and bad input.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <vector>

#include "core/base_control.h"
#include "core/control_window.h"
#include "core/kinds.h"
#include "core/library.h"
#include "core/text_helper.h"
#include "tests/testing.h"
#include "windows/main_window.h"
#include "windows/main_window_record.h"

namespace bracken::testing {
namespace {

// Global because a window procedure carries no test object with it. SetUp empties it, so each test
// reads only the messages of its own windows.
std::vector<UINT> hostMessages;

// Records before it forwards, so the list keeps the order in which messages arrive. The forwarding
// matters too: DefWindowProcA answers TRUE to WM_NCCREATE, and without that answer the window
// would not be created.
LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    hostMessages.push_back(message);
    return DefWindowProcA(window, message, wparam, lparam);
}

// Counts descendants, not just direct children, since EnumChildWindows also walks into child
// windows. A part window left behind inside a control would therefore show up in the count as
// well.
int ChildCount(HWND parent) {
    int count = 0;
    EnumChildWindows(
        parent,
        [](HWND, LPARAM counter) CALLBACK -> BOOL {
            ++*reinterpret_cast<int*>(counter);
            // FALSE would end the enumeration after the first window.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count;
}

class ControlTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // Must come before a control is made, because a control's first messages arrive during its
        // creation.
        hostMessages.clear();
        // 800 x 600 on the fake's 1024 x 768 screen: factor 1.28.
        WindowDesc desc = Desc(800, 600);
        desc.backgroundSource = kImageResource;
        desc.background = fakes::FakeResourceId(8, 6, 9);
        owner_ = Track(table().Window_CreateSkinned(&desc));
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests may use
        // owner_ without checking it.
        ASSERT_NE(owner_, nullptr);
    }

    // The description holds only the address of sub, so the record passed in must live until
    // Control_Create has returned. The tests pass the fixture's recording_ or a local that
    // outlives the call.
    ControlDesc OwnerDrawn(const OwnerDrawnDesc& sub, DWORD flags = kFlagEnabled) {
        ControlDesc desc = {};
        desc.id = 42;
        desc.owner = owner_;
        desc.flags = flags;
        desc.kind = kKindOwnerDrawn;
        desc.sub = &sub;
        return desc;
    }
    RECT RectInOwner(HWND control) {
        RECT rect;
        GetWindowRect(control, &rect);
        // GetWindowRect answers in screen coordinates. A count of 2 converts the rectangle as its
        // two corner points, giving coordinates relative to the owner's client area.
        MapWindowPoints(nullptr, owner_, reinterpret_cast<POINT*>(&rect), 2);
        return rect;
    }

    HWND owner_ = nullptr;
    // The rectangle is left, top, right, bottom and not a size: 10 to 110 and 20 to 70 make a
    // control of 100 x 50 before scaling.
    OwnerDrawnDesc recording_ = {{10, 20, 110, 70}, RecordingProc};
};

TEST_F(ControlTest, OwnerDrawnControlSeesEveryMessageAndSitsAtItsScaledRectangle) {
    ControlDesc desc = OwnerDrawn(recording_);
    HWND control = table().Control_Create(&desc);
    ASSERT_NE(control, nullptr);
    ASSERT_FALSE(hostMessages.empty());
    // The host's procedure has to be in place before the window's first message, not attached once
    // creation is over.
    EXPECT_EQ(hostMessages.front(), UINT{WM_NCCREATE});
    EXPECT_NE(std::find(hostMessages.begin(), hostMessages.end(), UINT{WM_CREATE}), hostMessages.end());
    // 10, 20, 100 x 50 at 1.28, rounded half away from zero.
    RECT rect = RectInOwner(control);
    // 10 * 1.28 = 12.8 gives 13 and 20 * 1.28 = 25.6 gives 26, while 100 and 50 scale to exactly
    // 128 and 64.
    EXPECT_EQ(rect.left, 13);
    EXPECT_EQ(rect.top, 26);
    EXPECT_EQ(rect.right - rect.left, 128);
    EXPECT_EQ(rect.bottom - rect.top, 64);
    EXPECT_EQ(GetParent(control), owner_);
    EXPECT_EQ(GetDlgCtrlID(control), 42);
    EXPECT_EQ(table().Control_GetId(control), 42);
    EXPECT_TRUE(IsWindowVisible(control));
    EXPECT_TRUE(GetWindowLongA(control, GWL_STYLE) & WS_TABSTOP);

    // Drops the creation messages, so that index 0 below is the first message sent by hand.
    hostMessages.clear();
    SendMessageA(control, WM_USER + 7, 0, 0);
    SendMessageA(control, WM_LBUTTONDOWN, 0, 0);
    DestroyWindow(control);
    // Two sent messages and at least one from the destruction. This is an ASSERT because the lines
    // below index into the list.
    ASSERT_GE(hostMessages.size(), 3u);
    EXPECT_EQ(hostMessages[0], UINT{WM_USER + 7});
    // WM_NCDESTROY is the last message a window receives, so the host's procedure must still be
    // attached at the very end.
    EXPECT_EQ(hostMessages.back(), UINT{WM_NCDESTROY});
}

// Hidden and disabled are independent, so all four combinations are made. Note the opposite
// senses: visible is the default and takes a flag to turn off, while enabled takes a flag to turn
// on.
TEST_F(ControlTest, HiddenAndDisabledCreation) {
    struct Case {
        DWORD flags;
        bool visible, enabled;
    } cases[] = {
        {kFlagEnabled, true, true},
        {kFlagEnabled | kFlagHidden, false, true},
        {0, true, false},
        {kFlagHidden, false, false},
    };
    for (const Case& c : cases) {
        ControlDesc desc = OwnerDrawn(recording_, c.flags);
        HWND control = table().Control_Create(&desc);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(IsWindowVisible(control) != 0, c.visible) << std::hex << c.flags;
        EXPECT_EQ(IsWindowEnabled(control) != 0, c.enabled) << std::hex << c.flags;
        // The combined entry must agree with both separate states; one of them alone is not
        // enough.
        EXPECT_EQ(table().Control_IsEnabledAndVisible(control) != 0, c.visible && c.enabled);
        table().Control_Destroy(control);
        EXPECT_FALSE(IsWindow(control));
    }
}

// A host may pass bits that the library keeps for its own state. They are masked out at creation,
// while the other bits, here kFlagEnabled and 1, come through unchanged.
TEST_F(ControlTest, LibraryStateBitsAreClearedAtCreation) {
    ControlDesc desc = OwnerDrawn(recording_, kFlagEnabled | kFlagLibraryState | 1);
    HWND control = table().Control_Create(&desc);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(ControlOf(control)->flags(), DWORD{kFlagEnabled | 1});
}

TEST_F(ControlTest, GenericEntriesWorkOnLiveControlsAndChangeNothingElsewhere) {
    ControlDesc desc = OwnerDrawn(recording_);
    HWND control = table().Control_Create(&desc);
    ASSERT_NE(control, nullptr);

    table().Control_Enable(control, 0);
    EXPECT_FALSE(IsWindowEnabled(control));
    EXPECT_EQ(table().Control_IsEnabledAndVisible(control), 0);
    // Enabled again before hiding, so that the zero expected after Control_Show can only come from
    // the control being hidden.
    table().Control_Enable(control, 1);
    table().Control_Show(control, 0);
    EXPECT_FALSE(IsWindowVisible(control));
    EXPECT_EQ(table().Control_IsEnabledAndVisible(control), 0);
    table().Control_Show(control, 1);
    EXPECT_NE(table().Control_IsEnabledAndVisible(control), 0);

    RECT client = {}, screen = {};
    // The last argument picks the coordinates: 0 gives the owner's client area, 1 the screen.
    ASSERT_EQ(table().Control_GetRect(control, &client, 0), 1);
    ASSERT_EQ(table().Control_GetRect(control, &screen, 1), 1);
    EXPECT_EQ(client.left, 13);
    EXPECT_EQ(client.top, 26);
    POINT origin = {0, 0};
    ClientToScreen(owner_, &origin);
    // The two rectangles may differ only by where the owner's client area lies on the screen, so
    // the scaled 13 is added to that origin.
    EXPECT_EQ(screen.left, origin.x + 13);
    EXPECT_EQ(screen.bottom - screen.top, 64);
    EXPECT_EQ(table().Control_GetRect(control, nullptr, 0), 0);

    // A window of another family (a plain static) and a destroyed control.
    HWND foreign = Track(
        CreateWindowExA(0, "STATIC", "x", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, owner_, nullptr, nullptr, nullptr));
    // Destroyed here so that the loop below gets a handle that once named a control and no longer
    // does.
    table().Control_Destroy(control);
    // The cast gives all three elements the type HWND, which the braced list needs to deduce its
    // type.
    for (HWND window : {foreign, control, static_cast<HWND>(nullptr)}) {
        // Marker values: left still being 1 after the failed call shows that the caller's
        // rectangle was not filled in.
        RECT rect = {1, 2, 3, 4};
        EXPECT_EQ(table().Control_IsEnabledAndVisible(window), 0);
        table().Control_Enable(window, 0);
        table().Control_Show(window, 0);
        EXPECT_EQ(table().Control_GetRect(window, &rect, 1), 0);
        EXPECT_EQ(rect.left, 1);
        EXPECT_EQ(table().Control_GetId(window), 0);
        EXPECT_FALSE(table().Window_Show(window, 0));
        EXPECT_FALSE(table().Window_Destroy(window));
        table().Control_Destroy(window);
    }
    // The static was sent through disable, hide and both destroy entries above, and must have come
    // through unchanged.
    EXPECT_TRUE(IsWindow(foreign));
    EXPECT_TRUE(IsWindowEnabled(foreign));
    EXPECT_TRUE(IsWindowVisible(foreign));
}

TEST_F(ControlTest, WindowEntriesAlsoServeControls) {
    ControlDesc desc = OwnerDrawn(recording_);
    HWND control = table().Control_Create(&desc);
    table().Window_Show(control, 0);
    EXPECT_FALSE(IsWindowVisible(control));
    // True here, where the same entry answered false for the plain static in the test before: it
    // goes by whether the window is the library's, not by whether it is top-level.
    EXPECT_TRUE(table().Window_Destroy(control));
    EXPECT_FALSE(IsWindow(control));
}

TEST_F(ControlTest, BadDescriptionsMakeNoWindow) {
    OwnerDrawnDesc sub = recording_;
    HWND foreignOwner =
        Track(CreateWindowExA(0, "STATIC", "x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr));
    struct Case {
        const char* name;
        ControlDesc desc;
    };
    ControlDesc good = OwnerDrawn(sub);
    std::vector<Case> cases;
    // Each case starts from a fresh copy of the good description and applies one change, so a
    // refusal can be put down to that change. The copies still point to sub, which lives until the
    // test ends.
    auto with = [&](const char* name, auto change) {
        ControlDesc d = good;
        change(d);
        cases.push_back({name, d});
    };
    with("no sub-record", [](ControlDesc& d) { d.sub = nullptr; });
    with("owner not ours", [&](ControlDesc& d) { d.owner = foreignOwner; });
    with("no owner", [](ControlDesc& d) { d.owner = nullptr; });
    with("destroyed owner", [](ControlDesc& d) { d.owner = reinterpret_cast<HWND>(0x1234); });
    with("static subtype 5", [](ControlDesc& d) {
        // Static because the case keeps its address and is only used in the loop below, after this
        // lambda has returned.
        static const int32_t staticDesc[2] = {5, 0};
        d.kind = kKindStatic;
        d.sub = staticDesc;
    });
    with("negative kind", [](ControlDesc& d) { d.kind = -1; });
    for (const Case& c : cases) {
        EXPECT_EQ(table().Control_Create(&c.desc), nullptr) << c.name;
        // A null answer alone would not reveal a window that was made and then left behind.
        EXPECT_EQ(ChildCount(owner_), 0) << c.name;
    }
    EXPECT_EQ(table().Control_Create(nullptr), nullptr);
    EXPECT_EQ(ChildCount(owner_), 0);
    EXPECT_EQ(ChildCount(foreignOwner), 0);
}

TEST_F(ControlTest, CountsNoMemoryCouldHoldFailTheCreationWithoutAnException) {
    // Whatever the count, nothing is allocated for it before it is checked,
    // and no exception leaves the entry.
    PictureDesc picture = {};
    picture.shape.kind = kShapeRect;
    picture.shape.rect = {0, 0, 10, 10};
    picture.source = kImageResource;
    picture.images[0] = fakes::FakeResourceId(10, 10, 1);
    // The count claims far more states than the record holds, and only the first one is filled in.
    CycleDesc cycle = {};
    cycle.count = 0x7FFFFFFF;
    cycle.shape = picture.shape;
    cycle.states[0].source = kImageResource;
    // A count this large also overflows 32-bit sizes: 0x40000000 items of four bytes come to
    // 0x100000000, which wraps to 0.
    RadioDesc radio = {0, 0x40000000, &picture, nullptr};
    AnimationDesc animation = {};
    animation.count = 0x7FFFFFFF;
    animation.shape = picture.shape;
    animation.source = kImageResource;
    animation.frames[0].image = picture.images[0];
    const struct Case {
        const char* name;
        int kind;
        const void* sub;
    } cases[] = {
        {"cycle button of 0x7FFFFFFF states", kKindCycleButton, &cycle},
        {"radio group of 0x40000000 items", kKindRadioGroup, &radio},
        {"animation of 0x7FFFFFFF frames", kKindAnimation, &animation},
    };
    for (const Case& c : cases) {
        ControlDesc desc = {};
        desc.owner = owner_;
        desc.flags = kFlagEnabled;
        desc.kind = c.kind;
        desc.sub = c.sub;
        // Starts as a non-null value, so the null check below passes only if the entry really
        // returned null.
        HWND made = reinterpret_cast<HWND>(1);
        EXPECT_NO_THROW(made = table().Control_Create(&desc)) << c.name;
        EXPECT_EQ(made, nullptr) << c.name;
        EXPECT_EQ(ChildCount(owner_), 0) << c.name;
    }
}

// A control that runs out of memory half-way through its creation, after
// it has made a part window of its own.
class FailingHalfWay : public CBaseControl {
public:
    int Create(ControlWindowRecord* record, const ControlDesc& desc) override {
        // The base goes first because the part window below needs host_ as its parent.
        CBaseControl::Create(record, desc);
        part_ = CreateWindowExA(0, "STATIC", "part", WS_CHILD, 0, 0, 5, 5, host_, nullptr, nullptr, nullptr);
        throw std::bad_alloc();
    }
    // Has to cope with a creation that stopped at any point, hence the check of part_, which is
    // null until the part exists. The part goes before the base does its own clean-up.
    void Destroy() override {
        if (part_) DestroyWindow(part_);
        CBaseControl::Destroy();
    }

private:
    HWND part_ = nullptr;
};

TEST_F(ControlTest, RunningOutOfMemoryInACreationRemovesWhatItMade) {
    ControlDesc desc = OwnerDrawn(recording_);
    desc.kind = kKindButton;
    // Takes the two steps of a creation by hand, first the window with its record and then the
    // object on it, so that the failing class can be put in place of a real button.
    HWND window = CreateControlWindow(desc, owner_, WS_CHILD);
    ControlWindowRecord* record = bracken::ControlRecordOf(window);
    ASSERT_NE(record, nullptr);
    CBaseControl* made = reinterpret_cast<CBaseControl*>(1);
    // InstallObject owns the object from here on, so it must catch the bad_alloc, undo the window
    // and its part, and answer null.
    EXPECT_NO_THROW(made = InstallObject(record, desc, std::make_unique<FailingHalfWay>(), kClassButton));
    EXPECT_EQ(made, nullptr);
    EXPECT_FALSE(IsWindow(window));  // its record went with it, the object freed once
    EXPECT_EQ(ChildCount(owner_), 0);
}

TEST_F(ControlTest, ANotifyProcMayDestroyItsControl) {
    // Static so that the lambda can read it without a capture; only a lambda without captures
    // converts to the plain function pointer that notify needs.
    static HWND victim;
    ControlDesc desc = OwnerDrawn(recording_);
    desc.notify = [](NotifyRecord* record) WINAPI -> int {
        EXPECT_EQ(record->control, victim);
        EXPECT_EQ(record->id, 42);
        EXPECT_EQ(record->code, 6);
        EXPECT_EQ(record->value, 77);
        DestroyWindow(record->control);
        return 5;
    };
    victim = table().Control_Create(&desc);
    ASSERT_NE(victim, nullptr);
    // The control is destroyed while Notify is still running on it. The result therefore comes
    // back by value, with alive telling the caller not to touch the object again and the answer 5
    // still passed on.
    CBaseControl::Notified result = ControlOf(victim)->Notify(6, 77);
    EXPECT_TRUE(result.sent);
    EXPECT_FALSE(result.alive);
    EXPECT_EQ(result.answer, 5);
    EXPECT_FALSE(IsWindow(victim));
}

TEST_F(ControlTest, HitTestFollowsTheWindowRegion) {
    ControlDesc desc = OwnerDrawn(recording_);
    HWND control = table().Control_Create(&desc);
    CBaseControl* object = ControlOf(control);
    EXPECT_TRUE(object->HitTest({0, 0}));
    // The control is 128 wide, so its columns run from 0 to 127 and 128 is the first one outside.
    EXPECT_FALSE(object->HitTest({128, 10}));
    // The system owns the region after this call, so the test does not delete it.
    SetWindowRgn(control, CreateEllipticRgn(0, 0, 128, 64), FALSE);
    EXPECT_TRUE(object->HitTest({64, 32}));
    // Inside the window's rectangle but in the corner that the ellipse leaves out, so a test
    // against the rectangle alone would wrongly hit.
    EXPECT_FALSE(object->HitTest({1, 1}));
}

// A control that counts its cancels, installed as a kind's factory would.
class CancelCounting : public CBaseControl {
public:
    int CancelMode() override {
        ++cancels;
        return 1;
    }
    // Static so that the count can still be read after the window and its object are gone.
    static inline int cancels = 0;
};

TEST_F(ControlTest, LosingTheFocusCancelsTheActiveControlAndDyingForgetsIt) {
    ControlDesc desc = OwnerDrawn(recording_);
    desc.kind = kKindButton;
    CancelCounting::cancels = 0;
    MainWindowRecord* main = TopLevelRecordOf(owner_);
    // The first round takes the focus from the owner and expects a cancel. The second destroys the
    // control instead, where the record must drop its pointer, or it would point to a freed
    // object.
    for (int round = 0; round < 2; ++round) {
        HWND window = Track(CreateControlWindow(desc, owner_, WS_CHILD | WS_VISIBLE));
        CBaseControl* control =
            InstallObject(bracken::ControlRecordOf(window), desc, std::make_unique<CancelCounting>(), kClassButton);
        ASSERT_NE(control, nullptr);
        main->activeControl = control;
        if (round == 0) {
            SendMessageA(owner_, WM_KILLFOCUS, 0, 0);
            EXPECT_EQ(CancelCounting::cancels, 1);
        } else {
            DestroyWindow(window);
        }
        EXPECT_EQ(main->activeControl, nullptr);
    }
    // Still 1 after both rounds: destroying the active control forgets it without calling
    // CancelMode.
    EXPECT_EQ(CancelCounting::cancels, 1);
}

TEST_F(ControlTest, ControlsOfADestroyedWindowGoWithIt) {
    ControlDesc desc = OwnerDrawn(recording_);
    HWND control = table().Control_Create(&desc);
    ASSERT_TRUE(table().Window_Destroy(owner_));
    EXPECT_FALSE(IsWindow(control));
    EXPECT_TRUE(Library().mainRecords.empty());
}

}  // namespace
}  // namespace bracken::testing

namespace bracken::testing {
namespace {

// The expected values follow one rule: the number of line feeds, plus one unless the text ends in
// a line feed or carriage return. So "a\nb" gives 2, "a\nb\r" gives 1 and "\n\n" gives 2. Null
// counts as an empty text, which has one line.
TEST(TextHelperTest, CountLines) {
    struct Case {
        const char* text;
        int lines;
    } cases[] = {{"", 1},    {nullptr, 1},  {"a", 1},           {"a\nb", 2},
                 {"a\n", 1}, {"a\nb\r", 1}, {"a\r\nb\r\nc", 3}, {"\n\n", 2}};
    // Null is replaced by a word because streaming a null char pointer is not allowed.
    for (const Case& c : cases) EXPECT_EQ(CTextHelper::CountLines(c.text), c.lines) << (c.text ? c.text : "NULL");
}

// The answer is the largest number of bytes within the limit that does not split a character. With
// "a\xD6\xD0" a limit of 2 would cut the pair in half, so only the "a" fits; a limit of 3 takes
// all of it.
TEST(TextHelperTest, FitBytesKeepsDoubleByteCharactersWhole) {
    EXPECT_EQ(CTextHelper::FitBytes("abc", 2), 2u);
    EXPECT_EQ(CTextHelper::FitBytes("a\xD6\xD0", 2), 1u);
    EXPECT_EQ(CTextHelper::FitBytes("a\xD6\xD0", 3), 3u);
    EXPECT_EQ(CTextHelper::FitBytes("\xD6", 5), 1u);  // a lead byte at the end stands alone
}

}  // namespace
}  // namespace bracken::testing
