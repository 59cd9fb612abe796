// The login window against the service peer in its namespace: the namespaces with the
// service running, the test thread in the client namespace as the UI thread, the state in the
// service's scratch folder, the networking library started as the program starts it.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include <platform/user_hooks.h>

#include "app/app_context.h"
#include "app/kivnet_facade.h"
#include "login_window_fixture.h"
#include "../service_namespaces.h"

class LoginServiceTest : public LoginWindowTest {
 protected:
  void SetUp() override {
    LoginWindowTest::SetUp();
    // The networking library keeps real time; so does the dialog here.
    platform::user::useRealClock();
    std::string reason;
    if (!ns_.up(&reason)) GTEST_SKIP() << reason;
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) != nullptr) cwd_ = cwd;
    ASSERT_EQ(chdir(ns_.scratch().c_str()), 0);
    setExeDirectoryOverride(std::wstring(ns_.scratch().begin(), ns_.scratch().end()));
    ASSERT_TRUE(AppContext::getInstance().init());
    AppContext::getInstance().clearUserInfo();
  }

  void TearDown() override {
    // As the program ends: no thread of the library runs on into the process's exit.
    KivNet::endKivNet();
    if (!cwd_.empty() && chdir(cwd_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << cwd_;
    ns_.down();
    LoginWindowTest::TearDown();
  }

  bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 20000) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    while (GetTickCount64() < deadline) {
      Pump();
      if (done()) return true;
      Sleep(10);
    }
    Pump();
    return done();
  }

  std::unique_ptr<CLoginWnd> OpenInEnglish() {
    auto dialog = Open();
    ApplyLanguage(*dialog, L"en_US");
    return dialog;
  }

  void Type(CLoginWnd& dialog, const wchar_t* field, const wchar_t* text) {
    LOOM::SWindow* window = Find(dialog, field);
    ASSERT_NE(window, nullptr) << narrowText(field);
    window->SetWindowText(text);
    Pump();
  }

  // Fills the page's fields and presses its button; waits until the call has an outcome.
  void SignIn(CLoginWnd& dialog, const wchar_t* tab, const wchar_t* first, const wchar_t* second,
              const wchar_t* user, const wchar_t* password, const wchar_t* button) {
    Click(dialog, tab);
    Type(dialog, first, user);
    Type(dialog, second, password);
    ASSERT_TRUE(Enabled(dialog, button));
    Click(dialog, button);
    EXPECT_TRUE(PumpUntil([&] { return !dialog.IsLoading(); })) << "no outcome";
  }

  // Drops every datagram that reaches the service's port: calls go out and nothing answers.
  void SilenceTheService() {
    const std::string rules = ns_.scratch() + "/silent.nft";
    FILE* file = std::fopen(rules.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("table inet silent {\n  chain in {\n    type filter hook input priority 0; policy accept;\n"
               "    udp dport 443 drop\n  }\n}\n",
               file);
    std::fclose(file);
    int code = -1;
    const std::string output = apptest::run(ns_.inService("nft -f " + rules), &code);
    ASSERT_EQ(code, 0) << "cannot silence the service: " << output;
  }

  apptest::ServiceNamespaces ns_;
  std::string cwd_;
};
