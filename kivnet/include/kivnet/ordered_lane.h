// The batches of one flow (a session's tunnel sends, or its joined receives)
// on the seal pool's workers, several at a time, finished in the order they
// were handed in.
//
// A job's run() seals or opens its batch on any worker, beside the lane's
// other jobs; its finish() sends or delivers the batch, one job at a time and
// in submission order, on whichever thread completed the oldest job. The
// submitting thread goes on at once: it reads the next batch while this one is
// sealed. It waits only when `depth` jobs are in flight already, for the
// oldest to finish, so that a flow that outruns the cores is held back rather
// than queued without bound.
//
// A job submitted `here`, or to a pool without workers, runs on the
// submitting thread (slot 0) and is finished there, or by the thread that
// finishes the jobs before it: small batches go out without a hand-off.
// Every submitting thread runs under slot 0, so state kept per slot must
// guard slot 0 when a lane has more than one submitter.
//
// A few finished jobs are kept as spares (kSpares), so that a flow reuses
// their buffers instead of allocating for every batch; the others are freed
// once finished, so that a burst's jobs do not outlive it. The lane keeps the
// flow's recent need (LaneNeed: the largest batch of the last one or two spans
// of kNeedSpan batches): a job taken as a spare cuts its room back where it is
// far above that (LaneNeed's rule), and a flow whose need fell that far drops
// its spares. The lane's owner joins the program's idle give-back
// (IdleGiveBack) with lookForQuiet: a lane that had no job handed in between
// two looks frees its spares and forgets its need.
//
// A lane may be destroyed from one of its jobs' finish() (the finish drops
// the last reference to what owns the lane): the jobs behind that one are then
// never finished, and the destruction waits until their runs have ended.
//
// Locks: the lane's lock, taken before the pool's only, never held while a job runs or finishes
// nor while a thread waits. A job must not submit to its own lane, and nothing may submit or
// drain while holding a lock that a job's finish() takes. The give-back's registry lock comes
// before the lane's (the owner's look).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "kivnet/lane_need.h"
#include "kivnet/seal_pool.h"

namespace kiv {

class OrderedLane {
 public:
  static constexpr size_t kDefaultDepth = 8;
  // Batches of fewer packets run on the submitting thread: their hand-off
  // would cost more than their sealing.
  static constexpr size_t kHandOffFrom = 8;
  // Finished jobs kept for reuse.
  static constexpr size_t kSpares = 4;
  // The recent need is the largest batch of the last one or two spans of this many batches.
  static constexpr size_t kNeedSpan = 64;

  class Job {
   public:
    virtual ~Job() = default;
    // Work that may run beside the lane's other jobs; `slot` as SealPool::TaskCall's.
    virtual void run(size_t slot) = 0;
    // Work that keeps the lane's order; called once run() has returned.
    virtual void finish() = 0;

   private:
    friend class OrderedLane;
    OrderedLane* lane_ = nullptr;
    bool done_ = false;  // guarded by lane_->mutex_
  };

  explicit OrderedLane(SealPool& pool, size_t depth = kDefaultDepth);
  // Waits for the jobs in flight; from a job's finish(), drops the jobs
  // behind it once their runs have ended.
  ~OrderedLane();
  OrderedLane(const OrderedLane&) = delete;
  OrderedLane& operator=(const OrderedLane&) = delete;

  // A finished job to fill again, or null when there is none; `recentNeed`, when given, gets
  // the flow's recent need, to which the job cuts its room back.
  std::unique_ptr<Job> takeSpare(LaneNeed* recentNeed = nullptr);
  // The give-back's look: whether a job was handed in since the last look or is in flight.
  // When not, the flow has gone quiet: its spares are freed and its need forgotten.
  bool lookForQuiet();
  // Whether a batch of `packets` should run on a worker rather than here.
  static bool worthHandingOff(size_t packets) { return packets >= kHandOffFrom; }
  // Whether jobs are in flight: a flow whose batches still run on workers
  // keeps handing them off, one that has caught up may run its next here.
  bool busy();
  // Hands the job in, a batch of `need`; `here` runs it on this thread.
  void submit(std::unique_ptr<Job> job, bool here, LaneNeed need = LaneNeed{});
  // Returns once every job handed in has finished. Called from a job's
  // finish(), it cannot wait for the jobs this thread has yet to finish, and
  // returns at once.
  void drain();

 private:
  static void runTask(void* job, size_t slot);
  void completed(Job* job);
  // Counts a batch in the recent need; moves the spares to `dropped` when the flow's need fell
  // far below the span before; mutex_ held.
  void noteNeedLocked(const LaneNeed& need, std::vector<std::unique_ptr<Job>>& dropped);
  // Waits, lock held, until every job in flight has left its run.
  void waitRunsEnded(std::unique_lock<std::mutex>& lock);

  SealPool& pool_;
  const size_t depth_;
  std::mutex mutex_;
  std::condition_variable finished_;
  std::deque<std::unique_ptr<Job>> inFlight_;  // guarded by mutex_: oldest first
  std::vector<std::unique_ptr<Job>> spares_;   // guarded by mutex_
  bool submittedSinceLook_ = false;            // guarded by mutex_: for lookForQuiet
  LaneNeed needNow_;                           // guarded by mutex_: the largest batch of this span
  LaneNeed needBefore_;                        // guarded by mutex_: the largest batch of the span before
  size_t batchesInSpan_ = 0;                   // guarded by mutex_
  bool finishing_ = false;                     // guarded by mutex_: a thread is finishing jobs
  std::thread::id finisher_;                   // guarded by mutex_: that thread
  unsigned waiting_ = 0;                       // guarded by mutex_: threads waiting on finished_
  bool* finisherLeaves_ = nullptr;             // guarded by mutex_: set to tell the finisher the lane is gone
};

}  // namespace kiv
