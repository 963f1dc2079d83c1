// What the library does to the desktop that tests must see or stop: the
// error box and the beep, window timers and pauses, the caption press that
// makes a window follow the mouse, and the fonts it makes. The System* classes are the real
// ones; the library uses whatever set is installed (the real set by default).
#pragma once

#include <windows.h>

#include <string>

namespace bracken {

class Reporter {
public:
    virtual ~Reporter() = default;
    /// A system error: a box titled "Error" with the system's text for the
    /// code, information icon, no owner. Waits for the operator.
    virtual void ReportSystemError(DWORD error) = 0;
    /// The system beep of refused input.
    virtual void Beep() = 0;
};

class Timers {
public:
    virtual ~Timers() = default;
    /// A window timer (SetTimer); nonzero on success.
    virtual UINT_PTR Start(HWND window, UINT_PTR id, UINT intervalMs) = 0;
    /// KillTimer; nonzero when the timer existed.
    virtual BOOL Stop(HWND window, UINT_PTR id) = 0;
    /// A pause inside a step (Sleep).
    virtual void Pause(UINT ms) = 0;
};

class DragStarter {
public:
    virtual ~DragStarter() = default;
    /// While the left button is down, sends `window` a non-client left-button
    /// press on its caption at `point` (screen coordinates as the message
    /// carries them), so that the window follows the mouse until the button
    /// is released; returns when the drag is over. With the button up it
    /// does nothing.
    virtual void StartDrag(HWND window, POINTS point) = 0;
};

class InputQueries {
public:
    virtual ~InputQueries() = default;
    /// The file name part of the process's executable ("Mobrel.exe").
    virtual std::string ExecutableName() = 0;
    /// True when `window` has an input context whose composition window lies
    /// within 2400 pixels on every side (a composition is under way there).
    virtual bool CompositionAt(HWND window) = 0;
};

class Fonts {
public:
    virtual ~Fonts() = default;
    /// A new font (CreateFontIndirectA); the caller deletes it.
    virtual HFONT Create(const LOGFONTA& font) = 0;
};

class RecordSteps {
public:
    virtual ~RecordSteps() = default;
    /// Called while the record of top-level `window` is made, once its parts
    /// are loaded and before it is kept. The real one does nothing; a test's
    /// throws there as an allocation that fails would.
    virtual void Making(HWND window) = 0;
};

class SystemReporter final : public Reporter {
public:
    void ReportSystemError(DWORD error) override;
    void Beep() override;
};

class SystemTimers final : public Timers {
public:
    UINT_PTR Start(HWND window, UINT_PTR id, UINT intervalMs) override;
    BOOL Stop(HWND window, UINT_PTR id) override;
    void Pause(UINT ms) override;
};

class SystemDragStarter final : public DragStarter {
public:
    void StartDrag(HWND window, POINTS point) override;
};

class SystemInputQueries final : public InputQueries {
public:
    std::string ExecutableName() override;
    bool CompositionAt(HWND window) override;
};

class SystemFonts final : public Fonts {
public:
    HFONT Create(const LOGFONTA& font) override;
};

/// The seams in use. Members are never NULL.
struct Seams {
    Reporter* reporter;
    Timers* timers;
    DragStarter* dragStarter;
    InputQueries* input;
    Fonts* fonts;
    RecordSteps* recordSteps;
};

class SystemRecordSteps final : public RecordSteps {
public:
    void Making(HWND) override {}
};

/// The real seams.
Seams SystemSeams();
/// The seams in use (the real ones until SetSeams).
const Seams& CurrentSeams();
/// Installs `seams` (NULL members keep the real ones); returns the previous
/// set. Tests install theirs before they create windows.
Seams SetSeams(const Seams& seams);

}  // namespace bracken
