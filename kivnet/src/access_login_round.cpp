/*
 * Holds one login round's end signal, shared by the login thread that waits and the thread that
 * cancels. Both waits return true once the round is over.
 */
#include "kivnet/access_login_round.h"

#include <stdexcept>

#include "kivnet/reconnect_backoff.h"

AccessLoginRound::AccessLoginRound(uint64_t fromMs, uint64_t delayMs, const std::atomic<bool>& running,
                                   HANDLE stopEvent)
    : fromMs_(fromMs),
      delayMs_(delayMs),
      running_(running),
      stopEvent_(stopEvent),
      cancelEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  if (!cancelEvent_) throw std::runtime_error("UdpAccessClient: cannot create a login round's event");
}

void AccessLoginRound::cancel() {
  // Set before the event, so a thread woken by it already finds the flag.
  cancelled_ = true;
  SetEvent(cancelEvent_.get());
}

bool AccessLoginRound::waitForEnd(DWORD ms) const {
  HANDLE events[] = {stopEvent_, cancelEvent_.get()};
  // A failed wait counts as the end too, which keeps a retry loop from spinning.
  return WaitForMultipleObjects(2, events, FALSE, ms) != WAIT_TIMEOUT || over();
}

bool AccessLoginRound::waitForStart(const std::function<uint64_t()>& clock, DWORD pollMs) const {
  if (delayMs_ == 0) return over();
  return kiv::waitOutDelay(fromMs_, delayMs_, clock, pollMs, [this](DWORD ms) { return waitForEnd(ms); }) || over();
}
