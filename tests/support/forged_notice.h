// A session-failed notice as an attacker on the path forges it: unsealed, as the server sends
// it, naming the session and the server's public key (both seen on the wire), under a number
// of the forger's choosing.
#pragma once

#include <cstdint>
#include <string>

#include "kivnet/command_types.h"
#include "kivnet/control_bodies.h"
#include "kivnet/control_seal.h"
#include "kivnet/outer_layer.h"
#include "kivnet/packet_header.h"

inline std::string forgedSessionFailedDatagram(uint64_t sessionId, const std::string& serverKey, uint32_t seqId) {
  kiv::udpcomm::UdpPacketHeader header;
  header.seqId = seqId;
  header.netType = 3;
  header.cmdType = kiv::udpcomm::cmdtype::kSessionFailed;
  header.sessionId = sessionId;
  std::string data(1, '\0');
  data += kiv::udpcomm::plainControlPacket(header, kiv::udpcomm::writeSessionFailedBody(serverKey));
  return kiv::udpcomm::ShufPacket(data);
}
