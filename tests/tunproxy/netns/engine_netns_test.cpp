// The engine brought up and down the way the application's connection controller does it,
// inside the client namespace of scripts/netns (joined only to its service namespace).
// The ip tool, ping and plain sockets are the witnesses.
#include <windows.h>
#include <process.h>

#include <dirent.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "log_fixture.h"
#include "netns_scope.h"
#include "packets.h"
#include "thread_state.h"
#include "tunproxy/default_gateway.h"
#include "tunproxy/env_list.h"
#include "tunproxy/ifconfig.h"
#include "tunproxy/netcmd_semaphore.h"
#include "tunproxy/tun.h"
#include "tunproxy/tun_operation.h"

namespace {

using netns::run;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr char kScript[] = HARLUNE_SOURCE_DIR "/scripts/netns";
constexpr char kServer[] = "198.51.100.10";

int entries_of(const char* directory) {
  int count = 0;
  DIR* dir = opendir(directory);
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(dir);
  return count;
}

// What the reader thread's sink saw; it answers every echo request itself.
std::atomic<int> echo_requests{0};
std::atomic<int> echo_replies_written{0};
std::mutex syn_lock;
std::string first_syn;

void tunnel_sink(const std::string& packet) {
  if (packets::is_icmp_echo_request(packet) && packets::address_text(packet, 16) == "203.0.113.5") {
    ++echo_requests;
    std::string error_text;
    TunOperation::getInstance()->writeTun(packets::icmp_echo_reply(packet), &error_text);
    ++echo_replies_written;
    return;
  }
  if (packet.size() >= 40 && packet[9] == 6 && (static_cast<uint8_t>(packet[33]) & 0x02)) {
    std::lock_guard<std::mutex> g(syn_lock);
    if (first_syn.empty()) first_syn = packet;
  }
}

void tunnel_batch_sink(std::string* packets, size_t count) {
  for (size_t i = 0; i < count; ++i) tunnel_sink(packets[i]);
}

class EngineNetnsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "network namespaces need root";
    if (access("/dev/net/tun", R_OK | W_OK) != 0) GTEST_SKIP() << "this machine has no /dev/net/tun";
    static int serial = 0;
    name_ = "hle" + std::to_string(getpid()) + "x" + std::to_string(serial++);
    int code = 0;
    const std::string output = run(std::string(kScript) + " up " + name_, &code);
    if (code != 0) GTEST_SKIP() << "this machine cannot make the test namespaces: " << output;
    made_ = true;
    original_ = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    const int client = open(("/var/run/netns/" + name_ + "-c").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(client, 0);
    ASSERT_EQ(setns(client, CLONE_NEWNET), 0);
    close(client);
    log_.enter();
    setenv("SystemRoot", "C:\\Windows", 1);
  }

  void TearDown() override {
    if (!made_) return;
    log_.leave();
    setns(original_, CLONE_NEWNET);
    close(original_);
    run(std::string(kScript) + " down " + name_);
  }

  static std::string log_text() { return LogScope::log_text(); }

  std::string name_;
  bool made_ = false;
  int original_ = -1;
  LogScope log_;
};

TEST_F(EngineNetnsTest, ConnectCarriesTrafficThroughTheEngineAndDisconnectLeavesNothingBehind) {
  const std::string default_route = run("ip -4 route show default");
  ASSERT_THAT(default_route, HasSubstr("default via 192.0.2.1 dev c0"));

  // Start-up: the log, then the gateway as it is before any tunnel.
  reset_log_state();
  set_debug_level(15);
  std::shared_ptr<TunOperation> op = TunOperation::getInstance();
  op->gatewayInfo_.reset(static_cast<route_gateway_info*>(calloc(1, sizeof(route_gateway_info))), free);
  capture_default_gateway(op->gatewayInfo_.get());
  const uint32_t gateway = op->gatewayInfo_->gateway_addr;
  const uint32_t gateway_index = op->gatewayInfo_->adapter_index;
  ASSERT_EQ(gateway, 0xC0000201u);
  const size_t threads_before = threadsOfThisProcess().size();
  const int fds_before = entries_of("/proc/self/fd");

  // Connect: open and configure the adapter, start the reader, route into the tunnel.
  op->init(TunSettings{1350, "10.128.225.118", "10.128.225.117"});
  open_tun("tun", op->tt_);
  ASSERT_EQ(op->tt_->error_code, 0);
  ASSERT_NE(op->tt_->device_handle, INVALID_HANDLE_VALUE);
  if (op->tt_->driver_mtu != 0) set_frame_dynamic_mtu(op->frame_, op->tt_->driver_mtu);
  mem_arena arena{};
  do_ifconfig(op->tt_, guess_tap_adapter_name("tun", &arena), op->envList_);
  arena_free(&arena);
  HANDLE reader = reinterpret_cast<HANDLE>(
      _beginthreadex(nullptr, 0, tunReadThreadProc, reinterpret_cast<void*>(&tunnel_batch_sink), 0, nullptr));
  ASSERT_NE(reader, nullptr);
  const bool blocked = op->blockOutsideDns();
  EXPECT_EQ(op->addRoute(kServer, 0xFFFFFFFF, gateway, gateway_index), 0);

  EXPECT_THAT(run("ip -4 addr show dev tun0"), HasSubstr("inet 10.128.225.118 peer 10.128.225.117/32"));
  EXPECT_THAT(run("ip link show dev tun0"), HasSubstr(",UP"));
  const std::string routes = run("ip -4 route show");
  EXPECT_THAT(routes, HasSubstr("0.0.0.0/1 via 10.128.225.117 dev tun0"));
  EXPECT_THAT(routes, HasSubstr("128.0.0.0/1 via 10.128.225.117 dev tun0"));
  EXPECT_THAT(routes, HasSubstr("8.8.8.8 via 10.128.225.117 dev tun0"));
  EXPECT_THAT(routes, HasSubstr(std::string(kServer) + " via 192.0.2.1 dev c0"));
  EXPECT_THAT(run("ip route get 203.0.113.5"), HasSubstr("dev tun0"));
  EXPECT_THAT(run(std::string("ip route get ") + kServer), HasSubstr("via 192.0.2.1 dev c0"));

  // Outbound and back: ping's request reaches the sink, the reply written back reaches ping.
  int ping_code = -1;
  const std::string ping = run("ping -n -c 1 -W 5 203.0.113.5", &ping_code);
  EXPECT_EQ(ping_code, 0) << ping;
  EXPECT_GE(echo_requests.load(), 1);
  EXPECT_GE(echo_replies_written.load(), 1);

  // A connection attempt's SYN leaves the device clamped to the tunnel's MSS.
  const int tcp = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  sockaddr_in far{};
  far.sin_family = AF_INET;
  far.sin_port = htons(80);
  far.sin_addr.s_addr = inet_addr("203.0.113.5");
  connect(tcp, reinterpret_cast<sockaddr*>(&far), sizeof(far));
  std::string syn;
  pollUntil([&] {
    std::lock_guard<std::mutex> g(syn_lock);
    syn = first_syn;
    return !syn.empty();
  });
  close(tcp);
  ASSERT_FALSE(syn.empty()) << "the SYN reached the reader";
  // The reader writes the lines of what it read once it has nothing more to read.
  EXPECT_TRUE(pollUntil([] { return log_text().find("MSS: 1460 -> 1310") != std::string::npos; }));
  EXPECT_EQ(packets::syn_mss(syn), 1310) << "the kernel offered 1460 for the 1500-byte device";
  EXPECT_TRUE(packets::tcp_checksum_valid(syn));

  const std::string log = log_text();
  EXPECT_THAT(log, HasSubstr("TAP-WIN32 device [tun0] opened: \\\\.\\Global\\{"));
  EXPECT_THAT(log, HasSubstr("Notified TAP-Windows driver to set a DHCP IP/netmask of 10.128.225.118/255.255.255.255"));
  EXPECT_THAT(log, HasSubstr("DHCP option string: 06040808 0808"));
  EXPECT_THAT(log, HasSubstr("set tun by pass route  0.0.0.0 successfully"));
  EXPECT_THAT(log, HasSubstr("set tun by pass route  8.8.8.8 successfully"));
  EXPECT_THAT(log, HasSubstr(std::string("set tun by pass route  ") + kServer + " successfully"));
  EXPECT_THAT(log, HasSubstr("MSS: 1460 -> 1310"));
  EXPECT_THAT(log, HasSubstr(" read from TUN/TAP returned "));
  EXPECT_THAT(log, HasSubstr(" write to TUN/TAP returned "));
  if (blocked) {
    EXPECT_THAT(log, HasSubstr("Blocking outside DNS"));
  }

  // Disconnect, in the controller's order.
  TunOperation::deleteRoute(kServer, 0xFFFFFFFF, gateway, gateway_index);
  op->stopThread_ = true;
  SetEvent(op->tt_->events[0]);
  SetEvent(op->tt_->events[1]);
  ASSERT_EQ(WaitForSingleObject(reader, 5000), WAIT_OBJECT_0) << "the reader ends on the stop";
  DWORD exit_code = 1;
  GetExitCodeThread(reader, &exit_code);
  EXPECT_EQ(exit_code, 0u);
  CloseHandle(reader);
  op->unblockOutsideDns();
  netcmd_semaphore_close();
  op->releaseConnection();

  const std::string after = run("ip -4 route show");
  EXPECT_THAT(after, Not(HasSubstr("tun0")));
  EXPECT_THAT(after, Not(HasSubstr(kServer)));
  EXPECT_THAT(after, Not(HasSubstr("8.8.8.8")));
  EXPECT_EQ(run("ip -4 route show default"), default_route);
  EXPECT_THAT(run("ip -4 addr show dev tun0"), Not(HasSubstr("10.128.225.118")));
  EXPECT_THAT(run("ip -d link show dev tun0"), HasSubstr("persist on")) << "the installed adapter stays installed";
  if (system("command -v nft >/dev/null 2>&1") == 0) {
    // The filters go with their session; only the empty, persistent sublayer stays.
    EXPECT_THAT(run("nft list ruleset"), Not(HasSubstr("chain"))) << "no filter of ours remains";
  }
  // The engine log's writer ends a moment after the last line it wrote.
  EXPECT_TRUE(pollUntil([&] { return threadsOfThisProcess().size() == threads_before; }))
      << "no thread of the connection is left: " << threadsOfThisProcess().size() << " against " << threads_before;
  EXPECT_EQ(entries_of("/proc/self/fd"), fds_before) << "no descriptor of the connection is left";
}

}  // namespace

// The user's own host routes to the server (made before the connect, through the same gateway
// and link) are not the engine's: its route goes beside them at a metric of its own, and the
// delete removes that one only. A route another program removed is forgotten, one still there
// is not.
TEST_F(EngineNetnsTest, ServerRouteGoesBesideTheUsersAndOnlyItIsRemoved) {
  const uint32_t gateway = 0xC0000201;  // 192.0.2.1
  const uint32_t index = if_nametoindex("c0");
  ASSERT_NE(index, 0u);
  netns::must(std::string("ip route add ") + kServer + " via 192.0.2.1 dev c0");
  netns::must(std::string("ip route add ") + kServer + " via 192.0.2.1 dev c0 metric 1");
  const std::string users = run(std::string("ip -4 route show ") + kServer);
  std::shared_ptr<TunOperation> op = TunOperation::getInstance();
  const uint32_t server = 0xC6336400 + 10;  // 198.51.100.10

  ASSERT_EQ(op->addRoute(kServer, 0xFFFFFFFF, gateway, index), 0);
  const std::vector<TunOperation::added_route> made = op->routesAddedAs(server, 0xFFFFFFFF, gateway, index);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].metric, 2u) << "the first metric free of the user's";
  EXPECT_THAT(run(std::string("ip -4 route show ") + kServer), HasSubstr("proto static metric 2"));

  EXPECT_TRUE(TunOperation::deleteRoute(kServer, 0xFFFFFFFF, gateway, index));
  EXPECT_EQ(run(std::string("ip -4 route show ") + kServer), users) << "the user's routes stay, and only they";
  EXPECT_TRUE(op->routesAddedAs(server, 0xFFFFFFFF, gateway, index).empty());

  // Removed by another program: gone, so forgotten.
  ASSERT_EQ(op->addRoute(kServer, 0xFFFFFFFF, gateway, index), 0);
  netns::must(std::string("ip route del ") + kServer + " via 192.0.2.1 dev c0 proto static metric 2");
  EXPECT_TRUE(TunOperation::deleteRoute(kServer, 0xFFFFFFFF, gateway, index));
  EXPECT_TRUE(op->addedRoutes().empty());
  EXPECT_EQ(run(std::string("ip -4 route show ") + kServer), users);
}

// The tunnel carries the traffic when the kernel would send every internet destination into
// it. Routes to what is not the internet (a private range, a bridge, the LAN's own subnet, the
// server's own host route) and a default put first leave it so; another program's or the user's
// route to an internet address (a half at a lower metric, four quarters, one host's route),
// another table's default a rule consults first (also only for the upper half, or once an empty
// table's rule gets its default, or with main's widest routes suppressed), or a half put in
// place of the tunnel's (made again behind it) do not.
TEST_F(EngineNetnsTest, TheTunnelCarriesTheTrafficOnlyWhenTheKernelSendsEveryInternetDestinationIntoIt) {
  std::shared_ptr<TunOperation> op = TunOperation::getInstance();
  op->init(TunSettings{1350, "10.128.225.118", "10.128.225.117"});
  open_tun("tun", op->tt_);
  ASSERT_EQ(op->tt_->error_code, 0);
  mem_arena arena{};
  do_ifconfig(op->tt_, guess_tap_adapter_name("tun", &arena), op->envList_);
  arena_free(&arena);
  const uint32_t c0 = if_nametoindex("c0");
  ASSERT_EQ(op->addRoute(kServer, 0xFFFFFFFF, 0xC0000201, c0), 0);
  op->blockOutsideDns();
  ASSERT_THAT(run("ip -4 route show dev tun0"), HasSubstr("0.0.0.0/1 via 10.128.225.117"));

  struct Case {
    const char* what;
    const char* change;
    const char* undo;
    bool chosen;
    const char* taker;
  };
  const Case cases[] = {
      {"the tunnel's own", "true", "true", true, ""},
      {"a private network through the gateway", "ip route add 10.50.0.0/16 via 192.0.2.1 dev c0",
       "ip route del 10.50.0.0/16 via 192.0.2.1 dev c0", true, ""},
      {"a bridge's link route", "ip route add 172.17.0.0/16 dev c0", "ip route del 172.17.0.0/16 dev c0", true, ""},
      {"the user's host route to the server", "ip route add 198.51.100.10 via 192.0.2.1 dev c0 metric 7",
       "ip route del 198.51.100.10 via 192.0.2.1 dev c0 metric 7", true, ""},
      {"another default put first", "ip route prepend default via 192.0.2.99 dev c0 onlink", "true", true, ""},
      {"a rule by port",
       "ip route add default via 192.0.2.1 dev c0 table 100 && "
       "ip rule add pref 100 ipproto udp dport 7777 lookup 100",
       "ip rule del pref 100 && ip route del default table 100", true, ""},
      {"another program's upper half at metric 0", "ip route add 128.0.0.0/1 via 192.0.2.1 dev c0 metric 0",
       "ip route del 128.0.0.0/1 via 192.0.2.1 dev c0 metric 0", false, "128.0.0.0/128.0.0.0 via 192.0.2.1"},
      {"an internet network through the gateway", "ip route add 1.0.0.0/8 via 192.0.2.1 dev c0",
       "ip route del 1.0.0.0/8 via 192.0.2.1 dev c0", false, "1.0.0.0/255.0.0.0 via 192.0.2.1"},
      {"four quarters through the gateway",
       "for q in 0 64 128 192; do ip route add $q.0.0.0/2 via 192.0.2.1 dev c0 proto dhcp; done",
       "for q in 0 64 128 192; do ip route del $q.0.0.0/2 via 192.0.2.1 dev c0 proto dhcp; done", false,
       "/192.0.0.0 via 192.0.2.1"},
      {"one internet host's route", "ip route add 198.51.100.11/32 via 192.0.2.1 dev c0 proto dhcp",
       "ip route del 198.51.100.11/32 via 192.0.2.1 dev c0 proto dhcp", false, "198.51.100.11/255.255.255.255"},
      {"another program's default in a table its rule consults first",
       "ip route add default via 192.0.2.1 dev c0 table 51820 && ip rule add pref 100 lookup 51820",
       "ip rule del pref 100 lookup 51820 && ip route del default table 51820", false,
       "0.0.0.0/0.0.0.0 via 192.0.2.1"},
      {"an exit node switched on in a table whose rule came first",
       "ip rule add pref 5270 lookup 52 && ip route add default via 192.0.2.1 dev c0 table 52",
       "ip rule del pref 5270 lookup 52 && ip route del default table 52", false, "0.0.0.0/0.0.0.0 via 192.0.2.1"},
      {"a rule for the upper half only",
       "ip route add default via 192.0.2.1 dev c0 table 100 && ip rule add pref 100 to 128.0.0.0/1 lookup 100",
       "ip rule del pref 100 && ip route del default table 100", false, "0.0.0.0/0.0.0.0 via 192.0.2.1"},
      {"main's widest routes suppressed",
       "ip route add default via 192.0.2.1 dev c0 table 100 && ip rule add pref 40000 lookup 100 && "
       "ip rule del pref 32766 && ip rule add pref 32766 lookup main suppress_prefixlength 1",
       "ip rule del pref 32766 && ip rule add pref 32766 lookup main && ip rule del pref 40000 && "
       "ip route del default table 100",
       false, "0.0.0.0/0.0.0.0 via 192.0.2.1"},
  };
  std::string taker;
  for (const Case& c : cases) {
    netns::must(c.change);
    EXPECT_EQ(op->tunnelRoutesChosen(&taker), c.chosen) << c.what;
    EXPECT_THAT(taker, HasSubstr(c.taker)) << c.what;
    netns::must(c.undo);
  }
  ASSERT_TRUE(op->tunnelRoutesChosen(&taker)) << taker;

  // Put in place of the tunnel's at its metric: made again behind it, and not chosen.
  const std::string metric = run("ip -4 route show 0.0.0.0/1 dev tun0 | sed -n 's/.* metric \\([0-9]*\\).*/\\1/p'");
  netns::must("ip route replace 0.0.0.0/1 via 192.0.2.1 dev c0 metric " + metric.substr(0, metric.find('\n')));
  std::vector<std::string> remade;
  EXPECT_TRUE(op->keepTunnelRoutes(&remade));
  EXPECT_EQ(remade, std::vector<std::string>{"0.0.0.0/1"});
  EXPECT_FALSE(op->tunnelRoutesChosen(&taker));
  EXPECT_THAT(taker, HasSubstr("0.0.0.0/128.0.0.0 via 192.0.2.1"));

  op->signalStop();
  EXPECT_TRUE(TunOperation::deleteRoute(kServer, 0xFFFFFFFF, 0xC0000201, c0));
  op->unblockOutsideDns();
  netcmd_semaphore_close();
  op->releaseConnection();
  EXPECT_TRUE(op->addedRoutes().empty());
  EXPECT_THAT(run("ip -4 route show"), HasSubstr("0.0.0.0/1 via 192.0.2.1 dev c0")) << "the other program's stays";
  EXPECT_THAT(run("ip -4 route show"), Not(HasSubstr("tun0")));
}
