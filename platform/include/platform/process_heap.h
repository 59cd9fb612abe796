// The process heap gives memory back as Windows' heap does: the C library's allocator keeps
// what a burst freed mapped (the top of every thread's arena, up to twice its largest block),
// where Windows decommits free pages beyond a small threshold.
#ifndef HARLUNE_PLATFORM_PROCESS_HEAP_H
#define HARLUNE_PLATFORM_PROCESS_HEAP_H

namespace platform {

// Fixes the allocator's thresholds so that freed tops go back at once and large blocks are
// mapped on their own. Called where the program's process starts, before its threads.
void useReturningProcessHeap();

// Gives back the free pages inside every arena (which freeing alone never does). For a quiet
// moment after a transfer: it walks every arena's free lists.
void returnFreeHeapPages();

}  // namespace platform

#endif
