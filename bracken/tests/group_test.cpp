// Check-box labels, radio groups, animations, static texts and per-state
// tooltips of cycle buttons through the function table.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "controls/animation.h"
#include "controls/picture_controls.h"
#include "controls/text_controls.h"
#include "core/library.h"
#include "core/records.h"
#include "core/text_helper.h"
#include "tests/failing_heap.h"
#include "tests/testing.h"
#include "windows/main_window.h"
#include "windows/main_window_record.h"

namespace bracken::testing {
namespace {

// What Record has received since SetUp or since a test last cleared it. It lives outside the
// fixture because the notify procedure is a plain function without access to the test object.
std::vector<NotifyRecord> notes;
int WINAPI Record(NotifyRecord* record) {
    notes.push_back(*record);
    return 1;
}

// Each image is filled with one of these, so a single pixel tells which image a control is
// showing. In the tests below, index 0 is what an enabled, unchecked item shows and index 1 a
// checked one.
constexpr COLORREF kColours[6] = {RGB(10, 0, 0),  RGB(0, 20, 0),  RGB(0, 0, 30),
                                  RGB(40, 40, 0), RGB(0, 50, 50), RGB(60, 0, 60)};
constexpr int kSize = 16;

// Gives each test a skinned owner window, six one-colour images and three pictures in a row with a
// label beside each. Tests put these into a control record, make the control with Create, drive it
// with sent messages or table calls, and look at the answers, the pixels and the notes.
class GroupTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        notes.clear();
        WindowDesc desc = Desc(1024, 768);
        desc.backgroundSource = kImageResource;
        desc.background = fakes::FakeResourceId(8, 6, 9);
        owner_ = Track(table().Window_CreateSkinned(&desc));
        ASSERT_NE(owner_, nullptr);
        for (int i = 0; i < 6; ++i) dibs_[i] = MakeDib(kSize, kSize, kColours[i]);
        for (int i = 0; i < 3; ++i) {
            PictureDesc& p = pictures_[i];
            p.shape.kind = kShapeRect;
            // The pictures start at x 30, 70 and 110 and are 16 wide; the labels start at 50, 90
            // and 130 and are 18 wide. The rectangles expected in the tests are worked out from
            // these numbers.
            p.shape.rect = {30 + 40 * i, 40, 30 + 40 * i + kSize, 40 + kSize};
            p.source = kImageCallerDib;
            // The three pictures share the same images, so a colour tells an item's state but not
            // which item it is.
            for (int k = 0; k < 6; ++k) p.images[k] = reinterpret_cast<ImageRef>(dibs_[k]);
            labels_[i] = Label(50 + 40 * i, "item");
        }
    }
    void TearDown() override {
        // Controls go before the images they were given, and the base class cleans up last. Tests
        // may have destroyed some controls themselves, which IsWindow sorts out.
        for (HWND control : controls_) {
            if (IsWindow(control)) table().Control_Destroy(control);
        }
        for (HGLOBAL dib : dibs_) GlobalFree(dib);
        CoreTest::TearDown();
    }
    static TextDesc Label(int left, const char* text) {
        return {
            {left, 40, left + 18, 56}, 1, reinterpret_cast<ULONG_PTR>(text), DT_LEFT, RGB(255, 0, 0), RGB(0, 0, 255),
            static_cast<COLORREF>(-1)};
    }
    ControlDesc DescOf(int kind, const void* sub, DWORD flags = kFlagEnabled, NotifyProc notify = Record,
                       const TooltipDesc* const* tips = nullptr) const {
        ControlDesc desc = {};
        // The id follows from the kind, so tests can work out which id a notification must carry.
        desc.id = 40 + kind;
        desc.owner = owner_;
        desc.tooltips = tips;
        desc.flags = flags;
        desc.kind = kind;
        desc.notify = notify;
        desc.sub = sub;
        return desc;
    }
    HWND Create(int kind, const void* sub, DWORD flags = kFlagEnabled, NotifyProc notify = Record,
                const TooltipDesc* const* tips = nullptr) {
        const ControlDesc desc = DescOf(kind, sub, flags, notify, tips);
        HWND control = table().Control_Create(&desc);
        // A null answer is passed on without being kept, so tests can also use this for records
        // that must be turned down.
        if (control) controls_.push_back(control);
        return control;
    }
    // The point (4, 4) lies inside a 16-pixel item as well as an 18-pixel label. The messages are
    // sent, not posted, so their effects are there on return.
    static void Click(HWND window) {
        SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
        SendMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
    }
    // Paints into a memory canvas and reads the middle pixel, so the answer does not depend on the
    // window being uncovered on screen.
    static COLORREF Shown(HWND control) {
        MemoryCanvas canvas(kSize, kSize);
        SendMessageA(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.dc()), PRF_CLIENT);
        return canvas.Pixel(kSize / 2, kSize / 2);
    }
    // The windows of a radio group's items, in order.
    static std::vector<HWND> Items(HWND group) {
        std::vector<HWND> items;
        // The group's handle is that of its first item; the others hang on it through nextItem,
        // and null ends the chain.
        for (HWND item = group; item; item = ControlRecordOf(item)->nextItem) items.push_back(item);
        return items;
    }
    std::vector<int> Checks(HWND group) const {
        std::vector<int> checks;
        // Asks for exactly three items, so it suits only groups made from all of pictures_.
        for (int i = 0; i < 3; ++i) checks.push_back(table().RadioButton_GetItemCheck(group, i));
        return checks;
    }

    HWND owner_ = nullptr;
    HGLOBAL dibs_[6] = {};
    PictureDesc pictures_[3] = {};
    TextDesc labels_[3] = {};
    std::vector<HWND> controls_;
};

// ---- check-box labels ----

TEST_F(GroupTest, ClickingTheLabelFlipsTheBoxAndNotifiesAsTheBoxDoes) {
    CheckBoxDesc box = {&pictures_[0], &labels_[0]};
    HWND control = Create(kKindCheckBox, &box);
    ASSERT_NE(control, nullptr);
    HWND label = static_cast<CMyCheckBox*>(ControlOf(control))->label();
    ASSERT_NE(label, nullptr);
    // The label is a control window of its own that points back to the box and carries the box's
    // id for notifications.
    ControlWindowRecord* record = ControlRecordOf(label);
    EXPECT_EQ(record->classId, kClassTextButton);
    EXPECT_EQ(record->ownerControl, control);
    EXPECT_EQ(record->notifyId, 40 + kKindCheckBox);
    EXPECT_TRUE(IsWindowVisible(label));

    Click(label);
    Click(label);
    // The first click checks the box and the second unchecks it, each with its own code. Both name
    // the box as the control, although the label was clicked.
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].code, kNotifyClicked);
    EXPECT_EQ(notes[1].code, kNotifyUnchecked);
    EXPECT_EQ(notes[0].control, control);
    EXPECT_EQ(table().CheckBox_GetCheck(control), 0);
    EXPECT_EQ(GetCapture(), nullptr);  // the label keeps no capture after a notified click
    // The press alone, without a release, is enough to check the box again.
    SendMessageA(label, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
    EXPECT_EQ(Shown(control), kColours[1]);

    // Box and label together: the box's rectangle runs to the label's right edge.
    RECT rect;
    ASSERT_EQ(table().Control_GetRect(control, &rect, 0), 1);
    EXPECT_EQ(rect.left, 0);
    // The label runs from 50 to 68 and the box starts at 30. The rectangle counts from the box's
    // own corner, so its right edge is 38.
    EXPECT_EQ(rect.right, 68 - 30);
    EXPECT_EQ(rect.bottom, kSize);

    // Disabling, hiding and destroying the box must each carry over to its label, which is a
    // separate window.
    table().Control_Enable(control, 0);
    EXPECT_FALSE(IsWindowEnabled(label));
    table().Control_Show(control, 0);
    EXPECT_FALSE(IsWindowVisible(label));
    table().Control_Destroy(control);
    EXPECT_FALSE(IsWindow(label));
}

TEST_F(GroupTest, ALabelWithoutNotifyProcKeepsItsPressUntilTheRelease) {
    CheckBoxDesc box = {&pictures_[0], &labels_[0]};
    HWND control = Create(kKindCheckBox, &box, kFlagEnabled, nullptr);
    ASSERT_NE(control, nullptr);
    HWND label = static_cast<CMyCheckBox*>(ControlOf(control))->label();
    SendMessageA(label, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
    EXPECT_EQ(table().CheckBox_GetCheck(control), 1);
    // The check has already changed on the press, but the capture stays until the button comes up.
    // With a notify procedure, as in the test before, it is gone after the click.
    EXPECT_EQ(GetCapture(), label);
    SendMessageA(label, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(GroupTest, ALabelWithoutSourceIsNoLabel) {
    // A zero source makes the label count as absent; the box itself must still be made.
    labels_[0].source = 0;
    CheckBoxDesc box = {&pictures_[0], &labels_[0]};
    HWND control = Create(kKindCheckBox, &box);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(static_cast<CMyCheckBox*>(ControlOf(control))->label(), nullptr);
    // SetCheck answers 1 for a change and 0 when the state was already so. It sends no
    // notification in either case, unlike a click.
    EXPECT_EQ(table().CheckBox_SetCheck(control, 1), 1);
    EXPECT_EQ(table().CheckBox_SetCheck(control, 1), 0);  // no change
    EXPECT_TRUE(notes.empty());
}

TEST_F(GroupTest, AFailedAllocationAtAnyStepLeavesNoWindowAndNoImage) {
    // A box or group with labels: every allocation of its making fails in
    // turn; what was made by then goes, and the next attempt starts clean.
    CheckBoxDesc box = {&pictures_[0], &labels_[0]};
    RadioDesc radio = {0, 3, pictures_, labels_};
    const std::pair<int, const void*> kinds[] = {{kKindCheckBox, &box}, {kKindRadioGroup, &radio}};
    // The handle of the running program, so the allocations counted are those made through the
    // test executable's own imports.
    FailingHeap heap(GetModuleHandleA(nullptr));
    const size_t windows = ThreadWindows().size();
    for (const auto& [kind, sub] : kinds) {
        // Built before the sweep so that its making is not among the allocations that fail.
        const ControlDesc desc = DescOf(kind, sub);
        HWND made = nullptr;
        SweepAllocations(
            heap, [&] { made = table().Control_Create(&desc); },
            [&](long n) {
                // The last attempt meets no refusal and yields a real control, which goes here.
                // The counts below then hold for it just as for the failed attempts.
                if (made) table().Control_Destroy(made);
                EXPECT_EQ(ThreadWindows().size(), windows) << "kind " << kind << ", allocation " << n;
                EXPECT_EQ(fakes_.Service().LiveDibs(), 0) << "kind " << kind << ", allocation " << n;
            });
    }
}

// ---- radio groups ----

TEST_F(GroupTest, ClickingAnItemMovesTheCheckAlongTheChain) {
    RadioDesc radio = {0, 3, pictures_, nullptr};
    HWND group = Create(kKindRadioGroup, &radio);
    ASSERT_NE(group, nullptr);
    std::vector<HWND> items = Items(group);
    ASSERT_EQ(items.size(), 3u);
    // The record's initial index is 0, so that item starts out checked and the other two do not.
    EXPECT_EQ(Checks(group), (std::vector<int>{1, 0, 0}));
    EXPECT_EQ(Shown(items[0]), kColours[1]);

    struct Case {
        const char* name;
        int click;
        std::vector<int> checks;
        int notified;  // -1: none
    } cases[] = {
        {"the checked item", 0, {1, 0, 0}, -1},
        {"forwards", 2, {0, 0, 1}, 2},
        {"backwards", 1, {0, 1, 0}, 1},
        {"to the start", 0, {1, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        notes.clear();
        Click(items[c.click]);
        EXPECT_EQ(Checks(group), c.checks) << c.name;
        // Clicking the item that is already checked must leave both the checks and the notes as
        // they were.
        if (c.notified < 0) {
            EXPECT_TRUE(notes.empty()) << c.name;
            continue;
        }
        // A move sends one note, not a second one for the item that loses its check. It comes from
        // the group, with the index of the new item as its value.
        ASSERT_EQ(notes.size(), 1u) << c.name;
        EXPECT_EQ(notes[0].code, kNotifySelChanged) << c.name;
        EXPECT_EQ(notes[0].value, c.notified) << c.name;
        EXPECT_EQ(notes[0].control, group) << c.name;
        EXPECT_EQ(notes[0].id, 40 + kKindRadioGroup) << c.name;
        EXPECT_EQ(table().RadioButton_GetSelection(group), c.notified) << c.name;
        EXPECT_EQ(GetCapture(), nullptr) << c.name;
    }
    EXPECT_EQ(Shown(items[0]), kColours[1]);
    EXPECT_EQ(Shown(items[2]), kColours[0]);
}

TEST_F(GroupTest, CheckedItemsThatAreHiddenOrDisabledStayChecked) {
    RadioDesc radio = {1, 3, pictures_, nullptr};
    HWND group = Create(kKindRadioGroup, &radio);
    ASSERT_NE(group, nullptr);
    std::vector<HWND> items = Items(group);
    // The value 1 is the check without kFlagEnabled, so the item is disabled but stays checked.
    table().RadioButton_SetItemState(group, 1, 1);  // checked, disabled
    EXPECT_EQ(table().RadioButton_GetItemState(group, 1), 1);
    EXPECT_FALSE(IsWindowEnabled(items[1]));
    // The selection passes over checked items that are disabled or hidden. Item 1 is the only
    // checked one and is disabled, so the answer is -10, the value for no selection.
    EXPECT_EQ(table().RadioButton_GetSelection(group), -10);
    Click(items[2]);
    // A click does not uncheck the disabled item, so two items are checked at once. Only item 2 is
    // enabled and visible, and it is the selection.
    EXPECT_EQ(Checks(group), (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(table().RadioButton_GetSelection(group), 2);

    // Now item 2 is checked but hidden and item 1 checked but disabled, so there is again nothing
    // to report as selected.
    table().RadioButton_SetItemState(group, 2, kFlagEnabled | kFlagHidden | 1);
    EXPECT_FALSE(IsWindowVisible(items[2]));
    EXPECT_EQ(table().RadioButton_GetItemState(group, 2), static_cast<int>(kFlagEnabled | kFlagHidden | 1));
    EXPECT_EQ(table().RadioButton_GetSelection(group), -10);

    // SetSelection unchecks every other item, hidden and disabled ones too.
    notes.clear();
    EXPECT_EQ(table().RadioButton_SetSelection(group, 0), 1);
    EXPECT_EQ(Checks(group), (std::vector<int>{1, 0, 0}));
    // The three items have the indexes 0 to 2; 3 and -1 lie outside and are answered with 0.
    EXPECT_EQ(table().RadioButton_SetSelection(group, 3), 0);
    EXPECT_EQ(table().RadioButton_GetItemCheck(group, 3), 0);
    EXPECT_EQ(table().RadioButton_GetItemState(group, -1), 0);
    // Selecting through the table sends no notification; only clicks do.
    EXPECT_TRUE(notes.empty());

    // The value replaces the item's whole state: leaving out kFlagHidden is what shows it again.
    table().RadioButton_SetItemState(group, 2, kFlagEnabled);
    EXPECT_TRUE(IsWindowVisible(items[2]));
    EXPECT_TRUE(IsWindowEnabled(items[2]));
}

TEST_F(GroupTest, ItemLabelsCheckTheirItemsAndTheGroupActsAsOne) {
    RadioDesc radio = {0, 3, pictures_, labels_};
    HWND group = Create(kKindRadioGroup, &radio);
    ASSERT_NE(group, nullptr);
    std::vector<HWND> items = Items(group);
    // Each item is a check box with a label of its own, so the label is reached just as for a
    // single box.
    HWND label = static_cast<CMyCheckBox*>(ControlOf(items[1]))->label();
    ASSERT_NE(label, nullptr);
    Click(label);
    EXPECT_EQ(Checks(group), (std::vector<int>{0, 1, 0}));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].value, 1);
    EXPECT_EQ(notes[0].control, group);
    Click(label);  // already checked
    EXPECT_EQ(notes.size(), 1u);

    RECT all;
    ASSERT_EQ(table().Control_GetRect(group, &all, 0), 1);
    // A group's rectangle is expected in the owner's coordinates, starting at the first picture's
    // 30, while the single box above starts at 0. The right edge is 148, where the third label
    // ends.
    EXPECT_EQ(all.left, 30);
    EXPECT_EQ(all.right, 50 + 80 + 18);  // to the last label's right edge

    // The group's handle is only its first item, so these calls must walk the chain to reach the
    // other items and their labels.
    table().Control_Enable(group, 0);
    for (HWND item : items) EXPECT_FALSE(IsWindowEnabled(item));
    EXPECT_FALSE(IsWindowEnabled(label));
    table().Control_Show(group, 0);
    for (HWND item : items) EXPECT_FALSE(IsWindowVisible(item));
    table().Control_Destroy(group);
    for (HWND item : items) EXPECT_FALSE(IsWindow(item));
    EXPECT_FALSE(IsWindow(label));
}

TEST_F(GroupTest, BadGroupsMakeNothing) {
    struct Case {
        const char* name;
        // The initial index must lie from 0 to count - 1, which no value can meet for an empty
        // group.
        int initial, count;
    } cases[] = {{"no items", 0, 0}, {"initial beyond", 3, 3}, {"negative initial", -1, 3}};
    for (const Case& c : cases) {
        RadioDesc radio = {c.initial, c.count, pictures_, nullptr};
        EXPECT_EQ(Create(kKindRadioGroup, &radio), nullptr) << c.name;
    }
    pictures_[2].source = 3;  // the last item fails: the others go too
    RadioDesc radio = {0, 3, pictures_, labels_};
    EXPECT_EQ(Create(kKindRadioGroup, &radio), nullptr);
    // The first two items and their labels were good; finding no child at all shows that they were
    // taken down again.
    EXPECT_EQ(GetWindow(owner_, GW_CHILD), nullptr);
    // A window that is no radio group gets the same -10 as a group without a selection.
    EXPECT_EQ(table().RadioButton_GetSelection(owner_), -10);
}

// ---- animation ----

struct ThreeFrames {
    // Must come first, with the extra frames right behind it: the record ends in its own frames,
    // and indexes past those run on into more.
    AnimationDesc desc;
    AnimationFrame more[2];
};

TEST_F(GroupTest, AnimationStepsOnItsTimerWithAtLeastAHundredMilliseconds) {
    struct Case {
        int intervalMs;
        std::vector<UINT> started;
    } cases[] = {{30, {100}}, {0, {}}, {250, {250}}, {100, {100}}};
    for (const Case& c : cases) {
        seams_.started.clear();
        ThreeFrames frames = {};
        frames.desc = {3, 1, c.intervalMs, pictures_[0].shape, kImageCallerDib, {}};
        AnimationFrame* frame = frames.desc.frames;
        for (int i = 0; i < 3; ++i) frame[i].image = reinterpret_cast<ImageRef>(dibs_[i]);
        HWND control = Create(kKindAnimation, &frames.desc);
        ASSERT_NE(control, nullptr) << c.intervalMs;
        std::vector<UINT> started;
        for (const auto& t : seams_.started) {
            // Other windows may start timers too, so only this control's animation timer is
            // counted.
            if (t.window == control && t.id == kAnimationTimerId) started.push_back(t.intervalMs);
        }
        EXPECT_EQ(started, c.started) << c.intervalMs;
        EXPECT_EQ(table().Animation_GetFrame(control), 1);
        EXPECT_EQ(Shown(control), kColours[1]);
        // The ticks are sent by hand, so nothing waits for real time. Starting at frame 1 of
        // three, two ticks lead to 2 and then to 0; this works even where no timer was started.
        SendMessageA(control, WM_TIMER, kAnimationTimerId, 0);
        SendMessageA(control, WM_TIMER, kAnimationTimerId, 0);
        EXPECT_EQ(table().Animation_GetFrame(control), 0);  // wrapped
        EXPECT_EQ(Shown(control), kColours[0]);
        // Frames count from 0, so 3 is one past the end and is refused.
        EXPECT_EQ(table().Animation_SetFrame(control, 3), 0);
        EXPECT_EQ(table().Animation_SetFrame(control, 2), 1);
        EXPECT_EQ(Shown(control), kColours[2]);
        seams_.stopped.clear();
        table().Control_Destroy(control);
        // As many stops as starts: one where a timer ran, none for the interval of zero.
        EXPECT_EQ(seams_.stopped.size(), c.started.size()) << c.intervalMs;
    }
    EXPECT_EQ(table().Animation_GetFrame(owner_), 0);
    EXPECT_EQ(table().Animation_SetFrame(nullptr, 0), 0);
}

TEST_F(GroupTest, BadAnimationsMakeNothing) {
    struct Case {
        const char* name;
        int count, initial, source;
    } cases[] = {{"no frames", 0, 0, kImageCallerDib},
                 {"initial beyond", 3, 3, kImageCallerDib},
                 {"unknown source", 3, 0, 3},
                 {"missing image", 3, 0, kImageCallerDib}};
    for (const Case& c : cases) {
        ThreeFrames frames = {};
        frames.desc = {c.count, c.initial, 0, pictures_[0].shape, c.source, {}};
        AnimationFrame* frame = frames.desc.frames;
        for (int i = 0; i < 3; ++i) frame[i].image = reinterpret_cast<ImageRef>(dibs_[i]);
        // Only this case loses an image, and it is the last one, so a check of the first frame
        // alone would not find it.
        if (std::string(c.name) == "missing image") frame[2].image = 0;
        EXPECT_EQ(Create(kKindAnimation, &frames.desc), nullptr) << c.name;
    }
}

// ---- static texts ----

TEST_F(GroupTest, CountLinesCountsFeedsAndAnUnfinishedLastLine) {
    struct Case {
        const char* text;
        int lines;
    } cases[] = {{"", 1}, {"a", 1}, {"a\nb", 2}, {"a\n", 1}, {"a\nb\r", 1}, {"a\nb\nc", 3}, {nullptr, 1}};
    for (const Case& c : cases) EXPECT_EQ(CTextHelper::CountLines(c.text), c.lines) << (c.text ? c.text : "NULL");
}

// Adds static texts to the fixture: Text makes one with red for enabled and blue for disabled, and
// Count tells how much of a colour it paints.
class TextTest : public GroupTest {
protected:
    HWND Text(const char* text, DWORD flags = kFlagEnabled, RECT rect = {10, 10, 110, 60}) {
        // Each call writes over the same two records, so after a second call they describe the
        // newer text only.
        text_ = {rect,
                 1,
                 reinterpret_cast<ULONG_PTR>(text),
                 DT_LEFT,
                 RGB(255, 0, 0),
                 RGB(0, 0, 255),
                 static_cast<COLORREF>(-1)};
        sub_ = {3, &text_};
        return Create(kKindStatic, &sub_, flags);
    }
    // Counts the pixels of `colour` after painting the control.
    static int Count(HWND control, COLORREF colour) {
        RECT client;
        GetClientRect(control, &client);
        // White is neither of the text colours, so every pixel counted comes from the text.
        MemoryCanvas canvas(client.right, client.bottom, RGB(255, 255, 255));
        SendMessageA(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.dc()), PRF_CLIENT);
        int count = 0;
        for (int y = 0; y < client.bottom; ++y) {
            // Only exact matches add to the count; pixels blended at the edges of smoothed letters
            // do not.
            for (int x = 0; x < client.right; ++x) count += canvas.Pixel(x, y) == colour;
        }
        return count;
    }
    TextDesc text_ = {};
    StaticDesc sub_ = {};
};

TEST_F(TextTest, TextIsDrawnInItsColourByEnabledState) {
    HWND control = Text("Wg");
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(ControlRecordOf(control)->classId, kClassText);
    RECT client;
    GetClientRect(control, &client);
    EXPECT_EQ(client.right, 100);
    EXPECT_EQ(client.bottom, 50);
    EXPECT_GT(Count(control, RGB(255, 0, 0)), 0);
    table().Control_Enable(control, 0);
    // Disabling must swap the colours completely: no red may remain, and blue takes its place.
    EXPECT_EQ(Count(control, RGB(255, 0, 0)), 0);
    EXPECT_GT(Count(control, RGB(0, 0, 255)), 0);
}

TEST_F(TextTest, LayoutCentresBelowTheBaseUnitsUnlessKeptAtTheTop) {
    HWND centred = Text("abc", kFlagEnabled | kFlagTextWordBreak, {0, 0, 200, 80});
    HWND top = Text("abc", kFlagEnabled | kFlagTextWordBreak | kFlagTextKeepTop, {0, 0, 200, 80});
    ASSERT_NE(centred, nullptr);
    ASSERT_NE(top, nullptr);
    const RECT& c = static_cast<CMyText*>(ControlOf(centred))->drawRect();
    const RECT& t = static_cast<CMyText*>(ControlOf(top))->drawRect();
    // Kept at the top, the rectangle is as narrow as the measured text. Centred, it keeps the full
    // width of 200 and moves down instead. The height is the same in both, so only the placing
    // differs.
    EXPECT_EQ(t.top, 0);
    EXPECT_LT(t.right, 200);  // the measured width
    EXPECT_GT(c.top, 0);
    EXPECT_EQ(c.right, 200);
    EXPECT_EQ(c.bottom - c.top, t.bottom - t.top);
    EXPECT_LE(c.bottom, 80);
}

TEST_F(TextTest, ShrinkToFitGoesDownInStepsOfTwoAndStopsAtFive) {
    HWND control = Text("x", kFlagEnabled, {0, 0, 40, 12});
    ASSERT_NE(control, nullptr);
    RECT rect = {0, 0, 40, 12};
    LOGFONTA gui = {};
    // The fitting starts from the height of this stock font, so the expected heights are worked
    // out from it and not written as fixed numbers.
    GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof gui, &gui);
    struct Case {
        const char* text;
        bool wraps;
        bool shrinks;
    } cases[] = {
        {"Hi", false, false},
        {"one two three four five six seven eight nine ten eleven twelve", true, true},
    };
    for (const Case& c : cases) {
        // Goes in asking for shrinking and comes back with the word-break flag added when the text
        // has to wrap, so each case needs a fresh value.
        DWORD flags = kFlagTextShrinkToFit;
        HFONT font = CTextHelper::CreateFitFont(control, 1, &flags, c.text, rect);
        ASSERT_NE(font, nullptr);
        LOGFONTA made = {};
        GetObjectA(font, sizeof made, &made);
        DeleteObject(font);
        EXPECT_EQ((flags & kFlagTextWordBreak) != 0, c.wraps) << c.text;
        // A negative lfHeight gives the character height without the internal leading; turning the
        // sign makes it comparable.
        int height = -made.lfHeight;
        if (c.shrinks) {
            // The steps end at the first height not above the minimum, so the result lies less
            // than 2 below it. With a minimum of 5, a start of 12 goes 10, 8, 6, 4 and a start of
            // 11 ends at 5. Either way it differs from the start by an even number.
            EXPECT_LE(height, CTextHelper::kMinFitHeight) << c.text;
            EXPECT_GT(height, CTextHelper::kMinFitHeight - 2) << c.text;
            EXPECT_EQ((std::abs(gui.lfHeight) - height) % 2, 0) << c.text;
        } else {
            // A text that fits at once keeps the starting height and does not wrap.
            EXPECT_EQ(height, std::abs(gui.lfHeight)) << c.text;
        }
    }
    // Without shrinking: the line height less 4.
    DWORD plain = 0;
    HFONT font = CTextHelper::CreateFitFont(control, 1, &plain, "x", rect);
    LOGFONTA made = {};
    GetObjectA(font, sizeof made, &made);
    DeleteObject(font);
    // One line in a rectangle 12 high leaves a line height of 12 and so a font height of 8.
    EXPECT_EQ(-made.lfHeight, 12 - 4);
}

// The font is fitted when the text is laid out; painting draws with it and
// makes none. A new text gets a new font and frees the old one; the last one
// goes with the control.
TEST_F(TextTest, PaintsDrawWithTheFontTheLayoutMade) {
    HWND control = Text("Wg");
    ASSERT_NE(control, nullptr);
    auto* text = static_cast<CMyText*>(ControlOf(control));
    ASSERT_FALSE(seams_.fonts.empty());
    // The test's font seam keeps a list of the fonts made through it, so an unchanged length
    // proves that nothing was created in between.
    const size_t made = seams_.fonts.size();
    const HFONT laidOut = text->font();
    EXPECT_EQ(laidOut, seams_.fonts.back());
    for (int i = 0; i < 3; ++i) {
        // Paints along two routes, through WM_PRINTCLIENT in Count and through a real window
        // repaint, as either could make a font of its own.
        EXPECT_GT(Count(control, RGB(255, 0, 0)), 0);
        RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
    EXPECT_EQ(seams_.fonts.size(), made);
    EXPECT_EQ(text->font(), laidOut);
    EXPECT_EQ(GetObjectType(laidOut), static_cast<DWORD>(OBJ_FONT));

    EXPECT_EQ(table().Text_SetText(control, "a longer text"), 1);
    EXPECT_EQ(seams_.fonts.size(), made + 1);
    EXPECT_EQ(text->font(), seams_.fonts.back());
    // Windows answers 0 for a handle that is no longer a GDI object, which shows that the old font
    // was deleted.
    EXPECT_EQ(GetObjectType(laidOut), 0u);
    EXPECT_GT(Count(control, RGB(255, 0, 0)), 0);
    EXPECT_EQ(seams_.fonts.size(), made + 1);

    const HFONT last = text->font();
    table().Control_Destroy(control);
    EXPECT_EQ(GetObjectType(last), 0u);
}

// Throws as an allocation that fails would.
class ThrowingFonts : public Fonts {
public:
    HFONT Create(const LOGFONTA&) override { throw std::bad_alloc(); }
};

TEST_F(TextTest, AnEntryThatRunsOutOfMemoryAnswersItsFailureAndKeepsTheControl) {
    HWND control = Text("Wg");
    ASSERT_NE(control, nullptr);
    auto* text = static_cast<CMyText*>(ControlOf(control));
    const HFONT laidOut = text->font();
    ThrowingFonts throwing;
    // A copy of the test's own seams with only the font maker swapped, so everything else goes on
    // working as before.
    Seams seams = seams_.seams();
    seams.fonts = &throwing;
    SetSeams(seams);

    // The exception must stop inside the table entry and turn into the answer 0.
    EXPECT_EQ(table().Text_SetText(control, "a longer text"), 0);

    // Taken back before the test ends, because throwing is a local object. The check above is an
    // EXPECT, so this line is reached even when it fails.
    SetSeams(seams_.seams());
    // The font in use is neither freed nor lost.
    EXPECT_EQ(text->font(), laidOut);
    EXPECT_EQ(GetObjectType(laidOut), static_cast<DWORD>(OBJ_FONT));
    // A later call must succeed, which shows that the failed one left the control usable.
    EXPECT_EQ(table().Text_SetText(control, "again"), 1);
    EXPECT_GT(Count(control, RGB(255, 0, 0)), 0);
}

TEST_F(TextTest, SetTextWithTheSameTextRepaintsNothing) {
    HWND control = Text("same");
    ASSERT_NE(control, nullptr);
    // Making the control leaves areas to repaint in both windows. They are cleared first so that
    // anything found later comes from SetText.
    ValidateRect(owner_, nullptr);
    ValidateRect(control, nullptr);
    // The answer is 1 even though nothing changes: it reports success, not a change.
    EXPECT_EQ(table().Text_SetText(control, "same"), 1);
    EXPECT_FALSE(GetUpdateRect(control, nullptr, FALSE));
    EXPECT_FALSE(GetUpdateRect(owner_, nullptr, FALSE));
    EXPECT_EQ(table().Text_SetText(control, "a longer text\nin two lines"), 1);
    EXPECT_TRUE(GetUpdateRect(control, nullptr, FALSE));
    EXPECT_STREQ(static_cast<CMyText*>(ControlOf(control))->text(), "a longer text\nin two lines");
    EXPECT_EQ(table().Text_SetText(control, "x"), 1);
    EXPECT_STREQ(static_cast<CMyText*>(ControlOf(control))->text(), "x");
    // A null text is refused, and so is a window that is not a text control.
    EXPECT_EQ(table().Text_SetText(control, nullptr), 0);
    EXPECT_EQ(table().Text_SetText(owner_, "x"), 0);
}

TEST_F(TextTest, MissingStringsFailAndDraggingTextsDragTheWindow) {
    // The text is to come from the string resource with this id. None is found, so the control
    // must not be made.
    text_ = {{0, 0, 50, 20}, kTextSourceStringId, 0x7FFF, DT_LEFT, 0, 0, 0};
    sub_ = {3, &text_};
    EXPECT_EQ(Create(kKindStatic, &sub_), nullptr);
    HWND plain = Text("plain");
    HWND dragging = Text("drag", kFlagEnabled | kFlagTextDragsWindow);
    // Activating the skinned window starts a drag of its own: only the
    // drags of the presses count here.
    SetFocus(plain);
    seams_.drags.clear();
    SendMessageA(plain, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    EXPECT_TRUE(seams_.drags.empty());
    SendMessageA(dragging, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    ASSERT_EQ(seams_.drags.size(), 1u);
    // The press lands on the text, but the window to be dragged is its owner, and the point is
    // handed over in screen coordinates.
    EXPECT_EQ(seams_.drags[0].window, owner_);
    POINT at = {3, 3};
    ClientToScreen(dragging, &at);
    EXPECT_EQ(seams_.drags[0].point.x, at.x);
    EXPECT_EQ(seams_.drags[0].point.y, at.y);
}

// ---- per-state tooltips ----

TEST_F(GroupTest, CycleButtonTooltipsFollowTheState) {
    struct {
        CycleDesc desc;
        // Follows the record directly, so that states 1 and 2 of the array at its end have room
        // here.
        CycleState more[2];
    } cycle = {};
    cycle.desc = {3, 0, pictures_[0].shape, {}};
    CycleState* states = cycle.desc.states;
    for (int s = 0; s < 3; ++s) {
        states[s].source = kImageCallerDib;
        states[s].images[0] = reinterpret_cast<ImageRef>(dibs_[s]);
    }
    char first[] = "first";
    TooltipDesc tips[3] = {{kTooltipText, reinterpret_cast<ULONG_PTR>(first)},
                           {0, 0},
                           {kTooltipText, reinterpret_cast<ULONG_PTR>("third")}};
    const TooltipDesc* array[3] = {&tips[0], &tips[1], &tips[2]};
    HWND control = Create(kKindCycleButton, &cycle.desc, kFlagEnabled, Record, array);
    ASSERT_NE(control, nullptr);
    first[0] = 'F';  // the states keep copies
    ControlWindowRecord* record = ControlRecordOf(control);
    // Reads the record afresh on each call, since the control changes its tooltip fields with its
    // state.
    auto tip = [&] {
        return record->tooltipKind == kTooltipText ? std::string(reinterpret_cast<char*>(record->tooltipValue))
                                                   : std::string("(none)");
    };
    HWND tooltips = TopLevelRecordOf(owner_)->tooltipWindow;
    ASSERT_NE(tooltips, nullptr);
    // The control is registered as one tool, however many states it has; only the text behind it
    // changes.
    EXPECT_EQ(SendMessageA(tooltips, TTM_GETTOOLCOUNT, 0, 0), 1);
    EXPECT_EQ(tip(), "first");
    // A click moves on to state 1, which has no tooltip; the table call then goes straight to
    // state 2.
    Click(control);
    EXPECT_EQ(tip(), "(none)");
    EXPECT_EQ(table().CycleButton_SetState(control, 2), 1);
    EXPECT_EQ(tip(), "third");
    table().Control_Destroy(control);
    // Destroying the control must also take its tool out of the owner's tooltip window.
    EXPECT_EQ(SendMessageA(tooltips, TTM_GETTOOLCOUNT, 0, 0), 0);
}

}  // namespace
}  // namespace bracken::testing

namespace bracken::testing {
namespace {

TEST_F(GroupTest, EntriesFailOnNullAndOnControlsOfAnotherKind) {
    FrameDesc frame = {{0, 0, 10, 10}, kFrameRaised, 0, 0, 0, 0, 0};
    // This static control holds a frame and not a text, so even Text_SetText has to turn it down.
    StaticDesc sub = {9, &frame};
    HWND other = Create(kKindStatic, &sub);
    ASSERT_NE(other, nullptr);
    IntRange ints = {10, 5, 0};
    FloatRange floats = {0, 1, 2};
    char buffer[8] = "x";
    // Three ways to be wrong: no window at all, a control of another kind, and a window that is
    // not a control.
    for (HWND control : {HWND{nullptr}, other, owner_}) {
        const ControlEntryTable& t = table();
        // These entries have no answer to check; the test only asks that they return without harm.
        t.Button_SetState(control, 1);
        t.RadioButton_SetItemState(control, 0, 1);
        t.EditBox_SetTextLimit(control, 3);
        t.EditBox_SetIntRange(control, &ints);
        t.EditBox_SetFloatRange(control, &floats, 2);
        t.EditBox_SetFocus(control);
        t.MovingObj_SetRange(control, &ints, 1);
        // Gathered in one list so that a single comparison covers every entry and a failure shows
        // the whole row of answers.
        std::vector<LONG_PTR> answers = {
            t.Button_GetState(control),
            t.CheckBox_GetCheck(control),
            t.CheckBox_SetCheck(control, 1),
            t.RadioButton_GetSelection(control),
            t.RadioButton_GetItemCheck(control, 0),
            t.RadioButton_SetSelection(control, 0),
            t.RadioButton_GetItemState(control, 0),
            t.EditBox_GetTextLimit(control),
            reinterpret_cast<LONG_PTR>(t.EditBox_GetIntRange(control)),
            reinterpret_cast<LONG_PTR>(t.EditBox_GetFloatRange(control)),
            t.EditBox_GetText(control, buffer, sizeof buffer),
            t.EditBox_GetInt(control),
            static_cast<LONG_PTR>(t.EditBox_GetFloat(control)),
            t.EditBox_SetText(control, "12"),
            t.EditBox_SetInt(control, 1),
            t.EditBox_SetFloat(control, 1.0f),
            t.Text_SetText(control, "x"),
            t.Animation_GetFrame(control),
            t.Animation_SetFrame(control, 0),
            t.CycleButton_GetState(control),
            t.CycleButton_SetState(control, 0),
            t.CycleButton_SetItemValue(control, 0, 1),
            t.CycleButton_GetItemValue(control, 0),
        };
        std::vector<LONG_PTR> expected(answers.size(), 0);
        // Index 3 is RadioButton_GetSelection, which answers -10 because 0 would be a real item.
        // An entry added to the list before it moves this index.
        expected[3] = -10;
        EXPECT_EQ(answers, expected);
        // EditBox_GetText must leave the caller's buffer alone when it fails.
        EXPECT_STREQ(buffer, "x");
    }
}

}  // namespace
}  // namespace bracken::testing

namespace bracken::testing {
namespace {

TEST_F(GroupTest, ItemsWithACursorWordAnswerTheCursorQueryThemselves) {
    RadioDesc radio = {0, 3, pictures_, nullptr};
    // The comparison group: its owner was made without setting a cursor word for radio items.
    HWND plain = Create(kKindRadioGroup, &radio);
    ASSERT_NE(plain, nullptr);
    WindowDesc desc = Desc(1024, 768);
    desc.backgroundSource = kImageResource;
    desc.background = fakes::FakeResourceId(8, 6, 9);
    // The word belongs to the window and is chosen by the class of control, so it covers every
    // item of a group made on that window.
    desc.classCursorWords[2] = 1;  // radio items
    HWND window = Track(table().Window_CreateSkinned(&desc));
    ASSERT_NE(window, nullptr);
    ControlDesc control = {};
    control.owner = window;
    control.flags = kFlagEnabled;
    control.kind = kKindRadioGroup;
    control.sub = &radio;
    // Made through the table because Create would put it on owner_, which has no such word.
    HWND own = table().Control_Create(&control);
    ASSERT_NE(own, nullptr);
    // Answered: the window procedure skips the default and the host's shape stays.
    for (HWND item : Items(own)) EXPECT_EQ(ControlOf(item)->OnSetCursor(), 1);
    // An answer of 0 leaves the cursor to the default handling.
    for (HWND item : Items(plain)) EXPECT_EQ(ControlOf(item)->OnSetCursor(), 0);
}

}  // namespace
}  // namespace bracken::testing
