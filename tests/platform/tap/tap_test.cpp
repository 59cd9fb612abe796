// The TAP adapter over a real TUN device, inside a network namespace of the test's own;
// the ip tool and plain sockets are the independent witnesses.
#include <windows.h>
#include <winioctl.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <netlink/cache.h>
#include <netlink/errno.h>
#include <netlink/socket.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "adapter_guid.h"
#include "installed_adapter.h"
#include "link_ready.h"
#include "netns_scope.h"
#include "tap_model.h"
#include "thread_state.h"

namespace {

using netns::must;
using netns::run;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr DWORD kGetVersion = 0x220008;
constexpr DWORD kGetMtu = 0x22000c;
constexpr DWORD kGetInfo = 0x220010;
constexpr DWORD kPointToPoint = 0x220014;
constexpr DWORD kMediaStatus = 0x220018;
constexpr DWORD kDhcpMasq = 0x22001c;
constexpr DWORD kDhcpOptions = 0x220024;

uint32_t addr(const char* text) { return inet_addr(text); }

std::string device_path(const char* ifname) {
  char guid[ADAPTER_GUID_TEXT_SIZE];
  adapter_guid_text(ifname, guid);
  return std::string("\\\\.\\Global\\") + guid + ".tap";
}

// The adapter's address list (where a killed handle's lease is found) made unreadable on demand:
// the test binary is linked with the library's call wrapped.
std::atomic<bool> gAddressListFails{false};

}  // namespace

extern "C" int __real_rtnl_addr_alloc_cache(nl_sock* sock, nl_cache** cache);
extern "C" int __wrap_rtnl_addr_alloc_cache(nl_sock* sock, nl_cache** cache) {
  if (gAddressListFails.load()) return -NLE_NOACCESS;
  return __real_rtnl_addr_alloc_cache(sock, cache);
}

namespace {

int thread_count() {
  int count = 0;
  DIR* dir = opendir("/proc/self/task");
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(dir);
  return count;
}

uint16_t checksum(const uint8_t* data, size_t length) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < length; i += 2) sum += (data[i] << 8) | data[i + 1];
  if (length & 1) sum += data[length - 1] << 8;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

// An IPv4 UDP datagram (no UDP checksum) from source to destination.
std::vector<uint8_t> udp_packet(uint32_t source, uint32_t destination, uint16_t port, const std::string& payload) {
  std::vector<uint8_t> p(28 + payload.size());
  p[0] = 0x45;
  p[2] = static_cast<uint8_t>(p.size() >> 8);
  p[3] = static_cast<uint8_t>(p.size());
  p[8] = 64;
  p[9] = 17;
  memcpy(&p[12], &source, 4);
  memcpy(&p[16], &destination, 4);
  const uint16_t ip_sum = checksum(p.data(), 20);
  p[10] = static_cast<uint8_t>(ip_sum >> 8);
  p[11] = static_cast<uint8_t>(ip_sum);
  p[20] = 0x30;
  p[21] = 0x39;
  p[22] = static_cast<uint8_t>(port >> 8);
  p[23] = static_cast<uint8_t>(port);
  const size_t udp_length = 8 + payload.size();
  p[24] = static_cast<uint8_t>(udp_length >> 8);
  p[25] = static_cast<uint8_t>(udp_length);
  memcpy(&p[28], payload.data(), payload.size());
  return p;
}

class TapTest : public netns::NetnsTest {
 protected:
  void SetUp() override {
    NetnsTest::SetUp();
    if (IsSkipped()) return;
    if (access("/dev/net/tun", R_OK | W_OK) != 0) GTEST_SKIP() << "this machine has no /dev/net/tun";
    tap_model::reset();
    ASSERT_NO_FATAL_FAILURE(netns::add_adapter("tunA"));
    event_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ov_.hEvent = event_;
  }

  void TearDown() override {
    if (device_ != nullptr && device_ != INVALID_HANDLE_VALUE) CloseHandle(device_);
    if (event_ != nullptr) CloseHandle(event_);
    tap_model::reset();
    NetnsTest::TearDown();
  }

  HANDLE open(const char* ifname) {
    return CreateFileA(device_path(ifname).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_SYSTEM | FILE_FLAG_OVERLAPPED, nullptr);
  }

  DWORD control(DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size) {
    DWORD returned = 0;
    return DeviceIoControl(device_, code, const_cast<void*>(in), in_size, out, out_size, &returned, nullptr)
               ? ERROR_SUCCESS
               : GetLastError();
  }

  // The driver set-up the engine makes: point-to-point pair, DHCP lease, options, media on.
  void configure() {
    const uint32_t pair[2] = {addr("10.128.225.118"), addr("10.128.225.117")};
    uint32_t echo[2];
    ASSERT_EQ(control(kPointToPoint, pair, 8, echo, 8), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(memcmp(pair, echo, 8), 0);
    const uint32_t lease[4] = {addr("10.128.225.118"), addr("255.255.255.255"), addr("10.128.225.117"), 31536000};
    ASSERT_EQ(control(kDhcpMasq, lease, 16, nullptr, 0), static_cast<DWORD>(ERROR_SUCCESS));
    const uint8_t options[6] = {6, 4, 8, 8, 8, 8};
    ASSERT_EQ(control(kDhcpOptions, options, 6, nullptr, 0), static_cast<DWORD>(ERROR_SUCCESS));
    const uint32_t connected = 1;
    ASSERT_EQ(control(kMediaStatus, &connected, 4, nullptr, 0), static_cast<DWORD>(ERROR_SUCCESS));
  }

  // A UDP socket on the adapter's address, port 5000, for what is written to the device.
  static int bound_receiver() {
    const int receiver = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(5000);
    local.sin_addr.s_addr = addr("10.128.225.118");
    if (bind(receiver, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
      close(receiver);
      return -1;
    }
    return receiver;
  }

  HANDLE device_ = nullptr;
  HANDLE event_ = nullptr;
  OVERLAPPED ov_{};
  uint8_t buffer_[65535];
};

TEST_F(TapTest, OpensTheTunDeviceOfItsGuidOnceAtATime) {
  ASSERT_NO_FATAL_FAILURE(must("ip tuntap add dev tapB mode tap"));
  device_ = open("tunA");
  ASSERT_NE(device_, INVALID_HANDLE_VALUE) << GetLastError();

  EXPECT_EQ(open("tunA"), INVALID_HANDLE_VALUE) << "the adapter is opened without sharing";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(open("tapB"), INVALID_HANDLE_VALUE) << "an Ethernet-mode device is no adapter of this driver";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(open("nosuch"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  ASSERT_TRUE(CloseHandle(device_));
  device_ = open("tunA");
  EXPECT_NE(device_, INVALID_HANDLE_VALUE) << "closing gives the adapter back";
  EXPECT_THAT(run("ip -d link show dev tunA"), HasSubstr("persist on")) << "the installed adapter stays";
}

// Only the program's own adapters open: a TUN device of the user's (no mark), one whose mark
// is some other text, a marked device renamed since and a marked device in TAP mode (it carries
// Ethernet frames) are no adapters, and none of them changes at all for the attempt.
TEST_F(TapTest, DevicesWithoutTheProgramsMarkNeverOpenAndStayAsTheyAre) {
  ASSERT_NO_FATAL_FAILURE(must("ip tuntap add dev tunU mode tun && ip addr add 10.77.0.1/24 dev tunU && "
                               "ip link set dev tunU up && ip route add 198.51.100.99/32 dev tunU"));
  ASSERT_NO_FATAL_FAILURE(must("ip tuntap add dev tunF mode tun && ip link set dev tunF alias harlune-adapter:tunA"));
  ASSERT_NO_FATAL_FAILURE(netns::add_adapter("tunM"));
  ASSERT_NO_FATAL_FAILURE(must("ip link set dev tunM name tunN"));
  ASSERT_NO_FATAL_FAILURE(
      must("ip tuntap add dev tapM mode tap && ip link set dev tapM alias " + adapter_mark("tapM")));
  const std::vector<std::string> names = {"tunU", "tunF", "tunN", "tapM"};
  std::vector<std::string> before;
  for (const std::string& name : names) before.push_back(netns::tun_device_state(name));
  ASSERT_THAT(before[0], HasSubstr("vnet_hdr off"));
  ASSERT_THAT(before[0], HasSubstr("ignore_routes_with_linkdown:0"));

  for (const char* name : {"tunU", "tunF", "tunN", "tunM", "tapM"}) {
    EXPECT_EQ(open(name), INVALID_HANDLE_VALUE) << name;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << name;
  }
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(netns::tun_device_state(names[i]), before[i]) << names[i];
  EXPECT_THAT(run("ip route get 198.51.100.99"), HasSubstr("dev tunU"));
  device_ = open("tunA");
  EXPECT_NE(device_, INVALID_HANDLE_VALUE) << "the marked one beside them";
}

TEST_F(TapTest, DriverAnswersVersionMtuAndInformation) {
  ASSERT_NO_FATAL_FAILURE(must("ip link set dev tunA mtu 1400"));
  device_ = open("tunA");
  ASSERT_NE(device_, INVALID_HANDLE_VALUE);

  uint32_t version[3] = {};
  ASSERT_EQ(control(kGetVersion, version, 12, version, 12), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(version[0], 9u);
  EXPECT_GE(version[1], 9u);
  tap_model::set_version({10, 0, 0});
  ASSERT_EQ(control(kGetVersion, version, 12, version, 12), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(version[0], 10u);
  EXPECT_EQ(control(kGetVersion, nullptr, 0, version, 8), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  uint32_t mtu = 0;
  ASSERT_EQ(control(kGetMtu, &mtu, 4, &mtu, 4), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(mtu, 1400u);

  char info[256] = {};
  ASSERT_EQ(control(kGetInfo, info, sizeof(info), info, sizeof(info)), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_THAT(std::string(info), HasSubstr("tunA"));

  EXPECT_EQ(control(0x22002c, nullptr, 0, nullptr, 0), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
  tap_model::reject_control(kGetMtu, ERROR_GEN_FAILURE);
  EXPECT_EQ(control(kGetMtu, &mtu, 4, &mtu, 4), static_cast<DWORD>(ERROR_GEN_FAILURE));
}

TEST_F(TapTest, MediaConnectAssignsTheLeaseWithItsPeerAndCloseTakesItBack) {
  device_ = open("tunA");
  ASSERT_NE(device_, INVALID_HANDLE_VALUE);
  ASSERT_NO_FATAL_FAILURE(configure());

  const std::string address = run("ip -4 addr show dev tunA");
  EXPECT_THAT(address, HasSubstr("inet 10.128.225.118 peer 10.128.225.117/32"));
  EXPECT_THAT(address, HasSubstr("valid_lft 315")) << "the lease time bounds the address";
  EXPECT_THAT(run("ip link show dev tunA"), HasSubstr(",UP"));
  EXPECT_THAT(run("ip route get 10.128.225.117"), HasSubstr("dev tunA"));

  char guid[ADAPTER_GUID_TEXT_SIZE];
  adapter_guid_text("tunA", guid);
  tap_model::driver_state state;
  ASSERT_TRUE(tap_model::recorded_state(guid, &state));
  EXPECT_EQ(state.dhcp_options, (std::vector<uint8_t>{6, 4, 8, 8, 8, 8}));
  EXPECT_EQ(state.dhcp_lease, 31536000u);

  ASSERT_TRUE(CloseHandle(device_));
  device_ = nullptr;
  EXPECT_THAT(run("ip -4 addr show dev tunA"), Not(HasSubstr("10.128.225.118")));
  EXPECT_THAT(run("ip link show dev tunA"), Not(HasSubstr(",UP"))) << "the link is left as it was found";
}

// The media follows the open handle, as a Windows adapter's does: carrier while the driver is
// told the media is connected, none once the process holding the handle is gone (killed, so
// nothing of it runs), and routes through the adapter are out of use without it, so traffic
// falls back to the default route.
TEST_F(TapTest, CarrierFollowsTheHandleAndRoutesAreIgnoredWithoutIt) {
  ASSERT_NO_FATAL_FAILURE(must("ip link add d0 type veth peer name d0p && ip link set d0p up && "
                               "ip addr add 192.0.2.2/24 dev d0 && ip link set d0 up"));
  ASSERT_NO_FATAL_FAILURE(must("ip route add default via 192.0.2.1 dev d0"));
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    device_ = open("tunA");
    if (device_ == INVALID_HANDLE_VALUE) _exit(1);
    configure();
    if (::testing::Test::HasFailure() || system("ip route add 0.0.0.0/1 via 10.128.225.117 dev tunA") != 0) _exit(1);
    const char byte = 1;
    if (write(ready[1], &byte, 1) != 1) _exit(1);
    for (;;) pause();
  }
  close(ready[1]);
  char byte = 0;
  const bool held = read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  if (held) {
    EXPECT_EQ(run("cat /proc/sys/net/ipv4/conf/tunA/ignore_routes_with_linkdown"), "1\n");
    EXPECT_THAT(run("ip link show dev tunA"), HasSubstr("LOWER_UP"));
    EXPECT_THAT(run("ip route get 8.8.8.8"), HasSubstr("dev tunA"));
  }
  kill(holder, SIGKILL);
  int status = 0;
  waitpid(holder, &status, 0);
  ASSERT_TRUE(held) << "the holding process could not set the adapter up";
  EXPECT_THAT(run("ip link show dev tunA"), HasSubstr("NO-CARRIER"));
  EXPECT_THAT(run("ip route show dev tunA"), HasSubstr("linkdown"));
  EXPECT_THAT(run("ip route get 8.8.8.8"), HasSubstr("dev d0"));
  EXPECT_THAT(run("ip route get 10.128.225.117"), HasSubstr("dev d0"));

  // The next handle connects the media again and the routes are in use once more.
  device_ = open("tunA");
  ASSERT_NE(device_, INVALID_HANDLE_VALUE);
  EXPECT_THAT(run("ip route get 8.8.8.8"), HasSubstr("dev d0")) << "no carrier before the media is connected";
  ASSERT_NO_FATAL_FAILURE(configure());
  ASSERT_NO_FATAL_FAILURE(must("ip route replace 0.0.0.0/1 via 10.128.225.117 dev tunA"));
  EXPECT_THAT(run("ip route get 8.8.8.8"), HasSubstr("dev tunA"));
}

// What a killed process's lease left on the adapter goes with the next handle, and so does the
// link that process brought up; an address the user put there stays, and a link set up with
// no lease of the driver's on it is the user's and stays up.
TEST_F(TapTest, NextHandleRemovesTheLeaseAndTheLinkAnEndedHandleLeft) {
  ASSERT_NO_FATAL_FAILURE(must("ip link set dev tunA up"));
  device_ = open("tunA");
  ASSERT_NE(device_, INVALID_HANDLE_VALUE);
  EXPECT_THAT(run("ip link show dev tunA"), HasSubstr(",UP")) << "up without a lease: not the driver's doing";
  ASSERT_TRUE(CloseHandle(device_));

  ASSERT_NO_FATAL_FAILURE(must("ip addr add 10.128.225.118 peer 10.128.225.117 dev tunA label tunA:tap"));
  ASSERT_NO_FATAL_FAILURE(must("ip addr add 10.9.9.9/32 dev tunA"));
  device_ = open("tunA");
  ASSERT_NE(device_, INVALID_HANDLE_VALUE);
  const std::string addresses = run("ip -4 addr show dev tunA");
  EXPECT_THAT(addresses, Not(HasSubstr("10.128.225.118")));
  EXPECT_THAT(addresses, HasSubstr("10.9.9.9"));
  EXPECT_THAT(run("ip link show dev tunA"), Not(HasSubstr(",UP"))) << "the killed handle's link";
  ASSERT_NO_FATAL_FAILURE(configure());
  EXPECT_THAT(run("ip -4 addr show dev tunA"), HasSubstr("10.128.225.118 peer 10.128.225.117/32"));
}

// A lease left behind that cannot be looked for could not be removed either: the adapter does
// not open over it, and nothing of it changes; once the list reads again, it opens and the lease
// goes.
TEST_F(TapTest, TheAdapterDoesNotOpenWhenItsLeasesCannotBeRead) {
  ASSERT_NO_FATAL_FAILURE(must("ip addr add 10.128.225.118 peer 10.128.225.117 dev tunA label tunA:tap"));
  gAddressListFails = true;
  device_ = open("tunA");
  const DWORD error = GetLastError();
  gAddressListFails = false;
  EXPECT_EQ(device_, INVALID_HANDLE_VALUE) << "opened over a lease it could not look for";
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_THAT(run("ip -4 addr show dev tunA"), HasSubstr("10.128.225.118"));
  device_ = open("tunA");
  ASSERT_NE(device_, INVALID_HANDLE_VALUE) << GetLastError();
  EXPECT_THAT(run("ip -4 addr show dev tunA"), Not(HasSubstr("10.128.225.118")));
}

TEST_F(TapTest, PendingReadCompletesWithThePacketTheStackSendsAndWritesReachTheStack) {
  device_ = open("tunA");
  ASSERT_NE(device_, INVALID_HANDLE_VALUE);
  ASSERT_NO_FATAL_FAILURE(configure());
  ASSERT_NO_FATAL_FAILURE(netns::wait_until_up("tunA"));

  DWORD n = 0;
  // The link has just come up; the kernel may have queued packets of its own before ours.
  std::vector<uint8_t> seen;
  const int sender = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(4000);
  peer.sin_addr.s_addr = addr("10.128.225.117");
  for (int attempt = 0; attempt < 20 && seen.empty(); ++attempt) {
    BOOL done = ReadFile(device_, buffer_, sizeof(buffer_), &n, &ov_);
    if (!done) {
      ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
      ASSERT_EQ(sendto(sender, "probe", 5, 0, reinterpret_cast<sockaddr*>(&peer), sizeof(peer)), 5);
      ASSERT_EQ(WaitForSingleObject(event_, 5000), WAIT_OBJECT_0);
      ASSERT_TRUE(GetOverlappedResult(device_, &ov_, &n, FALSE));
    }
    if (n >= 33 && buffer_[0] == 0x45 && buffer_[9] == 17 && memcmp(&buffer_[28], "probe", 5) == 0) {
      seen.assign(buffer_, buffer_ + n);
    }
  }
  ASSERT_FALSE(seen.empty()) << "the datagram routed to the peer came out of the device";
  close(sender);

  const int receiver = bound_receiver();
  ASSERT_GE(receiver, 0);
  const std::vector<uint8_t> packet = udp_packet(addr("10.128.225.117"), addr("10.128.225.118"), 5000, "reply");
  OVERLAPPED write_ov{};
  write_ov.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_TRUE(WriteFile(device_, packet.data(), static_cast<DWORD>(packet.size()), &n, &write_ov));
  EXPECT_EQ(n, packet.size());
  timeval timeout{5, 0};
  setsockopt(receiver, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
  char received[16] = {};
  EXPECT_EQ(recv(receiver, received, sizeof(received), 0), 5);
  EXPECT_STREQ(received, "reply");
  close(receiver);

  const uint8_t junk[4] = {0x00, 1, 2, 3};
  EXPECT_FALSE(WriteFile(device_, junk, sizeof(junk), &n, &write_ov)) << "the device takes IP packets only";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  CloseHandle(write_ov.hEvent);
}

TEST_F(TapTest, SynchronousHandleReadWaitsForThePacket) {
  device_ = open("tunA");
  ASSERT_NE(device_, INVALID_HANDLE_VALUE);
  ASSERT_NO_FATAL_FAILURE(configure());
  CloseHandle(device_);
  ASSERT_NO_FATAL_FAILURE(must("ip addr add 10.128.225.118 peer 10.128.225.117 dev tunA && ip link set tunA up"));
  device_ = CreateFileA(device_path("tunA").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_SYSTEM, nullptr);
  ASSERT_NE(device_, INVALID_HANDLE_VALUE);
  // The media is disconnected until the driver is told otherwise, as the engine does.
  const uint32_t connected = 1;
  ASSERT_EQ(control(kMediaStatus, &connected, 4, nullptr, 0), static_cast<DWORD>(ERROR_SUCCESS));
  // The datagrams go once, and the read has no time limit: the link must carry them by then.
  ASSERT_NO_FATAL_FAILURE(netns::wait_until_up("tunA"));

  // Sent once the read waits (for an operation of its own, which the device's poller finishes).
  const pid_t reader = currentThreadId();
  std::thread sender([reader] {
    pollUntil([reader] { return asleepOnALock(reader) || sleepsIn(reader, SYS_read); });
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(4000);
    peer.sin_addr.s_addr = addr("10.128.225.117");
    for (int i = 0; i < 5; ++i) sendto(s, "sync", 4, 0, reinterpret_cast<sockaddr*>(&peer), sizeof(peer));
    close(s);
  });
  DWORD n = 0;
  bool seen = false;
  for (int i = 0; i < 20 && !seen; ++i) {
    ASSERT_TRUE(ReadFile(device_, buffer_, sizeof(buffer_), &n, nullptr)) << GetLastError();
    seen = n == 32 && buffer_[9] == 17 && memcmp(&buffer_[28], "sync", 4) == 0;
  }
  sender.join();
  EXPECT_TRUE(seen) << "a handle without overlapped I/O blocks until a packet comes";
}

TEST_F(TapTest, CancelAndCloseEndPendingReadsWithoutWaitingForAPacket) {
  const int threads_before = thread_count();
  device_ = open("tunA");
  ASSERT_NE(device_, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_FALSE(ReadFile(device_, buffer_, sizeof(buffer_), &n, &ov_));
  ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
  ASSERT_TRUE(CancelIo(device_));
  EXPECT_EQ(WaitForSingleObject(event_, 0), WAIT_OBJECT_0);
  EXPECT_FALSE(GetOverlappedResult(device_, &ov_, &n, TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));

  ASSERT_FALSE(ReadFile(device_, buffer_, sizeof(buffer_), &n, &ov_));
  ASSERT_TRUE(CloseHandle(device_));
  device_ = nullptr;
  EXPECT_TRUE(HasOverlappedIoCompleted(&ov_)) << "closing the handle ended the read";
  EXPECT_EQ(WaitForSingleObject(event_, 0), WAIT_OBJECT_0);
  EXPECT_EQ(thread_count(), threads_before) << "no thread of the device outlives its handle";
}

TEST_F(TapTest, RemovedDeviceFailsThePendingReadAsAGoneAdapter) {
  device_ = open("tunA");
  ASSERT_NE(device_, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_FALSE(ReadFile(device_, buffer_, sizeof(buffer_), &n, &ov_));
  ASSERT_NO_FATAL_FAILURE(must("ip link del dev tunA"));
  ASSERT_EQ(WaitForSingleObject(event_, 5000), WAIT_OBJECT_0);
  EXPECT_FALSE(GetOverlappedResult(device_, &ov_, &n, FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace

// A write to a link that is down fails as a TAP adapter with its media off fails it, and only
// that write: once the link is up again the next write reaches the stack. With offloads the
// sending thread learns of the failure first; the writes after it then go one at a time.
class LinkDownTest : public TapTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LinkDownTest, AWriteWhileTheLinkIsDownFailsThatWriteOnly) {
  tap_model::allow_offloads(GetParam());
  device_ = open("tunA");
  ASSERT_NE(device_, INVALID_HANDLE_VALUE);
  ASSERT_NO_FATAL_FAILURE(configure());
  const int receiver = bound_receiver();
  ASSERT_GE(receiver, 0);
  timeval timeout{5, 0};
  setsockopt(receiver, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));

  ASSERT_NO_FATAL_FAILURE(must("ip link set tunA down"));
  const std::vector<uint8_t> lost = udp_packet(addr("10.128.225.117"), addr("10.128.225.118"), 5000, "lost");
  OVERLAPPED write_ov{};
  write_ov.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  DWORD n = 0;
  int taken = 0;
  DWORD error = ERROR_SUCCESS;
  // Queued writes succeed until the sending thread has met the down link; a write that waits
  // for room in the queue completes with the outcome of its own frame's write. The bound is
  // well past the queue's 4096 frames.
  while (error == ERROR_SUCCESS && taken < 4 * 4096) {
    ResetEvent(write_ov.hEvent);
    if (WriteFile(device_, lost.data(), static_cast<DWORD>(lost.size()), &n, &write_ov)) {
      ++taken;
      continue;
    }
    error = GetLastError();
    if (error != ERROR_IO_PENDING) break;
    ASSERT_EQ(WaitForSingleObject(write_ov.hEvent, 5000), WAIT_OBJECT_0);
    error = GetOverlappedResult(device_, &write_ov, &n, FALSE) ? ERROR_SUCCESS : GetLastError();
    if (error == ERROR_SUCCESS) ++taken;
  }
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_GEN_FAILURE));
  // Without offloads the write itself meets the down link; with them only a queued one can
  // have gone before the failure was known.
  if (!GetParam()) EXPECT_EQ(taken, 0);

  ASSERT_NO_FATAL_FAILURE(must("ip link set tunA up"));
  const std::vector<uint8_t> packet = udp_packet(addr("10.128.225.117"), addr("10.128.225.118"), 5000, "after");
  EXPECT_TRUE(WriteFile(device_, packet.data(), static_cast<DWORD>(packet.size()), &n, &write_ov)) << GetLastError();
  char received[16] = {};
  EXPECT_EQ(recv(receiver, received, sizeof(received), 0), 5);
  EXPECT_STREQ(received, "after");
  close(receiver);
  CloseHandle(write_ov.hEvent);
}

INSTANTIATE_TEST_SUITE_P(Offloads, LinkDownTest, ::testing::Bool());
