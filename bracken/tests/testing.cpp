/*
 * Supplies what the tests stand on: loading the fake DLLs, a fixture that attaches the core, and
 * small makers of DIBs, BMP files and memory canvases. CoreTest holds the fakes and the recording
 * seams as members, so both exist before SetUp hands them to the core and outlive the detach in
 * TearDown. SetUp installs the seams before it attaches; TearDown destroys windows, drains
 * messages, counts leaks, detaches and only then puts the system seams back. MakeDib lays out the
 * packed block that WriteBmp stores behind a file header.
 */
#include "tests/testing.h"

#include <fstream>

#include "core/attach.h"
#include "core/library.h"
#include "core/records.h"

namespace bracken::testing {

std::string ProgramFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path);
    // The + 1 keeps the backslash. Were there none, npos + 1 wraps to 0 and the folder comes out
    // empty.
    return folder.substr(0, folder.find_last_of('\\') + 1);
}

LoadedFake::LoadedFake(const std::string& relative, const char* controlExport)
    : path_(ProgramFolder() + "fakes\\" + relative) {
    module_ = LoadLibraryA(path_.c_str());
    EXPECT_NE(module_, nullptr) << path_;
    if (module_ && controlExport) {
        auto get =
            reinterpret_cast<fakes::FakeControlProc>(reinterpret_cast<void*>(GetProcAddress(module_, controlExport)));
        control_ = get ? get() : nullptr;
        // A DLL that something else still holds keeps its globals across loads, so its state is
        // reset here each time.
        if (control_) control_->Reset();
    }
}

LoadedFake::~LoadedFake() {
    if (module_) FreeLibrary(module_);
}

bool LoadedFake::UnloadCompletely() {
    if (!module_) return false;
    FreeLibrary(module_);
    module_ = nullptr;
    control_ = nullptr;
    // GetModuleHandleA adds no reference, so asking does not itself keep the DLL loaded.
    HMODULE left = GetModuleHandleA(path_.c_str());
    return left == nullptr;
}

Fakes::Fakes()
    : helper(fakes::kFakeHelperName, "FakeVyControl"), service(fakes::kFakeServiceName, "FakeServiceControl") {}

std::string Fakes::Log(const LoadedFake& fake) const {
    if (!fake.control()) return "(not loaded)";
    // The first call only asks for the length; the second fills the buffer, whose extra byte for
    // the terminator is cut off again by resize.
    int length = fake.control()->ReadLog(nullptr, 0);
    std::string text(length + 1, '\0');
    fake.control()->ReadLog(text.data(), length + 1);
    text.resize(length);
    return text;
}

void CoreTest::SetUp() {
    // Helper() and Service() dereference these pointers unchecked, so a missing fake has to stop
    // the test here.
    ASSERT_NE(fakes_.helper.control(), nullptr);
    ASSERT_NE(fakes_.service.control(), nullptr);
    SetSeams(seams_.seams());
    ASSERT_TRUE(Attach(GetModuleHandleA(nullptr)));
    // Drops the calls that Attach made, so that a test's log holds only its own.
    fakes_.Helper().ClearLog();
    fakes_.Service().ClearLog();
}

void CoreTest::TearDown() {
    // Going backwards destroys children and owned windows before the windows they hang on.
    // IsWindow skips those that a test has already destroyed.
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
        if (IsWindow(*it)) DestroyWindow(*it);
    }
    windows_.clear();
    // Messages left for destroyed windows go nowhere.
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    // Counted once the windows are gone but before Detach, so an image that only Detach would
    // release still counts as left.
    if (checkLeaks_ && fakes_.service.control()) {
        EXPECT_EQ(fakes_.Service().LiveDibs(), 0) << "DIBs of the fake left";
        EXPECT_EQ(fakes_.Service().LiveBitmaps(), 0) << "bitmaps of the fake left";
    }
    Detach();
    SetSeams(SystemSeams());
}

const ControlEntryTable& CoreTest::table() const { return *EntryTable(); }

WindowDesc CoreTest::Desc(int width, int height) {
    WindowDesc desc = {};
    desc.instance = GetModuleHandleA(nullptr);
    desc.style = WS_POPUP;
    desc.designWidth = width;
    desc.designHeight = height;
    desc.shape.kind = kShapeRect;
    desc.shape.rect = {0, 0, width, height};
    return desc;
}

HWND CoreTest::Track(HWND window) {
    if (window) windows_.push_back(window);
    return window;
}

namespace {

BOOL CALLBACK Collect(HWND window, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

}  // namespace

std::vector<HWND> ThreadWindows() {
    std::vector<HWND> all;
    EnumThreadWindows(GetCurrentThreadId(), Collect, reinterpret_cast<LPARAM>(&all));
    // The count is taken before the loop because Collect appends to the same vector. The appended
    // children need no visit of their own, as EnumChildWindows descends through all levels.
    for (size_t i = 0, top = all.size(); i < top; ++i)
        EnumChildWindows(all[i], Collect, reinterpret_cast<LPARAM>(&all));
    return all;
}

HGLOBAL MakeDib(int width, int height, COLORREF colour) {
    // Rows are padded to 4 bytes: a width of 50 gives (1200 + 31) / 32 * 4 = 152 bytes for 150
    // bytes of pixels.
    size_t stride = (static_cast<size_t>(width) * 24 + 31) / 32 * 4;
    HGLOBAL dib = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(BITMAPINFOHEADER) + stride * height);
    // The handle of a GMEM_FIXED block is its address, so no GlobalLock is needed. The zeroed
    // memory leaves biCompression at BI_RGB.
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
            p[0] = GetBValue(colour);
            p[1] = GetGValue(colour);
            p[2] = GetRValue(colour);
        }
    }
    return dib;
}

void WriteBmp(const std::string& path, int width, int height, COLORREF colour) {
    HGLOBAL dib = MakeDib(width, height, colour);
    SIZE_T size = GlobalSize(dib);
    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;
    file.bfSize = static_cast<DWORD>(sizeof file + size);
    file.bfOffBits = sizeof file + sizeof(BITMAPINFOHEADER);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof file);
    out.write(static_cast<const char*>(static_cast<void*>(dib)), size);
    GlobalFree(dib);
}

std::string TempFolder() {
    char path[MAX_PATH];
    GetTempPathA(MAX_PATH, path);
    // The process id keeps test programs that run side by side out of each other's folder.
    std::string folder = std::string(path) + "bracken-test-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

COLORREF PixelOf(HDC dc, int x, int y) { return GetPixel(dc, x, y); }

std::string TipText(HWND control) {
    ControlWindowRecord* record = ControlRecordOf(control);
    if (!record || !record->tooltipKind) return "";
    // Only for the text kind is tooltipValue read as a string pointer; other kinds store something
    // else there.
    if (record->tooltipKind != kTooltipText) return "(kind " + std::to_string(record->tooltipKind) + ")";
    return reinterpret_cast<const char*>(record->tooltipValue);
}

MemoryCanvas::MemoryCanvas(int width, int height, COLORREF fill) {
    HDC screen = GetDC(nullptr);
    dc_ = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    old_ = SelectObject(dc_, bitmap_);
    HBRUSH brush = CreateSolidBrush(fill);
    RECT all = {0, 0, width, height};
    FillRect(dc_, &all, brush);
    DeleteObject(brush);
}

MemoryCanvas::~MemoryCanvas() {
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
}

}  // namespace bracken::testing
