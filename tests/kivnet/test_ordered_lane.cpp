#include "kivnet/ordered_lane.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

#include "common/idle_give_back.h"
#include "thread_state.h"

using kiv::LaneNeed;
using kiv::OrderedLane;
using kiv::SealPool;
using kiv::SealPoolOptions;

namespace {

SealPool& poolOf(unsigned workers) {
  SealPoolOptions options;
  options.workers = workers;
  static std::unique_ptr<SealPool> pools[4];
  if (!pools[workers]) pools[workers] = std::make_unique<SealPool>(options);
  return *pools[workers];
}

// What the lane did, in the order it did it.
struct Record {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<int> finished;
  std::vector<std::thread::id> ranOn;
  std::vector<bool> gates;  // job i may leave run() once gates[i]

  explicit Record(size_t jobs) : ranOn(jobs), gates(jobs, true) {}
  void open(size_t job) {
    std::lock_guard<std::mutex> lock(mutex);
    gates[job] = true;
    changed.notify_all();
  }
  void waitFinished(size_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return finished.size() >= count; });
  }
};

class GatedJob : public OrderedLane::Job {
 public:
  GatedJob(Record& record, int id) : record_(record), id_(id) {}
  void run(size_t) override {
    std::unique_lock<std::mutex> lock(record_.mutex);
    record_.ranOn[size_t(id_)] = std::this_thread::get_id();
    record_.changed.wait(lock, [&] { return record_.gates[size_t(id_)]; });
  }
  void finish() override {
    std::lock_guard<std::mutex> lock(record_.mutex);
    record_.finished.push_back(id_);
    record_.changed.notify_all();
  }
  int id() const { return id_; }

 private:
  Record& record_;
  int id_;
};

}  // namespace

TEST(OrderedLane, FinishesInSubmissionOrderWhateverOrderTheJobsEndIn) {
  struct Case {
    const char* name;
    unsigned workers;
    std::vector<int> openOrder;  // the order in which the jobs' runs are let end
    std::vector<bool> here;      // jobs run on the submitting thread
  };
  const std::vector<Case> cases = {
      {"reverse", 3, {3, 2, 1, 0}, {false, false, false, false}},
      {"middle first", 3, {2, 1, 3, 0}, {false, false, false, false}},
      {"the caller's job ends before the workers' jobs", 2, {1, 2, 0}, {false, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t jobs = c.openOrder.size();
    Record record(jobs);
    for (size_t i = 0; i < jobs; ++i) record.gates[i] = c.here[i];  // a job run here must not block the caller
    OrderedLane lane(poolOf(c.workers));
    for (size_t i = 0; i < jobs; ++i) lane.submit(std::make_unique<GatedJob>(record, int(i)), c.here[i]);
    for (size_t n = 0; n < jobs; ++n) {
      const size_t job = size_t(c.openOrder[n]);
      record.open(job);
      // Nothing may finish while an older job is still in its run.
      std::unique_lock<std::mutex> lock(record.mutex);
      for (int f : record.finished)
        for (size_t older = 0; older < size_t(f); ++older) EXPECT_TRUE(record.gates[older]) << f;
    }
    lane.drain();
    std::vector<int> inOrder(jobs);
    std::iota(inOrder.begin(), inOrder.end(), 0);
    EXPECT_EQ(record.finished, inOrder);
  }
}

TEST(OrderedLane, WithoutWorkersEveryJobRunsAndFinishesOnTheCaller) {
  Record record(3);
  OrderedLane lane(poolOf(0));
  for (int i = 0; i < 3; ++i) {
    lane.submit(std::make_unique<GatedJob>(record, i), false);
    std::lock_guard<std::mutex> lock(record.mutex);
    EXPECT_EQ(record.finished.size(), size_t(i + 1)) << "finished before submit returned";
    EXPECT_EQ(record.ranOn[size_t(i)], std::this_thread::get_id());
  }
}

TEST(OrderedLane, ASubmitterThatOutrunsTheJobsWaitsForTheOldest) {
  Record record(3);
  record.gates = {false, false, false};
  OrderedLane lane(poolOf(2), 2);
  std::atomic<bool> oldestFinishedWhenThirdWasTaken{false};
  std::atomic<bool> submittingThird{false};
  std::atomic<pid_t> submitterId{0};
  std::thread submitter([&] {
    submitterId = currentThreadId();
    lane.submit(std::make_unique<GatedJob>(record, 0), false);
    lane.submit(std::make_unique<GatedJob>(record, 1), false);
    submittingThird = true;
    lane.submit(std::make_unique<GatedJob>(record, 2), false);
    std::lock_guard<std::mutex> lock(record.mutex);
    oldestFinishedWhenThirdWasTaken = !record.finished.empty() && record.finished.front() == 0;
  });
  // The oldest job may end once the third submit sleeps: a submit that did not wait for room
  // would never sleep, and the gate would stay shut.
  const bool slept = pollUntil([&] { return submittingThird && asleepOnALock(submitterId); });
  EXPECT_TRUE(slept) << "the third submit did not wait";
  record.open(0);
  submitter.join();
  EXPECT_TRUE(oldestFinishedWhenThirdWasTaken);
  record.open(1);
  record.open(2);
  lane.drain();
  EXPECT_EQ(record.finished, std::vector<int>({0, 1, 2}));
}

TEST(OrderedLane, FinishedJobsComeBackAsSpares) {
  Record record(2);
  OrderedLane lane(poolOf(2));
  EXPECT_EQ(lane.takeSpare(), nullptr);
  lane.submit(std::make_unique<GatedJob>(record, 0), false);
  lane.drain();
  std::unique_ptr<OrderedLane::Job> spare = lane.takeSpare();
  ASSERT_NE(spare, nullptr);
  EXPECT_EQ(static_cast<GatedJob*>(spare.get())->id(), 0);
  EXPECT_EQ(lane.takeSpare(), nullptr);
}

TEST(OrderedLane, OnlyAFewFinishedJobsAreKeptAsSpares) {
  Record record(OrderedLane::kSpares + 3);
  OrderedLane lane(poolOf(2), record.gates.size());
  for (size_t i = 0; i < record.gates.size(); ++i) lane.submit(std::make_unique<GatedJob>(record, int(i)), false);
  lane.drain();
  size_t spares = 0;
  while (lane.takeSpare()) ++spares;
  EXPECT_EQ(spares, OrderedLane::kSpares);
}

// A lane gives its spares back only at a look of the idle give-back that found no job handed in
// since the one before, and never while a job is in flight.
TEST(OrderedLane, SparesGoOnlyOnceTheLaneWasQuietForAWholeLook) {
  Record record(3);
  OrderedLane lane(poolOf(2), record.gates.size());
  lane.submit(std::make_unique<GatedJob>(record, 0), false);
  lane.drain();
  EXPECT_TRUE(lane.lookForQuiet()) << "a job came since the lane was created";
  {
    std::lock_guard<std::mutex> lock(record.mutex);
    record.gates[1] = false;
  }
  lane.submit(std::make_unique<GatedJob>(record, 1), false);
  EXPECT_TRUE(lane.lookForQuiet()) << "job 1 came since the last look";
  EXPECT_TRUE(lane.lookForQuiet()) << "job 1 is still in flight";
  record.open(1);
  lane.drain();
  EXPECT_FALSE(lane.lookForQuiet());
  EXPECT_EQ(lane.takeSpare(), nullptr);
}

// A lane joins the program's give-back only through its owner: the program's looks leave a lane
// of its own alone.
TEST(OrderedLane, TheProgramsLooksLeaveALaneWithoutAnOwnerAlone) {
  Record record(1);
  OrderedLane lane(poolOf(0));
  lane.submit(std::make_unique<GatedJob>(record, 0), true);
  lane.drain();
  IdleGiveBack::lookNow();
  IdleGiveBack::lookNow();
  EXPECT_NE(lane.takeSpare(), nullptr);
  EXPECT_TRUE(lane.lookForQuiet()) << "the program looked at the lane";
}

// The lane keeps the recent need (the largest batch of the last one or two spans) for the jobs it
// hands out again; a flow whose need falls to far below the span before drops its spares, and one
// that goes quiet forgets its need.
TEST(OrderedLane, TheRecentNeedFollowsTheFlowAndSparesGoWhenItFalls) {
  Record record(1);
  OrderedLane lane(poolOf(0));
  const auto span = [&](LaneNeed need) {
    for (size_t i = 0; i < OrderedLane::kNeedSpan; ++i) lane.submit(std::make_unique<GatedJob>(record, 0), true, need);
  };
  struct Step {
    const char* what;
    LaneNeed batches;  // of a whole span
    size_t spares;              // left once the span ended
  };
  const Step steps[] = {
      {"a transfer", {100, 9000}, OrderedLane::kSpares},
      {"a flow a third of it", {34, 3000}, OrderedLane::kSpares},
      {"a flow far below the span before", {8, 600}, 1},  // the last batch came back after the drop
      {"that flow again", {8, 600}, OrderedLane::kSpares},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    span(step.batches);
    LaneNeed need;
    size_t spares = 0;
    while (lane.takeSpare(&need)) ++spares;
    EXPECT_EQ(need.items, step.batches.items);
    EXPECT_EQ(need.bytes, step.batches.bytes);
    EXPECT_EQ(spares, step.spares);
  }
  // Within a span the need is the larger of this span's and the last one's.
  lane.submit(std::make_unique<GatedJob>(record, 0), true, LaneNeed{1000, 1});
  LaneNeed mixed;
  lane.takeSpare(&mixed);
  EXPECT_EQ(mixed.items, 1000u);
  EXPECT_EQ(mixed.bytes, 600u);
  EXPECT_TRUE(lane.lookForQuiet());
  EXPECT_FALSE(lane.lookForQuiet());
  LaneNeed need;
  lane.takeSpare(&need);
  EXPECT_EQ(need.items, 0u) << "a quiet flow keeps no need";
}

namespace {

// How the destruction of a lane by its own finish went.
struct Destruction {
  std::unique_ptr<OrderedLane> lane;
  std::atomic<pid_t> finisher{0};
  bool lateRunEnded = false;        // guarded by the record's mutex
  bool destroyed = false;           // guarded by the record's mutex
  bool lateRunEndedFirst = false;   // guarded by the record's mutex
};

// Job 0: its finish destroys the lane, as a finish that drops the last reference to the
// lane's owner does.
class DestroyingJob : public GatedJob {
 public:
  DestroyingJob(Record& record, Destruction& destruction) : GatedJob(record, 0), record_(record), d_(destruction) {}
  void finish() override {
    GatedJob::finish();
    d_.finisher = currentThreadId();
    d_.lane.reset();
    std::lock_guard<std::mutex> lock(record_.mutex);
    d_.destroyed = true;
    d_.lateRunEndedFirst = d_.lateRunEnded;
    record_.changed.notify_all();
  }

 private:
  Record& record_;
  Destruction& d_;
};

// Job 2: held in its run by its gate.
class LateJob : public GatedJob {
 public:
  LateJob(Record& record, Destruction& destruction) : GatedJob(record, 2), record_(record), d_(destruction) {}
  void run(size_t slot) override {
    GatedJob::run(slot);
    std::lock_guard<std::mutex> lock(record_.mutex);
    d_.lateRunEnded = true;
  }

 private:
  Record& record_;
  Destruction& d_;
};

}  // namespace

TEST(OrderedLane, ALaneDestroyedByItsOwnFinishWaitsForTheRunsBehindAndFinishesNoMore) {
  Record record(3);
  record.gates = {false, true, false};
  Destruction d;
  d.lane = std::make_unique<OrderedLane>(poolOf(2));
  OrderedLane& lane = *d.lane;
  lane.submit(std::make_unique<DestroyingJob>(record, d), false);
  lane.submit(std::make_unique<GatedJob>(record, 1), true);  // run here: done, behind job 0
  lane.submit(std::make_unique<LateJob>(record, d), false);
  record.open(0);
  // Job 2 may leave its run once the destruction waits for it.
  ASSERT_TRUE(pollUntil([&] { return asleepOnALock(d.finisher); }));
  record.open(2);
  std::unique_lock<std::mutex> lock(record.mutex);
  record.changed.wait(lock, [&] { return d.destroyed && d.lateRunEnded; });
  EXPECT_TRUE(d.lateRunEndedFirst) << "the lane went while a job behind the finished one still ran";
  lock.unlock();
  // The finisher goes back to the pool without finishing the jobs behind.
  ASSERT_TRUE(pollUntil([&] { return asleepOnALock(d.finisher); }));
  lock.lock();
  EXPECT_EQ(record.finished, std::vector<int>({0}));
}

TEST(OrderedLane, ManyJobsOfUnevenLengthKeepTheirOrder) {
  // Each job's run spins a random while, so the workers end them out of order.
  struct SpinJob : OrderedLane::Job {
    int id = 0;
    unsigned spins = 0;
    std::vector<int>* finished = nullptr;
    void run(size_t) override {
      volatile unsigned sink = 0;
      for (unsigned i = 0; i < spins; ++i) sink = sink + i;
    }
    void finish() override { finished->push_back(id); }  // one finisher at a time
  };
  std::vector<int> finished;
  std::mt19937 rng(7);
  {
    OrderedLane lane(poolOf(3));
    for (int i = 0; i < 2000; ++i) {
      auto job = std::make_unique<SpinJob>();
      job->id = i;
      job->spins = rng() % 20000;
      job->finished = &finished;
      lane.submit(std::move(job), i % 5 == 0);
    }
  }  // the lane's end waits for the jobs in flight
  ASSERT_EQ(finished.size(), 2000u);
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(finished[size_t(i)], i);
}

namespace {

// A job that hands two jobs to a lane of depth 1: the second waits there for the first, which
// sits queued on the pool.
class SubmittingJob : public OrderedLane::Job {
 public:
  SubmittingJob(OrderedLane& inner, Record& record) : inner_(inner), record_(record) {}
  void run(size_t) override {
    inner_.submit(std::make_unique<GatedJob>(record_, 0), false);
    inner_.submit(std::make_unique<GatedJob>(record_, 1), false);
  }
  void finish() override {}

 private:
  OrderedLane& inner_;
  Record& record_;
};

}  // namespace

TEST(OrderedLane, AJobWaitingForAQueuedJobLetsASleepingWorkerRunIt) {
  SealPoolOptions options;
  options.workers = 2;
  const std::set<pid_t> before = threadsOfThisProcess();
  SealPool pool(options);
  std::set<pid_t> workers = threadsOfThisProcess();
  for (pid_t tid : before) workers.erase(tid);
  ASSERT_EQ(workers.size(), 2u);
  OrderedLane inner(pool, 1);
  OrderedLane outer(pool);
  Record record(2);
  // Both workers asleep, so that the queued job needs a wake-up: a worker still looking for
  // work would take it either way.
  ASSERT_TRUE(pollUntil([&] {
    for (pid_t tid : workers)
      if (!asleepOnALock(tid)) return false;
    return true;
  }));
  outer.submit(std::make_unique<SubmittingJob>(inner, record), false);
  outer.drain();
  inner.drain();
  EXPECT_EQ(record.finished, (std::vector<int>{0, 1}));
}
