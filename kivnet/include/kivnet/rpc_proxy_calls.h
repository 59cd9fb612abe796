// The RPC proxy's book of calls: the calls sent with a callback that wait for
// their completion (each with the session it went out on), the calls held
// back until a login, and the process-wide call sequence. It decides nothing
// about sessions and calls no callback: it hands callbacks back to the proxy,
// which reports to them after releasing every lock.
// Threads: the application's (calls), the sessions' completion threads, the
// proxy's sweep, connect and notification threads.
// The serialised envelopes it holds carry the user's token: they are wiped
// when a call leaves the book and when its last copy is let go.
// Lock: mutex_, a leaf. The proxy's mutex may be held when it is taken.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kivnet/callbacks.h"
#include "kivnet/wipe_string.h"

namespace kiv {

// A call held back until the session is up.
struct DeferRpcObject {
  std::string method;  // the session method, always "proxy"
  SecretString param;  // the serialised envelope
  int timeoutMs = 5000;
  uint64_t createTime = 0;  // ms since 1970
  uint64_t seqId = 0;
  std::shared_ptr<AsyncRpcCallbackBase> callback;  // may be empty
};

// A call ready to go out on a session.
struct OutgoingCall {
  std::string method;
  SecretString param;  // the serialised envelope
  int timeoutMs = 0;
  uint64_t seqId = 0;
  bool withCallback = false;
};

class RpcProxyCalls {
 public:
  using Callback = std::shared_ptr<AsyncRpcCallbackBase>;
  using Callbacks = std::vector<Callback>;

  // What a login does with the calls held back for it.
  struct Flush {
    std::vector<OutgoingCall> calls;  // in sequence order, each with a fresh number
    Callbacks overdue;                // their time ran out before the login
    bool any = false;                 // at least one call was held back
  };

  // Numbers start just above `first`.
  void startSeq(int64_t first) { seqId_ = first; }
  uint64_t nextSeqId() { return uint64_t(++seqId_); }

  void addPending(uint64_t seqId, Callback callback, const std::string& sessionTag);
  void defer(std::shared_ptr<DeferRpcObject> call);
  // The callback waiting under `seqId`, no longer waiting; null when none.
  Callback takePending(uint64_t seqId);
  // The calls that went out on the session `sessionTag`.
  Callbacks takePendingOf(const std::string& sessionTag);
  // The held-back calls whose time ran out by `nowMs`.
  Callbacks takeExpiredDeferred(uint64_t nowMs);
  // Every held-back call, to go out on the session `sessionTag` with what is
  // left of its time.
  Flush flushDeferred(uint64_t nowMs, const std::string& sessionTag);
  // Everything, at shutdown: the waiting calls first, then the held-back ones.
  Callbacks takeAll();

  size_t pendingCount();
  size_t deferredCount();

 private:
  struct PendingCall {
    Callback callback;
    std::string sessionTag;  // connUuid of the session the call went out on
  };

  std::atomic<int64_t> seqId_{0};
  std::mutex mutex_;
  std::map<uint64_t, PendingCall> pendingCalls_;                    // guarded by mutex_
  std::map<uint64_t, std::shared_ptr<DeferRpcObject>> deferredCalls_;  // guarded by mutex_
};

}  // namespace kiv
