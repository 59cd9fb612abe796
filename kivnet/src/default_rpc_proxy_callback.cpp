/*
 * Passes a call's reply or failure code to the owner under its sequence number, or drops it
 * without an owner.
 */
#include "kivnet/default_rpc_proxy_callback.h"

#include "kivnet/kiv_rpc_udp_proxy.h"

namespace kiv {

void DefaultRpcProxyCallback::onResponse(const std::string& reply) {
  if (owner_) owner_->onCallResponse(seqId_, reply);
}

void DefaultRpcProxyCallback::onFailure(int code, const std::string&) {
  if (owner_) owner_->onCallFailure(seqId_, code);
}

}  // namespace kiv
