/*
 * Sets up and takes down the state that each window test runs in, and drives the window from the
 * test's own thread. SetUp brings up the namespaces, records the network state and installs the
 * message box hook before the framework starts, then stores a signed-in user; TearDown undoes
 * this, window first and namespaces last. The helpers between them rest on pumpUntil: window
 * messages are handled only while it runs, so a test must pump before it can see the effect of a
 * posted message or a reply.
 */
#include "mainwnd_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <platform/image_codec.h>

#include "IRender.h"
#include "SApplication.h"
#include "app/app_context.h"
#include "app/kivnet_facade.h"
#include "app/language_manager.h"
#include "app/text_convert.h"
#include "control/STabCtrl.h"

namespace mainwnd_test {

std::string narrow(const std::wstring& text) { return wideToUtf8(text.c_str()); }

void MainWndTest::SetUp() {
  // The demo's clusters: ids with a country code, all served by the one access server.
  setenv("HARLUNE_ACCOUNTS", HARLUNE_SOURCE_DIR "/scripts/demo_accounts.json", 1);
  std::string reason;
  // A skip here still runs TearDown, which therefore copes with a null window and an empty cwd_.
  if (!ns_.up(&reason)) GTEST_SKIP() << reason;
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) != nullptr) cwd_ = cwd;
  ASSERT_EQ(chdir(ns_.scratch().c_str()), 0);
  // Widens byte by byte, which is right only for an ASCII path.
  setExeDirectoryOverride(std::wstring(ns_.scratch().begin(), ns_.scratch().end()));
  // The baseline that tests compare with after a disconnect, so it is taken before any part of the
  // program runs.
  before_ = apptest::networkState();

  platform::user::clearMessageBoxCalls();
  platform::user::setMessageBoxHook([this](const platform::user::MessageBoxCall& call) {
    boxes_.push_back(call);
    return boxAnswer_;
  });

  beforeProgramStarts();
  // A failed ASSERT in the override returns only from the override, so SetUp has to check for it.
  if (HasFatalFailure()) return;
  ASSERT_TRUE(framework_.start(GetModuleHandleW(nullptr), /*programFolderIsOwn=*/true));
  AppContext& ctx = AppContext::getInstance();
  ctx.setLanguage(L"en_US");
  ASSERT_TRUE(ctx.init());
  LanguageManager::GetInstance().Initialize();
  ASSERT_EQ(LanguageManager::GetInstance().GetCurrentLanguage(), L"en_US");

  // The demo account, as a sign-in stores it.
  UserInfo user = ctx.userInfo;
  user.uid = 100001;
  user.token = "tok-ada-100001";
  // 2100-01-01 in UTC, so the subscription counts as running.
  user.expire = 4102444800;
  ctx.setUserInfo(user);
  KivNet::setUser(user.token, user.uid);
}

void MainWndTest::TearDown() {
  if (window_ != nullptr) {
    // A test may have closed the window itself, as a logout does; then only the object is left to
    // destroy.
    if (IsWindow(window_->GetHwnd())) window_->onClose();
    window_.reset();
  }
  // As the program ends: no thread of the library runs on into the process's exit.
  KivNet::endKivNet();
  framework_.stop();
  platform::user::setMessageBoxHook(nullptr);
  AppContext& ctx = AppContext::getInstance();
  // AppContext is a singleton that outlives the test, so what one test stored would otherwise show
  // up in the next.
  ctx.userInfo = UserInfo();
  ctx.clusterRegion = ClusterRegion();
  ctx.productList.clear();
  ctx.vpnConfig = VpnConfig();
  ctx.updateConfig = UpdateConfig();
  ctx.clusterNameConfig = ClusterNameConfig();
  ctx.needRelogin = false;
  if (!cwd_.empty() && chdir(cwd_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << cwd_;
  setExeDirectoryOverride(std::wstring());
  ns_.down();
  unsetenv("HARLUNE_ACCOUNTS");
}

void MainWndTest::openMainWindow() {
  window_ = std::make_unique<MainWnd>(L"LAYOUT:XML_MAINWND");
  ASSERT_NE(window_->Create(nullptr, 0, 0, 0, 0), nullptr);
  SendMessageW(window_->GetHwnd(), WM_INITDIALOG, 0, 0);
  ShowWindow(window_->GetHwnd(), SW_SHOWNORMAL);
  const AppContext& ctx = AppContext::getInstance();
  ASSERT_TRUE(pumpUntil([&] {
    return ctx.clusterRegion.clusterList.size() == 4 && ctx.productList.size() == 3 && !ctx.vpnConfig.winpay_url.empty();
  })) << "the service's replies did not all arrive";
  pumpFor(300);
}

// The condition is tested after the queue is drained and before the deadline, so it is tried at
// least once even with a time-out of 0.
bool MainWndTest::pumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (done()) return true;
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    // Waits 20 ms at most, so that a condition changed by another thread without a message is
    // still noticed; with 7 ms left it waits 7.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 20)),
                              QS_ALLINPUT);
  }
}

void MainWndTest::pumpFor(DWORD ms) {
  const ULONGLONG until = GetTickCount64() + ms;
  // The extra second lets the condition end the wait, not the time-out.
  pumpUntil([&] { return GetTickCount64() >= until; }, ms + 1000);
}

LOOM::SWindow* MainWndTest::control(const wchar_t* name) const { return window_->FindChildByName(name, -1); }

std::string MainWndTest::textOf(const wchar_t* name) const {
  LOOM::SWindow* found = control(name);
  return found != nullptr ? narrow(static_cast<const wchar_t*>(found->GetWindowText())) : "<missing>";
}

std::string MainWndTest::pageOf(const wchar_t* tabctrl) const {
  LOOM::SWindow* found = control(tabctrl);
  // The class is checked first because the cast below checks nothing.
  if (found == nullptr || !found->IsClassName(L"tabctrl")) return "<missing>";
  auto* tabs = static_cast<LOOM::STabCtrl*>(found);
  LOOM::SWindow* page = tabs->GetItem(tabs->GetCurSel());
  return page != nullptr ? narrow(page->GetName()) : "<none>";
}

void MainWndTest::click(const wchar_t* name) {
  LOOM::SWindow* button = control(name);
  // A missing button ends only this helper; the calling test goes on with the failure recorded.
  ASSERT_NE(button, nullptr) << narrow(name);
  button->FireCommand();
  pumpFor(50);
}

void MainWndTest::keepShot(const std::string& name) {
  // Slides between pages finish before the picture is taken.
  pumpFor(300);
  LOOM::IRenderTarget* cache = window_->GetHostCache();
  ASSERT_NE(cache, nullptr);
  RECT rc{};
  GetClientRect(window_->GetHwnd(), &rc);
  std::vector<uint8_t> pixels(static_cast<size_t>(rc.right) * rc.bottom * 4);
  for (int y = 0; y < rc.bottom; ++y) {
    for (int x = 0; x < rc.right; ++x) {
      // Premultiplied pixels over a grey desktop.
      const uint32_t p = cache->GetPixel(x, y);
      const uint32_t a = p >> 24;
      uint8_t* out = &pixels[(static_cast<size_t>(y) * rc.right + x) * 4];
      for (int c = 0; c < 3; ++c) {
        const uint32_t channel = (p >> (8 * c)) & 0xFF;
        // Adds the grey that shows through. With alpha 128 and channel 16: 16 + 127 * 128 / 255 =
        // 16 + 63 = 79. A fully transparent pixel gives 128, an opaque one keeps its colour.
        out[c] = static_cast<uint8_t>(std::min<uint32_t>(255, channel + (255 - a) * 0x80 / 255));
      }
      out[3] = 0xFF;
    }
  }
  std::filesystem::create_directories(HARLUNE_SHOTS_DIR);
  const std::string path = std::string(HARLUNE_SHOTS_DIR "/") + name + ".png";
  std::string error;
  EXPECT_TRUE(platform::codec::WritePng(path, pixels.data(), rc.right, rc.bottom, &error)) << error;
}

}  // namespace mainwnd_test
