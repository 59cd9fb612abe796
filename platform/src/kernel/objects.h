// The kernel's waitable objects.
#ifndef HARLUNE_PLATFORM_KERNEL_OBJECTS_H
#define HARLUNE_PLATFORM_KERNEL_OBJECTS_H

#include <platform/kernel_object.h>

namespace platform {

class EventObject final : public WaitableObject {
 public:
  EventObject(bool manualReset, bool initialState)
      : manualReset_(manualReset), signalled_(initialState) {}
  void set();
  void reset();

 protected:
  bool isSignalledFor(const Waiter&) const override { return signalled_; }
  bool acquireFor(Waiter&) override;

 private:
  const bool manualReset_;
  bool signalled_;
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

// Recursive, owned by a thread; abandoned when its owner ends while holding it.
class MutexObject : public WaitableObject {
 public:
  // False when another process owns it.
  bool acquireInitial(Waiter& w);
  // Returns 0 or ERROR_NOT_OWNER.
  DWORD releaseBy(Waiter& caller);
  // Called by the owner thread as it ends.
  void abandon(Waiter& owner);

 protected:
  bool isSignalledFor(const Waiter& w) const override {
    return owner_ == &w || (owner_ == nullptr && claimShared());
  }
  bool acquireFor(Waiter& w) override;
  // A mutex shared with other processes must also win their ownership before a thread
  // here may take it, and gives that up once nobody here owns it. Both run with lock() held.
  virtual bool claimShared() const { return true; }
  virtual void unclaimShared() {}
  bool owned() const { return owner_ != nullptr; }

 private:
  friend void abandonOwnedMutexes(Waiter& w);
  Waiter* owner_ = nullptr;
  unsigned recursion_ = 0;
  bool abandoned_ = false;
  // Links in the owner's list, guarded by the owner's ownedLock.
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
