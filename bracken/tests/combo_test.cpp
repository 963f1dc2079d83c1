// Combo boxes and spins: the drop-down list opened by a click or the drop
// button, a choice noted once, the current item kept on its item through
// insertions and deletions, texts; spin steps with the NotifyProc's answer
// applied and refused values changing nothing.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "controls/combo_box.h"
#include "controls/list_box.h"
#include "controls/spin.h"
#include "core/library.h"
#include "core/records.h"
#include "tests/failing_heap.h"
#include "tests/testing.h"

namespace bracken::testing {
namespace {

// Record appends a copy of each notification here, so a test can read it after the call has
// returned. SetUp empties it; within one test the notes add up.
std::vector<NotifyRecord> notes;
// -1000 stands for "not set", so a test cannot make Record answer that number.
int answerOverride = -1000;  // when set, the NotifyProc answers this
int WINAPI Record(NotifyRecord* record) {
    notes.push_back(*record);
    // Without an override the proposed value is handed straight back, which a spin takes as
    // consent.
    return answerOverride != -1000 ? answerOverride : static_cast<int>(record->value);
}

class ComboTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        notes.clear();
        answerOverride = -1000;
        WindowDesc desc = Desc(1024, 768);
        desc.backgroundSource = kImageResource;
        desc.background = fakes::FakeResourceId(8, 6, 9);
        owner_ = Track(table().Window_CreateSkinned(&desc));
        ASSERT_NE(owner_, nullptr);
    }
    void TearDown() override {
        // dibs_ keeps the handle from each Picture call, because button_ and the other records are
        // overwritten when a helper runs again and would lose the earlier ones.
        for (HGLOBAL dib : dibs_) GlobalFree(dib);
        CoreTest::TearDown();
    }
    // Describes a rectangular picture over `rect` with a one-colour DIB of the same size. The
    // fixture owns the DIB and frees it in TearDown.
    PictureDesc Picture(RECT rect, COLORREF colour) {
        PictureDesc p = {};
        p.shape.kind = kShapeRect;
        p.shape.rect = rect;
        p.source = kImageCallerDib;
        dibs_.push_back(MakeDib(rect.right - rect.left, rect.bottom - rect.top, colour));
        p.images[0] = reinterpret_cast<ImageRef>(dibs_.back());
        return p;
    }
    // Creates a combo from the member records, which link to each other by address. Each call
    // refills them, so they always describe the combo made last. A null `layout` leaves the list
    // without a bar description. The caller destroys the result, usually through Track.
    HWND Combo(bool editable, const ListScrollLayout* layout = nullptr) {
        edit_ = {};
        edit_.rect = {20, 20, 120, 40};
        edit_.mode = kEditInteger;  // the combo makes its copy a text box
        // Together with the integer mode this gives the click test values to compare afterwards,
        // to show that the caller's record was not written to.
        edit_.limit = 5;
        button_ = Picture({120, 20, 136, 40}, RGB(0, 0, 200));
        list_ = {};
        list_.background = {{20, 40, 136, 140}, kFrameRaised, 0, RGB(255, 255, 255), RGB(0, 0, 0), 0,
                            RGB(220, 220, 220)};
        list_.highlight = RGB(0, 0, 128);
        list_.focusHighlight = RGB(0, 0, 255);
        list_.scrollBar = layout;
        combo_ = {editable, &edit_, &button_, &list_};
        ControlDesc desc = {};
        desc.id = 4;
        desc.owner = owner_;
        desc.flags = kFlagEnabled;
        desc.tooltips = tips_;
        desc.kind = kKindComboBox;
        desc.notify = Record;
        desc.sub = &combo_;
        return table().Control_Create(&desc);
    }
    // A drop-down list's own bar, two rows a page.
    const ListScrollLayout* BarLayout() {
        track_ = Picture({0, 0, 16, 50}, RGB(1, 1, 1));
        thumb_ = Picture({0, 0, 16, 8}, RGB(2, 2, 2));
        down_ = Picture({0, 0, 16, 16}, RGB(3, 3, 3));
        up_ = Picture({0, 0, 16, 16}, RGB(4, 4, 4));
        barLayout_ = {};
        barLayout_.pageSize = 2;
        barLayout_.track = &track_;
        barLayout_.thumb = &thumb_;
        barLayout_.down = &down_;
        barLayout_.up = &up_;
        return &barLayout_;
    }
    // Dispatches what is waiting in the thread's queue and returns without blocking. The tests run
    // no message loop, so posted messages would otherwise never arrive.
    static void Pump() {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
    // Gives null when the window's control is not a combo box; the callers use the result
    // unchecked, so pass only combos.
    static CMyComboBox* Object(HWND combo) { return dynamic_cast<CMyComboBox*>(ControlOf(combo)); }
    // Index -1 reads the combo's current text, any other index that item's text. The buffer starts
    // zeroed, so a call that writes nothing yields an empty string.
    std::string Text(HWND combo, int index = -1) {
        char buffer[300] = {};
        table().ComboBox_GetText(combo, index, buffer);
        return buffer;
    }
    // Clicks row `row` of the open drop-down list.
    void ChooseRow(HWND combo, int row) {
        // The list must already be open. `row` counts from the first visible row, so it equals the
        // item index only while the list is not scrolled.
        HWND list = Object(combo)->listWindow();
        auto* object = dynamic_cast<CMyListBox*>(ControlOf(list));
        // Takes 4 + row * height as the row's top and goes 2 pixels into it: with a height of 16,
        // row 1 is clicked at y = 22.
        LPARAM at = MAKELPARAM(10, 4 + row * object->rowHeight() + 2);
        SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageA(list, WM_LBUTTONUP, 0, at);
        // The closing of the list is checked right after this helper, so anything posted by the
        // click has to be handled first.
        Pump();
    }

    HWND owner_ = nullptr;
    std::vector<HGLOBAL> dibs_;
    EditDesc edit_ = {};
    PictureDesc button_ = {};
    ListDesc list_ = {};
    ComboDesc combo_ = {};
    PictureDesc track_ = {}, thumb_ = {}, down_ = {}, up_ = {};
    ListScrollLayout barLayout_ = {};
    // Combo and Spin read this while creating, so set it before calling them.
    const TooltipDesc* const* tips_ = nullptr;  // the next control's tooltip array
};

TEST_F(ComboTest, AClickOpensTheListAndAChoiceIsNotedOnce) {
    HWND combo = Track(Combo(false));
    ASSERT_NE(combo, nullptr);
    CMyComboBox* object = Object(combo);
    SendMessageA(combo, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_FALSE(object->open());  // an empty list does not open
    // Added out of order on purpose: the list sorts them to a, b, c, so row 1 is "b" and not the
    // second string added.
    for (const char* text : {"b", "a", "c"}) table().ComboBox_AddString(combo, text);
    SendMessageA(combo, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    ASSERT_TRUE(object->open());
    EXPECT_EQ(ControlRecordOf(object->listWindow())->classId, kClassDropDownList);
    EXPECT_TRUE(IsWindowVisible(object->listWindow()));
    ChooseRow(combo, 1);
    // Stops the test here when nothing was noted, since notes[0] below would read past an empty
    // vector.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].code, kNotifySelChanged);
    EXPECT_EQ(notes[0].value, 1);
    EXPECT_EQ(notes[0].control, combo);
    EXPECT_EQ(notes[0].id, 4);
    EXPECT_FALSE(object->open());  // the list asked to be closed
    EXPECT_EQ(table().ComboBox_GetCurSel(combo), 1);
    EXPECT_EQ(Text(combo), "b");
    EXPECT_EQ(table().ComboBox_GetTextLength(combo, 0), 1);
    // The drop button opens it too; the current item chosen again notes nothing.
    SendMessageA(object->buttonWindow(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    SendMessageA(object->buttonWindow(), WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    ASSERT_TRUE(object->open());
    ChooseRow(combo, 1);
    // Still the one note from the first choice, as the vector was not cleared in between.
    EXPECT_EQ(notes.size(), 1u);
    // The host's edit record is as it was given.
    EXPECT_EQ(edit_.mode, kEditInteger);
    EXPECT_EQ(edit_.limit, 5);
}

// The current item is "d" throughout. The list goes from b d to a b d (current 2), b d (1), b d e
// (1), b d (1), and finally b, where deleting "d" itself leaves no current item.
TEST_F(ComboTest, TheCurrentItemStaysOnItsItem) {
    HWND combo = Track(Combo(false));
    ASSERT_NE(combo, nullptr);
    for (const char* text : {"b", "d"}) table().ComboBox_AddString(combo, text);
    EXPECT_EQ(table().ComboBox_SetCurSel(combo, 1), 1);  // "d"
    // One insertion or deletion and the current index expected after it. -2 can mark a deletion
    // because -1 is already a real insert position, the one used for "e".
    struct Step {
        int insertAt;  // -2: delete `index` instead
        int index;
        int current;
    } steps[] = {{0, 0, 2}, {-2, 0, 1}, {-1, 0, 1}, {-2, 2, 1}, {-2, 1, -1}};
    // Runs parallel to steps by index; the empty entries belong to deletions and are not used.
    const char* texts[] = {"a", "", "e", "", ""};
    int i = 0;
    for (const Step& s : steps) {
        if (s.insertAt == -2) {
            EXPECT_EQ(table().ComboBox_DeleteString(combo, s.index), 1) << i;
        } else {
            EXPECT_GE(table().ComboBox_InsertString(combo, texts[i], s.insertAt), 0) << i;
        }
        EXPECT_EQ(table().ComboBox_GetCurSel(combo), s.current) << i;
        if (s.current >= 0) {
            EXPECT_EQ(Text(combo), "d") << i;
        }
        ++i;
    }
    // "b" is still in the list, but with no current item the text is empty.
    EXPECT_EQ(Text(combo), "");
    // One item is left, so 5 and 9 both lie outside the list: the deletion reports 0, the
    // insertion -1.
    EXPECT_EQ(table().ComboBox_DeleteString(combo, 5), 0);
    EXPECT_EQ(table().ComboBox_InsertString(combo, "x", 9), -1);
}

TEST_F(ComboTest, TextsSearchAndData) {
    HWND combo = Track(Combo(false));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(table().ComboBox_FindStringExact(combo, 0, "a"), -1);
    for (const char* text : {"apple", "Banana", "cherry"}) table().ComboBox_AddString(combo, text);
    EXPECT_EQ(table().ComboBox_GetCount(combo), 3);
    // The order is Banana, apple, cherry, as capitals sort before small letters, while the search
    // ignores case. The match at 0 lies before the start index 2, so the search has to go on from
    // the beginning after the end.
    EXPECT_EQ(table().ComboBox_FindStringExact(combo, 2, "BANANA"), 0);  // sorted with case: Banana first
    EXPECT_EQ(table().ComboBox_SelectString(combo, 0, "CHERRY"), 2);
    EXPECT_EQ(Text(combo), "CHERRY");  // the given text
    EXPECT_EQ(Text(combo, 1), "apple");
    // "Banana" and its zero take 7 of the 8 bytes, leaving the last one to reveal a write too far.
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(table().ComboBox_GetText(combo, 0, buffer), 6);
    EXPECT_STREQ(buffer, "Banana");
    EXPECT_EQ(buffer[7], 'x');  // nothing beyond the zero
    // With three items, index 3 is the first invalid one.
    EXPECT_EQ(table().ComboBox_GetText(combo, 3, buffer), 0);
    EXPECT_EQ(table().ComboBox_SetItemData(combo, 2, 99), 1);
    EXPECT_EQ(table().ComboBox_GetItemData(combo, 2), 99);
    EXPECT_EQ(table().ComboBox_SetItemData(combo, 3, 1), 0);
    // -1 is a valid argument that clears the selection and the text, whereas 3 below is refused.
    EXPECT_EQ(table().ComboBox_SetCurSel(combo, -1), 1);
    EXPECT_EQ(Text(combo), "");
    EXPECT_EQ(table().ComboBox_SetCurSel(combo, 3), 0);
    // Index -1 deletes all items at once.
    EXPECT_EQ(table().ComboBox_DeleteString(combo, -1), 1);
    EXPECT_EQ(table().ComboBox_GetCount(combo), 0);
    // Changes made by the host through the table are not notified back to it.
    EXPECT_TRUE(notes.empty());
    // A null handle and a window that is no combo box must both give the failure result.
    for (HWND other : {HWND(nullptr), owner_}) {
        EXPECT_EQ(table().ComboBox_AddString(other, "a"), -1);
        EXPECT_EQ(table().ComboBox_GetCurSel(other), -1);
        EXPECT_EQ(table().ComboBox_GetText(other, -1, buffer), 0);
    }
}

TEST_F(ComboTest, TypingInAnEditableComboFollowsTheItems) {
    HWND combo = Track(Combo(true));
    ASSERT_NE(combo, nullptr);
    for (const char* text : {"ab", "b"}) table().ComboBox_AddString(combo, text);
    SetFocus(combo);
    // The text "b" matches item 1. The "x" that follows makes it "bx", which matches no item, so
    // the selection is dropped while the typed text stays.
    SendMessageA(combo, WM_CHAR, 'b', 0);
    EXPECT_EQ(table().ComboBox_GetCurSel(combo), 1);
    SendMessageA(combo, WM_CHAR, 'x', 0);
    EXPECT_EQ(table().ComboBox_GetCurSel(combo), -1);
    EXPECT_EQ(Text(combo), "bx");
    EXPECT_TRUE(notes.empty());  // the edit part notes nothing to the host
}

TEST_F(ComboTest, ALongDropDownListHasItsOwnBar) {
    const ListScrollLayout* layout = BarLayout();
    HWND combo = Track(Combo(false, layout));
    ASSERT_NE(combo, nullptr);
    for (int i = 0; i < 30; ++i) {
        char text[8];
        // Two digits keep the sorted order equal to the numeric one; with plain %d "10" would sort
        // before "2" and index 25 would not be item 25.
        wsprintfA(text, "%02d", i);
        table().ComboBox_AddString(combo, text);
    }
    table().ComboBox_SetCurSel(combo, 25);
    CMyComboBox* object = Object(combo);
    for (int round = 0; round < 2; ++round) {  // the prepared pictures serve every opening
        SendMessageA(combo, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        ASSERT_TRUE(object->open());
        auto* list = dynamic_cast<CMyListBox*>(ControlOf(object->listWindow()));
        ASSERT_NE(list, nullptr);
        HWND bar = list->barWindow();
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(ControlRecordOf(bar)->classId, kClassDropDownList);
        EXPECT_TRUE(IsWindowVisible(bar));
        // The current item shows with a full page below it where the items allow.
        EXPECT_EQ(list->topRow(), std::min(25, 30 - list->visibleRows()));
        EXPECT_EQ(table().ScrollBar_GetPos(bar), list->topRow());
        // A click on the combo while the list is open closes it again.
        SendMessageA(combo, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        EXPECT_FALSE(object->open());
    }
    // The host's layout pictures are as given.
    EXPECT_EQ(track_.shape.rect.bottom, 50);
    EXPECT_EQ(track_.source, kImageCallerDib);
}

TEST_F(ComboTest, AFailedAllocationAtAnyStepOfOpeningTheListLeavesNoWindowAndNoImage) {
    const ListScrollLayout* layout = BarLayout();
    FailingHeap heap(GetModuleHandleA(nullptr));
    // Counted with the owner present but before any combo exists, so each round has to come back
    // to exactly this number.
    const size_t windows = ThreadWindows().size();
    HWND combo = nullptr;
    SweepAllocations(
        heap, [&] { SendMessageA(combo, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5)); },
        [&](long n) {
            // The opening may have succeeded in spite of the failed allocation; a second click
            // then closes the list before the combo is destroyed.
            if (Object(combo)->open()) SendMessageA(combo, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
            table().Control_Destroy(combo);
            EXPECT_EQ(ThreadWindows().size(), windows) << "allocation " << n;
            EXPECT_EQ(fakes_.Service().LiveDibs(), 0) << "allocation " << n;
        },
        [&] {
            // Each round needs a fresh combo, because the check above destroys it. That is also
            // why it is not given to Track.
            combo = Combo(false, layout);
            ASSERT_NE(combo, nullptr);
            for (const char* text : {"a", "b", "c", "d", "e", "f"}) table().ComboBox_AddString(combo, text);
        });
}

// ---- spin ----

TEST_F(ComboTest, PartsTakeTheirTooltipsByIndexWithoutOneOfItsOwn) {
    // No tip of its own (element 0 NULL): the drop button still shows
    // element 1, and the drop-down list elements 2 to 6.
    Tips tips({nullptr, "drop", "list", "list bar", "t4", "t5", "t6"});
    tips_ = tips.data();
    HWND combo = Track(Combo(false));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(TipText(combo), "");
    EXPECT_EQ(TipText(Object(combo)->buttonWindow()), "drop");
    // The list needs an item, since an empty one does not open.
    table().ComboBox_AddString(combo, "a");
    SendMessageA(combo, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    ASSERT_TRUE(Object(combo)->open());
    EXPECT_EQ(TipText(Object(combo)->listWindow()), "list");
}

// Reuses the owner, the notes and the picture helper of ComboTest. Its own up_ and down_ hide the
// base members of the same name, which BarLayout goes on using.
class SpinTest : public ComboTest {
protected:
    HWND Spin(int min, int max, int value, int step) {
        edit_ = {};
        edit_.rect = {40, 100, 100, 120};
        edit_.mode = kEditInteger;
        // The record's order is max, value, min, the reverse of the parameters: Spin(0, 5, 4, 2)
        // stores {5, 4, 0}.
        edit_.intRange = {max, value, min};
        up_ = Picture({100, 100, 116, 110}, RGB(0, 100, 0));
        down_ = Picture({100, 110, 116, 120}, RGB(100, 0, 0));
        spin_ = {&up_, &down_, step, &edit_};
        ControlDesc desc = {};
        desc.id = 11;
        desc.owner = owner_;
        desc.flags = kFlagEnabled;
        desc.tooltips = tips_;
        desc.kind = kKindSpin;
        desc.notify = Record;
        desc.sub = &spin_;
        return table().Control_Create(&desc);
    }
    // The point (3, 3) is in the arrow's own client area and falls inside its 16 by 10 picture.
    static void Click(HWND arrow) {
        SendMessageA(arrow, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
        SendMessageA(arrow, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    }
    static bool Usable(HWND arrow) { return (ControlOf(arrow)->flags() & kFlagEnabled) != 0; }
    PictureDesc up_ = {}, down_ = {};
    SpinDesc spin_ = {};
};

TEST_F(SpinTest, ArrowAndEditTakeTheirTooltipsByIndexWithoutOneOfItsOwn) {
    // Element 0 is for the spin itself, 1 for the down arrow and 2 for the edit part.
    Tips tips({nullptr, "down", "edit"});
    tips_ = tips.data();
    HWND spin = Track(Spin(0, 5, 4, 2));
    ASSERT_NE(spin, nullptr);
    auto* object = dynamic_cast<CMySpin*>(ControlOf(spin));
    EXPECT_EQ(TipText(spin), "");
    EXPECT_EQ(TipText(object->downWindow()), "down");
    EXPECT_EQ(TipText(object->editWindow()), "edit");
}

TEST_F(SpinTest, ArrowsStepByTheAnswerOfTheNotifyProc) {
    HWND spin = Track(Spin(0, 5, 4, 2));
    ASSERT_NE(spin, nullptr);
    auto* object = dynamic_cast<CMySpin*>(ControlOf(spin));
    answerOverride = 4;  // the host keeps 4
    // The spin's own window is its up arrow, so this steps forward. 4 + 2 would be 6, the host is
    // offered 5, and its answer 4 is what the spin keeps.
    Click(spin);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].code, kNotifyLineForward);
    EXPECT_EQ(notes[0].value, 5);  // limited to the max
    EXPECT_EQ(notes[0].control, spin);
    EXPECT_EQ(table().Spin_GetValue(spin), 4);
    answerOverride = -1000;
    Click(spin);
    EXPECT_EQ(table().Spin_GetValue(spin), 5);
    EXPECT_FALSE(Usable(spin));  // greyed at the max
    EXPECT_TRUE(Usable(object->downWindow()));
    // 5 - 2 gives 3, and Record agrees.
    Click(object->downWindow());
    EXPECT_EQ(notes.back().code, kNotifyLineBack);
    EXPECT_EQ(table().Spin_GetValue(spin), 3);
    // The step down from 3 is answered with 9, above the maximum of 5, so the answer is dropped
    // and not limited to 5.
    answerOverride = 9;  // outside the range: nothing changes
    Click(object->downWindow());
    EXPECT_EQ(table().Spin_GetValue(spin), 3);
}

TEST_F(SpinTest, SetValueAndRange) {
    HWND spin = Track(Spin(0, 5, 4, 2));
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(table().Spin_SetValue(spin, 9), 0);
    EXPECT_EQ(table().Spin_GetValue(spin), 4);
    EXPECT_EQ(table().Spin_SetValue(spin, 0), 1);
    EXPECT_EQ(table().Spin_GetValue(spin), 0);
    auto* object = dynamic_cast<CMySpin*>(ControlOf(spin));
    // 0 is the minimum, so a step down is no longer possible.
    EXPECT_FALSE(Usable(object->downWindow()));
    // Again max, value, min: setting the range also sets the value, here to 10.
    IntRange range = {20, 10, -5};
    table().Spin_SetRange(spin, &range);
    IntRange* now = table().Spin_GetRange(spin);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->max, 20);
    EXPECT_EQ(now->min, -5);
    EXPECT_EQ(table().Spin_GetValue(spin), 10);
    // 20 was out of range before; the new maximum itself is accepted.
    EXPECT_EQ(table().Spin_SetValue(spin, 20), 1);
    table().Spin_SetFocus(spin);
    EXPECT_EQ(GetFocus(), object->editWindow());
    // The distance between these limits does not fit in an int, so range checks must compare with
    // the limits and not subtract them.
    HWND widest = Track(Spin(INT_MIN, INT_MAX, INT_MIN, 1));  // the whole integer range
    ASSERT_NE(widest, nullptr);
    EXPECT_EQ(table().Spin_GetValue(widest), INT_MIN);
    for (HWND other : {HWND(nullptr), owner_}) {
        EXPECT_EQ(table().Spin_GetRange(other), nullptr);
        EXPECT_EQ(table().Spin_SetValue(other, 1), 0);
    }
}

}  // namespace
}  // namespace bracken::testing
