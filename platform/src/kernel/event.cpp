#include "objects.h"

namespace platform {

bool EventObject::acquireFor(Waiter&) {
  if (!manualReset_) signalled_ = false;
  return false;
}

void EventObject::set() {
  std::lock_guard<std::mutex> g(lock());
  signalled_ = true;
  wakeWaiters();
}

void EventObject::reset() {
  std::lock_guard<std::mutex> g(lock());
  signalled_ = false;
}

}  // namespace platform

using platform::EventObject;

static HANDLE createEvent(BOOL manualReset, BOOL initialState, bool named) {
  if (named) {
    // Named kernel objects are shared across processes; this layer has none yet.
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  HANDLE h = platform::insertHandle(
      platform::Ref<platform::KernelObject>::adopt(new EventObject(manualReset != FALSE, initialState != FALSE)));
  if (h) SetLastError(ERROR_SUCCESS);
  return h;
}

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCSTR lpName) {
  return createEvent(bManualReset, bInitialState, lpName != nullptr);
}

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName) {
  return createEvent(bManualReset, bInitialState, lpName != nullptr);
}

BOOL SetEvent(HANDLE hEvent) {
  platform::Ref<EventObject> e = platform::referenceHandleAs<EventObject>(hEvent);
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  e->set();
  return TRUE;
}

BOOL ResetEvent(HANDLE hEvent) {
  platform::Ref<EventObject> e = platform::referenceHandleAs<EventObject>(hEvent);
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  e->reset();
  return TRUE;
}
