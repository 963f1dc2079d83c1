// Page clean-up exports: not built yet; each answers its failure value.
#include "lumenar/lumenar.h"

extern "C" {
DibHandle WINAPI RemoveHole(DibHandle, BOOL, BOOL, BOOL, BOOL, int32_t, int32_t, int32_t, int32_t, int32_t, double) { return nullptr; }
DibHandle WINAPI TextEffect(DibHandle, int32_t) { return nullptr; }
DibHandle WINAPI TextEffectRect(DibHandle, PageRect*, int32_t) { return nullptr; }
DibHandle WINAPI Crop(DibHandle, PageRect*, int32_t, int32_t) { return nullptr; }
DibHandle WINAPI RemoveBorder(DibHandle, int32_t, int32_t, int32_t) { return nullptr; }
int32_t WINAPI IsBlankPage(DibHandle, int32_t) { return -1; }
DibHandle WINAPI Denoise(DibHandle, int32_t) { return nullptr; }
DibHandle WINAPI DenoiseRect(DibHandle, PageRect*, int32_t) { return nullptr; }
}
