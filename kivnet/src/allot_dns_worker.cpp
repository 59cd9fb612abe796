/*
 * Runs sync passes on a worker thread, one per queued command. A pass resolves the allocation
 * domain to endpoints and tries them in turn until one delivers a mapping, waiting out a backoff
 * delay after a lost session. A stop is checked between commands and between endpoints.
 */
#include <exception>

#include "kivnet/allot_dns_mapping.h"

namespace kiv {

namespace {

// Whatever ends a pass, `syncing_` must not stay set: syncAllot would never
// queue again and the mapping would stop refreshing for good.
class SyncingFlag {
 public:
  explicit SyncingFlag(std::atomic<bool>& flag) : flag_(flag) { flag_ = true; }
  ~SyncingFlag() { flag_ = false; }
  SyncingFlag(const SyncingFlag&) = delete;
  SyncingFlag& operator=(const SyncingFlag&) = delete;

 private:
  std::atomic<bool>& flag_;
};

}  // namespace

// enter and leave keep the worker count that stop waits on, so leave has to be the last use of the
// mapping.
DWORD WINAPI AllotDnsMapping::workerThreadProc(LPVOID instance) {
  auto* mapping = static_cast<AllotDnsMapping*>(instance);
  mapping->worker_.enter();
  mapping->workerLoop();
  mapping->worker_.leave();
  return 0;
}

// The command text is not examined: whatever wakes the loop leads to a sync pass, except the empty
// command pushed by a stop, which the second stopping check catches.
void AllotDnsMapping::workerLoop() {
  while (!worker_.stopping()) {
    std::string command;
    if (!worker_.waitCommand(command)) {
      Sleep(100);
      continue;
    }
    if (worker_.stopping()) break;
    try {
      doSyncAllot();
    } catch (const std::exception& error) {
      log("sync pass ended by an exception: %s", error.what());
    } catch (...) {
      log("sync pass ended by an exception");
    }
    worker_.commandDone();
  }
}

bool AllotDnsMapping::stopWorker(DWORD timeoutMs) { return worker_.stop(timeoutMs); }

void AllotDnsMapping::doSyncAllot() {
  int64_t now = int64_t(nowMs_() / 1000);
  int64_t since = now - lastSyncTime_.load();
  // A negative difference means the clock was set back; the pass then runs instead of being held
  // off until the clock catches up.
  if (since >= 0 && since < kAllotMinIntervalSec) {
    syncing_ = false;
    return;
  }
  // Set before any server is tried, so a failed pass also counts towards the interval.
  lastSyncTime_ = now;
  SyncingFlag syncing(syncing_);
  worker_.passRun();
  std::vector<ParsedUrl> endpoints = resolveEndpoints(domainUrl_);
  for (const ParsedUrl& endpoint : endpoints) {
    if (!endpoint.scheme.empty() && endpoint.scheme != "udp") continue;
    if (worker_.stopping() || waitOutLoss()) return;
    if (requestAllot(endpoint)) return;
  }
  log("sync pass: none of %zu allocation servers answered; the mapping stays as it was", endpoints.size());
}

}  // namespace kiv

namespace kiv {

void AllotDnsMapping::sessionUp() { backoff_.sessionUp(nowMs_()); }

void AllotDnsMapping::sessionLost(const ParsedUrl& endpoint) {
  lossAtMs_ = nowMs_();
  lossDelayMs_ = backoff_.delayAfterLoss(lossAtMs_);
  log("allocation session with %s:%d ended without an answer; the next one waits %llu ms", endpoint.host.c_str(),
      endpoint.port, static_cast<unsigned long long>(lossDelayMs_));
}

void AllotDnsMapping::sessionAnswered() {
  backoff_.reset();
  lossDelayMs_ = 0;
}

// True ends the pass. The delay is cleared before waiting, so one loss is waited out once; a loss
// at the last endpoint is left for the next pass.
bool AllotDnsMapping::waitOutLoss() {
  if (lossDelayMs_ == 0) return false;
  uint64_t delay = lossDelayMs_;
  lossDelayMs_ = 0;
  return waitOutDelay(lossAtMs_, delay, nowMs_, kAllotBackoffPollMs,
                      [this](DWORD ms) { return worker_.waitForStop(ms); });
}

}  // namespace kiv
