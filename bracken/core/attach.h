// Loading and unloading the library: the window classes, the export table
// and the outside libraries, kept apart from the state they set up
// (core/library.h) so the windows reach that state without reaching here.
#pragma once

#include <windows.h>

#include "bracken/bracken.h"

namespace bracken {

/// Process attach of the library loaded as `module`: classes, table, message,
/// outside libraries. FALSE when a step failed (the caller then detaches).
BOOL Attach(HINSTANCE module);
/// Process detach: classes removed, outside libraries released and freed.
/// Safe after a failed or partial attach, and twice.
void Detach();

/// The table (slot 0 set only after a successful attach).
ControlEntryTable* EntryTable();
/// Fills every slot but 0 (attach step 3).
void FillEntryTable(ControlEntryTable* table);

}  // namespace bracken
