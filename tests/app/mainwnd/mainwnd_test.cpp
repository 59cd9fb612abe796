// The main window against the service in its namespace, headless: what it shows after it opened,
// connecting and disconnecting, the cluster choice, logout and the service's refusals.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fwpmu.h>
#include <platform/module_faults.h>

#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "SApplication.h"
#include "app/app_context.h"
#include "app/language_manager.h"
#include "app/tunnel_controller.h"
#include "appconfig.pb.h"
#include "control/SComboBox.h"
#include "control/SItemPanel.h"
#include "control/SListBox.h"
#include "control/SListView.h"
#include "control/STabCtrl.h"
#include "kivnet/udp_access_client.h"
#include "mainwnd_fixture.h"
#include "message_bytes.h"
#include "platform/notify_icons.h"
#include "tunproxy/tun_operation.h"
#include "wfp_faults.h"

namespace mainwnd_test {
namespace {

using apptest::run;
using ::testing::EndsWith;
using ::testing::HasSubstr;

int receivedOf(const std::string& pingOutput) {
  const size_t at = pingOutput.find(" received");
  if (at == std::string::npos) return -1;
  size_t start = pingOutput.rfind(' ', at - 1);
  return std::atoi(pingOutput.c_str() + (start == std::string::npos ? 0 : start + 1));
}

LOOM::SComboBox* combo(LOOM::SWindow* found) {
  if (found == nullptr || !found->IsClassName(L"combobox")) return nullptr;
  return static_cast<LOOM::SComboBox*>(found);
}

TEST_F(MainWndTest, OpensWithAccountVersionClustersAndProductsFromTheService) {
  openMainWindow();
  EXPECT_EQ(pageOf(L"tabctrl_main"), "page_main");
  EXPECT_EQ(pageOf(L"tabctrl_connect"), "page_unconnected");
  EXPECT_EQ(textOf(L"text_user_id"), "\xF0\x9F\x91\xA4 User Account:100001");
  // The date isolated left to right (U+2066 ... U+2069), so that it keeps its order in Arabic.
  EXPECT_THAT(textOf(L"text_expire_time"), HasSubstr("Expiry Time:\xE2\x81\xA6" "2100-01-01"));
  EXPECT_THAT(textOf(L"text_expire_time"), EndsWith("\xE2\x81\xA9"));
  EXPECT_EQ(textOf(L"text_app_version"), "Version:3.0.1");
  EXPECT_EQ(textOf(L"txt_start_connect"), "\xF0\x9F\x9A\x80 Click to Start VPN");
  EXPECT_EQ(textOf(L"link_home"), "Official Website");
  EXPECT_EQ(textOf(L"link_alarm"), "Free plan: one week of every cluster");

  // The clusters in the service's order, each with its country's flag and Chinese name.
  LOOM::SComboBox* clusters = combo(control(L"combobox_cluster_select"));
  ASSERT_NE(clusters, nullptr);
  LOOM::SListBox* list = clusters->GetListBox();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetCount(), 4);
  const struct {
    const char* text;
    int flag;
  } expected[] = {
      {"\xE5\xBE\xB7\xE5\x9B\xBD - \xE6\xB3\x95\xE5\x85\xB0\xE5\x85\x8B\xE7\xA6\x8F", 4},  // de.fra
      {"\xE8\x8D\xB7\xE5\x85\xB0 - \xE9\x98\xBF\xE5\xA7\x86\xE6\x96\xAF\xE7\x89\xB9\xE4\xB8\xB9", 12},  // nl.ams
      {"\xE6\x97\xA5\xE6\x9C\xAC - \xE4\xB8\x9C\xE4\xBA\xAC", 10},  // jp.tyo
      {"\xE7\xBE\x8E\xE5\x9B\xBD - \xE7\xBA\xBD\xE7\xBA\xA6", 16},  // us.nyc
  };
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(narrow(static_cast<const wchar_t*>(list->GetItemText(i))), expected[i].text) << i;
    EXPECT_EQ(list->GetItemIcon(i), expected[i].flag) << i;
  }
  EXPECT_EQ(clusters->GetCurSel(), 0);
  EXPECT_EQ(AppContext::getInstance().clusterRegion.default_, "de.fra");

  // Products with their prices.
  LOOM::SWindow* products = control(L"listview_product");
  ASSERT_NE(products, nullptr);
  ASSERT_TRUE(products->IsClassName(L"listview"));
  LOOM::ILvAdapter* adapter = static_cast<LOOM::SListView*>(products)->GetAdapter();
  ASSERT_NE(adapter, nullptr);
  EXPECT_EQ(adapter->GetCount(), 3);
  keepShot("main-page_main");

  click(L"btn_shopping");
  EXPECT_EQ(pageOf(L"tabctrl_main"), "page_shopping");
  pumpFor(300);
  // A row of the list view is the root of its own tree, not a child of the window's.
  LOOM::SItemPanel* firstRow = static_cast<LOOM::SListView*>(products)->FindItemPanel(0);
  ASSERT_NE(firstRow, nullptr);
  LOOM::SWindow* price = firstRow->FindChildByName(L"text_price");
  ASSERT_NE(price, nullptr);
  EXPECT_EQ(narrow(static_cast<const wchar_t*>(price->GetWindowText())), "$9.99");
  keepShot("main-page_shopping");
  click(L"btn_shopping_backward");
  click(L"btn_setting");
  EXPECT_EQ(pageOf(L"tabctrl_main"), "page_setting");
  EXPECT_EQ(textOf(L"btn_logout"), "Logout");
  keepShot("main-page_setting");
}

TEST_F(MainWndTest, ConnectShowsConnectingThenConnectedAndDisconnectLeavesTheSystemAsItWas) {
  openMainWindow();
  // Looked at before any message is handled: the local service may answer the login at once.
  LOOM::SWindow* start = control(L"btn_start_connect");
  ASSERT_NE(start, nullptr);
  start->FireCommand();
  EXPECT_EQ(window_->connectState(), kConnecting);
  EXPECT_EQ(pageOf(L"tabctrl_connect"), "page_connecting");
  EXPECT_TRUE(control(L"combobox_cluster_select")->IsDisabled());
  keepShot("main-connecting");

  ASSERT_TRUE(pumpUntil([&] { return window_->connectState() == kConnected; })) << "no tunnel login";
  EXPECT_EQ(pageOf(L"tabctrl_connect"), "page_connected");
  keepShot("main-connected");
  EXPECT_EQ(receivedOf(run("ping -n -c 3 -i 0.2 -W 3 203.0.113.5")), 3);
  int outsideCode = 0;
  run("dig @192.0.2.1 +tries=1 +time=2 +short www.brimsel.test", &outsideCode);
  EXPECT_NE(outsideCode, 0) << "DNS outside the tunnel is blocked";

  // A second press while connected does nothing.
  click(L"btn_start_connect");
  EXPECT_EQ(window_->connectState(), kConnected);

  click(L"btn_stop_connect");
  EXPECT_EQ(window_->connectState(), kNotConnected);
  EXPECT_EQ(pageOf(L"tabctrl_connect"), "page_unconnected");
  EXPECT_FALSE(control(L"combobox_cluster_select")->IsDisabled());
  EXPECT_EQ(apptest::networkState(), before_);
}

// A step that keeps the traffic inside the tunnel that cannot be made ends the connect: nothing
// of it stays (adapter, routes, DNS block), the access login never starts, the window says why
// and the next connect, with the step possible again, connects and blocks DNS as ever.
TEST_F(MainWndTest, AConnectWhoseTrafficCannotBeKeptInsideIsRefusedAndUndone) {
  openMainWindow();
  std::shared_ptr<TunOperation> engine = TunOperation::getInstance();
  const struct {
    const char* step;
    std::function<void(bool)> fail;
  } cases[] = {
      {"the DNS block (no filtering platform)", [](bool on) { platform::hideModule("fwpuclnt.dll", on); }},
      {"the IPv6 block (no filtering on the remote address)",
       [](bool on) { wfpfaults::refuseFilterField(FWPM_CONDITION_IP_REMOTE_ADDRESS, on); }},
      {"a server's host route (no default gateway to take it)",
       [&](bool on) { run(on ? "ip route del default" : "ip route add default via 192.0.2.1 dev c0"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    boxes_.clear();
    c.fail(true);
    click(L"btn_start_connect");
    c.fail(false);
    EXPECT_EQ(window_->connectState(), kNotConnected);
    EXPECT_EQ(pageOf(L"tabctrl_connect"), "page_unconnected");
    EXPECT_FALSE(control(L"combobox_cluster_select")->IsDisabled());
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(narrow(boxes_[0].text),
              "Could not connect: the routes or DNS block needed to keep your traffic inside the tunnel could not be "
              "set up. Your network settings have not been changed. Please try again.");
    EXPECT_EQ(narrow(boxes_[0].caption), "Error");
    EXPECT_FALSE(TunnelController::getInstance().tunnelOpen());
    EXPECT_EQ(engine->tt_, nullptr) << "the adapter is closed";
    EXPECT_TRUE(engine->addedRoutes().empty());
    EXPECT_FALSE(UdpAccessClient::getInstance()->connecting()) << "no access login was started";
    EXPECT_EQ(UdpAccessClient::getInstance()->loginThreads(), 0);
    EXPECT_EQ(apptest::networkState(), before_);
  }

  click(L"btn_start_connect");
  ASSERT_TRUE(pumpUntil([&] { return window_->connectState() == kConnected; })) << "no tunnel login";
  int outsideCode = 0;
  run("dig @192.0.2.1 +tries=1 +time=2 +short www.brimsel.test", &outsideCode);
  EXPECT_NE(outsideCode, 0) << "DNS outside the tunnel is blocked";
  click(L"btn_stop_connect");
  EXPECT_EQ(apptest::networkState(), before_);
}

// The network goes while connected: the window says it is connecting again, with a line that
// says the computer's own network is away (not the VPN server), and connected once the link and
// its default route are back; a disconnect then leaves the system as it was.
TEST_F(MainWndTest, TheNetworkGoingShowsConnectingAndItsReturnConnectedAgain) {
  openMainWindow();
  click(L"btn_start_connect");
  ASSERT_TRUE(pumpUntil([&] { return window_->connectState() == kConnected; })) << "no tunnel login";

  run("ip link set c0 down");
  ASSERT_TRUE(pumpUntil([&] { return window_->connectState() == kConnecting; })) << "still connected";
  EXPECT_EQ(pageOf(L"tabctrl_connect"), "page_connecting");
  ASSERT_TRUE(pumpUntil([&] { return window_->statusLineKey() == kStatusNetworkAway; }))
      << "the line says " << narrow(window_->statusLineKey());
  EXPECT_EQ(textOf(L"text_service_status"), "Your network connection is down. Waiting for it to come back\xE2\x80\xA6");
  keepShot("main-network-away");

  run("ip link set c0 up && ip route add default via 192.0.2.1 dev c0");
  ASSERT_TRUE(pumpUntil([&] { return window_->connectState() == kConnected; })) << "not connected again";
  EXPECT_EQ(pageOf(L"tabctrl_connect"), "page_connected");
  EXPECT_EQ(window_->statusLineKey(), L"");
  EXPECT_EQ(receivedOf(run("ping -n -c 3 -i 0.2 -W 3 203.0.113.5")), 3);

  click(L"btn_stop_connect");
  // The IPv4 routes as before (the link that went and came back sets up its IPv6 address anew).
  const auto routes = [](const std::string& state) { return state.substr(0, state.find("\n--\n")); };
  EXPECT_EQ(routes(apptest::networkState()), routes(before_));
}

TEST_F(MainWndTest, AnotherClusterStopsTheConnectionAndIsStored) {
  openMainWindow();
  click(L"btn_start_connect");
  ASSERT_TRUE(pumpUntil([&] { return window_->connectState() == kConnected; }));
  LOOM::SComboBox* clusters = combo(control(L"combobox_cluster_select"));
  ASSERT_NE(clusters, nullptr);

  // The same cluster again changes nothing.
  window_->updateClusterRegionUI();
  EXPECT_EQ(window_->connectState(), kConnected);

  clusters->SetCurSel(2);
  pumpFor(100);
  EXPECT_EQ(window_->connectState(), kNotConnected);
  EXPECT_EQ(pageOf(L"tabctrl_connect"), "page_unconnected");
  EXPECT_EQ(AppContext::getInstance().clusterRegion.default_, "jp.tyo");
  EXPECT_EQ(apptest::networkState(), before_);
  AppContext::getInstance().clusterRegion = ClusterRegion();
  AppContext::getInstance().loadConfig();
  EXPECT_EQ(AppContext::getInstance().clusterRegion.default_, "jp.tyo") << "saved in the configuration file";
}

TEST_F(MainWndTest, AnExpiredSubscriptionDoesNotConnect) {
  openMainWindow();
  UserInfo user = AppContext::getInstance().userInfo;
  user.expire = 1262304000;
  AppContext::getInstance().userInfo = user;
  window_->onStartConnect();
  EXPECT_EQ(window_->connectState(), kNotConnected);
  ASSERT_FALSE(boxes_.empty());
  EXPECT_EQ(narrow(boxes_.back().text),
            "Your subscription has expired. Please renew to continue using VPN services.");
  EXPECT_EQ(narrow(boxes_.back().caption), "Subscription Expired");
  // With a buy page configured, the shop opens inside the window.
  EXPECT_EQ(pageOf(L"tabctrl_main"), "page_shopping");
  EXPECT_FALSE(TunnelController::getInstance().tunnelOpen());
}

TEST_F(MainWndTest, LogoutAsksFirstThenSignsOutAndCloses) {
  openMainWindow();
  boxAnswer_ = IDNO;
  click(L"btn_logout");
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(narrow(boxes_[0].text), "Are you sure you want to logout?");
  EXPECT_EQ(boxes_[0].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
  EXPECT_TRUE(IsWindow(window_->GetHwnd()));
  EXPECT_FALSE(AppContext::getInstance().needRelogin);

  boxAnswer_ = IDYES;
  click(L"btn_logout");
  ASSERT_TRUE(pumpUntil([&] { return !IsWindow(window_->GetHwnd()); }));
  EXPECT_TRUE(AppContext::getInstance().needRelogin);
  EXPECT_EQ(AppContext::getInstance().userInfo.uid, 0u);
  EXPECT_TRUE(AppContext::getInstance().userInfo.token.empty());
}

TEST_F(MainWndTest, AMinimumVersionAboveOursClosesTheWindow) {
  openMainWindow();
  app::GetVPNConfigResponse reply;
  reply.set_ret(0);
  reply.set_string_5("v");
  app::VPNConfigDataPB* update = reply.add_datas();
  update->set_section("win.update");
  update->set_version(9);
  update->set_content("minVersion=302\ndownloadUrl=https://www.brimsel.test/download\n");
  app::VPNConfigDataPB* later = reply.add_datas();
  later->set_section("vpnconfig");
  later->set_version(99);
  later->set_content("winpay_url=https://elsewhere.test/pay\n");
  window_->onRpcGetAppConfigSuccess(serializeMessage(reply));
  ASSERT_FALSE(boxes_.empty());
  EXPECT_EQ(narrow(boxes_.front().text),
            "Current version is no longer supported, please download and install the new version!");
  // Then the download page; as root with no desktop user to open it for, its address in a box.
  if (geteuid() == 0 && getenv("SUDO_UID") == nullptr && getenv("PKEXEC_UID") == nullptr) {
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_NE(narrow(boxes_.back().text).find("\n\nhttps://www.brimsel.test/download"), std::string::npos);
  }
  EXPECT_FALSE(IsWindow(window_->GetHwnd()));
  EXPECT_EQ(AppContext::getInstance().vpnConfig.winpay_url, "https://www.brimsel.test/pay")
      << "sections after the refusal stay unapplied";
  EXPECT_FALSE(AppContext::getInstance().needRelogin);
}

// The notification area shows the logo with the brand as its tip; its clicks come back to the
// window.
TEST_F(MainWndTest, TheTrayIconIsTheLogo) {
  openMainWindow();
  const std::vector<platform::shell::NotifyIcon> icons = platform::shell::notifyIcons();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].hwnd, window_->GetHwnd());
  EXPECT_EQ(icons[0].id, 100u);
  EXPECT_EQ(icons[0].callbackMessage, 0x84Du);
  EXPECT_EQ(icons[0].tip, L"Brimsel");
  ASSERT_NE(icons[0].icon, nullptr) << "no icon picture";
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(icons[0].icon, &info));
  BITMAPINFO bits{};
  bits.bmiHeader.biSize = sizeof(bits.bmiHeader);
  bits.bmiHeader.biWidth = 24;
  bits.bmiHeader.biHeight = -24;
  bits.bmiHeader.biPlanes = 1;
  bits.bmiHeader.biBitCount = 32;
  std::vector<uint32_t> pixels(24 * 24);
  HDC dc = GetDC(nullptr);
  ASSERT_NE(info.hbmColor, nullptr);
  EXPECT_EQ(GetDIBits(dc, info.hbmColor, 0, 24, pixels.data(), &bits, DIB_RGB_COLORS), 24);
  ReleaseDC(nullptr, dc);
  DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  int opaque = 0;
  for (uint32_t p : pixels) opaque += (p >> 24) > 128;
  EXPECT_GT(opaque, 24 * 24 / 4) << "the logo covers most of its square";
}

}  // namespace
}  // namespace mainwnd_test

namespace mainwnd_test {
namespace {

// Every page of the window in each of the thirteen languages, kept for a person to look at.
TEST_F(MainWndTest, EveryPageInEveryLanguage) {
  for (int i = 0; i < kLanguageCount; ++i) {
    const std::wstring code = kLanguageTable[i].code;
    AppContext::getInstance().setLanguage(code);
    LanguageManager::GetInstance().ApplyLanguage(code);
    openMainWindow();
    const std::string tag = "lang-" + narrow(code);
    // Every language has its own words for the keys: none shows a key itself.
    EXPECT_EQ(textOf(L"text_user_id").find("user_account_display"), std::string::npos) << tag;
    EXPECT_EQ(textOf(L"txt_start_connect"), narrow(LanguageManager::GetInstance().Translate(L"click_to_start", L"dlg_main")));
    EXPECT_NE(textOf(L"txt_start_connect"), "click_to_start") << tag;
    for (const wchar_t* page : {L"page_main", L"page_shopping", L"page_setting"}) {
      static_cast<LOOM::STabCtrl*>(control(L"tabctrl_main"))->SetCurSelByName(page);
      keepShot(tag + "-" + narrow(page));
    }
    window_->onClose();
    window_.reset();
  }
}

}  // namespace
}  // namespace mainwnd_test
