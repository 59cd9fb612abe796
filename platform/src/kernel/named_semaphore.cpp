#include "named_semaphore.h"

namespace platform {

// Cross-process semaphores (POSIX named semaphores underneath) are not built yet: nothing
// that uses this layer so far names one. Refuse plainly rather than hand out a semaphore
// that other processes cannot see.
HANDLE createNamedSemaphore(LONG, LONG, const std::wstring&) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return nullptr;
}

}  // namespace platform
