// Benchmark of the Windows build (run under Wine; not a test): controls of a
// skinned window against bare child windows of the same size, and a capped
// strip layout. Prints the median of repetitions.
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
    std::vector<double> windowMs, strip;
    for (int i = 0; i < repetitions; ++i) {
        double ms;
        SkinnedRound(table, &skinned, &ms);
        windowMs.push_back(ms);
        BareRound(&bare);
        strip.push_back(StripRound(table));
    }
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
    Detach();
    return 0;
}
