// The sockets of an attacker on the client's side of the path: a packet tap that sees every
// datagram the namespace sends and receives, and UDP sockets bound to servers' addresses and
// port (IP_TRANSPARENT), so that what one sends reaches the client as if from that server.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace mainwnd_test {

struct PathTap {
  PathTap() = default;
  ~PathTap();
  PathTap(const PathTap&) = delete;
  PathTap& operator=(const PathTap&) = delete;

  // Empty when the tap and the sender of `server` are open, else why not. The tap's reads wait
  // at most 50 ms.
  std::string open(const std::string& server, uint16_t port);
  // Another server's sender; empty when it is open, else why not.
  std::string addSender(const std::string& server, uint16_t port);
  // The sender bound to `server` (an IPv4 address in network order), or -1.
  int senderFor(uint32_t server) const;

  int sniffer = -1;
  int sender = -1;  // the first server's
  std::map<uint32_t, int> senders;
};

}  // namespace mainwnd_test
