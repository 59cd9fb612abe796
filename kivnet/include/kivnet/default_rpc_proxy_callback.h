// The session-side completion of one call made through the RPC proxy.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kivnet/callbacks.h"

namespace kiv {

class KivRpcUdpProxy;

class DefaultRpcProxyCallback final : public RpcCallback {
 public:
  DefaultRpcProxyCallback(std::string method, uint64_t seqId, std::shared_ptr<KivRpcUdpProxy> owner)
      : method_(std::move(method)), seqId_(seqId), owner_(std::move(owner)) {}

  void onResponse(const std::string& reply) override;
  // The reason text goes no further: callers learn only the code.
  void onFailure(int code, const std::string& reason) override;

 private:
  std::string method_;
  uint64_t seqId_;
  std::shared_ptr<KivRpcUdpProxy> owner_;
};

}  // namespace kiv
