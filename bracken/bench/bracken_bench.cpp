// Benchmark of the Windows build (run under Wine; not a test): controls of a
// skinned window against bare child windows of the same size, a capped
// strip layout, a window of 200 skinned controls of every kind created and
// repainted against as many bare children blitting a bitmap each, and a list
// box of 100,000 items filled, scrolled and thinned. Prints the median of
// repetitions.
//
//   bracken_bench.exe [repetitions [buttons|gallery|lists]]
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bracken/bracken.h"
#include "core/attach.h"
#include "core/library.h"
#include "core/seams.h"
#include "fakes/fake_outside.h"

using namespace bracken;

namespace {

// Sets the library's skinned controls against plain Win32 windows doing comparable work. main
// loads the fake modules, replaces the drag seam, attaches the library and runs the chosen
// sections. A round builds its windows from scratch, times single steps with Now, destroys the
// windows and adds its figures to vectors, from which main prints medians. Pump empties the
// message queue between steps, so that messages left by one do not land in the time of another.
// The descriptor records handed to the library live in the round's own scope and outlast the
// window. A skinned control that cannot be made ends the process with status 1.
constexpr int kControls = 1000;
// 40 columns of 20 units fill the 800-unit width, and 1,000 controls make 25 rows, 250 units high.
constexpr int kColumns = 40;
constexpr int kDesignWidth = 20, kDesignHeight = 10;  // 26 x 13 at 1.28

// A skinned window would start a caption drag at activation; the benchmark
// measures the library, not the drag loop.
class NoDrag final : public DragStarter {
public:
    void StartDrag(HWND, POINTS) override {}
};

// Milliseconds from the performance counter. Only the difference of two calls means anything. The
// counter's frequency is fixed while the system runs, so it is asked for once.
double Now() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return double(now.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

// Takes a copy, because sorting would reorder the caller's values. An even count averages the two
// middle ones: 1, 2, 3, 10 gives 2.5. The list must not be empty, as there would be no element to
// read.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Dispatches what is already queued and returns; unlike GetMessage, PeekMessage does not wait for
// more.
void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

// Serves both sides of the comparison: it is the procedure of the bare window class and the one
// given to the owner-drawn controls, so neither side does extra work of its own here.
LRESULT CALLBACK Plain(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcA(window, message, wparam, lparam);
}

// One value in milliseconds per round, for 1,000 controls together.
struct Times {
    std::vector<double> create, destroy;
};

// 1,000 owner-drawn controls in a skinned 800 x 600 window at 1.28.
void SkinnedRound(const ControlEntryTable& table, Times* times, double* windowMs) {
    WindowDesc desc = {};
    desc.instance = GetModuleHandleA(nullptr);
    desc.style = WS_POPUP;
    desc.designWidth = 800;
    desc.designHeight = 600;
    desc.shape.kind = kShapeRect;
    desc.shape.rect = {0, 0, 800, 600};
    desc.backgroundSource = kImageResource;
    // The picture has the design size, not the size of the window on screen, so at a factor of
    // 1.28 the time of creating the window includes scaling it.
    desc.background = fakes::FakeResourceId(800, 600, 33);
    double start = Now();
    HWND window = table.Window_CreateSkinned(&desc);
    *windowMs = Now() - start;
    if (!window) {
        std::fprintf(stderr, "the skinned window was not made\n");
        std::exit(1);
    }
    // Given its full size at once, because each control is passed the address of its element and a
    // growing vector would move them. It lives until after the window is destroyed.
    std::vector<OwnerDrawnDesc> subs(kControls);
    start = Now();
    for (int i = 0; i < kControls; ++i) {
        // The grid fills row by row: control 41 is in column 1 of row 1, at (20, 10).
        int x = (i % kColumns) * kDesignWidth, y = (i / kColumns) * kDesignHeight;
        subs[i] = {{x, y, x + kDesignWidth, y + kDesignHeight}, Plain};
        ControlDesc control = {};
        control.id = 1000 + i;
        control.owner = window;
        control.flags = kFlagEnabled;
        control.kind = kKindOwnerDrawn;
        control.sub = &subs[i];
        if (!table.Control_Create(&control)) {
            std::fprintf(stderr, "control %d was not made\n", i);
            std::exit(1);
        }
    }
    // Taken before Pump, so messages that creation left in the queue are not counted.
    times->create.push_back(Now() - start);
    Pump();
    start = Now();
    table.Window_Destroy(window);
    times->destroy.push_back(Now() - start);
    Pump();
}

// The same with bare child windows of the same size in a plain window.
void BareRound(Times* times) {
    // 1024 x 768 is 800 x 600 times 1.28, and the children below use 26 x 13, the rounded size of
    // the skinned controls on screen.
    HWND window = CreateWindowExA(0, "BenchPlain", nullptr, WS_POPUP | WS_VISIBLE, 0, 0, 1024, 768, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    double start = Now();
    for (int i = 0; i < kControls; ++i) {
        int x = (i % kColumns) * 26, y = (i / kColumns) * 13;
        HWND child = CreateWindowExA(0, "BenchPlain", nullptr, WS_CHILD | WS_TABSTOP, CW_USEDEFAULT, CW_USEDEFAULT,
                                     CW_USEDEFAULT, CW_USEDEFAULT, window,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(1000 + i)), nullptr, nullptr);
        // The child was created hidden and without a position. Placing, showing and painting it
        // are separate calls, and all three count towards the creation time.
        SetWindowPos(child, nullptr, x, y, 26, 13, SWP_NOZORDER | SWP_NOACTIVATE);
        ShowWindow(child, SW_SHOW);
        UpdateWindow(child);
    }
    times->create.push_back(Now() - start);
    Pump();
    start = Now();
    DestroyWindow(window);
    times->destroy.push_back(Now() - start);
    Pump();
}

// Uses two neighbouring colour numbers, `colour` and `colour + 1`, for its two images. Callers
// step by ten, so no two pieces share a colour.
PictureDesc Piece(int width, int height, int colour) {
    PictureDesc piece = {};
    piece.shape.kind = kShapeRect;
    piece.shape.rect = {0, 0, width, height};
    piece.source = kImageResource;
    piece.images[0] = fakes::FakeResourceId(width, height, colour);
    piece.images[1] = fakes::FakeResourceId(width, height, colour + 1);
    return piece;
}

double StripRound(const ControlEntryTable& table) {
    PictureDesc middle = Piece(40, 16, 10), overlay = Piece(16, 16, 20), start = Piece(16, 16, 30),
                end = Piece(16, 16, 40);
    // The record is filled by position, and the end piece comes before the start piece.
    StripPieces pieces = {nullptr, {}, &middle, &overlay, &end, &start};
    RECT target = {0, 0, 1000, 20};
    StripLayout layout = {nullptr, &target, kStripHorizontal, &pieces};
    double begin = Now();
    int ok = table.Picture_LayoutStrip(&layout);
    double ms = Now() - begin;
    if (!ok) {
        std::fprintf(stderr, "the strip was not laid out\n");
        std::exit(1);
    }
    // The images went in as resource ids. After the layout they are handled as global memory that
    // belongs to this caller, so each one that is set is freed. The time was taken before this.
    for (PictureDesc* piece : {&middle, &overlay, &start, &end}) {
        for (ImageRef ref : piece->images) {
            if (ref) GlobalFree(reinterpret_cast<HGLOBAL>(ref));
        }
    }
    return ms;
}

// A list box of `count` rows-worth of items in a skinned window, with its bar.
struct ListTimes {
    // One median or one total per round. `thumbStep` stays empty if no thumb window is found, so
    // it has to be checked before a median is taken.
    std::vector<double> fill, pageStep, thumbStep, deleteMarked, smallPageStep;
};

// Fills the caller's records in place, because the control's record points to the list, the list
// to the layout and the layout to the four pieces. The caller must keep all of them, unshared, for
// as long as the list box lives.
HWND MakeList(const ControlEntryTable& table, HWND window, bool multiple, ListDesc* list, ListScrollLayout* layout,
              PictureDesc pieces[4]) {
    pieces[0] = Piece(16, 100, 50);
    pieces[1] = Piece(16, 16, 60);
    pieces[2] = Piece(16, 16, 70);
    pieces[3] = Piece(16, 16, 80);
    *layout = {};
    // The page size of the scroll bar record is fixed at ten here, for the large lists as well as
    // the small one.
    layout->pageSize = 10;
    layout->track = &pieces[0];
    layout->thumb = &pieces[1];
    layout->down = &pieces[2];
    layout->up = &pieces[3];
    *list = {};
    list->background = {{10, 10, 310, 410}, kFrameSunken, 0, RGB(255, 255, 255), RGB(0, 0, 0), 0, RGB(240, 240, 240)};
    list->highlight = RGB(0, 0, 128);
    list->focusHighlight = RGB(0, 0, 255);
    list->multiple = multiple;
    list->scrollBar = layout;
    ControlDesc desc = {};
    desc.id = 7;
    desc.owner = window;
    desc.flags = kFlagEnabled;
    desc.kind = kKindListBox;
    desc.sub = list;
    HWND control = table.Control_Create(&desc);
    if (!control) {
        std::fprintf(stderr, "the list box was not made\n");
        std::exit(1);
    }
    return control;
}

// Median time of one Page Down with its repaint over `steps` steps.
double PageSteps(HWND list, int steps) {
    // The key message is sent straight to the list box, and UpdateWindow then paints whatever
    // became invalid before it returns. Both therefore fall between the two clock readings, and
    // nothing waits in the queue.
    std::vector<double> each;
    for (int i = 0; i < steps; ++i) {
        double start = Now();
        SendMessageA(list, WM_KEYDOWN, VK_NEXT, 0);
        UpdateWindow(list);
        each.push_back(Now() - start);
    }
    // Goes back to the first item outside the timing, so later steps on the same list start from
    // the top.
    SendMessageA(list, WM_KEYDOWN, VK_HOME, 0);
    return Median(each);
}

void ListRound(const ControlEntryTable& table, ListTimes* times) {
    WindowDesc desc = {};
    desc.instance = GetModuleHandleA(nullptr);
    desc.style = WS_POPUP;
    desc.designWidth = 1024;
    desc.designHeight = 768;
    desc.shape.kind = kShapeRect;
    desc.shape.rect = {0, 0, 1024, 768};
    desc.backgroundSource = kImageResource;
    desc.background = fakes::FakeResourceId(16, 16, 33);
    HWND window = table.Window_CreateSkinned(&desc);
    // Each of the three list boxes needs its own set of records, since MakeList overwrites what it
    // is given while the earlier lists are still alive. The window is destroyed before these go
    // out of scope.
    ListDesc listDesc, multiDesc, smallDesc;
    ListScrollLayout layout, multiLayout, smallLayout;
    PictureDesc pieces[4], multiPieces[4], smallPieces[4];
    HWND list = MakeList(table, window, false, &listDesc, &layout, pieces);
    char text[32];
    double start = Now();
    for (int i = 0; i < 100000; ++i) {
        // Six digits with leading zeros make text order equal to number order, so the strings
        // arrive already sorted.
        std::snprintf(text, sizeof text, "item %06d", i);
        table.ListBox_AddString(list, text, 0);
    }
    times->fill.push_back(Now() - start);
    table.ListBox_SetCurSel(list, 0);
    // Fifty steps give one median, and that median is this round's single value.
    times->pageStep.push_back(PageSteps(list, 50));

    // Thumb drag: one move of a pixel at a time down the track.
    HWND bar = nullptr;
    // The bar is recognised by its answer: a child for which ScrollBar_GetRange succeeds is taken
    // as the scroll bar. The search does not stop at the first match, so the last one counts.
    for (HWND child = GetWindow(list, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        int min = 0, max = 0;
        if (table.ScrollBar_GetRange(child, &min, &max)) bar = child;
    }
    // The bar's topmost child is taken as its thumb. Without a bar this is null, and the whole
    // drag measurement is left out.
    HWND thumb = bar ? GetWindow(bar, GW_CHILD) : nullptr;
    if (thumb) {
        std::vector<double> each;
        // The press at (4, 4) is not timed. The 55 moves from y = 5 to y = 59 are timed one by
        // one, each with the repaint of the list it causes.
        SendMessageA(thumb, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
        for (int y = 5; y < 60; ++y) {
            double at = Now();
            SendMessageA(thumb, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(4, y));
            UpdateWindow(list);
            each.push_back(Now() - at);
        }
        SendMessageA(thumb, WM_LBUTTONUP, 0, MAKELPARAM(4, 60));
        // A position still at 0 would mean that the moves had scrolled nothing and the times were
        // of no use, so the run stops.
        if (table.ScrollBar_GetPos(bar) == 0) {
            std::fprintf(stderr, "the thumb drag did not scroll the list\n");
            std::exit(1);
        }
        times->thumbStep.push_back(Median(each));
    }

    // The same paging on 100 items shows what the length of the list costs. So short a list is
    // soon used up, hence only three steps.
    HWND small = MakeList(table, window, false, &smallDesc, &smallLayout, smallPieces);
    for (int i = 0; i < 100; ++i) {
        std::snprintf(text, sizeof text, "item %06d", i);
        table.ListBox_AddString(small, text, 0);
    }
    table.ListBox_SetCurSel(small, 0);
    times->smallPageStep.push_back(PageSteps(small, 3));

    HWND multi = MakeList(table, window, true, &multiDesc, &multiLayout, multiPieces);
    for (int i = 0; i < 100000; ++i) {
        std::snprintf(text, sizeof text, "item %06d", i);
        table.ListBox_AddString(multi, text, 0);
        // Marks the odd indexes, which is 50,000 of the 100,000 items, evenly spread so that no
        // two marked items are neighbours.
        if (i % 2) table.ListBox_SetSel(multi, i, 1);
    }
    start = Now();
    // Index -2 stands for the marked items instead of a single one. Filling and marking the list
    // happened before the clock was started.
    table.ListBox_DeleteString(multi, -2, 0);
    times->deleteMarked.push_back(Now() - start);
    // Takes the three list boxes with it, and has to come before their records go out of scope at
    // the end of the function.
    table.Window_Destroy(window);
    Pump();
}

// ---- a window of 200 skinned controls of every kind, against bare children ----

constexpr int kGalleryControls = 200;
// Ten columns 102 pixels apart and twenty rows 38 apart, from an origin of 2, stay within 1024 x
// 768.
constexpr int kGalleryColumns = 10;
constexpr int kCellWidth = 100, kCellHeight = 36;  // cells 102 x 38 apart in 1024 x 768 (factor 1)

// Makes a 24-bit DIB in one colour, in a single block that the caller has to free with GlobalFree.
HGLOBAL MakeDib(int width, int height, COLORREF colour) {
    // Rows are padded to a multiple of four bytes: 10 pixels need 30 bytes and take (240 + 31) /
    // 32 * 4 = 32.
    size_t stride = (static_cast<size_t>(width) * 24 + 31) / 32 * 4;
    // For GMEM_FIXED memory the handle is the address itself, which is why it can be cast to a
    // pointer without GlobalLock. Other flags would break that, here and in the window procedure
    // that receives the DIB.
    HGLOBAL dib = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(BITMAPINFOHEADER) + stride * height);
    auto* header = static_cast<BITMAPINFOHEADER*>(static_cast<void*>(dib));
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = width;
    header->biHeight = height;
    header->biPlanes = 1;
    header->biBitCount = 24;
    auto* bits = reinterpret_cast<BYTE*>(header + 1);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            BYTE* p = bits + y * stride + x * 3;
            // A 24-bit DIB stores blue first, then green, then red.
            p[0] = GetBValue(colour);
            p[1] = GetGValue(colour);
            p[2] = GetRValue(colour);
        }
    }
    return dib;
}

// The records of the controls of one gallery: they and their DIBs stay the
// host's and must outlive the controls.
class Gallery {
public:
    Gallery() = default;
    // The destructor frees the DIBs, so a copy of the object would free them a second time.
    Gallery(const Gallery&) = delete;
    Gallery& operator=(const Gallery&) = delete;
    // Must run only after the window with the controls has been destroyed, since their pictures
    // refer to these DIBs.
    ~Gallery() {
        for (HGLOBAL dib : dibs_) GlobalFree(dib);
    }
    template <class T>
    T* Keep(const T& value) {
        // The record is copied to its own place on the heap, so its address stays good when
        // `held_` grows. A shared_ptr<void> made from a typed one still destroys the right type,
        // which lets one vector hold records of different kinds.
        auto held = std::make_shared<T>(value);
        T* raw = held.get();
        held_.push_back(std::move(held));
        return raw;
    }
    ImageRef Dib(int width, int height, int shade) {
        // Spreads one number over three channels: shade 10 gives (10, 245, 114), as 370 & 255 is
        // 114. The green part needs a shade of at most 255.
        dibs_.push_back(MakeDib(width, height, RGB(shade, 255 - shade, (shade * 37) & 0xFF)));
        return reinterpret_cast<ImageRef>(dibs_.back());
    }
    // A rectangle picture at `rect` with `states` state images.
    PictureDesc* Picture(RECT rect, int shade, int states = 1) {
        PictureDesc picture = {};
        picture.shape.kind = kShapeRect;
        picture.shape.rect = rect;
        picture.source = kImageCallerDib;
        // Each state gets its own image, nine shades on: six states from shade 10 use 10, 19, 28,
        // 37, 46 and 55. Images beyond `states` stay zero.
        for (int i = 0; i < states; ++i)
            picture.images[i] = Dib(rect.right - rect.left, rect.bottom - rect.top, shade + 9 * i);
        return Keep(picture);
    }
    TextDesc* Text(RECT rect, const char* text, COLORREF background = static_cast<COLORREF>(-1)) {
        // The text is stored as a bare pointer and not copied, so callers must pass a literal or
        // null. The default background of -1 cannot be confused with a colour, because RGB never
        // sets the top byte.
        return Keep(TextDesc{rect, 1, reinterpret_cast<ULONG_PTR>(text), DT_LEFT, RGB(0, 0, 0), RGB(128, 128, 128),
                             background});
    }

private:
    std::vector<std::shared_ptr<void>> held_;
    std::vector<HGLOBAL> dibs_;
};

// The library reads the states as one array that starts inside `desc`. `more` must follow it
// directly, because it provides the second and third elements.
struct ThreeStates {
    CycleDesc desc;
    CycleState more[2];
};

// Built like ThreeStates: the frames start in `desc` and continue in `more`, so the order of the
// two members matters.
struct ThreeFrames {
    AnimationDesc desc;
    AnimationFrame more[2];
};

// The kind and sub-record of the control in the cell at (x, y), by `which`
// of the twenty makers: every kind of the library but the host-drawn one.
std::pair<int, const void*> GalleryControl(Gallery& g, int which, int x, int y) {
    const int r = x + kCellWidth, b = y + kCellHeight;
    switch (which) {
        case 0:
            return {kKindButton, g.Keep(ButtonDesc{g.Picture({x, y, x + 60, y + 24}, 10, 6)})};
        case 1:
            return {kKindCheckBox, g.Keep(CheckBoxDesc{g.Picture({x, y, x + 16, y + 16}, 20, 4),
                                                       g.Text({x + 18, y, r, y + 16}, "box")})};
        case 2: {
            // The three records are kept as a single array, because the radio record takes a
            // pointer to the first and a count. Three separate Keep calls would not put them side
            // by side.
            PictureDesc* items = g.Keep(std::array<PictureDesc, 3>{})->data();
            TextDesc* labels = g.Keep(std::array<TextDesc, 3>{})->data();
            for (int i = 0; i < 3; ++i) {
                // Choices are 34 pixels apart with a 16-pixel box and a 16-pixel label, so the
                // third ends at 68 + 32 = 100, the cell's right edge.
                int left = x + 34 * i;
                items[i] = *g.Picture({left, y, left + 16, y + 16}, 30, 2);
                labels[i] = *g.Text({left + 16, y, left + 32, y + 16}, "ab");
            }
            return {kKindRadioGroup, g.Keep(RadioDesc{1, 3, items, labels})};
        }
        case 3: {
            SliderDesc slider = {};
            slider.start = {x, y + 10};
            slider.end = {r, y + 10};
            slider.valueAtEnd = 100;
            slider.range = {100, 40, 0};
            slider.thumb = g.Picture({0, 0, 10, 16}, 40, 2);
            return {kKindSlider, g.Keep(slider)};
        }
        case 4:
            return {kKindStatic, g.Keep(StaticDesc{3, g.Text({x, y, r, b}, "a static text of the gallery")})};
        case 5: {
            EditDesc edit = {};
            edit.rect = {x, y, x + 80, y + 20};
            edit.mode = kEditInteger;
            edit.intRange = {1000, 123, 0};
            edit.background = g.Picture({0, 0, 80, 20}, 50, 3);
            return {kKindEditBox, g.Keep(edit)};
        }
        case 6: {
            EditDesc edit = {};
            edit.rect = {x, y, r, y + 20};
            edit.mode = kEditText;
            edit.text = "some text";
            edit.limit = 40;
            return {kKindEditBox, g.Keep(edit)};
        }
        case 7: {
            ListScrollLayout layout = {};
            layout.pageSize = 2;
            layout.track = g.Picture({0, 0, 16, 36}, 60);
            layout.thumb = g.Picture({0, 0, 16, 8}, 70);
            layout.down = g.Picture({0, 0, 16, 8}, 80);
            layout.up = g.Picture({0, 0, 16, 8}, 90);
            ListDesc list = {};
            list.background = {{x, y, r, b}, kFrameSunken, 0, RGB(255, 255, 255), RGB(0, 0, 0), 0, RGB(240, 240, 240)};
            list.highlight = RGB(0, 0, 128);
            list.focusHighlight = RGB(0, 0, 255);
            list.scrollBar = g.Keep(layout);
            return {kKindListBox, g.Keep(list)};
        }
        case 8: {
            EditDesc edit = {};
            edit.rect = {x, y, x + 80, y + 20};
            edit.mode = kEditText;
            edit.limit = 20;
            ListDesc list = {};
            // The list part reaches 100 pixels below the edit field and so beyond the 36-pixel
            // cell, over the rows underneath.
            list.background = {{x, y + 20, r, y + 120}, kFrameRaised, 0, RGB(255, 255, 255), RGB(0, 0, 0), 0,
                               RGB(220, 220, 220)};
            list.highlight = RGB(0, 0, 128);
            list.focusHighlight = RGB(0, 0, 255);
            return {kKindComboBox,
                    g.Keep(ComboDesc{1, g.Keep(edit), g.Picture({x + 80, y, x + 96, y + 20}, 100), g.Keep(list)})};
        }
        case 9:
            // The two ends take 16 pixels each and the track the 68 between them, which fills the
            // 100-pixel cell. The record lists track and thumb first, then the right-hand end,
            // then the left-hand one.
            return {kKindHScrollBar,
                    g.Keep(ScrollBarDesc{10, 3, 0, 0, 2, g.Picture({x + 16, y, x + 84, y + 16}, 110),
                                         g.Picture({0, 0, 10, 16}, 120), g.Picture({x + 84, y, x + 100, y + 16}, 130),
                                         g.Picture({x, y, x + 16, y + 16}, 140)})};
        case 10:
            // The same order as for the horizontal bar, with heights of 8, 20 and 8 that fill the
            // 36-pixel cell.
            return {kKindVScrollBar,
                    g.Keep(ScrollBarDesc{10, 3, 0, 0, 2, g.Picture({x, y + 8, x + 16, y + 28}, 150),
                                         g.Picture({0, 0, 16, 6}, 160), g.Picture({x, y + 28, x + 16, b}, 170),
                                         g.Picture({x, y, x + 16, y + 8}, 180)})};
        case 11: {
            PictureDesc* bar = g.Picture({0, 0, kCellWidth, 10}, 190);
            return {kKindProgress,
                    g.Keep(ProgressDesc{nullptr, g.Text({x, y + 12, r, b}, nullptr), 4, 1, {x, y, r, y + 10}, 0, bar})};
        }
        case 12: {
            PictureDesc* pages = g.Keep(std::array<PictureDesc, 3>{})->data();
            // The page records hold only a pointer to their corner points, so the points are kept
            // in the gallery as well.
            auto& points = *g.Keep(std::array<std::array<POINT, 8>, 3>{});
            for (int i = 0; i < 3; ++i) {
                // Each outline is a 30-pixel tab joined to the full-width page below it. The tabs
                // start at x, x + 32 and x + 64, while the page part from y + 10 down is the same
                // for all three.
                int left = x + 32 * i, right = left + 30;
                const POINT outline[8] = {{left, y}, {right, y}, {right, y + 10}, {r, y + 10},
                                          {r, b},    {x, b},     {x, y + 10},     {left, y + 10}};
                std::copy(std::begin(outline), std::end(outline), points[i].begin());
                PictureDesc& page = pages[i];
                page.shape.kind = kShapePolygon;
                page.shape.polygon.count = 8;
                page.shape.polygon.points = points[i].data();
                page.source = kImageCallerDib;
                // Three images for each of three pages, all as large as the cell, make nine
                // full-size DIBs for one tab control.
                for (int k = 0; k < 3; ++k) page.images[k] = g.Dib(kCellWidth, kCellHeight, 200 + 10 * i + 3 * k);
            }
            return {kKindTab, g.Keep(TabDesc{0, 3, pages})};
        }
        case 13: {
            EditDesc edit = {};
            edit.rect = {x, y, x + 60, y + 20};
            edit.mode = kEditInteger;
            edit.intRange = {99, 5, 0};
            return {kKindSpin, g.Keep(SpinDesc{g.Picture({x + 60, y, x + 76, y + 10}, 11),
                                               g.Picture({x + 60, y + 10, x + 76, y + 20}, 21), 1, g.Keep(edit)})};
        }
        case 14:
            return {kKindStatic, g.Keep(StaticDesc{9, g.Keep(FrameDesc{{x, y, r, b},
                                                                       kFrameEtched,
                                                                       0,
                                                                       RGB(255, 255, 255),
                                                                       RGB(0, 0, 0),
                                                                       RGB(200, 200, 200),
                                                                       RGB(90, 90, 90)})})};
        case 15:
            return {kKindStatic, g.Keep(StaticDesc{10, g.Keep(RectangleDesc{{{x, y, r, b},
                                                                             kFrameRaised,
                                                                             0,
                                                                             RGB(255, 255, 255),
                                                                             RGB(0, 0, 0),
                                                                             RGB(200, 200, 200),
                                                                             RGB(90, 90, 90)},
                                                                            0,
                                                                            RGB(50, 60, 70),
                                                                            RGB(90, 90, 90)})})};
        case 16: {
            ThreeStates cycle = {};
            cycle.desc.count = 3;
            // The picture is made only for its rectangle. Its own image is not used by the cycle
            // button and is released with the gallery.
            cycle.desc.shape = g.Picture({x, y, x + 40, y + 24}, 31)->shape;
            // The record is copied into the gallery first and filled in there, so `states` points
            // into the copy that is handed out and not into the local one.
            ThreeStates* kept = g.Keep(cycle);
            CycleState* states = kept->desc.states;  // the three run on into `more`
            for (int s = 0; s < 3; ++s) {
                states[s].source = kImageCallerDib;
                states[s].images[0] = g.Dib(40, 24, 41 + 10 * s);
                states[s].images[1] = g.Dib(40, 24, 43 + 10 * s);
            }
            return {kKindCycleButton, &kept->desc};
        }
        case 17: {
            ThreeFrames frames = {};
            frames.desc = {3, 1, 0, g.Picture({x, y, x + 36, y + 36}, 51)->shape, kImageCallerDib, {}};
            ThreeFrames* kept = g.Keep(frames);
            AnimationFrame* frame = kept->desc.frames;  // the three run on into `more`
            for (int f = 0; f < 3; ++f) frame[f].image = g.Dib(36, 36, 61 + 10 * f);
            // Hands out the address of the first member, which stays valid because the gallery
            // holds the whole ThreeFrames.
            return {kKindAnimation, &kept->desc};
        }
        case 18: {
            PictureDesc* items = g.Keep(std::array<PictureDesc, 3>{})->data();
            for (int i = 0; i < 3; ++i) items[i] = *g.Picture({x, y, x + 60, y + 16}, 71 + 20 * i, 3);
            BkgndDesc* popup = g.Keep(
                BkgndDesc{{0, 0, 0, 0}, kFrameRaised, 0, RGB(255, 255, 255), RGB(0, 0, 0), 0, RGB(128, 128, 128)});
            return {kKindMenuHorizontal, g.Keep(MenuDesc{3, 0, popup, items})};
        }
        // With `which` between 0 and 19 only 19 comes here. The frame leaves the right-hand 16
        // pixels of the cell to its scroll bar, which has null in place of both end pictures.
        default: {
            RectangleDesc* drawn =
                g.Keep(RectangleDesc{{{x, y, r - 16, b}, kFrameSunken, 0, RGB(0, 0, 0), RGB(255, 255, 255), 0, 0},
                                     0,
                                     RGB(50, 60, 70),
                                     RGB(90, 90, 90)});
            ScrollBarDesc* bar = g.Keep(ScrollBarDesc{7, 7, 7, 0, 7, g.Picture({r - 16, y, r, b}, 81),
                                                      g.Picture({0, 0, 16, 10}, 91), nullptr, nullptr});
            return {kKindScrollFrame, g.Keep(ScrollFrameDesc{kFrameBackgroundDrawn, drawn, nullptr, bar})};
        }
    }
}
// Must match the switch above, 18 being its highest case and 19 the default. With 200 controls
// each maker is used ten times.
constexpr int kGalleryKinds = 20;

// Cells run row by row. The last one, 199, starts at (2 + 9 * 102, 2 + 19 * 38) = (920, 724) and
// ends at (1020, 760), inside the window.
POINT CellOrigin(int i) { return {2 + (i % kGalleryColumns) * 102, 2 + (i / kGalleryColumns) * 38}; }

// WM_PAINT messages seen per window while a hook is set (checking only: the
// timed repaints run without it).
std::map<HWND, int>* paintsSeen = nullptr;

// This kind of hook sees messages that are sent to a window procedure, not those fetched from the
// queue. It works here because RDW_UPDATENOW has WM_PAINT sent directly. Each call is passed on,
// counted or not.
LRESULT CALLBACK CountPaints(int code, WPARAM wparam, LPARAM lparam) {
    auto* sent = reinterpret_cast<const CWPSTRUCT*>(lparam);
    if (code == HC_ACTION && paintsSeen && sent->message == WM_PAINT) ++(*paintsSeen)[sent->hwnd];
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

void RepaintAll(HWND window) {
    // Invalidates the window with its children and has them painted before the call returns, so a
    // clock around it covers the painting.
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// Repaints once under the hook and fails unless every window in `expected`
// got its WM_PAINT; answers the number of WM_PAINT messages.
int CheckedRepaint(HWND window, const std::vector<HWND>& expected, const char* what) {
    std::map<HWND, int> seen;
    // The global pointer refers to a local map, so it has to be null again before this function
    // returns.
    paintsSeen = &seen;
    HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, CountPaints, nullptr, GetCurrentThreadId());
    RepaintAll(window);
    if (hook) UnhookWindowsHookEx(hook);
    paintsSeen = nullptr;
    int total = 0;
    // The total covers each window that was painted, including ones inside a control that
    // `expected` does not name, so it can exceed the number of controls.
    for (const auto& [hwnd, count] : seen) total += count;
    for (HWND control : expected) {
        // If the hook could not be set, the map is empty and the first expected window already
        // fails here. An unchecked repaint thus cannot pass as a good one.
        if (!seen.count(control)) {
            std::fprintf(stderr, "%s: a window was not repainted\n", what);
            std::exit(1);
        }
    }
    return total;
}

struct GalleryTimes {
    std::vector<double> create, repaint, bareCreate, bareRepaint;
    // Counts, not times: each round overwrites them, and the last round's values are printed.
    int paints = 0, windows = 0;
};

double MedianRepaint(HWND window, int times) {
    std::vector<double> each;
    for (int i = 0; i < times; ++i) {
        double start = Now();
        RepaintAll(window);
        each.push_back(Now() - start);
    }
    return Median(each);
}

BOOL CALLBACK CountVisible(HWND child, LPARAM counter) {
    // EnumChildWindows also visits children of children, so a control's inner windows are counted.
    // A window is visible only if its parents are too.
    if (IsWindowVisible(child)) ++*reinterpret_cast<int*>(counter);
    return TRUE;
}

int CountDescendants(HWND window) {
    int count = 0;
    EnumChildWindows(window, CountVisible, reinterpret_cast<LPARAM>(&count));
    return count;
}

void SkinnedGalleryRound(const ControlEntryTable& table, GalleryTimes* times) {
    WindowDesc desc = {};
    desc.instance = GetModuleHandleA(nullptr);
    desc.style = WS_POPUP;
    desc.designWidth = 1024;
    desc.designHeight = 768;
    desc.shape.kind = kShapeRect;
    desc.shape.rect = {0, 0, 1024, 768};
    desc.backgroundSource = kImageResource;
    desc.background = fakes::FakeResourceId(1024, 768, 33);
    HWND window = table.Window_CreateSkinned(&desc);
    if (!window) {
        std::fprintf(stderr, "the gallery window was not made\n");
        std::exit(1);
    }
    Pump();
    // The gallery and the descriptors below are complete before the clock starts, so making DIBs
    // is not counted as creating controls.
    Gallery gallery;
    std::vector<ControlDesc> descs(kGalleryControls);
    for (int i = 0; i < kGalleryControls; ++i) {
        POINT at = CellOrigin(i);
        // Control 25, for example, uses maker 5, an integer edit field, in the cell at (2 + 5 *
        // 102, 2 + 2 * 38) = (512, 78).
        auto [kind, sub] = GalleryControl(gallery, i % kGalleryKinds, at.x, at.y);
        descs[i] = {};
        descs[i].id = 2000 + i;
        descs[i].owner = window;
        descs[i].flags = kFlagEnabled;
        descs[i].kind = kind;
        descs[i].sub = sub;
    }
    std::vector<HWND> controls(kGalleryControls);
    double start = Now();
    // Results are only stored here and checked after the clock has stopped.
    for (int i = 0; i < kGalleryControls; ++i) controls[i] = table.Control_Create(&descs[i]);
    times->create.push_back(Now() - start);
    for (int i = 0; i < kGalleryControls; ++i) {
        if (!controls[i]) {
            std::fprintf(stderr, "gallery control %d (kind %d) was not made\n", i, descs[i].kind);
            std::exit(1);
        }
    }
    Pump();
    // Checks that each control really paints, and runs before the timed repaints so that the hook
    // does not slow them down.
    times->paints = CheckedRepaint(window, controls, "skinned gallery");
    times->windows = CountDescendants(window);
    times->repaint.push_back(MedianRepaint(window, 5));
    // Comes before the end of the function, where the gallery frees the records and DIBs the
    // controls use.
    table.Window_Destroy(window);
    Pump();
}

// Bare children: each blits its own bitmap, made from a DIB when it is
// created; the parent blits its background as the skinned window does.
int barePaints = 0;

LRESULT CALLBACK Blitting(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_CREATE: {
            // The creation parameter is the address of a DIB, turned here into a bitmap of the
            // window's own. The DIB is read only during creation, so many windows can share one.
            auto* dib =
                static_cast<const BITMAPINFOHEADER*>(reinterpret_cast<const CREATESTRUCTA*>(lparam)->lpCreateParams);
            HDC screen = GetDC(nullptr);
            HBITMAP bitmap = CreateDIBitmap(screen, dib, CBM_INIT, dib + 1, reinterpret_cast<const BITMAPINFO*>(dib),
                                            DIB_RGB_COLORS);
            ReleaseDC(nullptr, screen);
            // Answering -1 to WM_CREATE cancels the window, and CreateWindowExA then returns null.
            if (!bitmap) return -1;
            SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(bitmap));
            return 0;
        }
        case WM_ERASEBKGND:
            // Claims the background as erased, which avoids filling an area that the blit covers
            // completely anyway.
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            HDC memory = CreateCompatibleDC(dc);
            auto bitmap = reinterpret_cast<HBITMAP>(GetWindowLongPtrA(window, GWLP_USERDATA));
            HGDIOBJ old = SelectObject(memory, bitmap);
            BITMAP size;
            GetObjectA(bitmap, sizeof size, &size);
            BitBlt(dc, 0, 0, size.bmWidth, size.bmHeight, memory, 0, 0, SRCCOPY);
            // The bitmap has to come out of the memory context before that is deleted. It belongs
            // to the window and is selected again at the next paint.
            SelectObject(memory, old);
            DeleteDC(memory);
            EndPaint(window, &paint);
            ++barePaints;
            return 0;
        }
        // The last message a window gets, so nothing can paint with the bitmap afterwards.
        case WM_NCDESTROY:
            DeleteObject(reinterpret_cast<HBITMAP>(GetWindowLongPtrA(window, GWLP_USERDATA)));
            break;
        default:
            break;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

void BareGalleryRound(GalleryTimes* times) {
    HGLOBAL background = MakeDib(1024, 768, RGB(33, 222, 33));
    // One DIB serves all 200 children, though each makes its own bitmap from it.
    HGLOBAL cell = MakeDib(kCellWidth, kCellHeight, RGB(10, 20, 30));
    HWND window = CreateWindowExA(0, "BenchBlit", nullptr, WS_POPUP | WS_VISIBLE, 0, 0, 1024, 768, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), background);
    Pump();
    std::vector<HWND> children(kGalleryControls);
    double start = Now();
    for (int i = 0; i < kGalleryControls; ++i) {
        POINT at = CellOrigin(i);
        children[i] = CreateWindowExA(0, "BenchBlit", nullptr, WS_CHILD | WS_TABSTOP | WS_VISIBLE, at.x, at.y,
                                      kCellWidth, kCellHeight, window,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(2000 + i)), nullptr, cell);
        // Paints the new child at once, so its first paint is part of the creation time.
        UpdateWindow(children[i]);
    }
    times->bareCreate.push_back(Now() - start);
    Pump();
    CheckedRepaint(window, children, "bare children");
    std::vector<double> each;
    for (int i = 0; i < 5; ++i) {
        barePaints = 0;
        double at = Now();
        RepaintAll(window);
        each.push_back(Now() - at);
        // The 200 children and their parent each paint once, so anything but 201 means the time
        // does not stand for a full repaint. The count starts again from zero for each repaint.
        if (barePaints != kGalleryControls + 1) {
            std::fprintf(stderr, "bare children: %d of %d windows painted\n", barePaints, kGalleryControls + 1);
            std::exit(1);
        }
    }
    times->bareRepaint.push_back(Median(each));
    DestroyWindow(window);
    Pump();
    GlobalFree(cell);
    GlobalFree(background);
}

HMODULE LoadFake(const std::string& folder, const char* name) {
    // `folder` ends in a backslash or is empty. The module is not unloaded by this program.
    HMODULE module = LoadLibraryA((folder + "fakes\\" + name).c_str());
    if (!module) {
        std::fprintf(stderr, "cannot load %s\n", name);
        std::exit(1);
    }
    return module;
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number reads as 0 and is raised to 1, so the medians have at least one
    // value.
    int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path);
    // Keeps the last backslash. If there is none, npos + 1 wraps to 0 and the folder becomes
    // empty, which makes the path relative.
    folder.resize(folder.find_last_of('\\') + 1);
    LoadFake(folder, fakes::kFakeHelperName);
    LoadFake(folder, fakes::kFakeServiceName);

    NoDrag noDrag;
    // Only the drag starter is replaced. `noDrag` is a local of main and must live until Detach
    // has been called.
    SetSeams({nullptr, nullptr, &noDrag, nullptr, nullptr, nullptr});
    if (!Attach(GetModuleHandleA(nullptr))) {
        std::fprintf(stderr, "attach failed\n");
        return 1;
    }
    WNDCLASSA plain = {};
    plain.lpfnWndProc = Plain;
    plain.hInstance = GetModuleHandleA(nullptr);
    plain.lpszClassName = "BenchPlain";
    RegisterClassA(&plain);
    // Copies the first class, so the two differ only in name and procedure.
    WNDCLASSA blit = plain;
    blit.lpfnWndProc = Blitting;
    blit.lpszClassName = "BenchBlit";
    RegisterClassA(&blit);
    const ControlEntryTable& table = *EntryTable();

    // A second argument runs one section: "buttons", "gallery" or "lists".
    std::string only = argc > 2 ? argv[2] : "";
    // With no section named, all three run. An unknown name matches none, and only the heading
    // line is printed.
    auto runs = [&](const char* section) { return only.empty() || only == section; };
    std::printf("median of %d repetitions, milliseconds\n", repetitions);
    if (runs("buttons")) {
        Times skinned, bare;
        std::vector<double> windowMs, strip;
        for (int i = 0; i < repetitions; ++i) {
            double ms;
            // Skinned and bare rounds take turns, so a change in the machine's speed during the
            // run falls on both and disturbs their ratio less.
            SkinnedRound(table, &skinned, &ms);
            windowMs.push_back(ms);
            BareRound(&bare);
            strip.push_back(StripRound(table));
        }
        double create = Median(skinned.create), bareCreate = Median(bare.create);
        double destroy = Median(skinned.destroy), bareDestroy = Median(bare.destroy);
        std::printf("%-52s %9.2f\n", "skinned window 800x600 at 1.28, scaled background", Median(windowMs));
        // The bracket shows the skinned median divided by the bare one: 30 ms against 20 ms prints
        // as 1.50x.
        std::printf("%-52s %9.2f  (%.2fx bare, aim 1.5x)\n", "1,000 owner-drawn controls created", create,
                    create / bareCreate);
        std::printf("%-52s %9.2f\n", "1,000 bare child windows created", bareCreate);
        std::printf("%-52s %9.2f  (%.2fx bare, aim 2x)\n", "window with 1,000 controls destroyed", destroy,
                    destroy / bareDestroy);
        std::printf("%-52s %9.2f\n", "window with 1,000 bare children destroyed", bareDestroy);
        std::printf("%-52s %9.2f\n", "capped 1,000-pixel strip laid out", Median(strip));
        std::fflush(stdout);
    }
    if (runs("gallery")) {
        GalleryTimes gallery;
        for (int i = 0; i < repetitions; ++i) {
            SkinnedGalleryRound(table, &gallery);
            BareGalleryRound(&gallery);
        }
        double create = Median(gallery.create), bareCreate = Median(gallery.bareCreate);
        double repaint = Median(gallery.repaint), bareRepaint = Median(gallery.bareRepaint);
        std::printf("%-52s %9.2f  (%.2fx bare, aim 1.5x)\n", "200 skinned controls of 20 kinds created", create,
                    create / bareCreate);
        std::printf("%-52s %9.2f\n", "200 bare children blitting a bitmap created", bareCreate);
        std::printf("%-52s %9.2f  (%.2fx bare, aim 1.5x)\n", "window of 200 skinned controls repainted", repaint,
                    repaint / bareRepaint);
        std::printf("%-52s %9.2f\n", "window of 200 bare blitting children repainted", bareRepaint);
        std::printf("%-52s %9d\n", "  visible windows under the skinned controls", gallery.windows);
        std::printf("%-52s %9d\n", "  WM_PAINT messages of one skinned repaint", gallery.paints);
        std::fflush(stdout);
    }
    if (runs("lists")) {
        ListTimes lists;
        // At most three rounds whatever was asked for, since each one adds more than 200,000
        // strings. The default of 11 therefore runs three, although the heading still gives the
        // number requested.
        for (int i = 0; i < std::min(repetitions, 3); ++i) ListRound(table, &lists);
        std::printf("%-52s %9.2f  (aim 1000)\n", "list box filled with 100,000 items in order", Median(lists.fill));
        std::printf("%-52s %9.3f\n", "Page Down with repaint, 100,000 items", Median(lists.pageStep));
        std::printf("%-52s %9.3f\n", "Page Down with repaint, 100 items", Median(lists.smallPageStep));
        // Rounds that found no thumb window added nothing, and Median must not be given an empty
        // list.
        if (!lists.thumbStep.empty()) {
            std::printf("%-52s %9.3f\n", "thumb drag step with repaint, 100,000 items", Median(lists.thumbStep));
        }
        std::printf("%-52s %9.2f  (aim 50)\n", "50,000 marked of 100,000 items deleted", Median(lists.deleteMarked));
    }
    // Called while `noDrag` still exists and after each round has destroyed its own windows.
    Detach();
    return 0;
}
