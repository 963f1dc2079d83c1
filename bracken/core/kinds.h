// The kinds table: what Control_Create makes of each ControlDesc kind.
// The table itself (controls/kinds.cpp) names one factory per kind; a kind
// whose controls are not there answers NULL from Control_Create.
#pragma once

#include <memory>

#include "bracken/bracken.h"
#include "core/base_control.h"
#include "core/records.h"

namespace bracken {

/// Makes the control object of `desc` on the window of `record`: sets the
/// record's class id, stores the object in the record and runs Create.
/// Answers the object, or NULL (record's object cleared) on failure.
using ControlFactory = CBaseControl* (*)(ControlWindowRecord* record, const ControlDesc& desc);

/// The factory of `kind` (kinds above 18 are menus with a vertical pop-up),
/// or NULL when the library makes no such control.
ControlFactory FactoryFor(int kind);

/// The common tail of every factory: `object` gets `classId`, goes into the
/// record and is created; deleted again when Create answers 0.
CBaseControl* InstallObject(ControlWindowRecord* record, const ControlDesc& desc, std::unique_ptr<CBaseControl> object,
                            int classId);

/// InstallObject with a new T.
template <class T, int ClassId>
CBaseControl* MakeObject(ControlWindowRecord* record, const ControlDesc& desc) {
    return InstallObject(record, desc, std::make_unique<T>(), ClassId);
}

/// Kind 18: a plain CBaseControl placed on its OwnerDrawnDesc rectangle.
CBaseControl* MakeOwnerDrawn(ControlWindowRecord* record, const ControlDesc& desc);

}  // namespace bracken
