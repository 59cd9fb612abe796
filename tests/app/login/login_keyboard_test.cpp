// The login window from the keyboard, headless: Return presses the shown page's login button
// (the dialog's default), a greyed button names the field still empty when it is pressed or
// clicked, and Tab walks the controls in reading order, mirrored with the window in Arabic.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SWindowMgr.h"
#include "app/language_manager.h"
#include "login_window_fixture.h"

namespace {

using LOOM::SWindow;

class LoginKeyboardTest : public LoginWindowTest {
 protected:
  std::unique_ptr<CLoginWnd> OpenFocused(const wchar_t* language) {
    auto dialog = Open();
    ApplyLanguage(*dialog, language);
    SetForegroundWindow(dialog->GetHwnd());
    Pump();
    return dialog;
  }

  void Press(UINT vk, bool shift = false) {
    if (shift) platform::user::injectKey(VK_SHIFT, true);
    platform::user::injectKey(vk, true);
    platform::user::injectKey(vk, false);
    if (shift) platform::user::injectKey(VK_SHIFT, false);
    Pump();
  }

  void Type(const std::wstring& text) {
    for (wchar_t c : text) platform::user::injectChar(c);
    Pump();
  }

  // A click into the field, as a person starts typing there; the next click is one of its own.
  void ClickInto(CLoginWnd& dialog, const wchar_t* name) {
    Click(dialog, name);
    Advance(1000);
  }

  static std::wstring FocusedName(CLoginWnd& dialog) {
    SWindow* focused = LOOM::SWindowMgr::GetSingletonPtr()->LookupWindow(dialog.GetFocusSwnd());
    if (!focused) return L"(none)";
    return focused->GetName() ? focused->GetName() : L"(unnamed)";
  }

  std::wstring Message(const wchar_t* key) { return LanguageManager::GetInstance().Translate(key, L"dlg_login"); }
};

TEST_F(LoginKeyboardTest, ReturnInAFieldPressesThePagesLoginButton) {
  auto dialog = OpenFocused(L"en_US");
  ClickInto(*dialog, L"edit_email");
  ASSERT_EQ(FocusedName(*dialog), L"edit_email");

  // Both fields empty: the greyed button says what is missing and the caret goes there.
  Press(VK_RETURN);
  EXPECT_TRUE(Visible(*dialog, L"error_container"));
  EXPECT_EQ(TextOf(*dialog, L"text_error"), Message(L"error_invalid_email"));
  EXPECT_EQ(FocusedName(*dialog), L"edit_email");

  Type(L"ada@brimsel.test");
  EXPECT_EQ(TextOf(*dialog, L"edit_email"), L"ada@brimsel.test") << "Return typed nothing into the field";
  Press(VK_RETURN);
  EXPECT_EQ(TextOf(*dialog, L"text_error"), Message(L"error_invalid_password"));
  EXPECT_EQ(FocusedName(*dialog), L"edit_email_password");

  // Filled in: the button is live, and Return checks the fields as a click does.
  Type(L"short");
  ASSERT_TRUE(Enabled(*dialog, L"btn_email_login"));
  dialog->ShowError(std::wstring());
  Press(VK_RETURN);
  EXPECT_EQ(TextOf(*dialog, L"text_error"), Message(L"error_invalid_password"));
  EXPECT_EQ(CountLog("Sending signup.LoginByEmail"), 0);

  Type(L"-Horse-7");
  Press(VK_RETURN);
  EXPECT_EQ(CountLog("Sending signup.LoginByEmail"), 1);

  // While a call runs everything is greyed: Return does nothing and says nothing.
  dialog->SetLoadingState(true);
  Press(VK_RETURN);
  EXPECT_EQ(CountLog("Sending signup.LoginByEmail"), 1);
  EXPECT_FALSE(Visible(*dialog, L"error_container"));
  dialog->SetLoadingState(false);
}

TEST_F(LoginKeyboardTest, TheAccountPageNamesItsOwnMissingField) {
  auto dialog = OpenFocused(L"de_DE");
  Click(*dialog, L"btn_tab_account");
  ClickInto(*dialog, L"edit_account_password");
  Type(L"Uid-Only-5");
  Press(VK_RETURN);
  EXPECT_EQ(TextOf(*dialog, L"text_error"), Message(L"error_invalid_account"));
  EXPECT_EQ(FocusedName(*dialog), L"edit_account_id");
  EXPECT_EQ(CountLog("Sending signup.LoginByUid"), 0);
}

TEST_F(LoginKeyboardTest, AClickOnTheGreyedButtonNamesTheMissingField) {
  auto dialog = OpenFocused(L"fr_FR");
  ASSERT_FALSE(Enabled(*dialog, L"btn_email_login"));
  Click(*dialog, L"btn_email_login");
  EXPECT_TRUE(Visible(*dialog, L"error_container"));
  EXPECT_EQ(TextOf(*dialog, L"text_error"), Message(L"error_invalid_email"));

  // A press that began elsewhere and a click beside the button say nothing.
  dialog->ShowError(std::wstring());
  Click(*dialog, L"text_login_with_email");
  EXPECT_FALSE(Visible(*dialog, L"error_container"));
  EXPECT_EQ(dialog->GetResultCode(), LOOM::SHostDialog::kNotEnded);
}

// Tab from the e-mail field round the whole window and back: every stop once, in the order a
// reader meets them (top to bottom; along a row from the reading direction's start).
TEST_F(LoginKeyboardTest, TabWalksTheControlsInReadingOrder) {
  for (const wchar_t* language : {L"en_US", L"ar_SA"}) {
    SCOPED_TRACE(narrowText(language));
    const bool rtl = std::wstring(language) == L"ar_SA";
    auto dialog = OpenFocused(language);
    ClickInto(*dialog, L"edit_email");
    Type(L"ada@brimsel.test");
    ClickInto(*dialog, L"edit_email_password");
    Type(L"Correct-Horse-7");
    ClickInto(*dialog, L"edit_email");
    std::vector<std::wstring> order{FocusedName(*dialog)};
    for (int i = 0; i < 20; ++i) {
      Press(VK_TAB);
      if (FocusedName(*dialog) == order.front()) break;
      order.push_back(FocusedName(*dialog));
    }
    // Links are no tab stops; the header's controls follow the last field, round to the top.
    const std::vector<std::wstring> expected = {L"edit_email",      L"edit_email_password", L"check_remember_email",
                                                L"btn_email_login", L"btn_close",           L"btn_min",
                                                L"combo_language"};
    EXPECT_EQ(order, expected);
    // Reading order on the screen: each stop below the one before, or on its row further along.
    for (size_t i = 1; i < order.size(); ++i) {
      if (order[i] == L"btn_close") continue;  // the wrap to the top
      const RECT a = Find(*dialog, order[i - 1].c_str())->GetWindowRect();
      const RECT b = Find(*dialog, order[i].c_str())->GetWindowRect();
      if (b.top >= a.bottom) continue;
      EXPECT_TRUE(rtl ? b.right <= a.left : b.left >= a.right)
          << narrowText(order[i - 1]) << " then " << narrowText(order[i]) << " against the reading direction";
    }
    // Shift+Tab walks back.
    Press(VK_TAB, true);
    EXPECT_EQ(FocusedName(*dialog), expected.back());
    dialog->DestroyWindow();
    Pump();
  }
}

}  // namespace
