// Packed DIB -> QImage: the one adapter through which pages reach the
// screen. Rows are turned top-down; 1- and 8-bit pages keep their colour
// tables (4-bit pages become 8-bit indices), 24 and 32-bit rows are copied
// as they are stored.
#pragma once

#include <QImage>

#include "platform/win32/windef.h"

namespace docketeer::workspace::viewer {

/// A QImage holding its own copy of the page; a null QImage for a null or
/// malformed handle. The handle is only read.
QImage DibToQImage(DibHandle dib);

}  // namespace docketeer::workspace::viewer
