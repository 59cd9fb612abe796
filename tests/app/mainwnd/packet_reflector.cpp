#include "packet_reflector.h"

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <netpacket/packet.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "kivnet/command_types.h"
#include "kivnet/outer_layer.h"
#include "kivnet/packet_header.h"

namespace mainwnd_test {

namespace {

constexpr size_t kCmdTypeOffset = 6;  // in the control packet's header

namespace cmdtype = kiv::udpcomm::cmdtype;

}  // namespace

PacketReflector::PacketReflector(std::string server, uint16_t port, std::vector<uint8_t> kinds, int maxPerSecond)
    : PacketReflector(Options{{std::move(server)}, port, std::move(kinds), maxPerSecond}) {}

PacketReflector::PacketReflector(Options options) : options_(std::move(options)) {}

PacketReflector::~PacketReflector() { stop(); }

std::string PacketReflector::start() {
  if (options_.servers.empty()) return "no server";
  std::string failure = tap_.open(options_.servers.front(), options_.port);
  for (size_t i = 1; failure.empty() && i < options_.servers.size(); ++i)
    failure = tap_.addSender(options_.servers[i], options_.port);
  if (!failure.empty()) return failure;
  second_ = std::chrono::steady_clock::now();
  thread_ = std::thread([this] { run(); });
  return "";
}

void PacketReflector::stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void PacketReflector::sendDue(bool all) {
  const auto now = std::chrono::steady_clock::now();
  while (!waiting_.empty() && (all || waiting_.front().due <= now)) {
    if (now - second_ >= std::chrono::seconds(1)) {
      second_ = now;
      inThisSecond_ = 0;
    }
    const Copy& copy = waiting_.front();
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = copy.toAddress;
    to.sin_port = copy.toPort;
    if (inThisSecond_ < options_.maxPerSecond &&
        sendto(copy.sender, copy.datagram.data(), copy.datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to),
               sizeof to) == ssize_t(copy.datagram.size())) {
      ++sent_;
      ++inThisSecond_;
    }
    waiting_.pop_front();
  }
}

void PacketReflector::run() {
  const bool serversPackets = options_.copies == Copies::kServersPackets;
  // The copies this reflector sends reach the client over the loopback device: never copied again.
  const int loopback = int(if_nametoindex("lo"));
  std::vector<uint8_t> buffer(65536);
  while (!stop_) {
    sendDue(false);
    sockaddr_ll link{};
    socklen_t linkLength = sizeof link;
    ssize_t n = recvfrom(tap_.sniffer, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&link), &linkLength);
    if (n < ssize_t(sizeof(iphdr) + sizeof(udphdr)) || ntohs(link.sll_protocol) != ETH_P_IP) continue;
    if (serversPackets && link.sll_ifindex == loopback) continue;
    const auto* ip = reinterpret_cast<const iphdr*>(buffer.data());
    const size_t ipLength = size_t(ip->ihl) * 4;
    const auto* udp = reinterpret_cast<const udphdr*>(buffer.data() + ipLength);
    if (ip->version != 4 || ip->protocol != IPPROTO_UDP || size_t(n) <= ipLength + sizeof(udphdr)) continue;
    const in_addr_t server = serversPackets ? ip->saddr : ip->daddr;
    const uint16_t serverPort = ntohs(serversPackets ? udp->source : udp->dest);
    const int sender = tap_.senderFor(server);
    if (sender < 0 || serverPort != options_.port) continue;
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
    const uint8_t cmd = header.cmdType;
    if (header.sessionId == 0) continue;
    if (serversPackets ? !cmdtype::isSealedOnReceipt(cmd) : cmd == cmdtype::kSessionInit) continue;
    if (!options_.only.empty() && std::find(options_.only.begin(), options_.only.end(), cmd) == options_.only.end())
      continue;
    if (sessions_.insert(header.sessionId).second) ++sessionsSeen_;
    if (serversPackets && cmd == cmdtype::kInitAnswer && started_.insert(header.sessionId).second) ++sessionsStarted_;
    ++seen_;
    std::string control(reinterpret_cast<const char*>(payload + offset), length);
    const uint32_t toAddress = serversPackets ? ip->daddr : ip->saddr;
    const uint16_t toPort = serversPackets ? udp->dest : udp->source;
    const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.delayMs);
    for (uint8_t kind : options_.kinds) {
      control[1 + kCmdTypeOffset] = char(kind);
      waiting_.push_back(Copy{due, sender, kiv::udpcomm::ShufPacket(control), toAddress, toPort});
    }
  }
  // What is still waiting leaves before the reflector stops.
  sendDue(true);
}

}  // namespace mainwnd_test
