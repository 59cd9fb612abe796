// The program's one give-back of memory that a quiet program no longer needs. A part that keeps
// room between its uses (a lane's spare batches, the log's buffers, a socket's batch of
// datagrams, an adapter's write queues) joins with a look: once every kLookMs it is asked
// whether it was used since the look before, and when it was not, it gives its room back before
// it answers. The first look at which every part is quiet, after one was busy, runs the
// program's compaction (the process heap's, which the program names with compactWith): freeing
// alone leaves the pages of freed blocks between those still in use, and only compaction gives
// them to the system. Nothing else compacts, so a busy transfer pays for none.
//
// It uses the C++ runtime only, so that the platform's own parts join it as the program's do.
//
// Threads: the looks run on the give-back's own thread once the program has started it (start),
// or on the caller of lookNow. A look must not wait: it takes only locks that are held briefly
// and never while their holder waits.
// Locks: the registry's lock, held while the parts look and while a part joins or leaves; a
// part's own locks come after it. Nothing that holds a lock a look takes may join or leave.
// The compaction runs without the registry's lock.
#pragma once

#include <functional>

class IdleGiveBack {
 public:
  static constexpr unsigned kLookMs = 1000;

  // Whether the part was used since its last look; when it was not, it has given its room back.
  using Look = std::function<bool()>;
  using Compaction = std::function<void()>;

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

  // What runs once the program went quiet; none until the program names one.
  static void compactWith(Compaction compaction);
  // Starts the thread that looks every kLookMs, once; false when it cannot start.
  static bool start();
  // Every part looks now; when all are quiet and one was busy since the last compaction, the
  // compaction runs. Whether that moment came.
  static bool lookNow();
};
