#include "packet_reflector.h"

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <netpacket/packet.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "kivnet/command_types.h"
#include "kivnet/outer_layer.h"
#include "kivnet/packet_header.h"

namespace mainwnd_test {

namespace {

constexpr size_t kCmdTypeOffset = 6;  // in the control packet's header

}  // namespace

PacketReflector::PacketReflector(std::string server, uint16_t port, std::vector<uint8_t> kinds, int maxPerSecond)
    : server_(std::move(server)), port_(port), kinds_(std::move(kinds)), maxPerSecond_(maxPerSecond) {}

PacketReflector::~PacketReflector() { stop(); }

std::string PacketReflector::start() {
  std::string failure = tap_.open(server_, port_);
  if (!failure.empty()) return failure;
  thread_ = std::thread([this] { run(); });
  return "";
}

void PacketReflector::stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void PacketReflector::run() {
  in_addr server{};
  inet_pton(AF_INET, server_.c_str(), &server);
  uint64_t latest = 0;
  int inThisSecond = 0;
  auto second = std::chrono::steady_clock::now();
  std::vector<uint8_t> buffer(65536);
  while (!stop_) {
    sockaddr_ll link{};
    socklen_t linkLength = sizeof link;
    ssize_t n = recvfrom(tap_.sniffer, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&link), &linkLength);
    if (n < ssize_t(sizeof(iphdr) + sizeof(udphdr)) || ntohs(link.sll_protocol) != ETH_P_IP) continue;
    const auto* ip = reinterpret_cast<const iphdr*>(buffer.data());
    const size_t ipLength = size_t(ip->ihl) * 4;
    const auto* udp = reinterpret_cast<const udphdr*>(buffer.data() + ipLength);
    if (ip->version != 4 || ip->protocol != IPPROTO_UDP || ip->daddr != server.s_addr || ntohs(udp->dest) != port_ ||
        size_t(n) <= ipLength + sizeof(udphdr))
      continue;
    uint8_t* payload = buffer.data() + ipLength + sizeof(udphdr);
    size_t offset = 0, length = 0;
    try {
      if (!kiv::udpcomm::deShufPacketInPlace(payload, size_t(n) - ipLength - sizeof(udphdr), offset, length) ||
          length < 1 + kiv::udpcomm::UdpPacketHeader::kSize || payload[offset] != 0)
        continue;
    } catch (...) {
      continue;  // not a datagram of the session protocol
    }
    kiv::PackReader reader(payload + offset + 1, length - 1);
    const kiv::udpcomm::UdpPacketHeader header = kiv::udpcomm::UdpPacketHeader::read(reader);
    if (header.cmdType == kiv::udpcomm::cmdtype::kSessionInit || header.sessionId == 0) continue;
    if (header.sessionId != latest) ++sessionsSeen_;
    latest = header.sessionId;
    ++seen_;
    std::string control(reinterpret_cast<const char*>(payload + offset), length);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = ip->saddr;
    to.sin_port = udp->source;
    for (uint8_t kind : kinds_) {
      const auto now = std::chrono::steady_clock::now();
      if (now - second >= std::chrono::seconds(1)) {
        second = now;
        inThisSecond = 0;
      }
      if (inThisSecond >= maxPerSecond_) break;
      control[1 + kCmdTypeOffset] = char(kind);
      const std::string datagram = kiv::udpcomm::ShufPacket(control);
      if (sendto(tap_.sender, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
          ssize_t(datagram.size())) {
        ++sent_;
        ++inThisSecond;
      }
    }
  }
}

}  // namespace mainwnd_test
