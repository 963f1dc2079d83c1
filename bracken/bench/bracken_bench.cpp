// Benchmark of the Windows build (run under Wine; not a test): controls of a
// skinned window against bare child windows of the same size, a capped
// strip layout, and a list box of 100,000 items filled, scrolled and thinned. Prints the median of repetitions.
//
//   bracken_bench.exe [repetitions]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bracken/bracken.h"
#include "core/library.h"
#include "core/seams.h"
#include "fakes/fake_outside.h"

using namespace bracken;

namespace {

constexpr int kControls = 1000;
constexpr int kColumns = 40;
constexpr int kDesignWidth = 20, kDesignHeight = 10;  // 26 x 13 at 1.28

// A skinned window would start a caption drag at activation; the benchmark
// measures the library, not the drag loop.
class NoDrag final : public DragStarter {
public:
    void StartDrag(HWND, POINTS) override {}
};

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

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

LRESULT CALLBACK Plain(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcA(window, message, wparam, lparam);
}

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
    desc.background = fakes::FakeResourceId(800, 600, 33);
    double start = Now();
    HWND window = table.Window_CreateSkinned(&desc);
    *windowMs = Now() - start;
    if (!window) {
        std::fprintf(stderr, "the skinned window was not made\n");
        std::exit(1);
    }
    std::vector<OwnerDrawnDesc> subs(kControls);
    start = Now();
    for (int i = 0; i < kControls; ++i) {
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
    times->create.push_back(Now() - start);
    Pump();
    start = Now();
    table.Window_Destroy(window);
    times->destroy.push_back(Now() - start);
    Pump();
}

// The same with bare child windows of the same size in a plain window.
void BareRound(Times* times) {
    HWND window = CreateWindowExA(0, "BenchPlain", nullptr, WS_POPUP | WS_VISIBLE, 0, 0, 1024, 768, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    double start = Now();
    for (int i = 0; i < kControls; ++i) {
        int x = (i % kColumns) * 26, y = (i / kColumns) * 13;
        HWND child = CreateWindowExA(0, "BenchPlain", nullptr, WS_CHILD | WS_TABSTOP, CW_USEDEFAULT, CW_USEDEFAULT,
                                     CW_USEDEFAULT, CW_USEDEFAULT, window,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(1000 + i)), nullptr, nullptr);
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
    for (PictureDesc* piece : {&middle, &overlay, &start, &end}) {
        for (ImageRef ref : piece->images) {
            if (ref) GlobalFree(reinterpret_cast<HGLOBAL>(ref));
        }
    }
    return ms;
}

// A list box of `count` rows-worth of items in a skinned window, with its bar.
struct ListTimes {
    std::vector<double> fill, pageStep, thumbStep, deleteMarked, smallPageStep;
};

HWND MakeList(const ControlEntryTable& table, HWND window, bool multiple, ListDesc* list, ListScrollLayout* layout,
              PictureDesc pieces[4]) {
    pieces[0] = Piece(16, 100, 50);
    pieces[1] = Piece(16, 16, 60);
    pieces[2] = Piece(16, 16, 70);
    pieces[3] = Piece(16, 16, 80);
    *layout = {};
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
    std::vector<double> each;
    for (int i = 0; i < steps; ++i) {
        double start = Now();
        SendMessageA(list, WM_KEYDOWN, VK_NEXT, 0);
        UpdateWindow(list);
        each.push_back(Now() - start);
    }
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
    ListDesc listDesc, multiDesc, smallDesc;
    ListScrollLayout layout, multiLayout, smallLayout;
    PictureDesc pieces[4], multiPieces[4], smallPieces[4];
    HWND list = MakeList(table, window, false, &listDesc, &layout, pieces);
    char text[32];
    double start = Now();
    for (int i = 0; i < 100000; ++i) {
        std::snprintf(text, sizeof text, "item %06d", i);
        table.ListBox_AddString(list, text, 0);
    }
    times->fill.push_back(Now() - start);
    table.ListBox_SetCurSel(list, 0);
    times->pageStep.push_back(PageSteps(list, 50));

    // Thumb drag: one move of a pixel at a time down the track.
    HWND bar = nullptr;
    for (HWND child = GetWindow(list, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        int min = 0, max = 0;
        if (table.ScrollBar_GetRange(child, &min, &max)) bar = child;
    }
    HWND thumb = bar ? GetWindow(bar, GW_CHILD) : nullptr;
    if (thumb) {
        std::vector<double> each;
        SendMessageA(thumb, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
        for (int y = 5; y < 60; ++y) {
            double at = Now();
            SendMessageA(thumb, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(4, y));
            UpdateWindow(list);
            each.push_back(Now() - at);
        }
        SendMessageA(thumb, WM_LBUTTONUP, 0, MAKELPARAM(4, 60));
        if (table.ScrollBar_GetPos(bar) == 0) {
            std::fprintf(stderr, "the thumb drag did not scroll the list\n");
            std::exit(1);
        }
        times->thumbStep.push_back(Median(each));
    }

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
        if (i % 2) table.ListBox_SetSel(multi, i, 1);
    }
    start = Now();
    table.ListBox_DeleteString(multi, -2, 0);
    times->deleteMarked.push_back(Now() - start);
    table.Window_Destroy(window);
    Pump();
}

HMODULE LoadFake(const std::string& folder, const char* name) {
    HMODULE module = LoadLibraryA((folder + "fakes\\" + name).c_str());
    if (!module) {
        std::fprintf(stderr, "cannot load %s\n", name);
        std::exit(1);
    }
    return module;
}

}  // namespace

int main(int argc, char** argv) {
    int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path);
    folder.resize(folder.find_last_of('\\') + 1);
    LoadFake(folder, fakes::kFakeHelperName);
    LoadFake(folder, fakes::kFakeServiceName);

    NoDrag noDrag;
    SetSeams({nullptr, nullptr, &noDrag});
    if (!Attach(GetModuleHandleA(nullptr))) {
        std::fprintf(stderr, "attach failed\n");
        return 1;
    }
    WNDCLASSA plain = {};
    plain.lpfnWndProc = Plain;
    plain.hInstance = GetModuleHandleA(nullptr);
    plain.lpszClassName = "BenchPlain";
    RegisterClassA(&plain);
    const ControlEntryTable& table = *EntryTable();

    Times skinned, bare;
    ListTimes lists;
    std::vector<double> windowMs, strip;
    for (int i = 0; i < repetitions; ++i) {
        double ms;
        SkinnedRound(table, &skinned, &ms);
        windowMs.push_back(ms);
        BareRound(&bare);
        strip.push_back(StripRound(table));
    }
    for (int i = 0; i < std::min(repetitions, 3); ++i) ListRound(table, &lists);
    double create = Median(skinned.create), bareCreate = Median(bare.create);
    double destroy = Median(skinned.destroy), bareDestroy = Median(bare.destroy);
    std::printf("median of %d repetitions, milliseconds\n", repetitions);
    std::printf("%-52s %9.2f\n", "skinned window 800x600 at 1.28, scaled background", Median(windowMs));
    std::printf("%-52s %9.2f  (%.2fx bare, aim 1.5x)\n", "1,000 owner-drawn controls created", create,
                create / bareCreate);
    std::printf("%-52s %9.2f\n", "1,000 bare child windows created", bareCreate);
    std::printf("%-52s %9.2f  (%.2fx bare, aim 2x)\n", "window with 1,000 controls destroyed", destroy,
                destroy / bareDestroy);
    std::printf("%-52s %9.2f\n", "window with 1,000 bare children destroyed", bareDestroy);
    std::printf("%-52s %9.2f\n", "capped 1,000-pixel strip laid out", Median(strip));
    std::printf("%-52s %9.2f  (aim 1000)\n", "list box filled with 100,000 items in order", Median(lists.fill));
    std::printf("%-52s %9.3f\n", "Page Down with repaint, 100,000 items", Median(lists.pageStep));
    std::printf("%-52s %9.3f\n", "Page Down with repaint, 100 items", Median(lists.smallPageStep));
    if (!lists.thumbStep.empty()) {
        std::printf("%-52s %9.3f\n", "thumb drag step with repaint, 100,000 items", Median(lists.thumbStep));
    }
    std::printf("%-52s %9.2f  (aim 50)\n", "50,000 marked of 100,000 items deleted", Median(lists.deleteMarked));
    Detach();
    return 0;
}
