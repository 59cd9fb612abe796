// The RPC proxy's timings and the outside objects it consults. The defaults
// are the program's; tests shorten them or drive the clock themselves.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>

#include "kivnet/library_log.h"

namespace kiv {

class AllotDnsMapping;

struct RpcProxyOptions {
  // Call time-out, and how long a deferred call waits for a login.
  int callTimeoutMs = 5000;
  int pingIntervalSec = 30;
  // Pings are never sent closer together than this (strictly more).
  int64_t minPingGapSec = 2;
  // The login is dropped after more than this without a call.
  int64_t idleLogoutSec = 60;
  int pingTimeoutMs = 10000;
  DWORD keepAlivePollMs = 100;
  DWORD connectRetryMs = 1000;
  DWORD sweepIntervalMs = 1000;
  // Port of an entry that names none, and the port every failed server is
  // tried on once more.
  int defaultPort = 443;
  int fallbackPort = 53;
  // Wall-clock milliseconds since 1970; empty: the library's clock.
  std::function<uint64_t()> nowMs;
  // Where candidate servers are looked up; null: the process's mapping.
  AllotDnsMapping* mapping = nullptr;
  // Receives the proxy's error lines; empty: the debugger output.
  LogLineCallback log;
};

}  // namespace kiv
