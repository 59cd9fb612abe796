// What the RPC proxy's callers hear: the envelope of a reply read and its
// result or data handed to the caller's callback, failures handed on with
// their code, and the proxy's own log lines. A callback that throws is
// logged; what it throws never reaches the proxy's threads.
// Threads: any of the proxy's, always after the proxy released its locks.
// Lock: none: the log callback is set before the proxy's threads start and
// only read after.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kivnet/callbacks.h"
#include "kivnet/library_log.h"

namespace kiv {

// Failure codes a caller's OnRpcFail receives besides the service's own.
constexpr int kRpcSessionFailure = -1;
constexpr int kRpcNoLoginInTime = -4;

class RpcProxyReports {
 public:
  using Callback = std::shared_ptr<AsyncRpcCallbackBase>;

  // Before the proxy's threads start; empty: the debugger output.
  void setLog(LogLineCallback log) { log_ = std::move(log); }
  void log(const std::string& line);

  // `reply` is the session's answer to call `seqId`: an envelope whose
  // non-zero ret is a failure and whose data is the result.
  void deliver(const Callback& callback, uint64_t seqId, const std::string& reply);
  // Empty callbacks are skipped.
  void fail(const std::vector<Callback>& callbacks, int code);

 private:
  void succeed(const Callback& callback, const std::string& data);

  LogLineCallback log_;  // set before the proxy's threads start, read-only after
};

}  // namespace kiv
