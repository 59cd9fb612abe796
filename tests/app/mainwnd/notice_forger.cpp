/*
 * Sniffs UDP datagrams bound for one server, reads the session id out of them and sends forged
 * session-failed notices to the address and port they came from. Starting opens the tap and
 * launches one thread, which both reads the wire and sends, so the latest id and the client's
 * endpoint stay local to its loop. Other threads reach that loop only through atomics: the stop
 * flag, the on-demand request and the two counters.
 */
#include "notice_forger.h"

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
#include <random>

#include "forged_notice.h"
#include "kivnet/outer_layer.h"
#include "kivnet/packet_header.h"

namespace mainwnd_test {

NoticeForger::NoticeForger(Mode mode, std::string serverKey, std::string server, uint16_t port)
    : mode_(mode), serverKey_(std::move(serverKey)), server_(std::move(server)), port_(port) {}

// Joins the thread first, since it uses the members and destroying a joinable std::thread would
// terminate the process.
NoticeForger::~NoticeForger() { stop(); }

std::string NoticeForger::start() {
  std::string failure = tap_.open(server_, port_);
  if (!failure.empty()) return failure;
  thread_ = std::thread([this] { run(); });
  return "";
}

// May be called repeatedly or without a started thread. The flag is never cleared, so a thread
// started afterwards would leave its loop at once.
void NoticeForger::stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

// Address and port are in network byte order, as copied from the sniffed headers. Only a datagram
// sent whole is counted.
void NoticeForger::forge(uint64_t sessionId, uint32_t clientAddress, uint16_t clientPort) {
  static std::mt19937 rng(7);
  const std::string datagram = forgedSessionFailedDatagram(sessionId, serverKey_, rng());
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = clientAddress;
  to.sin_port = clientPort;
  if (sendto(tap_.sender, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
      ssize_t(datagram.size()))
    ++sent_;
}

void NoticeForger::run() {
  in_addr server{};
  inet_pton(AF_INET, server_.c_str(), &server);
  uint64_t latest = 0, fired = 0;
  uint32_t clientAddress = 0;
  uint16_t clientPort = 0;
  auto nextSecond = std::chrono::steady_clock::now();
  std::vector<uint8_t> buffer(65536);
  while (!stop_) {
    sockaddr_ll link{};
    socklen_t linkLength = sizeof link;
    ssize_t n = recvfrom(tap_.sniffer, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&link), &linkLength);
    if (n >= ssize_t(sizeof(iphdr) + sizeof(udphdr)) && ntohs(link.sll_protocol) == ETH_P_IP) {
      const auto* ip = reinterpret_cast<const iphdr*>(buffer.data());
      const size_t ipLength = size_t(ip->ihl) * 4;
      const auto* udp = reinterpret_cast<const udphdr*>(buffer.data() + ipLength);
      // The size test also keeps the payload length below from wrapping: with a 20-byte IP header,
      // n must exceed 28.
      if (ip->version == 4 && ip->protocol == IPPROTO_UDP && ip->daddr == server.s_addr &&
          ntohs(udp->dest) == port_ && size_t(n) > ipLength + sizeof(udphdr)) {
        uint8_t* payload = buffer.data() + ipLength + sizeof(udphdr);
        size_t offset = 0, length = 0;
        try {
          if (kiv::udpcomm::deShufPacketInPlace(payload, size_t(n) - ipLength - sizeof(udphdr), offset, length) &&
              length >= 9) {
            // Control packets carry the id in their header, data-channel packets right after
            // the channel byte; both in the clear.
            uint64_t id = 0;
            if (payload[offset] == 0 && length >= 1 + kiv::udpcomm::UdpPacketHeader::kSize) {
              kiv::PackReader reader(payload + offset + 1, length - 1);
              id = kiv::udpcomm::UdpPacketHeader::read(reader).sessionId;
            } else if (payload[offset] != 0) {
              // Big-endian: bytes ending in 01 02, the rest zero, give 258.
              for (int i = 0; i < 8; ++i) id = (id << 8) | payload[offset + 1 + i];
            }
            if (id != 0) {
              if (id != latest) ++sessionsSeen_;
              latest = id;
              clientAddress = ip->saddr;
              clientPort = udp->source;
            }
          }
        } catch (...) {
          // Not a datagram of the session protocol.
        }
      }
    }
    // Until an id is seen there is nobody to notify; an on-demand request made earlier stays
    // pending.
    if (latest == 0) continue;
    if (mode_ == Mode::kEachNewSession && latest != fired) {
      fired = latest;
      // The exchange takes the request and clears it in one step, so several requests within one
      // turn yield a single notice.
      forge(latest, clientAddress, clientPort);
    } else if (mode_ == Mode::kOnDemand && requested_.exchange(false)) {
      forge(latest, clientAddress, clientPort);
    } else if (mode_ == Mode::kEverySecond && std::chrono::steady_clock::now() >= nextSecond) {
      nextSecond = std::chrono::steady_clock::now() + std::chrono::seconds(1);
      forge(latest, clientAddress, clientPort);
    }
  }
}

}  // namespace mainwnd_test
