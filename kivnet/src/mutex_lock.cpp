#include "kivnet/mutex_lock.h"

#include <stdexcept>
#include <string>

namespace kiv {

MutexLock::MutexLock(HANDLE mutex) : mutex_(mutex) {
  DWORD result = WaitForSingleObject(mutex_, INFINITE);
  // An abandoned mutex is still acquired by this wait.
  if (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED)
    throw std::runtime_error("MutexLock: wait failed, error " + std::to_string(GetLastError()));
}

}  // namespace kiv
