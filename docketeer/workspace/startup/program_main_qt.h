// Start-up of the Qt program: the ten forms as program-wide instances, the
// host that creates them in order, and ProgramMain.
#pragma once

#include "docketeer/store/common/message_sink.h"
#include "docketeer/workspace/mainwindow/frame_settings.h"
#include "docketeer/workspace/startup/components.h"
#include "docketeer/workspace/startup/program_main.h"

namespace docketeer::workspace::scanpanel {
class TForm3;
class TFormConScan;
}  // namespace docketeer::workspace::scanpanel

namespace docketeer::workspace::shells {
class TForm5;
class TFormBrightContrast;
class TformFieldInput;
class TFormSearch;
class TfrmShuqianGL;
class TFormExport;
class TFormImgProcSetting;
}  // namespace docketeer::workspace::shells

namespace docketeer::workspace::startup {

// The forms created at start-up; null before it and after the end.
extern scanpanel::TForm3* Form3;
extern shells::TForm5* Form5;
extern shells::TFormBrightContrast* FormBrightContrast;
extern scanpanel::TFormConScan* FormConScan;
extern shells::TformFieldInput* formFieldInput;
extern shells::TFormSearch* FormSearch;
extern shells::TfrmShuqianGL* frmShuqianGL;
extern shells::TFormExport* FormExport;
extern shells::TFormImgProcSetting* FormImgProcSetting;

/// Creates the forms in their order and frees them in reverse.
class QtStartupHost : public StartupHost {
public:
    QtStartupHost(common::MessageSink& ui, mainwindow::DocumentOpener& opener, ComponentFactories factories)
        : ui_(ui), opener_(opener), factories_(std::move(factories)) {}
    void InitPaths() override;
    bool SignIn() override;
    void CreateForm(int index) override;
    void DestroyForm(int index) override;

private:
    common::MessageSink& ui_;
    mainwindow::DocumentOpener& opener_;
    ComponentFactories factories_;
};

/// No display to show a window on: neither a platform chosen through
/// QT_QPA_PLATFORM nor DISPLAY / WAYLAND_DISPLAY.
bool HasDisplay();

/// The program: start-up, the main window shown maximised, the event loop,
/// then the forms freed in reverse order. Returns the exit status (non-zero
/// when start-up failed).
int ProgramMain(int argc, char** argv);

}  // namespace docketeer::workspace::startup
