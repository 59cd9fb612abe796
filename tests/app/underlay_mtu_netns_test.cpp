// The tunnel over a link narrower than its datagrams (an LTE link, a tunnel underneath, a path
// MTU learned from ICMP): bulk traffic that does not compress, both ways, arrives whole, and
// the tunnel's session stays the one it was.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kivnet/udp_access_client.h"
#include "app_session_fixture.h"
#include "thread_state.h"

namespace {

using apptest::run;

class UnderlayMtuTest : public AppSessionTest, public ::testing::WithParamInterface<int> {
 protected:
  // Waits until something listens on the TCP port in the service namespace.
  bool listening(int port) {
    return pollUntil([&] {
      return run(ns_.inService("ss -ltnH sport = :" + std::to_string(port))).find("LISTEN") != std::string::npos;
    });
  }

  // The sha256 of each file: one line when they are equal.
  std::string distinctSums(const std::string& a, const std::string& b) {
    return run("sha256sum " + a + " " + b + " | cut -d' ' -f1 | uniq | wc -l");
  }
};

TEST_P(UnderlayMtuTest, BulkTrafficBothWaysArrivesWholeAndTheSessionStaysUp) {
  const std::string mtu = std::to_string(GetParam());
  ASSERT_EQ(run("ip link set c0 mtu " + mtu), "");
  ASSERT_EQ(run(ns_.inService("ip link set s0 mtu " + mtu)), "");
  signIn("ada@brimsel.test", "Correct-Horse-7");
  std::string why;
  ASSERT_TRUE(client_->connect(client_->chosenClusterServers(), 20000, &why)) << why;
  const auto session = UdpAccessClient::getInstance()->session();
  ASSERT_NE(session, nullptr);

  // 16 MiB of random bytes each way: the tunnel's datagrams are full-sized, larger than the link.
  const std::string scratch = ns_.scratch();
  ASSERT_EQ(run("head -c 16777216 /dev/urandom > " + scratch + "/up.bin"), "");
  ASSERT_EQ(run("head -c 16777216 /dev/urandom > " + scratch + "/down.bin"), "");

  FILE* upload =
      popen(ns_.inService("timeout 90 nc -l 203.0.113.5 5201 > " + scratch + "/up.arrived 2>&1").c_str(), "r");
  ASSERT_NE(upload, nullptr);
  ASSERT_TRUE(listening(5201));
  int code = 1;
  std::string output = run("nc -N -w 30 203.0.113.5 5201 < " + scratch + "/up.bin", &code);
  pclose(upload);
  EXPECT_EQ(code, 0) << output;
  EXPECT_EQ(distinctSums(scratch + "/up.bin", scratch + "/up.arrived"), "1\n")
      << "the upload arrived unchanged: " << run("ls -l " + scratch);

  FILE* download =
      popen(ns_.inService("timeout 90 nc -N -l 203.0.113.5 5202 < " + scratch + "/down.bin 2>&1").c_str(), "r");
  ASSERT_NE(download, nullptr);
  ASSERT_TRUE(listening(5202));
  output = run("nc -d -w 30 203.0.113.5 5202 > " + scratch + "/down.arrived", &code);
  pclose(download);
  EXPECT_EQ(code, 0) << output;
  EXPECT_EQ(distinctSums(scratch + "/down.bin", scratch + "/down.arrived"), "1\n")
      << "the download arrived unchanged: " << run("ls -l " + scratch);

  EXPECT_TRUE(UdpAccessClient::getInstance()->loggedIn());
  EXPECT_EQ(UdpAccessClient::getInstance()->session(), session) << "the session ended and another was opened";
  client_->disconnect();
}

INSTANTIATE_TEST_SUITE_P(LinkMtu, UnderlayMtuTest, ::testing::Values(1400, 1280));

}  // namespace
