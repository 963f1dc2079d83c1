// The page viewer, its brightness and contrast dialog and the
// image-processing settings dialog as the workspace makes them at start-up,
// bound to the main window, the page list and the archive model. The
// commands themselves are bound by BindViewerCommands (command_binders.h).
#pragma once

#include <memory>

namespace docketeer::imageops {
class TFormImgProcSetting;
}
namespace docketeer::workspace::startup {
class Workspace;
}

namespace docketeer::workspace::viewer {

class TForm5;
class TFormBrightContrast;

/// The viewer on the workspace's page list and archive model; made after
/// the main window, whose handlers it calls.
std::unique_ptr<TForm5> MakeForm5(startup::Workspace& ws);
/// The brightness and contrast dialog; its OK and Cancel reach the viewer.
std::unique_ptr<TFormBrightContrast> MakeBrightContrast(startup::Workspace& ws);
/// The settings dialog; the archive model's dispatcher reads its settings
/// at each command for as long as it lives.
std::unique_ptr<imageops::TFormImgProcSetting> MakeImgProcSetting(startup::Workspace& ws);

}  // namespace docketeer::workspace::viewer
