// The peer's socket offloads: a batch's runs of equal-sized datagrams to one address leave
// as segmented sends and arrive as the same datagrams; datagrams that arrive joined are
// handed out one by one with their own sizes; mixed batches keep their order.
#include "udp_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using servicepeer::UdpSocket;

namespace {

std::vector<std::string> datagramsOf(const std::vector<size_t>& sizes) {
  std::vector<std::string> out;
  for (size_t i = 0; i < sizes.size(); ++i) {
    std::string d(sizes[i], '\0');
    for (size_t j = 0; j < d.size(); ++j) d[j] = char(i * 13 + j);
    out.push_back(d);
  }
  return out;
}

sockaddr_in loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// Every datagram the socket hands out until `count` came (or none is left waiting).
std::vector<std::string> receiveAll(UdpSocket& socket, size_t count, const sockaddr_in& sender) {
  std::vector<std::string> out;
  std::string bytes;
  sockaddr_in from{};
  while (out.size() < count && socket.wait(5000)) {
    while (out.size() < count && socket.receive(bytes, from)) {
      EXPECT_TRUE(servicepeer::sameAddress(from, sender));
      out.push_back(bytes);
    }
  }
  return out;
}

TEST(PeerSocketOffloads, RunsLeaveSegmentedAndArriveJoinedThenSplit) {
  UdpSocket a, b;
  a.open("127.0.0.1", 0);
  b.open("127.0.0.1", 0);
  const sockaddr_in toB = loopback(b.port());
  const sockaddr_in toA = loopback(a.port());
  std::vector<size_t> sizes(40, 1300);
  sizes.push_back(200);                                   // closes the run
  for (size_t s : {90, 1500, 1500, 64}) sizes.push_back(s);  // a short run among singles
  sizes.insert(sizes.end(), 70, 900);                     // more than one segmented send takes
  const std::vector<std::string> sent = datagramsOf(sizes);
  std::vector<UdpSocket::OutDatagram> batch;
  for (const std::string& d : sent) batch.push_back({&d, &toB});
  size_t refused = 0;
  a.sendBatch(batch.data(), batch.size(), [&](size_t) { ++refused; });
  EXPECT_EQ(0u, refused);
  EXPECT_GE(a.segmentedSends(), 3u);
  EXPECT_EQ(sent, receiveAll(b, sent.size(), toA));
  EXPECT_GE(b.joinedReceives(), 1u) << "the kernel joined the runs for the receiver";
}

TEST(PeerSocketOffloads, BatchToSeveralAddressesKeepsEachOrder) {
  UdpSocket a, b, c;
  a.open("127.0.0.1", 0);
  b.open("127.0.0.1", 0);
  c.open("127.0.0.1", 0);
  const sockaddr_in toA = loopback(a.port()), toB = loopback(b.port()), toC = loopback(c.port());
  const std::vector<std::string> sent = datagramsOf(std::vector<size_t>(24, 1000));
  std::vector<UdpSocket::OutDatagram> batch;
  std::vector<std::string> forB, forC;
  // Alternating pairs: runs of two to each address in turn.
  for (size_t i = 0; i < sent.size(); ++i) {
    const bool toFirst = (i / 2) % 2 == 0;
    batch.push_back({&sent[i], toFirst ? &toB : &toC});
    (toFirst ? forB : forC).push_back(sent[i]);
  }
  a.sendBatch(batch.data(), batch.size(), [](size_t i) { ADD_FAILURE() << "refused " << i; });
  EXPECT_EQ(forB, receiveAll(b, forB.size(), toA));
  EXPECT_EQ(forC, receiveAll(c, forC.size(), toA));
}

TEST(PeerSocketOffloads, PlainSenderStillArrivesOneByOne) {
  UdpSocket b;
  b.open("127.0.0.1", 0);
  const int plain = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(plain, 0);
  sockaddr_in self = loopback(0);
  ASSERT_EQ(0, bind(plain, reinterpret_cast<sockaddr*>(&self), sizeof self));
  socklen_t length = sizeof self;
  getsockname(plain, reinterpret_cast<sockaddr*>(&self), &length);
  const std::vector<std::string> sent = datagramsOf({10, 1400, 1400, 5});
  const sockaddr_in toB = loopback(b.port());
  for (const std::string& d : sent)
    ASSERT_EQ(ssize_t(d.size()), sendto(plain, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&toB), sizeof toB));
  EXPECT_EQ(sent, receiveAll(b, sent.size(), self));
  close(plain);
}

}  // namespace
