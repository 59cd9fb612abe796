// Who a session is and whom it talks to: its connUuid, the server's host and
// port, and what the init block says of the client. Fixed at construction
// but for the application name, which is guarded by the session's lock.
#pragma once

#include <cstdint>
#include <string>

namespace kiv {
namespace udpcomm {

struct SessionIdentity {
  std::string connUuid;
  std::string host;
  uint16_t port = 0;
  std::string deviceKey;
  uint8_t mode = 0;
  std::string appName;
};

}  // namespace udpcomm
}  // namespace kiv
