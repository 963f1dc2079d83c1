// Fake common-service library ("KvCommonService.dll"; built without its
// export as "KvNoService.dll"): screen information, version check, a
// modeless dialog, and packed DIBs from resources ids, BMP files and bitmaps,
// scaled and turned into bitmaps.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "fakes/fake_log.h"
#include "fakes/fake_outside.h"

using namespace bracken::fakes;

namespace {

// Serves imaging and dialog functions through a table and records what was asked of them. DllMain
// fills the table at process attach and calls Reset, which sets the switches in control to their
// defaults; CommonService then hands the table out. Table functions log their arguments before a
// switch or bad input can make them fail. New DIBs leave through HandOut and bitmaps are listed by
// DibToBitmap, so the live counts can show what a caller has not yet freed.
FakeControl control;
CallLog callLog;
HandleList handles;
CommonServiceTable table;

// Handles are logged as 32-bit numbers, since unsigned long has 32 bits on Windows; a 64-bit build
// drops the upper half.
unsigned long Word(const void* p) { return static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(p)); }

// Counts the four-byte entries between header and pixels. A nonzero biClrUsed wins; otherwise 8
// bits give 256 colours, BI_BITFIELDS gives three masks, each as large as an RGBQUAD, and plain 24
// bits give none.
int ColourCount(const BITMAPINFOHEADER& h) {
    if (h.biClrUsed) return static_cast<int>(h.biClrUsed);
    if (h.biBitCount <= 8) return 1 << h.biBitCount;
    return h.biCompression == BI_BITFIELDS ? 3 : 0;
}

// Pads rows to four bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3, times 4 makes 12
// bytes for 9 bytes of colour.
size_t Stride(int width, int bits) { return (static_cast<size_t>(width) * bits + 31) / 32 * 4; }

// A fixed packed DIB of 24 bits, rows zeroed; NULL when its size does not
// fit an address.
HGLOBAL NewDib(int width, int height, BYTE** bits) {
    // Calculated in 64 bits, because a 32-bit product could wrap to a small number and pass the
    // check below. Width and height must be positive.
    uint64_t size = sizeof(BITMAPINFOHEADER) + (static_cast<uint64_t>(width) * 24 + 31) / 32 * 4 * height;
    if (size > SIZE_MAX) return nullptr;
    // The handle of a GMEM_FIXED block is its address, so it can be cast without GlobalLock.
    // Zeroing also leaves biClrUsed at 0, so ColourCount finds no colour table.
    HGLOBAL dib = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, static_cast<SIZE_T>(size));
    if (!dib) return nullptr;
    auto* header = static_cast<BITMAPINFOHEADER*>(static_cast<void*>(dib));
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = width;
    header->biHeight = height;
    header->biPlanes = 1;
    header->biBitCount = 24;
    header->biCompression = BI_RGB;
    *bits = reinterpret_cast<BYTE*>(header + 1);
    return dib;
}

// Call this once the header is final: AddDib writes its mark and a new serial into the resolution
// fields, and overwriting them later would drop the DIB from the live count.
HGLOBAL HandOut(HGLOBAL dib) {
    handles.AddDib(dib);
    return dib;
}

// GlobalSize answers 0 for a handle it does not recognise, so such a handle ends as NULL here,
// like a block too short for a header.
const BITMAPINFOHEADER* HeaderOf(HGLOBAL dib) {
    if (!dib || GlobalSize(dib) < sizeof(BITMAPINFOHEADER)) return nullptr;
    return static_cast<const BITMAPINFOHEADER*>(static_cast<void*>(dib));
}

// Answers 0 only for the words 0, 9, 1, 0. Logging reads four words before the switch is tested,
// so v must point to four even when refusal is set.
int WINAPI CheckVersion(const WORD* v) {
    callLog.Add("CheckVersion(%u,%u,%u,%u)", v[0], v[1], v[2], v[3]);
    if (control.refuseVersion) return 1;
    return v[0] == 0 && v[1] == 9 && v[2] == 1 && v[3] == 0 ? 0 : 1;
}

void WINAPI Release() { callLog.Add("Release()"); }

HWND WINAPI CreateSkinnedDialog(HINSTANCE instance, HMODULE resources, int templateId, HWND parent, DLGPROC proc,
                                const WindowDesc* param, LPARAM zero) {
    callLog.Add("CreateSkinnedDialog(%lx,%lx,%d,%lx,%s,%s,%ld)", Word(instance), Word(resources), templateId,
                Word(parent), proc ? "proc" : "null", param ? "desc" : "null", static_cast<long>(zero));
    if (control.failDialog) return nullptr;
    // A popup dialog without controls; its size comes from the window record.
    struct {
        DLGTEMPLATE head;
        // Must follow the template directly, where Windows looks for them: zero words mean no
        // menu, the standard dialog class and no title.
        WORD menu, cls, title;
    } tmpl = {};
    tmpl.head.style = WS_POPUP;
    tmpl.head.cx = 100;
    tmpl.head.cy = 100;
    // The window record reaches proc as lParam of WM_INITDIALOG. The style lacks WS_VISIBLE, so
    // the dialog starts hidden.
    return CreateDialogIndirectParamA(instance, &tmpl.head, parent, proc, reinterpret_cast<LPARAM>(param));
}

HGLOBAL WINAPI LoadResourceImage(const ResourceImageRef* ref) {
    callLog.Add("LoadResourceImage(%lx,%d,%d)", Word(ref->module), ref->type, ref->id);
    // Undoes FakeResourceId: 16779269 gives width 16, height 8 and colour 5, which becomes RGB(5,
    // 250, 185). The masks limit each side to 4095 and drop sign bits shifted in from a negative
    // id.
    int width = (ref->id >> 20) & 0xFFF, height = (ref->id >> 8) & 0xFFF, colour = ref->id & 0xFF;
    if (ref->type != 1 || width == 0 || height == 0 || colour == 0) return nullptr;
    BYTE* bits;
    HGLOBAL dib = NewDib(width, height, &bits);
    if (!dib) return nullptr;
    COLORREF c = FakeResourceColour(colour);
    size_t stride = Stride(width, 24);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            BYTE* p = bits + y * stride + x * 3;
            // DIB pixels are stored blue, green, red, the reverse of the order in RGB().
            p[0] = GetBValue(c);
            p[1] = GetGValue(c);
            p[2] = GetRValue(c);
        }
    }
    return HandOut(dib);
}

HGLOBAL WINAPI BitmapToDib(HBITMAP bitmap) {
    callLog.Add("BitmapToDib(%lx)", Word(bitmap));
    BITMAP info;
    if (!GetObjectA(bitmap, sizeof info, &info)) return nullptr;
    BYTE* bits;
    HGLOBAL dib = NewDib(info.bmWidth, info.bmHeight, &bits);
    if (!dib) return nullptr;
    HDC screen = GetDC(nullptr);
    // GetDIBits takes the wanted format from the header NewDib filled in, so a bitmap of another
    // depth is converted to 24 bits, bottom row first.
    int rows = GetDIBits(screen, bitmap, 0, info.bmHeight, bits, static_cast<BITMAPINFO*>(static_cast<void*>(dib)),
                         DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    // A partial copy counts as failure. The block is not listed yet, so freeing it is all the
    // cleanup needed.
    if (rows != info.bmHeight) {
        GlobalFree(dib);
        return nullptr;
    }
    return HandOut(dib);
}

HGLOBAL WINAPI LoadFileImage(LPCSTR path) {
    callLog.Add("LoadFileImage(%s)", path ? path : "(null)");
    if (!path) return nullptr;
    std::ifstream file(path, std::ios::binary);
    std::vector<char> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A file that cannot be opened leaves data empty and fails here too. The size test, at least
    // 14 + 40 bytes, must come before the two letters are read.
    if (data.size() < sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) || data[0] != 'B' || data[1] != 'M') {
        return nullptr;
    }
    // Without its file header a BMP is already a packed DIB, provided the pixels follow the colour
    // table directly.
    size_t size = data.size() - sizeof(BITMAPFILEHEADER);
    HGLOBAL dib = GlobalAlloc(GMEM_FIXED, size);
    if (!dib) return nullptr;
    std::memcpy(dib, data.data() + sizeof(BITMAPFILEHEADER), size);
    auto* header = static_cast<BITMAPINFOHEADER*>(static_cast<void*>(dib));
    // Negative heights, meaning top row first, are let through; ScaleDib therefore takes the
    // absolute value.
    if (header->biSize != sizeof(BITMAPINFOHEADER) || header->biWidth <= 0 || header->biHeight == 0) {
        GlobalFree(dib);
        return nullptr;
    }
    return HandOut(dib);
}

HGLOBAL WINAPI DuplicateDib(HGLOBAL dib) {
    callLog.Add("DuplicateDib(%lx)", Word(dib));
    SIZE_T size = dib ? GlobalSize(dib) : 0;
    if (!size) return nullptr;
    HGLOBAL copy = GlobalAlloc(GMEM_FIXED, size);
    if (!copy) return nullptr;
    std::memcpy(copy, dib, size);
    // The copy still carries the source's mark and serial; listing it gives it a serial of its
    // own, so both are counted separately.
    return HandOut(copy);
}

HBITMAP WINAPI DibToBitmap(HGLOBAL dib) {
    callLog.Add("DibToBitmap(%lx)", Word(dib));
    const BITMAPINFOHEADER* header = HeaderOf(dib);
    if (!header) return nullptr;
    // Pixels start behind the colour table: 40 + 256 * 4 = 1064 bytes in for 8 bits with biClrUsed
    // 0.
    const BYTE* bits = reinterpret_cast<const BYTE*>(header + 1) + ColourCount(*header) * sizeof(RGBQUAD);
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap =
        CreateDIBitmap(screen, header, CBM_INIT, bits, reinterpret_cast<const BITMAPINFO*>(header), DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    handles.AddBitmap(bitmap);
    return bitmap;
}

HGLOBAL WINAPI ScaleDib(HGLOBAL dib, int width, int height) {
    // Counted before any check, so rejected calls count too. The first call is 1, hence a
    // failScaleDibAt of 0 never matches.
    int call = ++control.scaleDibCalls;
    callLog.Add("ScaleDib(%lx,%d,%d)", Word(dib), width, height);
    const BITMAPINFOHEADER* header = HeaderOf(dib);
    if (call == control.failScaleDibAt || !header || width <= 0 || height <= 0) return nullptr;
    BYTE* bits;
    HGLOBAL scaled = NewDib(width, height, &bits);
    if (!scaled) return nullptr;
    // Nearest pixel through GDI: any depth the header describes.
    BITMAPINFO target = {};
    // Sharing the header gives the section the same row layout as the result, which lets the
    // pixels be copied in one block.
    target.bmiHeader = *static_cast<const BITMAPINFOHEADER*>(static_cast<void*>(scaled));
    void* sectionBits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP section = CreateDIBSection(screen, &target, DIB_RGB_COLORS, &sectionBits, nullptr, 0);
    if (!section || !sectionBits) {  // more pixels than a bitmap may hold
        if (section) DeleteObject(section);
        ReleaseDC(nullptr, screen);
        GlobalFree(scaled);
        return nullptr;
    }
    HDC memory = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(memory, section);
    // COLORONCOLOR drops surplus pixels instead of combining them, so shrinking brings in no mixed
    // colours.
    SetStretchBltMode(memory, COLORONCOLOR);
    const BYTE* sourceBits = reinterpret_cast<const BYTE*>(header + 1) + ColourCount(*header) * sizeof(RGBQUAD);
    StretchDIBits(memory, 0, 0, width, height, 0, 0, header->biWidth, std::abs(header->biHeight), sourceBits,
                  reinterpret_cast<const BITMAPINFO*>(header), DIB_RGB_COLORS, SRCCOPY);
    // GDI may batch drawing calls; the section's memory must not be read before they are finished.
    GdiFlush();
    std::memcpy(bits, sectionBits, Stride(width, 24) * height);
    // The section has to leave the DC before it can be deleted.
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(section);
    return HandOut(scaled);
}

int WINAPI ReadLog(char* buffer, int size) { return callLog.Read(buffer, size); }
void WINAPI ClearLog() { callLog.Clear(); }
int WINAPI LiveDibs() { return handles.LiveDibs(); }
int WINAPI LiveBitmaps() { return handles.LiveBitmaps(); }

// Clearing the control block wipes the function pointers as well, so they are set again each time.
// Handed-out DIBs and bitmaps are forgotten, not freed. The screen record is rewritten in place,
// which keeps table.screenInfo valid.
void WINAPI Reset() {
    control = FakeControl{};
    control.Reset = Reset;
    control.ReadLog = ReadLog;
    control.ClearLog = ClearLog;
    control.LiveDibs = LiveDibs;
    control.LiveBitmaps = LiveBitmaps;
    control.screen.width = 1024;
    control.screen.height = 768;
    control.screen.horizontalSpacing = 8;
    control.screen.verticalSpacing = 6;
    callLog.Clear();
    handles.Clear();
}

}  // namespace

#ifndef FAKE_NO_EXPORT
// The request is logged even when the switch makes it answer NULL.
extern "C" __declspec(dllexport) const CommonServiceTable* WINAPI CommonService(void) {
    callLog.Add("CommonService()");
    return control.nullTable ? nullptr : &table;
}
#endif

extern "C" __declspec(dllexport) FakeControl* WINAPI FakeServiceControl(void) { return &control; }

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        table.screenInfo = &control.screen;
        table.CheckVersion = CheckVersion;
        table.Release = Release;
        table.CreateSkinnedDialog = CreateSkinnedDialog;
        table.LoadResourceImage = LoadResourceImage;
        table.BitmapToDib = BitmapToDib;
        table.LoadFileImage = LoadFileImage;
        table.DuplicateDib = DuplicateDib;
        table.DibToBitmap = DibToBitmap;
        table.ScaleDib = ScaleDib;
        Reset();
    }
    return TRUE;
}
