// Geometry of opened pages: the work behind the turn, mirror, scaling, fill
// and join exports (see lumenar.h for each contract). Every function returns
// a new handle, or null when memory is short or a size is out of range.
#pragma once

#include "adapters/bridge.h"

namespace lumenar {

/// Turned about (cx, cy) on a canvas of the page's size, background around.
DibHandle TurnPage(const DibInput& in, double degrees, int cx, int cy, int interpolation);
/// Turned onto a canvas that holds the whole turned page and the page's own
/// rectangle; uncovered pixels take the background, or the foreground.
DibHandle TurnPageExpanded(const DibInput& in, double degrees, int cx, int cy, int interpolation, bool foreground);
/// Quarter (90 clockwise, -90) or half (180) turn; null for other turns.
DibHandle QuarterTurn(const DibInput& in, int turn);
/// Left and right exchanged (leftRight), or top and bottom.
DibHandle MirrorPage(const DibInput& in, bool leftRight);
DibHandle InvertPage(const DibInput& in);
DibHandle ThumbnailOf(const DibInput& in, int maxWidth, int maxHeight);
/// The page fitted and centred on a width x height canvas of background.
DibHandle FitOnCanvas(const DibInput& in, int width, int height);
/// The rectangle (or, with `outside`, all around it) set to `value`.
DibHandle FillPageRect(const DibInput& in, const PageRect* rect, int value, bool outside);
/// Page 1 above (vertical) or left of page 2.
DibHandle JoinPages(const DibInput& a, const DibInput& b, bool vertical);

}  // namespace lumenar
