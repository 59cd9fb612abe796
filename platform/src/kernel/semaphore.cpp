/*
 * Counting semaphores behind the Win32 calls. Creation splits on the name: without one, a
 * SemaphoreObject goes into the handle table; with one, the named-semaphore functions take over.
 * ReleaseSemaphore tries the handle as a SemaphoreObject first, then as a named one.
 */
#include <string>

#include "named_semaphore.h"
#include "objects.h"

namespace platform {

// Takes one unit with no check and no lock of its own, so the caller must hold the lock and have
// seen count_ above zero.
bool SemaphoreObject::acquireFor(Waiter&) {
  --count_;
  return false;
}

DWORD SemaphoreObject::post(LONG count, LONG* previous) {
  if (count <= 0) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> g(lock());
  // Subtracting cannot overflow, where count_ + count could. With a maximum of 5 and a count of 3,
  // posting 3 exceeds the 2 left: nothing is added and *previous stays unwritten.
  if (count > maximum_ - count_) return ERROR_TOO_MANY_POSTS;
  if (previous) *previous = count_;
  count_ += count;
  wakeWaiters();
  return ERROR_SUCCESS;
}

}  // namespace platform

using platform::SemaphoreObject;

static HANDLE createSemaphore(LONG initial, LONG maximum) {
  if (maximum <= 0 || initial < 0 || initial > maximum) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HANDLE h = platform::insertHandle(
      platform::makeRef<SemaphoreObject>(initial, maximum));
  // Callers look for ERROR_ALREADY_EXISTS after a success, so a stale code must go.
  if (h) SetLastError(ERROR_SUCCESS);
  return h;
}

HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES lpSemaphoreAttributes, LONG lInitialCount, LONG lMaximumCount,
                        LPCSTR lpName) {
  if (lpName) {
    std::wstring wide(lpName, lpName + std::char_traits<char>::length(lpName));
    return platform::createNamedSemaphore(lpSemaphoreAttributes, lInitialCount, lMaximumCount, wide);
  }
  return createSemaphore(lInitialCount, lMaximumCount);
}

HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES lpSemaphoreAttributes, LONG lInitialCount, LONG lMaximumCount,
                        LPCWSTR lpName) {
  if (lpName) return platform::createNamedSemaphore(lpSemaphoreAttributes, lInitialCount, lMaximumCount, lpName);
  return createSemaphore(lInitialCount, lMaximumCount);
}

BOOL ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount) {
  platform::Ref<SemaphoreObject> s = platform::referenceHandleAs<SemaphoreObject>(hSemaphore);
  if (!s) {
    BOOL released = FALSE;
    if (platform::releaseNamedSemaphore(hSemaphore, lReleaseCount, lpPreviousCount, &released)) return released;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  DWORD err = s->post(lReleaseCount, lpPreviousCount);
  if (err != ERROR_SUCCESS) {
    SetLastError(err);
    return FALSE;
  }
  return TRUE;
}
