// List boxes and scroll bars through the function table: sorted insertion,
// search, deletion, marks, the bar that follows the items, mouse and keys,
// rows as pixels; the bar's arrows, track and thumb with timer ticks.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/item_list.h"
#include "controls/list_box.h"
#include "controls/scroll_bar.h"
#include "core/library.h"
#include "core/records.h"
#include "tests/failing_heap.h"
#include "tests/testing.h"

namespace bracken::testing {
namespace {

// The records are copied, so tests can read them after the call that passed the pointer has
// returned.
std::vector<NotifyRecord> notes;
int answerShift = 0;  // the NotifyProc answers the proposal plus this
// The answer matters to scroll bars, which apply it as their position. With a shift of 0 each
// proposal is accepted as it stands.
int WINAPI Record(NotifyRecord* record) {
    notes.push_back(*record);
    return static_cast<int>(record->value) + answerShift;
}

constexpr COLORREF kFill = RGB(200, 200, 200);
constexpr COLORREF kHighlight = RGB(0, 0, 255);
constexpr COLORREF kFocusHighlight = RGB(255, 0, 0);
constexpr COLORREF kTrack = RGB(10, 20, 30), kThumb = RGB(40, 50, 60), kDown = RGB(70, 80, 90),
                   kUp = RGB(100, 110, 120);

class ListTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // These are globals that outlive a fixture, so notes or a shift from an earlier test would
        // otherwise leak into this one.
        notes.clear();
        answerShift = 0;
        WindowDesc desc = Desc(1024, 768);  // factor 1 on the fake's screen
        desc.backgroundSource = kImageResource;
        desc.background = fakes::FakeResourceId(8, 6, 9);
        owner_ = Track(table().Window_CreateSkinned(&desc));
        ASSERT_NE(owner_, nullptr);
        Picture(&track_, 16, 100, kTrack);
        Picture(&thumb_, 16, 16, kThumb);
        Picture(&down_, 16, 16, kDown);
        Picture(&up_, 16, 16, kUp);
        layout_ = {};
        layout_.pageSize = 3;
        layout_.track = &track_;
        layout_.thumb = &thumb_;
        layout_.down = &down_;
        layout_.up = &up_;
    }
    void TearDown() override {
        // The DIBs belong to the test even while controls paint with them, so the fixture frees
        // each one that Picture made.
        for (HGLOBAL dib : dibs_) GlobalFree(dib);
        CoreTest::TearDown();
    }
    // The shape has the size of the DIB and sits at the origin; a caller that needs another place
    // overwrites the rectangle afterwards, as ScrollTest does. Calling it again for the same
    // picture loses no handle, because each one is kept in dibs_.
    void Picture(PictureDesc* picture, int width, int height, COLORREF colour) {
        *picture = {};
        picture->shape.kind = kShapeRect;
        picture->shape.rect = {0, 0, width, height};
        picture->source = kImageCallerDib;
        dibs_.push_back(MakeDib(width, height, colour));
        picture->images[0] = reinterpret_cast<ImageRef>(dibs_.back());
    }
    // A list of about `rows` rows (the font decides the row height).
    HWND List(int rows, bool multiple = false, bool bar = true) {
        // The extra 8 pixels in the height below leave 4 above and 4 under the rows, which is why
        // RowPoint starts at 4. With rows 16 pixels high, a list of 4 rows ends at 10 + 8 + 64 =
        // 82.
        int rowHeight = RowHeight();
        list_ = {};
        list_.background = {
            {10, 10, 210, 10 + 8 + rows * rowHeight}, kFrameRaised, 0, RGB(255, 255, 255), RGB(0, 0, 0), 0, kFill};
        list_.textColour = RGB(0, 0, 0);
        list_.disabledTextColour = RGB(128, 128, 128);
        list_.highlight = kHighlight;
        list_.focusHighlight = kFocusHighlight;
        list_.multiple = multiple;
        // The description is a member that the next call overwrites.
        // SelectionEntriesBySelectionMode makes a second list while the first is alive and expects
        // different modes, so a control may not depend on this record after its creation.
        list_.scrollBar = bar ? &layout_ : nullptr;
        ControlDesc desc = {};
        desc.id = 9;
        desc.owner = owner_;
        desc.flags = kFlagEnabled;
        desc.tooltips = tips_;
        desc.kind = kKindListBox;
        desc.notify = Record;
        desc.sub = &list_;
        // The window is returned untracked: the caller either wraps it in Track or destroys it.
        return table().Control_Create(&desc);
    }
    // The descent is added to a height that already contains it, which gives the space between
    // rows: a tmHeight of 13 with a descent of 3 makes 16. The stock font is selected out again
    // before the DC is released.
    static int RowHeight() {
        TEXTMETRICA metrics = {};
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        GetTextMetricsA(dc, &metrics);
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        return metrics.tmHeight + metrics.tmDescent;
    }
    // The cast gives null when the window's control is of another kind.
    static CMyListBox* Object(HWND list) { return dynamic_cast<CMyListBox*>(ControlOf(list)); }
    // The zero padding makes text order equal number order, so in an empty list item i lands at
    // index i. Without it "item 10" would sort before "item 2". This holds up to 999.
    void Fill(HWND list, int count) {
        for (int i = 0; i < count; ++i) {
            char text[16];
            wsprintfA(text, "item %03d", i);
            ASSERT_EQ(table().ListBox_AddString(list, text, 0), i);
        }
    }
    // The point at the middle of row `row` of the text area.
    POINT RowPoint(HWND list, int row) const { return {20, 4 + row * Object(list)->rowHeight() + 2}; }
    // SendMessageA returns after the message is handled, so a test can check the result on its
    // next line. The point is relative to the window that receives it.
    static void Send(HWND window, UINT message, POINT p, WPARAM keys = 0) {
        SendMessageA(window, message, keys, MAKELPARAM(p.x, p.y));
    }
    // The values keep the order in which the notes came, so a comparison checks the sequence as
    // well as the set.
    std::vector<int> Values(int code) const {
        std::vector<int> values;
        for (const NotifyRecord& n : notes) {
            if (n.code == code) values.push_back(static_cast<int>(n.value));
        }
        return values;
    }

    HWND owner_ = nullptr;
    std::vector<HGLOBAL> dibs_;
    PictureDesc track_ = {}, thumb_ = {}, down_ = {}, up_ = {};
    ListScrollLayout layout_ = {};
    ListDesc list_ = {};
    const TooltipDesc* const* tips_ = nullptr;  // the next control's tooltip array
};

TEST(ItemListTest, SortedInsertionByCaseAndDirection) {
    struct Case {
        bool caseSensitive, descending;
        std::vector<const char*> added;
        std::vector<std::string> order;
    } cases[] = {
        {true, false, {"b", "B", "a", "A"}, {"A", "B", "a", "b"}},
        {false, false, {"b", "B", "a", "A"}, {"A", "a", "B", "b"}},  // equal texts: the newer first
        {true, true, {"a", "c", "b", "c"}, {"c", "c", "b", "a"}},
        // Double-byte text: a trail byte that looks like 'A' is not folded.
        {false, false, {"\xB0\x41", "\xB0\x61", "a"}, {"a", "\xB0\x41", "\xB0\x61"}},
    };
    for (const Case& c : cases) {
        // In the second case "B" goes before its equal "b" and "A" before "a", which gives A, a,
        // B, b. Sorting is thus by insertion before the first item that is not smaller.
        CItemList list(c.caseSensitive, c.descending, true);
        for (const char* text : c.added) EXPECT_GE(list.AddSorted(text), 0);
        std::vector<std::string> order;
        for (int i = 0; i < list.count(); ++i) order.push_back(list.Text(i));
        EXPECT_EQ(order, c.order) << c.caseSensitive << c.descending;
    }
}

TEST(ItemListTest, SortedInsertionAfterAnInsertionOutOfOrderScansInOrder) {
    CItemList list(true, false, true);
    list.AddSorted("b");
    list.AddSorted("d");
    // A binary search for "c" in z, b, d would pass b, stop at d and answer 2. The 0 expected next
    // shows that an insertion out of order switches the list to a scan from the start.
    EXPECT_EQ(list.InsertAt("z", 0), 0);  // z, b, d: no longer in order
    EXPECT_EQ(list.AddSorted("c"), 0);    // before the first item not smaller: z
    // An index past the end and a null text are both refused with -1.
    EXPECT_EQ(list.InsertAt("q", 9), -1);
    EXPECT_EQ(list.AddSorted(nullptr), -1);
}

TEST_F(ListTest, AFailedAllocationAtAnyStepOfAListWithItsBarLeavesNoWindowAndNoImage) {
    // The heap is set on the test program's own module, since these controls run inside it; the
    // host tests pass the DLL instead.
    FailingHeap heap(GetModuleHandleA(nullptr));
    // The owner window already exists here, so it is part of the baseline.
    const size_t windows = ThreadWindows().size();
    HWND made = nullptr;
    SweepAllocations(
        heap, [&] { made = List(5); },
        [&](long n) {
            // A list that did get made is removed before counting, so both outcomes are held to
            // the same numbers.
            if (made) table().Control_Destroy(made);
            EXPECT_EQ(ThreadWindows().size(), windows) << "allocation " << n;
            EXPECT_EQ(fakes_.Service().LiveDibs(), 0) << "allocation " << n;
        });
}

TEST_F(ListTest, FindStringExactIgnoresCaseAndWrapsFromStart) {
    HWND list = Track(List(4));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(table().ListBox_FindStringExact(list, 0, "x"), -1);  // empty list
    for (const char* text : {"b", "Apple", "apple"}) table().ListBox_AddString(list, text, 0);
    // Sorted with case: Apple, apple, b.
    struct Case {
        int start;
        const char* text;
        int found;
    } cases[] = {{0, "APPLE", 0}, {1, "APPLE", 1}, {2, "apple", 0}, {-3, "APPLE", 0},
                 {7, "b", 2},     {0, "c", -1},    {0, nullptr, -1}};
    // The search includes its start: from 1, "APPLE" finds index 1 and not 0. From 2 it passes "b"
    // and wraps round to 0. A start outside the items, -3 or 7, still finds a text that is there,
    // while a null text answers -1.
    for (const Case& c : cases) {
        EXPECT_EQ(table().ListBox_FindStringExact(list, c.start, c.text), c.found) << c.start;
    }
}

TEST_F(ListTest, DeletionOfOneAllAndMarkedItems) {
    HWND list = Track(List(4, true));
    ASSERT_NE(list, nullptr);
    Fill(list, 5);
    table().ListBox_SetSel(list, 1, 1);
    table().ListBox_SetSel(list, 2, 1);
    // Index -2 stands for the marked items and -1 for all of them. With 1 and 2 gone from five
    // items, 000, 003 and 004 remain, so index 1 now holds "item 003".
    EXPECT_EQ(table().ListBox_DeleteString(list, -2, 0), 1);
    EXPECT_EQ(table().ListBox_GetCount(list), 3);
    char text[16];
    ASSERT_EQ(table().ListBox_GetText(list, 1, text), 1);
    EXPECT_STREQ(text, "item 003");
    EXPECT_EQ(table().ListBox_GetCurSel(list), -1);
    EXPECT_EQ(table().ListBox_DeleteString(list, -2, 0), 0);  // nothing marked
    // Three items are left, so index 3 is one past the end and nothing is deleted.
    EXPECT_EQ(table().ListBox_DeleteString(list, 3, 0), 0);
    EXPECT_EQ(table().ListBox_DeleteString(list, 0, 0), 1);
    EXPECT_EQ(table().ListBox_DeleteString(list, -1, 0), 1);
    EXPECT_EQ(table().ListBox_GetCount(list), 0);
    // Deleting all items of an empty list answers 0, unlike the same call on a list that had some.
    EXPECT_EQ(table().ListBox_DeleteString(list, -1, 0), 0);
}

TEST_F(ListTest, SelectionEntriesBySelectionMode) {
    HWND multi = Track(List(4, true));
    HWND single = Track(List(4, false));
    ASSERT_TRUE(multi && single);
    Fill(multi, 5);
    Fill(single, 5);
    EXPECT_EQ(table().ListBox_GetSelItems(multi), nullptr);  // no mark
    table().ListBox_SetSel(multi, 0, 1);
    table().ListBox_SetSel(multi, 3, 1);
    // The block holds the marked indices in order and then -1 as an end mark: 0, 3, -1, so three
    // words of 4 bytes. The handle is read directly as a pointer, which works for fixed global
    // memory only, and the caller frees it.
    HGLOBAL block = table().ListBox_GetSelItems(multi);
    ASSERT_NE(block, nullptr);
    auto* words = static_cast<int32_t*>(static_cast<void*>(block));
    EXPECT_EQ(GlobalSize(block), 3 * sizeof(int32_t));
    EXPECT_EQ(words[0], 0);
    EXPECT_EQ(words[1], 3);
    EXPECT_EQ(words[2], -1);
    GlobalFree(block);
    EXPECT_EQ(table().ListBox_GetSelCount(multi), 2);
    EXPECT_EQ(table().ListBox_GetCurSel(multi), -1);
    // A list with multiple selection has no current item to set or read; marks are changed through
    // ListBox_SetSel, where index -1 means all items.
    EXPECT_EQ(table().ListBox_SetCurSel(multi, 1), 0);
    EXPECT_EQ(table().ListBox_SetSel(multi, -1, 0), 1);
    EXPECT_EQ(table().ListBox_GetSelCount(multi), 0);
    EXPECT_EQ(table().ListBox_SetSel(multi, 9, 1), 0);

    // The single-selection list is the reverse: it refuses marks and works through
    // ListBox_SetCurSel.
    EXPECT_EQ(table().ListBox_SetSel(single, 1, 1), 0);
    EXPECT_EQ(table().ListBox_GetSelCount(single), 0);
    EXPECT_EQ(table().ListBox_GetSelItems(single), nullptr);
    EXPECT_EQ(table().ListBox_SetCurSel(single, 2), 1);
    EXPECT_EQ(table().ListBox_GetCurSel(single), 2);
    EXPECT_EQ(table().ListBox_GetSel(single, 2), 1);
    // Moving the current item to 3 must take the mark from 2, since only one item can be selected
    // here.
    EXPECT_EQ(table().ListBox_SetCurSel(single, 3), 1);
    EXPECT_EQ(table().ListBox_GetSel(single, 2), 0);
    EXPECT_EQ(table().ListBox_SetCurSel(single, 9), 0);
    EXPECT_EQ(table().ListBox_SelectString(single, 0, "ITEM 001"), 1);
    EXPECT_EQ(table().ListBox_GetCurSel(single), 1);
    EXPECT_EQ(table().ListBox_SelectString(single, 0, "none"), -1);
    // "item 001" has 8 characters, so the length of 9 includes the terminating null. A caller can
    // use it as a buffer size.
    EXPECT_EQ(table().ListBox_GetTextLen(single, 1), 9);
    EXPECT_EQ(table().ListBox_GetTextLen(single, 5), 0);
    EXPECT_EQ(table().ListBox_SetItemData(single, 4, 77), 1);
    EXPECT_EQ(table().ListBox_GetItemData(single, 4), 77);
    EXPECT_EQ(table().ListBox_SetItemData(single, 5, 1), 0);
    EXPECT_TRUE(notes.empty());  // entries notify nothing
}

TEST_F(ListTest, InsertionBeforeTheCurrentItemKeepsItCurrent) {
    HWND list = Track(List(4));
    ASSERT_NE(list, nullptr);
    for (const char* text : {"b", "d"}) table().ListBox_AddString(list, text, 0);
    table().ListBox_SetCurSel(list, 1);  // "d"
    // The current item is followed by its identity, not its index. "a" before it moves "d" from 1
    // to 2, and "c" put in at its very index moves it to 3. "e" behind it changes nothing.
    EXPECT_EQ(table().ListBox_AddString(list, "a", 0), 0);
    EXPECT_EQ(table().ListBox_GetCurSel(list), 2);
    EXPECT_EQ(table().ListBox_InsertString(list, "c", 2, 0), 2);
    EXPECT_EQ(table().ListBox_GetCurSel(list), 3);
    EXPECT_EQ(table().ListBox_AddString(list, "e", 0), 4);
    EXPECT_EQ(table().ListBox_GetCurSel(list), 3);
    EXPECT_EQ(table().ListBox_InsertString(list, "x", 9, 0), -1);
}

TEST_F(ListTest, TheBarFollowsTheItemCount) {
    HWND list = Track(List(4));
    ASSERT_NE(list, nullptr);
    CMyListBox* object = Object(list);
    int rows = object->visibleRows();
    ASSERT_GE(rows, 3);
    HWND bar = object->barWindow();
    ASSERT_NE(bar, nullptr);
    // Exactly as many items as fit need no bar; it appears with the first item beyond that.
    Fill(list, rows);
    EXPECT_FALSE(IsWindowVisible(bar));
    Fill(list, 0);
    // "zz" sorts after "item", so both go to the end. With two items more than fit, the range is 0
    // to 2: its top is the highest row that still leaves a full page.
    table().ListBox_AddString(list, "zz 1", 0);
    table().ListBox_AddString(list, "zz 2", 0);
    EXPECT_TRUE(IsWindowVisible(bar));
    int min = -1, max = -1;
    EXPECT_EQ(table().ScrollBar_GetRange(bar, &min, &max), 1);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 2);
    EXPECT_EQ(table().ScrollBar_GetPos(bar), 0);
    table().ListBox_DeleteString(list, -1, 0);
    EXPECT_FALSE(IsWindowVisible(bar));
}

TEST_F(ListTest, DeletionWhileScrolledKeepsTheTopRowWithinTheItems) {
    HWND list = Track(List(4));
    ASSERT_NE(list, nullptr);
    CMyListBox* object = Object(list);
    int rows = object->visibleRows();
    Fill(list, rows + 6);
    // With rows + 6 items the last page begins at row 6, and VK_END scrolls there.
    table().ListBox_SetCurSel(list, rows + 5);
    SendMessageA(list, WM_KEYDOWN, VK_END, 0);
    HWND bar = object->barWindow();
    EXPECT_EQ(table().ScrollBar_GetPos(bar), 6);
    // Four deletions leave rows + 2 items, whose last page begins at row 2. The top row must come
    // back from 6 to 2, or the list would show empty space below its last item.
    for (int i = 0; i < 4; ++i) table().ListBox_DeleteString(list, 0, 0);
    int min, max;
    table().ScrollBar_GetRange(bar, &min, &max);
    EXPECT_EQ(max, 2);
    EXPECT_EQ(table().ScrollBar_GetPos(bar), 2);
    EXPECT_EQ(object->topRow(), 2);
    // The item that was current survives without its mark: nothing is selected.
    EXPECT_EQ(table().ListBox_GetCurSel(list), -1);
    for (int i = 0; i < table().ListBox_GetCount(list); ++i) EXPECT_EQ(table().ListBox_GetSel(list, i), 0) << i;
}

TEST_F(ListTest, ClicksNotifyAChangeOnceAndPaintTheCurrentRow) {
    // Made without a bar, so the pixels near the right edge belong to the rows.
    HWND list = Track(List(4, false, false));
    ASSERT_NE(list, nullptr);
    Fill(list, 3);
    POINT row1 = RowPoint(list, 1);
    Send(list, WM_LBUTTONDOWN, row1, MK_LBUTTON);
    Send(list, WM_LBUTTONUP, row1);
    Send(list, WM_LBUTTONDOWN, row1, MK_LBUTTON);  // the current item again
    Send(list, WM_LBUTTONUP, row1);
    // Two presses give one note, because the second finds row 1 already current.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].code, kNotifySelChanged);
    EXPECT_EQ(notes[0].value, 1);
    EXPECT_EQ(notes[0].control, list);
    EXPECT_EQ(notes[0].id, 9);
    EXPECT_EQ(table().ListBox_GetCurSel(list), 1);
    EXPECT_EQ(GetFocus(), list);

    // The current row is inverted with the focused brush; the others show the fill.
    RECT client;
    GetClientRect(list, &client);
    MemoryCanvas canvas(client.right, client.bottom);
    // WM_PRINTCLIENT has the list paint into the memory canvas, so the pixels do not depend on
    // what is visible on the screen.
    SendMessageA(list, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.dc()), PRF_CLIENT);
    POINT row0 = RowPoint(list, 0);
    int x = client.right - 8;  // right of any text
    EXPECT_EQ(canvas.Pixel(x, row0.y), kFill);
    // Inverting is an exclusive or per channel. Red 200 with 255 gives 55, and green and blue with
    // 0 stay 200, so the row shows RGB(55, 200, 200). The focus taken by the click selects this
    // brush instead of kHighlight.
    EXPECT_EQ(canvas.Pixel(x, row1.y), kFill ^ kFocusHighlight);
    // The raised frame is light at the top left and dark at the bottom right, with the two frame
    // colours given in List.
    EXPECT_EQ(canvas.Pixel(0, 0), RGB(255, 255, 255));
    EXPECT_EQ(canvas.Pixel(client.right - 1, client.bottom - 1), RGB(0, 0, 0));
}

TEST_F(ListTest, KeysMoveTheCurrentItemAndTheTopRow) {
    HWND list = Track(List(4));
    ASSERT_NE(list, nullptr);
    CMyListBox* object = Object(list);
    int rows = object->visibleRows();
    // Two items over three pages make the last page uneven. With 4 visible rows there are 14 items
    // and the last page begins at 10: VK_NEXT takes the current item to 4, 8, 12 and 13 while the
    // top row goes 4, 8, 10, 10. VK_PRIOR then gives 9 and 6.
    Fill(list, 3 * rows + 2);
    int count = 3 * rows + 2, last = count - 1;
    auto key = [&](UINT vk) { SendMessageA(list, WM_KEYDOWN, vk, 0); };
    struct Step {
        UINT key;
        int current, top;
    } steps[] = {
        {VK_DOWN, -1, 0},  // no current item: nothing
        {VK_HOME, 0, 0},
        {VK_DOWN, 1, 0},
        {VK_UP, 0, 0},
        {VK_UP, 0, 0},
        {VK_NEXT, rows, rows},
        {VK_NEXT, 2 * rows, 2 * rows},
        {VK_NEXT, 3 * rows, count - rows},  // the top row stops at the last page
        {VK_NEXT, last, count - rows},      // the last page shows: the last item
        {VK_END, last, count - rows},
        {VK_PRIOR, last - rows, count - 2 * rows},
        {VK_HOME, 0, 0},
        {VK_PRIOR, 0, 0},
    };
    int i = 0;
    for (const Step& s : steps) {
        key(s.key);
        EXPECT_EQ(table().ListBox_GetCurSel(list), s.current) << "step " << i;
        EXPECT_EQ(object->topRow(), s.top) << "step " << i;
        EXPECT_EQ(table().ScrollBar_GetPos(object->barWindow()), s.top) << "step " << i;
        ++i;
    }
    // Every change was noted once, in order.
    std::vector<int> expected = {0, 1, 0, rows, 2 * rows, 3 * rows, last, last - rows, 0};
    // Four of the steps leave the current item where it was and must add no note: the first
    // VK_DOWN, the second VK_UP, VK_END on the last item and VK_PRIOR on the first.
    EXPECT_EQ(Values(kNotifySelChanged), expected);
    // A page past the last item scrolls but selects nothing new in a host list.
    table().ListBox_SetCurSel(list, last);
    key(VK_NEXT);
    EXPECT_EQ(table().ListBox_GetCurSel(list), last);
    // The page started from row 0, which also shows that ListBox_SetCurSel did not scroll to the
    // item it selected.
    EXPECT_EQ(object->topRow(), rows);
}

TEST_F(ListTest, ScrollingTheBarMovesTheTopRow) {
    HWND list = Track(List(4));
    ASSERT_NE(list, nullptr);
    CMyListBox* object = Object(list);
    Fill(list, object->visibleRows() + 5);
    HWND bar = object->barWindow();
    auto* scroll = dynamic_cast<CMyScrollBar*>(ControlOf(bar));
    ASSERT_NE(scroll, nullptr);
    // The down arrow is the forward arrow.
    POINT inside = {4, 4};
    // The arrow is a window with its own coordinates, so the point lies near its corner. One press
    // moves the bar by one, and the list must follow with its top row.
    Send(scroll->forwardWindow(), WM_LBUTTONDOWN, inside, MK_LBUTTON);
    Send(scroll->forwardWindow(), WM_LBUTTONUP, inside);
    EXPECT_EQ(table().ScrollBar_GetPos(bar), 1);
    EXPECT_EQ(object->topRow(), 1);
}

TEST_F(ListTest, TheBarTakesItsTooltipByIndexWithoutOneOfTheListsOwn) {
    // Entry 0 is the list's own tooltip, left null here, and entry 1 is the bar's. The array must
    // be set before List, which copies the pointer into the control's description.
    Tips tips({nullptr, "bar"});
    tips_ = tips.data();
    HWND list = Track(List(5));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(TipText(list), "");
    EXPECT_EQ(TipText(Object(list)->barWindow()), "bar");
}

TEST_F(ListTest, ListWithoutArrowsFailsAndLeavesNoWindow) {
    // An arrow missing from the layout fails the whole list. The owner must then have no child
    // windows left, neither the list nor any part of its bar.
    layout_.up = nullptr;
    EXPECT_EQ(List(4), nullptr);
    int children = 0;
    EnumChildWindows(
        owner_, [](HWND, LPARAM n) CALLBACK -> BOOL { return ++*reinterpret_cast<int*>(n), TRUE; },
        reinterpret_cast<LPARAM>(&children));
    EXPECT_EQ(children, 0);
}

TEST(ShadeTest, ShadedPensWrapEachChannelModulo256) {
    // Each byte on its own, without clamping and without carrying into the next.
    EXPECT_EQ(ShadeColour(0x00FA6414, -40), COLORREF{0x00D23CEC});
    // 230 + 40 = 270 wraps to 14, 10 + 40 gives 50, and 240 + 40 = 280 wraps to 24. No carry
    // reaches the neighbouring channel.
    EXPECT_EQ(ShadeColour(RGB(230, 10, 240), 40), RGB(14, 50, 24));
    EXPECT_EQ(ShadeColour(RGB(100, 150, 200), -40), RGB(60, 110, 160));
}

// ---- scroll bars ----

class ScrollTest : public ListTest {
protected:
    // The track is 100 pixels high, so the default thumb of 10 has a travel of 90, on which the
    // expected positions in these tests rest. The arrows lie outside the track, one directly above
    // and one directly below it.
    HWND Bar(int min, int max, int position, int paging = 0, bool arrows = true, int thumbHeight = 10) {
        Picture(&track_, 16, 100, kTrack);
        Picture(&thumb_, 16, thumbHeight, kThumb);
        Picture(&down_, 16, 16, kDown);
        Picture(&up_, 16, 16, kUp);
        track_.shape.rect = {100, 100, 116, 200};
        down_.shape.rect = {100, 200, 116, 216};
        up_.shape.rect = {100, 84, 116, 100};
        // The record takes the maximum first, then the position, then the minimum, unlike the
        // parameters of Bar. The 3 is the page, seen in the steps of the track presses.
        bar_ = {max, position, min, paging, 3, &track_, &thumb_, arrows ? &down_ : nullptr, arrows ? &up_ : nullptr};
        ControlDesc desc = {};
        desc.id = 12;
        desc.owner = owner_;
        desc.flags = kFlagEnabled;
        desc.tooltips = tips_;
        desc.kind = kKindVScrollBar;
        desc.notify = Record;
        desc.sub = &bar_;
        HWND bar = table().Control_Create(&desc);
        // This refers to the bar made last, so a test may use it only while that bar exists.
        scroll_ = dynamic_cast<CMyScrollBar*>(ControlOf(bar));
        return bar;
    }
    bool Usable(HWND arrow) const { return (ControlOf(arrow)->flags() & kFlagEnabled) != 0; }
    // Sending the tick by hand spares the test any waiting and fixes how many ticks arrive.
    void Tick(HWND window) { SendMessageA(window, WM_TIMER, kScrollTimerId, 0); }
    // A match adds 1 and anything else 0, so the result is how often the window started the scroll
    // timer at this interval.
    int Starts(HWND window, UINT ms) const {
        int n = 0;
        for (const auto& t : seams_.started) n += t.window == window && t.id == kScrollTimerId && t.intervalMs == ms;
        return n;
    }
    ScrollBarDesc bar_ = {};
    CMyScrollBar* scroll_ = nullptr;
};

TEST_F(ScrollTest, PartsTakeTheirTooltipsByIndexWithoutOneOfTheBarsOwn) {
    // The order is the bar itself, its thumb, the forward arrow and the back arrow.
    Tips tips({nullptr, "thumb", "forward", "back"});
    tips_ = tips.data();
    HWND bar = Track(Bar(0, 10, 5));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(TipText(bar), "");
    EXPECT_EQ(TipText(scroll_->thumbWindow()), "thumb");
    EXPECT_EQ(TipText(scroll_->forwardWindow()), "forward");
    EXPECT_EQ(TipText(scroll_->backWindow()), "back");
}

TEST_F(ScrollTest, HeldBackArrowStepsUntilTheStartAndGreys) {
    HWND bar = Track(Bar(0, 10, 10));
    ASSERT_NE(bar, nullptr);
    HWND back = scroll_->backWindow(), forward = scroll_->forwardWindow();
    // The bar starts at its maximum, so there is nowhere to go forward and only the back arrow is
    // usable.
    EXPECT_FALSE(Usable(forward));
    EXPECT_TRUE(Usable(back));
    POINT in = {8, 8};
    Send(back, WM_LBUTTONDOWN, in, MK_LBUTTON);
    EXPECT_EQ(Values(kNotifyLineBack), std::vector<int>{9});
    EXPECT_EQ(table().ScrollBar_GetPos(bar), 9);
    // The press steps at once, from 10 to 9, and then waits 400 ms before repeating; the steps
    // after that come at 50 ms.
    EXPECT_EQ(Starts(back, 400), 1);
    EXPECT_TRUE(Usable(forward));
    // Nine ticks take the position from 9 to 0 and the last three find nothing to do. Together
    // with the press that makes ten notes, not thirteen.
    for (int i = 0; i < 12; ++i) Tick(back);
    EXPECT_EQ(table().ScrollBar_GetPos(bar), 0);
    EXPECT_EQ(Values(kNotifyLineBack).size(), 10u);
    EXPECT_FALSE(Usable(back));
    EXPECT_GE(Starts(back, 50), 8);
    EXPECT_FALSE(seams_.stopped.empty());
    Send(back, WM_LBUTTONUP, in);
}

TEST_F(ScrollTest, TheNotifyProcAnswerIsThePositionApplied) {
    HWND bar = Track(Bar(0, 10, 5));
    ASSERT_NE(bar, nullptr);
    POINT in = {8, 8};
    struct Case {
        int shift, position;
    } cases[] = {{0, 6}, {1, 8}, {20, 8}};  // an answer outside the range changes nothing
    // From 5 the first press proposes 6 and gets it. The next proposes 7 and is answered 8, which
    // is applied. The last proposes 9 and is answered 29, outside 0 to 10, so 8 stays.
    for (const Case& c : cases) {
        answerShift = c.shift;
        Send(scroll_->forwardWindow(), WM_LBUTTONDOWN, in, MK_LBUTTON);
        Send(scroll_->forwardWindow(), WM_LBUTTONUP, in);
        EXPECT_EQ(table().ScrollBar_GetPos(bar), c.position) << c.shift;
    }
    // The notes name the bar and its id, though the mouse messages went to the arrow's window.
    for (const NotifyRecord& n : notes) {
        EXPECT_EQ(n.control, bar);
        EXPECT_EQ(n.id, 12);
    }
}

TEST_F(ScrollTest, SetPosAndSetRange) {
    HWND bar = Track(Bar(0, 10, 10));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(table().ScrollBar_SetPos(bar, 11), 0);
    // Setting the position it already has still answers 1; only a value outside the range is
    // refused.
    EXPECT_EQ(table().ScrollBar_SetPos(bar, 10), 1);
    EXPECT_EQ(table().ScrollBar_SetPos(bar, 0), 1);
    RECT thumb;
    GetWindowRect(scroll_->thumbWindow(), &thumb);
    // The rectangle is handed over as two points, which turns both corners from screen coordinates
    // into the bar's.
    MapWindowPoints(nullptr, bar, reinterpret_cast<POINT*>(&thumb), 2);
    EXPECT_EQ(thumb.top, 0);
    table().ScrollBar_SetPos(bar, 5);
    GetWindowRect(scroll_->thumbWindow(), &thumb);
    MapWindowPoints(nullptr, bar, reinterpret_cast<POINT*>(&thumb), 2);
    EXPECT_EQ(thumb.top, 45);                  // 5 of 10 along a travel of 90
    table().ScrollBar_SetRange(bar, 8, 2, 3);  // min above max: nothing
    int min, max;
    table().ScrollBar_GetRange(bar, &min, &max);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 10);
    table().ScrollBar_SetRange(bar, 4, 4, 4);  // no range: thumb at the start
    GetWindowRect(scroll_->thumbWindow(), &thumb);
    MapWindowPoints(nullptr, bar, reinterpret_cast<POINT*>(&thumb), 2);
    EXPECT_EQ(thumb.top, 0);
    EXPECT_TRUE(notes.empty());
}

TEST_F(ScrollTest, TrackPressesPageTowardsThePointer) {
    struct Case {
        int paging;
        std::vector<int> pageForward;
    } cases[] = {{0, {3, 6}}, {1, {}}};
    // Each position is worth 9 pixels of travel, so pages of 3 put the thumb's top at 27, 54 and
    // 81. The press and two ticks reach 9, past the pointer at 60, and the third tick adds
    // nothing. With paging set to 1 no page is noted at all.
    for (const Case& c : cases) {
        notes.clear();
        HWND bar = Bar(0, 10, 0, c.paging);
        ASSERT_NE(bar, nullptr);
        POINT at = {8, 60};  // thumb at 0..10: pages until its top reaches 60
        Send(bar, WM_LBUTTONDOWN, at, MK_LBUTTON);
        Tick(bar);
        Tick(bar);
        Tick(bar);
        Send(bar, WM_LBUTTONUP, at);
        std::vector<int> expected = c.pageForward;
        if (!expected.empty()) expected.push_back(9);
        EXPECT_EQ(Values(kNotifyPageForward), expected) << c.paging;
        // The bar is destroyed in the loop because the next pass makes another in the same place.
        table().Control_Destroy(bar);
    }
}

TEST_F(ScrollTest, ThumbDragProposesPositionsAndReleaseNotesNothing) {
    HWND bar = Track(Bar(0, 10, 0));
    ASSERT_NE(bar, nullptr);
    HWND thumb = scroll_->thumbWindow();
    Send(thumb, WM_LBUTTONDOWN, {5, 5}, MK_LBUTTON);
    // The pointer moves 45 pixels from where it was pressed, and 45 of 90 along a range of 10
    // proposes 5.
    Send(thumb, WM_MOUSEMOVE, {5, 5 + 45}, MK_LBUTTON);  // half the travel of 90
    EXPECT_EQ(Values(kNotifyThumbDragging), std::vector<int>{5});
    EXPECT_EQ(table().ScrollBar_GetPos(bar), 5);
    size_t before = notes.size();
    // The thumb has moved with the pointer, so {5, 5} in its own coordinates is still the same
    // place on the screen and asks for no further move.
    Send(thumb, WM_LBUTTONUP, {5, 5});
    EXPECT_EQ(notes.size(), before);
}

TEST_F(ScrollTest, ThumbFillingItsTrackDoesNotMove) {
    // A thumb of 100 in a track of 100 has no travel, so there is no distance from which to work
    // out a position. The drag must neither move it nor note anything.
    HWND full = Track(Bar(0, 10, 0, 0, false, 100));
    ASSERT_NE(full, nullptr);
    HWND thumb = scroll_->thumbWindow();
    Send(thumb, WM_LBUTTONDOWN, {5, 5}, MK_LBUTTON);
    Send(thumb, WM_MOUSEMOVE, {5, 50}, MK_LBUTTON);
    Send(thumb, WM_LBUTTONUP, {5, 50});
    EXPECT_EQ(table().ScrollBar_GetPos(full), 0);
    EXPECT_TRUE(notes.empty());
}

TEST_F(ScrollTest, EntriesFailOnAnotherKindAndNull) {
    HWND list = Track(List(4));
    ASSERT_NE(list, nullptr);
    HWND bar = Track(Bar(0, 10, 0));
    // The owner is a real window but not a control, so the entries must tell the two apart as well
    // as reject null. Entries that give an index answer -1, the others 0 or null.
    for (HWND other : {HWND(nullptr), owner_}) {
        EXPECT_EQ(table().ScrollBar_SetPos(other, 1), 0);
        EXPECT_EQ(table().ScrollBar_GetRange(other, nullptr, nullptr), 0);
        EXPECT_EQ(table().ListBox_AddString(other, "a", 0), -1);
        EXPECT_EQ(table().ListBox_GetCount(other), 0);
        EXPECT_EQ(table().ListBox_GetCurSel(other), -1);
        EXPECT_EQ(table().ListBox_GetSelItems(other), nullptr);
    }
    // Controls of the wrong kind are refused in both directions, a bar given to a list entry and a
    // list given to a bar entry.
    EXPECT_EQ(table().ListBox_AddString(bar, "a", 0), -1);
    EXPECT_EQ(table().ScrollBar_SetPos(list, 1), 0);
    EXPECT_EQ(table().ScrollBar_GetPos(list), 0);
}

}  // namespace
}  // namespace bracken::testing
