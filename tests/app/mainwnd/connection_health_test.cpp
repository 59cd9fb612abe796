// The main window's connection when the service goes away, comes back, never answers or cannot
// be reached, headless against the service in its namespace: what the window shows, how soon,
// and that the system is exactly as before once the user disconnects.
#include <signal.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ISlotFunctor.h"
#include "app/app_context.h"
#include "app/tunnel_controller.h"
#include "control/STabCtrl.h"
#include "control/TabEvents.h"
#include "kivnet/udp_access_client.h"
#include "mainwnd_fixture.h"
#include "tunnel_pinger.h"

namespace mainwnd_test {
namespace {

using apptest::run;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The pages of the connect button in the order the window showed them, each with the wall
// clock of its change (the changes of one message drain are all seen). The window keeps its
// subscription: a recorder lives as long as the window.
class PageRecorder {
 public:
  explicit PageRecorder(LOOM::SWindow* tabs) : tabs_(static_cast<LOOM::STabCtrl*>(tabs)) {
    tabs_->GetEventSet()->SubscribeEvent(LOOM::EventTabSelChanged::EventID,
                                         LOOM::MemberFunctionSlot<PageRecorder>(&PageRecorder::onChange, this));
  }

  std::vector<std::string> pages() const {
    std::vector<std::string> names;
    for (const auto& change : changes_) names.push_back(change.first);
    return names;
  }
  // When the page was first shown; 0 when it was not.
  uint64_t shownAt(const std::string& page) const {
    for (const auto& change : changes_)
      if (change.first == page) return change.second;
    return 0;
  }
  void clear() { changes_.clear(); }

 private:
  bool onChange(LOOM::EventArgs* args) {
    auto* change = static_cast<LOOM::EventTabSelChanged*>(args);
    LOOM::SWindow* page = tabs_->GetItem(change->newSel_);
    changes_.emplace_back(page != nullptr ? narrow(page->GetName()) : "<none>", wallMs());
    return false;
  }

  LOOM::STabCtrl* tabs_;
  std::vector<std::pair<std::string, uint64_t>> changes_;
};

// Datagrams that reach the tunnel server's address, and none of them answered: a server that
// never answers, as the client sees it.
// Empty when done, else what nft said.
std::string silenceTheTunnelServer(const apptest::ServiceNamespaces& ns) {
  const std::string rules = ns.scratch() + "/silent.nft";
  std::ofstream(rules) << "table inet silent {\n"
                          "  counter toserver { }\n"
                          "  chain input { type filter hook input priority -10; policy accept;\n"
                          "    ip daddr 198.51.100.10 meta l4proto udp counter name toserver drop\n"
                          "  }\n"
                          "}\n";
  return run(ns.inService("nft -f " + rules));
}

uint64_t datagramsToTheTunnelServer(const apptest::ServiceNamespaces& ns) {
  const std::string listed = run(ns.inService("nft list counter inet silent toserver"));
  const size_t at = listed.find("packets ");
  return at == std::string::npos ? ~0ull : std::stoull(listed.substr(at + 8));
}

class ConnectionHealthTest : public MainWndTest {
 protected:
  // Destroyed after the fixture's TearDown has destroyed the window.
  std::unique_ptr<PageRecorder> recorder_;

  bool loginThreadsEnded() {
    return pumpUntil([] { return UdpAccessClient::getInstance()->loginThreads() == 0; }, 6000);
  }
};

TEST_F(ConnectionHealthTest, AServiceThatRestartsIsNoticedAndTheTunnelCarriesTrafficAgainByItself) {
  openMainWindow();
  recorder_ = std::make_unique<PageRecorder>(control(L"tabctrl_connect"));
  PageRecorder& recorder = *recorder_;
  // Started before the tunnel: a child made later would inherit the descriptors of the
  // connection (the DNS block's netlink socket among them) and keep them after the disconnect.
  TunnelPinger pinger(ns_.scratch() + "/ping.txt");
  click(L"btn_start_connect");
  ASSERT_TRUE(pumpUntil([&] { return window_->connectState() == kConnected; })) << "no tunnel login";
  const uint64_t pingStart = wallMs();
  ASSERT_TRUE(pumpUntil([&] { return pinger.firstReplyAfter(pingStart) != 0; }, 5000));

  // Killed: the service tells its clients nothing. Its return is what the client must notice.
  ns_.killService();
  pumpFor(5000);
  recorder.clear();
  std::string why;
  ASSERT_TRUE(ns_.startService(&why)) << why;
  const uint64_t returnedAt = wallMs();
  ASSERT_TRUE(pumpUntil(
      [&] {
        return window_->connectState() == kConnected && recorder.shownAt("page_connected") != 0 &&
               pinger.firstReplyAfter(returnedAt) != 0;
      },
      10000))
      << "10 s after the service's return: state " << window_->connectState() << ", pages "
      << ::testing::PrintToString(recorder.pages());
  const uint64_t trafficAt = pinger.firstReplyAfter(returnedAt);
  EXPECT_LT(trafficAt - returnedAt, 10000u);
  // The window went through the connecting page and back, with no user action.
  EXPECT_THAT(recorder.pages(), ElementsAre("page_connecting", "page_connected"));
  EXPECT_TRUE(window_->statusLineKey().empty());
  std::printf("[ measured ] service back -> connecting page %llu ms, -> connected page %llu ms, "
              "-> first ping reply through the tunnel %llu ms\n",
              static_cast<unsigned long long>(recorder.shownAt("page_connecting") - returnedAt),
              static_cast<unsigned long long>(recorder.shownAt("page_connected") - returnedAt),
              static_cast<unsigned long long>(trafficAt - returnedAt));
  keepShot("main-reconnected");

  click(L"btn_stop_connect");
  EXPECT_EQ(window_->connectState(), kNotConnected);
  EXPECT_TRUE(loginThreadsEnded());
  EXPECT_EQ(apptest::networkState(), before_);
}

TEST_F(ConnectionHealthTest, AServiceGoneForGoodShowsTheConnectingPageAndADisconnectRestoresTheSystem) {
  openMainWindow();
  click(L"btn_start_connect");
  ASSERT_TRUE(pumpUntil([&] { return window_->connectState() == kConnected; })) << "no tunnel login";
  const uint64_t connectedAt = wallMs();
  ns_.killService();
  const uint64_t lostAt = wallMs();
  // Nothing is sent through the tunnel: the session's own keep-alive is what notices.
  ASSERT_TRUE(pumpUntil([&] { return window_->connectState() == kConnecting; }, 90000))
      << "still connected 90 s after the service went away";
  const uint64_t noticedAt = wallMs();
  std::printf("[ measured ] service gone -> connecting page %llu ms (%llu ms after the login)\n",
              static_cast<unsigned long long>(noticedAt - lostAt),
              static_cast<unsigned long long>(noticedAt - connectedAt));
  // What the page says is what the library does: it is logging in again.
  EXPECT_TRUE(UdpAccessClient::getInstance()->connecting());
  EXPECT_EQ(window_->statusLineKey(), kStatusReconnecting);
  EXPECT_EQ(textOf(L"text_service_status"), "Connection to the VPN server was lost. Reconnecting\xE2\x80\xA6");
  // Traffic is held in the tunnel while it logs in again, not let out beside it.
  EXPECT_THAT(run("ip route get 203.0.113.5"), HasSubstr("dev tun0"));
  int outsideCode = 0;
  run("dig @192.0.2.1 +tries=1 +time=1 +short www.brimsel.test", &outsideCode);
  EXPECT_NE(outsideCode, 0) << "DNS outside the tunnel stays blocked";
  keepShot("main-reconnecting");

  // No time limit while logging in again: still trying after the window's clock moved past a
  // connect's 30 s, once a timer due after that moment has run.
  static std::atomic<bool> pastTheLimit;
  pastTheLimit = false;
  platform::user::useVirtualClock(platform::user::clockNowMs());
  const UINT_PTR probe = SetTimer(nullptr, 0, kConnectTimeoutMs + 1000,
                                  [](HWND, UINT, UINT_PTR, DWORD) { pastTheLimit = true; });
  ASSERT_NE(probe, 0u);
  platform::user::advanceVirtualClock(kConnectTimeoutMs + 1000);
  const bool ranPast = pumpUntil([&] { return pastTheLimit.load(); }, 5000);
  KillTimer(nullptr, probe);
  pumpFor(100);
  platform::user::useRealClock();
  ASSERT_TRUE(ranPast);
  EXPECT_EQ(window_->connectState(), kConnecting);
  EXPECT_EQ(window_->statusLineKey(), kStatusReconnecting);
  EXPECT_TRUE(boxes_.empty()) << "a time-out box while logging in again";
  click(L"btn_cancel_connect");
  EXPECT_EQ(window_->connectState(), kNotConnected);
  EXPECT_TRUE(window_->statusLineKey().empty());
  EXPECT_TRUE(loginThreadsEnded());
  EXPECT_EQ(apptest::networkState(), before_);
}

TEST_F(ConnectionHealthTest, AConnectToAServerThatNeverAnswersEndsWithAMessageAndLeavesNothing) {
  openMainWindow();
  ASSERT_EQ(silenceTheTunnelServer(ns_), "");
  const uint64_t pressedAt = wallMs();
  click(L"btn_start_connect");
  ASSERT_EQ(window_->connectState(), kConnecting);
  ASSERT_TRUE(pumpUntil([&] { return window_->connectState() == kNotConnected; }, 35000))
      << "still connecting 35 s after the press";
  const uint64_t endedAt = wallMs();
  EXPECT_GE(endedAt - pressedAt, kConnectTimeoutMs - 500);
  std::printf("[ measured ] connect to a silent server ended after %llu ms\n",
              static_cast<unsigned long long>(endedAt - pressedAt));
  EXPECT_GT(datagramsToTheTunnelServer(ns_), 0u) << "the login was tried";
  EXPECT_EQ(pageOf(L"tabctrl_connect"), "page_unconnected");
  ASSERT_FALSE(boxes_.empty());
  EXPECT_EQ(narrow(boxes_.back().text),
            "The VPN server could not be reached. Check your network connection and try again, or choose another "
            "server.");
  EXPECT_EQ(narrow(boxes_.back().caption), "Error");
  EXPECT_TRUE(loginThreadsEnded());
  EXPECT_EQ(apptest::networkState(), before_);
}

TEST_F(ConnectionHealthTest, ACancelAfterFiveSecondsEndsTheLoginAttempts) {
  openMainWindow();
  ASSERT_EQ(silenceTheTunnelServer(ns_), "");
  click(L"btn_start_connect");
  pumpFor(5000);
  ASSERT_EQ(window_->connectState(), kConnecting);
  ASSERT_GT(datagramsToTheTunnelServer(ns_), 0u);
  click(L"btn_cancel_connect");
  EXPECT_EQ(window_->connectState(), kNotConnected);
  EXPECT_EQ(apptest::networkState(), before_);
  ASSERT_TRUE(loginThreadsEnded()) << "a login thread is still running";
  // With the round's thread gone nothing is left that could try again: the client's session
  // is gone with it, and no round is running.
  EXPECT_EQ(UdpAccessClient::getInstance()->session(), nullptr);
  EXPECT_FALSE(UdpAccessClient::getInstance()->connecting());
  EXPECT_TRUE(boxes_.empty()) << "a cancel is no failure";
}

TEST_F(ConnectionHealthTest, AnUnreachableServiceIsSaidOnThePageUntilItAnswersAgain) {
  ns_.killService();
  window_ = std::make_unique<MainWnd>(L"LAYOUT:XML_MAINWND");
  ASSERT_NE(window_->Create(nullptr, 0, 0, 0, 0), nullptr);
  SendMessageW(window_->GetHwnd(), WM_INITDIALOG, 0, 0);
  ShowWindow(window_->GetHwnd(), SW_SHOWNORMAL);
  ASSERT_TRUE(pumpUntil([&] { return window_->statusLineKey() == kStatusServiceUnreachable; }, 15000));
  EXPECT_EQ(textOf(L"text_service_status"),
            "Cannot reach the Brimsel service. Check your network connection; retrying\xE2\x80\xA6");
  EXPECT_TRUE(control(L"text_service_status")->IsVisible());
  EXPECT_TRUE(boxes_.empty()) << "a line on the page, not boxes";
  keepShot("main-service-unreachable");

  // No cluster list: the press says why nothing happens, and asks for the list again.
  click(L"btn_start_connect");
  EXPECT_EQ(window_->connectState(), kNotConnected);
  EXPECT_EQ(window_->statusLineKey(), kStatusNoServerList);
  EXPECT_EQ(textOf(L"text_service_status"),
            "The server list has not loaded yet, so there is nothing to connect to. Loading it again\xE2\x80\xA6");
  keepShot("main-no-server-list");

  std::string why;
  ASSERT_TRUE(ns_.startService(&why)) << why;
  ASSERT_TRUE(pumpUntil(
      [&] { return window_->statusLineKey().empty() && !AppContext::getInstance().clusterRegion.clusterList.empty(); },
      60000))
      << "the line still says " << narrow(window_->statusLineKey());
  EXPECT_FALSE(control(L"text_service_status")->IsVisible());
}

}  // namespace
}  // namespace mainwnd_test
