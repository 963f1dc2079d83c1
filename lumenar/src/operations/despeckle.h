// Despeckling: small isolated dark specks are painted with the paper around
// them; larger marks, and specks touching them or the page edge, stay.
#pragma once

#include "adapters/bridge.h"

namespace lumenar {

/// Specks of at most `level` pixels each way inside `area` (stored rows) of
/// an 8-bit grey image (ink dark), removed in place.
void DespeckleGray(IplImage* image, const IplRect& area, int level);
/// The same on a 1-bit image whose ink bits are found with `inkXor` (see
/// InkXor); the bits stay packed.
void DespeckleBits(IplImage* image, const IplRect& area, int level, uint8_t inkXor);

/// Denoise and DenoiseRect of an opened page (rect null: the whole page).
DibHandle DenoisePage(const DibInput& in, const PageRect* rect, int level);

}  // namespace lumenar
