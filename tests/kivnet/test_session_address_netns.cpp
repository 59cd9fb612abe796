// What a failed send means to a session whose socket keeps to an interface, against a scripted
// server across a link between two network namespaces of the test's own: the link down (the
// network is away) only loses the datagram, and the session goes on, its socket given up until
// the link is back; the computer's address on
// the link replaced (as a renewed lease does) makes the session open its socket again on the new
// address and tell the server from there, still connected; so does the system's word of the
// change.
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <ws2tcpip.h>

#include "kivnet/blocking_queue.h"
#include "kivnet/command_types.h"
#include "kivnet/resend_packet_session_mgr.h"
#include "kivnet/udp_client_session.h"
#include "scripted_server.h"
#include "session_test_support.h"

using namespace kiv::udpcomm;

namespace {

constexpr uint64_t kSessionId = 0x5566778899aabbccull;
constexpr char kServerAddress[] = "192.0.2.1";

bool shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::string addressOf(const kivtest::ClientPacket& packet) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &packet.from.sin_addr, text, sizeof text);
  return text;
}

// The client's namespace and the server's, joined by a link: the client's end c0 at 192.0.2.2/24
// with its default route through the server's end, 192.0.2.1. The test's thread enters either;
// back in the original one, and both gone, after.
class SessionOnALink : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kivtest::startWinsock(); }

  void SetUp() override {
    const std::string suffix = std::to_string(getpid());
    client_ = "hnac" + suffix;
    server_ = "hnas" + suffix;
    original_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (getuid() != 0 || original_ < 0 || !shell("ip netns add " + client_))
      GTEST_SKIP() << "no network namespaces of the test's own (needs root)";
    made_ = true;
    ASSERT_TRUE(shell("ip netns add " + server_));
    ASSERT_TRUE(shell("ip -n " + client_ + " link add c0 type veth peer name s0 netns " + server_));
    // A renewed lease adds the new address before the old one goes: the new one stays.
    ASSERT_TRUE(shell("ip netns exec " + client_ + " sysctl -qw net.ipv4.conf.c0.promote_secondaries=1"));
    ASSERT_TRUE(shell("ip -n " + server_ + " addr add 192.0.2.1/24 dev s0 && ip -n " + server_ + " link set s0 up"));
    ASSERT_TRUE(shell("ip -n " + client_ + " addr add 192.0.2.2/24 dev c0 && ip -n " + client_ + " link set c0 up"));
    ASSERT_TRUE(shell("ip -n " + client_ + " route add default via 192.0.2.1 dev c0"));
  }

  void TearDown() override {
    if (session_) {
      session_->destroy();
      ResendPacketSessionMgr::getInstance().UnRegistConnect(session_);
    }
    if (original_ >= 0) {
      EXPECT_EQ(0, setns(original_, CLONE_NEWNET));
      close(original_);
    }
    if (made_) {
      shell("ip netns del " + client_);
      shell("ip netns del " + server_);
    }
  }

  bool enter(const std::string& name) {
    const int ns = open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    const bool entered = ns >= 0 && setns(ns, CLONE_NEWNET) == 0;
    if (ns >= 0) close(ns);
    return entered;
  }
  bool inClient(const std::string& command) { return shell("ip -n " + client_ + " " + command); }
  // The client's end of the link, by its index; 0 when not found.
  uint32_t linkIndex() {
    FILE* listing = popen(("ip -n " + client_ + " -o link show c0").c_str(), "r");
    if (listing == nullptr) return 0;
    unsigned index = 0;
    if (std::fscanf(listing, "%u:", &index) != 1) index = 0;
    pclose(listing);
    return index;
  }

  // The server's socket in its namespace, the session's sockets in the client's, kept to c0.
  bool connect() {
    if (!enter(server_)) return false;
    server = std::make_unique<kivtest::ScriptedServer>(kServerAddress);
    if (!enter(client_)) return false;
    const uint32_t link = linkIndex();
    if (link == 0) return false;
    UdpSessionConfig config = kivtest::testSessionConfig(clock_);
    config.unicastInterface = [link] { return link; };
    session_ = std::make_shared<UdpClientSession>(server->publicKey(), kServerAddress, server->port(), config);
    ResendPacketSessionMgr::getInstance().Regist(session_);
    std::atomic<bool> started{false};
    std::thread starter([&] { started = session_->start(&queue_); });
    kivtest::ClientPacket init;
    const bool asked = server->receiveCommand(cmdtype::kSessionInit, init, 2000);
    initFrom = asked ? addressOf(init) : std::string();
    if (asked) server->answerInit(kSessionId, server->initSeqId(), server->clientPublicKey());
    starter.join();
    return asked && started;
  }
  // Takes what the session sent so far.
  void drain() {
    kivtest::ClientPacket earlier;
    while (server->receive(earlier, 300)) {
    }
  }
  bool sendData() { return session_->sendChannelData(std::string(200, 'd'), kTunnelChannel); }
  // The first address change the server hears comes from 192.0.2.3, and the session goes on
  // from there: its data leaves by the new socket.
  void expectToldFromTheNewAddress() {
    kivtest::ClientPacket change;
    ASSERT_TRUE(server->receiveCommand(cmdtype::kAddressChange, change, 5000))
        << "no address change from the session after its address went";
    EXPECT_EQ("192.0.2.3", addressOf(change));
    EXPECT_TRUE(session_->snapshot().connected());
    EXPECT_TRUE(sendData());
  }

  std::unique_ptr<kivtest::ScriptedServer> server;
  std::shared_ptr<UdpClientSession> session_;
  std::string initFrom;  // where the session's init came from

 private:
  std::string client_;
  std::string server_;
  int original_ = -1;
  bool made_ = false;
  kivtest::VirtualClock clock_;
  kiv::BlockingQueue<SessionNotify> queue_;
};

TEST_F(SessionOnALink, TheNetworkAwayLosesTheDatagramAndAGoneAddressReopensTheSocketOnTheNewOne) {
  ASSERT_TRUE(connect());
  ASSERT_TRUE(sendData());

  // The link down: the send fails (WSAENETUNREACH), the datagram is lost, the session goes on.
  ASSERT_TRUE(inClient("link set c0 down"));
  WSASetLastError(0);
  EXPECT_FALSE(sendData());
  EXPECT_EQ(WSAENETUNREACH, WSAGetLastError());
  EXPECT_TRUE(session_->snapshot().connected()) << "a send into a network that is away ended the session";
  ASSERT_TRUE(inClient("link set c0 up"));
  ASSERT_TRUE(inClient("route replace default via 192.0.2.1 dev c0"));
  // Nothing led to the server meanwhile, so the session kept no socket; back, it tells the
  // server from its address again.
  session_->followLocalAddress();
  kivtest::ClientPacket back;
  ASSERT_TRUE(server->receiveCommand(cmdtype::kAddressChange, back, 5000)) << "nothing from the session once back";
  EXPECT_EQ("192.0.2.2", addressOf(back));
  drain();

  // The address replaced on the same link: the send fails (the socket's address is gone), and
  // the session tells the server of its address from a socket on the new one.
  ASSERT_TRUE(inClient("addr add 192.0.2.3/24 dev c0"));
  ASSERT_TRUE(inClient("addr del 192.0.2.2/24 dev c0"));
  EXPECT_FALSE(sendData());
  expectToldFromTheNewAddress();
}

// The system's word of an address change: only a change that took the socket's address makes
// the session open another; the first address change the server hears is from the new address.
TEST_F(SessionOnALink, AnAddressNotificationReopensTheSocketOnlyWhenItsAddressWent) {
  ASSERT_TRUE(connect());
  ASSERT_TRUE(inClient("addr add 192.0.2.3/24 dev c0"));
  session_->followLocalAddress();  // 192.0.2.2 is still there
  ASSERT_TRUE(inClient("addr del 192.0.2.2/24 dev c0"));
  session_->followLocalAddress();
  expectToldFromTheNewAddress();
}

// One rule for the local address: where the kernel sends to the server from, not the adapter's
// first address (a link-local one listed before); with no address on the link no socket at
// all, so nothing leaves with another interface's address (one on lo stands in for the tunnel's,
// which a socket bound to none would send from once c0 has none); and bound again as soon as
// an address and a route are back.
TEST_F(SessionOnALink, TheKernelsSourceWinsAndNothingLeavesWithoutAnAddressOfTheLink) {
  ASSERT_TRUE(inClient("addr flush dev c0"));
  ASSERT_TRUE(inClient("addr add 169.254.7.7/16 dev c0"));
  ASSERT_TRUE(inClient("addr add 192.0.2.2/24 dev c0"));
  ASSERT_TRUE(inClient("route replace default via 192.0.2.1 dev c0"));
  ASSERT_TRUE(inClient("addr add 10.128.225.118/32 dev lo") && inClient("link set lo up"));
  ASSERT_TRUE(connect());
  EXPECT_EQ("192.0.2.2", initFrom);
  drain();  // what the session sent before
  kivtest::ClientPacket stray;

  ASSERT_TRUE(inClient("addr flush dev c0"));
  session_->followLocalAddress();
  EXPECT_FALSE(sendData());
  session_->followLocalAddress();  // a second look changes nothing
  EXPECT_FALSE(server->receive(stray, 600)) << "a datagram left from " << addressOf(stray);
  EXPECT_TRUE(session_->snapshot().connected()) << "a network without an address ended the session";

  ASSERT_TRUE(inClient("addr add 192.0.2.3/24 dev c0"));
  session_->followLocalAddress();
  expectToldFromTheNewAddress();
}

}  // namespace
