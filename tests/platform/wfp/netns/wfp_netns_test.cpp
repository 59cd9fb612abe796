// The filtering engine against a real nftables, inside a network namespace of the test's
// own; the nft tool is the independent reader.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fwpmu.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "netns_scope.h"

namespace {

using netns::run;

const GUID kSublayer = {0x11112222, 0x3333, 0x4444, {0x55, 0x55, 0x66, 0x66, 0x77, 0x77, 0x88, 0x88}};
const char kSublayerTable[] = "harlune_sublayer_11112222333344445555666677778888";

wchar_t gName[] = L"Test filters";

class WfpNetnsTest : public netns::NetnsTest {
 protected:
  void SetUp() override {
    NetnsTest::SetUp();
    if (IsSkipped()) return;
    int code = 0;
    run("nft list ruleset", &code);
    if (code != 0) GTEST_SKIP() << "the nft tool (nftables) is missing";
  }

  static HANDLE open(bool dynamic) {
    FWPM_SESSION0 session{};
    session.flags = dynamic ? FWPM_SESSION_FLAG_DYNAMIC : 0;
    HANDLE h = nullptr;
    EXPECT_EQ(FwpmEngineOpen0(nullptr, RPC_C_AUTHN_WINNT, nullptr, &session, &h), 0u);
    return h;
  }

  static DWORD addSublayer(HANDLE engine, UINT16 weight = 256) {
    FWPM_SUBLAYER0 s{};
    s.subLayerKey = kSublayer;
    s.displayData.name = gName;
    s.displayData.description = gName;
    s.weight = weight;
    return FwpmSubLayerAdd0(engine, &s, nullptr);
  }

  // A port-53 filter with the given weight range (-1: automatic) and action.
  static DWORD addFilter(HANDLE engine, int weightRange, UINT32 action, UINT64* id, UINT16 port = 53) {
    FWPM_FILTER_CONDITION0 condition{};
    condition.fieldKey = FWPM_CONDITION_IP_REMOTE_PORT;
    condition.matchType = FWP_MATCH_EQUAL;
    condition.conditionValue.type = FWP_UINT16;
    condition.conditionValue.uint16 = port;
    FWPM_FILTER0 f{};
    f.displayData.name = gName;
    f.layerKey = FWPM_LAYER_ALE_AUTH_CONNECT_V4;
    f.subLayerKey = kSublayer;
    if (weightRange >= 0) {
      f.weight.type = FWP_UINT8;
      f.weight.uint8 = static_cast<UINT8>(weightRange);
    }
    f.numFilterConditions = 1;
    f.filterCondition = &condition;
    f.action.type = action;
    return FwpmFilterAdd0(engine, &f, nullptr, id);
  }

  // An IPv6 filter with at most one condition.
  static DWORD addV6Filter(HANDLE engine, int weightRange, UINT32 action, const FWPM_FILTER_CONDITION0* condition) {
    FWPM_FILTER0 f{};
    f.displayData.name = gName;
    f.layerKey = FWPM_LAYER_ALE_AUTH_CONNECT_V6;
    f.subLayerKey = kSublayer;
    if (weightRange >= 0) {
      f.weight.type = FWP_UINT8;
      f.weight.uint8 = static_cast<UINT8>(weightRange);
    }
    f.numFilterConditions = condition ? 1 : 0;
    f.filterCondition = const_cast<FWPM_FILTER_CONDITION0*>(condition);
    f.action.type = action;
    UINT64 id = 0;
    return FwpmFilterAdd0(engine, &f, nullptr, &id);
  }

  // The session tables of this process, as nft lists them.
  static std::vector<std::string> sessionTables() {
    const std::string listing = run("nft list tables");
    std::vector<std::string> tables;
    const std::regex pattern("table inet (harlune_wfp_" + std::to_string(getpid()) + "_\\d+)");
    for (auto it = std::sregex_iterator(listing.begin(), listing.end(), pattern); it != std::sregex_iterator(); ++it) {
      tables.push_back((*it)[1]);
    }
    return tables;
  }

  // Rule handles of the sublayer's chain, in rule order.
  static std::vector<UINT64> ruleHandles(const std::string& table) {
    const std::string listing = run("nft -a list chain inet " + table + " sl_11112222333344445555666677778888");
    std::vector<UINT64> handles;
    const std::regex pattern("dport (\\d+) .* comment .* # handle (\\d+)");
    for (auto it = std::sregex_iterator(listing.begin(), listing.end(), pattern); it != std::sregex_iterator(); ++it) {
      handles.push_back(std::stoull((*it)[2]));
    }
    return handles;
  }
};

TEST_F(WfpNetnsTest, ADynamicSessionIsATableThatGoesWithTheSession) {
  HANDLE plain = open(false);
  EXPECT_TRUE(sessionTables().empty());
  HANDLE dynamic = open(true);
  const std::vector<std::string> tables = sessionTables();
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_NE(run("nft list table inet " + tables[0]).find("flags owner"), std::string::npos);
  EXPECT_EQ(FwpmEngineClose0(dynamic), 0u);
  EXPECT_TRUE(sessionTables().empty());
  EXPECT_EQ(FwpmEngineClose0(dynamic), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(FwpmEngineClose0(plain), 0u);
}

TEST_F(WfpNetnsTest, ASublayerOutlivesItsSessionUntilDeleted) {
  HANDLE engine = open(false);
  ASSERT_EQ(addSublayer(engine, 300), 0u);
  EXPECT_EQ(addSublayer(engine), FWP_E_ALREADY_EXISTS);
  EXPECT_EQ(FwpmEngineClose0(engine), 0u);
  EXPECT_NE(run("nft list tables").find(kSublayerTable), std::string::npos);

  HANDLE other = open(true);
  EXPECT_EQ(addSublayer(other), static_cast<DWORD>(ERROR_NOT_SUPPORTED));  // not in a dynamic session
  FWPM_SUBLAYER0* found = nullptr;
  ASSERT_EQ(FwpmSubLayerGetByKey0(other, &kSublayer, &found), 0u);
  EXPECT_EQ(found->subLayerKey, kSublayer);
  EXPECT_EQ(found->weight, 300);
  EXPECT_EQ(std::wstring(found->displayData.name), gName);
  EXPECT_EQ(std::wstring(found->displayData.description), gName);
  FwpmFreeMemory0(reinterpret_cast<void**>(&found));

  EXPECT_EQ(FwpmSubLayerDeleteByKey0(other, &kSublayer), 0u);
  EXPECT_EQ(FwpmSubLayerGetByKey0(other, &kSublayer, &found), FWP_E_SUBLAYER_NOT_FOUND);
  EXPECT_EQ(FwpmSubLayerDeleteByKey0(other, &kSublayer), FWP_E_SUBLAYER_NOT_FOUND);
  FwpmEngineClose0(other);
}

TEST_F(WfpNetnsTest, RulesStandInWeightOrderWhateverTheAddOrder) {
  HANDLE plain = open(false);
  ASSERT_EQ(addSublayer(plain), 0u);
  HANDLE engine = open(true);
  UINT64 id = 0;
  EXPECT_EQ(addFilter(plain, 15, FWP_ACTION_PERMIT, &id), static_cast<DWORD>(ERROR_NOT_SUPPORTED));

  // Added in the order: 15, automatic, 14, 15 again, automatic again.
  UINT64 permit15 = 0, block = 0, permit14 = 0, second15 = 0, secondBlock = 0;
  ASSERT_EQ(addFilter(engine, 15, FWP_ACTION_PERMIT, &permit15, 1001), 0u);
  ASSERT_EQ(addFilter(engine, -1, FWP_ACTION_BLOCK, &block, 1002), 0u);
  ASSERT_EQ(addFilter(engine, 14, FWP_ACTION_PERMIT, &permit14, 1003), 0u);
  ASSERT_EQ(addFilter(engine, 15, FWP_ACTION_PERMIT, &second15, 1004), 0u);
  ASSERT_EQ(addFilter(engine, -1, FWP_ACTION_BLOCK, &secondBlock, 1005), 0u);
  const std::string table = sessionTables().at(0);
  EXPECT_EQ(ruleHandles(table), (std::vector<UINT64>{permit15, second15, permit14, block, secondBlock}))
      << run("nft -a list table inet " + table);

  EXPECT_EQ(FwpmFilterDeleteById0(engine, permit14), 0u);
  EXPECT_EQ(ruleHandles(table), (std::vector<UINT64>{permit15, second15, block, secondBlock}));
  EXPECT_EQ(FwpmFilterDeleteById0(engine, permit14), FWP_E_FILTER_NOT_FOUND);
  // Later filters still find their place among the ones left.
  UINT64 permit14again = 0;
  ASSERT_EQ(addFilter(engine, 14, FWP_ACTION_PERMIT, &permit14again, 1006), 0u);
  EXPECT_EQ(ruleHandles(table), (std::vector<UINT64>{permit15, second15, permit14again, block, secondBlock}));

  FwpmEngineClose0(engine);
  FwpmSubLayerDeleteByKey0(plain, &kSublayer);
  FwpmEngineClose0(plain);
}

TEST_F(WfpNetnsTest, AFilterNeedsAnExistingSublayer) {
  HANDLE engine = open(true);
  UINT64 id = 0;
  EXPECT_EQ(addFilter(engine, 15, FWP_ACTION_PERMIT, &id), FWP_E_SUBLAYER_NOT_FOUND);
  EXPECT_EQ(run("nft list table inet " + sessionTables().at(0)).find("chain"), std::string::npos);
  FwpmEngineClose0(engine);
}

// A connect the connect layer blocks fails at once, as Windows fails it, rather than sending
// its SYN again for a minute; a datagram's send fails; a connection open from before is cut on
// its next packet, as the platform authorises open connections again when its filters change.
// Here over ::1, where nothing but the filters stands in the way.
TEST_F(WfpNetnsTest, ABlockFailsAConnectAtOnceAndCutsAConnectionOpenBeforeIt) {
  const int listener = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in6 local{};
  local.sin6_family = AF_INET6;
  local.sin6_addr = in6addr_loopback;
  socklen_t length = sizeof(local);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof(local)), 0);
  ASSERT_EQ(listen(listener, 8), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&local), &length), 0);
  // Connects to the listener: 0 or the error, and how long it took.
  const auto connectTimed = [&](int* fd, double* ms) {
    *fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto start = std::chrono::steady_clock::now();
    const int error = connect(*fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) == 0 ? 0 : errno;
    *ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return error;
  };
  int held = -1;
  double ms = 0;
  ASSERT_EQ(connectTimed(&held, &ms), 0);
  const int accepted = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(accepted, 0);

  HANDLE plain = open(false);
  ASSERT_EQ(addSublayer(plain), 0u);
  HANDLE engine = open(true);
  ASSERT_EQ(addV6Filter(engine, -1, FWP_ACTION_BLOCK, nullptr), 0u);

  int refused = -1;
  EXPECT_EQ(connectTimed(&refused, &ms), ECONNREFUSED);
  EXPECT_LT(ms, 1000.0) << "a SYN sent again waits a second; a refused connect does not wait";
  close(refused);
  const int datagram = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  EXPECT_EQ(sendto(datagram, "x", 1, 0, reinterpret_cast<sockaddr*>(&local), sizeof(local)), -1);
  EXPECT_EQ(errno, EPERM);
  char byte = 0;
  EXPECT_EQ(send(held, "x", 1, MSG_NOSIGNAL), 1);
  timeval wait{2, 0};
  setsockopt(held, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
  EXPECT_EQ(recv(held, &byte, 1, 0), -1);
  EXPECT_EQ(errno, ECONNRESET) << "the connection open from before is cut";

  // A permit of this computer's own traffic, weighed above the block, lets it through.
  FWPM_FILTER_CONDITION0 loopback{};
  loopback.fieldKey = FWPM_CONDITION_FLAGS;
  loopback.matchType = FWP_MATCH_FLAGS_ALL_SET;
  loopback.conditionValue.type = FWP_UINT32;
  loopback.conditionValue.uint32 = FWP_CONDITION_FLAG_IS_LOOPBACK;
  ASSERT_EQ(addV6Filter(engine, 12, FWP_ACTION_PERMIT, &loopback), 0u);
  int permitted = -1;
  EXPECT_EQ(connectTimed(&permitted, &ms), 0);
  EXPECT_EQ(sendto(datagram, "x", 1, 0, reinterpret_cast<sockaddr*>(&local), sizeof(local)), 1);

  for (int fd : {held, accepted, permitted, datagram, listener}) close(fd);
  FwpmEngineClose0(engine);
  FwpmSubLayerDeleteByKey0(plain, &kSublayer);
  FwpmEngineClose0(plain);
}

// Another program's rule that leaves packets untracked takes nothing from the block: a
// datagram to port 53 is refused as the first packet of a new flow would be. A reply in a
// connection opened towards this computer is no packet the connect layer judges: a server's
// SYN-ACK to a client's port 53 passes. Over 127.0.0.1, where nothing but the filters stands
// in the way.
TEST_F(WfpNetnsTest, UntrackedPacketsMeetTheBlockAndRepliesToOthersFlowsPass) {
  int code = 0;
  const std::string made = run(
      "nft add table inet other_raw && nft add chain inet other_raw out "
      "'{ type filter hook output priority raw; policy accept; }' && "
      "nft add rule inet other_raw out udp dport 53 notrack",
      &code);
  ASSERT_EQ(code, 0) << made;
  HANDLE plain = open(false);
  ASSERT_EQ(addSublayer(plain), 0u);
  HANDLE engine = open(true);
  UINT64 block = 0;
  ASSERT_EQ(addFilter(engine, -1, FWP_ACTION_BLOCK, &block), 0u);

  sockaddr_in resolver{};
  resolver.sin_family = AF_INET;
  resolver.sin_port = htons(53);
  resolver.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int datagram = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  EXPECT_EQ(sendto(datagram, "x", 1, 0, reinterpret_cast<sockaddr*>(&resolver), sizeof(resolver)), -1)
      << run("nft list ruleset");
  EXPECT_EQ(errno, EPERM);

  // A client on port 53 connects to a server here: the server's answers go to port 53.
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(server);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&server), sizeof(server)), 0);
  ASSERT_EQ(listen(listener, 8), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&server), &length), 0);
  const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  setsockopt(client, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  ASSERT_EQ(bind(client, reinterpret_cast<sockaddr*>(&resolver), sizeof(resolver)), 0);
  timeval wait{5, 0};
  setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof(wait));
  EXPECT_EQ(connect(client, reinterpret_cast<sockaddr*>(&server), sizeof(server)), 0) << strerror(errno);

  for (int fd : {client, listener, datagram}) close(fd);
  FwpmEngineClose0(engine);
  FwpmSubLayerDeleteByKey0(plain, &kSublayer);
  FwpmEngineClose0(plain);
  run("nft delete table inet other_raw");
}

// Neighbour discovery is no flow and passes a block of all IPv6: a host on the link that pings
// this computer has its solicitation for the address answered (the request comes in unjudged and
// the echo's reply is a reply of its flow, but the advertisement must go out first), while this
// computer's own ping to it is refused. The host lives in a namespace of its own beyond a veth.
TEST_F(WfpNetnsTest, NeighbourDiscoveryPassesABlockOfAllIPv6) {
  struct Host {
    std::string name = "harlune-nd-" + std::to_string(getpid());
    ~Host() { run("ip netns del " + name); }
  } host;
  ASSERT_NO_FATAL_FAILURE(netns::must("ip netns add " + host.name));
  ASSERT_NO_FATAL_FAILURE(netns::must("ip link add nd0 type veth peer name nd1 netns " + host.name +
                                      " && ip addr add 2001:db8:7::1/64 dev nd0 nodad && ip link set nd0 up"));
  ASSERT_NO_FATAL_FAILURE(netns::must("ip netns exec " + host.name +
                                      " sh -c 'ip link set lo up && ip addr add 2001:db8:7::2/64 dev nd1 nodad &&"
                                      " ip link set nd1 up'"));
  HANDLE plain = open(false);
  ASSERT_EQ(addSublayer(plain), 0u);
  HANDLE engine = open(true);
  ASSERT_EQ(addV6Filter(engine, -1, FWP_ACTION_BLOCK, nullptr), 0u);

  int code = -1;
  const std::string theirs = run("ip netns exec " + host.name + " ping -6 -c 1 -W 5 2001:db8:7::1", &code);
  EXPECT_EQ(code, 0) << "the host on the link could not reach this computer: " << theirs << run("nft list ruleset");
  const std::string ours = run("ping -6 -c 1 -W 1 2001:db8:7::2", &code);
  EXPECT_NE(code, 0) << "this computer's own IPv6 left past the block: " << ours;

  FwpmEngineClose0(engine);
  FwpmSubLayerDeleteByKey0(plain, &kSublayer);
  FwpmEngineClose0(plain);
}

// The kernel removes the table of a session whose process dies, as the filtering
// platform drops a dynamic session's filters.
TEST_F(WfpNetnsTest, KillingTheProcessRemovesItsSessionTable) {
  HANDLE plain = open(false);
  ASSERT_EQ(addSublayer(plain), 0u);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FWPM_SESSION0 session{};
    session.flags = FWPM_SESSION_FLAG_DYNAMIC;
    HANDLE h = nullptr;
    UINT64 id = 0;
    char ok = FwpmEngineOpen0(nullptr, RPC_C_AUTHN_WINNT, nullptr, &session, &h) == 0 &&
                      addFilter(h, -1, FWP_ACTION_BLOCK, &id) == 0
                  ? 'y'
                  : 'n';
    if (write(ready[1], &ok, 1) != 1) _exit(1);
    for (;;) pause();
  }
  close(ready[1]);
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  close(ready[0]);
  const std::string childTable = "harlune_wfp_" + std::to_string(child) + "_";
  EXPECT_EQ(ok, 'y');
  EXPECT_NE(run("nft list ruleset").find(childTable), std::string::npos);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(run("nft list ruleset").find(childTable), std::string::npos) << run("nft list ruleset");
  FwpmSubLayerDeleteByKey0(plain, &kSublayer);
  FwpmEngineClose0(plain);
}

}  // namespace
