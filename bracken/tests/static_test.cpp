// Frames and filled rectangles through the function table: pixels per style
// and enabled state, the host's pens and brushes outliving the control.
#include <windows.h>

#include <gtest/gtest.h>

#include "core/records.h"
#include "tests/testing.h"

namespace bracken::testing {
namespace {

// The colours all differ, so a sampled pixel tells which pen or brush drew it. kBack is what every
// canvas here starts with: reading it back means the control painted nothing at that spot.
constexpr COLORREF kLight = RGB(250, 240, 230);
constexpr COLORREF kDark = RGB(20, 30, 40);
constexpr COLORREF kLightOff = RGB(200, 100, 50);
constexpr COLORREF kDarkOff = RGB(60, 70, 80);
constexpr COLORREF kFill = RGB(0, 128, 255);
constexpr COLORREF kFillOff = RGB(128, 128, 0);
constexpr COLORREF kBack = RGB(1, 2, 3);
constexpr int kW = 20, kH = 10;

// SetUp gives each test a skinned owner window, Create puts a static control on it, and Render has
// that control paint into a memory canvas whose pixels are then compared.
class StaticTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // The design fills the fake's 1024 x 768 screen: factor 1.
        WindowDesc desc = Desc(1024, 768);
        desc.backgroundSource = kImageResource;
        desc.background = fakes::FakeResourceId(8, 6, 9);
        owner_ = Track(table().Window_CreateSkinned(&desc));
        // A fatal failure in SetUp keeps the test body from running, so the tests use owner_
        // without checking it again.
        ASSERT_NE(owner_, nullptr);
    }
    // The number in sub picks what is made: 9 with a FrameDesc gives a frame, 10 with a
    // RectangleDesc a filled rectangle. Flags of 0 make the control disabled. The handle is not
    // tracked, so a test that gets one destroys it itself.
    HWND Create(const StaticDesc& sub, DWORD flags = kFlagEnabled) {
        ControlDesc desc = {};
        desc.id = 7;
        desc.owner = owner_;
        desc.flags = flags;
        desc.kind = kKindStatic;
        desc.sub = &sub;
        return table().Control_Create(&desc);
    }
    // The rectangle runs from (5, 5) to (25, 15), so the control is 20 x 10. The 0 after the style
    // says that the four values behind it are colours; kPenSourceHandles in its place would make
    // them pen handles.
    static FrameDesc Frame(int style) { return {{5, 5, 5 + kW, 5 + kH}, style, 0, kLight, kDark, kLightOff, kDarkOff}; }
    static void Render(HWND control, MemoryCanvas& canvas) {
        // The control is painted inside this call, with no need of a visible window or a WM_PAINT,
        // so the canvas can be read as soon as it returns.
        SendMessageA(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.dc()), PRF_CLIENT);
    }
    HWND owner_ = nullptr;
};

TEST_F(StaticTest, FrameEdgesFollowStyleAndEnabledState) {
    // On the 20 x 10 control the etched dark outline spans x 0 to 18 and the light one x 1 to 19.
    // So (1, 1) and the right edge at x 19 are both light. Style 7 is no known style and draws
    // nothing.
    struct Case {
        int style;
        bool enabled;
        // Pixels: top-left corner, top edge, left edge, right edge, bottom
        // edge, bottom-right corner, one pixel inside.
        COLORREF corner, top, left, right, bottom, farCorner, inside;
    } cases[] = {
        {kFrameRaised, true, kLight, kLight, kLight, kDark, kDark, kDark, kBack},
        {kFrameSunken, true, kDark, kDark, kDark, kLight, kLight, kLight, kBack},
        {kFrameRaised, false, kLightOff, kLightOff, kLightOff, kDarkOff, kDarkOff, kDarkOff, kBack},
        // Etched: dark outline short by one, light outline moved by one.
        {kFrameEtched, true, kDark, kDark, kDark, kLight, kLight, kLight, kLight},
        {7, true, kBack, kBack, kBack, kBack, kBack, kBack, kBack},
    };
    for (const Case& c : cases) {
        FrameDesc frame = Frame(c.style);
        StaticDesc sub = {9, &frame};
        HWND control = Create(sub, c.enabled ? kFlagEnabled : 0);
        ASSERT_NE(control, nullptr) << c.style;
        EXPECT_EQ(ControlRecordOf(control)->classId, kClassFrame);
        RECT client;
        GetClientRect(control, &client);
        EXPECT_EQ(client.right, kW);
        EXPECT_EQ(client.bottom, kH);
        MemoryCanvas canvas(kW, kH, kBack);
        Render(control, canvas);
        std::string label = "style " + std::to_string(c.style) + (c.enabled ? " enabled" : " disabled");
        EXPECT_EQ(canvas.Pixel(0, 0), c.corner) << label;
        EXPECT_EQ(canvas.Pixel(kW / 2, 0), c.top) << label;
        EXPECT_EQ(canvas.Pixel(0, kH / 2), c.left) << label;
        EXPECT_EQ(canvas.Pixel(kW - 1, kH / 2), c.right) << label;
        EXPECT_EQ(canvas.Pixel(kW / 2, kH - 1), c.bottom) << label;
        EXPECT_EQ(canvas.Pixel(kW - 1, kH - 1), c.farCorner) << label;
        EXPECT_EQ(canvas.Pixel(1, 1), c.inside) << label;
        // A frame leaves its middle unpainted, whatever its style, so the canvas colour must still
        // be there.
        EXPECT_EQ(canvas.Pixel(kW / 2, kH / 2), kBack) << label;
        table().Control_Destroy(control);
    }
}

TEST_F(StaticTest, RectangleFillsInsideItsFrameAndSwitchesBrushWhenDisabled) {
    // The inset is the frame's thickness. For the etched style the fill runs from (2, 2) to (17,
    // 7), and the pixels at x 1 and x 18 still belong to the frame; testing both sides fixes the
    // border to the pixel.
    struct Case {
        int style;
        int inset;
    } cases[] = {{kFrameRaised, 1}, {kFrameSunken, 1}, {kFrameEtched, 2}};
    for (const Case& c : cases) {
        RectangleDesc rectangle = {Frame(c.style), 0, kFill, kFillOff};
        StaticDesc sub = {10, &rectangle};
        HWND control = Create(sub);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(ControlRecordOf(control)->classId, kClassRectangle);
        MemoryCanvas on(kW, kH, kBack);
        Render(control, on);
        EXPECT_EQ(on.Pixel(c.inset, c.inset), kFill) << c.style;
        EXPECT_EQ(on.Pixel(kW - 1 - c.inset, kH - 1 - c.inset), kFill) << c.style;
        EXPECT_NE(on.Pixel(c.inset - 1, kH / 2), kFill) << c.style;
        EXPECT_NE(on.Pixel(kW - c.inset, kH / 2), kFill) << c.style;
        table().Control_Enable(control, 0);
        // A fresh canvas, so that the disabled colour can come from nothing but this second
        // painting.
        MemoryCanvas off(kW, kH, kBack);
        Render(control, off);
        EXPECT_EQ(off.Pixel(kW / 2, kH / 2), kFillOff) << c.style;
        table().Control_Destroy(control);
    }
}

TEST_F(StaticTest, HostPensAndBrushesLiveOnAfterTheControl) {
    HPEN pens[4] = {CreatePen(PS_SOLID, 1, kLight), CreatePen(PS_SOLID, 1, kDark), CreatePen(PS_SOLID, 1, kLightOff),
                    CreatePen(PS_SOLID, 1, kDarkOff)};
    HBRUSH brushes[2] = {CreateSolidBrush(kFill), CreateSolidBrush(kFillOff)};
    // Handles travel in the same integer fields as colours; the two source values in the record
    // tell the control how to read them.
    auto word = [](HGDIOBJ object) { return reinterpret_cast<ULONG_PTR>(object); };
    RectangleDesc rectangle = {
        {{0, 0, kW, kH}, kFrameRaised, kPenSourceHandles, word(pens[0]), word(pens[1]), word(pens[2]), word(pens[3])},
        kFillSourceHandles,
        word(brushes[0]),
        word(brushes[1])};
    StaticDesc sub = {10, &rectangle};
    HWND control = Create(sub);
    ASSERT_NE(control, nullptr);
    MemoryCanvas canvas(kW, kH, kBack);
    Render(control, canvas);
    EXPECT_EQ(canvas.Pixel(0, 0), kLight);
    EXPECT_EQ(canvas.Pixel(kW / 2, kH / 2), kFill);
    table().Control_Destroy(control);
    for (HPEN pen : pens) {
        // GetObjectType answers 0 for a handle that was deleted, so the type shows that destroying
        // the control left the pen alone. The test made the pens and brushes and deletes them
        // itself.
        EXPECT_EQ(GetObjectType(pen), DWORD{OBJ_PEN});
        DeleteObject(pen);
    }
    for (HBRUSH brush : brushes) {
        EXPECT_EQ(GetObjectType(brush), DWORD{OBJ_BRUSH});
        DeleteObject(brush);
    }
}

TEST_F(StaticTest, UnknownSubtypeOrMissingRecordMakesNothing) {
    FrameDesc frame = Frame(kFrameRaised);
    StaticDesc unknown = {5, &frame};
    EXPECT_EQ(Create(unknown), nullptr);
    // The subtype is valid this time, but its record is null.
    StaticDesc missing = {9, nullptr};
    EXPECT_EQ(Create(missing), nullptr);
}

}  // namespace
}  // namespace bracken::testing
