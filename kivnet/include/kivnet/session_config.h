// What every owner gives a session, and what a session queues for its owner.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kiv {
namespace udpcomm {

struct UdpSessionConfig {
  std::string deviceKey;
  // Carried for the owners; the session does not read them.
  std::string text1, text2, text3, text4, text5, text6, text7, text8, text9, text10;
  uint8_t mode = 22;
  // 3 selects the short timing defaults; written into some headers.
  uint8_t networkType = 3;
  // The session's clock: milliseconds that only move forward. Empty: the
  // system's tick count. Tests give a clock they move themselves.
  std::function<uint64_t()> clock;
  // The interface (its index) the session's datagrams leave by, whatever the
  // routing table says, asked at every socket the session opens (its key
  // exchanges, an address change it follows). Empty or 0: as the routing
  // table says. The tunnel's own sessions keep to the physical network, so
  // that none of their datagrams is routed into the tunnel they carry.
  std::function<uint32_t()> unicastInterface;
};

struct SessionNotify {
  static constexpr int kServerNotification = 0;
  static constexpr int kSessionClosed = 1;

  int kind = kServerNotification;
  std::string hostPort;  // kind 1 only
  std::string method;    // kind 0
  std::string param;     // kind 0
  std::string connUuid;
  // Kind 1: the session ended because a session-failed notice's check got no
  // sealed answer from the server (not by a close, a time-out or the owner).
  bool lostAfterCheck = false;
};

}  // namespace udpcomm
}  // namespace kiv
