// The compiled-in constants and what the facade and the controller decide without a network.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <regex>

#include "app/app_log.h"
#include "app/constants.h"
#include "app/kivnet_facade.h"
#include "app/main_window_handle.h"
#include "app/secret_text.h"
#include "app/tunnel_controller.h"
#include "app_state_fixture.h"
#include "tunproxy/tun_operation.h"

#ifndef HARLUNE_PEER_PUBLIC_KEY_FILE
#error "the build names the service peer's public key file"
#endif

namespace {

TEST(Constants, EndpointsKeyAndConfigurationKeyHaveTheirForms) {
  // The first two endpoints may name a host or an address, while the fixed ones below must be
  // numeric and so need no name lookup. The pattern counts four groups of digits but does not
  // limit them to 255.
  const std::regex endpoint("udp://[A-Za-z0-9.-]+:443");
  EXPECT_TRUE(std::regex_match(rpcAccessUrl, endpoint)) << rpcAccessUrl;
  EXPECT_TRUE(std::regex_match(tunnelAccessUrl, endpoint)) << tunnelAccessUrl;
  ASSERT_EQ(fixedRpcServerUrls.size(), 3u);
  for (const std::string& url : fixedRpcServerUrls)
    EXPECT_TRUE(std::regex_match(url, std::regex(R"(udp://\d+\.\d+\.\d+\.\d+:443)"))) << url;
  EXPECT_EQ(appKey, "jlofxfw");
  const std::string key = configCipherKey;
  ASSERT_EQ(key.size(), 16u);
  // isprint is undefined for negative values, hence the cast.
  for (char c : key) EXPECT_TRUE(std::isprint(static_cast<unsigned char>(c)) && c != ' ');
}

TEST(Constants, ServiceKeyDecodesToThePeersThirtyTwoBytes) {
  // Base64 turns each started group of 3 bytes into 4 characters: 32 bytes make 11 groups, so 44
  // characters.
  EXPECT_EQ(serviceKeyBase64.size(), 44u);
  std::string peerKey;
  // Extraction stops at white space, so a final newline in the file does no harm. An unreadable
  // file leaves peerKey empty and the comparison fails.
  std::ifstream(HARLUNE_PEER_PUBLIC_KEY_FILE) >> peerKey;
  EXPECT_EQ(serviceKeyBase64, peerKey) << "the default build talks to the local service peer";
  const std::string key = KivNet::decodeServiceKey();
  ASSERT_EQ(key.size(), 32u);
  EXPECT_EQ(static_cast<unsigned char>(key[0]), 0x28);
}

TEST(Secrets, RedactedTextTellsOnlyWhetherAndHowLong) {
  EXPECT_EQ(redactedSecret(""), "<empty>");
  EXPECT_EQ(redactedSecret("tok-ada-100001"), "<14 chars>");
}

TEST(DeviceId, FortyTwoCharactersFromCpuAndVolume) {
  const std::string id = makeDeviceId();
  ASSERT_EQ(id.size(), 42u);
  // 32 hexadecimal digits followed by 10 decimal ones make the 42 characters.
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{32}[0-9]{10}"))) << id;
  EXPECT_EQ(makeDeviceId(), id) << "stable";
}

TEST(BypassHost, AddressOfEveryUrlForm) {
  // Scheme and port may each be missing; the address alone comes back in all five combinations.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"udp://198.51.100.10:443", "198.51.100.10"},
      {"tcp://198.51.100.11:8443", "198.51.100.11"},
      {"udp://198.51.100.12", "198.51.100.12"},
      {"198.51.100.13:53", "198.51.100.13"},
      {"198.51.100.14", "198.51.100.14"},
  };
  for (const auto& c : cases) EXPECT_EQ(TunnelController::bypassHost(c.first), c.second) << c.first;
}

TEST(TunnelControllerStart, ClusterWithoutServersIsRefusedBeforeAnythingIsTouched) {
  TunnelController& controller = TunnelController::getInstance();
  EXPECT_FALSE(controller.start({}));
  EXPECT_FALSE(controller.lastError().empty());
  EXPECT_FALSE(controller.tunnelOpen());
  // Holds only as long as no earlier test in the same process has opened the adapter, since the
  // instance is shared.
  EXPECT_EQ(TunOperation::getInstance()->tt_, nullptr) << "the adapter was never opened";
  controller.stop();  // idle: nothing to undo
  EXPECT_FALSE(controller.tunnelOpen());
}

// The login result goes to the main window through its handle only: a window that is not
// open, or has closed, gets nothing and nothing breaks.
TEST(TunnelLoginMessage, ReachesOnlyAnOpenMainWindow) {
  std::vector<std::string> lines;
  // The sink keeps a reference to the local vector, so it has to be removed before this test
  // returns.
  setAppLogSink([&](const AppLogLine& line) { lines.push_back(line.text); });
  publishMainWindowHandle(nullptr);
  KivNet::accessClientProtocolImpl->OnLoginFail(208, "198.51.100.10", "", "ZZ", "");
  ASSERT_FALSE(lines.empty());
  EXPECT_THAT(lines.front(), ::testing::HasSubstr("OnLoginFail(), ret=208"));
  EXPECT_THAT(lines.back(), ::testing::HasSubstr("no main window"));

  // Static because a window procedure is a plain function pointer: the lambda may capture nothing,
  // yet can still use a static variable.
  static std::vector<std::pair<WPARAM, LPARAM>> received;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpszClassName = L"FacadeTestMain";
  wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_TUNNEL_LOGIN_RESULT) received.emplace_back(wp, lp);
    return DefWindowProcW(w, m, wp, lp);
  };
  RegisterClassExW(&wc);
  HWND window = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  publishMainWindowHandle(window);
  KivNet::accessClientProtocolImpl->OnLoginFail(210, "", "", "", "");
  // The test runs no message loop, so the message must have reached the window procedure by the
  // time OnLoginFail() returns. WPARAM carries the kind of result and LPARAM the code, here 210.
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].first, kTunnelLoginFailed);
  EXPECT_EQ(received[0].second, 210);
  // Each attempt as it begins, so that the window can show a login that starts again.
  KivNet::accessClientProtocolImpl->OnLogining();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[1].first, kTunnelLoggingIn);
  EXPECT_EQ(received[1].second, 0);
  // Drops the logging-in entry and leaves the one failure, so that a count of 1 after the window
  // is destroyed means nothing more arrived.
  received.erase(received.begin() + 1);

  DestroyWindow(window);  // closed without clearing its handle
  KivNet::accessClientProtocolImpl->OnLoginFail(208, "", "", "", "");
  EXPECT_EQ(received.size(), 1u);
  // Handle and sink are global to the process and would otherwise carry over into later tests.
  publishMainWindowHandle(nullptr);
  setAppLogSink(nullptr);
}

}  // namespace
