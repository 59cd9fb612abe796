// The peer's TUN device with offloads, in a network namespace of the test's own: TCP
// segments of one flow that clients send are joined into one write, which the kernel takes
// as the one large segment it stands for; a large segment the kernel hands over is split
// into the packets it was made of.
#include "servicepeer/tun_sink.h"

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>

#include <string>
#include <vector>

#include "frame_coalescer.h"
#include "inet_checksum.h"
#include "netns_scope.h"
#include "servicepeer/account_store.h"
#include "servicepeer/service_peer.h"
#include "servicepeer/tunnel_access_server.h"

namespace {

using tap_offload::checksum_add;
using tap_offload::checksum_finish;
using tap_offload::pseudo_header_sum;
using tap_offload::store16;
using tap_offload::store32;

// An IPv4/TCP segment (ACK, PSH) of `payload` bytes with its checksums.
std::string segment(const char* from, const char* to, uint32_t seq, size_t payload, uint16_t id) {
  std::string p(40 + payload, '\0');
  uint8_t* b = reinterpret_cast<uint8_t*>(&p[0]);
  b[0] = 0x45;
  store16(b + 2, static_cast<uint16_t>(p.size()));
  store16(b + 4, id);
  b[6] = 0x40;  // do not fragment
  b[8] = 64;
  b[9] = 6;
  inet_pton(AF_INET, from, b + 12);
  inet_pton(AF_INET, to, b + 16);
  store16(b + 10, checksum_finish(checksum_add(0, b, 20)));
  store16(b + 20, 40000);
  store16(b + 22, 5001);
  store32(b + 24, seq);
  store32(b + 28, 1);
  b[32] = 5 << 4;
  b[33] = 0x10;
  store16(b + 34, 65535);
  for (size_t i = 0; i < payload; ++i) b[40 + i] = static_cast<uint8_t>(seq + i);
  store16(b + 36, checksum_finish(checksum_add(pseudo_header_sum(b, 6, static_cast<uint32_t>(20 + payload)), b + 20,
                                               20 + payload)));
  return p;
}

class TunSinkOffloads : public netns::NetnsTest {
 protected:
  void SetUp() override {
    netns::NetnsTest::SetUp();
    if (IsSkipped()) return;
    // No IPv6 chatter (router solicitations) from the device among the packets counted.
    netns::must("sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1");
    netns::must("ip tuntap add dev stun0 mode tun && ip addr add 10.88.0.1/24 dev stun0 && ip link set stun0 up");
    netns::must("sysctl -qw net.ipv4.ip_forward=1 net.ipv4.conf.all.rp_filter=0 net.ipv4.conf.stun0.rp_filter=0 "
                "net.ipv4.conf.all.send_redirects=0 net.ipv4.conf.stun0.send_redirects=0");
    tun_.open("stun0");
    ASSERT_TRUE(tun_.offloads());
    sink_ = tun_.sinkFor(access_);
  }
  void TearDown() override {
    tun_.stop();
    netns::NetnsTest::TearDown();
  }

  // Waits until the counters satisfy `done`; false when they do not within 10 s.
  template <typename F>
  bool waitCounters(F done) {
    for (int i = 0; i < 1000; ++i) {
      if (done(tun_.counters())) return true;
      poll(nullptr, 0, 10);
    }
    return false;
  }

  servicepeer::ServicePeer peer_;
  servicepeer::AccountStore store_;
  servicepeer::TunnelAccessServer access_{peer_, store_};
  servicepeer::TunSink tun_;
  servicepeer::TunnelSink sink_;
};

TEST_F(TunSinkOffloads, SegmentsOfOneFlowGoToTheDeviceAsOneWrite) {
  const int capture = socket(AF_PACKET, SOCK_DGRAM, htons(ETH_P_IP));
  ASSERT_GE(capture, 0);
  sockaddr_ll where{};
  where.sll_family = AF_PACKET;
  where.sll_protocol = htons(ETH_P_IP);
  where.sll_ifindex = static_cast<int>(if_nametoindex("stun0"));
  ASSERT_EQ(0, bind(capture, reinterpret_cast<sockaddr*>(&where), sizeof where));

  std::vector<std::string> run;
  for (uint32_t i = 0; i < 8; ++i) run.push_back(segment("10.88.0.2", "10.88.0.1", 1000 + 1200 * i, 1200, i));
  // Queued together, they are written together.
  for (const std::string& p : run) sink_(1, p);
  tun_.start();
  ASSERT_TRUE(waitCounters([](const servicepeer::TunSinkCounters& c) { return c.toDevice == 8; }));
  EXPECT_EQ(1u, tun_.counters().deviceWrites);

  // The stack saw large segments carrying every payload byte.
  size_t payload = 0;
  std::vector<char> packet(70000);
  for (int i = 0; i < 8 && payload < 8 * 1200; ++i) {
    pollfd ready{capture, POLLIN, 0};
    if (poll(&ready, 1, 2000) <= 0) break;
    const ssize_t n = recv(capture, packet.data(), packet.size(), 0);
    // Its own answers (resets) go out through the device as well: count what came in only.
    if (n >= 40 && memcmp(packet.data() + 12, "\x0a\x58\x00\x02", 4) == 0) payload += size_t(n) - 40;
  }
  EXPECT_EQ(8u * 1200, payload);
  close(capture);
}

TEST_F(TunSinkOffloads, LargeSegmentFromTheKernelIsSplitIntoPackets) {
  // Segments a client addresses to itself: the kernel forwards them back out of the device,
  // still joined, and the reader splits what it reads. Queued before the sink starts, they
  // go to the device as one write. The kernel may drop a forwarded segment now and then, so
  // a run that comes back is what is looked at.
  std::vector<std::string> run;
  for (uint32_t i = 0; i < 10; ++i) run.push_back(segment("10.88.0.2", "10.88.0.2", 5000 + 1300 * i, 1300, i));
  bool back = false;
  for (int attempt = 0; attempt < 5 && !back; ++attempt) {
    tun_.stop();
    for (const std::string& p : run) sink_(1, p);
    tun_.start();
    // Not logged in, the session refuses them: they count as dropped once read and split.
    back = waitCounters([&](const servicepeer::TunSinkCounters& c) { return c.fromDevice + c.dropped >= 10; });
  }
  ASSERT_TRUE(back);
  const servicepeer::TunSinkCounters after = tun_.counters();
  EXPECT_EQ(after.toDevice, 10 * after.deviceWrites) << "every run went as one write";
  EXPECT_EQ(10u, after.fromDevice + after.dropped);
  EXPECT_EQ(1u, after.deviceReads) << "the kernel handed over one joined segment";
}

}  // namespace
