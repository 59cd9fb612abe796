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
#include "wfp_faults.h"

extern char** environ;

namespace {

using dns_scene::run;
using ::testing::HasSubstr;

constexpr char SUBLAYER_TABLE[] = "harlune_sublayer_2f660d7e6a3711e6a181001e8c6e04a2";
constexpr char SUBLAYER_CHAIN[] = "sl_2f660d7e6a3711e6a181001e8c6e04a2";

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
  ASSERT_TRUE(wfp_block_dns(tun_index_)) << log_text();

  // The ten filters in the order they were added, with their ids.
  const std::string log = log_text();
  const char* names[] = {"Permit Tunproxy IPv4 DNS", "Permit Tunproxy IPv6 DNS", "Block IPv4 DNS", "Block IPv6 DNS",
                         "Permit IPv4 DNS queries from TAP", "Permit IPv6 DNS queries from TAP", "Permit IPv6 loopback",
                         "Permit IPv6 link-local", "Permit IPv6 link-local multicast", "Block IPv6"};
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

  // In the ruleset: this program's DNS permits, the tunnel's, the DNS blocks, then the permits
  // of IPv6 to this computer and its link, and the IPv6 block below them all.
  const std::vector<std::string> tables = session_tables(getpid());
  ASSERT_EQ(tables.size(), 1u) << run("nft list ruleset");
  const std::vector<Rule> rules = block_rules(tables[0]);
  ASSERT_EQ(rules.size(), 10u) << run("nft -a list ruleset");
  char mark[32];
  snprintf(mark, sizeof(mark), "meta mark 0x%08x", platform::kOwnTrafficMark);
  // nft leaves out the family where the address says it.
  const struct {
    uint64_t id;
    const char* family;
    std::string text;
  } order[] = {
      {ids[0], "ipv4", std::string("th dport 53 ") + mark + " accept"},
      {ids[1], "ipv6", std::string("th dport 53 ") + mark + " accept"},
      {ids[4], "ipv4", "th dport 53 oif \"tunA\" accept"},
      {ids[5], "ipv6", "th dport 53 oif \"tunA\" accept"},
      {ids[2], "ipv4", "th dport 53 goto blocked"},
      {ids[3], "ipv6", "th dport 53 goto blocked"},
      {ids[6], "ipv6", "oiftype loopback accept"},
      {ids[7], "", "ip6 daddr fe80::/10 accept"},
      {ids[8], "", "ip6 daddr ff02::/16 accept"},
      {ids[9], "ipv6", "ipv6 goto blocked"},
  };
  for (size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(rules[i].handle, order[i].id) << i;
    if (*order[i].family) EXPECT_THAT(rules[i].text, HasSubstr(std::string("meta nfproto ") + order[i].family)) << i;
    EXPECT_THAT(rules[i].text, HasSubstr(order[i].text)) << i;
  }
  EXPECT_THAT(run("nft list table inet " + std::string(SUBLAYER_TABLE)), HasSubstr("comment \"256 0 Tunproxy|Tunproxy\""));

  // Closing the session takes the filters; the sublayer stays and is found next time.
  EXPECT_TRUE(wfp_uninit());
  EXPECT_TRUE(session_tables(getpid()).empty());
  EXPECT_EQ(wfp_engine_handle(), nullptr);
  EXPECT_THAT(run("nft list tables"), HasSubstr(SUBLAYER_TABLE));
  ASSERT_TRUE(wfp_block_dns(tun_index_));
  EXPECT_THAT(log_text(), HasSubstr("Retrieved existing sublayer"));
  EXPECT_EQ(block_rules(session_tables(getpid()).at(0)).size(), 10u);
  // Blocking again closes the session it replaces rather than losing it.
  ASSERT_TRUE(wfp_block_dns(tun_index_));
  EXPECT_EQ(session_tables(getpid()).size(), 1u) << run("nft list tables");
}

TEST_F(DnsBlockNetnsTest, AnUnknownAdapterGetsNoFilters) {
  ASSERT_TRUE(wfp_init());
  EXPECT_FALSE(wfp_block_dns(0xFFFFFFFF));
  EXPECT_THAT(log_text(), HasSubstr("Can't convert interface index to LUID"));
  EXPECT_EQ(log_text().find("added with ID"), std::string::npos);
  EXPECT_TRUE(session_tables(getpid()).empty());
  EXPECT_EQ(wfp_engine_handle(), nullptr);
}

// IPv6 that cannot be held back makes no block at all: the caller refuses the connection, and
// nothing of the session stays behind.
TEST_F(DnsBlockNetnsTest, AnIpv6BlockThatCannotBeMadeLeavesNoBlock) {
  ASSERT_TRUE(wfp_init());
  wfpfaults::refuseFilterField(FWPM_CONDITION_IP_REMOTE_ADDRESS, true);
  const bool blocked = wfp_block_dns(tun_index_);
  wfpfaults::refuseFilterField(FWPM_CONDITION_IP_REMOTE_ADDRESS, false);
  EXPECT_FALSE(blocked);
  EXPECT_THAT(log_text(), HasSubstr("Can't add WFP filter"));
  EXPECT_THAT(log_text(), HasSubstr("Filter (Permit IPv6 loopback) added"));
  EXPECT_EQ(log_text().find("Filter (Block IPv6) added"), std::string::npos);
  EXPECT_TRUE(session_tables(getpid()).empty()) << run("nft list ruleset");
  EXPECT_EQ(wfp_engine_handle(), nullptr);
}

TEST_F(DnsBlockNetnsTest, DnsOutsideTheTunnelIsBlockedForOtherProgramsOnly) {
  if (!have_dig()) GTEST_SKIP() << "dig (bind9-dnsutils) is missing";
  ASSERT_NO_FATAL_FAILURE(resolver_.start());
  dig("192.0.2.1");
  ASSERT_EQ(resolver_.received(2000), 1) << "the resolver cannot be reached even without the block";

  ASSERT_TRUE(wfp_init());
  ASSERT_TRUE(wfp_block_dns(tun_index_));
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
  const char* argv[] = {program.c_str(), index.c_str(), nullptr};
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
  EXPECT_EQ(block_rules(tables[0]).size(), 10u);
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
