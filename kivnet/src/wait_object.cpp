/*
 * A manual-reset event with an atomic flag: one signal releases all waiters.
 */
#include "kivnet/wait_object.h"

#include <stdexcept>

namespace kiv {

WaitObject::WaitObject() : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  if (!event_) throw std::runtime_error("WaitObject: cannot create its event");
}

void WaitObject::signal() {
  // Stored before the event is set, so a woken thread already finds the flag true.
  signalled_.store(true, std::memory_order_release);
  SetEvent(event_.get());
}

DWORD WaitObject::wait(DWORD milliseconds) {
  if (signalled()) return WAIT_OBJECT_0;
  return WaitForSingleObject(event_.get(), milliseconds);
}

}  // namespace kiv
