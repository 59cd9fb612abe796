// Shell light-weight utilities: a COM stream over a private copy of a memory block.
#ifndef HARLUNE_SHLWAPI_H
#define HARLUNE_SHLWAPI_H

#include <windows.h>
#include <objidl.h>

// The stream starts with a copy of cbInit bytes at pInit (none when pInit is null), at
// position 0, and grows as it is written. Null when memory runs out.
IStream* WINAPI SHCreateMemStream(const BYTE* pInit, UINT cbInit);

#endif
