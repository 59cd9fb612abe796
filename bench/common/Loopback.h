// The loopback address at a port, for the benches that talk to themselves over UDP.
#pragma once

#include <winsock2.h>

#include <cstdint>

namespace bench {

inline SOCKADDR_IN loopback(uint16_t port) {
  SOCKADDR_IN a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

}  // namespace bench
