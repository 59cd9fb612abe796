// Tunnel logins the service refuses: the result reaches the main window with the service's
// code, the window stops the tunnel, and nothing of the connection is left.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/tunnel_controller.h"
#include "app_session_fixture.h"
#include "tunproxy/tun_operation.h"

namespace {

using apptest::run;
using ::testing::HasSubstr;
using ::testing::Not;

class RefusedLoginTest : public AppSessionTest {
 protected:
  void expectRefusedWith(long code) {
    std::string why;
    EXPECT_FALSE(client_->connect(client_->chosenClusterServers(), 20000, &why));
    ASSERT_TRUE(client_->lastLogin().arrived) << why;
    EXPECT_EQ(client_->lastLogin().wParam, 2u);
    EXPECT_EQ(client_->lastLogin().lParam, code);
    // The window stopped the tunnel from inside its message handling.
    EXPECT_FALSE(TunnelController::getInstance().tunnelOpen());
    EXPECT_EQ(TunOperation::getInstance()->tt_, nullptr);
    EXPECT_EQ(apptest::networkState(), before_);
    EXPECT_THAT(run("ip -4 addr show dev tun0"), Not(HasSubstr("10.128.225.118")));
    for (const std::string& fd : apptest::openDescriptors()) EXPECT_NE(fd, "/dev/net/tun");
  }
};

TEST_F(RefusedLoginTest, ForgedTokenIsRefusedWith208) {
  signIn("ada@brimsel.test", "Correct-Horse-7");
  UserInfo user = AppContext::getInstance().userInfo;
  user.token = "tok-forged";
  AppContext::getInstance().setUserInfo(user);
  expectRefusedWith(208);
}

TEST_F(RefusedLoginTest, ExpiredAccountIsRefusedWith210) {
  signIn("ben@brimsel.test", "Ben-Pass-2");
  EXPECT_LT(AppContext::getInstance().userInfo.expire, 1300000000);
  expectRefusedWith(210);
}

}  // namespace
