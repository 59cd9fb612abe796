// The two sockets of an attacker on the client's side of the path: a packet tap that sees
// every datagram the namespace sends, and a UDP socket bound to the server's address and
// port (IP_TRANSPARENT), so that what it sends reaches the client as if from the server.
#pragma once

#include <cstdint>
#include <string>

namespace mainwnd_test {

struct PathTap {
  PathTap() = default;
  ~PathTap();
  PathTap(const PathTap&) = delete;
  PathTap& operator=(const PathTap&) = delete;

  // Empty when both sockets are open, else why not. The tap's reads wait at most 50 ms.
  std::string open(const std::string& server, uint16_t port);

  int sniffer = -1;
  int sender = -1;
};

}  // namespace mainwnd_test
