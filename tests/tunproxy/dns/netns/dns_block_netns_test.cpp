// The DNS block on a real nftables: its rules, what it lets through, and that it dies with
// the process that holds it. nft, dig, a resolver in another namespace and the tunnel
// adapter itself are the independent witnesses.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include <platform/own_traffic.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "dns_netns.h"
#include "tunproxy/dns_block.h"
#include "tunproxy/subnet_permits.h"
#include "wfp_faults.h"

extern char** environ;

namespace {

using dns_scene::must;
using dns_scene::run;
using ::testing::HasSubstr;

constexpr char SUBLAYER_TABLE[] = "harlune_sublayer_2f660d7e6a3711e6a181001e8c6e04a2";
constexpr char SUBLAYER_CHAIN[] = "sl_2f660d7e6a3711e6a181001e8c6e04a2";
// The scene's tunnel adapter's address, 10.128.225.118 (dns_netns.cpp).
constexpr uint32_t TUNNEL_ADDRESS = 0x0A80E176;

std::vector<std::string> session_tables(pid_t pid) {
  const std::string listing = run("nft list tables");
  std::vector<std::string> tables;
  const std::regex pattern("table inet (harlune_wfp_" + std::to_string(pid) + "_\\d+)");
  for (auto it = std::sregex_iterator(listing.begin(), listing.end(), pattern); it != std::sregex_iterator(); ++it) {
    tables.push_back((*it)[1]);
  }
  return tables;
}

struct Rule {
  std::string text;
  uint64_t handle;
};

std::vector<Rule> block_rules(const std::string& table) {
  const std::string listing = run("nft -a list chain inet " + table + " " + SUBLAYER_CHAIN);
  std::vector<Rule> rules;
  const std::regex pattern("\\n\\s*([^\\n]* comment [^\\n]*) # handle (\\d+)");
  for (auto it = std::sregex_iterator(listing.begin(), listing.end(), pattern); it != std::sregex_iterator(); ++it) {
    rules.push_back({(*it)[1], std::stoull((*it)[2])});
  }
  return rules;
}

// Sends one datagram to the resolver from a socket of the kind given.
bool send_query(SOCKET s) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(53);
  inet_pton(AF_INET, "192.0.2.1", &to.sin_addr);
  const char query[] = "\x12\x34\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00\x07example\x04test\x00\x00\x01\x00\x01";
  return sendto(s, query, sizeof(query) - 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)) > 0;
}

class DnsBlockNetnsTest : public dns_scene::DnsScene {
 protected:
  void TearDown() override {
    wfp_uninit();
    DnsScene::TearDown();
  }
};

TEST_F(DnsBlockNetnsTest, TheBlockStandsInWeightOrder) {
  ASSERT_TRUE(wfp_init());
  ASSERT_TRUE(wfp_block_dns(tun_index_, TUNNEL_ADDRESS)) << log_text();

  // The filters in the order they were added, with their ids. This scene's only address is the
  // tunnel adapter's: no local subnet is permitted.
  const std::string log = log_text();
  const char* names[] = {"Block the tunnel's address outside the tunnel", "Permit Tunproxy IPv4 DNS", "Permit Tunproxy IPv6 DNS", "Block IPv4 DNS", "Block IPv6 DNS",
                         "Permit IPv4 DNS queries from TAP", "Permit IPv6 DNS queries from TAP", "Permit IPv6 loopback",
                         "Permit IPv6 link-local", "Permit IPv6 link-local multicast", "Block IPv6",
                         "Permit IPv4 through TAP", "Permit Tunproxy IPv4", "Permit IPv4 loopback", "Permit IPv4 DHCP",
                         "Permit IPv4 10.0.0.0/8", "Permit IPv4 172.16.0.0/12", "Permit IPv4 192.168.0.0/16",
                         "Permit IPv4 100.64.0.0/10", "Permit IPv4 link-local", "Permit IPv4 multicast",
                         "Permit IPv4 broadcast", "Block IPv4 outside the tunnel"};
  std::vector<uint64_t> ids;
  for (const char* name : names) {
    std::smatch m;
    ASSERT_TRUE(std::regex_search(log, m, std::regex("Filter \\(" + std::regex_replace(name, std::regex("[()]"), "\\$&") +
                                                     "\\) added with ID=(\\d+)")))
        << name << "\n" << log;
    ids.push_back(std::stoull(m[1]));
  }
  EXPECT_THAT(log, HasSubstr("Opening WFP engine"));
  EXPECT_THAT(log, HasSubstr("Added a persistent sublayer with pre-defined UUID"));
  EXPECT_THAT(log, HasSubstr("Blocking DNS using WFP"));
  NET_LUID luid;
  ASSERT_EQ(ConvertInterfaceIndexToLuid(tun_index_, &luid), 0u);
  EXPECT_THAT(log, HasSubstr("Tap Luid: " + std::to_string(static_cast<int64_t>(luid.Value)) + " tid:"));

  EXPECT_EQ(log.find("Permit IPv4 local subnet"), std::string::npos) << log;

  // In the ruleset: the block of the tunnel's address outside the tunnel above all, then this
  // program's DNS permits, the tunnel's, the DNS blocks, then the permits
  // of IPv6 to this computer and its link, those of IPv4 (DHCP first, with two conditions),
  // and the IPv6 and IPv4 blocks below them all.
  const std::vector<std::string> tables = session_tables(getpid());
  ASSERT_EQ(tables.size(), 1u) << run("nft list ruleset");
  const std::vector<Rule> rules = block_rules(tables[0]);
  ASSERT_EQ(rules.size(), std::size(names)) << run("nft -a list ruleset");
  char mark[32];
  snprintf(mark, sizeof(mark), "meta mark 0x%08x", platform::kOwnTrafficMark);
  // nft leaves out the family where the address says it.
  const struct {
    uint64_t id;
    const char* family;
    std::string text;
  } order[] = {
      {ids[0], "", "ip saddr 10.128.225.118 oif != \"tunA\" goto blocked"},
      {ids[1], "ipv4", std::string("th dport 53 ") + mark + " accept"},
      {ids[2], "ipv6", std::string("th dport 53 ") + mark + " accept"},
      {ids[5], "ipv4", "th dport 53 oif \"tunA\" accept"},
      {ids[6], "ipv6", "th dport 53 oif \"tunA\" accept"},
      {ids[3], "ipv4", "th dport 53 goto blocked"},
      {ids[4], "ipv6", "th dport 53 goto blocked"},
      {ids[14], "ipv4", "udp sport 68 udp dport 67 accept"},
      {ids[7], "ipv6", "oiftype loopback accept"},
      {ids[8], "", "ip6 daddr fe80::/10 accept"},
      {ids[9], "", "ip6 daddr ff02::/16 accept"},
      {ids[11], "ipv4", "oif \"tunA\" accept"},
      {ids[12], "ipv4", std::string(mark) + " accept"},
      {ids[13], "ipv4", "oiftype loopback accept"},
      {ids[15], "", "ip daddr 10.0.0.0/8 accept"},
      {ids[16], "", "ip daddr 172.16.0.0/12 accept"},
      {ids[17], "", "ip daddr 192.168.0.0/16 accept"},
      {ids[18], "", "ip daddr 100.64.0.0/10 accept"},
      {ids[19], "", "ip daddr 169.254.0.0/16 accept"},
      {ids[20], "", "ip daddr 224.0.0.0/4 accept"},
      {ids[21], "", "ip daddr 255.255.255.255 accept"},
      {ids[10], "ipv6", "ipv6 goto blocked"},
      {ids[22], "ipv4", "ipv4 goto blocked"},
  };
  ASSERT_EQ(std::size(order), std::size(names));
  for (size_t i = 0; i < std::size(order); ++i) {
    EXPECT_EQ(rules[i].handle, order[i].id) << i;
    if (*order[i].family) {
      EXPECT_THAT(rules[i].text, HasSubstr(std::string("meta nfproto ") + order[i].family)) << i;
    }
    EXPECT_THAT(rules[i].text, HasSubstr(order[i].text)) << i;
  }
  EXPECT_THAT(run("nft list table inet " + std::string(SUBLAYER_TABLE)), HasSubstr("comment \"256 0 Tunproxy|Tunproxy\""));

  // Closing the session takes the filters; the sublayer stays and is found next time.
  EXPECT_TRUE(wfp_uninit());
  EXPECT_TRUE(session_tables(getpid()).empty());
  EXPECT_EQ(wfp_engine_handle(), nullptr);
  EXPECT_THAT(run("nft list tables"), HasSubstr(SUBLAYER_TABLE));
  ASSERT_TRUE(wfp_block_dns(tun_index_, TUNNEL_ADDRESS));
  EXPECT_THAT(log_text(), HasSubstr("Retrieved existing sublayer"));
  EXPECT_EQ(block_rules(session_tables(getpid()).at(0)).size(), std::size(names));
  // Blocking again closes the session it replaces rather than losing it.
  ASSERT_TRUE(wfp_block_dns(tun_index_, TUNNEL_ADDRESS));
  EXPECT_EQ(session_tables(getpid()).size(), 1u) << run("nft list tables");
}

TEST_F(DnsBlockNetnsTest, AnUnknownAdapterGetsNoFilters) {
  ASSERT_TRUE(wfp_init());
  EXPECT_FALSE(wfp_block_dns(0xFFFFFFFF, TUNNEL_ADDRESS));
  EXPECT_THAT(log_text(), HasSubstr("Can't convert interface index to LUID"));
  EXPECT_FALSE(wfp_block_dns(tun_index_, 0));
  EXPECT_THAT(log_text(), HasSubstr("the tunnel adapter has no address"));
  EXPECT_EQ(log_text().find("added with ID"), std::string::npos);
  EXPECT_TRUE(session_tables(getpid()).empty());
  EXPECT_EQ(wfp_engine_handle(), nullptr);
}

// IPv6 or IPv4 that cannot be held back makes no block at all: the caller refuses the
// connection, and nothing of the session stays behind.
TEST_F(DnsBlockNetnsTest, ABlockThatCannotBeMadeLeavesNoBlock) {
  ASSERT_TRUE(wfp_init());
  const struct {
    GUID field;
    const char* added;    // the last filter made before the failure
    const char* missing;  // the block that never came
  } cases[] = {
      {FWPM_CONDITION_IP_LOCAL_ADDRESS, "Blocking DNS using WFP", "Filter (Permit Tunproxy IPv4 DNS) added"},
      {FWPM_CONDITION_IP_REMOTE_ADDRESS, "Filter (Permit IPv6 loopback) added", "Filter (Block IPv6) added"},
      {FWPM_CONDITION_IP_PROTOCOL, "Filter (Permit IPv4 loopback) added", "Filter (Block IPv4 outside the tunnel) added"},
  };
  for (const auto& c : cases) {
    const size_t from = log_text().size();
    wfpfaults::refuseFilterField(c.field, true);
    const bool blocked = wfp_block_dns(tun_index_, TUNNEL_ADDRESS);
    wfpfaults::refuseFilterField(c.field, false);
    EXPECT_FALSE(blocked) << c.missing;
    const std::string log = log_text().substr(from);
    EXPECT_THAT(log, HasSubstr("Can't add WFP filter"));
    EXPECT_THAT(log, HasSubstr(c.added));
    EXPECT_EQ(log.find(c.missing), std::string::npos) << log;
    EXPECT_TRUE(session_tables(getpid()).empty()) << run("nft list ruleset");
    EXPECT_EQ(wfp_engine_handle(), nullptr);
  }
}

TEST_F(DnsBlockNetnsTest, DnsOutsideTheTunnelIsBlockedForOtherProgramsOnly) {
  if (!have_dig()) GTEST_SKIP() << "dig (bind9-dnsutils) is missing";
  ASSERT_NO_FATAL_FAILURE(resolver_.start());
  dig("192.0.2.1");
  ASSERT_EQ(resolver_.received(2000), 1) << "the resolver cannot be reached even without the block";

  ASSERT_TRUE(wfp_init());
  ASSERT_TRUE(wfp_block_dns(tun_index_, TUNNEL_ADDRESS));
  dig("192.0.2.1");
  EXPECT_EQ(resolver_.received(1500), 0) << "another program's query left outside the tunnel";

  // Through the tunnel it passes.
  dig("203.0.113.53");
  EXPECT_TRUE(tunnel_saw_dns(2000));

  // This program's own sockets carry its mark and pass.
  SOCKET own = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  ASSERT_NE(own, INVALID_SOCKET);
  EXPECT_TRUE(send_query(own));
  EXPECT_EQ(resolver_.received(2000), 1);
  closesocket(own);

  // The block goes with the session.
  ASSERT_TRUE(wfp_uninit());
  dig("192.0.2.1");
  EXPECT_EQ(resolver_.received(2000), 1);
}

// How many datagrams to the address left by the link to the outside (r0), as this namespace's
// own postrouting hook counts them, after the rules that block are passed.
class OutsideCount {
 public:
  OutsideCount() {
    must("nft add table ip witness && nft add chain ip witness post '{ type filter hook postrouting priority 100; }'");
  }
  ~OutsideCount() { run("nft delete table ip witness"); }
  // From the source port given, or one the system picks (0).
  int sent_by_another_program(const std::string& address, int port, int source_port = 0) {
    run("nft flush chain ip witness post && nft add rule ip witness post oifname r0 ip daddr " + address +
        " udp dport " + std::to_string(port) + " counter");
    run("python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind((\"\", " +
        std::to_string(source_port) + ")); s.sendto(b\"x\", (\"" + address + "\", " + std::to_string(port) + "))'");
    std::smatch m;
    const std::string listing = run("nft list chain ip witness post");
    return std::regex_search(listing, m, std::regex("packets (\\d+)")) ? std::stoi(m[1]) : -1;
  }
};

// While the block stands, IPv4 to the internet leaves by no link but the tunnel's, whatever the
// routes say, while the local networks, DHCP and this program's own datagrams pass. The
// subnets of the computer's addresses are followed as they change.
TEST_F(DnsBlockNetnsTest, Ipv4ToTheInternetLeavesOnlyThroughTheTunnel) {
  ASSERT_NO_FATAL_FAILURE(resolver_.start());  // r0, 192.0.2.2/24, with 192.0.2.1 beyond it
  ASSERT_NO_FATAL_FAILURE(must("ip route add 198.51.100.0/24 via 192.0.2.1 dev r0 && "
                               "ip route add 10.50.0.0/16 via 192.0.2.1 dev r0"));
  OutsideCount outside;
  struct Case {
    const char* address;
    int port, source_port;
    bool leaves;
    const char* what;
  } cases[] = {
      {"198.51.100.11", 9, 0, false, "the internet through the link's gateway"},
      {"192.0.2.1", 9, 0, true, "the subnet of an address held, though a documentation range"},
      {"10.50.0.1", 9, 0, true, "a private network through the gateway"},
      {"198.51.100.67", 67, 68, true, "a DHCP server beyond a relay"},
      {"198.51.100.67", 67, 0, false, "port 67 from another port than a DHCP client's"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(outside.sent_by_another_program(c.address, c.port, c.source_port), 1) << c.what;
  }

  ASSERT_TRUE(wfp_init());
  ASSERT_TRUE(wfp_block_dns(tun_index_, TUNNEL_ADDRESS)) << log_text();
  EXPECT_THAT(log_text(), HasSubstr("Filter (Permit IPv4 local subnet 192.0.2.0/24) added"));
  for (const Case& c : cases) {
    EXPECT_EQ(outside.sent_by_another_program(c.address, c.port, c.source_port), c.leaves ? 1 : 0) << c.what;
  }

  // This program's own sockets carry its mark and pass.
  SOCKET own = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  ASSERT_NE(own, INVALID_SOCKET);
  run("nft flush chain ip witness post && nft add rule ip witness post oifname r0 ip daddr 198.51.100.11 counter");
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(9);
  inet_pton(AF_INET, "198.51.100.11", &to.sin_addr);
  EXPECT_EQ(sendto(own, "x", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)), 1);
  EXPECT_THAT(run("nft list chain ip witness post"), HasSubstr("packets 1 "));
  closesocket(own);

  // An address on a new network opens that network, and only while it is held.
  ASSERT_NO_FATAL_FAILURE(must("ip addr add 198.51.100.2/24 dev r0"));
  const auto opened = [&] { return outside.sent_by_another_program("198.51.100.11", 9) == 1; };
  bool open = false;
  for (int i = 0; i < 40 && !(open = opened()); ++i) usleep(50000);
  EXPECT_TRUE(open) << log_text();
  ASSERT_NO_FATAL_FAILURE(must("ip addr del 198.51.100.2/24 dev r0"));
  for (int i = 0; i < 40 && (open = opened()); ++i) usleep(50000);
  EXPECT_FALSE(open) << log_text();
  EXPECT_THAT(log_text(), HasSubstr("Filter (Permit IPv4 local subnet 198.51.100.0/24) removed"));

  // The block goes with the session.
  ASSERT_TRUE(wfp_uninit());
  EXPECT_EQ(outside.sent_by_another_program("198.51.100.11", 9), 1);
}

// A socket whose source is the tunnel's address keeps it when the route changes, and the kernel
// lets such a packet out by another link: while the block stands none leaves but through the
// tunnel, from this program's sockets or another's, to the internet, a private network, the
// link's own subnet or a DHCP server.
TEST_F(DnsBlockNetnsTest, TheTunnelsAddressLeavesByNoOtherLink) {
  ASSERT_NO_FATAL_FAILURE(resolver_.start());  // r0, 192.0.2.2/24, with 192.0.2.1 beyond it
  ASSERT_NO_FATAL_FAILURE(must("ip route add 198.51.100.0/24 via 192.0.2.1 dev r0 && "
                               "ip route add 10.50.0.0/16 via 192.0.2.1 dev r0"));
  must("nft add table ip witness && nft add chain ip witness post '{ type filter hook postrouting priority 100; }'");
  // Datagrams from the tunnel's address to `address` that left by `link`, sent by this
  // program (marked) or by another. This program's send that fails counts in `failed`: a
  // session takes a failed send as the cue to look for its address again.
  int failed = 0;
  const auto left = [&failed](bool own, const std::string& address, int port, int source_port, const char* link) {
    run(std::string("nft flush chain ip witness post && nft add rule ip witness post oifname ") + link +
        " ip saddr 10.128.225.118 ip daddr " + address + " udp dport " + std::to_string(port) + " counter");
    if (own) {
      SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
      if (s == INVALID_SOCKET) return -1;
      sockaddr_in from{}, to{};
      from.sin_family = to.sin_family = AF_INET;
      from.sin_addr.s_addr = htonl(TUNNEL_ADDRESS);
      from.sin_port = htons(static_cast<u_short>(source_port));
      to.sin_port = htons(static_cast<u_short>(port));
      inet_pton(AF_INET, address.c_str(), &to.sin_addr);
      if (bind(s, reinterpret_cast<sockaddr*>(&from), sizeof(from)) != 0) return closesocket(s), -1;
      if (sendto(s, "x", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 1) ++failed;
      closesocket(s);
    } else {
      run("python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); "
          "s.bind((\"10.128.225.118\", " + std::to_string(source_port) + ")); s.sendto(b\"x\", (\"" + address + "\", " +
          std::to_string(port) + "))'");
    }
    std::smatch m;
    const std::string listing = run("nft list chain ip witness post");
    return std::regex_search(listing, m, std::regex("packets (\\d+)")) ? std::stoi(m[1]) : -1;
  };
  const struct {
    const char* address;
    int port, source_port;
    const char* link;
    bool leaves;  // while the block stands
    const char* what;
  } cases[] = {
      {"198.51.100.11", 9, 0, "r0", false, "the internet through the link's gateway"},
      {"10.50.0.1", 9, 0, "r0", false, "a private network the local permits pass"},
      {"192.0.2.1", 9, 0, "r0", false, "the link's own subnet"},
      {"198.51.100.67", 67, 68, "r0", false, "a DHCP server"},
      {"203.0.113.5", 9, 0, "tunA", true, "the tunnel"},
  };
  for (bool own : {false, true}) {
    for (const auto& c : cases) {
      ASSERT_EQ(left(own, c.address, c.port, c.source_port, c.link), 1) << c.what << (own ? ", own" : "");
    }
  }

  ASSERT_EQ(failed, 0);

  ASSERT_TRUE(wfp_init());
  ASSERT_TRUE(wfp_block_dns(tun_index_, TUNNEL_ADDRESS)) << log_text();
  for (bool own : {false, true}) {
    for (const auto& c : cases) {
      EXPECT_EQ(left(own, c.address, c.port, c.source_port, c.link), c.leaves ? 1 : 0)
          << c.what << (own ? ", this program's" : ", another program's");
    }
  }
  EXPECT_EQ(failed, 4) << "this program's blocked sends did not fail";
  ASSERT_TRUE(wfp_uninit());
  EXPECT_EQ(left(false, "198.51.100.11", 9, 0, "r0"), 1);
  run("nft delete table ip witness");
}

TEST(SubnetPermitNetwork, ASubnetWiderThanASixteenIsNarrowedToTheSixteenAroundTheAddress) {
  struct Case {
    uint32_t address, netmask;
    bool permitted;
    uint32_t network, mask;
  } cases[] = {
      {0xC0000202, 0xFFFFFF00, true, 0xC0000200, 0xFFFFFF00},  // 192.0.2.2/24
      {0xC0000202, 0xFFFFFFFF, true, 0xC0000202, 0xFFFFFFFF},  // a /32
      {0xCB007105, 0xFFFF0000, true, 0xCB000000, 0xFFFF0000},  // a /16 as it stands
      {0xCB007105, 0x80000000, true, 0xCB000000, 0xFFFF0000},  // a /1 from a rogue DHCP server
      {0xCB007105, 0, true, 0xCB000000, 0xFFFF0000},
      {0, 0xFFFFFF00, false, 0, 0},           // no address
      {0xC0000202, 0xFF00FF00, false, 0, 0},  // a mask with a gap
  };
  for (const Case& c : cases) {
    uint32_t network = 0, mask = 0;
    EXPECT_EQ(subnet_permit_network(c.address, c.netmask, &network, &mask), c.permitted) << std::hex << c.address;
    if (!c.permitted) continue;
    EXPECT_EQ(network, c.network) << std::hex << c.address;
    EXPECT_EQ(mask, c.mask) << std::hex << c.address;
  }
}

// Starts the holder `program` for the tunnel adapter in the folder `dir`; its pid, and in `said`
// the word it says once the block is in place ("blocked") or not ("failed").
pid_t start_holder(const std::string& program, const char* dir, uint32_t tun_index, std::string* said) {
  int out[2];
  if (pipe(out) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addchdir_np(&actions, dir);
  const std::string index = std::to_string(tun_index);
  const std::string address = std::to_string(TUNNEL_ADDRESS);
  const char* argv[] = {program.c_str(), index.c_str(), address.c_str(), nullptr};
  pid_t holder = -1;
  if (posix_spawn(&holder, program.c_str(), &actions, nullptr, const_cast<char**>(argv), environ) != 0) holder = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  char word[8] = {};
  said->assign(word, holder > 0 && read(out[0], word, 7) > 0 ? strnlen(word, 7) : 0);
  close(out[0]);
  return holder;
}

// As a dynamic session's filters go with their process, the block of a process killed
// while connected is gone at once.
TEST_F(DnsBlockNetnsTest, KillingTheBlockingProcessLiftsTheBlock) {
  if (!have_dig()) GTEST_SKIP() << "dig (bind9-dnsutils) is missing";
  ASSERT_NO_FATAL_FAILURE(resolver_.start());
  char dir[] = "/tmp/dns-holder-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string said;
  const pid_t holder = start_holder(DNS_BLOCK_HOLDER, dir, tun_index_, &said);
  ASSERT_GT(holder, 0);
  EXPECT_EQ(said, "blocked");

  const std::vector<std::string> tables = session_tables(holder);
  ASSERT_EQ(tables.size(), 1u) << run("nft list ruleset");
  EXPECT_EQ(block_rules(tables[0]).size(), 23u);
  dig("192.0.2.1");
  EXPECT_EQ(resolver_.received(1500), 0);

  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_TRUE(session_tables(holder).empty()) << run("nft list ruleset");
  dig("192.0.2.1");
  EXPECT_EQ(resolver_.received(2000), 1);
  EXPECT_EQ(system((std::string("rm -rf ") + dir).c_str()), 0);
}

// The block is tied to the program's own file, named in full however long its path.
TEST_F(DnsBlockNetnsTest, AProgramDownALongPathBlocksAllTheSame) {
  char dir[] = "/tmp/dns-holder-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::filesystem::path folder = dir;
  while (folder.string().size() < 300) folder /= std::string(60, 'd');
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(DNS_BLOCK_HOLDER, folder / "dns_block_holder");
  std::string said;
  const pid_t holder = start_holder((folder / "dns_block_holder").string(), dir, tun_index_, &said);
  ASSERT_GT(holder, 0);
  EXPECT_EQ(said, "blocked");
  EXPECT_EQ(session_tables(holder).size(), 1u) << run("nft list ruleset");
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_EQ(system((std::string("rm -rf ") + dir).c_str()), 0);
}

}  // namespace
