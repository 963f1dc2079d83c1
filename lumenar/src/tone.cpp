// Tone and colour exports: not built yet; each answers its failure value.
#include "lumenar/lumenar.h"

extern "C" {
DibHandle WINAPI AdjustBrightness(DibHandle, int32_t) { return nullptr; }
DibHandle WINAPI AdjustContrast(DibHandle, int32_t) { return nullptr; }
DibHandle WINAPI AdjustBrightnessAndContrast(DibHandle, int32_t, int32_t) { return nullptr; }
DibHandle WINAPI AddWaterMark(DibHandle, DibHandle) { return nullptr; }
DibHandle WINAPI AddWaterMarkEx(DibHandle, DibHandle) { return nullptr; }
DibHandle WINAPI ConvertMode(DibHandle, int32_t, int32_t) { return nullptr; }
int32_t WINAPI JudgeColorMode(DibHandle, int32_t) { return -1; }
DibHandle WINAPI ConvertHongTou(DibHandle, DibHandle, int32_t, int32_t, int32_t, int32_t) { return nullptr; }
DibHandle WINAPI ConvertHongTouEx(DibHandle, DibHandle, int32_t, int32_t, int32_t, int32_t, int32_t) { return nullptr; }
DibHandle WINAPI GetLess(DibHandle, DibHandle) { return nullptr; }
DibHandle WINAPI ImageAnd(DibHandle, DibHandle, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return nullptr; }
DibHandle WINAPI ImageOr(DibHandle, DibHandle, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return nullptr; }
}
