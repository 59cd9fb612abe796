// A stored control packet waiting for its acknowledgement, and a call
// waiting for its answer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kivnet/callbacks.h"

namespace kiv {
namespace udpcomm {

// A stored packet this old at a resend pass is given up, however few its sends.
constexpr int64_t kPacketMaxAgeSec = 30;

struct SUdpOutMsgData {
  uint64_t sessionId = 0;
  uint32_t seqId = 0;
  uint32_t reqId = 0;
  // 1 after the first send, 0 while held back by the in-flight cap.
  int sendCount = 0;
  uint64_t lastSendTime = 0;    // ms
  uint64_t nextResendTime = 0;  // ms
  // How long it waited for its acknowledgement after its first send, and
  // waits after its last (doubling at each resend, up to a bound).
  uint64_t firstWaitMs = 0;
  uint64_t waitMs = 0;
  // Made due by the acknowledgement of a later packet, not by its wait running out.
  bool dueByAck = false;
  uint64_t creationTime = 0;    // s
  // Header and body as the datagram send takes them (no channel byte, no outer layer).
  std::string packet;
  bool fragment = false;
  std::string connTag;
};

struct RpcMsgCallNode {
  std::shared_ptr<RpcCallback> callback;
  uint32_t reqId = 0;
  uint64_t deadline = 0;  // ms
};

}  // namespace udpcomm
}  // namespace kiv
