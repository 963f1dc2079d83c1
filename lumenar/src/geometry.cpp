// Geometry exports: not built yet; each answers its failure value.
#include "lumenar/lumenar.h"

extern "C" {
// The arguments are ignored, so the source handle is neither changed nor released, and a caller
// must keep it rather than overwrite it with the null result.
DibHandle WINAPI Rotate(DibHandle, double, int32_t, int32_t, int32_t) { return nullptr; }
DibHandle WINAPI RotateEx(DibHandle, double, int32_t, int32_t, int32_t) { return nullptr; }
DibHandle WINAPI RotateEx1(DibHandle, double, int32_t, int32_t, int32_t) { return nullptr; }
DibHandle WINAPI RotateExpand(DibHandle, double, int32_t, int32_t, int32_t) { return nullptr; }
DibHandle WINAPI Mirror(DibHandle) { return nullptr; }
DibHandle WINAPI Flip(DibHandle) { return nullptr; }
DibHandle WINAPI Invert(DibHandle) { return nullptr; }
DibHandle WINAPI Thumbnail(DibHandle, int32_t, int32_t) { return nullptr; }
DibHandle WINAPI Resize(DibHandle, int32_t, int32_t) { return nullptr; }
// The rectangle is never dereferenced, so a null pointer gives the same answer as a valid one.
DibHandle WINAPI Fill(DibHandle, PageRect*, int32_t) { return nullptr; }
DibHandle WINAPI FillOutside(DibHandle, PageRect*, int32_t) { return nullptr; }
// Neither input is consumed, so both handles stay with the caller.
DibHandle WINAPI Combine(DibHandle, DibHandle, BOOL) { return nullptr; }
}
