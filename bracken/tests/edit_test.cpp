// Edit boxes through the function table: values shown per mode, typing and
// pasting, commits on focus loss, the text entries, painting and the
// keyboard hook.
#include <windows.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "controls/edit_box.h"
#include "core/records.h"
#include "core/seams.h"
#include "tests/testing.h"

namespace bracken::testing {
namespace {

// Copies of the records the boxes send, in order of arrival. Tests clear the list just before the
// step they check, so that earlier typing does not count.
std::vector<NotifyRecord> notes;
// What the host answers to each notification. A test sets it to 0 to refuse a commit; SetUp puts
// it back to 1.
int answer = 1;
// Stores a copy because the record is only lent for the call. A pointer carried in its value is
// copied as a pointer, not the text behind it.
int WINAPI Record(NotifyRecord* record) {
    notes.push_back(*record);
    return answer;
}

// Answers the questions the keyboard hook asks about its surroundings, so that a test can change
// the program's name or pretend that an input method is composing, without either being real.
class FakeInput : public InputQueries {
public:
    std::string ExecutableName() override { return name; }
    bool CompositionAt(HWND) override { return composing; }
    std::string name = "Mobrel.exe";
    bool composing = false;
};

// All four colours differ, so a pixel's exact colour tells whether it is background or ink and
// whether the box was drawn enabled or disabled.
constexpr COLORREF kBackground = RGB(200, 220, 240);
constexpr COLORREF kBackgroundOff = RGB(90, 90, 90);
constexpr COLORREF kInk = RGB(255, 0, 0);
constexpr COLORREF kInkOff = RGB(0, 0, 255);
constexpr int kW = 120, kH = 24;

class EditTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        notes.clear();
        answer = 1;
        // Starts from the fixture's seams and replaces only the input queries, so the other fakes,
        // such as the beep counter, stay in force.
        Seams seams = seams_.seams();
        seams.input = &input_;
        SetSeams(seams);
        // As wide and high as the fake screen, so the scale factor is 1 and the box has exactly kW
        // x kH pixels. The painting tests count on that.
        WindowDesc desc = Desc(1024, 768);
        desc.backgroundSource = kImageResource;
        desc.background = fakes::FakeResourceId(300, 200, 9);
        owner_ = Track(table().Window_CreateSkinned(&desc));
        ASSERT_NE(owner_, nullptr);
        dibs_[0] = MakeDib(kW, kH, kBackground);
        dibs_[1] = MakeDib(kW, kH, kBackgroundOff);
        picture_.shape.kind = kShapeRect;
        picture_.shape.rect = {0, 0, kW, kH};
        picture_.source = kImageCallerDib;
        picture_.images[0] = reinterpret_cast<ImageRef>(dibs_[0]);
        // Slot 0 is the picture of the enabled box and slot 2 that of the disabled one; slot 1
        // stays empty.
        picture_.images[2] = reinterpret_cast<ImageRef>(dibs_[1]);
    }
    void TearDown() override {
        // The boxes go before the images, since their backgrounds come from these blocks, which
        // the host still owns. Some tests destroy their boxes themselves, hence the IsWindow
        // check.
        for (HWND control : controls_) {
            if (IsWindow(control)) table().Control_Destroy(control);
        }
        for (HGLOBAL dib : dibs_) GlobalFree(dib);
        CoreTest::TearDown();
    }
    // The fields common to all modes. A caller adds the range or the text and limit for its mode,
    // and may set background to null to get a box without images of its own.
    EditDesc Base(int mode) {
        EditDesc desc = {};
        desc.rect = {20, 20, 20 + kW, 20 + kH};
        desc.colour = kInk;
        desc.colourDisabled = kInkOff;
        desc.mode = mode;
        desc.background = &picture_;
        return desc;
    }
    HWND Create(const EditDesc& sub) {
        ControlDesc desc = {};
        desc.id = 10;
        desc.owner = owner_;
        desc.flags = kFlagEnabled;
        desc.kind = kKindEditBox;
        desc.notify = Record;
        desc.sub = &sub;
        HWND control = table().Control_Create(&desc);
        // Only boxes that were really made are kept for TearDown; tests of bad records expect null
        // here.
        if (control) controls_.push_back(control);
        return control;
    }
    HWND Integer(int min, int max, int value) {
        EditDesc desc = Base(kEditInteger);
        // The integer range is laid out as maximum, value, minimum, while the float range below is
        // minimum, value, maximum. Swapping them still compiles, so take care when adding a case.
        desc.intRange = {max, value, min};
        return Create(desc);
    }
    HWND Float(float min, float max, float value, int decimals) {
        EditDesc desc = Base(kEditFloat);
        desc.floatRange = {min, value, max};
        desc.decimals = decimals;
        return Create(desc);
    }
    HWND Text(int limit, const char* text) {
        EditDesc desc = Base(kEditText);
        desc.text = text;
        desc.limit = limit;
        return Create(desc);
    }
    std::string Shown(HWND control) const {
        // Filled with zeros because EditBox_GetText leaves out the terminating zero when it does
        // not fit.
        char text[256] = {};
        table().EditBox_GetText(control, text, sizeof text);
        return text;
    }
    // The cast to BYTE keeps bytes above 0x7F from being sign-extended: 0xD6 must arrive as 0xD6
    // and not as 0xFFFFFFD6.
    static void Type(HWND control, const std::string& keys) {
        for (char c : keys) SendMessageA(control, WM_CHAR, static_cast<BYTE>(c), 1);
    }
    // Relies on the box selecting its whole text on a double click, wherever the click lands.
    static void SelectAll(HWND control) { SendMessageA(control, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(2, 2)); }
    // Sends the key press alone. No WM_CHAR follows, because no message loop translates it, so
    // only the box's key handling is tested.
    static void Key(HWND control, WPARAM key) { SendMessageA(control, WM_KEYDOWN, key, 1); }
    std::vector<int> Codes() const {
        std::vector<int> codes;
        for (const NotifyRecord& n : notes) codes.push_back(n.code);
        return codes;
    }
    static void SetClipboard(const char* text) {
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        // The clipboard takes only movable global memory. The extra byte is the terminating zero
        // that CF_TEXT requires.
        HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, std::strlen(text) + 1);
        std::memcpy(GlobalLock(copy), text, std::strlen(text) + 1);
        GlobalUnlock(copy);
        // From here on the block belongs to the system and must not be freed by the test.
        SetClipboardData(CF_TEXT, copy);
        CloseClipboard();
    }
    // Sets or clears keys of this thread's keyboard state.
    static void KeyState(std::initializer_list<int> keys, BYTE value) {
        // Reads the whole table first, so that keys not named keep their state. In each byte 0x80
        // means the key is held down, and 1 means it is toggled on, as for Caps Lock.
        BYTE state[256];
        GetKeyboardState(state);
        for (int key : keys) state[key] = value;
        SetKeyboardState(state);
    }

    FakeInput input_;
    HWND owner_ = nullptr;
    HGLOBAL dibs_[2] = {};
    PictureDesc picture_ = {};
    std::vector<HWND> controls_;
};

// The limit is worked out from the range: the digits of the longer bound, one more if the minimum
// is negative, and for a float the decimals and one for the point. So -50 to 100 gives 3 + 1 = 4,
// and -1 to 1 with two decimals gives 1 + 1 + 1 + 2 = 5. The point is counted even with no
// decimals, so 0 to 10 gives 3. The carry cases check that rounding up the fraction raises the
// whole part.
TEST_F(EditTest, ValuesAreShownByModeWithTheirLimits) {
    struct Case {
        const char* name;
        int mode;
        float min, max, value;
        int decimals;
        const char* shown;
        int limit;
    } cases[] = {
        {"integer", kEditInteger, -50, 100, 7, 0, "7", 4},
        {"integer at the minimum", kEditInteger, -50, 100, -50, 0, "-50", 4},
        {"two decimals", kEditFloat, 0, 99.99f, 3.5f, 2, "3.50", 5},
        {"negative fraction", kEditFloat, -1, 1, -0.25f, 2, "-0.25", 5},
        {"fraction carries", kEditFloat, 0, 99.99f, 0.999f, 2, "1.00", 5},
        {"carry into the top", kEditFloat, 0, 99.99f, 98.9995f, 2, "99.00", 5},
        {"no decimals", kEditFloat, 0, 10, 3, 0, "3", 3},
        {"carry below zero", kEditFloat, -5, 5, -0.99999f, 3, "-1.000", 6},
        {"seven decimals", kEditFloat, 0, 10, 3.1415927f, 7, "3.1415927", 10},
        {"nine decimals", kEditFloat, -1, 1, -0.5f, 9, "-0.500000000", 12},
    };
    for (const Case& c : cases) {
        // The table holds floats for both modes. The casts lose nothing, as the integer cases use
        // small whole numbers.
        HWND control = c.mode == kEditInteger
                           ? Integer(static_cast<int>(c.min), static_cast<int>(c.max), static_cast<int>(c.value))
                           : Float(c.min, c.max, c.value, c.decimals);
        ASSERT_NE(control, nullptr) << c.name;
        EXPECT_EQ(Shown(control), c.shown) << c.name;
        EXPECT_EQ(table().EditBox_GetTextLimit(control), c.limit) << c.name;
        // Each range entry answers null for a box of another mode, so exactly one of the two is
        // non-null here.
        EXPECT_EQ(table().EditBox_GetIntRange(control) != nullptr, c.mode == kEditInteger) << c.name;
        EXPECT_EQ(table().EditBox_GetFloatRange(control) != nullptr, c.mode == kEditFloat) << c.name;
    }
    HWND two = Float(0, 99.99f, 1, 2);
    // The whole part and the fraction are printed as two numbers, the fraction padded with zeros
    // to the number of decimals: 3.05 has to print as 3 and 05. The whole part of -0.25 is 0 and
    // carries no sign, which is why the table above has that case.
    EXPECT_EQ(static_cast<CMyEditBox*>(ControlOf(two))->formatText(), "%d.%02u");
    EXPECT_FLOAT_EQ(table().EditBox_GetFloat(two), 1.0f);
    EXPECT_EQ(table().EditBox_GetInt(two), 0);
    // Making boxes and reading them sends the host nothing.
    EXPECT_TRUE(notes.empty());
}

TEST_F(EditTest, RecordsTheBoxCannotHoldMakeNoBox) {
    EditDesc mode = Base(3);
    EXPECT_EQ(Create(mode), nullptr);
    EditDesc decimals = Base(kEditFloat);
    decimals.floatRange = {0, 1, 2};
    // 10000000000 is above 4294967295, the largest 32-bit value, while the billion for nine
    // decimals still fits. That is why nine is accepted in the table above and ten is not.
    decimals.decimals = 10;  // ten to the tenth no longer fits the power of ten
    EXPECT_EQ(Create(decimals), nullptr);
    EXPECT_EQ(Text(-1, "x"), nullptr);
}

TEST_F(EditTest, TheWholeIntegerRangeFitsItsLimit) {
    // Ten digits and the sign; the smallest integer has no absolute value in an int.
    HWND control = Integer(INT_MIN, INT_MAX, INT_MIN);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(table().EditBox_GetTextLimit(control), 11);
    EXPECT_EQ(Shown(control), "-2147483648");
    EXPECT_EQ(table().EditBox_GetInt(control), INT_MIN);
    EXPECT_EQ(table().EditBox_SetInt(control, INT_MAX), 1);
    EXPECT_EQ(Shown(control), "2147483647");
    EXPECT_EQ(table().EditBox_GetInt(control), INT_MAX);
}

// A setter used on a box of the wrong mode, or with a value out of range, answers 0 and leaves the
// box as it was. The calls build on each other, so their order matters.
TEST_F(EditTest, SettersKeepToTheirModeAndRange) {
    HWND integer = Integer(-50, 100, 0);
    HWND text = Text(5, "hello world");
    ASSERT_NE(integer, nullptr);
    ASSERT_NE(text, nullptr);
    // The starting text is cut to the limit of 5 as well, not only text set later.
    EXPECT_EQ(Shown(text), "hello");
    EXPECT_EQ(table().EditBox_SetInt(integer, 101), 0);
    EXPECT_EQ(table().EditBox_SetInt(integer, -50), 1);
    EXPECT_EQ(Shown(integer), "-50");
    EXPECT_EQ(table().EditBox_GetInt(integer), -50);
    EXPECT_EQ(table().EditBox_SetText(integer, "12"), 0);
    EXPECT_EQ(table().EditBox_SetFloat(integer, 1.0f), 0);
    EXPECT_EQ(table().EditBox_SetInt(text, 1), 0);
    // The answer is the number of bytes kept, 5 of the 7 given.
    EXPECT_EQ(table().EditBox_SetText(text, "abcdefg"), 5);
    EXPECT_EQ(table().EditBox_SetText(text, nullptr), 0);
    // Double-byte text is cut on a character boundary: "abcd中" in 5 bytes.
    EXPECT_EQ(table().EditBox_SetText(text, "abcd\xD6\xD0"), 4);
    EXPECT_EQ(Shown(text), "abcd");
    // A new limit empties the box, even though "abcd" would have fitted into 8.
    table().EditBox_SetTextLimit(text, 8);
    EXPECT_EQ(Shown(text), "");
    EXPECT_EQ(table().EditBox_GetTextLimit(text), 8);
    table().EditBox_SetTextLimit(integer, 8);
    // The limit of a number box comes from its range, so the call before this one changes nothing.
    EXPECT_EQ(table().EditBox_GetTextLimit(integer), 4);
    // Maximum 1000, value 5, minimum -1000. The new range brings its own value and a new limit,
    // four digits and the sign.
    IntRange wider = {1000, 5, -1000};
    table().EditBox_SetIntRange(integer, &wider);
    EXPECT_EQ(table().EditBox_GetTextLimit(integer), 5);
    EXPECT_EQ(Shown(integer), "5");
    FloatRange floats = {0, 1, 2};
    table().EditBox_SetFloatRange(integer, &floats, 2);
    EXPECT_EQ(table().EditBox_GetTextLimit(integer), 5);
    // The owner is a window of the library but no edit box, so the entry answers 0.
    EXPECT_EQ(table().EditBox_GetText(owner_, nullptr, 0), 0);
}

TEST_F(EditTest, GetTextCopiesWhatFitsWithTheZeroOnlyWhenItFits) {
    HWND control = Text(10, "hello");
    ASSERT_NE(control, nullptr);
    // With no buffer the entry only reports the length, without the zero, so a caller can size its
    // buffer as the answer plus one.
    EXPECT_EQ(table().EditBox_GetText(control, nullptr, 0), 5);
    char small[8];
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(table().EditBox_GetText(control, small, 4), 4);
    // Built with an explicit length because nothing ends the text here: four bytes were copied and
    // the fifth is still the filler, so no zero was written.
    EXPECT_EQ(std::string(small, 5), "hellx");
    char exact[6];
    std::memset(exact, 'x', sizeof exact);
    // Six bytes hold the five characters and the zero. The answer still counts the characters
    // only.
    EXPECT_EQ(table().EditBox_GetText(control, exact, 6), 5);
    EXPECT_STREQ(exact, "hello");
}

TEST_F(EditTest, TypingFollowsTheModeRules) {
    // Functions rather than boxes, so that each row gets a fresh one and no text is left over from
    // the row before.
    auto integer = [this] { return Integer(-50, 100, 0); };
    auto positive = [this] { return Integer(0, 100, 0); };
    auto decimal = [this] { return Float(0, 99.99f, 0, 2); };
    auto text = [this] { return Text(3, ""); };
    struct Row {
        const char* name;
        std::function<HWND()> make;
        std::string keys;
        std::string shown;
        int beeps;
    } rows[] = {
        {"digits", integer, "42", "42", 0},
        {"minus at the start", integer, "-4", "-4", 0},
        {"minus after a digit", integer, "4-", "4", 1},
        {"minus without negatives", positive, "-4", "4", 1},
        {"letters", integer, "a1", "1", 1},
        {"full buffer", integer, "12345", "1234", 1},
        {"backspace", integer, "12\b3", "13", 0},
        {"third decimal undone", decimal, "1.234", "1.23", 1},
        {"second point", decimal, "1..5", "1.5", 1},
        {"integer part beyond the maximum", decimal, "123", "12", 1},
        {"text limit", text, "abcd", "abc", 1},
    };
    // What the rows pin down: integers are not checked against the range while typing, so 1234
    // stands in a box of -50 to 100 and only the limit stops the 5. A float is stricter: the 3
    // that would make 123 is refused at once, as the maximum is 99.99.
    for (const Row& r : rows) {
        notes.clear();
        seams_.beeps = 0;
        HWND control = r.make();
        ASSERT_NE(control, nullptr) << r.name;
        // Selects the value the box starts with, so the first key replaces it rather than adding
        // to it.
        SelectAll(control);
        Type(control, r.keys);
        EXPECT_EQ(Shown(control), r.shown) << r.name;
        EXPECT_EQ(seams_.beeps, r.beeps) << r.name;
        // Refused characters count too: "a1" beeps once and still notifies twice. The test stops
        // here if the number is wrong, so notes.back() below has an element.
        ASSERT_EQ(notes.size(), r.keys.size()) << r.name;  // every character notes a change
        for (const NotifyRecord& n : notes) {
            EXPECT_EQ(n.code, kNotifyEditChanged) << r.name;
            EXPECT_EQ(n.control, control) << r.name;
            EXPECT_EQ(n.id, 10) << r.name;
        }
        if (table().EditBox_GetIntRange(control)) {
            // The record carries the number as it stands after the last key, which may lie outside
            // the range.
            EXPECT_EQ(notes.back().value, table().EditBox_GetInt(control)) << r.name;
        }
    }
}

TEST_F(EditTest, ControlCharactersOfNoCommandAreRefusedAndKeepTheSelection) {
    // Ctrl+A, Ctrl+X and Ctrl+Z come as characters 1, 24 and 26; so do the
    // other Ctrl+letter keys and Ctrl+Backspace (127).
    const std::string keys = "\x01\x18\x1a\x02\x1f\x7f";
    // The run with a selection matters most: a box that deleted the selection before looking at
    // the character would lose "abc" to a key it then refuses.
    for (bool selected : {false, true}) {
        notes.clear();
        seams_.beeps = 0;
        HWND control = Text(10, "abc");
        ASSERT_NE(control, nullptr);
        auto* edit = static_cast<CMyEditBox*>(ControlOf(control));
        if (selected) SelectAll(control);
        auto selection = edit->Selection();

        Type(control, keys);

        EXPECT_EQ(Shown(control), "abc") << selected;
        EXPECT_EQ(edit->Selection(), selection) << selected;
        // One beep for each of the six characters, so none of them is passed over in silence.
        EXPECT_EQ(seams_.beeps, static_cast<int>(keys.size())) << selected;
        EXPECT_TRUE(notes.empty()) << selected;  // nothing changed
    }
    // In an integer box too, where they beeped after deleting the selection.
    HWND integer = Integer(-50, 100, 42);
    ASSERT_NE(integer, nullptr);
    SelectAll(integer);
    Type(integer, "\x18");
    EXPECT_EQ(Shown(integer), "42");
}

// One walk through "abcdef" in which each step starts from the caret the step before left, so
// steps cannot be reordered.
TEST_F(EditTest, KeysMoveTheCaretSelectAndDelete) {
    HWND control = Text(20, "abcdef");
    ASSERT_NE(control, nullptr);
    auto* edit = static_cast<CMyEditBox*>(ControlOf(control));
    Key(control, VK_END);
    EXPECT_EQ(edit->caret(), 6);
    Key(control, VK_LEFT);
    KeyState({VK_SHIFT}, 0x80);
    Key(control, VK_LEFT);
    Key(control, VK_LEFT);
    KeyState({VK_SHIFT}, 0);
    // End puts the caret at 6 and Left at 5. The two moves with Shift held take it on to 3 while
    // the other end stays at 5, so Delete removes "de".
    EXPECT_EQ(edit->Selection(), (std::pair<int, int>{3, 5}));
    Key(control, VK_DELETE);
    EXPECT_EQ(Shown(control), "abcf");
    Key(control, VK_HOME);
    Key(control, VK_DELETE);
    EXPECT_EQ(Shown(control), "bcf");
    // With Ctrl held, Delete leaves the text alone and Right jumps to the end, from 0 to 3. There
    // is one beep in the whole test.
    KeyState({VK_CONTROL}, 0x80);
    Key(control, VK_DELETE);
    Key(control, VK_RIGHT);
    // Released before the test ends, because the keyboard state belongs to the thread and would
    // reach the next test.
    KeyState({VK_CONTROL}, 0);
    EXPECT_EQ(seams_.beeps, 1);
    EXPECT_EQ(Shown(control), "bcf");
    EXPECT_EQ(edit->caret(), 3);
    EXPECT_TRUE(notes.empty());  // Delete notes nothing
}

TEST_F(EditTest, PasteTakesTheFirstLineWhenTheModeAllowsIt) {
    HWND integer = Integer(-50, 100, 0);
    ASSERT_NE(integer, nullptr);
    SetClipboard("12\r\n34");
    SelectAll(integer);
    // Character 22 is what Ctrl+V sends.
    Type(integer, "\x16");
    EXPECT_EQ(Shown(integer), "12");
    SetClipboard("1a");
    Type(integer, "\x16");
    // Text that breaks the mode's rules is refused as a whole: the leading 1 of "1a" does not go
    // in either.
    EXPECT_EQ(Shown(integer), "12");
    EXPECT_EQ(seams_.beeps, 1);

    HWND text = Text(3, "");
    // Five bytes for a limit of 3. The "a" and the first pair fill it exactly, and the second pair
    // is dropped whole.
    SetClipboard("a\xD6\xD0\xCE\xC4");
    Type(text, "\x16");
    EXPECT_EQ(Shown(text), "a\xD6\xD0");  // cut on the character boundary
    EXPECT_TRUE(notes.empty());           // paste notes nothing

    // Copy puts the selection on the clipboard.
    SelectAll(text);
    // Character 3 is what Ctrl+C sends.
    Type(text, "\x03");
    ASSERT_TRUE(OpenClipboard(nullptr));
    // The handle still belongs to the clipboard: the test may lock and read it while the clipboard
    // is open, but must not free it.
    HANDLE copied = GetClipboardData(CF_TEXT);
    ASSERT_NE(copied, nullptr);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(copied)), "a\xD6\xD0");
    GlobalUnlock(copied);
    CloseClipboard();
}

// An input method sends a double-byte character as one message, with the lead byte in the high
// half: 0xD6D0 becomes the bytes D6 D0. It goes in whole or not at all, so "ab" with a limit of 3
// has too little room for it and "a" has just enough.
TEST_F(EditTest, InputMethodCharactersNeedTwoBytesOfRoom) {
    HWND control = Text(3, "ab");
    ASSERT_NE(control, nullptr);
    Key(control, VK_END);
    SendMessageA(control, WM_IME_CHAR, 0xD6D0, 1);
    EXPECT_EQ(Shown(control), "ab");
    EXPECT_TRUE(notes.empty());
    table().EditBox_SetText(control, "a");
    Key(control, VK_END);
    SendMessageA(control, WM_IME_CHAR, 0xD6D0, 1);
    EXPECT_EQ(Shown(control), "a\xD6\xD0");
    // Only the character that went in has notified the host; setting the text with EditBox_SetText
    // did not.
    EXPECT_EQ(Codes(), std::vector<int>{kNotifyEditChanged});
    HWND integer = Integer(0, 9, 0);
    SendMessageA(integer, WM_IME_CHAR, 0xD6D0, 1);
    // One beep over the whole test, counting both the refusal for lack of room and this one in a
    // number box.
    EXPECT_EQ(seams_.beeps, 1);
}

// Leaving the box first checks the range and only then asks the host. In range, the host is
// notified and its answer decides: 1 stores the number, 0 brings back the old value with a beep.
// Out of range, the host is not asked at all; the box restores the old value, beeps and takes the
// focus back.
TEST_F(EditTest, CommitsOnFocusLossByRangeAndAnswer) {
    struct Case {
        const char* name;
        std::string typed;
        int answer;
        std::vector<int> codes;
        int value;  // stored afterwards
        std::string shown;
        bool focusBack;
        int beeps;
    } cases[] = {
        {"in range, accepted", "42", 1, {kNotifyEditCommit}, 42, "42", false, 0},
        {"in range, refused", "42", 0, {kNotifyEditCommit}, 10, "10", false, 1},
        {"out of range", "150", 1, {}, 10, "10", true, 1},
        {"below the minimum", "-51", 1, {}, 10, "10", true, 1},
    };
    for (const Case& c : cases) {
        HWND control = Integer(-50, 100, 10);
        ASSERT_NE(control, nullptr) << c.name;
        table().EditBox_SetFocus(control);
        // Without the focus there would be none to lose below, and no commit.
        ASSERT_EQ(GetFocus(), control) << c.name;
        SelectAll(control);
        Type(control, c.typed);
        // Drops the notes of the typing, so that Codes() lists only what the loss of focus sends.
        notes.clear();
        seams_.beeps = 0;
        answer = c.answer;
        SetFocus(owner_);
        EXPECT_EQ(Codes(), c.codes) << c.name;
        if (!notes.empty()) {
            EXPECT_EQ(notes[0].value, 42) << c.name;
        }
        // The stored value is read from the range record as well as from the text, because a
        // refused commit must restore both.
        EXPECT_EQ(table().EditBox_GetIntRange(control)->value, c.value) << c.name;
        EXPECT_EQ(Shown(control), c.shown) << c.name;
        EXPECT_EQ(GetFocus() == control, c.focusBack) << c.name;
        EXPECT_EQ(seams_.beeps, c.beeps) << c.name;
        // Takes the focus from a box that claimed it back, so the next case starts with the focus
        // on the owner. The restored 10 is in range, so this time the box lets it go.
        SetFocus(owner_);
        answer = 1;
    }
}

TEST_F(EditTest, TooManyDigitsNeverWrapIntoTheRange) {
    HWND control = Integer(0, INT_MAX, 0);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(table().EditBox_GetTextLimit(control), 10);
    table().EditBox_SetFocus(control);
    SelectAll(control);
    // Ten digits fit the limit of 10, so typing cannot stop this number and the check on leaving
    // has to. The wrapped value would lie within 0 to INT_MAX and look valid.
    Type(control, "9999999999");
    notes.clear();
    SetFocus(owner_);
    EXPECT_TRUE(notes.empty());  // 9999999999 would wrap to 1410065407
    EXPECT_EQ(table().EditBox_GetIntRange(control)->value, 0);
    EXPECT_EQ(seams_.beeps, 1);
}

TEST_F(EditTest, FloatAndTextCommitsCarryTheirValues) {
    HWND real = Float(0, 99.99f, 1, 2);
    HWND text = Text(8, "abc");
    table().EditBox_SetFocus(real);
    SelectAll(real);
    Type(real, "3.5");
    notes.clear();
    // Moving straight to the other box takes the focus from the float box, which commits; gaining
    // the focus sends nothing.
    table().EditBox_SetFocus(text);
    ASSERT_EQ(Codes(), std::vector<int>{kNotifyEditCommit});
    float value;
    // A float travels as its bit pattern in the integer value, so 3.5 arrives as 0x40600000. The
    // bits are copied back, since a plain conversion would give a huge number instead.
    int32_t bits = static_cast<int32_t>(notes[0].value);
    std::memcpy(&value, &bits, sizeof value);
    EXPECT_FLOAT_EQ(value, 3.5f);
    EXPECT_FLOAT_EQ(table().EditBox_GetFloatRange(real)->value, 3.5f);
    notes.clear();
    answer = 0;
    SetFocus(owner_);
    ASSERT_EQ(Codes(), std::vector<int>{kNotifyEditCommit});
    // For a text box the value is a pointer to the text and not a copy. It can still be read here
    // because the box is alive and has kept its text.
    EXPECT_STREQ(reinterpret_cast<const char*>(notes[0].value), "abc");
    EXPECT_EQ(Shown(text), "abc");  // a text box keeps its text
    EXPECT_EQ(seams_.beeps, 1);
}

TEST_F(EditTest, PaintsTheTextOverItsBackground) {
    HWND control = Text(8, "WWW");
    ASSERT_NE(control, nullptr);
    // Has the box draw into a bitmap through WM_PRINTCLIENT, so the result does not depend on what
    // covers the window on the screen. The bitmap starts in a colour that no part of the box uses,
    // so pixels left undrawn match none of the counts.
    auto count = [&](COLORREF colour) {
        MemoryCanvas canvas(kW, kH, RGB(1, 2, 3));
        SendMessageA(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.dc()), PRF_CLIENT);
        int n = 0;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) n += canvas.Pixel(x, y) == colour;
        }
        return n;
    };
    // Bounds rather than exact numbers, because the glyph shapes depend on the font and smoothed
    // edges have neither of the two colours.
    EXPECT_GT(count(kBackground), kW * kH / 2);
    EXPECT_GT(count(kInk), 0);
    table().Control_Enable(control, 0);
    EXPECT_GT(count(kBackgroundOff), kW * kH / 2);
    EXPECT_GT(count(kInkOff), 0);
    // Disabling must switch the ink along with the background, so no pixel of the enabled ink may
    // remain.
    EXPECT_EQ(count(kInk), 0);
    table().EditBox_SetText(control, "");
    // With no text the count is exact: the background has to cover the whole box, with no frame or
    // remains of the old text.
    EXPECT_EQ(count(kBackgroundOff), kW * kH);
}

TEST_F(EditTest, TheHookTurnsPlainXAndEIntoCharactersForMobrel) {
    HWND control = Text(20, "");
    ASSERT_NE(control, nullptr);
    // Calls the hook procedure directly, so this test needs neither the foreground nor real key
    // presses. The default info of 1 is a first press with no flags set.
    auto press = [](WPARAM key, LPARAM info = 1) { return EditKeyboardHook(HC_ACTION, key, info); };
    // The thread's real state may have Caps Lock on or a key held, which would change the first
    // results.
    KeyState({VK_SHIFT, VK_CONTROL, VK_MENU, VK_CAPITAL}, 0);
    press('E');
    EXPECT_EQ(Shown(control), "");  // no box has the focus
    table().EditBox_SetFocus(control);
    struct Case {
        const char* name;
        WPARAM key;
        // The flags of a keyboard hook: bit 29 is set while Alt is down and bit 30 when the key
        // was already down, which marks a repeat. These two rows need no held key, because the
        // hook reads them from here.
        LPARAM info;
        int heldKey;  // 0: none
        BYTE state;
        const char* added;
    } cases[] = {
        {"E", 'E', 1, 0, 0, "e"},
        {"X", 'X', 1, 0, 0, "x"},
        {"other key", 'A', 1, 0, 0, ""},
        {"Caps Lock", 'E', 1, VK_CAPITAL, 1, "E"},
        {"Shift", 'E', 1, VK_SHIFT, 0x80, ""},
        {"Ctrl", 'E', 1, VK_CONTROL, 0x80, ""},
        {"Alt", 'E', 1 | (LPARAM{1} << 29), 0, 0, ""},
        {"repeat", 'E', 1 | (LPARAM{1} << 30), 0, 0, ""},
    };
    // Grows from row to row because all of them use the same box. It ends as "exE", since only
    // three rows add a character.
    std::string expected;
    for (const Case& c : cases) {
        if (c.heldKey) KeyState({c.heldKey}, c.state);
        press(c.key, c.info);
        if (c.heldKey) KeyState({c.heldKey}, 0);
        expected += c.added;
        EXPECT_EQ(Shown(control), expected) << c.name;
    }
    // Two more reasons to leave the key alone, each tried on its own: an input method is
    // composing, or the program has another name.
    input_.composing = true;
    press('E');
    input_.composing = false;
    input_.name = "Other.exe";
    press('E');
    EXPECT_EQ(Shown(control), expected);
    // The right name is put back first, so that the missing focus is the only reason left for the
    // last press to do nothing.
    input_.name = "Mobrel.exe";
    SetFocus(owner_);
    press('E');
    EXPECT_EQ(Shown(control), expected);  // the hook left with the focus
}

}  // namespace
}  // namespace bracken::testing

namespace bracken::testing {
namespace {

// Real input arrives some time after SendInput returns, so this keeps looking for about a tenth of
// a second, 20 rounds of 5 ms. TranslateMessage is left out on purpose of the test's logic: a key
// press makes no WM_CHAR of its own here, so a character in the box must come from the hook.
void Pump() {
    MSG msg;
    for (int i = 0; i < 20; ++i) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        Sleep(5);
    }
}

// Real input through the system, which goes to whatever thread has the foreground. The release is
// sent along so that the key is not left held down.
void PressE() {
    INPUT keys[2] = {};
    keys[0].type = keys[1].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = keys[1].ki.wVk = 'E';
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, keys, sizeof(INPUT));
}

// A plain window of another thread that holds the foreground while it lives
// and counts the key presses it gets.
LONG otherKeys = 0;
LRESULT CALLBACK CountKeys(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // Runs on the other thread while the test reads the counter, hence the interlocked increment.
    if (message == WM_KEYDOWN) InterlockedIncrement(&otherKeys);
    return DefWindowProcA(window, message, wparam, lparam);
}

// The constructor returns once the other window is up, or after five seconds, and the destructor
// takes it down again, so one object stands for one spell with the foreground elsewhere. The
// thread needs its own message loop, as the window belongs to the thread that made it.
struct OtherThread {
    static DWORD WINAPI Run(void* param) {
        auto* self = static_cast<OtherThread*>(param);
        WNDCLASSA cls = {};
        cls.lpfnWndProc = CountKeys;
        cls.hInstance = GetModuleHandleA(nullptr);
        cls.lpszClassName = "EditTestOther";
        RegisterClassA(&cls);
        HWND window = CreateWindowExA(0, "EditTestOther", "other", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                                      nullptr, nullptr, nullptr);
        // Stored before ready is signalled, so the constructor's wait ends with the handle already
        // in place.
        self->window = window;
        SetForegroundWindow(window);
        SetFocus(window);
        SetEvent(self->ready);
        MSG msg;
        // Waiting on stop doubles as the pause between rounds: a timeout after 5 ms means carry
        // on, and the signal ends the loop.
        while (WaitForSingleObject(self->stop, 5) == WAIT_TIMEOUT) {
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        }
        // Has to happen on this thread, because a window can be destroyed only by the thread that
        // made it.
        DestroyWindow(window);
        // Frees the class name, so that the next attempt can register it again with a new thread.
        UnregisterClassA("EditTestOther", GetModuleHandleA(nullptr));
        return 0;
    }
    OtherThread() {
        // Both events must exist before the thread starts, since it uses them at once. They reset
        // by hand, so a signal stays set even if nobody is waiting yet.
        ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        thread = CreateThread(nullptr, 0, Run, this, 0, nullptr);
        WaitForSingleObject(ready, 5000);
    }
    ~OtherThread() {
        // The order counts: signal, wait for the thread to finish, and only then close the handles
        // it has been using.
        SetEvent(stop);
        WaitForSingleObject(thread, 5000);
        CloseHandle(thread);
        CloseHandle(ready);
        CloseHandle(stop);
    }
    HANDLE ready, stop, thread;
    HWND window = nullptr;
};

TEST_F(EditTest, TheHookSeesTheKeysOfItsOwnThreadOnly) {
    HWND control = Text(20, "");
    ASSERT_NE(control, nullptr);
    KeyState({VK_SHIFT, VK_CONTROL, VK_MENU, VK_CAPITAL}, 0);
    // Key presses go to the foreground thread, and tests running beside this
    // one may take the foreground at any moment: a press counts only while
    // the foreground stayed where it was put.
    bool pressed = false;
    for (int attempt = 0; attempt < 50 && !pressed; ++attempt) {
        // Empties the box on each attempt, so that a character found afterwards comes from this
        // attempt's press.
        table().EditBox_SetText(control, "");
        SetForegroundWindow(owner_);
        table().EditBox_SetFocus(control);
        Pump();
        // The foreground may have been taken while messages were pumped; a press now would land in
        // some other program.
        if (GetForegroundWindow() != owner_) continue;
        PressE();
        Pump();
        pressed = !Shown(control).empty();
    }
    ASSERT_TRUE(pressed) << "this thread never kept the foreground";
    EXPECT_EQ(Shown(control), "e");
    for (int attempt = 0; attempt < 50 && otherKeys == 0; ++attempt) {
        // Sets the known text again on each attempt, so that a second "e" would show that the hook
        // had acted on a key of the other thread.
        table().EditBox_SetText(control, "e");
        // Lives for one pass of the loop, so the foreground window goes away at the end of each
        // attempt, also after a continue.
        OtherThread other;
        Pump();
        // Keys are pressed only into this test's own windows.
        if (GetForegroundWindow() != other.window) continue;
        PressE();
        Pump();
    }
    // Without this check the last line could pass merely because no key was ever delivered to the
    // other thread.
    ASSERT_GT(otherKeys, 0) << "the other thread never kept the foreground";
    EXPECT_EQ(Shown(control), "e");
}

}  // namespace
}  // namespace bracken::testing

namespace bracken::testing {
namespace {

TEST_F(EditTest, WithoutItsOwnImagesTheBoxShowsWhatLiesUnderIt) {
    auto background = [](HWND control) {
        MemoryCanvas canvas(kW, kH, RGB(1, 2, 3));
        SendMessageA(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.dc()), PRF_CLIENT);
        // Sampled near the right edge at half height. The boxes here are empty, so the pixel is
        // pure background.
        return canvas.Pixel(kW - 3, kH / 2);
    };
    EditDesc onWindow = Base(kEditText);
    onWindow.limit = 4;
    // With no picture of its own the box has to take its background from whatever it is placed on,
    // which is what both halves of this test compare.
    onWindow.background = nullptr;
    HWND plain = Create(onWindow);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(background(plain), fakes::FakeResourceColour(9));  // the window's background

    constexpr COLORREF kPage = RGB(0, 120, 60);
    HGLOBAL pageDib = MakeDib(200, 120, kPage);
    // The page covers 200 x 120, so the box at 20, 20 with 120 x 24 lies wholly on it.
    const POINT corners[4] = {{0, 0}, {200, 0}, {200, 120}, {0, 120}};
    PictureDesc page = {};
    page.shape.kind = kShapePolygon;
    page.shape.polygon.count = 4;
    page.shape.polygon.points = corners;
    page.source = kImageCallerDib;
    page.images[0] = page.images[1] = reinterpret_cast<ImageRef>(pageDib);
    TabDesc tabDesc = {0, 1, &page};
    ControlDesc tab = {};
    tab.owner = owner_;
    tab.flags = kFlagEnabled;
    tab.kind = kKindTab;
    tab.sub = &tabDesc;
    HWND tabWindow = table().Control_Create(&tab);
    ASSERT_NE(tabWindow, nullptr);
    // Built by hand instead of through Create, because a page control is added through its tab and
    // not with Control_Create.
    ControlDesc desc = {};
    desc.owner = owner_;
    desc.flags = kFlagEnabled;
    desc.kind = kKindEditBox;
    desc.sub = &onWindow;
    HWND onPage = table().Tab_AddPageControl(tabWindow, 0, &desc);
    ASSERT_NE(onPage, nullptr);
    EXPECT_EQ(background(onPage), kPage);  // the page's image
    // The tab goes first, since its page was made from the image that is freed on the next line.
    table().Control_Destroy(tabWindow);
    GlobalFree(pageDib);
}

}  // namespace
}  // namespace bracken::testing

namespace bracken::testing {
namespace {

// A press sets the caret and the fixed end of the selection, and a move with capture drags the
// other end. Each part below relies on the text and capture the previous one left.
TEST_F(EditTest, MousePressesPlaceTheCaretAndDragsSelect) {
    HWND control = Text(20, "abcdef");
    ASSERT_NE(control, nullptr);
    auto* edit = static_cast<CMyEditBox*>(ControlOf(control));
    auto send = [&](UINT message, int x) { SendMessageA(control, message, MK_LBUTTON, MAKELPARAM(x, kH / 2)); };
    send(WM_LBUTTONDOWN, kW - 2);
    EXPECT_EQ(edit->caret(), 6);  // past the text: its end
    EXPECT_EQ(GetCapture(), control);
    send(WM_MOUSEMOVE, 0);
    // The pair is given in ascending order although the drag ran backwards, from 6 to 0.
    EXPECT_EQ(edit->Selection(), (std::pair<int, int>{0, 6}));
    send(WM_LBUTTONUP, 0);
    EXPECT_EQ(GetCapture(), nullptr);
    // Typing replaces the whole selection, leaving a text of one character for the double click
    // below.
    Type(control, "x");
    EXPECT_EQ(Shown(control), "x");
    // A release without capture (the end of a double click) leaves the next
    // press without capture.
    send(WM_LBUTTONDBLCLK, 2);
    EXPECT_EQ(edit->Selection(), (std::pair<int, int>{0, 1}));
    send(WM_LBUTTONUP, 2);
    send(WM_LBUTTONDOWN, 0);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(edit->caret(), 0);
    send(WM_LBUTTONUP, 0);
}

TEST_F(EditTest, ALongTextScrollsToKeepTheCaretInView) {
    // Sixty letters in a box 120 pixels wide would have to be two pixels each to fit, so the text
    // must scroll whatever the font.
    std::string text(60, 'W');
    HWND control = Text(80, text.c_str());
    ASSERT_NE(control, nullptr);
    auto* edit = static_cast<CMyEditBox*>(ControlOf(control));
    EXPECT_EQ(edit->firstShown(), 0);
    Key(control, VK_END);
    EXPECT_GT(edit->firstShown(), 0);
    int first = edit->firstShown();
    Key(control, VK_LEFT);
    // One step back from the end is still in view, so the text must stay where it is instead of
    // scrolling with each key.
    EXPECT_EQ(edit->firstShown(), first);
    Key(control, VK_HOME);
    EXPECT_EQ(edit->firstShown(), 0);
    EXPECT_EQ(edit->caret(), 0);
}

}  // namespace
}  // namespace bracken::testing

namespace bracken::testing {
namespace {

TEST_F(EditTest, TheFontAndImagesTheBoxMadeDieWithItAndTheHostsLiveOn) {
    EditDesc captured = Base(kEditText);
    captured.limit = 4;
    captured.background = nullptr;
    EditDesc given = Base(kEditText);
    given.limit = 4;
    // The first box gets its background from what lies under it, the second from the host's
    // images. In both cases the bitmaps it draws with are its own and must be freed with it.
    for (const EditDesc* desc : {&captured, &given}) {
        HWND control = Create(*desc);
        ASSERT_NE(control, nullptr);
        auto* edit = static_cast<CMyEditBox*>(ControlOf(control));
        // The handles are collected while the box is alive, because edit points to a destroyed
        // object after Control_Destroy.
        std::vector<HGDIOBJ> made = {edit->font(), edit->background(true)};
        // Only the box with the host's pictures is asked for a separate disabled image.
        if (desc != &captured) made.push_back(edit->background(false));
        for (HGDIOBJ object : made) EXPECT_NE(GetObjectType(object), 0u);
        table().Control_Destroy(control);
        // GetObjectType answers 0 for a handle that no longer names a GDI object, so this finds a
        // font or bitmap that was left behind.
        for (HGDIOBJ object : made) EXPECT_EQ(GetObjectType(object), 0u);
    }
    // The host's blocks must still be valid: the box may read them but not free them, since
    // TearDown does that.
    for (HGLOBAL dib : dibs_) EXPECT_NE(GlobalSize(dib), 0u);
}

}  // namespace
}  // namespace bracken::testing
