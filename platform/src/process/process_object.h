// The object behind a process handle: signalled once the process has ended.
#ifndef HARLUNE_PLATFORM_PROCESS_OBJECT_H
#define HARLUNE_PLATFORM_PROCESS_OBJECT_H

#include <sys/types.h>

#include <platform/kernel_object.h>

namespace platform {

// The process's first thread: a distinct object, signalled when the process ends.
class ProcessThreadObject final : public WaitableObject {
 public:
  void markEnded();

 protected:
  bool isSignalledFor(const Waiter&) const override { return ended_; }
  bool acquireFor(Waiter&) override { return false; }

 private:
  bool ended_ = false;
};

class ProcessObject final : public WaitableObject {
 public:
  explicit ProcessObject(pid_t pid) : pid_(pid), thread_(platform::makeRef<ProcessThreadObject>()) {}
  const Ref<ProcessThreadObject>& thread() const { return thread_; }
  pid_t pid() const { return pid_; }
  // STILL_ACTIVE until the process has ended.
  DWORD exitCode();
  void markEnded(DWORD exitCode);

 protected:
  bool isSignalledFor(const Waiter&) const override { return ended_; }
  bool acquireFor(Waiter&) override { return false; }

 private:
  const pid_t pid_;
  const Ref<ProcessThreadObject> thread_;
  bool ended_ = false;
  DWORD exitCode_ = 0;
};

// Collects the process's exit status on a thread of its own and then signals it.
void watchProcess(Ref<ProcessObject> process);

}  // namespace platform

#endif
