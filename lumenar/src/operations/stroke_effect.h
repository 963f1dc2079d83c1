// Stroke weight: thinner or bolder text on 1- and 8-bit pages.
#pragma once

#include "adapters/bridge.h"

namespace lumenar {

/// TextEffect and TextEffectRect of an opened page (rect null: the whole
/// page): below 1 a maximum filter of (1 - strength) squared thins the
/// strokes, from 1 a minimum filter of (strength + 1) squared thickens them;
/// the window is anchored at its first column and row. Null for other
/// depths or a rectangle off the page.
DibHandle StrokeEffect(const DibInput& in, const PageRect* rect, int32_t strength);

}  // namespace lumenar
