// Finding, opening and configuring the adapter over real TUN devices in a network namespace
// of the test's own; the registry and driver model add what Linux has no counterpart for.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "adapter_guid.h"
#include "log_fixture.h"
#include "installed_adapter.h"
#include "netns_scope.h"
#include "registry_model.h"
#include "tap_model.h"
#include "tunproxy/env_list.h"
#include "tunproxy/ifconfig.h"
#include "tunproxy/tap_adapter.h"
#include "tunproxy/tun.h"
#include "tunproxy/tun_operation.h"

namespace {

using netns::must;
using netns::run;
using ::testing::HasSubstr;
using ::testing::Not;

// Adapters are listed as subkeys here, each with a ComponentId and a NetCfgInstanceId holding its
// GUID. The tests plant an extra subkey under it and make its enumeration fail.
constexpr char kClassKey[] = "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002BE10318}";
// Connection names sit under this key, at the adapter's GUID followed by Connection.
constexpr char kNetworkKey[] = "SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}";

// Lets a test work out from the interface name alone which GUID the code under test should report,
// so it is also asked for names that have no adapter behind them.
std::string guid_of(const char* ifname) {
  char guid[ADAPTER_GUID_TEXT_SIZE];
  adapter_guid_text(ifname, guid);
  return guid;
}

std::string device_path(const char* ifname) { return "\\\\.\\Global\\" + guid_of(ifname) + ".tap"; }

// With -o the line for a link begins with its index and a colon, so strtoul reads the number and
// stops at the colon. Output without a leading number gives 0.
uint32_t ifindex_of(const char* ifname) {
  return static_cast<uint32_t>(std::strtoul(run(std::string("ip -o link show dev ") + ifname).c_str(), nullptr, 10));
}

class AdapterNetnsTest : public netns::NetnsTest {
 protected:
  void SetUp() override {
    NetnsTest::SetUp();
    // A skip or return in the base SetUp leaves just that function, so without this check the
    // set-up would go on outside the namespace.
    if (IsSkipped()) return;
    if (access("/dev/net/tun", R_OK | W_OK) != 0) GTEST_SKIP() << "this machine has no /dev/net/tun";
    log_.enter();
    set_debug_level(15);
    setenv("SystemRoot", "C:\\Windows", 1);
    tap_model::reset();
    registry_model::reset();
    op_ = TunOperation::getInstance().get();
    // The second value becomes the adapter's own address and the third its peer, as the ip output
    // in the first test shows.
    op_->init(TunSettings{1350, "10.128.225.118", "10.128.225.117"});
  }

  void TearDown() override {
    // op_ is set near the end of SetUp, so null means the test was skipped and there is nothing to
    // undo here. Otherwise the connection is released first, while the driver and registry models
    // and the log it may use are still in place; the namespace goes last.
    if (op_ != nullptr) {
      release_connection();
      tap_model::reset();
      registry_model::reset();
      log_.leave();
    }
    NetnsTest::TearDown();
  }

  // As the application's teardown leaves the engine.
  void release_connection() {
    op_->releaseConnection();
  }

  static std::string log_text() { return LogScope::log_text(); }
  // Read afresh on each call, because a release followed by init can put another record in tt_,
  // and a kept pointer would then be stale.
  tuntap_t* tt() { return op_->tt_; }

  TunOperation* op_ = nullptr;

 private:
  LogScope log_;
};

TEST_F(AdapterNetnsTest, OpensTheOnlyAdapterAndHandsTheDriverItsLease) {
  // A fatal failure inside a helper returns from the helper alone; the wrapper makes it end the
  // test too.
  ASSERT_NO_FATAL_FAILURE(netns::add_adapter("tunA"));
  open_tun("tun", tt());
  ASSERT_EQ(tt()->error_code, 0);
  ASSERT_NE(tt()->device_handle, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(tt()->actual_name, "tunA");
  EXPECT_EQ(tt()->adapter_index, ifindex_of("tunA"));
  EXPECT_EQ(tt()->driver_mtu, 1500);

  mem_arena arena{};
  EXPECT_STREQ(guess_tap_adapter_name("tun", &arena), "tunA");
  arena_free(&arena);
  do_ifconfig(tt(), "tunA", op_->envList_);
  EXPECT_EQ(tt()->adapter_netmask, 0xFFFFFFFCu);

  const std::string guid = guid_of("tunA");
  const std::string log = log_text();
  EXPECT_THAT(log, HasSubstr("open_tun, tt->ipv6=0"));
  EXPECT_THAT(log, HasSubstr("TAP-WIN32 device [tunA] opened: " + device_path("tunA")));
  EXPECT_THAT(log, HasSubstr("TAP-Windows Driver Version 9.24  tid:"));
  EXPECT_THAT(log, HasSubstr("TAP-Windows MTU=1500"));
  EXPECT_THAT(log, HasSubstr("Notified TAP-Windows driver to set a DHCP IP/netmask of 10.128.225.118/255.255.255.255 "
                             "on interface " + guid + " [DHCP-serv: 10.128.225.117, lease-time: 31536000]"));
  EXPECT_THAT(log, HasSubstr("DHCP option string: 06040808 0808"));
  EXPECT_THAT(log, HasSubstr("Successful ARP Flush on interface [" + std::to_string(ifindex_of("tunA")) + "] " + guid));
  EXPECT_THAT(log, Not(HasSubstr("Exiting due to fatal error")));

  EXPECT_THAT(run("ip -4 addr show dev tunA"), HasSubstr("inet 10.128.225.118 peer 10.128.225.117/32"));
  EXPECT_THAT(run("ip link show dev tunA"), HasSubstr(",UP"));

  close_tun(op_->tt_);
  // The record is already closed, so it is cleared to keep TearDown's release from closing it a
  // second time.
  op_->tt_ = nullptr;
  EXPECT_THAT(run("ip -4 addr show dev tunA"), Not(HasSubstr("10.128.225.118")));
  // The log is fetched again, since the copy above was taken before the close.
  EXPECT_THAT(log_text(), HasSubstr("CloseHandle on TAP-Windows adapter"));
}

TEST_F(AdapterNetnsTest, AdapterInUseIsPassedOverForTheNext) {
  ASSERT_NO_FATAL_FAILURE(netns::add_adapter("tunA"));
  ASSERT_NO_FATAL_FAILURE(netns::add_adapter("tunB"));
  // Share mode 0 makes this handle exclusive, so the later open of tunA fails with 32,
  // ERROR_SHARING_VIOLATION, and the search moves on to tunB.
  HANDLE other = CreateFileA(device_path("tunA").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OVERLAPPED, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  open_tun("tun", tt());
  EXPECT_EQ(tt()->error_code, 0);
  EXPECT_STREQ(tt()->actual_name, "tunB");
  EXPECT_THAT(log_text(), HasSubstr("CreateFile failed on TAP device: " + device_path("tunA") + ", error code : 32"));
  mem_arena arena{};
  EXPECT_STREQ(guess_tap_adapter_name("tun", &arena), "NULL") << "with two adapters none is guessed";
  arena_free(&arena);
  CloseHandle(other);
}

// What a run killed while connected leaves: the lease its driver set-up gave the adapter and
// the link it brought up. The next start lets go of every adapter no one holds, which takes
// that lease and the link and nothing else; an adapter held by another handle keeps its own,
// and a TUN device of the user's is never opened: its flags, link, address, route and settings
// stay exactly as they were.
TEST_F(AdapterNetnsTest, ReleasingIdleAdaptersTakesWhatAKilledRunLeftAndLeavesOthersAlone) {
  ASSERT_NO_FATAL_FAILURE(netns::add_adapter("tunA"));
  ASSERT_NO_FATAL_FAILURE(netns::add_adapter("tunB"));
  ASSERT_NO_FATAL_FAILURE(must("ip tuntap add dev tunU mode tun && ip addr add 10.77.0.1/24 dev tunU && "
                               "ip link set dev tunU up && ip route add 198.51.100.99/32 dev tunU"));
  const std::string userBefore = netns::tun_device_state("tunU");
  // 31536000 seconds are 365 days of 86400, the same lease time the driver is given in the first
  // test.
  const std::string lease = " valid_lft 31536000 preferred_lft 31536000";
  ASSERT_NO_FATAL_FAILURE(must("ip link set dev tunA up"));
  ASSERT_NO_FATAL_FAILURE(must("ip addr add 10.128.225.118 peer 10.128.225.117 dev tunA label tunA:tap" + lease));
  // Unlike the lease above, this address has no peer, tap label or lifetime, so it must survive
  // the release although it is on the same adapter.
  ASSERT_NO_FATAL_FAILURE(must("ip addr add 192.0.2.50/32 dev tunA"));
  HANDLE other = CreateFileA(device_path("tunB").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OVERLAPPED, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  ASSERT_NO_FATAL_FAILURE(must("ip addr add 10.128.226.118 peer 10.128.226.117 dev tunB label tunB:tap" + lease));

  release_idle_tap_adapters();

  const std::string a = run("ip -4 addr show dev tunA");
  EXPECT_THAT(a, Not(HasSubstr("10.128.225.118"))) << "the killed run's lease";
  EXPECT_THAT(a, HasSubstr("inet 192.0.2.50/32")) << "an address the driver did not give";
  EXPECT_THAT(run("ip link show dev tunA"), Not(HasSubstr(",UP"))) << "the link the killed run brought up";
  EXPECT_EQ(netns::tun_device_state("tunU"), userBefore) << "the user's TUN device";
  // Two empty snapshots would also compare equal; this shows that the state taken really holds the
  // device's settings.
  EXPECT_THAT(userBefore, HasSubstr("vnet_hdr off"));
  EXPECT_THAT(run("ip route get 198.51.100.99"), HasSubstr("dev tunU"));
  // Both a successful and a failed open log the device path with its GUID, so its absence shows
  // that tunU was not even tried.
  EXPECT_THAT(log_text(), Not(HasSubstr(guid_of("tunU"))));
  EXPECT_THAT(run("ip -4 addr show dev tunB"), HasSubstr("inet 10.128.226.118 peer 10.128.226.117/32"));
  EXPECT_THAT(log_text(), HasSubstr("CreateFile failed on TAP device: " + device_path("tunB") + ", error code : 32"));
  CloseHandle(other);
}

TEST_F(AdapterNetnsTest, NoFreeAdapterLeavesTheInvalidHandleAndCode17) {
  ASSERT_NO_FATAL_FAILURE(netns::add_adapter("tunA"));
  HANDLE other = CreateFileA(device_path("tunA").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OVERLAPPED, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  open_tun("tun", tt());
  EXPECT_EQ(tt()->error_code, TUNTAP_ERROR_ALL_IN_USE);
  EXPECT_EQ(tt()->device_handle, INVALID_HANDLE_VALUE);
  EXPECT_THAT(log_text(), HasSubstr("All TAP-Windows adapters on this system are currently in use."));
  // Released here rather than left to TearDown, so that the other handle can be tested afterwards.
  // TearDown releases once more, which therefore has to be harmless.
  release_connection();
  DWORD returned = 0;
  uint32_t mtu = 0;
  // The request can succeed only while the other handle is still open.
  EXPECT_TRUE(DeviceIoControl(other, 0x22000c, &mtu, 4, &mtu, 4, &returned, nullptr))
      << "closing the failed record left the other program's handle alone";
  CloseHandle(other);
}

TEST_F(AdapterNetnsTest, NoAdapterAtAllIsCode16) {
  open_tun("tun", tt());
  EXPECT_EQ(tt()->error_code, TUNTAP_ERROR_NO_ADAPTER);
  mem_arena arena{};
  EXPECT_STREQ(guess_tap_adapter_name("tun", &arena), "NULL");
  arena_free(&arena);
  EXPECT_THAT(log_text(), HasSubstr("There are no TAP-Windows adapters on this system."));
}

struct VersionCase {
  uint32_t major;
  uint32_t minor;
  int error_code;
};

TEST_F(AdapterNetnsTest, DriverMustBeNineNineOrALaterNine) {
  ASSERT_NO_FATAL_FAILURE(netns::add_adapter("tunA"));
  // 9.21 passes because minors compare as numbers, 21 against 9; as text it would lose. 10.0 is
  // refused although it is higher, since the major must be 9, and 9.8 falls one minor short.
  for (const VersionCase& c : {VersionCase{9, 21, 0}, VersionCase{10, 0, 18}, VersionCase{9, 8, 18}}) {
    tap_model::set_version({c.major, c.minor, 0});
    // Each round needs a fresh record, as the one before left it open or failed; init must follow
    // the release and precede open_tun.
    release_connection();
    op_->init(TunSettings{1350, "10.128.225.118", "10.128.225.117"});
    open_tun("tun", tt());
    EXPECT_EQ(tt()->error_code, c.error_code) << c.major << "." << c.minor;
  }
  EXPECT_THAT(log_text(), HasSubstr("requires a TAP-Windows driver that is at least version 9.9"));
}

TEST_F(AdapterNetnsTest, RegistryQuirksDecideWhatCountsAsAnAdapterAndItsName) {
  ASSERT_NO_FATAL_FAILURE(netns::add_adapter("tunA"));
  registry_model::set_string(std::string(kClassKey) + "\\0009", "ComponentId", "TAP0901");
  registry_model::set_string(std::string(kClassKey) + "\\0009", "NetCfgInstanceId", guid_of("other"));
  // Only the name is lost; the adapter is still listed in the class key and must still be found.
  registry_model::remove_key(std::string(kNetworkKey) + "\\" + guid_of("tunA") + "\\Connection");

  mem_arena arena{};
  const tap_adapter_entry* adapters = tap_adapter_list(&arena);
  ASSERT_NE(adapters, nullptr);
  // The planted subkey would be a second entry if ComponentId were compared without regard to
  // case.
  EXPECT_EQ(adapters->next, nullptr) << "a component id differing in letter case is no TAP adapter";
  char name[256];
  const char* guid = tap_device_guid(0, name, sizeof(name), adapters, network_connection_names(&arena), &arena);
  EXPECT_EQ(std::string(guid), guid_of("tunA"));
  EXPECT_EQ(std::string(name), guid_of("tunA")) << "an adapter without connection name is known by its GUID";
  EXPECT_EQ(std::string(guess_tap_adapter_name("tun", &arena)), guid_of("tunA"));
  // Freed last, because the list, the names and the returned guid may all live in the arena.
  arena_free(&arena);
  EXPECT_THAT(log_text(), HasSubstr("Error opening registry key: " + std::string(kNetworkKey) + "\\" +
                                    guid_of("tunA") + "\\Connection"));
}

TEST_F(AdapterNetnsTest, AnAdapterClassThatCannotBeReadEndsTheScan) {
  ASSERT_NO_FATAL_FAILURE(netns::add_adapter("tunA"));
  // tunA is present, yet the result equals that of a system without adapters; the log line is what
  // tells the two apart.
  registry_model::fail(kClassKey, registry_model::operation::enumerate, ERROR_ACCESS_DENIED);
  open_tun("tun", tt());
  EXPECT_EQ(tt()->error_code, TUNTAP_ERROR_NO_ADAPTER);
  EXPECT_THAT(log_text(), HasSubstr("Error enumerating registry subkeys of key: " + std::string(kClassKey)));
}

}  // namespace
