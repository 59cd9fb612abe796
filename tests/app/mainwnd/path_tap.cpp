#include "path_tap.h"

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace mainwnd_test {

PathTap::~PathTap() {
  if (sniffer >= 0) close(sniffer);
  if (sender >= 0) close(sender);
}

std::string PathTap::open(const std::string& server, uint16_t port) {
  // Every protocol: only these taps see what the namespace sends.
  sniffer = socket(AF_PACKET, SOCK_DGRAM, htons(ETH_P_ALL));
  if (sniffer < 0) return std::string("packet socket: ") + std::strerror(errno);
  timeval wait{0, 50000};
  setsockopt(sniffer, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  sender = socket(AF_INET, SOCK_DGRAM, 0);
  if (sender < 0) return std::string("udp socket: ") + std::strerror(errno);
  // Sends with an address that is not ours: the server's.
  int on = 1;
  if (setsockopt(sender, SOL_IP, IP_TRANSPARENT, &on, sizeof on) != 0)
    return std::string("IP_TRANSPARENT: ") + std::strerror(errno);
  setsockopt(sender, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in self{};
  self.sin_family = AF_INET;
  self.sin_port = htons(port);
  inet_pton(AF_INET, server.c_str(), &self.sin_addr);
  if (bind(sender, reinterpret_cast<sockaddr*>(&self), sizeof self) != 0)
    return std::string("bind to the server's address: ") + std::strerror(errno);
  return "";
}

}  // namespace mainwnd_test
