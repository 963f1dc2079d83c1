// Global-memory handles shared by every module of the process, as the system
// library offers them on Windows. One shared library holds the one handle
// table, so a handle made by any module can be locked, sized and freed by any
// other.
#pragma once

#include "platform/win32/windef.h"

#ifdef __cplusplus
extern "C" {
#endif

#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

/// A new block of exactly `bytes` bytes (0 allowed); null when out of memory
/// or for flags this layer does not know.
/// Notes: (1) A GMEM_FIXED handle is the block's address itself, as on
/// Windows. (2) Blocks of a megabyte and more are mapped whole, and the last
/// few freed ones (at most 4, 256 MB) are kept and handed out again, so that
/// page images made one after another reuse memory already touched; without
/// GMEM_ZEROINIT such a block holds whatever its last owner left.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);

/// Address of the block; null for a handle that is not live. Counts locks.
LPVOID GlobalLock(HGLOBAL h);

/// Drops one lock. Returns non-zero while the block stays locked, 0 when the
/// count reached 0 or the handle is not live.
BOOL GlobalUnlock(HGLOBAL h);

/// The size given to GlobalAlloc, exactly; 0 for a handle that is not live.
SIZE_T GlobalSize(HGLOBAL h);

/// Frees the block. Returns null on success and the handle itself on failure
/// (a handle that is not live: double free or a foreign pointer, reported on
/// stderr and never touched).
HGLOBAL GlobalFree(HGLOBAL h);

/// The number of live handles; for leak checks in tests.
SIZE_T GlobalLiveCount(void);

/// Hands the kept freed blocks back to the system, for when a run of page
/// images has ended; the bytes returned.
SIZE_T GlobalTrim(void);

#ifdef __cplusplus
}
#endif
