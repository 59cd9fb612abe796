// The login window on an X server of the test's own, driven with xdotool as a person would:
// pick a page, click into a field, type, press the button; against the service peer. The
// screenshots of the pages in English and Arabic stay in <build>/login-screens.
#include <gtest/gtest.h>

#include <filesystem>

#include <platform/display.h>

#include "../../platform/display/x_server.h"
#include "app/app_context.h"
#include "SWindowMgr.h"
#include "app/language_manager.h"
#include "login_service_fixture.h"

namespace {

class LoginOnScreenTest : public LoginServiceTest {
 protected:
  void SetUp() override {
    LoginServiceTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::string why;
    if (!server_.start(&why)) GTEST_SKIP() << why;
    ASSERT_TRUE(platform::display::OpenDisplay(server_.name().c_str())) << server_.name();
  }

  void TearDown() override {
    if (platform::display::DisplayIsOpen()) platform::display::CloseDisplay();
    LoginServiceTest::TearDown();
  }

  // Lets the display show every change and the dialog handle every event that came in: each
  // round trip brings in what the server sent before it (xdotool's input included, which the
  // server has handled by the time xdotool ends), and the pump after it handles that. The bound
  // only ends the wait for a display that is gone.
  void Settle() {
    for (int i = 0; i < 5; ++i) {
      Pump();
      ASSERT_TRUE(platform::display::FlushDisplay(30000));
    }
    Pump();
  }

  std::unique_ptr<CLoginWnd> OpenOnScreen(const wchar_t* language) {
    auto dialog = Open();
    ApplyLanguage(*dialog, language);
    Settle();
    EXPECT_NE(platform::display::XWindowOf(dialog->GetHwnd()), 0u) << "the dialog is not on the screen";
    return dialog;
  }

  // A click on the element's centre through the X server.
  void ClickOnScreen(CLoginWnd& dialog, const wchar_t* name) {
    LOOM::SWindow* window = Find(dialog, name);
    ASSERT_NE(window, nullptr) << narrowText(name);
    const RECT r = window->GetWindowRect();
    const std::string xwin = std::to_string(platform::display::XWindowOf(dialog.GetHwnd()));
    ASSERT_TRUE(server_.xdotool({"mousemove", "--window", xwin, std::to_string((r.left + r.right) / 2),
                                 std::to_string((r.top + r.bottom) / 2)}));
    ASSERT_TRUE(server_.xdotool({"click", "1"}));
    Settle();
  }

  void TypeOnScreen(const std::string& text) {
    ASSERT_TRUE(server_.xdotool({"type", "--delay", "15", text}));
    Settle();
  }

  void KeyOnScreen(const std::string& key) {
    ASSERT_TRUE(server_.xdotool({"key", "--delay", "30", key}));
    Settle();
  }

  static std::wstring FocusedName(CLoginWnd& dialog) {
    LOOM::SWindow* focused = LOOM::SWindowMgr::GetSingletonPtr()->LookupWindow(dialog.GetFocusSwnd());
    return focused && focused->GetName() ? focused->GetName() : L"(none)";
  }

  void Shot(CLoginWnd& dialog, const std::string& label) {
    Settle();
    xtest::Shot shot;
    ASSERT_TRUE(server_.grabWindow(static_cast<Window>(platform::display::XWindowOf(dialog.GetHwnd())), &shot));
    std::filesystem::create_directories(HARLUNE_LOGIN_SCREENS_DIR);
    EXPECT_TRUE(xtest::savePng(shot, std::string(HARLUNE_LOGIN_SCREENS_DIR) + "/xvfb-" + label + ".png"));
  }

  xtest::XServer server_;
};

TEST_F(LoginOnScreenTest, APersonSignsInWithTheAccountId) {
  auto dialog = OpenOnScreen(L"en_US");
  Shot(*dialog, "email-en_US");
  ClickOnScreen(*dialog, L"btn_tab_anonymous");
  ASSERT_EQ(dialog->GetLoginMode(), 2);
  Shot(*dialog, "anonymous-en_US");
  ClickOnScreen(*dialog, L"btn_tab_account");
  ASSERT_EQ(dialog->GetLoginMode(), 1);
  ClickOnScreen(*dialog, L"edit_account_id");
  TypeOnScreen("100005");
  ClickOnScreen(*dialog, L"edit_account_password");
  TypeOnScreen("Uid-Only-5");
  EXPECT_EQ(TextOf(*dialog, L"edit_account_id"), L"100005");
  ASSERT_TRUE(Enabled(*dialog, L"btn_account_login"));
  Shot(*dialog, "account-en_US");
  ClickOnScreen(*dialog, L"btn_account_login");
  ASSERT_TRUE(PumpUntil([&] { return dialog->GetResultCode() != LOOM::SHostDialog::kNotEnded; }))
      << narrowText(TextOf(*dialog, L"text_error"));
  EXPECT_EQ(dialog->GetResultCode(), IDOK);
  EXPECT_EQ(AppContext::getInstance().userInfo.uid, 100005u);
}

// From the keyboard alone after the first click: Tab to the password, Return signs in.
TEST_F(LoginOnScreenTest, APersonSignsInWithTabAndReturn) {
  auto dialog = OpenOnScreen(L"en_US");
  ClickOnScreen(*dialog, L"edit_email");
  TypeOnScreen("ada@brimsel.test");
  KeyOnScreen("Tab");
  EXPECT_EQ(FocusedName(*dialog), L"edit_email_password");
  TypeOnScreen("Correct-Horse-7");
  EXPECT_EQ(TextOf(*dialog, L"edit_email"), L"ada@brimsel.test");
  Shot(*dialog, "keyboard-en_US");
  KeyOnScreen("Return");
  ASSERT_TRUE(PumpUntil([&] { return dialog->GetResultCode() != LOOM::SHostDialog::kNotEnded; }))
      << narrowText(TextOf(*dialog, L"text_error"));
  EXPECT_EQ(dialog->GetResultCode(), IDOK);
  EXPECT_EQ(AppContext::getInstance().userInfo.uid, 100001u);
}

// Tab on the screen walks the e-mail page in reading order, the same stops in Arabic, where the
// window is mirrored and the header row reads from the right.
TEST_F(LoginOnScreenTest, TabFollowsTheReadingOrderInEnglishAndArabic) {
  const std::vector<std::wstring> expected = {L"edit_email_password", L"check_remember_email", L"btn_email_login",
                                              L"btn_close", L"btn_min", L"combo_language", L"edit_email"};
  for (const wchar_t* language : {L"en_US", L"ar_SA"}) {
    SCOPED_TRACE(narrowText(language));
    auto dialog = OpenOnScreen(language);
    ClickOnScreen(*dialog, L"edit_email_password");
    TypeOnScreen("Correct-Horse-7");
    ClickOnScreen(*dialog, L"edit_email");
    TypeOnScreen("ada@brimsel.test");
    ASSERT_EQ(FocusedName(*dialog), L"edit_email");
    const bool rtl = language[0] == L'a';
    RECT previous{};
    for (const std::wstring& stop : expected) {
      KeyOnScreen("Tab");
      EXPECT_EQ(FocusedName(*dialog), stop);
      const RECT r = Find(*dialog, stop.c_str())->GetWindowRect();
      // Along the header row: each further in the reading direction than the one before.
      if (stop == L"btn_min" || stop == L"combo_language") {
        EXPECT_TRUE(rtl ? r.right <= previous.left : r.left >= previous.right) << narrowText(stop);
      }
      previous = r;
    }
    Shot(*dialog, std::string("tab-") + narrowText(language));
    dialog->DestroyWindow();
    Settle();
  }
}

TEST_F(LoginOnScreenTest, ArabicPagesAndAnAccountIdTooShort) {
  auto dialog = OpenOnScreen(L"ar_SA");
  Shot(*dialog, "email-ar_SA");
  ClickOnScreen(*dialog, L"btn_tab_anonymous");
  Shot(*dialog, "anonymous-ar_SA");
  ClickOnScreen(*dialog, L"btn_tab_account");
  ASSERT_EQ(dialog->GetLoginMode(), 1);
  ClickOnScreen(*dialog, L"edit_account_id");
  TypeOnScreen("ab1");
  ClickOnScreen(*dialog, L"edit_account_password");
  TypeOnScreen("secret-1");
  ClickOnScreen(*dialog, L"btn_account_login");
  EXPECT_TRUE(Visible(*dialog, L"error_container"));
  EXPECT_EQ(TextOf(*dialog, L"text_error"), LanguageManager::GetInstance().Translate(L"error_invalid_account", L"dlg_login"));
  Shot(*dialog, "account-error-ar_SA");
  EXPECT_EQ(dialog->GetResultCode(), LOOM::SHostDialog::kNotEnded);
}

}  // namespace
