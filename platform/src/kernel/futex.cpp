/*
 * Wraps the Linux futex call for waiting and waking within one process, and computes the absolute
 * deadlines those waits take.
 */
#include "futex.h"

#include <errno.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

static_assert(sizeof(std::atomic<int>) == sizeof(int), "futex words are plain ints");

bool futexWait(std::atomic<int>& word, int expected, const timespec* deadline) {
  // The bitset form takes an absolute CLOCK_MONOTONIC deadline, so spurious wake-ups
  // never stretch the wait.
  long rc = syscall(SYS_futex, reinterpret_cast<int*>(&word), FUTEX_WAIT_BITSET_PRIVATE, expected,
                    deadline, nullptr, FUTEX_BITSET_MATCH_ANY);
  // True also covers an interrupted wait and a word that already differed, so callers must check
  // the word again.
  return !(rc == -1 && errno == ETIMEDOUT);
}

void futexWakeAll(std::atomic<int>& word) {
  syscall(SYS_futex, reinterpret_cast<int*>(&word), FUTEX_WAKE_PRIVATE, 0x7fffffff, nullptr,
          nullptr, 0);
}

timespec deadlineAfter(unsigned timeoutMs) {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  t.tv_sec += timeoutMs / 1000;
  // From 10.7 s, 1500 ms gives 11 s plus 1,200,000,000 ns, carried to 12.2 s. Both parts are under
  // a second, so one carry is enough.
  t.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
  if (t.tv_nsec >= 1000000000L) {
    t.tv_sec += 1;
    t.tv_nsec -= 1000000000L;
  }
  return t;
}

}  // namespace platform
