// The process heap gives memory back as Windows' heap does: the C library's allocator keeps
// what a burst freed mapped (the top of every thread's arena, up to twice its largest block),
// where Windows decommits free pages beyond a small threshold. The layer's stand-ins for the
// system's own buffers (a socket's batch of datagrams, an adapter's write queue) live in the
// process heap here, where Windows keeps them in the kernel: compacting the heap has each of
// them give back the room it does not use at that moment first.
#ifndef HARLUNE_PLATFORM_PROCESS_HEAP_H
#define HARLUNE_PLATFORM_PROCESS_HEAP_H

#include <functional>

namespace platform {

// Fixes the allocator's thresholds so that freed tops go back at once and large blocks are
// mapped on their own. Called where the program's process starts, before its threads.
void useReturningProcessHeap();

// Has every stand-in give back its unused room, then gives back the free pages inside every
// arena (which freeing alone never does). For a quiet moment after a transfer: it walks every
// arena's free lists. HeapCompact of the process heap.
void returnFreeHeapPages();

// A stand-in's place among those asked at a compaction, from construction to destruction (which
// waits for a compaction in progress). `giveBack` must not wait: it takes only its stand-in's
// brief lock, and frees what is not in use right then. Locks: the entries' lock, then the
// stand-in's; nothing that holds a lock `giveBack` takes may create or destroy an entry.
class IdleRoomEntry {
 public:
  explicit IdleRoomEntry(std::function<void()> giveBack);
  ~IdleRoomEntry();
  IdleRoomEntry(const IdleRoomEntry&) = delete;
  IdleRoomEntry& operator=(const IdleRoomEntry&) = delete;

 private:
  friend void returnFreeHeapPages();
  std::function<void()> giveBack_;
};

}  // namespace platform

#endif
