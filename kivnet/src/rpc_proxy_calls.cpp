/*
 * Holds the callbacks of unfinished calls in two tables: deferredCalls_ for calls waiting for a
 * login, pendingCalls_ for calls awaiting their answer. flushDeferred() moves calls from the first
 * to the second once there is a login. The take methods remove entries under mutex_ and return the
 * callbacks for the caller to run after the lock is gone, so an answer, a time-out and a shutdown
 * cannot each claim the same entry.
 */
#include "kivnet/rpc_proxy_calls.h"

namespace kiv {

using Lock = std::lock_guard<std::mutex>;

void RpcProxyCalls::addPending(uint64_t seqId, Callback callback, const std::string& sessionTag) {
  Lock lock(mutex_);
  pendingCalls_[seqId] = PendingCall{std::move(callback), sessionTag};
}

void RpcProxyCalls::defer(std::shared_ptr<DeferRpcObject> call) {
  Lock lock(mutex_);
  uint64_t seqId = call->seqId;
  deferredCalls_[seqId] = std::move(call);
}

RpcProxyCalls::Callback RpcProxyCalls::takePending(uint64_t seqId) {
  Lock lock(mutex_);
  auto it = pendingCalls_.find(seqId);
  // Null tells the caller that the id is unknown or its call was already taken.
  if (it == pendingCalls_.end()) return nullptr;
  Callback callback = std::move(it->second.callback);
  pendingCalls_.erase(it);
  return callback;
}

RpcProxyCalls::Callbacks RpcProxyCalls::takePendingOf(const std::string& sessionTag) {
  Callbacks taken;
  Lock lock(mutex_);
  for (auto it = pendingCalls_.begin(); it != pendingCalls_.end();) {
    if (it->second.sessionTag == sessionTag) {
      taken.push_back(std::move(it->second.callback));
      it = pendingCalls_.erase(it);
    } else {
      ++it;
    }
  }
  return taken;
}

RpcProxyCalls::Callbacks RpcProxyCalls::takeExpiredDeferred(uint64_t nowMs) {
  Callbacks expired;
  Lock lock(mutex_);
  for (auto it = deferredCalls_.begin(); it != deferredCalls_.end();) {
    const DeferRpcObject& call = *it->second;
    // Due at the exact millisecond: a call created at 1000 with a time-out of 500 expires when
    // nowMs is 1500.
    if (int64_t(call.createTime) + call.timeoutMs <= int64_t(nowMs)) {
      if (call.callback) expired.push_back(call.callback);
      it = deferredCalls_.erase(it);
    } else {
      ++it;
    }
  }
  return expired;
}

RpcProxyCalls::Flush RpcProxyCalls::flushDeferred(uint64_t nowMs, const std::string& sessionTag) {
  Flush flush;
  Lock lock(mutex_);
  for (auto& entry : deferredCalls_) {
    DeferRpcObject& call = *entry.second;
    int64_t remaining = int64_t(call.createTime) + call.timeoutMs - int64_t(nowMs);
    // A call whose time ran out before the login fails as one that never got
    // a login; sent now, the session would grant it a fresh time-out.
    if (remaining <= 0) {
      if (call.callback) flush.overdue.push_back(call.callback);
      continue;
    }
    // Happens only if createTime lies after nowMs: created at 5000 with time-out 300, seen at
    // 4000, leaves 1300, which is cut to 300.
    if (remaining > call.timeoutMs) remaining = call.timeoutMs;
    uint64_t seqId = nextSeqId();
    // Entered as pending before the caller can send the call, so that even an immediate answer
    // finds its callback.
    if (call.callback) pendingCalls_[seqId] = PendingCall{call.callback, sessionTag};
    flush.calls.push_back(OutgoingCall{call.method, std::move(call.param), int(remaining), seqId, bool(call.callback)});
  }
  // Read before the table is cleared; overdue calls count too, so it can be true while flush.calls
  // is empty.
  flush.any = !deferredCalls_.empty();
  deferredCalls_.clear();
  return flush;
}

RpcProxyCalls::Callbacks RpcProxyCalls::takeAll() {
  Callbacks all;
  Lock lock(mutex_);
  for (auto& entry : pendingCalls_) all.push_back(std::move(entry.second.callback));
  for (auto& entry : deferredCalls_) all.push_back(std::move(entry.second->callback));
  pendingCalls_.clear();
  deferredCalls_.clear();
  return all;
}

size_t RpcProxyCalls::pendingCount() {
  Lock lock(mutex_);
  return pendingCalls_.size();
}

size_t RpcProxyCalls::deferredCount() {
  Lock lock(mutex_);
  return deferredCalls_.size();
}

}  // namespace kiv
