// How the index forms join the workspace: the entry and search panels made
// at start-up on the archive model, the capture pipeline's view of the
// entry panel, and the designer command (BindFieldCommands, in
// command_binders.h).
#pragma once

#include <memory>
#include <string>

#include "docketeer/store/capture/capture_pipeline.h"

namespace docketeer::workspace::startup {
class Workspace;
}

namespace docketeer::workspace::fields {

class TformFieldInput;
class TFormSearch;

std::unique_ptr<TformFieldInput> MakeFieldInput(startup::Workspace& w);
std::unique_ptr<TFormSearch> MakeSearch(startup::Workspace& w);
/// The shown type's fields and barcode flags as the capture pipeline reads
/// them; none before the entry panel exists.
capture::BarcodeFields CaptureBarcodeFields(startup::Workspace& w);

}  // namespace docketeer::workspace::fields
