// The kernel's waitable objects.
#ifndef HARLUNE_PLATFORM_KERNEL_OBJECTS_H
#define HARLUNE_PLATFORM_KERNEL_OBJECTS_H

#include <platform/kernel_object.h>

namespace platform {

// Its state is one word, changed without the lock while no thread waits on the event.
class EventObject final : public WaitableObject {
 public:
  EventObject(bool manualReset, bool initialState)
      : manualReset_(manualReset), word_(initialState ? kSignalled : 0) {}
  void set();
  void reset();
  bool tryAcquireFast(Waiter&, bool spin) override;
  EventObject* asEvent() override { return this; }

 protected:
  bool isSignalledFor(const Waiter&) const override {
    return (word_.load(std::memory_order_acquire) & kSignalled) != 0;
  }
  bool acquireFor(Waiter&) override;
  void waitersArrived() override { word_.fetch_or(kWaiters, std::memory_order_acq_rel); }
  void waitersGone() override { word_.fetch_and(~kWaiters, std::memory_order_acq_rel); }

 private:
  static constexpr unsigned kSignalled = 1;
  static constexpr unsigned kWaiters = 2;
  const bool manualReset_;
  std::atomic<unsigned> word_;
};

class SemaphoreObject final : public WaitableObject {
 public:
  SemaphoreObject(LONG initial, LONG maximum) : count_(initial), maximum_(maximum) {}
  // Returns 0 or the Win32 error.
  DWORD post(LONG count, LONG* previous);

 protected:
  bool isSignalledFor(const Waiter&) const override { return count_ > 0; }
  bool acquireFor(Waiter&) override;

 private:
  LONG count_;
  const LONG maximum_;
};

// Recursive, owned by a thread; abandoned when its owner ends while holding it. Taking and
// giving up a mutex nobody waits for is one atomic operation on its word.
class MutexObject : public WaitableObject {
 public:
  // A mutex shared with other processes always goes through the lock.
  explicit MutexObject(bool sharedAcrossProcesses = false) : fastPath_(!sharedAcrossProcesses) {}
  // False when another process owns it.
  bool acquireInitial(Waiter& w);
  // Returns 0 or ERROR_NOT_OWNER.
  DWORD releaseBy(Waiter& caller);
  // Called by the owner thread as it ends.
  void abandon(Waiter& owner);
  bool tryAcquireFast(Waiter& w, bool spin) override;
  MutexObject* asMutex() override { return this; }

 protected:
  bool isSignalledFor(const Waiter& w) const override {
    const Waiter* owner = ownerOf(word_.load(std::memory_order_acquire));
    return owner == &w || (owner == nullptr && claimShared());
  }
  bool acquireFor(Waiter& w) override;
  void waitersArrived() override { word_.fetch_or(kWaiters, std::memory_order_acq_rel); }
  void waitersGone() override { word_.fetch_and(~kWaiters, std::memory_order_acq_rel); }
  // A mutex shared with other processes must also win their ownership before a thread
  // here may take it, and gives that up once nobody here owns it. Both run with lock() held.
  virtual bool claimShared() const { return true; }
  virtual void unclaimShared() {}
  bool owned() const { return ownerOf(word_.load(std::memory_order_acquire)) != nullptr; }

 private:
  friend void abandonOwnedMutexes(Waiter& w);
  // The word: the owner's record, or'ed with these (records are aligned well past them).
  static constexpr uintptr_t kWaiters = 1;
  static constexpr uintptr_t kAbandoned = 2;
  static Waiter* ownerOf(uintptr_t word) { return reinterpret_cast<Waiter*>(word & ~(kWaiters | kAbandoned)); }
  // Ownership taken: the count, the owner list's reference and the list entry.
  void takeOwnership(Waiter& w);
  void leaveOwnerList(Waiter& w);

  const bool fastPath_;
  std::atomic<uintptr_t> word_{0};
  // Touched only by the owner thread.
  unsigned recursion_ = 0;
  // Links in the owner's list (see Waiter::ownedHead_ for who may change them).
  MutexObject* ownedPrev_ = nullptr;
  MutexObject* ownedNext_ = nullptr;
};

void abandonOwnedMutexes(Waiter& w);

// Signalled once its thread has ended; holds the exit code.
class ThreadObject final : public WaitableObject {
 public:
  void setExitCode(DWORD code);
  void markEnded();
  // STILL_ACTIVE until the thread has ended.
  DWORD exitCode() const;

 protected:
  bool isSignalledFor(const Waiter&) const override { return ended_; }
  bool acquireFor(Waiter&) override { return false; }

 private:
  bool ended_ = false;
  DWORD exitCode_ = 0;
};

}  // namespace platform

#endif
