// Route, interface and address change notifications, checked inside a namespace of their own
// against changes made with the ip tool.
#include <winsock2.h>
#include <ws2ipdef.h>
#include <iphlpapi.h>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "netns_scope.h"

namespace {

using netns::must;
using netns::run;

// Bounds the wait for a change the system must tell of; reached only when it never comes.
constexpr auto kPatience = std::chrono::seconds(10);

std::string text_of(const SOCKADDR_INET& address) {
  if (address.si_family != AF_INET) return "family " + std::to_string(address.si_family);
  const UCHAR* b = reinterpret_cast<const UCHAR*>(&address.Ipv4.sin_addr);
  return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." + std::to_string(b[3]);
}

// One callback as it came: its type, the row in words, and whether it came on another thread.
struct told {
  MIB_NOTIFICATION_TYPE type;
  std::string row;  // empty when the call had no row
  ULONG ifindex;
  bool connected;
  std::thread::id thread;
};

class recorder {
 public:
  // Notifies under the lock: a callback that cancelled its own registration is not waited
  // for, and the test may end (and this go) as soon as the waiter has the lock back.
  void add(const told& t) {
    std::lock_guard<std::mutex> g(lock_);
    calls_.push_back(t);
    changed_.notify_all();
  }
  // Waits until a call satisfies `match`; true when one did.
  template <class Match>
  bool wait_for(Match match) {
    return wait_for_count(match, 1);
  }
  // Waits until `count` calls satisfy `match`.
  template <class Match>
  bool wait_for_count(Match match, size_t count) {
    std::unique_lock<std::mutex> g(lock_);
    return changed_.wait_for(g, kPatience, [&] {
      size_t n = 0;
      for (const told& t : calls_) n += match(t) ? 1 : 0;
      return n >= count;
    });
  }
  std::vector<told> calls() {
    std::lock_guard<std::mutex> g(lock_);
    return calls_;
  }

  // Written before the change that makes the callback read it; the system's socket orders the
  // two, which the race checker cannot see.
  std::atomic<HANDLE> handle{nullptr};
  bool cancel_from_callback = false;
  NETIO_STATUS cancel_status = ERROR_GEN_FAILURE;

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<told> calls_;
};

VOID WINAPI on_route(PVOID context, PMIB_IPFORWARD_ROW2 row, MIB_NOTIFICATION_TYPE type) {
  auto* r = static_cast<recorder*>(context);
  told t{type, "", 0, false, std::this_thread::get_id()};
  if (row != nullptr) {
    t.row = text_of(row->DestinationPrefix.Prefix) + "/" + std::to_string(row->DestinationPrefix.PrefixLength) +
            " via " + text_of(row->NextHop);
    t.ifindex = row->InterfaceIndex;
  }
  if (r->cancel_from_callback && row != nullptr) r->cancel_status = CancelMibChangeNotify2(r->handle);
  r->add(t);
}

VOID WINAPI on_interface(PVOID context, PMIB_IPINTERFACE_ROW row, MIB_NOTIFICATION_TYPE type) {
  told t{type, "", 0, false, std::this_thread::get_id()};
  if (row != nullptr) {
    t.row = "family " + std::to_string(row->Family);
    t.ifindex = row->InterfaceIndex;
    t.connected = row->Connected != FALSE;
  }
  static_cast<recorder*>(context)->add(t);
}

VOID WINAPI on_address(PVOID context, PMIB_UNICASTIPADDRESS_ROW row, MIB_NOTIFICATION_TYPE type) {
  told t{type, "", 0, false, std::this_thread::get_id()};
  if (row != nullptr) {
    t.row = text_of(row->Address) + "/" + std::to_string(row->OnLinkPrefixLength);
    t.ifindex = row->InterfaceIndex;
  }
  static_cast<recorder*>(context)->add(t);
}

constexpr NETIO_STATUS kDone = NO_ERROR;

bool without_row(const told& t) { return t.type == MibParameterNotification && t.row.empty(); }

class ChangeNotifyTest : public netns::NetnsTest {
 protected:
  void SetUp() override {
    NetnsTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(netns::add_link("d0"));
    ASSERT_NO_FATAL_FAILURE(must("ip addr add 192.0.2.10/24 dev d0"));
    d0_ = std::stoul(run("ip -o link show d0 | cut -d: -f1"));
  }
  ULONG d0_ = 0;
};

// A registration cancelled when it goes out of scope: declared after the recorder it calls, so
// that no callback reaches a recorder that is gone.
struct registration {
  ~registration() {
    if (handle != nullptr) CancelMibChangeNotify2(handle);
  }
  HANDLE handle = nullptr;
};

TEST_F(ChangeNotifyTest, RoutesAddedAndDeletedAreToldWithTheirRowOnAThreadOfTheSystem) {
  recorder routes;
  registration watch;
  ASSERT_EQ(NotifyRouteChange2(AF_INET, on_route, &routes, FALSE, &watch.handle), kDone);
  must("ip route add 198.51.100.10/32 via 192.0.2.1 dev d0");
  must("ip route del 198.51.100.10/32 via 192.0.2.1 dev d0");
  const std::string route = "198.51.100.10/32 via 192.0.2.1";
  EXPECT_TRUE(routes.wait_for([&](const told& t) {
    return t.type == MibAddInstance && t.row == route && t.ifindex == d0_ && t.thread != std::this_thread::get_id();
  }));
  EXPECT_TRUE(routes.wait_for([&](const told& t) { return t.type == MibDeleteInstance && t.row == route; }));
  // A default route is a prefix of length 0.
  must("ip route add default via 192.0.2.1 dev d0");
  EXPECT_TRUE(routes.wait_for([](const told& t) {
    return t.type == MibAddInstance && t.row == "0.0.0.0/0 via 192.0.2.1";
  }));
  for (const told& t : routes.calls()) EXPECT_NE(t.type, MibInitialNotification) << "not asked for";
}

TEST_F(ChangeNotifyTest, AnInitialNotificationComesFirstWithoutARow) {
  recorder routes;
  registration watch;
  ASSERT_EQ(NotifyRouteChange2(AF_UNSPEC, on_route, &routes, TRUE, &watch.handle), kDone);
  ASSERT_TRUE(routes.wait_for([](const told& t) { return t.type == MibInitialNotification; }));
  must("ip route add 198.51.100.11/32 dev d0");
  ASSERT_TRUE(routes.wait_for([](const told& t) { return t.type == MibAddInstance; }));
  const std::vector<told> calls = routes.calls();
  EXPECT_EQ(calls.front().type, MibInitialNotification);
  EXPECT_EQ(calls.front().row, "");
}

TEST_F(ChangeNotifyTest, ALinkDownAndUpIsToldAsItsInterfaceDisconnectedAndConnected) {
  recorder interfaces;
  registration watch;
  ASSERT_EQ(NotifyIpInterfaceChange(AF_INET, on_interface, &interfaces, FALSE, &watch.handle), kDone);
  must("ip link set d0 down");
  ASSERT_TRUE(interfaces.wait_for([&](const told& t) { return t.ifindex == d0_ && !t.connected; }));
  must("ip link set d0 up");
  EXPECT_TRUE(interfaces.wait_for([&](const told& t) {
    return t.ifindex == d0_ && t.connected && t.type == MibParameterNotification && t.row == "family 2";
  }));
  // A link removed is an interface deleted.
  must("ip link del d0");
  EXPECT_TRUE(interfaces.wait_for([&](const told& t) { return t.ifindex == d0_ && t.type == MibDeleteInstance; }));
}

TEST_F(ChangeNotifyTest, AddressesAddedAndRemovedAreToldOfTheirFamilyOnly) {
  recorder addresses;
  registration watch;
  ASSERT_EQ(NotifyUnicastIpAddressChange(AF_INET, on_address, &addresses, FALSE, &watch.handle), kDone);
  must("ip addr add 2001:db8::5/64 dev d0 nodad");
  must("ip addr add 192.0.2.3/24 dev d0");
  must("ip addr del 192.0.2.10/24 dev d0");
  EXPECT_TRUE(addresses.wait_for([&](const told& t) {
    return t.type == MibAddInstance && t.row == "192.0.2.3/24" && t.ifindex == d0_;
  }));
  EXPECT_TRUE(addresses.wait_for([](const told& t) {
    return t.type == MibDeleteInstance && t.row == "192.0.2.10/24";
  }));
  for (const told& t : addresses.calls()) EXPECT_NE(t.row.substr(0, 6), "family") << "an IPv6 address was told";
}

// A second registration that stays is the witness: once it has heard of a change, the
// cancelled one would have too.
TEST_F(ChangeNotifyTest, NoCallbackFollowsACancel) {
  recorder cancelled, witness;
  registration gone;
  ASSERT_EQ(NotifyRouteChange2(AF_INET, on_route, &cancelled, FALSE, &gone.handle), kDone);
  const HANDLE h = gone.handle;
  registration watch;
  ASSERT_EQ(NotifyRouteChange2(AF_INET, on_route, &witness, FALSE, &watch.handle), kDone);
  ASSERT_EQ(CancelMibChangeNotify2(h), kDone);
  must("ip route add 198.51.100.12/32 dev d0");
  ASSERT_TRUE(witness.wait_for([](const told& t) { return t.row == "198.51.100.12/32 via 0.0.0.0"; }));
  EXPECT_TRUE(cancelled.calls().empty());
  EXPECT_EQ(CancelMibChangeNotify2(h), static_cast<NETIO_STATUS>(ERROR_INVALID_HANDLE)) << "cancelled twice";
}

TEST_F(ChangeNotifyTest, ACancelFromTheCallbackItselfReturnsAndEndsTheCalls) {
  recorder routes, witness;
  routes.cancel_from_callback = true;
  registration own;
  ASSERT_EQ(NotifyRouteChange2(AF_INET, on_route, &routes, FALSE, &own.handle), kDone);
  routes.handle = own.handle;
  registration watch;
  ASSERT_EQ(NotifyRouteChange2(AF_INET, on_route, &witness, FALSE, &watch.handle), kDone);
  must("ip route add 198.51.100.13/32 dev d0");
  ASSERT_TRUE(routes.wait_for([](const told&) { return true; }));
  EXPECT_EQ(routes.cancel_status, kDone);
  must("ip route add 198.51.100.14/32 dev d0");
  ASSERT_TRUE(witness.wait_for([](const told& t) { return t.row.rfind("198.51.100.14/", 0) == 0; }));
  EXPECT_EQ(routes.calls().size(), 1u);
}

// The routes through a link stay in the system's table when its carrier goes, only out of use,
// and it tells of no route then: the registration tells its caller to read the table again, at
// the loss and at the return.
TEST_F(ChangeNotifyTest, ACarrierLostAndRegainedIsToldToRouteWatchersWithoutARow) {
  // The far end in a namespace of its own, so that only d0's carrier changes here.
  const std::string far = "hcn" + std::to_string(getpid());
  must("ip netns add " + far);
  struct far_end {
    std::string name;
    ~far_end() { run("ip netns del " + name); }
  } gone_with_the_test{far};
  must("ip link set d0p netns " + far + " && ip -n " + far + " link set d0p up");
  // Moved, the far end went down and came up: its carrier is back here before the watch starts.
  const auto carrier = [] { return run("ip link show d0").find("state UP") != std::string::npos; };
  for (int i = 0; i < 100 && !carrier(); ++i) usleep(50 * 1000);
  ASSERT_TRUE(carrier()) << run("ip link show d0");
  must("ip route add default via 192.0.2.1 dev d0");
  recorder routes;
  registration watch;
  ASSERT_EQ(NotifyRouteChange2(AF_INET, on_route, &routes, FALSE, &watch.handle), kDone);
  must("ip -n " + far + " link set d0p down");
  ASSERT_TRUE(routes.wait_for(without_row));
  EXPECT_EQ(routes.calls().size(), 1u) << "the carrier's loss is told once, and no route with it";
  must("ip -n " + far + " link set d0p up");
  EXPECT_TRUE(routes.wait_for_count(without_row, 2));
}

// An IPv4 address in network order.
DWORD dotted(UCHAR a, UCHAR b, UCHAR c, UCHAR d) {
  const UCHAR bytes[4] = {a, b, c, d};
  DWORD address;
  memcpy(&address, bytes, sizeof(address));
  return address;
}

// Another table's default is chosen only once a rule consults that table: the rule alone
// changes the route the system chooses, and the watch tells of it (without a row: neither is a
// row of the forwarding table), as it tells of that table's routes.
TEST_F(ChangeNotifyTest, ARuleAloneThatChangesTheChosenRouteIsTold) {
  must("ip addr add 203.0.113.2/24 dev d0");
  must("ip route add default via 192.0.2.1 dev d0");
  recorder routes;
  registration watch;
  ASSERT_EQ(NotifyRouteChange2(AF_INET, on_route, &routes, FALSE, &watch.handle), kDone);
  must("ip route add default via 203.0.113.1 dev d0 table 51820");
  ASSERT_TRUE(routes.wait_for(without_row)) << "a route of another table is told";
  const auto chosen_next_hop = [] {
    MIB_IPFORWARDROW best{};
    EXPECT_EQ(GetBestRoute(dotted(198, 51, 100, 20), 0, &best), static_cast<DWORD>(NO_ERROR));
    return best.dwForwardNextHop;
  };
  EXPECT_EQ(chosen_next_hop(), dotted(192, 0, 2, 1)) << "no rule consults table 51820 yet";
  must("ip rule add pref 100 lookup 51820");
  struct rule_gone {
    ~rule_gone() { run("ip rule del pref 100 lookup 51820"); }
  } undo;
  EXPECT_TRUE(routes.wait_for_count(without_row, 2)) << "the rule is told";
  EXPECT_EQ(chosen_next_hop(), dotted(203, 0, 113, 1)) << "the rule alone changed the choice";
  for (const told& t : routes.calls()) EXPECT_EQ(t.row, "") << "no row of the main table changed";
  must("ip rule del pref 100 lookup 51820");
  EXPECT_TRUE(routes.wait_for_count(without_row, 3)) << "the rule's removal is told";
  EXPECT_EQ(chosen_next_hop(), dotted(192, 0, 2, 1));
}

// The descriptors this process has open, each with what it is.
std::map<int, std::string> open_descriptors() {
  std::map<int, std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (!error) found[std::stoi(entry.path().filename().string())] = target;
  }
  return found;
}

// The routing socket replaced under the registration by something that cannot be read as one:
// every read fails, and the registration rests between them. A cancel then returns at once
// rather than after the rest.
TEST_F(ChangeNotifyTest, ACancelWhileTheReadsFailReturnsWithoutWaitingOutTheirPause) {
  const std::map<int, std::string> before = open_descriptors();
  recorder routes;
  registration watch;
  ASSERT_EQ(NotifyRouteChange2(AF_INET, on_route, &routes, FALSE, &watch.handle), kDone);
  std::vector<int> sockets;
  // The listing's own descriptor may have had the number the socket has now.
  for (const auto& [fd, what] : open_descriptors())
    if (what.rfind("socket:", 0) == 0 && (before.count(fd) == 0 || before.at(fd) != what)) sockets.push_back(fd);
  ASSERT_EQ(sockets.size(), 1u) << "the registration's routing socket";
  const int socket_fd = sockets.front();
  const int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(null_fd, 0);
  ASSERT_EQ(dup2(null_fd, socket_fd), socket_fd);
  close(null_fd);
  // A wait begun before still watches the socket that was there: a change ends it, and the
  // read that follows finds the descriptor replaced.
  must("ip route add 198.51.100.15/32 dev d0");
  // A failed read is told as changes that may have been missed; the registration then rests.
  ASSERT_TRUE(routes.wait_for(without_row));
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(CancelMibChangeNotify2(watch.handle), kDone);
  watch.handle = nullptr;
  // The rest is a second; a cancel that waited it out would take that long.
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_LT(took.count(), 500) << "ms for the cancel";
}

TEST(ChangeNotifyArguments, AreRefusedAsTheSystemRefusesThem) {
  recorder r;
  HANDLE h = nullptr;
  const NETIO_STATUS invalid = ERROR_INVALID_PARAMETER;
  EXPECT_EQ(NotifyRouteChange2(AF_UNIX, on_route, &r, FALSE, &h), invalid) << "another family";
  EXPECT_EQ(NotifyRouteChange2(AF_INET, nullptr, &r, FALSE, &h), invalid) << "no callback";
  EXPECT_EQ(NotifyIpInterfaceChange(AF_INET, on_interface, &r, FALSE, nullptr), invalid) << "no handle";
  EXPECT_EQ(NotifyUnicastIpAddressChange(77, on_address, &r, FALSE, &h), invalid) << "another family";
  EXPECT_EQ(CancelMibChangeNotify2(nullptr), invalid);
  int unknown = 0;
  EXPECT_EQ(CancelMibChangeNotify2(&unknown), static_cast<NETIO_STATUS>(ERROR_INVALID_HANDLE));
}

}  // namespace
