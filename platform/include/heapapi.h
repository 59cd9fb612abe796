// The process heap: the heap the C and C++ runtimes allocate from. Compacting it gives the
// free pages it holds back to the system.
#ifndef HARLUNE_HEAPAPI_H
#define HARLUNE_HEAPAPI_H

#include <windef.h>

extern "C" {

// The calling process's heap.
HANDLE WINAPI GetProcessHeap(void);

// Gives the heap's free pages back to the system; the bytes of free room the heap still holds
// at its end, 0 with ERROR_SUCCESS when none, or 0 with ERROR_INVALID_HANDLE for a handle that
// is no heap.
SIZE_T WINAPI HeapCompact(HANDLE hHeap, DWORD dwFlags);

}  // extern "C"

#endif
