// A scoped lock over a Win32 mutex. The library's mutexes are recursive: a
// thread that holds one may lock it again.
#pragma once

#include <windows.h>

#include "handles/scoped_handle.h"

namespace kiv {

class MutexLock {
 public:
  // Waits without time-out. Throws std::runtime_error when the handle is not
  // a mutex that can be waited for, rather than going on unguarded.
  explicit MutexLock(HANDLE mutex);
  explicit MutexLock(const ScopedHandle& mutex) : MutexLock(mutex.get()) {}
  ~MutexLock() { ReleaseMutex(mutex_); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  HANDLE mutex_;
};

}  // namespace kiv
