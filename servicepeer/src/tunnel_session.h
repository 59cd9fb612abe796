// One client session as the tunnel access server keeps it: its login, and
// the server's ends of the session's data channels.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fec_sender.h"
#include "kivnet/fec_adaptive_connection.h"
#include "kivnet/rel_connection.h"
#include "servicepeer/tunnel_access_server.h"

namespace servicepeer {

// The server's end of the error-corrected channels 65 and 81. The client
// keeps one receiver for both, whose groups are known by their id alone, so
// both channels share one sender: a group never spans the two channels, and
// group ids go on across them. The client's loss reports (on either channel)
// choose the size of the next group.
struct FecLink {
  FecSender sender;
  btp::FecAdaptiveConnection reports;
  uint8_t channel = 0;  // the open group's channel
  uint64_t lastSendMs = 0;
};

struct TunnelSession {
  explicit TunnelSession(uint64_t sessionId);

  TunnelSessionStats stats;
  FecLink fec;
  // Channel 33: the reliable message connection; channel 34: the stream
  // control connection. Both carry channel id 0 in their segments.
  std::unique_ptr<kiv::RelConnection> reliable;
  std::unique_ptr<kiv::RelConnection> control;
};

// One datagram for the peer to send on a data channel.
struct ChannelSend {
  uint64_t sessionId;
  uint8_t channel;
  std::string bytes;
};

}  // namespace servicepeer
