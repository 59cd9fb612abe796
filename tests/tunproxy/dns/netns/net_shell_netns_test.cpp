// Net shell commands as the engine issues them, carried out by our netsh program on the
// namespace's real tables; the ip tool reads them back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "dns_netns.h"
#include "tunproxy/child_process.h"
#include "tunproxy/net_shell.h"
#include "tunproxy/route_ipv6.h"
#include "tunproxy/win_sys_path.h"

namespace {

using dns_scene::run;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr char NETSH[] = "\\system32\\netsh.exe";

// Stands in for the sleep between tries, so commands that fail and are tried again do not slow the
// tests.
void no_pause(unsigned) {}

class NetShellNetnsTest : public dns_scene::DnsScene {
 protected:
  void SetUp() override {
    DnsScene::SetUp();
    // A return here ends this SetUp only; gtest still calls TearDown(), which therefore has to
    // cope with the netsh settings below never having been made.
    if (IsSkipped() || HasFatalFailure()) return;
    set_win_sys_path("C:\\Windows");
    set_netsh_sleep(no_pause);
    // In this format "%sc" joins its string to the one before it, so the path becomes one
    // argument, C:\Windows\system32\netsh.exe, as the log line expected further down shows.
    arg_list_printf(&a_, "%s%sc", win_sys_path(), NETSH);
    tunproxy_execve(&a_, nullptr, nullptr);
    // The build puts our netsh beside this program, where the process area takes it from.
    ASSERT_EQ(log_text().find("tunproxy_execve: CreateProcess"), std::string::npos) << log_text();
  }
  void TearDown() override {
    arg_list_reset(&a_);
    // The sleep hook and the system path are set through free functions, not kept in the fixture,
    // so they are put back here lest they reach the next test.
    set_netsh_sleep(nullptr);
    set_win_sys_path(nullptr);
    DnsScene::TearDown();
  }
  arg_list a_{};
};

TEST_F(NetShellNetnsTest, Ipv6AddressesAndRoutesOfTheAdapter) {
  // The kernel takes no IPv6 address on a device while disable_ipv6 is 1, so this comes before the
  // first command.
  ASSERT_NO_FATAL_FAILURE(dns_scene::must("sysctl -q -w net.ipv6.conf.tunA.disable_ipv6=0"));
  arg_list_printf(&a_, "%s%sc interface ipv6 set address %s %s store=active", win_sys_path(), NETSH, "tunA",
                  "2001:db8:5::2");
  netsh_command(&a_, 4, M_FATAL);
  // The command named no prefix length, and the address comes out as a single host, /128.
  EXPECT_THAT(run("ip -6 addr show dev tunA"), HasSubstr("inet6 2001:db8:5::2/128"));

  // arg_list_printf starts the list afresh and arg_list_printf_cat adds to it, so a_ can serve one
  // command after another without a reset between them.
  arg_list_printf(&a_, "%s%sc interface ipv6 add route %s/%d %s", win_sys_path(), NETSH, "2001:db8:6::", 64, "tunA");
  arg_list_printf_cat(&a_, " %s", "fe80::8");
  arg_list_printf_cat(&a_, " store=active");
  netsh_command(&a_, 1, M_WARN);
  EXPECT_THAT(run("ip -6 route show 2001:db8:6::/64"), HasSubstr("via fe80::8 dev tunA"));
  EXPECT_THAT(log_text(), HasSubstr("NETSH: C:\\Windows\\system32\\netsh.exe interface ipv6 add route "
                                    "2001:db8:6::/64 tunA fe80::8 store=active tid:"));

  // The engine may name the adapter by its index.
  const std::string by_index = "interface=" + std::to_string(tun_index_);
  arg_list_printf(&a_, "%s%sc interface ipv6 delete route %s/%d %s", win_sys_path(), NETSH, "2001:db8:6::", 64,
                  by_index.c_str());
  arg_list_printf_cat(&a_, " %s", "fe80::8");
  arg_list_printf_cat(&a_, " store=active");
  netsh_command(&a_, 1, M_WARN);
  EXPECT_EQ(run("ip -6 route show 2001:db8:6::/64"), "");

  arg_list_printf(&a_, "%s%sc interface ipv6 delete address %s %s store=active", win_sys_path(), NETSH, "tunA",
                  "2001:db8:5::2");
  netsh_command(&a_, 1, M_WARN);
  EXPECT_THAT(run("ip -6 addr show dev tunA"), Not(HasSubstr("2001:db8:5::2")));
  EXPECT_THAT(log_text(), Not(HasSubstr("NETSH: command failed")));
}

TEST_F(NetShellNetnsTest, SettingTheIpv4AddressReplacesTheOldOne) {
  arg_list_printf(&a_, "%s%sc interface ip set address %s static %s %s", win_sys_path(), NETSH, "tunA", "10.9.8.7",
                  "255.255.255.0");
  netsh_command(&a_, 4, M_FATAL);
  const std::string addresses = run("ip -4 addr show dev tunA");
  EXPECT_THAT(addresses, HasSubstr("inet 10.9.8.7/24 brd 10.9.8.255"));
  EXPECT_THAT(addresses, Not(HasSubstr("10.128.225.118")));
}

TEST_F(NetShellNetnsTest, ACommandThatCannotBeCarriedOutFails) {
  // A row gives a format and its three words. The commands ask in turn for a DNS server, for a
  // route through an adapter that does not exist, and for a mask whose ones are not contiguous.
  struct Case {
    const char* format;
    const char* a;
    const char* b;
    const char* c;
  } cases[] = {
      {"%s%sc interface ip set %s %s static %s", "dns", "tunA", "8.8.8.8"},
      {"%s%sc interface ipv6 add route %s %s %s", "2001:db8:7::/64", "noSuchAdapter", "fe80::8"},
      {"%s%sc interface ip set address %s static %s %s", "tunA", "10.9.8.7", "255.0.255.0"},
  };
  for (const Case& c : cases) {
    arg_list_printf(&a_, c.format, win_sys_path(), NETSH, c.a, c.b, c.c);
    // M_WARN lets the loop go on after a failure, where the commands that must succeed elsewhere
    // pass M_FATAL.
    netsh_command(&a_, 2, M_WARN);
  }
  const std::string log = log_text();
  size_t failures = 0;
  // A failed try logs this line once: three commands with two tries each make the six expected
  // below.
  for (size_t at = log.find("ERROR: netsh command failed: returned error code 1"); at != std::string::npos;
       at = log.find("ERROR: netsh command failed: returned error code 1", at + 1)) {
    ++failures;
  }
  EXPECT_EQ(failures, 6u) << log;
  // The third command named a good address with a bad mask. The scene's address being still there
  // shows that the refusal came before the old address was removed.
  EXPECT_THAT(run("ip -4 addr show dev tunA"), HasSubstr("10.128.225.118"));
}

// The engine's own route commands, with the adapter named by its index and the tun
// device's link-local next hop.
TEST_F(NetShellNetnsTest, TheEnginesIpv6RouteAppearsAndGoes) {
  ASSERT_NO_FATAL_FAILURE(dns_scene::must("sysctl -q -w net.ipv6.conf.tunA.disable_ipv6=0"));
  char name[] = "tunA";
  tuntap_t tt{};
  tt.type = DEV_TYPE_TUN;
  tt.ipv6 = true;
  tt.actual_name = name;
  tt.adapter_index = tun_index_;
  route_entry_v6 route{};
  route.defined = true;
  // This is 2001:db8:9::1 with a host bit set, while the route is looked up as 2001:db8:9::/64:
  // the bits beyond netbits must be gone by the time the kernel sees the route.
  const uint8_t network[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  std::copy(network, network + 16, route.network);
  // The gateway given is a global address, yet the route must show fe80::8: for a TUN device the
  // next hop is replaced by the link-local one.
  std::copy(network, network + 16, route.gateway);
  route.netbits = 64;

  add_route_ipv6(&route, &tt, nullptr);
  // The flag went in as true, so this asks that the add left it standing.
  EXPECT_TRUE(route.defined) << log_text();
  EXPECT_THAT(run("ip -6 route show 2001:db8:9::/64"), HasSubstr("via fe80::8 dev tunA"));

  delete_route_ipv6(&route, &tt);
  EXPECT_EQ(run("ip -6 route show 2001:db8:9::/64"), "");
  EXPECT_THAT(log_text(), Not(HasSubstr("command failed")));
}

}  // namespace
