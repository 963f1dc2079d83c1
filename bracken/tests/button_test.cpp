// Push buttons and icons through the function table: presses, moves and
// releases as window messages, repeat ticks through the timer seam, state
// images as pixels.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/picture_controls.h"
#include "core/library.h"
#include "core/records.h"
#include "tests/testing.h"

namespace bracken::testing {
namespace {

// Global because the callback gets nothing but the record and so has no way to reach the fixture.
// It is shared by all tests here, and SetUp empties it. Records are stored by value, so they can
// be checked after the call has returned.
std::vector<NotifyRecord> notes;
int WINAPI Record(NotifyRecord* record) {
    notes.push_back(*record);
    return 1;
}

// Each state image has its own colour.
constexpr COLORREF kColours[6] = {RGB(10, 0, 0),  RGB(0, 20, 0),  RGB(0, 0, 30),
                                  RGB(40, 40, 0), RGB(0, 50, 50), RGB(60, 0, 60)};
// Side of every image in pixels, and so also the width of a slider's thumb.
constexpr int kSize = 16;

// Builds an owner window, six images of one colour each and a picture that uses them, then creates
// controls through the function table. The slider and cycle fixtures inherit all of this and
// differ only in the description they pass.
class ButtonTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        notes.clear();
        WindowDesc desc = Desc(1024, 768);
        desc.backgroundSource = kImageResource;
        desc.background = fakes::FakeResourceId(8, 6, 9);
        owner_ = Track(table().Window_CreateSkinned(&desc));
        ASSERT_NE(owner_, nullptr);
        picture_.shape.kind = kShapeRect;
        // This place is relative to the owner, while the points given to Send are relative to the
        // control, whose middle is (8, 8).
        picture_.shape.rect = {30, 40, 30 + kSize, 40 + kSize};
        picture_.source = kImageCallerDib;
        for (int i = 0; i < 6; ++i) {
            dibs_[i] = MakeDib(kSize, kSize, kColours[i]);
            // The bitmap handle itself serves as the image reference. The fixture still owns it
            // and frees it in TearDown.
            picture_.images[i] = reinterpret_cast<ImageRef>(dibs_[i]);
        }
    }
    void TearDown() override {
        // Controls go before the bitmaps, as they draw from handles that the fixture frees on the
        // next line.
        for (HWND control : controls_) table().Control_Destroy(control);
        for (HGLOBAL dib : dibs_) GlobalFree(dib);
        CoreTest::TearDown();
    }
    // Returns null when the library refuses the description, and then records nothing, so TearDown
    // destroys only controls that exist.
    HWND Button(DWORD flags = kFlagEnabled) {
        button_ = {&picture_};
        ControlDesc desc = {};
        desc.id = 5;
        desc.owner = owner_;
        desc.flags = flags;
        desc.kind = kKindButton;
        desc.notify = Record;
        desc.sub = &button_;
        HWND control = table().Control_Create(&desc);
        if (control) controls_.push_back(control);
        return control;
    }
    // SendMessageA returns after the control has handled the message, so results can be checked on
    // the next line. Each coordinate is cut to 16 bits: -30 travels as 0xFFE2 and has to be read
    // back as signed.
    static void Send(HWND control, UINT message, int x, int y, WPARAM keys = 0) {
        SendMessageA(control, message, keys, MAKELPARAM(x, y));
    }
    std::vector<int> Codes() const {
        std::vector<int> codes;
        for (const NotifyRecord& n : notes) codes.push_back(n.code);
        return codes;
    }
    // Has the control draw itself into a memory canvas, so nothing depends on what is visible on
    // the screen. One pixel from the middle is enough to tell which image was drawn, because each
    // image has a single colour.
    COLORREF Shown(HWND control) {
        MemoryCanvas canvas(kSize, kSize);
        SendMessageA(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.dc()), PRF_CLIENT);
        return canvas.Pixel(kSize / 2, kSize / 2);
    }
    // Counts the timer starts that the seam recorded for this control and interval; each match
    // adds 1. The tests send the ticks themselves as WM_TIMER, so no waiting is involved.
    int RepeatStarts(HWND control, UINT intervalMs) const {
        int count = 0;
        for (const auto& t : seams_.started) {
            count += t.window == control && t.id == kRepeatTimerId && t.intervalMs == intervalMs;
        }
        return count;
    }

    HWND owner_ = nullptr;
    HGLOBAL dibs_[6] = {};
    PictureDesc picture_ = {};
    ButtonDesc button_ = {};
    std::vector<HWND> controls_;
};

TEST_F(ButtonTest, PressMoveReleaseSequences) {
    // With images 16 pixels wide, in is 8, the middle, and out is 21, five pixels past the right
    // edge.
    constexpr int in = kSize / 2, out = kSize + 5;
    struct Step {
        UINT message;
        int x;
    };
    // The codes are the expected notifications in order, 0 being a click. The image is both the
    // expected state number and the index of the expected colour. Note that a release with no
    // press before it still counts as a click, and that a click ends a hover: the button falls
    // back to image 0 with no pointer-left note.
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<int> codes;
        int image;
    } cases[] = {
        {"click inside", {{WM_LBUTTONDOWN, in}, {WM_LBUTTONUP, in}}, {0}, 0},
        {"released outside", {{WM_LBUTTONDOWN, in}, {WM_MOUSEMOVE, out}, {WM_LBUTTONUP, out}}, {}, 0},
        {"out and back", {{WM_LBUTTONDOWN, in}, {WM_MOUSEMOVE, out}, {WM_MOUSEMOVE, in}, {WM_LBUTTONUP, in}}, {0}, 0},
        {"pressed elsewhere", {{WM_LBUTTONUP, in}}, {0}, 0},
        {"pressed and held", {{WM_LBUTTONDOWN, in}}, {}, 1},
        {"held outside", {{WM_LBUTTONDOWN, in}, {WM_MOUSEMOVE, out}}, {}, 0},
        {"hover", {{WM_MOUSEMOVE, in}}, {kNotifyPointerEntered}, 4},
        {"hover and leave", {{WM_MOUSEMOVE, in}, {WM_MOUSEMOVE, out}}, {kNotifyPointerEntered, kNotifyPointerLeft}, 0},
        {"hover then click",
         {{WM_MOUSEMOVE, in}, {WM_LBUTTONDOWN, in}, {WM_LBUTTONUP, in}},
         {kNotifyPointerEntered, 0},
         0},
    };
    for (const Case& c : cases) {
        notes.clear();
        HWND control = Button();
        ASSERT_NE(control, nullptr) << c.name;
        // Moves carry no button flag even between press and release. The button must therefore
        // remember its own press: "held outside" expects image 0 and no hover notes from such a
        // move. The middle serves as y throughout, so only x decides between inside and outside.
        for (const Step& s : c.steps) Send(control, s.message, s.x, in, s.message == WM_MOUSEMOVE ? 0 : MK_LBUTTON);
        EXPECT_EQ(Codes(), c.codes) << c.name;
        EXPECT_EQ(table().Button_GetState(control), c.image) << c.name;
        EXPECT_EQ(Shown(control), kColours[c.image]) << c.name;
        for (const NotifyRecord& n : notes) {
            EXPECT_EQ(n.control, control) << c.name;
            EXPECT_EQ(n.id, 5) << c.name;
        }
        table().Control_Destroy(control);
        // Taken off the list at once, or TearDown would destroy the same window a second time.
        controls_.pop_back();
        // Two cases end with the button still held, so a mouse capture must not carry over into
        // the next case.
        ReleaseCapture();
    }
}

// The same move without key flags would enter the hover, with a note and image 4. The shift flag
// alone prevents both.
TEST_F(ButtonTest, HoverIsIgnoredWhileAButtonOrModifierIsDown) {
    HWND control = Button();
    ASSERT_NE(control, nullptr);
    Send(control, WM_MOUSEMOVE, 4, 4, MK_SHIFT);
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(table().Button_GetState(control), 0);
}

TEST_F(ButtonTest, FocusLossEndsPressAndHoverWithoutNotifying) {
    HWND control = Button();
    ASSERT_NE(control, nullptr);
    Send(control, WM_LBUTTONDOWN, 4, 4, MK_LBUTTON);
    // Called directly, so the result does not hang on which window really has the focus.
    ControlOf(control)->CancelMode();
    Send(control, WM_LBUTTONUP, 4, 4);
    EXPECT_EQ(table().Button_GetState(control), 0);
    // The release after a cancel is one with no press behind it: a click.
    EXPECT_EQ(Codes(), std::vector<int>{0});
    // The second half cancels a hover. Moving out would send a pointer-left note, but a cancel
    // leaves the entered note as the only one.
    notes.clear();
    Send(control, WM_MOUSEMOVE, 4, 4);
    ControlOf(control)->CancelMode();
    EXPECT_EQ(Codes(), std::vector<int>{kNotifyPointerEntered});
    EXPECT_EQ(table().Button_GetState(control), 0);
}

// The press starts one timer with the longer-named delay constant and sends no note. After that
// every tick while held starts the next interval, and whether it also notifies depends on where
// the pointer is.
TEST_F(ButtonTest, RepeatTicksWhileHeldInsidePauseOutsideAndStopWhenDisabled) {
    HWND control = Button(kFlagEnabled | kFlagAutoRepeat);
    ASSERT_NE(control, nullptr);
    Send(control, WM_LBUTTONDOWN, 4, 4, MK_LBUTTON);
    EXPECT_EQ(RepeatStarts(control, kRepeatDelayMs), 1);
    EXPECT_TRUE(notes.empty());
    SendMessageA(control, WM_TIMER, kRepeatTimerId, 0);
    SendMessageA(control, WM_TIMER, kRepeatTimerId, 0);
    EXPECT_EQ(Codes(), (std::vector<int>{0, 0}));
    EXPECT_EQ(RepeatStarts(control, kRepeatIntervalMs), 2);
    Send(control, WM_MOUSEMOVE, kSize + 5, 4, MK_LBUTTON);
    // A tick outside still starts the next interval, which is why the count goes from 2 to 3 while
    // the notes stay at 2. Without that restart, moving back inside could not resume the repeat.
    SendMessageA(control, WM_TIMER, kRepeatTimerId, 0);
    EXPECT_EQ(notes.size(), 2u);                             // paused outside
    EXPECT_EQ(RepeatStarts(control, kRepeatIntervalMs), 3);  // still running
    Send(control, WM_MOUSEMOVE, 4, 4, MK_LBUTTON);
    SendMessageA(control, WM_TIMER, kRepeatTimerId, 0);
    EXPECT_EQ(notes.size(), 3u);
    table().Control_Enable(control, 0);
    ASSERT_FALSE(seams_.stopped.empty());
    EXPECT_EQ(seams_.stopped.back().id, kRepeatTimerId);
    // Stopping a Windows timer does not remove a tick already in the queue, so a late one must be
    // ignored.
    SendMessageA(control, WM_TIMER, kRepeatTimerId, 0);
    EXPECT_EQ(notes.size(), 3u);
    // Image 2 is the disabled look of a button.
    EXPECT_EQ(Shown(control), kColours[2]);
}

// The press sends nothing, the tick sends one click and the release one more, which makes the two
// zeros.
TEST_F(ButtonTest, ReleaseStopsTheRepeatAndCountsOnce) {
    HWND control = Button(kFlagEnabled | kFlagAutoRepeat);
    ASSERT_NE(control, nullptr);
    Send(control, WM_LBUTTONDOWN, 4, 4, MK_LBUTTON);
    SendMessageA(control, WM_TIMER, kRepeatTimerId, 0);
    Send(control, WM_LBUTTONUP, 4, 4);
    EXPECT_EQ(Codes(), (std::vector<int>{0, 0}));
    ASSERT_FALSE(seams_.stopped.empty());
    EXPECT_EQ(seams_.stopped.back().id, kRepeatTimerId);
}

TEST_F(ButtonTest, SetStateTakesOnlyImagesZeroToFive) {
    HWND control = Button();
    ASSERT_NE(control, nullptr);
    // The valid number comes first, so that 6 and -1 would show if they replaced the 3.
    for (int image : {3, 6, -1}) table().Button_SetState(control, image);
    EXPECT_EQ(table().Button_GetState(control), 3);
    EXPECT_EQ(Shown(control), kColours[3]);
    EXPECT_EQ(table().Button_GetState(nullptr), 0);
    table().Button_SetState(nullptr, 1);
    // The owner is a real window but not a button, and gets the same 0 as a null handle.
    EXPECT_EQ(table().Button_GetState(owner_), 0);
}

TEST_F(ButtonTest, BadPicturesMakeNoButton) {
    struct Case {
        const char* name;
        int source, shape;
    } cases[] = {{"source 3", 3, kShapeRect}, {"shape 4", kImageCallerDib, 4}};
    // Each case breaks one field and keeps the other valid, so neither check can hide a gap in the
    // other.
    for (const Case& c : cases) {
        picture_.source = c.source;
        picture_.shape.kind = c.shape;
        EXPECT_EQ(Button(), nullptr) << c.name;
    }
}

// An icon is made from the same picture and even has a callback, yet a move and a press leave it
// silent at image 0. Disabling still works on it and shows image 2, as on a button.
TEST_F(ButtonTest, IconShowsItsImagesAndIgnoresTheMouse) {
    StaticDesc sub = {7, &picture_};
    ControlDesc desc = {};
    desc.owner = owner_;
    desc.flags = kFlagEnabled;
    desc.kind = kKindStatic;
    desc.notify = Record;
    desc.sub = &sub;
    HWND icon = table().Control_Create(&desc);
    ASSERT_NE(icon, nullptr);
    controls_.push_back(icon);
    Send(icon, WM_MOUSEMOVE, 4, 4);
    Send(icon, WM_LBUTTONDOWN, 4, 4, MK_LBUTTON);
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(table().Button_GetState(icon), 0);
    table().Control_Enable(icon, 0);
    EXPECT_EQ(Shown(icon), kColours[2]);
}

// Unlike a push button, the box acts on the press: note and new check are there before the
// release, which then changes nothing. Checking sends kNotifyClicked and unchecking
// kNotifyUnchecked.
TEST_F(ButtonTest, CheckBoxFlipsAndNotifiesAtThePress) {
    CheckBoxDesc box = {&picture_, nullptr};
    ControlDesc desc = {};
    desc.id = 2;
    desc.owner = owner_;
    desc.flags = kFlagEnabled;
    desc.kind = kKindCheckBox;
    desc.notify = Record;
    desc.sub = &box;
    HWND control = table().Control_Create(&desc);
    ASSERT_NE(control, nullptr);
    controls_.push_back(control);
    Send(control, WM_LBUTTONDOWN, 4, 4, MK_LBUTTON);
    EXPECT_EQ(Codes(), std::vector<int>{kNotifyClicked});
    EXPECT_EQ(table().CheckBox_GetCheck(control), 1);
    Send(control, WM_LBUTTONUP, 4, 4);
    EXPECT_EQ(table().CheckBox_GetCheck(control), 1);
    EXPECT_EQ(Shown(control), kColours[1]);
    Send(control, WM_LBUTTONDOWN, 4, 4, MK_LBUTTON);
    Send(control, WM_LBUTTONUP, 4, 4);
    EXPECT_EQ(Codes(), (std::vector<int>{kNotifyClicked, kNotifyUnchecked}));
    EXPECT_EQ(Shown(control), kColours[0]);
    notes.clear();
    // A value of 2 is ignored, not taken as checked. Setting the check from code sends no notes,
    // as the last lines confirm.
    table().CheckBox_SetCheck(control, 2);
    EXPECT_EQ(table().CheckBox_GetCheck(control), 0);
    table().CheckBox_SetCheck(control, 1);
    EXPECT_EQ(table().CheckBox_GetCheck(control), 1);
    table().Control_Enable(control, 0);
    // Image 3 is the disabled look of a checked box; enabled, it shows image 1 when checked and
    // image 0 when not.
    EXPECT_EQ(Shown(control), kColours[3]);
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(table().CheckBox_GetCheck(owner_), 0);
}

class SliderTest : public ButtonTest {
protected:
    // The range is given as upper limit, current value, lower limit: {8, 4, 2} means 4 within 2 to
    // 8.
    HWND Slider(int valueAtStart, int valueAtEnd, int trackPixels, IntRange range) {
        slider_ = {};
        slider_.start = {100, 50};
        // The thumb's width is added so that trackPixels is the distance its left edge can travel.
        // For 100 the track ends at 216, and the left edge runs from 100 to 200.
        slider_.end = {100 + trackPixels + kSize, 50};
        slider_.valueAtStart = valueAtStart;
        slider_.valueAtEnd = valueAtEnd;
        slider_.range = range;
        slider_.thumb = &picture_;
        ControlDesc desc = {};
        desc.id = 9;
        desc.owner = owner_;
        desc.flags = kFlagEnabled;
        desc.kind = kKindSlider;
        desc.notify = Record;
        desc.sub = &slider_;
        HWND control = table().Control_Create(&desc);
        if (control) controls_.push_back(control);
        return control;
    }
    // The track's start in screen coordinates.
    POINT TrackStart() const {
        // Has to match the start point set in Slider, since all expected offsets are measured from
        // here.
        POINT p = {100, 50};
        ClientToScreen(owner_, &p);
        return p;
    }
    // Drags to a screen x on the track's line.
    static void DragTo(HWND control, int screenX) {
        // The message needs a point relative to the thumb, which moves with every drag, so its
        // place is read afresh each time. With the thumb at offset 50, a drag to offset 99 sends
        // 49.
        RECT thumb;
        GetWindowRect(control, &thumb);
        Send(control, WM_MOUSEMOVE, screenX - thumb.left, 2, MK_LBUTTON);
    }
    int ThumbX(HWND control) const {
        RECT thumb;
        GetWindowRect(control, &thumb);
        // Offset of the thumb's left edge from the track's start, so 0 means the start wherever
        // the owner window stands.
        return thumb.left - TrackStart().x;
    }
    SliderDesc slider_ = {};
};

// Ten values over 100 pixels make 10 pixels a step. Offset 50 gives 5, offset 99 is nearest to 10,
// and offset -30 is held at 0.
TEST_F(SliderTest, DragAlongAHundredPixelTrackForZeroToTen) {
    HWND control = Slider(0, 10, 100, {10, 0, 0});
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(ThumbX(control), 0);
    int x0 = TrackStart().x;
    Send(control, WM_LBUTTONDOWN, 2, 2, MK_LBUTTON);
    RECT clip;
    GetClipCursor(&clip);
    EXPECT_EQ(clip.left, x0);
    // The right edge of a clip rectangle is exclusive, so the pointer gets no further than offset
    // 99, and that pixel must still reach the top value.
    EXPECT_EQ(clip.right, x0 + 100);
    DragTo(control, x0 + 50);
    // The press was 2 pixels inside the thumb, yet the left edge lands on the pointer's offset
    // itself: the grab point is not subtracted.
    EXPECT_EQ(ThumbX(control), 50);
    DragTo(control, x0 + 99);  // the clip rectangle's last pixel
    DragTo(control, x0 - 30);
    Send(control, WM_LBUTTONUP, 2, 2);
    // Three drags and the release; the press sends no note of its own.
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_EQ(notes[0].code, kNotifySliderDragging);
    EXPECT_EQ(notes[0].value, 5);
    EXPECT_EQ(notes[1].value, 10);
    EXPECT_EQ(notes[2].value, 0);
    EXPECT_EQ(notes[3].code, kNotifySliderReleased);
    EXPECT_EQ(notes[3].value, 0);
    EXPECT_EQ(notes[3].control, control);
    EXPECT_EQ(notes[3].id, 9);
    RECT freed;
    GetClipCursor(&freed);
    // The release must lift the clip. Any width above 100 proves that, whatever the size of the
    // screen.
    EXPECT_GT(freed.right - freed.left, 100);
}

// At 10 pixels a step, the value 4 puts the thumb at 40, and the limits 2 and 8 put the clip at 20
// and 80.
TEST_F(SliderTest, AllowedRangeNarrowsTheClipAndSetRangeMovesTheThumb) {
    HWND control = Slider(0, 10, 100, {8, 4, 2});
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(ThumbX(control), 40);
    // Reads the clip from the control object, because the cursor itself is confined only once a
    // drag begins.
    auto* slider = static_cast<CMyMovingObj*>(ControlOf(control));
    int x0 = TrackStart().x;
    EXPECT_EQ(slider->clip().left, x0 + 20);
    EXPECT_EQ(slider->clip().right, x0 + 80);
    IntRange wider = {10, 10, 0};
    table().MovingObj_SetRange(control, &wider, 0);
    EXPECT_EQ(ThumbX(control), 40);  // without the move flag the value stays
    table().MovingObj_SetRange(control, &wider, 1);
    EXPECT_EQ(ThumbX(control), 100);
    EXPECT_EQ(slider->clip().right, x0 + 100);
    // A null range and a window that is no slider are both tolerated, and no range change sends a
    // note.
    table().MovingObj_SetRange(control, nullptr, 1);
    table().MovingObj_SetRange(owner_, &wider, 1);
    EXPECT_TRUE(notes.empty());
}

TEST_F(SliderTest, DegenerateTracksKeepTheThumbAtTheStart) {
    // Equal end values leave no span of values, and the other two leave no pixels to travel, so a
    // plain ratio would divide by zero or run backwards. For -6 the track ends at 110, only 10
    // pixels long for a 16-pixel thumb.
    struct Case {
        const char* name;
        int valueAtStart, valueAtEnd, trackPixels;
    } cases[] = {
        {"equal end values", 5, 5, 100},
        {"no travel", 0, 10, 0},
        {"thumb longer than the track", 0, 10, -6},
    };
    for (const Case& c : cases) {
        notes.clear();
        HWND control = Slider(c.valueAtStart, c.valueAtEnd, c.trackPixels, {10, 5, 0});
        ASSERT_NE(control, nullptr) << c.name;
        EXPECT_EQ(ThumbX(control), 0) << c.name;
        int x0 = TrackStart().x;
        Send(control, WM_LBUTTONDOWN, 2, 2, MK_LBUTTON);
        DragTo(control, x0 + 40);
        Send(control, WM_LBUTTONUP, 2, 2);
        ASSERT_FALSE(notes.empty()) << c.name;
        // Only the limits are checked: with no usable track, no single value is the right one, but
        // it must stay within the range.
        EXPECT_GE(notes.back().value, 0) << c.name;
        EXPECT_LE(notes.back().value, 10) << c.name;
        EXPECT_EQ(ThumbX(control), 0) << c.name;
    }
}

// Three states; state s shows colour kColours[s] as its normal image and
// kColours[s + 3] as its pressed image.
class CycleTest : public ButtonTest {
protected:
    // The extra states lie directly behind the description and so continue its states array to
    // three entries. A member placed between the two would break that layout.
    struct ThreeStates {
        CycleDesc desc;
        CycleState more[2];
    };
    HWND Cycle(int count = 3, int initial = 0) {
        cycle_ = {};
        cycle_.desc.count = count;
        cycle_.desc.initial = initial;
        cycle_.desc.shape = picture_.shape;
        CycleState* states = cycle_.desc.states;
        // All three states are filled whatever the count, so a refused description is refused for
        // its numbers alone.
        for (int s = 0; s < 3; ++s) {
            states[s].source = kImageCallerDib;
            states[s].images[0] = picture_.images[s];
            states[s].images[1] = picture_.images[s + 3];
        }
        ControlDesc desc = {};
        desc.id = 16;
        desc.owner = owner_;
        desc.flags = kFlagEnabled;
        desc.kind = kKindCycleButton;
        desc.notify = Record;
        desc.sub = &cycle_.desc;
        HWND control = table().Control_Create(&desc);
        if (control) controls_.push_back(control);
        return control;
    }
    ThreeStates cycle_ = {};
};

// Three clicks lead from 0 to 1, 2 and back to 0, the wrap at the count.
TEST_F(CycleTest, EveryReleaseMovesTheStateAndOnlyClicksNotify) {
    HWND control = Cycle();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(Shown(control), kColours[0]);
    std::vector<LONG_PTR> seen;
    for (int i = 0; i < 3; ++i) {
        Send(control, WM_LBUTTONDOWN, 4, 4, MK_LBUTTON);
        if (i == 0) {
            EXPECT_EQ(Shown(control), kColours[3]);  // pressed image of state 0
        }
        Send(control, WM_LBUTTONUP, 4, 4);
        seen.push_back(table().CycleButton_GetState(control));
    }
    EXPECT_EQ(seen, (std::vector<LONG_PTR>{1, 2, 0}));
    ASSERT_EQ(notes.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(notes[i].code, kNotifySelChanged);
        // The note carries the state reached by the release, not the one that was pressed.
        EXPECT_EQ(notes[i].value, seen[i]);
        EXPECT_EQ(notes[i].control, control);
    }
    // Pressed, then released outside: the state moves on, without a note.
    Send(control, WM_LBUTTONDOWN, 4, 4, MK_LBUTTON);
    Send(control, WM_MOUSEMOVE, kSize + 5, 4, MK_LBUTTON);
    Send(control, WM_LBUTTONUP, kSize + 5, 4);
    // The third click wrapped to 0, so this release outside the button moves on to 1.
    EXPECT_EQ(table().CycleButton_GetState(control), 1);
    EXPECT_EQ(Shown(control), kColours[1]);
    EXPECT_EQ(notes.size(), 3u);
}

// With a count of 3 the last state is 2, so 3 is refused everywhere with a 0. Reading an item
// value gives 0 for a state that was never set as well, so the result alone does not tell the two
// apart.
TEST_F(CycleTest, StateAndValueEntriesRefuseStatesBeyondTheCount) {
    HWND control = Cycle(3, 2);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(table().CycleButton_GetState(control), 2);
    EXPECT_EQ(Shown(control), kColours[2]);
    EXPECT_EQ(table().CycleButton_SetState(control, 3), 0);
    EXPECT_EQ(table().CycleButton_SetState(control, 1), 1);
    EXPECT_EQ(Shown(control), kColours[1]);
    EXPECT_EQ(table().CycleButton_GetItemValue(control, 1), 0);
    EXPECT_EQ(table().CycleButton_SetItemValue(control, 1, 77), 1);
    EXPECT_EQ(table().CycleButton_SetItemValue(control, 3, 77), 0);
    EXPECT_EQ(table().CycleButton_GetItemValue(control, 1), 77);
    EXPECT_EQ(table().CycleButton_GetItemValue(control, 3), 0);
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(table().CycleButton_GetState(owner_), 0);
    EXPECT_EQ(table().CycleButton_SetState(nullptr, 0), 0);
}

// A count of 0 leaves no state to show, and with three states the initial one must lie from 0 to
// 2; 3 and -1 are the nearest misses on either side.
TEST_F(CycleTest, CountsAndInitialStatesOutOfRangeMakeNoButton) {
    EXPECT_EQ(Cycle(0, 0), nullptr);
    EXPECT_EQ(Cycle(3, 3), nullptr);
    EXPECT_EQ(Cycle(3, -1), nullptr);
}

}  // namespace
}  // namespace bracken::testing
