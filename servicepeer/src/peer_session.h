// One client session as the peer keeps it.
#pragma once

#include <netinet/in.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fragment_reassembly.h"
#include "kivnet/aes_cbc.h"
#include "kivnet/compression_gate.h"
#include "kivnet/seal_pool.h"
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
  // The data-channel ciphers of a batch that is sealed or opened in chunks at
  // once: chunk i of a batch uses the i-th, so no two threads share one (the
  // engine runs one batch at a time). Keyed with the session, wiped with it.
  std::array<kiv::AesCbcCipher, kiv::SealPool::kMaxChunks> chunkCiphers;
  // Shared by the workers that seal this session's downlink.
  kiv::udpcomm::CompressionGate gate;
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
