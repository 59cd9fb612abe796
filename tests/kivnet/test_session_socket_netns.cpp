// A session socket's sends where the path or a firewall refuses datagrams, in a network
// namespace of the test's own: a loopback whose MTU is below a segment plus its headers (the
// system then refuses a segmented send of them), and an output rule that drops one datagram
// of a batch.
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "session_socket_fixture.h"

using kivtest::datagramsOf;
using kivtest::join;
using kivtest::repeat;

namespace {

constexpr int kPathMtu = 1400;
// Linux's SO_NO_CHECK (no UDP checksums), which the socket face passes through; it makes the
// kernel refuse every segmented send.
constexpr int kLinuxNoChecksums = 11;

// Runs a shell command in the calling thread's namespace; false when it failed.
bool shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// The test's thread in a fresh network namespace, with its loopback up at kPathMtu: the
// sockets and the reader thread the fixture makes live there. Back to the original one after.
class SessionSocketOnANarrowPath : public kivtest::SessionSocketOffloads {
 protected:
  void SetUp() override {
    original_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (original_ < 0 || unshare(CLONE_NEWNET) != 0) GTEST_SKIP() << "no network namespace of its own (needs root)";
    entered_ = true;
    ASSERT_TRUE(shell("ip link set lo mtu " + std::to_string(kPathMtu) + " up"));
    SessionSocketOffloads::SetUp();
  }

  void TearDown() override {
    SessionSocketOffloads::TearDown();
    if (entered_) {
      EXPECT_EQ(0, setns(original_, CLONE_NEWNET));
    }
    if (original_ >= 0) close(original_);
  }

  int original_ = -1;
  bool entered_ = false;
};

TEST_F(SessionSocketOnANarrowPath, SegmentsLargerThanThePathGoOneByOneAndArriveWhole) {
  const std::vector<std::vector<size_t>> cases = {
      repeat(1418, 60),                   // a tunnel's full-sized datagrams: 1,446 bytes with headers
      join(repeat(1418, 10), {900}),      // a shorter one closes the run
      repeat(1300, 40),                   // a size the path takes still goes segmented
      join(repeat(1418, 3), repeat(1300, 5)),
  };
  std::vector<std::string> all;
  for (const auto& sizes : cases) {
    const std::vector<std::string> sent = datagramsOf(sizes);
    ASSERT_EQ(sent.size(), send(sent)) << "error " << WSAGetLastError();
    all.insert(all.end(), sent.begin(), sent.end());
    EXPECT_EQ("", kivtest::firstDifference(all, session_->waitFor(all.size())));
  }
}

TEST_F(SessionSocketOnANarrowPath, ABatchStopsAtTheFirstDatagramTheFirewallRefusesAndReportsIt) {
  // The output rule drops every datagram to the receiver whose payload starts with "DROP".
  ASSERT_TRUE(shell("nft add table ip t && nft add chain ip t out '{ type filter hook output priority 0; }' && "
                    "nft add rule ip t out udp dport " + std::to_string(ntohs(to_.sin_port)) +
                    " @th,64,32 0x44524f50 drop"));
  struct Case {
    const char* what;
    size_t size;
    bool noChecksums;
  } cases[] = {
      // Too large for the path: the system refuses the segmented send, and the datagrams go
      // one by one.
      {"segments larger than the path", 1418, false},
      {"segmented sends refused", 1000, true},
  };
  std::vector<std::string> arrived;
  for (const Case& c : cases) {
    const int noChecksums = c.noChecksums ? 1 : 0;
    ASSERT_EQ(0, setsockopt(sender_->socket(), SOL_SOCKET, kLinuxNoChecksums,
                            reinterpret_cast<const char*>(&noChecksums), sizeof noChecksums));
    std::vector<std::string> batch = datagramsOf(repeat(c.size, 12));
    batch[5].replace(0, 4, "DROP");
    WSASetLastError(0);
    EXPECT_EQ(5u, send(batch)) << c.what;
    EXPECT_EQ(WSAEACCES, WSAGetLastError()) << c.what;
    // What went out arrives; nothing after the refused one went out: the next datagram sent
    // follows the first five.
    const std::vector<std::string> last = datagramsOf({300});
    ASSERT_EQ(1u, send(last));
    arrived.insert(arrived.end(), batch.begin(), batch.begin() + 5);
    arrived.push_back(last[0]);
    EXPECT_EQ("", kivtest::firstDifference(arrived, session_->waitFor(arrived.size()))) << c.what;
  }
}

}  // namespace
