// Thin futex wrappers: a waiting thread sleeps on one word of its own waiter record.
#ifndef HARLUNE_PLATFORM_KERNEL_FUTEX_H
#define HARLUNE_PLATFORM_KERNEL_FUTEX_H

#include <time.h>

#include <atomic>

namespace platform {

// Sleeps while word == expected, until woken or the CLOCK_MONOTONIC deadline (null for none).
// Returns false only when the deadline passed.
bool futexWait(std::atomic<int>& word, int expected, const timespec* deadline);
void futexWakeAll(std::atomic<int>& word);

// The CLOCK_MONOTONIC instant timeoutMs from now.
timespec deadlineAfter(unsigned timeoutMs);

}  // namespace platform

#endif
