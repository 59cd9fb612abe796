// Candidate server lists: entries, comparison and the runtime-seeded shuffle.
#include <gtest/gtest.h>

#include <thread>

#include "kivnet/server_list.h"

namespace {

struct HostPortCase {
  const char* entry;
  bool usable;
  const char* host;
  int port;
};

TEST(ServerList, ParseHostPortReadsEntriesAndRefusesOtherSchemes) {
  const HostPortCase cases[] = {
      {"udp://1.2.3.4:8443", true, "1.2.3.4", 8443},
      {"1.2.3.4:53", true, "1.2.3.4", 53},
      {"udp://1.2.3.4", true, "1.2.3.4", 443},  // keeps the default passed in
      {"host", true, "host", 443},
      {"host:abc", true, "host", 0},
      {"host:70000", true, "host", 0},  // no UDP port has this number
      // A TCP server cannot be reached over a UDP session: trying it would
      // only cost two start time-outs per round.
      {"tcp://1.2.3.4:80", false, "", -1},
      {"http://host:80", false, "", -1},
      {":443", false, "", -1},
      {"", false, "", -1},
  };
  for (const HostPortCase& c : cases) {
    std::string host;
    int port = 443;
    bool usable = kiv::parseHostPort(c.entry, host, port);
    EXPECT_EQ(usable, c.usable) << c.entry;
    if (!c.usable) continue;
    EXPECT_EQ(host, c.host) << c.entry;
    EXPECT_EQ(port, c.port) << c.entry;
  }
}

TEST(ServerList, SameServerListIgnoresOrderAndTheUdpPrefix) {
  using L = std::vector<std::string>;
  EXPECT_TRUE(kiv::sameServerList(L{}, L{}));
  EXPECT_TRUE(kiv::sameServerList(L{"udp://a:1", "b:2"}, L{"b:2", "a:1"}));
  EXPECT_FALSE(kiv::sameServerList(L{"a:1"}, L{"a:1", "b:2"}));
  EXPECT_FALSE(kiv::sameServerList(L{"a:1"}, L{"a:2"}));
  EXPECT_EQ(kiv::joinNonEmpty(L{"", "a", "", "b"}), "a,b");
}

TEST(ServerList, ShuffleFollowsTheRuntimeGeneratorOfAFreshThread) {
  std::vector<std::string> five{"a", "b", "c", "d", "e"}, one{"only"}, none;
  // Each thread's generator starts at 1: rand() gives 41, 18467, 6334,
  // 26500, 19169, so the exchanges are (0,1) (1,2) (2,4) (3,0) (4,4).
  std::thread([&] {
    kiv::shuffleServerList(five);
    kiv::shuffleServerList(one);
    kiv::shuffleServerList(none);
  }).join();
  EXPECT_EQ(five, (std::vector<std::string>{"d", "c", "e", "b", "a"}));
  EXPECT_EQ(one, std::vector<std::string>{"only"});
  EXPECT_TRUE(none.empty());
}

}  // namespace
