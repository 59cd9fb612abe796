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
  for (const auto& entry : senders) close(entry.second);
}

std::string PathTap::open(const std::string& server, uint16_t port) {
  // Every protocol: only these taps see what the namespace sends.
  sniffer = socket(AF_PACKET, SOCK_DGRAM, htons(ETH_P_ALL));
  if (sniffer < 0) return std::string("packet socket: ") + std::strerror(errno);
  timeval wait{0, 50000};
  setsockopt(sniffer, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  std::string failure = addSender(server, port);
  if (failure.empty()) sender = senders.begin()->second;
  return failure;
}

std::string PathTap::addSender(const std::string& server, uint16_t port) {
  sockaddr_in self{};
  self.sin_family = AF_INET;
  self.sin_port = htons(port);
  if (inet_pton(AF_INET, server.c_str(), &self.sin_addr) != 1) return "not an address: " + server;
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return std::string("udp socket: ") + std::strerror(errno);
  senders[self.sin_addr.s_addr] = fd;
  // Sends with an address that is not ours: the server's.
  int on = 1;
  if (setsockopt(fd, SOL_IP, IP_TRANSPARENT, &on, sizeof on) != 0)
    return std::string("IP_TRANSPARENT: ") + std::strerror(errno);
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (bind(fd, reinterpret_cast<sockaddr*>(&self), sizeof self) != 0)
    return std::string("bind to the server's address: ") + std::strerror(errno);
  return "";
}

int PathTap::senderFor(uint32_t server) const {
  const auto found = senders.find(server);
  return found == senders.end() ? -1 : found->second;
}

}  // namespace mainwnd_test
