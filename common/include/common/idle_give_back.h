// The program's one give-back of memory that a quiet program no longer needs. A part that keeps
// room between its uses (a lane's spare batches, the log's buffers) joins with a look: once
// every kLookMs it is asked whether it was used since the look before, and when it was not, it
// gives its room back before it answers. The first look at which every part is quiet, after one
// was busy, compacts the process heap: freeing alone leaves the pages of freed blocks between
// those still in use, and only compaction gives them to the system. Nothing else in the program
// compacts the heap, so a busy transfer pays for none.
//
// Threads: the looks run on the give-back's own thread once the program has started it (start),
// or on the caller of lookNow. A look must not wait: it takes only locks that are held briefly
// and never while their holder waits.
// Locks: the registry's lock, held while the parts look and while a part joins or leaves; a
// part's own locks come after it. Nothing that holds a lock a look takes may join or leave.
#pragma once

#include <functional>

class IdleGiveBack {
 public:
  static constexpr unsigned kLookMs = 1000;

  // Whether the part was used since its last look; when it was not, it has given its room back.
  using Look = std::function<bool()>;

  // A part's place in the looks, from construction to destruction; the destruction waits for a
  // look in progress.
  class Member {
   public:
    explicit Member(Look look);
    ~Member();
    Member(const Member&) = delete;
    Member& operator=(const Member&) = delete;

   private:
    friend class IdleGiveBack;
    Look look_;
  };

  // Starts the thread that looks every kLookMs, once; false when it cannot start.
  static bool start();
  // Every part looks now; the heap is compacted when all are quiet and one was busy since the
  // last compaction. Whether it was compacted.
  static bool lookNow();
};
