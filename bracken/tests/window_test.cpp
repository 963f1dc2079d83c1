// Top-level windows: records, scaling, backgrounds, placement, procedures.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "core/library.h"
#include "tests/testing.h"
#include "windows/main_window.h"
#include "windows/main_window_record.h"

namespace bracken::testing {
namespace {

using fakes::FakeResourceColour;
using fakes::FakeResourceId;

// What the callbacks below have seen, and the answer Close is to give. Global because the
// callbacks carry no context; SetUp starts each test with a fresh one.
struct Calls {
    std::vector<UINT> messages;
    std::vector<HWND> closes;
    std::vector<WPARAM> chars;
    int closeAnswer = 1;
    bool recordAliveAtNcDestroy = false;
};
Calls calls;

// A zero answer keeps the window open, any other lets WM_CLOSE destroy it.
int WINAPI Close(HWND window) {
    calls.closes.push_back(window);
    return calls.closeAnswer;
}
// Nonzero means the character is taken, so 'a' stops here and other characters go on to the
// window's usual handling.
int WINAPI Char(HWND, WPARAM code, LPARAM) {
    calls.chars.push_back(code);
    return code == 'a';
}
// Claims only WM_USER + 1 as handled. During WM_NCDESTROY it also looks the window's record up, to
// show that a callback can still reach it at that point.
int WINAPI Messages(HWND window, UINT message, WPARAM, LPARAM) {
    calls.messages.push_back(message);
    if (message == WM_NCDESTROY) calls.recordAliveAtNcDestroy = TopLevelRecordOf(window) != nullptr;
    return message == WM_USER + 1;
}

// Creates windows through the entry table, as a host would, and tracks them so that TearDown
// destroys whatever a failed test leaves behind.
class WindowTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        calls = Calls{};
    }
    // Taking the description by value lets tests pass a temporary, while the table wants a
    // pointer.
    HWND Skinned(WindowDesc desc) { return Track(table().Window_CreateSkinned(&desc)); }
    HWND Custom(WindowDesc desc) { return Track(table().Window_CreateCustom(&desc)); }
    static WindowDesc WithBackground(int width, int height, int source, ImageRef ref) {
        WindowDesc desc = Desc(width, height);
        desc.backgroundSource = source;
        desc.background = ref;
        return desc;
    }
    static RECT ScreenRect(HWND window) {
        RECT rect;
        GetWindowRect(window, &rect);
        return rect;
    }
};

// The factor is the smaller of the two ratios of screen to design. 1000 x 500 on 1024 x 768 gives
// 1.024 and 1.536, so 1.024; 300 x 600 gives 3.41 and 1.28, so 1.28.
TEST_F(WindowTest, TheFactorFitsTheDesignToTheScreen) {
    struct Case {
        int width, height, screenWidth, screenHeight;
        double factor;
    } cases[] = {
        {800, 600, 1024, 768, 1.28},   {800, 600, 1280, 800, 800.0 / 600.0}, {640, 480, 640, 480, 1.0},
        {1000, 500, 1024, 768, 1.024}, {300, 600, 1024, 768, 1.28},
    };
    for (const Case& c : cases) {
        // The screen has to be set before the window is made, because the factor is expected to
        // follow from it at creation.
        fakes_.Service().screen.width = c.screenWidth;
        fakes_.Service().screen.height = c.screenHeight;
        HWND window = Skinned(WithBackground(c.width, c.height, kImageResource, FakeResourceId(4, 4, 1)));
        ASSERT_NE(window, nullptr);
        double factor = 0;
        table().Window_GetScale(window, &factor);
        EXPECT_DOUBLE_EQ(factor, c.factor) << c.width << "x" << c.height;
        RECT rect = ScreenRect(window);
        // Sizes are rounded to the nearest pixel, not cut: 800 * 800 / 600 = 1066.67 becomes 1067.
        EXPECT_EQ(rect.right - rect.left, static_cast<LONG>(std::lround(c.width * c.factor)));
        EXPECT_EQ(rect.bottom - rect.top, static_cast<LONG>(std::lround(c.height * c.factor)));
        DestroyWindow(window);
    }
    // A custom main window keeps design units.
    HWND custom = Custom(Desc(800, 600));
    double factor = 0;
    table().Window_GetScale(custom, &factor);
    EXPECT_EQ(factor, 1.0);
}

TEST_F(WindowTest, ShapesAreMeasuredAtTheWindowsScale) {
    HWND window = Skinned(WithBackground(800, 600, kImageResource, FakeResourceId(4, 4, 1)));
    ShapeDesc rect = {};
    rect.kind = kShapeRect;
    rect.rect = {10, 10, 110, 60};
    // The points span x from 5 to 15 and y from 5 to 25, so the size is that of the 10 x 20
    // bounding box, whatever its distance from the origin.
    const POINT points[] = {{5, 5}, {15, 5}, {10, 25}};
    ShapeDesc polygon = {};
    polygon.kind = kShapePolygon;
    polygon.polygon.count = 3;
    polygon.polygon.points = points;
    // A copy of the valid rectangle with only the kind changed, so the kind alone can be the cause
    // of the refusal.
    ShapeDesc unknown = rect;
    unknown.kind = 7;
    SIZE size = {};
    EXPECT_EQ(table().Window_MeasureShape(window, &rect, &size), 1);
    EXPECT_EQ(size.cx, 128);
    EXPECT_EQ(size.cy, 64);
    EXPECT_EQ(table().Window_MeasureShape(window, &polygon, &size), 1);
    EXPECT_EQ(size.cx, 13);  // 10 * 1.28 = 12.8
    EXPECT_EQ(size.cy, 26);  // 20 * 1.28 = 25.6
    // Values no measurement gives, so that the last check can tell whether a refused call wrote to
    // the size.
    size = {-1, -1};
    EXPECT_EQ(table().Window_MeasureShape(window, &unknown, &size), 0);
    EXPECT_EQ(table().Window_MeasureShape(nullptr, &rect, &size), 0);
    EXPECT_EQ(table().Window_MeasureShape(window, nullptr, &size), 0);
    EXPECT_EQ(size.cx, -1);
}

// Gives the same 50 x 25 image size through each source, each in a colour of its own, so one set
// of pixel checks serves them all.
TEST_F(WindowTest, BackgroundsOfEveryKindAreDrawnAtTheWindowsScale) {
    std::string folder = TempFolder();
    WriteBmp(folder + "\\bg.bmp", 50, 25, RGB(10, 200, 30));
    HGLOBAL callerDib = MakeDib(50, 25, RGB(200, 20, 90));
    HDC screen = GetDC(nullptr);
    HBITMAP callerBitmap = CreateCompatibleBitmap(screen, 50, 25);
    ReleaseDC(nullptr, screen);
    {
        MemoryCanvas fill(50, 25, RGB(60, 70, 80));
        // A bitmap can be selected into only one DC at a time, so it is borrowed for the painting
        // and taken out again before a window gets to use it. That also gives the canvas back the
        // bitmap its destructor expects.
        HGDIOBJ old = SelectObject(fill.dc(), callerBitmap);
        RECT all = {0, 0, 50, 25};
        HBRUSH brush = CreateSolidBrush(RGB(60, 70, 80));
        FillRect(fill.dc(), &all, brush);
        DeleteObject(brush);
        SelectObject(fill.dc(), old);
    }
    struct Case {
        int source;
        ImageRef ref;
        COLORREF colour;
    } cases[] = {
        {kImageResource, static_cast<ImageRef>(FakeResourceId(50, 25, 77)), FakeResourceColour(77)},
        {kImageFile, reinterpret_cast<ImageRef>("bg.bmp"), RGB(10, 200, 30)},
        {kImageFileAlt, reinterpret_cast<ImageRef>("bg.bmp"), RGB(10, 200, 30)},
        {kImageCallerDib, reinterpret_cast<ImageRef>(callerDib), RGB(200, 20, 90)},
        {kImageCallerBitmap, reinterpret_cast<ImageRef>(callerBitmap), RGB(60, 70, 80)},
    };
    for (const Case& c : cases) {
        WindowDesc desc = WithBackground(800, 600, c.source, c.ref);
        // Serves the two file cases, which name only "bg.bmp"; the description keeps a pointer, so
        // the string has to outlive the call.
        desc.imageFolder = folder.c_str();
        HWND window = Skinned(desc);
        ASSERT_NE(window, nullptr) << c.source;
        // 50 x 25 at 1.28: 64 x 32.
        MemoryCanvas canvas(100, 50);
        SendMessageA(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(canvas.dc()), 0);
        // Checks the first and the last pixel inside the 64 x 32 image, then the first column and
        // the first row beyond it, which must still show the canvas's own fill.
        EXPECT_EQ(canvas.Pixel(0, 0), c.colour) << c.source;
        EXPECT_EQ(canvas.Pixel(63, 31), c.colour) << c.source;
        EXPECT_EQ(canvas.Pixel(64, 10), RGB(1, 2, 3)) << c.source;
        EXPECT_EQ(canvas.Pixel(10, 32), RGB(1, 2, 3)) << c.source;
        DestroyWindow(window);
    }
    // The caller's images stay the caller's.
    EXPECT_TRUE(IsReadableDib(callerDib));
    // Asked after the windows are destroyed, since that is when a library that took ownership
    // would have freed the images.
    EXPECT_EQ(GetObjectType(callerBitmap), DWORD{OBJ_BITMAP});
    GlobalFree(callerDib);
    DeleteObject(callerBitmap);
    // The file goes first, because RemoveDirectoryA only removes an empty folder.
    DeleteFileA((folder + "\\bg.bmp").c_str());
    RemoveDirectoryA(folder.c_str());
}

TEST_F(WindowTest, BackgroundKindsAndUnreadableImages) {
    // Kinds outside 2, 4, 5, 6, 11 make no skinned window and no dialog.
    for (int source : {0, 1, 3, 7, 12}) {
        EXPECT_EQ(Skinned(WithBackground(80, 60, source, 1)), nullptr) << source;
        WindowDesc dialog = WithBackground(80, 60, source, 1);
        // A template other than zero leads to the dialog path, which has to refuse the same kinds.
        dialog.dialogTemplate = 5;
        EXPECT_EQ(Skinned(dialog), nullptr) << source;
    }
    // A custom window does without.
    EXPECT_NE(Custom(WithBackground(80, 60, 0, 0)), nullptr);

    // An image that cannot be read leaves the window without background.
    HGLOBAL moveable = GlobalAlloc(GMEM_MOVEABLE, 4096);
    HGLOBAL shortBlock = MakeDib(8, 8, RGB(1, 1, 1));
    // Cuts the block to 60 bytes. The 40-byte header stays intact, but of the 8 rows of 24 bytes
    // it promises only 20 bytes are left, so the size has to be checked against the header.
    shortBlock = GlobalReAlloc(shortBlock, 60, 0);
    HGLOBAL topDown = MakeDib(8, 8, RGB(1, 1, 1));
    // A negative height marks rows stored from the top down.
    static_cast<BITMAPINFOHEADER*>(static_cast<void*>(topDown))->biHeight = -8;
    HGLOBAL coreHeader = MakeDib(8, 8, RGB(1, 1, 1));
    // 12 is the size of the older BITMAPCOREHEADER, whose fields lie elsewhere, so the block must
    // not be read as a BITMAPINFOHEADER.
    static_cast<BITMAPINFOHEADER*>(static_cast<void*>(coreHeader))->biSize = 12;
    struct Case {
        const char* name;
        int source;
        ImageRef ref;
    } cases[] = {
        {"moveable DIB", kImageCallerDib, reinterpret_cast<ImageRef>(moveable)},
        {"short block", kImageCallerDib, reinterpret_cast<ImageRef>(shortBlock)},
        {"top-down", kImageCallerDib, reinterpret_cast<ImageRef>(topDown)},
        {"core header", kImageCallerDib, reinterpret_cast<ImageRef>(coreHeader)},
        {"not a bitmap", kImageCallerBitmap, 0x1234},
        {"missing file", kImageFile, reinterpret_cast<ImageRef>("no-such.bmp")},
        {"unknown resource", kImageResource, 12345},
        {"zero reference", kImageResource, 0},
    };
    for (const Case& c : cases) {
        // A known kind with a bad image is treated differently from an unknown kind: the window is
        // still made, and only its background is missing.
        HWND window = Skinned(WithBackground(80, 60, c.source, c.ref));
        ASSERT_NE(window, nullptr) << c.name;
        MemoryCanvas canvas(20, 20);
        SendMessageA(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(canvas.dc()), 0);
        // Erasing must leave the canvas as it was, so its own fill colour is still there.
        EXPECT_EQ(canvas.Pixel(5, 5), RGB(1, 2, 3)) << c.name;
        DestroyWindow(window);
    }
    // The blocks are still the test's to free, even though the library turned them down.
    for (HGLOBAL block : {moveable, shortBlock, topDown, coreHeader}) GlobalFree(block);
}

// The long folders lie around MAX_PATH, 260 characters with the terminator. 258 letters and a
// backslash just fit, 259 do not, and 400 are far beyond. The file name has to arrive whole in
// each case, with exactly one backslash before it.
TEST_F(WindowTest, FileNamesTakeTheImageFolderWhateverItsLength) {
    struct Case {
        std::string folder;
        bool hasFolder;
        std::string expected;
    } cases[] = {
        {"", false, "bg.bmp"},
        {"C:\\images", true, "C:\\images\\bg.bmp"},
        {"C:\\images\\", true, "C:\\images\\bg.bmp"},
        {std::string(258, 'a'), true, std::string(258, 'a') + "\\bg.bmp"},
        {std::string(259, 'b'), true, std::string(259, 'b') + "\\bg.bmp"},
        {std::string(400, 'c') + "\\", true, std::string(400, 'c') + "\\bg.bmp"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, because the comparison below is with the whole log and not with a
        // part of it.
        fakes_.Service().ClearLog();
        WindowDesc desc = WithBackground(80, 60, kImageFile, reinterpret_cast<ImageRef>("bg.bmp"));
        // A null folder leaves the name as the caller gave it.
        desc.imageFolder = c.hasFolder ? c.folder.c_str() : nullptr;
        HWND window = Skinned(desc);
        ASSERT_NE(window, nullptr) << c.folder.size();
        // The path is read from the fake's log, so none of these folders has to exist.
        EXPECT_EQ(fakes_.ServiceLog(), "LoadFileImage(" + c.expected + ")\n") << c.folder.size();
        DestroyWindow(window);
    }
}

TEST_F(WindowTest, DesignSizesOfZeroOrLessMakeNoScaledWindow) {
    // Each size has at least one bad side, zero or negative, so width and height are both seen to
    // be checked.
    for (SIZE size : {SIZE{0, 600}, SIZE{800, 0}, SIZE{-800, 600}, SIZE{800, -1}}) {
        WindowDesc desc = WithBackground(size.cx, size.cy, kImageResource, FakeResourceId(4, 4, 1));
        EXPECT_EQ(Skinned(desc), nullptr);
        // The same description again as a dialog, which is scaled too and so has to refuse as
        // well.
        desc.dialogTemplate = 3;
        EXPECT_EQ(Skinned(desc), nullptr);
    }
    EXPECT_EQ(table().Window_CreateSkinned(nullptr), nullptr);
    EXPECT_EQ(table().Window_CreateCustom(nullptr), nullptr);
    // A refused creation must not leave a record behind in the library's list.
    EXPECT_TRUE(Library().mainRecords.empty());
}

TEST_F(WindowTest, CustomWindowsIgnoreTheDesignSize) {
    // A custom window is never scaled, so its design size plays no part.
    for (SIZE size : {SIZE{0, 0}, SIZE{0, 600}, SIZE{-800, 600}}) {
        HWND window = Custom(Desc(size.cx, size.cy));
        ASSERT_NE(window, nullptr) << size.cx << "x" << size.cy;
        double factor = 0;
        table().Window_GetScale(window, &factor);
        // The factor stays 1.0 even where dividing by the design size would be a division by zero.
        EXPECT_EQ(factor, 1.0);
        DestroyWindow(window);
    }
    EXPECT_TRUE(Library().mainRecords.empty());
}

TEST_F(WindowTest, ADesignOfOnePixelScalesItsBackgroundOrFailsCleanly) {
    // A 1x1 design on a 1024x768 screen has the factor 768: a background of
    // 53x53 grows to 40704 pixels a side, more than a bitmap may hold.
    for (SIZE image : {SIZE{4, 4}, SIZE{53, 53}}) {
        HWND window = Skinned(WithBackground(1, 1, kImageResource, FakeResourceId(image.cx, image.cy, 1)));
        // Either outcome is accepted: a null window is the clean failure, and a window that was
        // made must have the right factor. The 4 x 4 image needs only 3072 pixels a side.
        if (!window) continue;
        double factor = 0;
        table().Window_GetScale(window, &factor);
        EXPECT_EQ(factor, 768.0) << image.cx;
        DestroyWindow(window);
    }
    // Holds for both outcomes, so a failed scaling has to take its record along.
    EXPECT_TRUE(Library().mainRecords.empty());
}

// Throws as an allocation that fails would, while a window's record is made.
class ThrowingRecordSteps : public RecordSteps {
public:
    void Making(HWND) override { throw std::bad_alloc(); }
};

// Carries the class name in and the result out through the single LPARAM of the enumeration.
struct ClassSearch {
    const char* cls;
    bool found;
};

// Compares without regard to case, as Windows does for class names. If the name cannot be read the
// buffer stays empty and matches nothing. Returning TRUE keeps the enumeration going.
BOOL CALLBACK MatchClass(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<ClassSearch*>(param);
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    if (lstrcmpiA(name, search->cls) == 0) search->found = true;
    return TRUE;
}

// Looks at the windows of this thread that are not children, which is enough here as the attempts
// below are made without a parent.
bool AnyWindowOfClass(const char* cls) {
    ClassSearch search = {cls, false};
    EnumThreadWindows(GetCurrentThreadId(), MatchClass, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

TEST_F(WindowTest, RunningOutOfMemoryWhileTheRecordIsMadeMakesNoWindowAndLeavesNothing) {
    ThrowingRecordSteps throwing;
    Seams seams = seams_.seams();
    // Replaces one member in a copy of the recording seams; the others go on recording.
    seams.recordSteps = &throwing;
    SetSeams(seams);
    WindowDesc skinned = WithBackground(800, 600, kImageResource, FakeResourceId(4, 4, 1));
    // Together the three calls below cover a skinned window, a dialog and a custom window.
    WindowDesc dialog = skinned;
    dialog.dialogTemplate = 3;

    EXPECT_EQ(table().Window_CreateSkinned(&skinned), nullptr);
    EXPECT_EQ(table().Window_CreateSkinned(&dialog), nullptr);
    EXPECT_EQ(table().Window_CreateCustom(&skinned), nullptr);

    // The throwing steps live in this function, so the seams must stop pointing at them before
    // TearDown runs. The last creation needs the usual steps as well.
    SetSeams(seams_.seams());
    EXPECT_TRUE(Library().mainRecords.empty());
    EXPECT_FALSE(AnyWindowOfClass(kSkinnedClass));
    EXPECT_FALSE(AnyWindowOfClass(kCustomClass));
    // This is the system's own class for dialogs, so it finds a dialog left behind by the second
    // attempt.
    EXPECT_FALSE(AnyWindowOfClass("#32770"));
    // The background image each attempt loaded is gone with its record (the
    // fakes count their bitmaps at the end), and the next window is made.
    EXPECT_NE(Skinned(skinned), nullptr);
}

TEST_F(WindowTest, CentringUsesTheServicesScreen) {
    // A size unlike the fake's usual one shows that the service is asked and not the real desktop.
    // Centring 400 x 300 gives (1000 - 400) / 2 = 300 and (700 - 300) / 2 = 200.
    fakes_.Service().screen.width = 1000;
    fakes_.Service().screen.height = 700;
    WindowDesc desc = Desc(400, 300);
    desc.centre = 1;
    HWND custom = Custom(desc);
    RECT rect = ScreenRect(custom);
    EXPECT_EQ(rect.left, 300);
    EXPECT_EQ(rect.top, 200);
    EXPECT_EQ(rect.right - rect.left, 400);

    // A child window is placed in its parent's client coordinates.
    HWND parent = Custom(Desc(600, 500));
    // Moves the parent off the origin, as otherwise client and screen coordinates would agree and
    // a missing conversion would go unnoticed.
    SetWindowPos(parent, nullptr, 50, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    desc.parent = parent;
    desc.style = WS_CHILD;
    HWND child = Custom(desc);
    rect = ScreenRect(child);
    // The child is centred on the screen and not in its parent, so it lands on the same spot as
    // the window above.
    EXPECT_EQ(rect.left, 300);
    EXPECT_EQ(rect.top, 200);
    // Maps the rectangle as two points. With the parent at 50, 40 the corner 300, 200 becomes 250,
    // 160.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    EXPECT_EQ(rect.left, 250);
    EXPECT_EQ(rect.top, 160);

    // Without the flag only the size is set.
    WindowDesc plain = Desc(123, 45);
    rect = ScreenRect(Custom(plain));
    EXPECT_EQ(rect.right - rect.left, 123);
    EXPECT_EQ(rect.bottom - rect.top, 45);
}

TEST_F(WindowTest, WindowShapesBecomeRegions) {
    // The long side runs from 100, 0 to 0, 100, so points whose x and y add up to less than 100
    // are inside: 10, 10 is, 90, 90 is not.
    const POINT triangle[] = {{0, 0}, {100, 0}, {0, 100}};
    struct Case {
        int kind;
        // Chosen close to where shapes differ. A rectangle region leaves out its right and bottom
        // edge, so 99, 99 is inside and 100, 100 is not. The point 2, 2 is about 68 from the
        // centre of an ellipse of radius 50.
        POINT inside, outside;
    } cases[] = {
        {kShapeRect, {99, 99}, {100, 100}},  {kShapeRoundRect, {50, 50}, {0, 0}},
        {kShapeEllipse, {50, 50}, {2, 2}},   {9, {50, 50}, {2, 2}},  // any other kind: an ellipse
        {kShapePolygon, {10, 10}, {90, 90}},
    };
    for (const Case& c : cases) {
        WindowDesc desc = Desc(100, 100);
        desc.shape.kind = c.kind;
        // Of the kinds tried here, only the rounded rectangle depends on the corner size; 40 is
        // enough to cut off the pixel at 0, 0.
        desc.shape.cornerWidth = desc.shape.cornerHeight = 40;
        if (c.kind == kShapePolygon) {
            desc.shape.polygon.count = 3;
            desc.shape.polygon.points = triangle;
        }
        HWND window = Custom(desc);
        ASSERT_NE(window, nullptr);
        // GetWindowRgn copies into a region that must already exist, so an empty one is made
        // first. The copy belongs to the test; the window keeps its own.
        HRGN region = CreateRectRgn(0, 0, 0, 0);
        ASSERT_NE(GetWindowRgn(window, region), ERROR) << c.kind;
        EXPECT_TRUE(PtInRegion(region, c.inside.x, c.inside.y)) << c.kind;
        EXPECT_FALSE(PtInRegion(region, c.outside.x, c.outside.y)) << c.kind;
        DeleteObject(region);
        DestroyWindow(window);
    }
    // A polygon without points: the window stays, unshaped and unsized.
    WindowDesc empty = Desc(100, 100);
    empty.shape.kind = kShapePolygon;
    HWND window = Custom(empty);
    ASSERT_NE(window, nullptr);
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    // ERROR is how GetWindowRgn reports a window that has no region.
    EXPECT_EQ(GetWindowRgn(window, region), ERROR);
    DeleteObject(region);
}

TEST_F(WindowTest, CaptionPressesGoThroughTheDragStarter) {
    HWND window = Skinned(WithBackground(80, 60, kImageResource, FakeResourceId(4, 4, 1)));
    ASSERT_NE(window, nullptr);
    // Activated (not by a click): one drag from point 0. (Showing activates
    // it too, unless another program holds the foreground.)
    seams_.drags.clear();
    SendMessageA(window, WM_ACTIVATE, WA_ACTIVE, 0);
    // Asserted and not just expected, because the next lines index the first element.
    ASSERT_EQ(seams_.drags.size(), 1u);
    EXPECT_EQ(seams_.drags[0].window, window);
    EXPECT_EQ(seams_.drags[0].point.x, 0);
    EXPECT_EQ(seams_.drags[0].point.y, 0);
    seams_.drags.clear();
    // The drag has to carry the point of the press, here 5, 7, unlike the one from activation.
    SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 7));
    ASSERT_EQ(seams_.drags.size(), 1u);
    EXPECT_EQ(seams_.drags[0].point.x, 5);
    EXPECT_EQ(seams_.drags[0].point.y, 7);
    // Activation by a click starts none.
    seams_.drags.clear();
    SendMessageA(window, WM_ACTIVATE, WA_CLICKACTIVE, 0);
    EXPECT_TRUE(seams_.drags.empty());
    // A custom window drags nothing by itself.
    Custom(Desc(80, 60));
    EXPECT_TRUE(seams_.drags.empty());
}

TEST_F(WindowTest, ShownSkinnedWindowWithTheRealDragStarterIsCreatedAndTheCallReturns) {
    // No button is down: a caption press would start the system's move loop,
    // which waits for a release that never comes.
    Seams seams = seams_.seams();
    seams.dragStarter = nullptr;  // the real one
    SetSeams(seams);
    // Everything the thread needs and its result. It lives on this stack, so the function must not
    // return before the thread has ended.
    struct Run {
        const ControlEntryTable* table;
        WindowDesc desc;
        HWND created = nullptr;
    } run = {&table(), WithBackground(80, 60, kImageResource, FakeResourceId(4, 4, 1))};
    // On a thread of its own, so that a window caught in a move loop can be
    // let go (Esc ends the loop) and the test fails instead of hanging.
    auto body = [](void* param) WINAPI -> DWORD {
        // The window is made and destroyed on this one thread, because DestroyWindow works only on
        // the thread that created the window. For the same reason it is not tracked for TearDown.
        auto* r = static_cast<Run*>(param);
        r->created = r->table->Window_CreateSkinned(&r->desc);
        // Activated again as when a menu's pop-up or a combo's list closes.
        if (r->created) SendMessageA(r->created, WM_ACTIVATE, WA_ACTIVE, 0);
        if (r->created) DestroyWindow(r->created);
        return 0;
    };
    DWORD threadId = 0;
    HANDLE thread = CreateThread(nullptr, 0, body, &run, 0, &threadId);
    ASSERT_NE(thread, nullptr);
    DWORD waited = WaitForSingleObject(thread, 5000);
    EXPECT_EQ(waited, WAIT_OBJECT_0) << "the window is caught in a move loop";
    // Posts Esc again every 200 ms until the thread ends, since leaving one move loop may lead
    // into another: both the creation and the activation afterwards could start one.
    while (waited == WAIT_TIMEOUT) {
        PostThreadMessageA(threadId, WM_KEYDOWN, VK_ESCAPE, 0);
        waited = WaitForSingleObject(thread, 200);
    }
    CloseHandle(thread);
    EXPECT_NE(run.created, nullptr);
    // After the wait the thread has finished, so its result can be read without a lock.
    EXPECT_FALSE(run.created && IsWindow(run.created));
}

TEST_F(WindowTest, CloseProcVetoesAndCharProcTakesCharacters) {
    WindowDesc desc = WithBackground(80, 60, kImageResource, FakeResourceId(4, 4, 1));
    desc.closeProc = Close;
    desc.charProc = Char;
    HWND window = Skinned(desc);
    // The veto comes first, so the same window can show both answers; the character tests in
    // between need it alive.
    calls.closeAnswer = 0;
    SendMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(window));
    // Char claims 'a' by returning 1, yet the sender gets 0, the usual reply for a handled
    // WM_CHAR.
    EXPECT_EQ(SendMessageA(window, WM_CHAR, 'a', 1), 0);
    SendMessageA(window, WM_CHAR, 'b', 1);
    EXPECT_EQ(calls.chars, (std::vector<WPARAM>{'a', 'b'}));
    calls.closeAnswer = 1;
    SendMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window));
    // Two entries, one for the vetoed close and one for the accepted one: the procedure is asked
    // once per WM_CLOSE.
    EXPECT_EQ(calls.closes, (std::vector<HWND>{window, window}));
}

TEST_F(WindowTest, CallbacksMayDestroyTheirWindow) {
    WindowDesc desc = WithBackground(80, 60, kImageResource, FakeResourceId(4, 4, 1));
    // When this returns, the window and its record are already gone, so the library must not touch
    // either after the call.
    desc.charProc = [](HWND window, WPARAM, LPARAM) WINAPI -> int {
        DestroyWindow(window);
        return 0;
    };
    desc.closeProc = [](HWND window) WINAPI -> int {
        DestroyWindow(window);
        // Agrees to a close that has already happened, so the library has to notice that there is
        // no window left to destroy.
        return 1;
    };
    HWND window = Skinned(desc);
    SendMessageA(window, WM_CHAR, 'x', 1);
    EXPECT_FALSE(IsWindow(window));
    window = Skinned(desc);
    SendMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window));
    WindowDesc custom = Desc(80, 60);
    // Destroys the window from inside the message procedure, which runs ahead of the library's own
    // handling. Returning 0 then lets that handling go on for a window that no longer exists.
    custom.messageProc = [](HWND window, UINT message, WPARAM, LPARAM) WINAPI -> int {
        if (message == WM_USER + 2) DestroyWindow(window);
        return 0;
    };
    window = Custom(custom);
    SendMessageA(window, WM_USER + 2, 0, 0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(Library().mainRecords.empty());
}

TEST_F(WindowTest, IconsAreKeptPerType) {
    HWND window = Skinned(WithBackground(80, 60, kImageResource, FakeResourceId(4, 4, 1)));
    // Shared system icons, which are not to be destroyed by whoever uses them. Two different ones
    // show that the types do not overwrite each other.
    HICON small = LoadIcon(nullptr, IDI_APPLICATION), big = LoadIcon(nullptr, IDI_WARNING);
    SendMessageA(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    EXPECT_EQ(SendMessageA(window, WM_GETICON, ICON_SMALL, 0), reinterpret_cast<LRESULT>(small));
    EXPECT_EQ(SendMessageA(window, WM_GETICON, ICON_BIG, 0), reinterpret_cast<LRESULT>(big));
    // ICON_SMALL2 was never set; it is answered with the small icon.
    EXPECT_EQ(SendMessageA(window, WM_GETICON, ICON_SMALL2, 0), reinterpret_cast<LRESULT>(small));
}

TEST_F(WindowTest, MessageProcSeesEverythingUpToTheFinalDestroy) {
    WindowDesc desc = Desc(80, 60);
    desc.messageProc = Messages;
    HWND window = Custom(desc);
    ASSERT_NE(window, nullptr);
    ASSERT_FALSE(calls.messages.empty());
    // The first message the procedure gets is WM_CREATE, although Windows sends others, such as
    // WM_NCCREATE, before it.
    EXPECT_EQ(calls.messages.front(), UINT{WM_CREATE});
    // The procedure returns 1 for this message, but that only marks it as handled; the sender gets
    // 0.
    EXPECT_EQ(SendMessageA(window, WM_USER + 1, 0, 0), 0);
    DestroyWindow(window);
    EXPECT_EQ(calls.messages.back(), UINT{WM_NCDESTROY});
    // The record has to outlive the callback for WM_NCDESTROY and be gone once DestroyWindow has
    // returned, which the next line checks.
    EXPECT_TRUE(calls.recordAliveAtNcDestroy);
    EXPECT_TRUE(Library().mainRecords.empty());
}

TEST_F(WindowTest, ServiceDialogsAreMadeByTheServiceWithTheirRecord) {
    WindowDesc desc = WithBackground(400, 300, kImageResource, FakeResourceId(40, 30, 5));
    desc.dialogTemplate = 7;
    desc.closeProc = Close;
    HWND dialog = Skinned(desc);
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(fakes_.ServiceLog().find("CreateSkinnedDialog("), std::string::npos);
    // The 7 in the log is the template number from the description, passed on to the service
    // unchanged.
    EXPECT_NE(fakes_.ServiceLog().find(",7,0,proc,desc,0)\n"), std::string::npos);
    double factor = 0;
    table().Window_GetScale(dialog, &factor);
    // Both ratios agree here, 1024 / 400 and 768 / 300 being 2.56, so the dialog fills the whole
    // width of the screen.
    EXPECT_DOUBLE_EQ(factor, 1024.0 / 400.0);
    RECT rect = ScreenRect(dialog);
    EXPECT_EQ(rect.right - rect.left, 1024);
    MemoryCanvas canvas(120, 90);
    SendMessageA(dialog, WM_ERASEBKGND, reinterpret_cast<WPARAM>(canvas.dc()), 0);
    EXPECT_EQ(canvas.Pixel(101, 75), FakeResourceColour(5));  // 40 x 30 at 2.56: 102 x 76
    EXPECT_EQ(canvas.Pixel(103, 5), RGB(1, 2, 3));
    seams_.drags.clear();
    // Dialogs take the same path to the drag starter as skinned windows do.
    SendMessageA(dialog, WM_LBUTTONDOWN, 0, MAKELPARAM(3, 4));
    EXPECT_EQ(seams_.drags.size(), 1u);
    calls.closeAnswer = 0;
    SendMessageA(dialog, WM_CLOSE, 0, 0);
    EXPECT_EQ(calls.closes.size(), 1u);
    EXPECT_TRUE(IsWindow(dialog));
    // Close would still answer 0, so this shows that Window_Destroy is not subject to the veto.
    EXPECT_TRUE(table().Window_Destroy(dialog));
    EXPECT_TRUE(Library().mainRecords.empty());

    // The same description that worked above now has to give null, because the service itself
    // fails.
    fakes_.Service().failDialog = 1;
    EXPECT_EQ(Skinned(desc), nullptr);
}

TEST_F(WindowTest, DestroyingTheForegroundChildKeepsTheParentsOwnPlace) {
    // Runs once with an ordinary and once with a topmost parent, so a state that is changed during
    // the destruction and not put back shows in one of them.
    for (bool topmost : {false, true}) {
        HWND parent = Custom(Desc(200, 200));
        if (topmost) SetWindowPos(parent, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        calls = Calls{};
        WindowDesc desc = Desc(80, 60);
        // Desc gives the style WS_POPUP, so this window is owned by the parent and not a child
        // inside its client area.
        desc.parent = parent;
        desc.messageProc = Messages;
        HWND child = Custom(desc);
        // In front unless a test running beside this one took the
        // foreground; the end state must be the same either way.
        SetForegroundWindow(child);
        EXPECT_TRUE(table().Window_Destroy(child));
        EXPECT_FALSE(IsWindow(child));
        // (Wine keeps an owner below its foreground owned window, so the
        // parent's topmost state during the destruction is not observable.)
        EXPECT_EQ((GetWindowLongA(parent, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0, topmost);
        DestroyWindow(parent);
    }
    // Not in front, or without parent: destroyed as it is.
    HWND alone = Custom(Desc(80, 60));
    EXPECT_TRUE(table().Window_Destroy(alone));
    EXPECT_FALSE(IsWindow(alone));
}

TEST_F(WindowTest, ShowAndHide) {
    WindowDesc desc = Desc(80, 60);
    // Without this flag a window is shown as it is made, and the first check could not tell
    // Window_Show's effect from the creation's.
    desc.flags = kWindowCreateHidden;
    HWND window = Custom(desc);
    EXPECT_FALSE(IsWindowVisible(window));
    table().Window_Show(window, 1);
    EXPECT_TRUE(IsWindowVisible(window));
    table().Window_Show(window, 0);
    EXPECT_FALSE(IsWindowVisible(window));
}

}  // namespace
}  // namespace bracken::testing
