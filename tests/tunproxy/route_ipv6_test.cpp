/*
 * Runs the IPv6 route add and delete against a shell script placed where netsh.exe is looked up,
 * and checks what the script was given. SetUp points the system directory at a folder with the
 * script in it; a test then calls the route functions and compares the script's "calls" file and
 * the log with what it expects. The file is only appended to, so it shows the order and number of
 * the commands. The system path and the command semaphore outlive a test, so TearDown resets both.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>

#include "log_fixture.h"
#include "tunproxy/env_list.h"
#include "tunproxy/netcmd_semaphore.h"
#include "tunproxy/route_ipv6.h"
#include "tunproxy/win_sys_path.h"
#include "tunproxy/windows_version.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The network has host bits set on purpose: it ends in ::5 with a 64-bit prefix, and the tests
// expect 2001:db8:0:1::/64, so the code under test has to mask them. The gateway has the same
// bytes and is expected whole, as 2001:db8:0:1::5.
route_entry_v6 local_prefix() {
  route_entry_v6 route{};
  route.defined = true;
  const uint8_t network[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 5};
  std::copy(network, network + 16, route.network);
  std::copy(network, network + 16, route.gateway);
  route.netbits = 64;
  return route;
}

// The system directory is a folder of the test's own whose system32\netsh.exe writes each
// argument and the variable ROUTE_TEST on a line of "calls", then exits with a chosen code.
class RouteIpv6NetShellTest : public LogFixture {
 protected:
  void SetUp() override {
    LogFixture::SetUp();
    set_debug_level(7);  // shows the semaphore trace
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    dir_ = cwd;
    // mkdir has to succeed, so the working directory must not already hold a system32 folder, and
    // with it a "calls" file from another test.
    ASSERT_EQ(mkdir((dir_ + "/system32").c_str(), 0755), 0);
    set_win_sys_path(dir_.c_str());
    fake_netsh(0);
  }
  void TearDown() override {
    set_win_sys_path(nullptr);
    netcmd_semaphore_close();
    LogFixture::TearDown();
  }

  // Can be called again within a test to change the exit code, since opening the stream truncates
  // the old script; "calls" is left alone.
  void fake_netsh(int exit_code) {
    const std::string path = dir_ + "/system32/netsh.exe";
    // The stream is a temporary and closes at the end of this statement, so the script is complete
    // and no longer open for writing when it is run. One argument per line shows how the command
    // line was split, and an unset ROUTE_TEST leaves a bare "env ".
    std::ofstream(path) << "#!/bin/sh\n"
                        << "{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done; printf 'env %s\\n' \"$ROUTE_TEST\"; } >> '"
                        << dir_ << "/calls'\n"
                        << "exit " << exit_code << "\n";
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
  }

  // If the script never ran there is no file, and the result is the empty string, which is how a
  // test sees that no command was issued.
  std::string calls() const {
    std::ifstream file(dir_ + "/calls");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  // From Vista on the adapter is given by index, so index 7 becomes "interface=7"; before that its
  // name is used.
  std::string adapter_word(const tuntap_t& tt) const {
    if (windows_version() >= WINVISTA) return "interface=" + std::to_string(static_cast<int>(tt.adapter_index));
    return tt.actual_name;
  }

  std::string dir_;
};

TEST_F(RouteIpv6NetShellTest, DeviceWithoutIpv6AddsNothing) {
  char name[] = "Connection 1";
  tuntap_t tt{};
  tt.actual_name = name;
  route_entry_v6 route = local_prefix();
  add_route_ipv6(&route, &tt, nullptr);
  // Skipping the add is not a failure: the route stays defined, unlike after a command that fails.
  EXPECT_TRUE(route.defined);
  EXPECT_THAT(log_text(), HasSubstr(" add_route_ipv6(): not adding 2001:db8:0:1::/64, no IPv6 on if Connection 1 tid:"));
  delete_route_ipv6(&route, &tt);
  EXPECT_THAT(log_text(), HasSubstr(" delete_route_ipv6(): not deleting 2001:db8:0:1::/64, no IPv6 on if Connection 1"));
  route_entry_v6 undefined{};
  // With IPv6 now on, the undefined route is the one remaining reason to run nothing, so the two
  // conditions are tested apart.
  tt.ipv6 = true;
  add_route_ipv6(&undefined, &tt, nullptr);
  delete_route_ipv6(&undefined, &tt);
  EXPECT_EQ(calls(), "");
}

// A tun device routes through the fixed link-local next hop, a tap device through the
// route's gateway; add passes the environment list on, delete does not.
TEST_F(RouteIpv6NetShellTest, TheCommandsAsTheNetShellGetsThem) {
  char name[] = "Connection 1";
  struct Case {
    int type;
    const char* next_hop;
  } cases[] = {{DEV_TYPE_TUN, "fe80::8"}, {DEV_TYPE_TAP, "2001:db8:0:1::5"}};
  for (const Case& c : cases) {
    // Each pass compares the whole file, so the lines of the previous pass have to go. On the
    // first pass there is no file yet, hence ENOENT is accepted.
    ASSERT_EQ(unlink((dir_ + "/calls").c_str()) == 0 || errno == ENOENT, true);
    tuntap_t tt{};
    tt.type = c.type;
    tt.ipv6 = true;
    tt.actual_name = name;
    tt.adapter_index = 7;
    env_list* list = new_env_list(nullptr);
    env_list_set(list, "ROUTE_TEST", "from-list");
    route_entry_v6 route = local_prefix();
    add_route_ipv6(&route, &tt, list);
    // The list is needed only during the add; freeing it before the delete matches the delete
    // taking no list.
    free_env_list(list);
    EXPECT_TRUE(route.defined);
    delete_route_ipv6(&route, &tt);
    EXPECT_TRUE(route.defined);

    const std::string program = dir_ + "\\system32\\netsh.exe";
    const std::string tail = "2001:db8:0:1::/64\n" + adapter_word(tt) + "\n" + c.next_hop + "\nstore=active\n";
    // The same tail follows both commands, so the delete has to name the same prefix, adapter and
    // next hop as the add. Only the add sees ROUTE_TEST.
    EXPECT_EQ(calls(), "interface\nipv6\nadd\nroute\n" + tail + "env from-list\n" +
                           "interface\nipv6\ndelete\nroute\n" + tail + "env \n")
        << c.next_hop;
    const std::string log = log_text();
    EXPECT_THAT(log, HasSubstr(" add_route_ipv6(2001:db8:0:1::/64 -> 2001:db8:0:1::5 metric 0) dev Connection 1 tid:"));
    EXPECT_THAT(log, HasSubstr(" " + program + " interface ipv6 add route 2001:db8:0:1::/64 " + adapter_word(tt) + " " +
                               c.next_hop + " store=active tid:"));
    EXPECT_THAT(log, HasSubstr(" delete_route_ipv6(2001:db8:0:1::/64) tid:"));
    EXPECT_THAT(log, HasSubstr("Locked Win32 semaphore 'tunproxy_netcmd'"));
    EXPECT_THAT(log, Not(HasSubstr("command failed")));
    EXPECT_EQ(netcmd_semaphore_state().handle, nullptr);
  }
}

TEST_F(RouteIpv6NetShellTest, AFailedAddLeavesTheRouteUndefined) {
  fake_netsh(1);
  tuntap_t tt{};
  tt.type = DEV_TYPE_TUN;
  tt.ipv6 = true;
  route_entry_v6 route = local_prefix();
  add_route_ipv6(&route, &tt, nullptr);
  EXPECT_FALSE(route.defined);
  // The failed add cleared the defined flag, and a delete of an undefined route runs nothing, so
  // the route is made anew. A failed delete leaves the flag set.
  route = local_prefix();
  delete_route_ipv6(&route, &tt);
  EXPECT_TRUE(route.defined);
  const std::string log = log_text();
  EXPECT_THAT(log, HasSubstr(" ERROR: Windows route add ipv6 command failed: returned error code 1 tid:"));
  EXPECT_THAT(log, HasSubstr(" ERROR: Windows route delete ipv6 command failed: returned error code 1 tid:"));
  // Each runs once: no retry.
  const std::string text = calls();
  // The first and the last occurrence are at the same position only if there are not two of them.
  EXPECT_EQ(text.find("\nadd\n"), text.rfind("\nadd\n"));
  EXPECT_EQ(text.find("\ndelete\n"), text.rfind("\ndelete\n"));
  // Two searches that find nothing also compare equal, so this shows that the delete did run.
  EXPECT_NE(text.find("\ndelete\n"), std::string::npos);
}

}  // namespace
