/*
 * Keeps the calls that await an answer, keyed by reqId. Each take method removes what it returns,
 * so a call is handed out once, by answer, expiry or takeAll. The table takes no lock itself.
 */
#include "kivnet/call_table.h"

namespace kiv {
namespace udpcomm {

// A second call with the same reqId replaces the first.
void CallTable::add(std::shared_ptr<RpcMsgCallNode> call) {
  uint32_t reqId = call->reqId;
  calls_[reqId] = std::move(call);
}

std::shared_ptr<RpcMsgCallNode> CallTable::take(uint32_t reqId) {
  auto it = calls_.find(reqId);
  if (it == calls_.end()) return nullptr;
  std::shared_ptr<RpcMsgCallNode> call = std::move(it->second);
  calls_.erase(it);
  return call;
}

// A deadline equal to nowMs has expired. Callbacks are returned, not run here.
std::vector<std::shared_ptr<RpcCallback>> CallTable::takeExpired(uint64_t nowMs) {
  std::vector<std::shared_ptr<RpcCallback>> expired;
  for (auto it = calls_.begin(); it != calls_.end();) {
    if (it->second->deadline <= nowMs) {
      expired.push_back(std::move(it->second->callback));
      it = calls_.erase(it);
    } else {
      ++it;
    }
  }
  return expired;
}

std::vector<std::shared_ptr<RpcCallback>> CallTable::takeAll() {
  std::vector<std::shared_ptr<RpcCallback>> all;
  for (auto& entry : calls_) all.push_back(std::move(entry.second->callback));
  calls_.clear();
  return all;
}

}  // namespace udpcomm
}  // namespace kiv
