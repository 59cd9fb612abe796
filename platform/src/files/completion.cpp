/*
 * Records an operation's outcome in its OVERLAPPED and wakes those who wait for it. Internal moves
 * from STATUS_PENDING to a final status while InternalHigh carries the byte count. markPending has
 * to run before the operation can finish, completeOverlapped then publishes the result, and
 * readers turn the status back into a Win32 code.
 */
#include "completion.h"

#include <platform/file_object.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

// NTSTATUS values carry a Win32 code in this facility.
constexpr ULONG_PTR kWin32StatusBase = 0xC0070000u;

std::mutex completionLock;
std::condition_variable completionSignal;
std::atomic<int> eventlessWaiters{0};

// Code 5 becomes 0xC0070005, and errorOfStatus masks it back to 5; only the low 16 bits survive
// the trip.
ULONG_PTR statusOfError(DWORD error) {
  if (error == ERROR_SUCCESS) return 0;
  if (error == ERROR_OPERATION_ABORTED) return STATUS_CANCELLED;
  return kWin32StatusBase | (error & 0xFFFF);
}

}  // namespace

namespace platform_files {

void markPending(OVERLAPPED* ov) {
  ov->InternalHigh = 0;
  __atomic_store_n(&ov->Internal, static_cast<ULONG_PTR>(STATUS_PENDING), __ATOMIC_RELEASE);
}

DWORD errorOfStatus(ULONG_PTR status) {
  if (status == 0) return ERROR_SUCCESS;
  if (status == STATUS_CANCELLED) return ERROR_OPERATION_ABORTED;
  if ((status & 0xFFFF0000u) == kWin32StatusBase) return static_cast<DWORD>(status & 0xFFFF);
  return ERROR_GEN_FAILURE;
}

void waitUntilComplete(const OVERLAPPED* ov) {
  std::unique_lock<std::mutex> lock(completionLock);
  ++eventlessWaiters;
  // All operations share one condition variable, so each wake-up rechecks this caller's own
  // OVERLAPPED.
  completionSignal.wait(lock, [ov] { return HasOverlappedIoCompleted(ov); });
  --eventlessWaiters;
}

}  // namespace platform_files

namespace platform {

void completeOverlapped(OVERLAPPED* ov, DWORD error, DWORD transferred) {
  const HANDLE event = ov->hEvent;
  // The count goes in before the release store, so whoever reads the final status with acquire
  // also sees the matching count.
  ov->InternalHigh = transferred;
  __atomic_store_n(&ov->Internal, statusOfError(error), __ATOMIC_RELEASE);
  // From here on the OVERLAPPED may already be gone: only the copied event is used.
  if (event != nullptr) SetEvent(event);
  if (eventlessWaiters.load() > 0) {
    // Holding the lock keeps the notification from falling between a waiter's check and its sleep.
    std::lock_guard<std::mutex> lock(completionLock);
    completionSignal.notify_all();
  }
}

}  // namespace platform

namespace platform {

void waitForOverlapped(const OVERLAPPED* ov) { platform_files::waitUntilComplete(ov); }

DWORD overlappedError(const OVERLAPPED* ov) {
  return platform_files::errorOfStatus(__atomic_load_n(&ov->Internal, __ATOMIC_ACQUIRE));
}

}  // namespace platform
