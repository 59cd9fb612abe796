// The process heap is the C library's allocator: its thresholds, and compacting it.
#include <windows.h>

#include <platform/process_heap.h>

#include <malloc.h>

namespace platform {

namespace {

// A freed top beyond this goes back to the system. Fixing it keeps the allocator from raising
// it (to twice the largest block freed), which left a few MiB a thread after a download.
constexpr int kTrimThreshold = 128 << 10;
// Blocks from this size on are mapped on their own and unmapped when freed; a receive batch's
// room stays below it, so that batches do not map and fault in their pages each time.
constexpr int kMapThreshold = 1 << 20;

char processHeap;

}  // namespace

void useReturningProcessHeap() {
  mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
  mallopt(M_MMAP_THRESHOLD, kMapThreshold);
}

}  // namespace platform

extern "C" HANDLE WINAPI GetProcessHeap(void) { return &platform::processHeap; }

extern "C" SIZE_T WINAPI HeapCompact(HANDLE hHeap, DWORD) {
  if (hHeap != &platform::processHeap) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  malloc_trim(0);
  SetLastError(ERROR_SUCCESS);
  return mallinfo2().keepcost;
}
