// The calls a batch makes on an open SANE device, gathered so that a test
// can stand in for a device that blocks in a read or ignores a cancel.
#pragma once

#include <sane/sane.h>

#include <functional>

namespace docketeer::capture {

struct SaneCalls {
    std::function<SANE_Status(SANE_Handle)> start = sane_start;
    std::function<SANE_Status(SANE_Handle, SANE_Parameters*)> getParameters = sane_get_parameters;
    std::function<SANE_Status(SANE_Handle, SANE_Byte*, SANE_Int, SANE_Int*)> read = sane_read;
    /// May be called from another thread while a read is under way.
    std::function<void(SANE_Handle)> cancel = sane_cancel;
};

}  // namespace docketeer::capture
