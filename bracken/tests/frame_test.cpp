// Scroll frames: the view grows with its children, the bars range over
// what does not fit and follow the scroll-to flag; the host's bar records
// stay as given.
#include <windows.h>

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "controls/scroll_frame.h"
#include "core/library.h"
#include "core/records.h"
#include "tests/testing.h"

namespace bracken::testing {
namespace {

class FrameTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        WindowDesc desc = Desc(1024, 768);
        desc.backgroundSource = kImageResource;
        desc.background = fakes::FakeResourceId(8, 6, 9);
        owner_ = Track(table().Window_CreateSkinned(&desc));
        ASSERT_NE(owner_, nullptr);
        for (PictureDesc* p : {&track_, &thumb_}) {
            *p = {};
            p->shape.kind = kShapeRect;
            p->source = kImageCallerDib;
        }
        track_.shape.rect = {210, 10, 226, 110};
        thumb_.shape.rect = {0, 0, 16, 10};
        dibs_.push_back(MakeDib(16, 100, RGB(1, 1, 1)));
        track_.images[0] = reinterpret_cast<ImageRef>(dibs_.back());
        dibs_.push_back(MakeDib(16, 10, RGB(2, 2, 2)));
        thumb_.images[0] = reinterpret_cast<ImageRef>(dibs_.back());
        bar_ = {7, 7, 7, 0, 7, &track_, &thumb_, nullptr, nullptr};
        frame_ = Frame({10, 10, 210, 110});
        ASSERT_NE(frame_, nullptr);
    }
    // A drawn frame on `rect` with a vertical bar.
    HWND Frame(RECT rect) {
        drawn_ = {{rect, kFrameSunken, 0, RGB(0, 0, 0), RGB(255, 255, 255), 0, 0}, 0, RGB(50, 60, 70), RGB(90, 90, 90)};
        frameDesc_ = {kFrameBackgroundDrawn, &drawn_, nullptr, &bar_};
        ControlDesc desc = {};
        desc.id = 17;
        desc.owner = owner_;
        desc.flags = kFlagEnabled;
        desc.tooltips = tips_;
        desc.kind = kKindScrollFrame;
        desc.sub = &frameDesc_;
        return Track(table().Control_Create(&desc));
    }
    PictureDesc Picture(RECT rect) {
        PictureDesc picture = {};
        picture.shape.kind = kShapeRect;
        picture.shape.rect = rect;
        picture.source = kImageCallerDib;
        dibs_.push_back(MakeDib(rect.right - rect.left, rect.bottom - rect.top, RGB(3, 3, 3)));
        picture.images[0] = reinterpret_cast<ImageRef>(dibs_.back());
        return picture;
    }
    void TearDown() override {
        for (HGLOBAL dib : dibs_) GlobalFree(dib);
        CoreTest::TearDown();
    }
    HWND Child(int top, int bottom, bool scrollTo) {
        frames_.push_back({{10, top, 50, bottom}, kFrameRaised, 0, RGB(255, 255, 255), RGB(0, 0, 0), 0, 0});
        subs_.push_back({9, &frames_.back()});
        ControlDesc desc = {};
        desc.owner = owner_;
        desc.flags = kFlagEnabled;
        desc.kind = kKindStatic;
        desc.sub = &subs_.back();
        return table().ScrollFrame_AddChild(frame_, &desc, scrollTo ? 1 : 0);
    }
    int ViewTop() const {
        auto* object = dynamic_cast<CMyScrollFrame*>(ControlOf(frame_));
        RECT r;
        GetWindowRect(object->viewWindow(), &r);
        MapWindowPoints(nullptr, frame_, reinterpret_cast<POINT*>(&r), 2);
        return r.top;
    }

    HWND owner_ = nullptr, frame_ = nullptr;
    std::vector<HGLOBAL> dibs_;
    PictureDesc track_ = {}, thumb_ = {};
    ScrollBarDesc bar_ = {};
    RectangleDesc drawn_ = {};
    ScrollFrameDesc frameDesc_ = {};
    const TooltipDesc* const* tips_ = nullptr;  // the next frame's tooltip array
    std::deque<FrameDesc> frames_;              // deques: the controls' records keep their places
    std::deque<StaticDesc> subs_;
};

TEST_F(FrameTest, BarsRangeOverTheViewAndScrollNewChildrenIntoView) {
    EXPECT_EQ(bar_.max, 7);  // the host's record is not written
    EXPECT_EQ(bar_.pageSize, 7);
    int min = -1, max = -1;
    HWND first = Child(10, 40, true);
    ASSERT_NE(first, nullptr);
    table().ScrollFrame_GetScrollRange(frame_, &min, &max, 1);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 50);  // the view (10 + 40) is not taller: 0 to its height
    auto* object = dynamic_cast<CMyScrollFrame*>(ControlOf(frame_));
    EXPECT_FALSE(IsWindowEnabled(object->Bar(true)) && (ControlOf(object->Bar(true))->flags() & kFlagEnabled));
    EXPECT_EQ(ViewTop(), 0);

    HWND second = Child(150, 170, true);  // view 180 high in a frame of 100
    ASSERT_NE(second, nullptr);
    table().ScrollFrame_GetScrollRange(frame_, &min, &max, 1);
    EXPECT_EQ(max, 80);
    EXPECT_TRUE(ControlOf(object->Bar(true))->flags() & kFlagEnabled);
    // Scrolled to the new child as far as the bar reaches.
    EXPECT_EQ(table().ScrollFrame_GetScrollPos(frame_, 1), 80);
    EXPECT_EQ(ViewTop(), -80);
    EXPECT_EQ(table().ScrollFrame_GetScrollPos(frame_, 0), 0);  // no horizontal bar

    EXPECT_EQ(table().ScrollFrame_SetScrollPos(frame_, 20, 1), 1);
    EXPECT_EQ(table().ScrollFrame_GetScrollPos(frame_, 1), 20);
    EXPECT_EQ(table().ScrollFrame_SetScrollPos(frame_, 81, 1), 0);
    table().ScrollFrame_RemoveChild(frame_, second);
    EXPECT_FALSE(IsWindow(second));
    table().ScrollFrame_GetScrollRange(frame_, &min, &max, 1);
    EXPECT_EQ(max, 80);  // removing does not shrink the view
    EXPECT_EQ(table().ScrollFrame_Reserved(frame_, 1, 2), 0);
}

TEST_F(FrameTest, ChildrenArePlacedWhereTheyStandWhateverTheirKind) {
    // A 20-high child at y 400 in a frame 140 high: the view is 820 high, the
    // bar ranges 0 to 680 and scrolls to the child. A check box (with its
    // label) or a radio group counts by its place in the view, as any other
    // control does.
    PictureDesc box = Picture({10, 400, 30, 420});
    const char labelText[] = "label";
    TextDesc label = {{34, 400, 120, 420}, 1, reinterpret_cast<ULONG_PTR>(labelText), DT_LEFT, 0, 0, CLR_INVALID};
    ButtonDesc button = {&box};
    CheckBoxDesc checkBox = {&box, &label};
    RadioDesc radio = {0, 1, &box, &label};
    const struct Case {
        const char* name;
        int kind;
        const void* sub;
    } cases[] = {
        {"push button", kKindButton, &button},
        {"check box", kKindCheckBox, &checkBox},
        {"radio group", kKindRadioGroup, &radio},
    };
    for (const Case& c : cases) {
        HWND frame = Frame({10, 10, 210, 150});
        ASSERT_NE(frame, nullptr) << c.name;
        ControlDesc desc = {};
        desc.owner = owner_;
        desc.flags = kFlagEnabled;
        desc.kind = c.kind;
        desc.sub = c.sub;
        ASSERT_NE(table().ScrollFrame_AddChild(frame, &desc, 1), nullptr) << c.name;
        int min = -1, max = -1;
        table().ScrollFrame_GetScrollRange(frame, &min, &max, 1);
        EXPECT_EQ(min, 0) << c.name;
        EXPECT_EQ(max, 680) << c.name;
        EXPECT_EQ(table().ScrollFrame_GetScrollPos(frame, 1), 400) << c.name;
        table().Control_Destroy(frame);
    }
}

TEST_F(FrameTest, TheBarTakesItsTooltipByIndexWithoutOneOfTheFramesOwn) {
    Tips tips({nullptr, "bar"});
    tips_ = tips.data();
    HWND frame = Frame({10, 10, 210, 110});
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(TipText(frame), "");
    EXPECT_EQ(TipText(dynamic_cast<CMyScrollFrame*>(ControlOf(frame))->Bar(true)), "bar");
}

TEST_F(FrameTest, PaintsItsFrameAndFill) {
    MemoryCanvas canvas(200, 100);
    SendMessageA(frame_, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.dc()), PRF_CLIENT);
    EXPECT_EQ(canvas.Pixel(0, 0), RGB(255, 255, 255));  // sunken: dark on top
    EXPECT_EQ(canvas.Pixel(199, 99), RGB(0, 0, 0));
    EXPECT_EQ(canvas.Pixel(100, 50), RGB(50, 60, 70));
    for (HWND other : {HWND(nullptr), owner_}) {
        EXPECT_EQ(table().ScrollFrame_AddChild(other, nullptr, 0), nullptr);
        EXPECT_EQ(table().ScrollFrame_GetScrollRange(other, nullptr, nullptr, 1), 0);
    }
}

}  // namespace
}  // namespace bracken::testing
