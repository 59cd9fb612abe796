// The process heap gives memory back as Windows' heap does: the C library's allocator keeps
// what a burst freed mapped (the top of every thread's arena, up to twice its largest block),
// where Windows decommits free pages beyond a small threshold. HeapCompact gives back the free
// pages inside every arena, which freeing alone never does; it walks every arena's free lists,
// so it is for a quiet moment after a transfer. The layer's stand-ins for the system's own
// buffers (a socket's batch of datagrams, an adapter's write queue) live in the process heap
// here, where Windows keeps them in the kernel: they give their room back at the program's idle
// give-back (common/idle_give_back.h), as the program's own parts do.
#ifndef HARLUNE_PLATFORM_PROCESS_HEAP_H
#define HARLUNE_PLATFORM_PROCESS_HEAP_H

namespace platform {

// Fixes the allocator's thresholds so that freed tops go back at once and large blocks are
// mapped on their own. Called where the program's process starts, before its threads.
void useReturningProcessHeap();

}  // namespace platform

#endif
