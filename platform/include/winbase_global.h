// Global memory blocks: what the clipboard takes and hands out.
#ifndef HARLUNE_WINBASE_GLOBAL_H
#define HARLUNE_WINBASE_GLOBAL_H

#include <windef.h>

// Declares memory blocks known by handle: allocate one, lock it to get a pointer, unlock it when
// done, then free it.
typedef HANDLE HGLOBAL;

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
// GMEM_FIXED is 0, so GPTR is just 0x0040; test for GMEM_MOVEABLE to tell the kinds apart.
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags);
LPVOID GlobalLock(HGLOBAL hMem);
BOOL GlobalUnlock(HGLOBAL hMem);
SIZE_T GlobalSize(HGLOBAL hMem);
HGLOBAL GlobalFree(HGLOBAL hMem);

#endif
