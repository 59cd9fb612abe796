/*
 * Tells callers how their calls ended. deliver() parses the reply envelope and passes it on to
 * succeed() or fail(), which run the callbacks. What a callback throws is logged and goes no
 * further, so it cannot end the thread that reports.
 */
#include "kivnet/rpc_proxy_reports.h"

#include <exception>
#include <string>

#include "rpcproxy.pb.h"

namespace kiv {

void RpcProxyReports::log(const std::string& line) { emitLogLine(log_, "[KivRpcUdpProxy] %s", line.c_str()); }

void RpcProxyReports::deliver(const Callback& callback, uint64_t seqId, const std::string& reply) {
  // A reply that is not an envelope carries no result: taking a missing ret
  // for 0 would report a failure as success.
  com::kiv::rpcproxy::proto::RpcProxyResponse response;
  if (!response.ParseFromString(reply)) {
    log("reply to call " + std::to_string(seqId) + " is not a readable envelope (" + std::to_string(reply.size()) +
        " bytes)");
    fail({callback}, kRpcSessionFailure);
    return;
  }
  // A ret other than 0 reaches the caller unchanged as the failure code, and the data is dropped.
  if (response.ret() != 0) {
    fail({callback}, response.ret());
  } else {
    succeed(callback, response.data());
  }
}

void RpcProxyReports::succeed(const Callback& callback, const std::string& data) {
  try {
    callback->OnRpcSuccess(data);
  } catch (const std::exception& error) {
    log(std::string("OnRpcSuccess threw: ") + error.what());
  } catch (...) {
    log("OnRpcSuccess threw");
  }
}

void RpcProxyReports::fail(const std::vector<Callback>& callbacks, int code) {
  for (const auto& callback : callbacks) {
    if (!callback) continue;
    // Caught inside the loop, so that the callbacks after one that throws still hear of their
    // failure.
    try {
      callback->OnRpcFail(code);
    } catch (const std::exception& error) {
      log("OnRpcFail(" + std::to_string(code) + ") threw: " + error.what());
    } catch (...) {
      log("OnRpcFail(" + std::to_string(code) + ") threw");
    }
  }
}

}  // namespace kiv
