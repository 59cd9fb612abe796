#include "kivnet/access_login_round.h"

#include <stdexcept>

AccessLoginRound::AccessLoginRound(uint64_t notBeforeMs, const std::atomic<bool>& running, HANDLE stopEvent)
    : notBeforeMs_(notBeforeMs),
      running_(running),
      stopEvent_(stopEvent),
      cancelEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  if (!cancelEvent_) throw std::runtime_error("UdpAccessClient: cannot create a login round's event");
}

void AccessLoginRound::cancel() {
  cancelled_ = true;
  SetEvent(cancelEvent_.get());
}

bool AccessLoginRound::waitForEnd(DWORD ms) const {
  HANDLE events[] = {stopEvent_, cancelEvent_.get()};
  return WaitForMultipleObjects(2, events, FALSE, ms) != WAIT_TIMEOUT || over();
}

bool AccessLoginRound::waitForStart(const std::function<uint64_t()>& clock, DWORD pollMs) const {
  if (notBeforeMs_ == 0) return over();
  for (;;) {
    uint64_t now = clock();
    if (now >= notBeforeMs_) return over();
    uint64_t left = notBeforeMs_ - now;
    if (waitForEnd(DWORD(left < pollMs ? left : pollMs))) return true;
  }
}
