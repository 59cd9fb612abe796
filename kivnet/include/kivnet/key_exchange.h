// The key exchange in flight, if any: the init packet's seqId, when it went
// out, and the start callback while `start` waits. Guarded by the session's
// lock; no lock of its own.
#pragma once

#include <cstdint>
#include <memory>

#include "kivnet/session_callback.h"

namespace kiv {
namespace udpcomm {

struct KeyExchange {
  bool inProgress = false;
  uint32_t initSeqId = 0;
  uint64_t startTime = 0;  // ms
  std::shared_ptr<SessionCallBack> callback;
};

}  // namespace udpcomm
}  // namespace kiv
