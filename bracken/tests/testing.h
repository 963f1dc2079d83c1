// Test support: the fake outside libraries, recording seams and a fixture
// that attaches the core linked into the test program.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bracken/bracken.h"
#include "core/seams.h"
#include "fakes/fake_outside.h"

namespace bracken::testing {

/// The test program's folder, with a trailing backslash.
std::string ProgramFolder();

/// Loads a fake DLL by full path from bin/fakes/<relative>; frees it on
/// destruction (Unload() earlier).
class LoadedFake {
public:
    LoadedFake() = default;
    explicit LoadedFake(const std::string& relative, const char* controlExport = nullptr);
    ~LoadedFake();
    LoadedFake(const LoadedFake&) = delete;
    LoadedFake& operator=(const LoadedFake&) = delete;
    HMODULE module() const { return module_; }
    fakes::FakeControl* control() const { return control_; }
    std::string path() const { return path_; }
    /// Frees the test's own reference; true when that unloaded the DLL, so
    /// nobody else holds it.
    bool UnloadCompletely();

private:
    std::string path_;
    HMODULE module_ = nullptr;
    fakes::FakeControl* control_ = nullptr;
};

/// The two working fakes, loaded and reset.
struct Fakes {
    Fakes();
    std::string Log(const LoadedFake& fake) const;
    std::string HelperLog() const { return Log(helper); }
    std::string ServiceLog() const { return Log(service); }
    fakes::FakeControl& Helper() const { return *helper.control(); }
    fakes::FakeControl& Service() const { return *service.control(); }
    LoadedFake helper;
    LoadedFake service;
};

/// Seams that record instead of acting; fonts are made, and remembered.
class RecordingSeams : public Reporter, public Timers, public DragStarter, public Fonts {
public:
    struct Timer {
        HWND window;
        UINT_PTR id;
        UINT intervalMs;
    };
    struct Drag {
        HWND window;
        POINTS point;
    };
    void ReportSystemError(DWORD error) override { errors.push_back(error); }
    void Beep() override { ++beeps; }
    UINT_PTR Start(HWND window, UINT_PTR id, UINT intervalMs) override {
        started.push_back({window, id, intervalMs});
        return id ? id : 1;
    }
    BOOL Stop(HWND window, UINT_PTR id) override {
        stopped.push_back({window, id, 0});
        return TRUE;
    }
    void Pause(UINT ms) override { pauses.push_back(ms); }
    void StartDrag(HWND window, POINTS point) override { drags.push_back({window, point}); }
    HFONT Create(const LOGFONTA& font) override {
        HFONT made = CreateFontIndirectA(&font);
        if (made) fonts.push_back(made);
        return made;
    }
    Seams seams() { return {this, this, this, nullptr, this, nullptr}; }

    std::vector<DWORD> errors;
    int beeps = 0;
    std::vector<Timer> started, stopped;
    std::vector<UINT> pauses;
    std::vector<Drag> drags;
    std::vector<HFONT> fonts;  ///< every font made, in order
};

/// Attaches the linked core with the fakes and recording seams; detaches at
/// the end and checks that no DIB or bitmap of the fakes is left.
class CoreTest : public ::testing::Test {
public:
    /// A WindowDesc of `width` x `height` design units, rectangle shape, no
    /// background image (source 0), shown. Public for hosts that load the DLL.
    static WindowDesc Desc(int width, int height);

protected:
    void SetUp() override;
    void TearDown() override;
    const ControlEntryTable& table() const;
    /// Destroys every window this test made through `Track` (in reverse).
    HWND Track(HWND window);

    Fakes fakes_;
    RecordingSeams seams_;
    bool checkLeaks_ = true;
    std::vector<HWND> windows_;
};

/// A host's tooltip array of kind-3 descriptors with `texts`; a NULL text
/// leaves its element NULL.
struct Tips {
    explicit Tips(const std::vector<const char*>& texts) {
        for (const char* text : texts) descs.push_back({kTooltipText, reinterpret_cast<ULONG_PTR>(text)});
        for (size_t i = 0; i < texts.size(); ++i) array.push_back(texts[i] ? &descs[i] : nullptr);
    }
    const TooltipDesc* const* data() const { return array.data(); }
    std::vector<TooltipDesc> descs;
    std::vector<const TooltipDesc*> array;
};

/// The text of a control window's own tooltip (kind 3), "" for none and
/// "(kind N)" for another kind.
std::string TipText(HWND control);

/// The windows of this thread: the top-level ones and all their children.
std::vector<HWND> ThreadWindows();

/// Writes a 24-bit BMP file of one colour.
void WriteBmp(const std::string& path, int width, int height, COLORREF colour);
/// A folder of this process under the temporary folder, made when missing.
std::string TempFolder();

/// A fixed packed DIB of 24 bits in one colour (the caller frees it).
HGLOBAL MakeDib(int width, int height, COLORREF colour);
/// The colour of a pixel of a memory DC.
COLORREF PixelOf(HDC dc, int x, int y);
/// A memory DC with a 32-bit bitmap of width x height filled with `fill`.
class MemoryCanvas {
public:
    MemoryCanvas(int width, int height, COLORREF fill = RGB(1, 2, 3));
    ~MemoryCanvas();
    HDC dc() const { return dc_; }
    COLORREF Pixel(int x, int y) const { return PixelOf(dc_, x, y); }

private:
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ old_;
};

}  // namespace bracken::testing
