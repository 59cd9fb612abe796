// One client session as the peer keeps it.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "channel_keys.h"
#include "fragment_reassembly.h"
#include "kivnet/aes_cbc.h"
#include "kivnet/seq_counter.h"
#include "out_packet_store.h"
#include "received_window.h"

namespace servicepeer {

struct PeerSession {
  PeerSession(uint64_t id, uint32_t firstSeq, size_t inFlightCap) : sessionId(id), seq(firstSeq), out(inFlightCap) {}

  uint64_t sessionId;
  std::string clientPublicKey;
  std::string serverPublicKey;  // the key the client's init was made for
  std::string deviceKey;
  std::string appName;
  uint32_t initSeqId = 0;
  sockaddr_in address{};

  kiv::AesCbcCipher cipher;
  // Shared with the lane jobs in flight, which may outlive the session.
  std::shared_ptr<ChannelKeys> channelKeys;
  kiv::udpcomm::SeqIdCounter seq;
  OutPacketStore out;
  ReceivedWindow received;
  FragmentReassembly reassembly;

  std::string initAnswer;             // resent verbatim to a repeated init
  std::vector<uint32_t> pendingAcks;  // seqIds to acknowledge at the end of the batch
  uint64_t lastHeardMs = 0;
  // After a close or a final response: forgotten once the client has
  // acknowledged (or the packets were given up).
  bool closing = false;
};

}  // namespace servicepeer
