// The core end to end, headless, against the service in its namespace: sign in, clusters,
// the tunnel up, real traffic through it, the tunnel down.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <mutex>
#include <regex>
#include <set>

#include "app/app_log.h"
#include "app/constants.h"
#include "app/tunnel_controller.h"
#include "kivnet/allot_dns_mapping.h"
#include "kivnet/mutex_lock.h"
#include "kivnet/udp_access_client.h"
#include "kivnet/url_forms.h"
#include "app_session_fixture.h"
#include "thread_state.h"

namespace {

using apptest::run;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

int receivedOf(const std::string& pingOutput) {
  std::smatch m;
  if (!std::regex_search(pingOutput, m, std::regex(R"((\d+) received)"))) return -1;
  return std::stoi(m[1]);
}

uint64_t counterOf(const std::string& text, const std::string& pattern) {
  std::smatch m;
  if (!std::regex_search(text, m, std::regex(pattern))) return 0;
  return std::stoull(m[1]);
}

// Descriptors opened since `before` that are not sockets of the library (its RPC session):
// the adapter, netlink sockets of the routes and the DNS block.
std::vector<std::string> leftoverDescriptors(const std::multiset<std::string>& before) {
  std::multiset<std::string> now = apptest::openDescriptors();
  for (const std::string& fd : before) {
    auto it = now.find(fd);
    if (it != now.end()) now.erase(it);
  }
  const std::set<std::string> netlink = apptest::netlinkSocketInodes();
  std::vector<std::string> leftover;
  for (const std::string& fd : now) {
    const bool socket = fd.rfind("socket:[", 0) == 0;
    const bool sessionWakeup = fd == "anon_inode:[eventfd]";
    if (socket && netlink.count(fd) != 0)
      leftover.push_back(fd + " (netlink)");
    else if (!socket && !sessionWakeup)
      leftover.push_back(fd);
  }
  return leftover;
}

// A disconnect leaves threads of the connection to end by themselves (the access login's round
// and keep-alive threads at their next look, the time-out sweeps at theirs, once a second),
// which a loaded machine runs late. The process's threads once no login thread is left and the
// count has stayed the same for longer than the slowest of those looks: a count taken earlier
// could hold a thread still on its way out, and a leak of one thread per connection would hide
// behind it. -1 when the count does not settle within the bound.
int settledThreadCount() {
  constexpr auto kQuiet = std::chrono::seconds(2);
  int count = -1;
  auto since = std::chrono::steady_clock::now();
  const bool settled = pollUntil(
      [&] {
        const int now = UdpAccessClient::getInstance()->loginThreads() == 0 ? apptest::threadCount() : -1;
        if (now != count) {
          count = now;
          since = std::chrono::steady_clock::now();
        }
        return count >= 0 && std::chrono::steady_clock::now() - since >= kQuiet;
      },
      std::chrono::seconds(30));
  return settled ? count : -1;
}

// Whether the process's threads come down to `count` or fewer; the bound (30 s) only ends the
// wait for threads that stay.
bool threadsComeDownTo(int count) {
  return pollUntil(
      [count] { return apptest::threadCount() <= count && UdpAccessClient::getInstance()->loginThreads() == 0; },
      std::chrono::seconds(30));
}

// Handles this thread's messages (the network watch's notices, the route judge's outcome) as the
// program's loop does, until `settled` holds; false when it does not within the bound.
template <class Condition>
bool handleMessagesUntil(Condition settled) {
  return pollUntil([&] {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    return settled();
  });
}

class TunnelEndToEndTest : public AppSessionTest {};

TEST_F(TunnelEndToEndTest, SignInClustersTrafficAndDisconnectLeavesTheSystemAsItWas) {
  signIn("ada@brimsel.test", "Correct-Horse-7");
  EXPECT_EQ(AppContext::getInstance().userInfo.uid, 100001u);
  const std::vector<std::string> servers = client_->chosenClusterServers();
  ASSERT_THAT(servers, ElementsAre("udp://198.51.100.10:443", "tcp://198.51.100.11:8443"));

  const int threadsBefore = apptest::threadCount();
  const std::multiset<std::string> fdsBefore = apptest::openDescriptors();

  std::string why;
  ASSERT_TRUE(client_->connect(servers, 20000, &why)) << why;
  EXPECT_EQ(client_->lastLogin().wParam, 1u);
  EXPECT_EQ(client_->lastLogin().lParam, 0);

  // The routes in place: everything into the tunnel, the cluster's servers around it.
  const std::string routes = run("ip -4 route show");
  EXPECT_THAT(routes, HasSubstr("0.0.0.0/1 via 10.128.225.117 dev tun0"));
  EXPECT_THAT(routes, HasSubstr("128.0.0.0/1 via 10.128.225.117 dev tun0"));
  EXPECT_THAT(routes, HasSubstr("198.51.100.10 via 192.0.2.1 dev c0"));
  EXPECT_THAT(routes, HasSubstr("198.51.100.11 via 192.0.2.1 dev c0"));
  EXPECT_THAT(run("ip route get 203.0.113.5"), HasSubstr("dev tun0"));
  // The servers' own routes went in before the tunnel took the default route.
  const std::string engineLog = run("cat " + ns_.scratch() + "/app.log");
  const size_t serverRoute = engineLog.find("set tun by pass route  198.51.100.10 successfully");
  const size_t splitRoute = engineLog.find("set tun by pass route  0.0.0.0 successfully");
  ASSERT_NE(serverRoute, std::string::npos) << engineLog.substr(0, 2000);
  ASSERT_NE(splitRoute, std::string::npos);
  EXPECT_LT(serverRoute, splitRoute);

  // Ping through the tunnel to a host behind the service.
  const std::string ping = run("ping -n -c 20 -i 0.2 -W 3 203.0.113.5");
  EXPECT_EQ(receivedOf(ping), 20) << ping;

  // 20 MB over TCP, intact.
  const std::string sent = ns_.scratch() + "/sent.bin";
  const std::string arrived = ns_.scratch() + "/arrived.bin";
  ASSERT_EQ(run("head -c 20971520 /dev/urandom > " + sent), "");
  FILE* listener = popen(ns_.inService("timeout 60 nc -l 203.0.113.5 5201 > " + arrived + " 2>&1").c_str(), "r");
  ASSERT_NE(listener, nullptr);
  int sendCode = 1;
  std::string sendOutput;
  for (int attempt = 0; attempt < 50 && sendCode != 0; ++attempt) {
    sendOutput = run("nc -N -w 20 203.0.113.5 5201 < " + sent, &sendCode);
    if (sendCode != 0) usleep(100000);
  }
  pclose(listener);
  EXPECT_EQ(sendCode, 0) << sendOutput;
  const std::string sums = run("sha256sum " + sent + " " + arrived + " | cut -d' ' -f1 | uniq | wc -l");
  EXPECT_EQ(sums, "1\n") << "the bytes arrived unchanged: " << run("ls -l " + sent + " " + arrived);

  // DNS: the resolver outside the tunnel is out of reach, the one through it answers.
  int outsideCode = 0;
  const std::string outside = run("dig @192.0.2.1 +tries=1 +time=2 +short www.brimsel.test", &outsideCode);
  EXPECT_NE(outsideCode, 0) << outside;
  const std::string inside = run("dig @203.0.113.53 +tries=2 +time=3 +short www.brimsel.test");
  EXPECT_EQ(inside, "198.51.100.80\n");

  // Disconnect: everything as it was, nothing of the connection left in the process.
  client_->disconnect();
  EXPECT_FALSE(TunnelController::getInstance().tunnelOpen());
  EXPECT_EQ(apptest::networkState(), before_);
  EXPECT_THAT(leftoverDescriptors(fdsBefore), ::testing::IsEmpty());
  const int threadsAfter = settledThreadCount();
  ASSERT_GE(threadsAfter, 0) << "the process's threads did not settle after a disconnect: " << apptest::threadCount();
  const size_t fdsAfter = apptest::openDescriptors().size();

  // A second connection opens a new access session; afterwards the process holds exactly what
  // it held after the first. Meanwhile the address mapping's list for the
  // tunnel servers changes (as an allocation pass may change it): the routes that were added
  // are the ones removed.
  ASSERT_TRUE(client_->connect(servers, 20000, &why)) << why;
  EXPECT_EQ(receivedOf(run("ping -n -c 3 -i 0.2 -W 3 203.0.113.5")), 3);
  {
    kiv::AllotDnsMapping& mapping = kiv::AllotDnsMapping::getInstance();
    kiv::MutexLock lock(mapping.mutex_);
    mapping.pinned_[kiv::urlDomainKey(tunnelAccessUrl)] = {"udp://198.51.100.99:443"};
  }
  client_->disconnect();
  EXPECT_EQ(apptest::networkState(), before_);
  EXPECT_TRUE(threadsComeDownTo(threadsAfter)) << apptest::threadCount() << " threads; " << threadsAfter
                                               << " after the first connection";
  EXPECT_EQ(apptest::openDescriptors().size(), fdsAfter);
  EXPECT_GE(threadsAfter, threadsBefore);

  ns_.down();
  const std::string counters = ns_.serviceOutput();
  EXPECT_GE(counterOf(counters, R"(to device (\d+))"), 20u + 14000u) << counters;
  EXPECT_GE(counterOf(counters, R"(from device (\d+))"), 20u) << counters;
  EXPECT_EQ(counterOf(counters, R"(dns 192\.0\.2\.1: (\d+) queries)"), 0u) << "no query escaped: " << counters;
  EXPECT_GE(counterOf(counters, R"(dns 203\.0\.113\.53: (\d+) queries)"), 1u) << counters;
}

// A run killed while connected cannot remove its routes (the servers' host routes, the tunnel's
// default-route split); the next start does, and only those, and none while that run goes on. The adapter keeps its address, as
// a system's virtual adapter does.
TEST_F(TunnelEndToEndTest, ARunKilledWhileConnectedLeavesNoRouteAfterTheNextStart) {
  const std::string routeTable = "ip -4 route show table all | grep -v 'dev tun0 .*proto kernel'";
  const std::string routesBefore = run(routeTable);
  const std::string state = ns_.scratch() + "/killed";
  ASSERT_EQ(run("mkdir -p " + state), "");
  std::string pid = run(std::string(HARLUNE_HEADLESS) + " --state " + state +
                        " --email ada@brimsel.test --password Correct-Horse-7 > " + state + "/out.txt 2>&1 & echo $!");
  while (!pid.empty() && pid.back() == '\n') pid.pop_back();
  ASSERT_FALSE(pid.empty());
  bool connected = false;
  for (int i = 0; i < 300 && !connected; ++i) {
    connected = run("cat " + state + "/out.txt").find("connected") != std::string::npos;
    if (!connected) usleep(100000);
  }
  ASSERT_TRUE(connected) << run("cat " + state + "/out.txt");
  const std::string recorded = run("cat " + state + "/brimsel.routes");
  EXPECT_FALSE(recorded.empty()) << "no record of the routes";
  // While the run that recorded them still goes, a start leaves its routes, and its traffic
  // through the tunnel, alone.
  const std::string routesConnected = run(routeTable);
  setExeDirectoryOverride(std::wstring(state.begin(), state.end()));
  TunnelController::getInstance().removeLeftRoutes();
  EXPECT_EQ(run(routeTable), routesConnected);
  EXPECT_EQ(run("cat " + state + "/brimsel.routes"), recorded);
  EXPECT_THAT(run("ip route get 203.0.113.5"), HasSubstr("dev tun0"));
  EXPECT_EQ(receivedOf(run("ping -n -c 1 -W 3 203.0.113.5")), 1);
  int killed = 1;
  run("kill -KILL " + pid + " && while kill -0 " + pid + " 2>/dev/null; do sleep 0.1; done", &killed);
  ASSERT_EQ(killed, 0);
  const std::string left = run("ip -4 route show");
  ASSERT_THAT(left, HasSubstr("198.51.100.10 via 192.0.2.1 dev c0")) << "the killed run's route";
  ASSERT_THAT(left, HasSubstr("0.0.0.0/1 via 10.128.225.117 dev tun0"));

  // A route the user added through the same gateway is not ours and stays.
  ASSERT_EQ(run("ip route add 198.51.100.77/32 via 192.0.2.1 dev c0"), "");
  TunnelController::getInstance().removeLeftRoutes();
  const std::string routes = run("ip -4 route show");
  EXPECT_THAT(routes, Not(HasSubstr("198.51.100.10 ")));
  EXPECT_THAT(routes, Not(HasSubstr("198.51.100.11 ")));
  EXPECT_THAT(routes, HasSubstr("198.51.100.77 via 192.0.2.1 dev c0"));
  int recordLeft = 0;
  run("test -e " + state + "/brimsel.routes", &recordLeft);
  EXPECT_NE(recordLeft, 0) << "the record is gone once its routes are";
  ASSERT_EQ(run("ip route del 198.51.100.77/32"), "");
  EXPECT_EQ(run(routeTable), routesBefore);
  // A second start finds nothing to do; the next connection adds and removes its own routes.
  TunnelController::getInstance().removeLeftRoutes();
  EXPECT_EQ(run(routeTable), routesBefore);
  signIn("ada@brimsel.test", "Correct-Horse-7");
  std::string why;
  ASSERT_TRUE(client_->connect(client_->chosenClusterServers(), 20000, &why)) << why;
  client_->disconnect();
  EXPECT_EQ(run(routeTable), routesBefore);
}

// The network watch's pass, called as its timer does. Two servers on one host (other ports):
// the host's route, removed by another program, is made once, not made and then found missing
// for the second. The tunnel's own routes removed by another program are made again, and the
// record follows; the disconnect leaves the system as it was.
TEST_F(TunnelEndToEndTest, TheRepairPassMakesEachHostsRouteOnceAndKeepsTheTunnelsRoutes) {
  signIn("ada@brimsel.test", "Correct-Horse-7");
  std::string why;
  ASSERT_TRUE(client_->connect(client_->chosenClusterServers(), 20000, &why)) << why;
  {
    kiv::AllotDnsMapping& mapping = kiv::AllotDnsMapping::getInstance();
    kiv::MutexLock lock(mapping.mutex_);
    mapping.pinned_[kiv::urlDomainKey(tunnelAccessUrl)] = {"udp://198.51.100.10:443", "udp://198.51.100.10:8443"};
  }
  const std::string log = ns_.scratch() + "/app.log";
  const auto madeAgain = [&] { return run("grep -c 'set tun by pass route  198.51.100.10 successfully' " + log); };
  const std::string madeBefore = madeAgain();
  ASSERT_EQ(run("ip route del 198.51.100.10/32 via 192.0.2.1 dev c0"), "");
  TunnelController& tunnel = TunnelController::getInstance();
  tunnel.repairBypassRoutes();
  EXPECT_EQ(std::stoi(madeAgain()), std::stoi(madeBefore) + 1) << run("tail -n 20 " + log);
  EXPECT_THAT(run("ip -4 route show 198.51.100.10"), HasSubstr("via 192.0.2.1 dev c0 proto static metric 1"));
  EXPECT_EQ(run("ip -4 route show 198.51.100.10 | wc -l"), "1\n");
  EXPECT_EQ(receivedOf(run("ping -n -c 1 -W 3 203.0.113.5")), 1);

  ASSERT_EQ(run("ip route del 0.0.0.0/1 dev tun0 && ip route del 8.8.8.8 dev tun0"), "");
  ASSERT_EQ(run("sed -i '/^0 2147483648 /d' " + ns_.scratch() + "/brimsel.routes"), "");
  tunnel.keepTunnelRoutes();
  EXPECT_THAT(run("ip -4 route show dev tun0"), HasSubstr("0.0.0.0/1 via 10.128.225.117 proto static metric 1"));
  EXPECT_THAT(run("ip -4 route show dev tun0"), HasSubstr("8.8.8.8 via 10.128.225.117 proto static metric 1"));
  EXPECT_THAT(run("cat " + ns_.scratch() + "/brimsel.routes"), HasSubstr("\n0 2147483648 176218485 "));
  EXPECT_THAT(run("ip route get 203.0.113.5"), HasSubstr("dev tun0"));
  // One removal of every route of the tunnel's, seen by the watch one route a pass: each route is
  // made again once, which is no fight, and the connection stays.
  for (const char* route : {"0.0.0.0/1", "128.0.0.0/1", "8.8.8.8"}) {
    ASSERT_EQ(run(std::string("ip route del ") + route + " dev tun0"), "");
    tunnel.keepTunnelRoutes();
  }
  EXPECT_TRUE(tunnel.tunnelOpen()) << "one removal of all the routes is not a fight";
  EXPECT_THAT(run("ip route get 203.0.113.5"), HasSubstr("dev tun0"));

  client_->disconnect();
  EXPECT_EQ(apptest::networkState(), before_);
}

// Another program's routes: a half there before the connect refuses it; one put in place of the
// tunnel's while connected, or the tunnel's removed a third time within 5 s, ends the connection
// with the window's text for it. The "made again" line keeps to its budget, and the system is as
// it was once the other program's routes are gone.
TEST_F(TunnelEndToEndTest, AnotherProgramsRoutesRefuseOrEndTheConnection) {
  signIn("ada@brimsel.test", "Correct-Horse-7");
  TunnelController& tunnel = TunnelController::getInstance();
  std::string why;

  ASSERT_EQ(run("ip route add 128.0.0.0/1 via 192.0.2.1 dev c0 metric 0"), "");
  const std::string withTheirs = apptest::networkState();
  EXPECT_FALSE(client_->connect(client_->chosenClusterServers(), 20000, &why));
  EXPECT_THAT(why, HasSubstr("another program's routes"));
  ASSERT_NE(tunnel.lastErrorKey(), nullptr);
  EXPECT_STREQ(tunnel.lastErrorKey(), kOtherProgramRoutesKey);
  EXPECT_FALSE(tunnel.tunnelOpen());
  EXPECT_EQ(apptest::networkState(), withTheirs) << "the connect leaves nothing of its own";
  ASSERT_EQ(run("ip route del 128.0.0.0/1 via 192.0.2.1 dev c0 metric 0"), "");

  ASSERT_TRUE(client_->connect(client_->chosenClusterServers(), 20000, &why)) << why;
  ASSERT_EQ(run("ip route replace 0.0.0.0/1 via 192.0.2.1 dev c0 metric 1"), "");
  tunnel.keepTunnelRoutes();
  EXPECT_TRUE(handleMessagesUntil([&] { return !tunnel.tunnelOpen(); }))
      << "made again behind the other program's, the half carries nothing";
  EXPECT_STREQ(tunnel.lastErrorKey(), kOtherProgramRoutesKey);
  ASSERT_EQ(run("ip route del 0.0.0.0/1 via 192.0.2.1 dev c0 metric 1"), "");
  EXPECT_EQ(apptest::networkState(), before_);

  ASSERT_TRUE(client_->connect(client_->chosenClusterServers(), 20000, &why)) << why;
  // The application's lines while the routes are removed again and again.
  std::mutex linesLock;
  std::vector<std::string> lines;
  struct SinkGuard {
    ~SinkGuard() { setAppLogSink(nullptr); }
  } sinkGuard;
  setAppLogSink([&](const AppLogLine& line) {
    std::lock_guard<std::mutex> g(linesLock);
    lines.push_back(line.text);
  });
  int rounds = 0;
  for (; rounds < 20 && tunnel.tunnelOpen(); ++rounds) {
    ASSERT_EQ(run("ip route del 0.0.0.0/1 dev tun0"), "");
    tunnel.keepTunnelRoutes();
  }
  setAppLogSink(nullptr);
  EXPECT_FALSE(tunnel.tunnelOpen()) << "another program that keeps removing the routes is not fought";
  EXPECT_EQ(rounds, 3) << "the third making-again within 5 s ends the connection";
  const auto said = [&](const char* text) {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.find(text) != std::string::npos; });
  };
  EXPECT_EQ(said("made again 3 times within 5000 ms"), 1);
  EXPECT_EQ(said("made again ("), 2) << "a line for each within the limit, the end's line for the third";
  EXPECT_STREQ(tunnel.lastErrorKey(), kOtherProgramRoutesKey);
  EXPECT_EQ(apptest::networkState(), before_);
}

}  // namespace
